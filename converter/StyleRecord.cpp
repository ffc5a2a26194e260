/*
 * Turns the graphics state of page elements into CSS declarations, and these into short class
 * names shared by equal styles. Setters keep the declarations as texts in a StyleRecord; the
 * Update functions join them into a fill, a stroke and a text key and ask a StyleClassMap for the
 * name. Two checks avoid repeated work: a key_current flag, cleared when a text of that key may
 * have changed, and the map's serial, which shows whether a cached name still belongs to the map's
 * contents. The class attribute is written last, from the names the updates left.
 */
#include "converter/StyleRecord.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Common/ColorPt.h"
#include "Filters/FilterWriter.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "PDF/IElementReader.h"
#include "converter/FastFormat.h"
#include "converter/TextBlock.h"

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
  // A buffer of one byte has no room for text beside the final 0, so the local one is used. Either
  // is scratch space that the next call may overwrite, which is why the result is returned as a
  // copy.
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
  // The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127, written as 7F.
  return static_cast<unsigned>(static_cast<int>(255 * v) & 0xFF);
}

// The width that stands for a zero-width (thinnest visible) line under `ctm`.
double HairlineWidth(const Common::Matrix2D& ctm) {
  const double s = ctm.GetScale();
  // Dividing by the scale undoes the enlargement by the matrix: at scale 4 the width 0.025 is
  // drawn as 0.1. A scale of 0 cannot be divided by and keeps 0.1.
  return s == 0 ? 0.1 : 0.1 / s;
}

// Opacity 1 is the CSS default and needs no declaration; the margin of 2^-51 also takes values
// that miss 1 by rounding only.
bool OpacityShown(double opacity) { return 1 - opacity > std::ldexp(1.0, -51); }

bool IsPatternSpace(const PDF::ColorSpace& cs) {
  return cs.IsValid() && cs.GetType() == PDF::ColorSpace::e_pattern;
}

// The stroke or fill space of `gs`: the state's own handle, or a copy in
// `copy` for a state that keeps none.
const PDF::ColorSpace& SpaceOf(PDF::GState& gs, bool stroke, PDF::ColorSpace& copy) {
  // The answer may refer to `copy`, so the caller has to keep that object for as long as it reads
  // the space.
  const PDF::ColorSpace* held = stroke ? gs.StrokeColorSpaceHandle() : gs.FillColorSpaceHandle();
  if (held) return *held;
  copy = stroke ? gs.GetStrokeColorSpace() : gs.GetFillColorSpace();
  return copy;
}

void ToRgb(const PDF::ColorSpace& cs, const ColorPt& in, ColorPt& out) {
  if (cs.IsValid()) {
    cs.Convert2RGB(in, out);
  } else {
    // Without a valid space the first component counts as a grey level: 0.3 becomes 0.3 in all
    // three channels.
    out.Set(in[0], in[0], in[0], 0);
  }
}

// ToRgb for the colours that the record paints with: a device colour seen
// last time is not converted again. Only the three channels are set, which
// is all the callers read.
void ToRgb(StyleRecord& record, const PDF::ColorSpace& cs, const ColorPt& in, ColorPt& out) {
  const PDF::ColorSpace::Type family = cs.IsValid() ? cs.GetType() : PDF::ColorSpace::e_null;
  // For device spaces the family and the components identify the colour. Two spaces of another
  // family, such as two ICC profiles, can convert the same components differently, so they bypass
  // the memo.
  const bool device = family == PDF::ColorSpace::e_device_gray || family == PDF::ColorSpace::e_device_rgb ||
                      family == PDF::ColorSpace::e_device_cmyk;
  if (!device) {
    ToRgb(cs, in, out);
    return;
  }
  StyleRecord::RgbMemo& memo = record.rgb_memo;
  const double comps[4] = {in.Get(0), in.Get(1), in.Get(2), in.Get(3)};
  // The components compared as bits, in place.
  bool same = memo.family == static_cast<Int32>(family);
  // Bits make the test strict: 0.0 and -0.0 count as different, which costs no more than another
  // conversion, while a NaN matches the same NaN.
  for (int i = 0; i < 4; ++i) same &= std::bit_cast<UInt64>(memo.in[i]) == std::bit_cast<UInt64>(comps[i]);
  if (!same) {
    ColorPt rgb;
    cs.Convert2RGB(in, rgb);
    memo.family = static_cast<Int32>(family);
    std::memcpy(memo.in, comps, sizeof comps);
    for (int i = 0; i < 3; ++i) memo.rgb[i] = rgb.Get(i);
  }
  for (int i = 0; i < 3; ++i) out.Set(i, memo.rgb[i]);
}

