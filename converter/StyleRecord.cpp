#include "converter/StyleRecord.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "Common/ColorPt.h"
#include "Filters/FilterWriter.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "PDF/IElementReader.h"
#include "converter/FastFormat.h"

namespace zel {
namespace dravik {

namespace {

// printf into the record's buffer (a local one when it has none) and copy
// the result out; the buffer always ends with 0.
std::string Format(StyleRecord& record, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

std::string Format(StyleRecord& record, const char* format, ...) {
  char local[256];
  char* buffer = record.buffer && record.buffer_size > 1 ? record.buffer : local;
  const UInt32 size = buffer == local ? sizeof(local) : record.buffer_size;
  va_list args;
  va_start(args, format);
  const int n = FormatText(buffer, size, format, args);
  va_end(args);
  buffer[size - 1] = 0;
  if (n <= 0) return std::string();
  return std::string(buffer);
}

// One colour channel as a byte; values outside 0..1 (and NaN) are clamped.
unsigned Channel(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<unsigned>(static_cast<int>(255 * v) & 0xFF);
}

// The width that stands for a zero-width (thinnest visible) line under `ctm`.
double HairlineWidth(const Common::Matrix2D& ctm) {
  const double s = ctm.GetScale();
  return s == 0 ? 0.1 : 0.1 / s;
}

bool OpacityShown(double opacity) { return 1 - opacity > std::ldexp(1.0, -51); }

bool IsPatternSpace(const PDF::ColorSpace& cs) {
  return cs.IsValid() && cs.GetType() == PDF::ColorSpace::e_pattern;
}

void ToRgb(const PDF::ColorSpace& cs, const ColorPt& in, ColorPt& out) {
  if (cs.IsValid()) {
    cs.Convert2RGB(in, out);
  } else {
    out.Set(in[0], in[0], in[0], 0);
  }
}

}  // namespace

void InitStyleRecord(StyleRecord& record, char* buffer, UInt32 buffer_size) {
  record = StyleRecord();
  record.buffer = buffer;
  record.buffer_size = buffer_size;
}

const std::string& StyleClassFor(StyleClassMap& map, const std::string& key, const char* prefix) {
  auto it = map.find(key);
  if (it == map.end()) it = map.emplace(key, prefix + std::to_string(map.size())).first;
  return it->second;
}

void SetStrokeColor(StyleRecord& record, double r, double g, double b) {
  record.stroke_paint = Format(record, "stroke:#%02X%02X%02X;", Channel(r), Channel(g), Channel(b));
}

void AddFillOpacity(StyleRecord& record, double opacity) {
  if (OpacityShown(opacity)) record.stroke_paint += Format(record, "fill-opacity:%.5g;", opacity);
}

void AddStrokeOpacity(StyleRecord& record, double opacity) {
  if (OpacityShown(opacity)) record.stroke_paint += Format(record, "stroke-opacity:%.5g;", opacity);
}

void SetFillColor(StyleRecord& record, double r, double g, double b) {
  record.fill_paint = Format(record, "fill:#%02X%02X%02X;", Channel(r), Channel(g), Channel(b));
}

void SetNoFill(StyleRecord& record) {
  record.fill_paint = "fill:none;";
  record.fill_rule.clear();
}

void SetFillRule(StyleRecord& record, bool nonzero) {
  record.fill_rule = nonzero ? "fill-rule:nonzero;" : "fill-rule:evenodd;";
}

void SetStrokeWidth(StyleRecord& record, double width, const Common::Matrix2D& ctm) {
  if (width == 0) {
    record.stroke_width =
        Format(record, "stroke-width:%.5g;vector-effect:non-scaling-stroke;", HairlineWidth(ctm));
  } else {
    record.stroke_width = Format(record, "stroke-width:%.5g;", width);
  }
}

void SetLineCap(StyleRecord& record, Int32 cap) {
  static const char* const kCaps[] = {"butt;", "round;", "square;"};
  record.line_cap = "stroke-linecap:";
  if (cap >= 0 && cap <= 2) record.line_cap += kCaps[cap];
}

void SetLineJoin(StyleRecord& record, Int32 join) {
  static const char* const kJoins[] = {"miter;", "round;", "bevel;"};
  record.line_join = "stroke-linejoin:";
  if (join >= 0 && join <= 2) record.line_join += kJoins[join];
}

void SetMiterLimit(StyleRecord& record, double limit) {
  record.miter_limit = Format(record, "stroke-miterlimit:%.5g;", limit);
}

void SetDashArray(StyleRecord& record, const std::vector<double>& dashes, const Common::Matrix2D& ctm) {
  if (dashes.empty()) {
    record.dash_array = "stroke-dasharray:none;";
    return;
  }
  double first = dashes[0];
  if (std::fabs(first) <= std::ldexp(1.0, -52)) first = HairlineWidth(ctm);
  std::string text = Format(record, "stroke-dasharray:%.5g", first);
  for (std::size_t i = 1; i < dashes.size(); ++i) text += Format(record, ",%.5g", dashes[i]);
  text += ';';
  record.dash_array = std::move(text);
}

void SetDashOffset(StyleRecord& record, double phase) {
  if (phase > 1e-11) {
    record.dash_offset = Format(record, "stroke-dashoffset:%.5g;", phase);
  } else {
    record.dash_offset.clear();
  }
}

void SetLetterSpacing(StyleRecord& record, double spacing) {
  record.letter_spacing = Format(record, "letter-spacing:%.5gpx;", spacing);
}

void SetWordSpacing(StyleRecord& record, double spacing) {
  record.word_spacing = Format(record, "word-spacing:%.5g;", spacing);
}

void SetFontFace(StyleRecord& record, const char* family, const char* style, const char* weight) {
  std::string text = "font-family:";
  text += family ? family : "";
  text += ';';
  if (style && *style) {
    text += "font-style:";
    text += style;
    text += ';';
  }
  if (weight && *weight) {
    text += "font-weight:";
    text += weight;
    text += ';';
  }
  record.font_face = std::move(text);
}

void SetFontSize(StyleRecord& record, double size) {
  record.font_size = Format(record, "font-size:%.5gpx;", size);
}

void UpdateFillStyle(StyleRecord& record, PDF::IPDFElementReader& /*reader*/, PDF::Element& element,
                     StyleClassMap& fill_map, bool pattern_base_color, Int32* pattern_counter,
                     Int32* stroke_pattern, Int32* fill_pattern, const ColorPt* fill_rgb) {
  PDF::GState& gs = *element.GetGState();
  const PDF::Element::Type type = element.GetType();
  const bool is_text = type == PDF::Element::e_text;
  const bool no_paint = type == PDF::Element::e_text_begin || type == PDF::Element::e_group_begin ||
                        type == PDF::Element::e_image || type == PDF::Element::e_inline_image ||
                        type == PDF::Element::e_shading;
  if (!no_paint) {
    bool stroke = false;
    bool fill = false;
    if (is_text) {
      const Int32 rm = gs.GetTextRenderMode();
      stroke = rm == 1 || rm == 2 || rm == 5 || rm == 6;
      fill = rm == 0 || rm == 2 || rm == 4 || rm == 6 || rm == 7;
    } else {
      stroke = element.IsStroked();
      fill = element.IsFilled();
    }

    if (!stroke) {
      record.stroke_paint = "stroke:none;";
    } else {
      const PDF::ColorSpace cs = gs.GetStrokeColorSpace();
      ColorPt rgb;
      if (!IsPatternSpace(cs)) {
        ToRgb(cs, gs.GetStrokeColor(), rgb);
        SetStrokeColor(record, rgb[0], rgb[1], rgb[2]);
      } else if (pattern_base_color && cs.GetBaseColorSpace().IsValid()) {
        ToRgb(cs.GetBaseColorSpace(), gs.GetStrokeColor(), rgb);
        SetStrokeColor(record, rgb[0], rgb[1], rgb[2]);
      } else if (pattern_counter && stroke_pattern) {
        *stroke_pattern = ++*pattern_counter;
        record.stroke_paint = Format(record, "stroke:url(#pat%d);", *stroke_pattern);
      }
    }

    if (!fill) {
      SetNoFill(record);
    } else {
      const PDF::ColorSpace cs = gs.GetFillColorSpace();
      ColorPt rgb;
      if (!IsPatternSpace(cs)) {
        if (fill_rgb) {
          rgb = *fill_rgb;
        } else {
          ToRgb(cs, gs.GetFillColor(), rgb);
        }
        SetFillColor(record, rgb[0], rgb[1], rgb[2]);
        if (!is_text) SetFillRule(record, element.IsWindingFill());
      } else if (pattern_base_color && cs.GetBaseColorSpace().IsValid()) {
        ToRgb(cs.GetBaseColorSpace(), gs.GetFillColor(), rgb);
        SetFillColor(record, rgb[0], rgb[1], rgb[2]);
        SetFillRule(record, element.IsWindingFill());
      } else if (pattern_counter && fill_pattern) {
        *fill_pattern = ++*pattern_counter;
        record.fill_paint = Format(record, "fill:url(#pat%d);", *fill_pattern);
        if (!is_text) SetFillRule(record, element.IsWindingFill());
      }
    }
  }

  AddFillOpacity(record, gs.GetFillAlpha());
  AddStrokeOpacity(record, gs.GetStrokeAlpha());

  const std::string key = record.stroke_paint + record.fill_paint + record.fill_rule;
  if (!key.empty()) record.fill_class = StyleClassFor(fill_map, key, "ps0");
}

void UpdateStrokeStyle(StyleRecord& record, PDF::IPDFElementReader& reader, PDF::Element& element,
                       StyleClassMap& stroke_map) {
  PDF::GState& gs = *element.GetGState();
  const Common::Matrix2D ctm = element.GetCTM();
  // The list is most recent first; collect it and apply it oldest first.
  std::vector<Int32> changes;
  for (Int32 attr = reader.ChangesBegin(); attr != reader.ChangesEnd() && changes.size() < 4096;
       attr = reader.ChangesNext(attr)) {
    changes.push_back(attr);
  }
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    switch (*it) {
      case PDF::kLineWidth:
        SetStrokeWidth(record, gs.GetLineWidth(), ctm);
        break;
      case PDF::kLineCap:
        SetLineCap(record, gs.GetLineCap());
        break;
      case PDF::kLineJoin:
        SetLineJoin(record, gs.GetLineJoin());
        break;
      case PDF::kMiterLimit:
        SetMiterLimit(record, gs.GetMiterLimit());
        break;
      case PDF::kDashPattern: {
        std::vector<double> dashes;
        gs.GetDashArray(dashes);
        SetDashArray(record, dashes, ctm);
        SetDashOffset(record, gs.GetDashPhase());
        break;
      }
      default:
        break;
    }
  }
  const std::string key = record.stroke_width + record.line_cap + record.line_join + record.miter_limit +
                          record.dash_array + record.dash_offset;
  if (!key.empty()) record.stroke_class = StyleClassFor(stroke_map, key, "ps1");
}

void UpdateTextStyle(StyleRecord& record, PDF::IPDFElementReader& /*reader*/, PDF::Element& /*element*/,
                     StyleClassMap& text_map) {
  const std::string key = record.letter_spacing + record.word_spacing + record.font_face + record.font_size;
  if (!key.empty()) record.text_class = StyleClassFor(text_map, key, "ps2");
}

std::string ClassAttributeText(const StyleRecord& record, bool fill, bool stroke, bool text) {
  std::string out = " class=\"";
  bool first = true;
  auto add = [&](bool selected, const std::string& name) {
    if (!selected || name.empty()) return;
    if (!first) out += ' ';
    out += name;
    first = false;
  };
  add(fill, record.fill_class);
  add(stroke, record.stroke_class);
  add(text, record.text_class);
  out += '"';
  return out;
}

void WriteClassAttribute(const StyleRecord& record, Filters::FilterWriter& writer, bool fill, bool stroke,
                         bool text) {
  writer.WriteBytes(ClassAttributeText(record, fill, stroke, text));
}

}  // namespace dravik
}  // namespace zel
