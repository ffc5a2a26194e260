// Content nodes: source elements that hold an ordered chain of children.
#pragma once

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class iContentNodeBase {
 public:
  virtual ~iContentNodeBase();
  // The owner document, fixed at construction.
  virtual iResourceProvider* Owner() const { return m_owner; }

 protected:
  explicit iContentNodeBase(iResourceProvider* owner) noexcept : m_owner(owner) {}

 private:
  iResourceProvider* m_owner;
};

}  // namespace Layout
}  // namespace zel