std::atomic<UInt64> g_next_map_serial{1};

// Numbers start at 1 and are not handed out twice, so 0 in a cache matches no map. Relaxed order
// is enough because only the uniqueness of the number matters, not what other threads wrote
// before.
UInt64 NewMapSerial() noexcept { return g_next_map_serial.fetch_add(1, std::memory_order_relaxed); }

// `name` followed by the number as "%.5g" and `unit`, formatted again only
// when the number differs from the one the text was made from; answers
// whether it was.
bool SetNumberDeclaration(std::string& text, NumberCache& from, const char* name, double value, const char* unit) {
  const UInt64 bits = std::bit_cast<UInt64>(value);
  // The number is compared before it is formatted. Letter spacing 1.5 gives
  // "letter-spacing:1.5px;" once, and a second 1.5 returns false, so the caller leaves its key
  // flag alone. 1.000001 after 1.000002 counts as a change although both print as 1; the key
  // comparison in AssignClass then still finds the old class.
  if (from.valid && from.bits == bits) return false;
  char number[kGeneralChars];
  const std::size_t n = FormatGeneral(number, value, 5);
  text.assign(name);
  text.append(number, n);
  text.append(unit);
  from.valid = true;
  from.bits = bits;
  return true;
}

// Whether `key` is the concatenation of `parts`.
template <std::size_t N>
bool IsConcatenation(const std::string& key, const std::string* const (&parts)[N], std::size_t total) {
  // `total` has to be the sum of the part sizes; once it equals the key's length, the comparisons
  // below cannot run past the key. Comparing piece by piece spares building the joined text.
  if (key.size() != total) return false;
  const char* at = key.data();
  for (const std::string* part : parts) {
    if (std::memcmp(at, part->data(), part->size()) != 0) return false;
    at += part->size();
  }
  return true;
}

// Sets a class name that most runs leave as it was: an equal name is not
// copied again.
inline void KeepName(std::string& name, const std::string& wanted) {
  if (name != wanted) name = wanted;
}

// Sets `name` to the class of the key made of `parts`; the map is asked
// again only when the key or the map changed since the last time. An
// empty key leaves the name as it was.
template <std::size_t N>
void AssignClass(std::string& name, StyleClassCache& cache, StyleClassMap& map, const std::string* const (&parts)[N],
                 const char* prefix) {
  std::size_t total = 0;
  for (const std::string* part : parts) total += part->size();
  if (total == 0) return;
  // The key alone is not enough: a map that was cleared or assigned may give the same key another
  // name, or not know it yet. The new serial then sends the key to the map again, which also
  // enters it there.
  if (cache.map_serial != map.Serial() || !IsConcatenation(cache.key, parts, total)) {
    cache.key.clear();
    for (const std::string* part : parts) cache.key += *part;
    cache.name = map.ClassFor(cache.key, prefix);
    cache.map_serial = map.Serial();
  }
  KeepName(name, cache.name);
}

// This bit lies above the 24 colour bits, so a remembered black (0x1000000) differs from 0, the
// mark for a fill paint that is not a plain colour.
constexpr UInt32 kHoldsColour = 1u << 24;

