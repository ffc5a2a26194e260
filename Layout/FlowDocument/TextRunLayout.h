// How source text becomes laid-out text: the effective style of a run
// (tracked-change marks, automatic colour), capital-letter transforms, the
// split into character classes and small-capital pieces, and the scan that
// cuts text at its signals into laid-out runs and signals.
#pragma once

#include <memory>
#include <string>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class iContentNodeBase;
class iTextStyledElement;

// The text colour over a background: opaque black over a transparent
// background, else white when the background blended over white has a
// luminance below 60, black otherwise.
UInt32 ResolveAutomaticColor(UInt32 background) noexcept;

// The first background with a non-zero alpha from `node` upwards, else the
// context's document background.
UInt32 BackgroundBehind(const iContentNodeBase* node, const iPaginationContext* context);

// The text upper-cased for layout: French capitals for the locale "fr-FR"
// in layout mode 1, the general mapping otherwise. Bytes that are not
// UTF-8 are kept.
std::string UpperCaseForLayout(const StringRef& text, const iTextStyle& style, Int32 layout_mode);

// The style a run is laid out in: its own, or a copy made by the manager
// with the tracked-change marks (layout mode 1, change display mode 2) and
// the resolved automatic colour; the run's own entry is never modified.
const iTextStyle* EffectiveTextStyle(const iTextStyledElement& run, iPaginationContext* context);

struct TextLayoutArgs {
  // The text and the shared buffer it lies in (laid-out runs keep it).
  StringRef text;
  std::shared_ptr<const std::string> buffer;
  iPaginationContext* context = nullptr;
  // The element the laid-out chain continues with.
  const iConstElement* next = nullptr;
  const iTextStyle* style = nullptr;
  const iParagraphStyle* paragraph_style = nullptr;
  iMutableElement* previous = nullptr;
  UInt32 extra_flags = 0;
  bool class_split = false;
  StringRef link_target;
  const iContentElement* source = nullptr;
};

// Lays the text out; the answer is the first laid-out element (a null
// element when nothing is made), each made element linked after the one
// before it and the last continuing with `next`.
iMutableElement* LayOutText(const TextLayoutArgs& args);

}  // namespace Layout
}  // namespace zel
