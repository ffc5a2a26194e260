// The null object. A document keeps one shared null that containers hold
// without owning; every other null is an ordinary owned object.
#pragma once

#include "SDF/Obj.h"

namespace zel {
namespace SDF {

class Null : public Obj {
 public:
  explicit Null(bool shared = false) noexcept : m_shared(shared ? 1 : 0) {}
  // A new unshared null without owner, owned by the caller.
  static Null* Create();

  Type GetType() const override { return e_null; }
  void Accept(ObjVisitor& visitor) override;
  Obj* Clone() const override;
  void Write(Filters::FilterWriter& writer, WriteContext* ctx = nullptr) override;
  bool IsNull() const override { return true; }
  bool IsShared() const override { return m_shared != 0; }
  void HashFeed(ObjHasher& hasher) override;

 private:
  UInt8 m_shared;
};

}  // namespace SDF
}  // namespace zel
