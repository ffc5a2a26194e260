/*
 * Unpacks a 32-bit colour into colour space, colour and opacity calls on a graphics state; one
 * template does this for fill and stroke, which differ only in the accessors passed in, and the
 * text outline goes through the stroke path.
 */
#include "PDF/Render/PackedColorPaint.h"

#include "Common/ColorPt.h"
#include "PDF/Element.h"
#include "PDF/GState.h"

namespace zel {
namespace PDF {

namespace {

template <class SetSpace, class SetColor, class GetAlpha, class SetAlpha>
void SetPacked(UInt32 packed, const ColorSpace& cs, SetSpace set_space, SetColor set_color, GetAlpha get_alpha,
               SetAlpha set_alpha) {
  const UInt32 r = (packed >> 16) & 255, g = (packed >> 8) & 255, b = packed & 255;
  // The space goes first because in PDF choosing a colour space resets the current colour.
  set_space(r == 0 && g == 0 && b == 0 ? ColorSpace::CreateDeviceGray() : cs);
  set_color(ColorPt(r / 255.0, g / 255.0, b / 255.0));
  // For example, 0x80FF0000 gives red 1.0 and alpha 128 / 255, about 0.5.
  const double alpha = (packed >> 24) / 255.0;
  if (get_alpha() != alpha) set_alpha(alpha);
}

}  // namespace

void SetFillPacked(GState& gs, UInt32 packed, const ColorSpace& cs) {
  SetPacked(
      packed, cs, [&](const ColorSpace& s) { gs.SetFillColorSpace(s); },
      [&](const ColorPt& c) { gs.SetFillColor(c); }, [&] { return gs.GetFillAlpha(); },
      [&](double a) { gs.SetFillAlpha(a); });
}

void SetStrokePacked(GState& gs, UInt32 packed, const ColorSpace& cs) {
  SetPacked(
      packed, cs, [&](const ColorSpace& s) { gs.SetStrokeColorSpace(s); },
      [&](const ColorPt& c) { gs.SetStrokeColor(c); }, [&] { return gs.GetStrokeAlpha(); },
      [&](double a) { gs.SetStrokeAlpha(a); });
}

void SetTextOutline(TextOutlineState& state, UInt32 packed, double width) {
  state.packed = packed;
  state.width = width;
  if (!state.element) return;
  GState& gs = *state.element->GetGState();
  SetStrokePacked(gs, packed, state.cs);
  gs.SetLineWidth(width);
  gs.SetLineCap(0);
  gs.SetLineJoin(0);
  // A PDF stroke of width 0 still draws the thinnest line, so no outline needs mode 0.
  gs.SetTextRenderMode(width != 0 && state.allow_outline ? 2 : 0);
}

}  // namespace PDF
}  // namespace zel