// The class attribute into a writer or a block: " class=\"", the selected
// names that are not empty with one space between, "\"".
template <class Out>
void PutClassAttribute(const StyleRecord& record, Out& out, bool fill, bool stroke, bool text) {
  // The leading space separates the attribute from the text before it. When no selected name has
  // any text, an empty class attribute is still written.
  out.Put(" class=\"", 8);
  bool first = true;
  auto add = [&](bool selected, const std::string& name) {
    if (!selected || name.empty()) return;
    if (!first) out.Put(' ');
    out.Put(name.data(), name.size());
    first = false;
  };
  add(fill, record.fill_class);
  add(stroke, record.stroke_class);
  add(text, record.text_class);
  out.Put('"');
}

// A FilterWriter seen as a block.
struct WriterOut {
  Filters::FilterWriter& w;
  void Put(char c) { w.WriteUChar(static_cast<Byte>(c)); }
  void Put(const char* bytes, std::size_t n) { w.WriteBuffer(bytes, n); }
};

// The end of a text kept by the caller seen as a block.
struct StringAppend {
  std::string& text;
  void Put(char c) { text += c; }
  void Put(const char* bytes, std::size_t n) { text.append(bytes, n); }
};

void PutHexByte(std::string& text, unsigned v) {
  static const char kDigits[] = "0123456789ABCDEF";
  text += kDigits[(v >> 4) & 0xF];
  text += kDigits[v & 0xF];
}

}  // namespace

StyleClassMap::StyleClassMap() noexcept : m_serial(NewMapSerial()) {}

StyleClassMap::StyleClassMap(std::initializer_list<Entries::value_type> entries)
    : m_entries(entries), m_serial(NewMapSerial()) {}

// A copy gets its own serial although the entries are equal, because the two maps can grow apart
// afterwards and give one key different names.
StyleClassMap::StyleClassMap(const StyleClassMap& other) : m_entries(other.m_entries), m_serial(NewMapSerial()) {}

StyleClassMap::StyleClassMap(StyleClassMap&& other) noexcept
    : m_entries(std::move(other.m_entries)), m_serial(NewMapSerial()) {
  // The standard leaves a moved-from container in an unspecified state, so it is emptied
  // explicitly. The new serial also makes caches filled from the other map ask again.
  other.clear();
}

StyleClassMap& StyleClassMap::operator=(const StyleClassMap& other) {
  if (this != &other) {
    m_entries = other.m_entries;
    m_serial = NewMapSerial();
  }
  return *this;
}

StyleClassMap& StyleClassMap::operator=(StyleClassMap&& other) noexcept {
  // Without this test, moving a map to itself would end in the clear() below and lose the entries.
  if (this != &other) {
    m_entries = std::move(other.m_entries);
    m_serial = NewMapSerial();
    other.clear();
  }
  return *this;
}

void StyleClassMap::clear() noexcept {
  m_entries.clear();
  m_serial = NewMapSerial();
}

const std::string& StyleClassMap::ClassFor(const std::string& key, const char* prefix) {
  auto it = m_entries.find(key);
  // The number is the count of entries before the insertion: with prefix "ps0" the first key is
  // named "ps00" and the second "ps01". Names stay unique because entries are not removed one at a
  // time. The serial stays as it is, since a new entry does not alter the names given before.
  if (it == m_entries.end()) it = m_entries.emplace(key, prefix + std::to_string(m_entries.size())).first;
  return it->second;
}

void InitStyleRecord(StyleRecord& record, char* buffer, UInt32 buffer_size) {
  // Emptied in place, so that a record used before keeps the storage of
  // its texts for the next level.
  for (std::string* text :
       {&record.fill_class, &record.stroke_paint, &record.fill_paint, &record.fill_rule, &record.stroke_class,
        &record.stroke_width, &record.line_cap, &record.line_join, &record.miter_limit, &record.dash_array,
        &record.dash_offset, &record.text_class, &record.letter_spacing, &record.word_spacing, &record.font_face,
        &record.font_size})
    text->clear();
  for (StyleClassCache* cache : {&record.fill_cache, &record.stroke_cache, &record.text_cache}) {
    // Map serials start at 1, so 0 makes the first lookup after this go to the map.
    cache->map_serial = 0;
    cache->key.clear();
    cache->name.clear();
  }
  record.buffer = buffer;
  record.buffer_size = buffer_size;
  // The number caches are reset together with the texts. If one remained valid, setting the same
  // number again would return early and leave the emptied declaration empty.
  record.letter_spacing_from = NumberCache();
  record.word_spacing_from = NumberCache();
  record.font_size_from = NumberCache();
  record.fill_paint_rgb = 0;
  record.text_key_current = false;
  record.fill_key_current = false;
  record.stroke_key_current = false;
  record.stroke_part_empty = false;
  record.rgb_memo = StyleRecord::RgbMemo();
}

