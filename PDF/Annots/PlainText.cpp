/*
 * Turns styled text into positioned text runs. The contents are cut into paragraphs at line
 * breaks, the paragraphs into lines by measured width, and the lines are written downwards from a
 * first baseline that may be shifted to fit the top of the box. One measurer, tied to one font and
 * size, serves both the breaking and the alignment, so the two agree on widths. The descriptor
 * reader and the count of leading breaks are not called by the layout; they are for callers that
 * fill in the style and the placement.
 */
#include "PDF/Annots/PlainText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/AppearanceFonts.h"
#include "PDF/Annots/TextMeasure.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"
#include "PDF/Font.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/GState.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

std::optional<FreeTextStyle::DescriptorFont> ReadDescriptorFont(SDF::Obj* font) {
  // Follows a reference and turns a freed object into null, so the code below needs one test for
  // absent entries.
  auto live = [](SDF::Obj* o) -> SDF::Obj* {
    o = o ? o->Resolve() : nullptr;
    return o && !o->IsFree() ? o : nullptr;
  };
  auto text = [](SDF::Obj* o) {
    if (!o) return std::string();
    if (o->IsString()) return std::string(reinterpret_cast<const char*>(o->GetBuffer()), o->Size());
    if (o->IsName()) return std::string(o->GetName());
    return std::string();
  };
  font = live(font);
  if (!font || !font->IsDict()) return std::nullopt;
  SDF::Obj* fd = live(font->FindObj("FontDescriptor"));
  if (!fd || !fd->IsDict()) return std::nullopt;
  FreeTextStyle::DescriptorFont d;
  d.family = text(live(fd->FindObj("FontFamily")));
  d.name = text(live(fd->FindObj("FontName")));
  SDF::Obj* weight = live(fd->FindObj("FontWeight"));
  // The value is clamped before the cast because converting a double outside the integer's range
  // is undefined; 1e12 becomes 1000.
  if (weight && weight->IsNumber() && std::isfinite(weight->GetNumber()))
    d.weight = static_cast<Int32>(std::fmax(-1.0, std::fmin(weight->GetNumber(), 1000.0)));
  SDF::Obj* flags = live(fd->FindObj("Flags"));
  // The remainder by 2^32 keeps the cast in range and leaves the low bits of a whole number as
  // they were. Flags of 96 (64 + 32) read as italic, 32 does not.
  d.italic = flags && flags->IsNumber() && std::isfinite(flags->GetNumber()) &&
             (static_cast<Int64>(std::fmod(std::fabs(flags->GetNumber()), 4294967296.0)) & 64) != 0;
  return d;
}

