/*
 * Carries formatting between boxes purely through the box interface, starting with the flags word
 * and ending with the border, and leaves the source unchanged.
 */
#include "Layout/FlowDocument/impl/BoxFormatting.h"

#include "Layout/FlowDocument/SimpleBox.h"

namespace zel {
namespace Layout {

iBox& CopyBoxFormatting(iBox& target, const iBox& source) {
  target.SetFlagsWord(source.Flags());
  for (UInt8 side = 0; side < 4; ++side) target.SetSize(side, source.GetSize(side));
  target.SetHorizontalJustification(source.GetHorizontalJustification());
  target.SetVerticalJustification(source.GetVerticalJustification());
  target.SetHorizontalGravity(source.GetHorizontalGravity());
  target.SetVerticalGravity(source.GetVerticalGravity());
  target.SetHorizontalScalability(source.GetHorizontalScalability());
  target.SetVerticalScalability(source.GetVerticalScalability());
  for (UInt8 side : {1, 3, 0, 2}) target.SetInnerPadding(side, source.GetInnerPadding(side));
  // Background colour and gradient go through the border, which the setters
  // make when it is missing.
  target.SetBackgroundColor(source.GetBackgroundColor());
  target.SetBackgroundGradient(source.GetBackgroundGradient());
  if (const iTransformation* transformation = source.Transformation())
    target.GetOrCreateTransformation().CopyFrom(*transformation);
  // Has to follow the background setters, because they write to the target's border, and the
  // source's border should be the last one given. A null border skips this step, and the target
  // keeps the border those setters worked on.
  if (const iBoxBorder* border = source.ConstBorder()) target.SetBorder(border);
  return target;
}

}  // namespace Layout
}  // namespace zel