const std::string& StyleClassFor(StyleClassMap& map, const std::string& key, const char* prefix) {
  return map.ClassFor(key, prefix);
}

void SetStrokeColor(StyleRecord& record, double r, double g, double b) {
  record.stroke_paint = Format(record, "stroke:#%02X%02X%02X;", Channel(r), Channel(g), Channel(b));
  // The stroke paint is part of the fill key, not of the stroke key, which holds the line style
  // only. UpdateFillStyle therefore has to build its key again.
  record.fill_key_current = false;
}

void AddFillOpacity(StyleRecord& record, double opacity) {
  if (!OpacityShown(opacity)) return;
  // Both opacities are appended to the stroke paint text, so a later SetStrokeColor discards them.
  // Set the colour first and the opacity after it.
  record.stroke_paint += Format(record, "fill-opacity:%.5g;", opacity);
  record.fill_key_current = false;
}

void AddStrokeOpacity(StyleRecord& record, double opacity) {
  if (!OpacityShown(opacity)) return;
  record.stroke_paint += Format(record, "stroke-opacity:%.5g;", opacity);
  record.fill_key_current = false;
}

void SetFillColor(StyleRecord& record, double r, double g, double b) {
  const unsigned cr = Channel(r), cg = Channel(g), cb = Channel(b);
  const UInt32 rgb = kHoldsColour | (cr << 16) | (cg << 8) | cb;
  // An equal colour leaves both the text and the key as they are. This relies on other writers of
  // fill_paint resetting fill_paint_rgb, as SetNoFill does. Example: (1, 0.5, 0) gives the
  // channels 255, 127 and 0, the text "fill:#FF7F00;" and the remembered value 0x1FF7F00.
  if (record.fill_paint_rgb == rgb) return;
  record.fill_key_current = false;
  std::string& text = record.fill_paint;
  text.assign("fill:#");
  PutHexByte(text, cr);
  PutHexByte(text, cg);
  PutHexByte(text, cb);
  text += ';';
  record.fill_paint_rgb = rgb;
}

void SetNoFill(StyleRecord& record) {
  record.fill_key_current = false;
  record.fill_paint = "fill:none;";
  record.fill_paint_rgb = 0;
  // A fill rule means nothing without a fill; left in place, it would split equal unfilled styles
  // into several classes.
  record.fill_rule.clear();
}

void SetFillRule(StyleRecord& record, bool nonzero) {
  record.fill_key_current = false;
  record.fill_rule = nonzero ? "fill-rule:nonzero;" : "fill-rule:evenodd;";
}

void SetStrokeWidth(StyleRecord& record, double width, const Common::Matrix2D& ctm) {
  record.stroke_key_current = false;
  if (width == 0) {
    // PDF draws a line of width 0 as the thinnest the device can show, while SVG draws none at
    // all, so a small width stands in. The vector effect keeps the stroke from being scaled with
    // the shape.
    record.stroke_width =
        Format(record, "stroke-width:%.5g;vector-effect:non-scaling-stroke;", HairlineWidth(ctm));
  } else {
    record.stroke_width = Format(record, "stroke-width:%.5g;", width);
  }
}

void SetLineCap(StyleRecord& record, Int32 cap) {
  static const char* const kCaps[] = {"butt;", "round;", "square;"};
  record.stroke_key_current = false;
  record.line_cap = "stroke-linecap:";
  if (cap >= 0 && cap <= 2) record.line_cap += kCaps[cap];
}

void SetLineJoin(StyleRecord& record, Int32 join) {
  static const char* const kJoins[] = {"miter;", "round;", "bevel;"};
  record.stroke_key_current = false;
  record.line_join = "stroke-linejoin:";
  if (join >= 0 && join <= 2) record.line_join += kJoins[join];
}

