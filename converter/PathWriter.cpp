// Path elements as SVG paths, and clipping paths as a clip-path definition
// with a group that stays open until the enclosing nesting level closes
// (so a clip lasts until the graphics state is restored, as in PDF).
#include "Common/ColorPt.h"
#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "converter/StyleRecord.h"

namespace zel {
namespace dravik {

namespace {

bool IsPatternSpace(const PDF::ColorSpace& cs) {
  return cs.IsValid() && cs.GetType() == PDF::ColorSpace::e_pattern;
}

void WriteClipBlock(ConverterState& state, PDF::Element& path) {
  state.WriteFormatted("<clipPath id=\"clp%d\"", ++state.m_page.clip_counter);
  state.Writer().WriteString(path.IsClipWindingFill() ? " clip-rule=\"nonzero\">\n<path"
                                                      : " clip-rule=\"evenodd\">\n<path");
  WritePathData(state, path);
  state.Writer().WriteString("/>\n</clipPath>\n");
  state.m_page.groups.OpenClip(state, state.m_page.clip_counter);
}

}  // namespace

void WritePathData(ConverterState& state, PDF::Element& path) {
  const Byte* types = path.GetPathTypes();
  const Int32 ntypes = path.GetPathTypesCount();
  if (!types || ntypes <= 0) return;
  const double* pts = path.GetPathPoints();
  const Int64 npts = pts ? path.GetPathPointCount() : 0;
  Int64 at = 0;
  auto need = [&](Int64 n) {
    if (npts - at < n) throw Common::Exception("at + n <= count", __LINE__, "converter/PathWriter", "WritePathData",
                                               "Corrupted path data.");
  };
  state.Writer().WriteString(" d=\"");
  for (Int32 i = 0; i < ntypes; ++i) {
    const double* p = pts + at;
    switch (types[i]) {
      case 1:
        need(2);
        state.WriteFormatted("M%.5g %.5g", p[0], p[1]);
        at += 2;
        break;
      case 2:
        need(2);
        state.WriteFormatted(" L%.5g %.5g", p[0], p[1]);
        at += 2;
        break;
      case 3:
        need(6);
        state.WriteFormatted(" C%.5g %.5g %.5g %.5g %.5g %.5g", p[0], p[1], p[2], p[3], p[4], p[5]);
        at += 6;
        break;
      case 5: {
        need(4);
        const double x = p[0], y = p[1], w = p[2], h = p[3];
        state.WriteFormatted("M%.5g %.5g L%.5g %.5g L%.5g %.5g L%.5g %.5g Z", x, y, x + w, y, x + w, y + h, x,
                             y + h);
        at += 4;
        break;
      }
      case 6:
        state.Writer().WriteString(" Z");
        break;
      default:
        break;
    }
  }
  state.Writer().WriteUChar('"');
}

void WritePath(ConverterState& state, PDF::Element& path, bool in_pattern_cell, const ColorPt* uncolored_color) {
  StyleRecord& style = state.CurrentStyle();
  Int32 stroke_pattern = 0;
  Int32 fill_pattern = 0;
  UpdateFillStyle(style, state.m_reader, path, state.m_page.fill_classes, in_pattern_cell, &state.m_page.pattern_counter,
                  &stroke_pattern, &fill_pattern, uncolored_color);
  UpdateStrokeStyle(style, state.m_reader, path, state.m_page.stroke_classes);

  const bool painted = path.IsFilled() || path.IsStroked();
  const bool clip = path.IsClippingPath();
  if (painted || clip || !style.fill_class.empty() || !style.stroke_class.empty())
    state.m_page.groups.BeginContent(state);
  if (painted || (!clip && (!style.fill_class.empty() || !style.stroke_class.empty()))) {
    state.Writer().WriteString("<path");
    WritePathData(state, path);
    WriteClassAttribute(style, state.Writer(), state.m_fill_class_flag, true, true);
    state.Writer().WriteString("/>\n");
  }
  if (clip) WriteClipBlock(state, path);

  PDF::GState& gs = *path.GetGState();
  // The path is written in its own user space, while a pattern's matrix
  // maps into the default space of the content stream it is defined in
  // (the page, or a form as it stands when the form is drawn): the pattern
  // element takes that space's matrix and then the way back from it to the
  // path's space.
  const Common::Matrix2D inverse_ctm = path.GetCTM().Inverse();
  const auto to_path_space = [&](bool fill) { return inverse_ctm * state.m_reader.GetElementBaseMatrix(&gs, fill); };
  if (path.IsStroked()) {
    const PDF::ColorSpace cs = gs.GetStrokeColorSpace();
    if (IsPatternSpace(cs) && (!in_pattern_cell || !cs.GetBaseColorSpace().IsValid())) {
      const Common::Matrix2D m = to_path_space(false);
      WritePattern(state, gs, false, stroke_pattern, nullptr, nullptr, &m);
    }
  }
  if (path.IsFilled()) {
    const PDF::ColorSpace cs = gs.GetFillColorSpace();
    if (IsPatternSpace(cs) && (!in_pattern_cell || !cs.GetBaseColorSpace().IsValid())) {
      const Common::Matrix2D m = to_path_space(true);
      const PDF::ColorSpace base = cs.GetBaseColorSpace();
      if (base.IsValid()) {
        ColorPt rgb;
        base.Convert2RGB(gs.GetFillColor(), rgb);
        WritePattern(state, gs, true, fill_pattern, nullptr, &rgb, &m);
      } else {
        WritePattern(state, gs, true, fill_pattern, nullptr, nullptr, &m);
      }
    }
  }
}

}  // namespace dravik
}  // namespace zel
