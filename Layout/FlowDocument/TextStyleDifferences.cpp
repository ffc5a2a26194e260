/*
 * Runs one pass over the text properties, comparing the getters of source and reference and
 * calling the target's setter only on a mismatch, so an unchanged property causes no write. Flags
 * and enumerations go through a local macro, reals and texts through the two helpers, and colour,
 * border and the grouped flags have rules of their own.
 */
#include "Layout/FlowDocument/TextStyleDifferences.h"

#include <cmath>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

namespace {

// The comparison is exact, without tolerance: 12.0 against 12.0 is equal, 12.0 against 12.0001 is
// not. Two NaN values differ as well, so such a property is set and counted on each call.
bool RealsDiffer(double a, double b) noexcept { return std::isnan(a) || std::isnan(b) || a != b; }

// The sizes must match before the loop, since it indexes both texts with one counter. Two empty
// texts are equal without Data() being touched. Case matters: "Arial" and "arial" differ.
bool SameText(StringRef a, StringRef b) noexcept {
  if (a.size() != b.size()) return false;
  for (UInt32 i = 0; i < a.size(); ++i)
    if (a.Data()[i] != b.Data()[i]) return false;
  return true;
}

}  // namespace

UInt32 CopyTextStyleDifferences(iTextStyle& target, const iTextStyle& reference, const iTextStyle& source) {
  UInt32 set = 0;
  // The reference is read before each write: it may be the target.
  // No style takes an empty face (its setter refuses one): a source without
  // a face of its own leaves the target's.
  if (!source.GetFontFace().empty() && !SameText(source.GetFontFace(), reference.GetFontFace()))
    target.SetFontFace(source.GetFontFace()), ++set;
// Relies on the names target, reference, source and set of the enclosing function.
#define ZEL_COPY_IF_DIFFERENT(Name)                                          \
  if (source.Get##Name() != reference.Get##Name()) {                         \
    target.Set##Name(source.Get##Name());                                    \
    ++set;                                                                   \
  }
  ZEL_COPY_IF_DIFFERENT(Bold)
  ZEL_COPY_IF_DIFFERENT(Italic)
  ZEL_COPY_IF_DIFFERENT(AllCaps)
  ZEL_COPY_IF_DIFFERENT(SmallCaps)
  ZEL_COPY_IF_DIFFERENT(Strikethrough)
  ZEL_COPY_IF_DIFFERENT(DoubleStrikethrough)
  {
    // Only a different argb leads to a copy: automatic against explicit with the same argb counts
    // as equal.
    const TextColor s = source.GetColor(), r = reference.GetColor();
    if (s.argb != r.argb && !(s.automatic && r.automatic)) target.SetColor(s), ++set;
  }
  ZEL_COPY_IF_DIFFERENT(SpacingAdjustment)
  if (RealsDiffer(source.GetXScaling(), reference.GetXScaling())) target.SetXScaling(source.GetXScaling()), ++set;
  ZEL_COPY_IF_DIFFERENT(Kerning)
  if (source.GetStandardLigatures() != reference.GetStandardLigatures() ||
      source.GetContextualLigatures() != reference.GetContextualLigatures() ||
      source.GetHistoricalLigatures() != reference.GetHistoricalLigatures() ||
      source.GetDiscretionaryLigatures() != reference.GetDiscretionaryLigatures()) {
    // All four values are read before the first setter runs, and all four are written even if one
    // differs, so the target ends with the source's complete combination.
    const bool standard = source.GetStandardLigatures(), contextual = source.GetContextualLigatures();
    const bool historical = source.GetHistoricalLigatures(), discretionary = source.GetDiscretionaryLigatures();
    target.SetStandardLigatures(standard);
    target.SetContextualLigatures(contextual);
    target.SetHistoricalLigatures(historical);
    target.SetDiscretionaryLigatures(discretionary);
    ++set;
  }
  if (RealsDiffer(source.GetVerticalPositionAdjustment(), reference.GetVerticalPositionAdjustment()))
    target.SetVerticalPositionAdjustment(source.GetVerticalPositionAdjustment()), ++set;
  if (RealsDiffer(source.GetFontSize(), reference.GetFontSize())) target.SetFontSize(source.GetFontSize()), ++set;
  ZEL_COPY_IF_DIFFERENT(UnderlineStyle)
  ZEL_COPY_IF_DIFFERENT(UnderlineColor)
  {
    const iBorder* s = source.GetTextBorder();
    const iBorder* r = reference.GetTextBorder();
    // A style without a border of its own has nothing to give.
    if (s != nullptr && (r == nullptr || !s->Equals(*r))) target.SetTextBorder(*s), ++set;
  }
  ZEL_COPY_IF_DIFFERENT(TextBackgroundColor)
  if (source.GetSubscript() != reference.GetSubscript() || source.GetSuperscript() != reference.GetSuperscript()) {
    // Going from subscript to superscript writes false and then true, and adds one to the count,
    // not two.
    const bool sub = source.GetSubscript(), super = source.GetSuperscript();
    target.SetSubscript(sub);
    target.SetSuperscript(super);
    ++set;
  }
  ZEL_COPY_IF_DIFFERENT(TextClass)
  if (!SameText(source.GetLocale(), reference.GetLocale())) target.SetLocale(source.GetLocale()), ++set;
  ZEL_COPY_IF_DIFFERENT(ContextualAlternatives)
  ZEL_COPY_IF_DIFFERENT(FlowDirection)
  ZEL_COPY_IF_DIFFERENT(RightToLeft)
  ZEL_COPY_IF_DIFFERENT(StrokeColor)
  ZEL_COPY_IF_DIFFERENT(StrokeWidth)
  ZEL_COPY_IF_DIFFERENT(UsePreciseAscender)
  ZEL_COPY_IF_DIFFERENT(UsePreciseDescender)
#undef ZEL_COPY_IF_DIFFERENT
  return set;
}

}  // namespace Layout
}  // namespace zel