void SetMiterLimit(StyleRecord& record, double limit) {
  record.stroke_key_current = false;
  record.miter_limit = Format(record, "stroke-miterlimit:%.5g;", limit);
}

void SetDashArray(StyleRecord& record, const std::vector<double>& dashes, const Common::Matrix2D& ctm) {
  record.stroke_key_current = false;
  if (dashes.empty()) {
    record.dash_array = "stroke-dasharray:none;";
    return;
  }
  double first = dashes[0];
  // Only the first dash is replaced when it is practically zero: the dashes 0 and 3 at scale 1
  // become "stroke-dasharray:0.1,3;".
  if (std::fabs(first) <= std::ldexp(1.0, -52)) first = HairlineWidth(ctm);
  std::string text = Format(record, "stroke-dasharray:%.5g", first);
  for (std::size_t i = 1; i < dashes.size(); ++i) text += Format(record, ",%.5g", dashes[i]);
  text += ';';
  record.dash_array = std::move(text);
}

void SetDashOffset(StyleRecord& record, double phase) {
  record.stroke_key_current = false;
  // A phase of zero, a negligible one or a negative one gets no declaration, and clearing the text
  // also removes the offset of an earlier dash pattern.
  if (phase > 1e-11) {
    record.dash_offset = Format(record, "stroke-dashoffset:%.5g;", phase);
  } else {
    record.dash_offset.clear();
  }
}

void SetLetterSpacing(StyleRecord& record, double spacing) {
  if (SetNumberDeclaration(record.letter_spacing, record.letter_spacing_from, "letter-spacing:", spacing, "px;"))
    record.text_key_current = false;
}

void SetWordSpacing(StyleRecord& record, double spacing) {
  if (SetNumberDeclaration(record.word_spacing, record.word_spacing_from, "word-spacing:", spacing, ";"))
    record.text_key_current = false;
}

std::string FontFaceDeclaration(const char* family, const char* style, const char* weight) {
  std::string text = "font-family:";
  if (family) text += family;
  text += ';';
  // A null or empty style or weight is left out: "serif", "italic" and a null weight give
  // "font-family:serif;font-style:italic;".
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
  return text;
}

void SetFontFace(StyleRecord& record, const char* family, const char* style, const char* weight) {
  SetFontFaceDeclaration(record, FontFaceDeclaration(family, style, weight));
}

void SetFontFaceDeclaration(StyleRecord& record, const std::string& declaration) {
  // Most runs keep the font of the run before: the text stands.
  if (record.font_face != declaration) {
    record.font_face = declaration;
    record.text_key_current = false;
  }
}

void SetFontSize(StyleRecord& record, double size) {
  if (SetNumberDeclaration(record.font_size, record.font_size_from, "font-size:", size, "px;"))
    record.text_key_current = false;
}