namespace {

// Bounds on hostile text: characters laid out and lines written.
constexpr Int32 kMaxChars = 1 << 16;
constexpr Int32 kMaxLines = 2000;

// The short names are matched exactly, case included, before the general lookup; a result outside
// the standard fonts becomes Helvetica.
Int32 StandardKindOf(const std::string& name) {
  static const struct {
    const char* alias;
    Int32 kind;
  } kAliases[] = {{"Helv", Font::e_helvetica},  {"HeBo", Font::e_helvetica_bold}, {"TiRo", Font::e_times_roman},
                  {"Cour", Font::e_courier},     {"ZaDb", Font::e_zapf_dingbats},  {"Symb", Font::e_symbol}};
  for (const auto& a : kAliases)
    if (name == a.alias) return a.kind;
  const Int32 k = Fnt::GetStandardFontKind(name.c_str());
  return k >= 0 && k < Fnt::kStandardFontCount ? k : Font::e_helvetica;
}

// Measures strings in one font at one size, by summing advances where the font allows it and
// otherwise from the bounding box of a built text run. It holds the font by reference, so the font
// must outlive it.
struct Measurer {
  Measurer(const Font& f, double s) : font(f), size(s), advances(f) {}
  const Font& font;
  double size;
  RunAdvances advances;
  // Made on the first text run, for fonts whose advances cannot be summed.
  std::unique_ptr<ElementBuilder> builder;
  // The bytes alone can be the key because font and size stay the same for the life of the
  // measurer.
  std::map<std::string, double> cache;
  double Width(const std::string& bytes) {
    if (bytes.empty()) return 0;
    if (advances.Usable()) return advances.Width(bytes, size);
    auto it = cache.find(bytes);
    if (it != cache.end()) return it->second;
    if (!builder) builder = std::make_unique<ElementBuilder>();
    builder->Reset();
    Element* e = builder->CreateTextRun(reinterpret_cast<const Byte*>(bytes.data()), static_cast<UInt32>(bytes.size()),
                                       font, size);
    Common::Rect box;
    double w = 0;
    // A run without a box, or with one that is not finite, counts as 0 wide.
    if (e && e->GetBBox(box)) {
      box.Normalize();
      if (std::isfinite(box.Width())) w = box.Width();
    }
    // A full cache stops growing; later strings are measured afresh each time, with the same
    // result.
    if (cache.size() < 4096) cache.emplace(bytes, w);
    return w;
  }
};

// Breaks one paragraph into lines no wider than `width` at blanks; a word
// wider than the box stands on its own line. With summable advances a
// candidate line is measured from the length of the line before it.
void BreakParagraph(const std::string& para, double width, Measurer& m, std::vector<std::string>& out) {
  const bool summed = m.advances.Usable();
  std::string line;
  double line_length = 0;
  size_t i = 0;
  // The test is <= so that an empty paragraph still makes one pass and comes out as one blank
  // line, and a blank at the end is followed by an empty last word.
  while (i <= para.size() && static_cast<Int32>(out.size()) < kMaxLines) {
    size_t j = para.find(' ', i);
    if (j == std::string::npos) j = para.size();
    const char* word = para.data() + i;
    const size_t word_size = j - i;
    // An empty line takes the next word without a blank before it, so blanks that open a paragraph
    // are dropped.
    if (line.empty()) {
      line.assign(word, word_size);
      if (summed) line_length = m.advances.Extend(0, word, word_size, m.size);
    } else {
      double candidate_length = 0;
      bool too_wide;
      if (summed) {
        candidate_length = m.advances.Extend(m.advances.Extend(line_length, " ", 1, m.size), word, word_size, m.size);
        too_wide = RunAdvances::WidthOfLength(candidate_length) > width;
      } else {
        too_wide = m.Width(line + " " + std::string(word, word_size)) > width;
      }
      // With 10 units a character and a width of 55, "ab cd ef" first grows to "ab cd" (50);
      // adding "ef" would make 80, so "ab cd" is put out and "ef" starts the next line.
      if (too_wide) {
        out.push_back(line);
        line.assign(word, word_size);
        if (summed) line_length = m.advances.Extend(0, word, word_size, m.size);
      } else {
        line += ' ';
        line.append(word, word_size);
        // The length has to follow the line in each branch, since the next word is measured on top
        // of it.
        line_length = candidate_length;
      }
    }
    i = j + 1;
  }
  // The line in hand has not been put out yet; the cap is tested again because the loop may have
  // ended on it.
  if (static_cast<Int32>(out.size()) < kMaxLines) out.push_back(line);
}

}  // namespace

double NeededShiftDistance(const Common::Rect& first_line, double size, const Common::Rect& box,
                           const PlainTextPlacement& placement, double first_line_height) {
  // Written as a negation so that a size that is not a number is turned away too.
  if (!(size > 0)) return 0;
  const Int32 r = placement.rotation;
  double margin = 1.5 * (std::isfinite(placement.border_width) ? std::fabs(placement.border_width) : 0);
  // With a leading of 20 and a size of 12, a quarter-turned box gets 20 - 14.4 = 5.6 more margin.
  if ((r == 90 || r == 270) && first_line_height > 0) margin += first_line_height - 1.2 * size;
  double shift = 0;
  if (placement.centred) {
    // Centred text moves by half a size, down when upright and up when upside down; on a quarter
    // turn it stays.
    shift = r == 0 ? -size / 2 : r == 180 ? size / 2 : 0;
  } else {
    // With the box top at 100, a border of 2 and the line's top at 90, the shift is 100 - 3 - 90 =
    // 7; one leading break at size 12 then makes it -5.
    shift = (box.y2 - margin) - std::max(first_line.y1, first_line.y2);
  }
  shift -= placement.leading_breaks * size;
  return std::isfinite(shift) ? shift : 0;
}

Int32 CountLeadingLineBreaks(const UString& text) {
  Int32 n = 0;
  const int len = text.GetLength();
  // Stops at the first other character, a blank included: CR LF LF followed by text counts as 2.
  for (int i = 0; i < len && n < kMaxLines; ++i) {
    const auto c = text.GetAt(i);
    if (c == '\r') {
      if (i + 1 < len && text.GetAt(i + 1) == '\n') ++i;
      ++n;
    } else if (c == '\n') {
      ++n;
    } else {
      break;
    }
  }
  return n;
}

Font StyleFont(SDF::SDFDoc& doc, const FreeTextStyle& style) {
  // An invalid font and a thrown library exception both lead to the standard font chosen by name.
  if (style.font_dict) {
    try {
      Font f(style.font_dict);
      if (f.IsValid()) return f;
    } catch (const Common::Exception&) {
      // an unusable font dictionary falls back to a standard font
    }
  }
  const auto kind = static_cast<Font::StandardType1Font>(StandardKindOf(style.font_name));
  return StandardAppearanceFont(doc, kind);
}

