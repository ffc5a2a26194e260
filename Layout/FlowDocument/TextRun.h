// The text-run face that walks of the model read: a leaf element holding
// UTF-8 text with one text style.
#pragma once

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class iTextRun : public iTextStyledElement {
 public:
  ~iTextRun() override;
  // The run's text, valid until the run changes.
  virtual StringRef Text() const = 0;

 protected:
  using iTextStyledElement::iTextStyledElement;
};

}  // namespace Layout
}  // namespace zel