void UpdateFillStyle(StyleRecord& record, PDF::IPDFElementReader& /*reader*/, PDF::Element& element,
                     StyleClassMap& fill_map, bool pattern_base_color, Int32* pattern_counter,
                     Int32* stroke_pattern, Int32* fill_pattern, const ColorPt* fill_rgb) {
  PDF::GState& gs = *element.GetGState();
  const PDF::Element::Type type = element.GetType();
  const bool is_text = type == PDF::Element::e_text;
  // For these types the paint texts stay as earlier elements left them, while the opacity and
  // class steps at the end still run.
  const bool no_paint = type == PDF::Element::e_text_begin || type == PDF::Element::e_group_begin ||
                        type == PDF::Element::e_image || type == PDF::Element::e_inline_image ||
                        type == PDF::Element::e_shading;
  if (!no_paint) {
    bool stroke = false;
    bool fill = false;
    if (is_text) {
      // Modes 2 and 6 both fill and stroke. Mode 3 does neither, so such text gets "stroke:none;"
      // and "fill:none;".
      const Int32 rm = gs.GetTextRenderMode();
      stroke = rm == 1 || rm == 2 || rm == 5 || rm == 6;
      fill = rm == 0 || rm == 2 || rm == 4 || rm == 6 || rm == 7;
    } else {
      stroke = element.IsStroked();
      fill = element.IsFilled();
    }

    if (!stroke) {
      // A comparison with a literal of known length takes no call.
      static constexpr char kNoStroke[] = "stroke:none;";
      constexpr std::size_t kNoStrokeSize = sizeof kNoStroke - 1;
      // A text with an opacity appended has another length and is set anew, so the old opacity
      // goes. Only an exact match leaves the key flag untouched.
      if (record.stroke_paint.size() != kNoStrokeSize ||
          std::memcmp(record.stroke_paint.data(), kNoStroke, kNoStrokeSize) != 0) {
        record.stroke_paint.assign(kNoStroke, kNoStrokeSize);
        record.fill_key_current = false;
      }
    } else {
      PDF::ColorSpace copy;
      const PDF::ColorSpace& cs = SpaceOf(gs, true, copy);
      ColorPt rgb;
      // A plain space gives a colour. A pattern space gives its base colour when the caller asks
      // for that and the base is valid; otherwise it takes the next pattern number. With the
      // counter at 4, the stroke becomes "stroke:url(#pat5);" and 5 is returned through
      // `stroke_pattern`.
      if (!IsPatternSpace(cs)) {
        ToRgb(record, cs, gs.GetStrokeColor(), rgb);
        SetStrokeColor(record, rgb[0], rgb[1], rgb[2]);
      } else if (pattern_base_color && cs.GetBaseColorSpace().IsValid()) {
        ToRgb(cs.GetBaseColorSpace(), gs.GetStrokeColor(), rgb);
        SetStrokeColor(record, rgb[0], rgb[1], rgb[2]);
      } else if (pattern_counter && stroke_pattern) {
        *stroke_pattern = ++*pattern_counter;
        record.stroke_paint = Format(record, "stroke:url(#pat%d);", *stroke_pattern);
        record.fill_key_current = false;
      }
    }

    if (!fill) {
      SetNoFill(record);
    } else {
      PDF::ColorSpace copy;
      const PDF::ColorSpace& cs = SpaceOf(gs, false, copy);
      ColorPt rgb;
      if (!IsPatternSpace(cs)) {
        // A colour handed in by the caller takes the place of the converted one, but only here;
        // pattern spaces do not look at it.
        if (fill_rgb) {
          rgb = *fill_rgb;
        } else {
          ToRgb(record, cs, gs.GetFillColor(), rgb);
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
        record.fill_key_current = false;
        // The text is now a pattern reference. Were the old colour still remembered, a next
        // element with that colour would return early from SetFillColor and keep the pattern.
        record.fill_paint_rgb = 0;
        if (!is_text) SetFillRule(record, element.IsWindingFill());
      }
    }
  }

  // Opacity comes after the paint, because choosing a stroke paint above replaces the whole text
  // that these calls append to.
  AddFillOpacity(record, gs.GetFillAlpha());
  AddStrokeOpacity(record, gs.GetStrokeAlpha());

  // Most text runs paint as the run before, and keep the class with it.
  if (record.fill_key_current && record.fill_cache.map_serial == fill_map.Serial()) {
    KeepName(record.fill_class, record.fill_cache.name);
    return;
  }
  const std::string* const parts[] = {&record.stroke_paint, &record.fill_paint, &record.fill_rule};
  AssignClass(record.fill_class, record.fill_cache, fill_map, parts, "ps0");
  // An empty key makes AssignClass return without touching the cache, whose name may then belong
  // to an older key. The flag stays false in that case, so the shortcut above cannot pick that
  // name up.
  record.fill_key_current = !(record.stroke_paint.empty() && record.fill_paint.empty() && record.fill_rule.empty());
}

void UpdateStrokeStyle(StyleRecord& record, PDF::IPDFElementReader& reader, PDF::Element& element,
                       StyleClassMap& stroke_map) {
  PDF::GState& gs = *element.GetGState();
  // Each declaration is made from the graphics state as it is now, so
  // only which attributes changed matters, not their order or how often.
  // As many entries of the list are looked at as always were (the most
  // recent 4096).
  bool width = false, cap = false, join = false, miter = false, dash = false;
  std::size_t seen = 0;
  for (Int32 attr = reader.ChangesBegin(); attr != reader.ChangesEnd() && seen < 4096;
       attr = reader.ChangesNext(attr), ++seen) {
    switch (attr) {
      case PDF::kLineWidth: width = true; break;
      case PDF::kLineCap: cap = true; break;
      case PDF::kLineJoin: join = true; break;
      case PDF::kMiterLimit: miter = true; break;
      case PDF::kDashPattern: dash = true; break;
      default: break;
    }
  }
  // The matrix is fetched only when a line attribute changed; the width and the dashes use it to
  // size hairlines.
  if (width || cap || join || miter || dash) {
    const Common::Matrix2D ctm = element.GetCTM();
    if (width) SetStrokeWidth(record, gs.GetLineWidth(), ctm);
    if (cap) SetLineCap(record, gs.GetLineCap());
    if (join) SetLineJoin(record, gs.GetLineJoin());
    if (miter) SetMiterLimit(record, gs.GetMiterLimit());
    if (dash) {
      std::vector<double> dashes;
      gs.GetDashArray(dashes);
      // The offset is set along with the array, since one attribute covers both parts of the dash
      // pattern.
      SetDashArray(record, dashes, ctm);
      SetDashOffset(record, gs.GetDashPhase());
    }
  }
  // Most elements draw with the line style of the element before (most
  // text with none at all), and keep the class with it.
  if (record.stroke_key_current) {
    if (record.stroke_part_empty) return;
    if (record.stroke_cache.map_serial == stroke_map.Serial()) {
      KeepName(record.stroke_class, record.stroke_cache.name);
      return;
    }
  }
  const std::string* const parts[] = {&record.stroke_width, &record.line_cap,   &record.line_join,
                                      &record.miter_limit,  &record.dash_array, &record.dash_offset};
  AssignClass(record.stroke_class, record.stroke_cache, stroke_map, parts, "ps1");
  record.stroke_part_empty = record.stroke_width.empty() && record.line_cap.empty() && record.line_join.empty() &&
                             record.miter_limit.empty() && record.dash_array.empty() && record.dash_offset.empty();
  record.stroke_key_current = true;
}

void UpdateTextStyle(StyleRecord& record, PDF::IPDFElementReader& /*reader*/, PDF::Element& /*element*/,
                     StyleClassMap& text_map) {
  // Most runs keep the text part of the run before, and the class with it.
  if (record.text_key_current && record.text_cache.map_serial == text_map.Serial()) {
    KeepName(record.text_class, record.text_cache.name);
    return;
  }
  const std::string* const parts[] = {&record.letter_spacing, &record.word_spacing, &record.font_face,
                                      &record.font_size};
  AssignClass(record.text_class, record.text_cache, text_map, parts, "ps2");
  // As with the fill key, empty parts do not count as current, because the cache was not filled
  // for them.
  record.text_key_current = !(record.letter_spacing.empty() && record.word_spacing.empty() &&
                              record.font_face.empty() && record.font_size.empty());
}

void AppendClassAttribute(const StyleRecord& record, std::string& out, bool fill, bool stroke, bool text) {
  // The three ways out share one template that needs only the two Put forms. The string and the
  // writer get them from small adapters that hold references, while a TextBlock is passed
  // directly.
  StringAppend append{out};
  PutClassAttribute(record, append, fill, stroke, text);
}

void WriteClassAttribute(const StyleRecord& record, Filters::FilterWriter& writer, bool fill, bool stroke,
                         bool text) {
  WriterOut out{writer};
  PutClassAttribute(record, out, fill, stroke, text);
}

void WriteClassAttribute(const StyleRecord& record, TextBlock& block, bool fill, bool stroke, bool text) {
  PutClassAttribute(record, block, fill, stroke, text);
}

}  // namespace dravik
}  // namespace zel