PlainTextResult LayoutPlainText(ElementWriter& writer, ElementBuilder& builder, SDF::SDFDoc& doc,
                                const Common::Rect& box_in, const FreeTextStyle& style,
                                const PlainTextPlacement& placement) {
  PlainTextResult result;
  Common::Rect box = box_in;
  box.Normalize();
  const double size = style.font_size > 0 && std::isfinite(style.font_size) ? style.font_size : 12;
  const double leading = style.leading > 0 && std::isfinite(style.leading) ? style.leading : 1.2 * size;
  // Set before the return for empty text, so the caller learns the leading even when no line is
  // laid out.
  result.first_line_height = leading;
  const std::string text = style.contents.ConvertToAscii(true).substr(0, kMaxChars);
  if (text.empty()) return result;
  const Font font = StyleFont(doc, style);
  Measurer m(font, size);
  const double scale = style.horizontal_scale > 0 ? style.horizontal_scale / 100 : 1;
  // Widths are measured unscaled, so the box is unscaled to match: at 50 percent a box 100 wide
  // breaks lines at 200.
  const double width = box.Width() / scale;

  std::vector<std::string> lines;
  size_t start = 0;
  // Text that ends in a line break gets one more pass, which adds an empty last line.
  while (start <= text.size() && static_cast<Int32>(lines.size()) < kMaxLines) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    BreakParagraph(text.substr(start, end - start), width, m, lines);
    // Steps over the LF of a CR LF pair, which would otherwise add a blank line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }

  // The line positions; the first line with text may move the whole text.
  auto line_x = [&](const std::string& line) {
    const double w = m.Width(line) * scale;
    if (style.alignment == 1) return box.x1 + (box.Width() - w) / 2;
    if (style.alignment == 2) return box.x2 - w;
    return box.x1;
  };
  double top = box.y2 - size;
  if (placement.adjust_vertical) {
    // The first line with text, as a reader boxes it: the font's ascent
    // and descent (950 and -350 for a font without them) around the baseline.
    double asc = font.GetAscent(), desc = font.GetDescent();
    // The negated test also catches metrics that are not numbers.
    if (!(std::fabs(asc - desc) >= 1)) asc = 950, desc = -350;
    double y = top;
    for (const std::string& line : lines) {
      if (!line.empty()) {
        const double x = line_x(line);
        const Common::Rect first(x, y + desc * size / 1000, x + m.Width(line) * scale, y + asc * size / 1000);
        // For a box top of 100 and size 12 the baseline is 88 and the line's top 99.4 at an ascent
        // of 950. Without a border the shift is 0.6 and is ignored; a border of 2 makes it -2.4,
        // and the baseline moves to 85.6.
        const double shift = NeededShiftDistance(first, size, box, placement, leading);
        // A shift of less than a point, or one larger than the box, leaves the text.
        if (std::fabs(shift) >= 1 && box.Height() > -shift) top += shift;
        break;
      }
      // Blank lines ahead of the first text lower the position at which that text is measured,
      // just as they do when it is drawn.
      y -= leading;
    }
  }

  builder.Reset();
  Element* begin = builder.CreateTextBegin(font, size);
  GState* gs = begin->GetGState();
  if (!placement.matrix.IsIdentity()) gs->SetTransform(placement.matrix);
  gs->SetFillColorSpace(ColorSpace::CreateDeviceRGB());
  gs->SetFillColor(style.text_color);
  gs->SetTextRenderMode(0);
  // Styles mark a value as not given by -1, so these tests leave the graphics state's own setting
  // in place.
  if (style.char_spacing > 0 && std::isfinite(style.char_spacing)) gs->SetCharSpacing(style.char_spacing);
  if (style.horizontal_scale > 0 && std::isfinite(style.horizontal_scale))
    gs->SetHorizontalScale(style.horizontal_scale);
  if (style.opacity < 1 && style.opacity >= 0) gs->SetFillAlpha(style.opacity), gs->SetStrokeAlpha(style.opacity);
  writer.WriteElement(begin);
  double y = top;
  for (const std::string& line : lines) {
    // A baseline may lie up to a quarter of the size below the box: at size 12 and a bottom of 0,
    // a line at -2 is written and one at -4 ends the text.
    if (y < box.y1 - size * 0.25) break;
    if (!line.empty()) {
      const double x = line_x(line);
      Element* run = builder.CreateTextRun(line.c_str());
      run->SetTextMatrix(1, 0, 0, 1, x, y);
      writer.WriteElement(run);
    }
    // Blank lines count too; lines cut off at the bottom do not.
    ++result.lines;
    y -= leading;
  }
  writer.WriteElement(builder.CreateTextEnd());
  return result;
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
