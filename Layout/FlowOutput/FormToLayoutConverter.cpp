/*
 * Converts PDF path elements one at a time into relative drawing calls on a content handler, or
 * refuses them by returning false. ConvertPath first sends the drawing state, fill before stroke,
 * then walks the path's codes and numbers while tracking the current point in rounded absolute
 * units, and finally moves back to its starting point. ConvertedAppearancePaths runs the same
 * conversion into a recorder of its own and returns the records as bytes, and
 * InstallAppearancePathRecording registers its factory with the annotation code. A refusal can
 * come after calls were already made, so the handler's content is then incomplete and has to be
 * dropped.
 */
#include "Layout/FlowOutput/FormToLayoutConverter.h"

#include <cmath>
#include <memory>
#include <string>

#include "Layout/FlowDocument/AppearanceRecorder.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "PDF/Annots/AppearanceWalk.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/GState.h"

namespace zel {
namespace Layout {

namespace {

// Values above 1 wrap instead of saturating: 1.5 gives 382.5, rounds to 382 and keeps 126. From
// 2^32 on, the remainder is taken in double first, because converting a double that UInt32 cannot
// hold is undefined.
UInt32 Channel(double value) noexcept {
  const double v = std::nearbyint(255 * value);
  if (!(v > 0)) return 0;  // negative, or not a number
  if (v >= 4294967296.0) return 0xFFu & static_cast<UInt32>(std::fmod(v, 4294967296.0));
  return static_cast<UInt32>(v) & 0xFFu;
}

// Rounds to a whole unit and saturates at plus or minus 2147483647, so the range is symmetric and
// a result can be negated. Infinities and NaN become 0.
Int32 ToUnits(double v) noexcept {
  const double r = std::nearbyint(v);
  if (!std::isfinite(r)) return 0;
  if (r > 2147483647.0) return 2147483647;
  if (r < -2147483647.0) return -2147483647;
  return static_cast<Int32>(r);
}

// Two saturated coordinates can lie almost 2^32 apart, so the difference is formed in 64 bits and
// clamped before it is narrowed.
Int32 Offset(Int64 to, Int64 from) noexcept {
  const Int64 d = to - from;
  return static_cast<Int32>(d > 2147483647 ? 2147483647 : d < -2147483647 ? -2147483647 : d);
}

// The colour of a graphics-state slot in RGB, through the hook; false for
// a pattern.
bool RgbOf(const PDF::ColorSpace& space, const ColorPt& colour,
           const FormToLayoutConverter::ColorHook& hook, ColorPt& rgb) {
  const PDF::ColorSpace::Type type = space.GetType();
  if (type == PDF::ColorSpace::e_pattern) return false;
  if (type == PDF::ColorSpace::e_device_rgb) rgb = colour;
  else space.Convert2RGB(colour, rgb);
  // The hook sees the colour after conversion, so it deals with RGB whatever the element's colour
  // space was.
  if (hook) rgb = hook(rgb);
  return true;
}

// Alpha 0 draws nothing and 255 covers fully, so neither counts as translucent.
bool Translucent(UInt32 argb) noexcept {
  const UInt32 a = argb >> 24;
  return a >= 1 && a <= 254;
}

// One recording of the appearance comparison: each path is converted into
// the recorder's emptied buffer, and the records it made are handed on as
// bytes.
class ConvertedAppearancePaths final : public PDF::Annots::iAppearancePathRecording {
 public:
  ConvertedAppearancePaths() : m_recorder(AppearanceRecorder::kIgnoreFlags), m_converter(*m_recorder.Content()) {}

  // Appends to `bytes` only on success; a refused path leaves the caller's string as it was.
  bool Record(PDF::Element& path, const Common::Matrix2D& m, std::string& bytes) override {
    BasicContentBuffer& content = *m_recorder.Content();
    content.Clear();
    const UInt32 start = content.SavedStream().count;  // after the leading move
    if (!m_converter.ConvertPath(path, m)) return false;
    const ElementListView drawn = content.SavedStream();
    bytes.append(reinterpret_cast<const char*>(drawn.elements + start),
                 static_cast<size_t>(drawn.count - start) * sizeof(UInt64));
    return true;
  }

