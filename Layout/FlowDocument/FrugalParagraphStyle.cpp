/*
 * Each setter here sends its change through Edit() and returns the handle itself, so chained calls
 * keep going through the copy-on-write step instead of reaching the content directly.
 */
#include "Layout/FlowDocument/FrugalParagraphStyle.h"

namespace zel {
namespace Layout {

FrugalParagraphStyle::~FrugalParagraphStyle() = default;

iParagraphStyle& FrugalParagraphStyle::AddTabStop(const Tab& tab) {
  Edit().AddTabStop(tab);
  return *this;
}

iParagraphStyle& FrugalParagraphStyle::CopyFromWithoutSpacing(const iParagraphStyle& other) {
  Edit().CopyFromWithoutSpacing(other);
  return *this;
}

iParagraphStyle& FrugalParagraphStyle::CopyFrom(const iParagraphStyle& other) {
  // Copying a style onto itself would change nothing, so the test avoids opening an edit and the
  // content copy that comes with it.
  if (&other != this) Edit().CopyFrom(other);
  return *this;
}

iParagraphStyle& FrugalParagraphStyle::SetBorders(const iBoxBorder& border) {
  Edit().SetBorders(border);
  return *this;
}

iParagraphStyle& FrugalParagraphStyle::SetTabStops(TabSpan tabs) {
  Edit().SetTabStops(tabs);
  return *this;
}

}  // namespace Layout
}  // namespace zel