 private:
  // The recorder must stay declared before the converter: members are built in this order, and the
  // converter is constructed with a reference to the recorder's content.
  AppearanceRecorder m_recorder;
  FormToLayoutConverter m_converter;
};

std::unique_ptr<PDF::Annots::iAppearancePathRecording> MakeAppearancePathRecording() {
  return std::make_unique<ConvertedAppearancePaths>();
}

}  // namespace

bool InstallAppearancePathRecording() noexcept {
  PDF::Annots::SetAppearancePathRecording(&MakeAppearancePathRecording);
  return true;
}

FormToLayoutConverter::FormToLayoutConverter(iDrawingContentHandler& handler, ColorHook hook)
    : m_handler(handler), m_color_hook(std::move(hook)) {}

// Opaque red at opacity 0.5 gives 0x80FF0000, since 127.5 rounds to the even 128.
UInt32 FormToLayoutConverter::ToArgb(const ColorPt& rgb, double opacity) noexcept {
  return Channel(opacity) << 24 | Channel(rgb.Get(0)) << 16 | Channel(rgb.Get(1)) << 8 | Channel(rgb.Get(2));
}

bool FormToLayoutConverter::ConvertPath(PDF::Element& path, const Common::Matrix2D& matrix) {
  PDF::GState& gs = *path.GetGState();
  m_dashes.clear();
  gs.GetDashArray(m_dashes);
  // Compatible is the older name of Normal.
  const Int32 blend = gs.GetBlendMode();
  // These refusals come before the first handler call; the later ones do not.
  if (!m_dashes.empty() || (blend != PDF::e_bl_normal && blend != PDF::e_bl_compatible)) return false;

  const bool filled = path.IsFilled(), stroked = path.IsStroked();
  bool translucent_fill = false;
  if (!filled) {
    // Colour 0 has alpha 0, which replaces the fill an earlier path may have set on the same
    // handler.
    m_handler.SetFillColor(0);
  } else {
    ColorPt rgb;
    if (!RgbOf(gs.GetFillColorSpace(), gs.GetFillColor(), m_color_hook, rgb)) return false;
    const UInt32 argb = ToArgb(rgb, gs.GetFillAlpha());
    m_handler.SetFillColor(argb);
    translucent_fill = Translucent(argb);
    // The rule matters only for a visible fill, and it is sent only when it differs from the last
    // one sent through this converter.
    if ((argb >> 24) != 0) {
      const Int32 rule = path.IsWindingFill() ? 1 : 2;
      if (rule != m_winding) {
        m_handler.SetWindingRule(rule);
        m_winding = rule;
      }
    }
  }
  if (!stroked) {
    m_handler.SetLineWidth(0);
    m_handler.SetStrokeColor(0);
    // With neither fill nor stroke, only the cleared state is sent and the geometry is skipped;
    // this still counts as success.
    if (!filled) return true;
  } else {
    ColorPt rgb;
    if (!RgbOf(gs.GetStrokeColorSpace(), gs.GetStrokeColor(), m_color_hook, rgb)) return false;
    const Int32 pdf_join = gs.GetLineJoin();
    // PDF numbers joins 0 miter, 1 round, 2 bevel, and the handler takes 2, 1, 3 for them. The
    // miter limit is sent for miter joins only.
    const Int32 join = pdf_join == 0 ? 2 : pdf_join == 1 ? 1 : pdf_join == 2 ? 3 : pdf_join;
    m_handler.SetLineJoin(join);
    if (join == 2) m_handler.SetMiterLimit(gs.GetMiterLimit());
    const Int32 pdf_cap = gs.GetLineCap();
    // PDF caps 0 butt, 1 round and 2 square become 2, 1 and 3; an unknown cap is treated as butt.
    const Int32 cap = pdf_cap == 1 ? 1 : pdf_cap == 2 ? 3 : 2;
    m_handler.SetLineStartCap(cap);
    m_handler.SetLineEndCap(cap);
    const UInt32 argb = ToArgb(rgb, gs.GetStrokeAlpha());
    m_handler.SetStrokeColor(argb);
    // The pen's width is not scaled by the matrices.
    const Int32 width = ToUnits(gs.GetLineWidth() * 40);
    m_handler.SetLineWidth(width);
    // Tested on the rounded width: a pen of 0.01 becomes 0 units, so it cannot cause a refusal
    // here.
    if (width > 0 && Translucent(argb) && translucent_fill) return false;
  }

  // The element's points go through its graphics state's matrix, then
  // through the given one.
  const Common::Matrix2D m = matrix * gs.GetTransform();
  const Byte* codes = path.GetPathTypes();
  const Int32 code_count = codes != nullptr ? path.GetPathTypesCount() : 0;
  const double* numbers = path.GetPathPoints();
  const Int64 number_count = numbers != nullptr ? path.GetPathPointCount() : 0;
  Int64 at = 0;
  // Current point (cx, cy) and subpath start (sx, sy), both absolute and already rounded. Offsets
  // are differences of rounded positions, so rounding errors do not add up: x values 0.4, 0.8 and
  // 1.2 land on 0, 1 and 1 and give steps of 0, 1 and 0.
  Int64 cx = 0, cy = 0, sx = 0, sy = 0;
  auto point = [&](Int64 i, Int64& x, Int64& y) {
    double px = numbers[i], py = numbers[i + 1];
    m.Mult(px, py);
    x = ToUnits(px);
    y = ToUnits(py);
  };
  bool after_rect = false;
  for (Int32 i = 0; i < code_count; ++i) {
    const Byte code = codes[i];
    // How many numbers the code consumes, checked before any is read. Code 7 draws nothing here,
    // yet its two numbers must be skipped to keep the following segments aligned.
    const Int64 need = code == 1 || code == 2 || code == 7 ? 2 : code == 3 ? 6 : code == 4 || code == 5 ? 4 : 0;
    if (number_count - at < need) return false;
    switch (code) {
      case 1: {
        Int64 x, y;
        point(at, x, y);
        m_handler.MoveRelative(Offset(x, cx), Offset(y, cy));
        cx = sx = x;
        cy = sy = y;
        break;
      }
      case 2: {
        Int64 x, y;
        point(at, x, y);
        m_handler.LineRelative(Offset(x, cx), Offset(y, cy));
        cx = x;
        cy = y;
        break;
      }
      case 3: {
        Int64 x1, y1, x2, y2, x3, y3;
        point(at, x1, y1);
        point(at + 2, x2, y2);
        point(at + 4, x3, y3);
        // Both control points and the end point are measured from the segment's start, not from
        // one another.
        m_handler.CurveRelative(CurveRecord{Offset(x1, cx), Offset(y1, cy), Offset(x2, cx), Offset(y2, cy),
                                            Offset(x3, cx), Offset(y3, cy)});
        cx = x3;
        cy = y3;
        break;
      }
      case 4: {
        Int64 x1, y1, x2, y2;
        point(at, x1, y1);
        point(at + 2, x2, y2);
        m_handler.QuadCurveRelative(QuadCurveRecord{Offset(x1, cx), Offset(y1, cy), Offset(x2, cx), Offset(y2, cy)});
        cx = x2;
        cy = y2;
        break;
      }
      case 5: {
        // Under a turning matrix the box between the two corners.
        double px = numbers[at], py = numbers[at + 1];
        // The last two numbers are a width and a height: 10 20 30 40 has its opposite corner at
        // (40, 60).
        double qx = px + numbers[at + 2], qy = py + numbers[at + 3];
        m.Mult(px, py);
        m.Mult(qx, qy);
        const Int64 x0 = ToUnits(px), y0 = ToUnits(py), x1 = ToUnits(qx), y1 = ToUnits(qy);
        m_handler.MoveRelative(Offset(x0, cx), Offset(y0, cy));
        // Three sides are drawn from corner to corner and ClosePath adds the fourth, which leaves
        // the current point on the first corner.
        m_handler.LineRelative(Offset(x1, x0), 0);
        m_handler.LineRelative(0, Offset(y1, y0));
        m_handler.LineRelative(Offset(x0, x1), 0);
        m_handler.ClosePath();
        cx = sx = x0;
        cy = sy = y0;
        break;
      }
      case 6:
        // A rectangle has already closed itself, so a close code directly after it must not close
        // a second time.
        if (!after_rect) m_handler.ClosePath();
        cx = sx;
        cy = sy;
        break;
      case 8:
        return false;
      default:
        break;
    }
    after_rect = code == 5;
    at += need;
  }
  // The next path counts its offsets from 0 again, so this one has to return there: ending at
  // (100, 40) adds a move by (-100, -40).
  if (cx != 0 || cy != 0) m_handler.MoveRelative(Offset(0, cx), Offset(0, cy));
  return true;
}

}  // namespace Layout
}  // namespace zel
