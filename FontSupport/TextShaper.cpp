/*
 * Turns UTF-8 text into positioned glyph records with HarfBuzz, which is loaded at run time. Shape
 * recodes the text for fonts with a code page, fills the shaper's buffer, shapes it, maps glyph
 * clusters back to byte spans and lets the assembler write records into the context's list. Text
 * for fonts with a symbol charmap can bypass HarfBuzz through a byte-wise layout. The returned run
 * points into the caller's text and the context's list, so the next shaping with that context
 * invalidates its glyphs. The buffer belongs to the shaper, so one shaper must not shape on two
 * threads at once.
 */
#include "FontSupport/TextShaper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <hb-ft.h>
#include <hb.h>

#include "Common/Exception.h"
#include "Common/LibraryLookup.h"
#include "Common/UnicodeTables.h"
#include "Common/UnicodeUtils.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/SymbolFontCodes.h"

namespace zel {

class FeatureArray {
 public:
  FeatureArray() { m_items.reserve(23); }
  std::vector<hb_feature_t> m_items;
};

namespace FontSupport {

namespace {

// The minus sign is HarfBuzz's syntax for switching a feature off; the text from its second
// character on switches the same feature on. The position is the feature number less one, so the
// order must stay in step with the numbers callers use.
constexpr const char* kFeatureTexts[FeatureSet::kFeatureCount] = {
    "-liga", "-rlig", "-dlig", "-smcp", "-sups", "-subs", "-falt", "-hist",
    "-init", "-hlig", "-ccmp", "-locl", "-mark", "-mkmk", "-rclt", "-curs",
    "-kern", "-calt", "-clig", "-half", "-mset", "-abvm"};

// HarfBuzz is opened with the first shaper or feature list, not with the
// program: it brings glib, graphite and PCRE, whose loading and symbol
// binding every run would pay, and most runs shape no text. It stays open
// for the life of the process and takes FreeType from the program's own
// (already loaded) copy. Only its headers are used at build time.
struct HarfBuzzLibrary {
  decltype(&hb_buffer_add_utf8) buffer_add_utf8 = nullptr;
  decltype(&hb_buffer_clear_contents) buffer_clear_contents = nullptr;
  decltype(&hb_buffer_create) buffer_create = nullptr;
  decltype(&hb_buffer_destroy) buffer_destroy = nullptr;
  decltype(&hb_buffer_get_glyph_infos) buffer_get_glyph_infos = nullptr;
  decltype(&hb_buffer_get_glyph_positions) buffer_get_glyph_positions = nullptr;
  decltype(&hb_buffer_get_segment_properties) buffer_get_segment_properties = nullptr;
  decltype(&hb_buffer_guess_segment_properties) buffer_guess_segment_properties = nullptr;
  decltype(&hb_buffer_set_direction) buffer_set_direction = nullptr;
  decltype(&hb_buffer_set_script) buffer_set_script = nullptr;
  decltype(&hb_feature_from_string) feature_from_string = nullptr;
  decltype(&hb_feature_to_string) feature_to_string = nullptr;
  decltype(&hb_font_destroy) font_destroy = nullptr;
  decltype(&hb_ft_font_create) ft_font_create = nullptr;
  decltype(&hb_shape) shape = nullptr;
};

const HarfBuzzLibrary* LoadHarfBuzz() noexcept {
  static HarfBuzzLibrary lib;
  Common::LibraryLookup library("libharfbuzz.so.0");
  library.Get(lib.buffer_add_utf8, "hb_buffer_add_utf8");
  library.Get(lib.buffer_clear_contents, "hb_buffer_clear_contents");
  library.Get(lib.buffer_create, "hb_buffer_create");
  library.Get(lib.buffer_destroy, "hb_buffer_destroy");
  library.Get(lib.buffer_get_glyph_infos, "hb_buffer_get_glyph_infos");
  library.Get(lib.buffer_get_glyph_positions, "hb_buffer_get_glyph_positions");
  library.Get(lib.buffer_get_segment_properties, "hb_buffer_get_segment_properties");
  library.Get(lib.buffer_guess_segment_properties, "hb_buffer_guess_segment_properties");
  library.Get(lib.buffer_set_direction, "hb_buffer_set_direction");
  library.Get(lib.buffer_set_script, "hb_buffer_set_script");
  library.Get(lib.feature_from_string, "hb_feature_from_string");
  library.Get(lib.feature_to_string, "hb_feature_to_string");
  library.Get(lib.font_destroy, "hb_font_destroy");
  library.Get(lib.ft_font_create, "hb_ft_font_create");
  library.Get(lib.shape, "hb_shape");
  return library.Found() ? &lib : nullptr;
}

const HarfBuzzLibrary& HarfBuzz() {
  // The outcome of the one load attempt is kept, also when it is null, so after a failure later
  // calls throw again without another try.
  static const HarfBuzzLibrary* lib = LoadHarfBuzz();
  if (lib == nullptr)
    throw Common::Exception("lib", __LINE__, "FontSupport/TextShaper", "HarfBuzz",
                            "Text shaping is not available: the HarfBuzz library cannot be loaded",
                            Common::Exception::Code(0));
  return *lib;
}

Int32 Nearest(double v) noexcept { return static_cast<Int32>(std::nearbyint(v)); }

// A zero length marks a glyph that continues a cluster; Shape relies on it to find where clusters
// end.
struct ClusterSpan {
  UInt32 start = 0;
  UInt32 length = 0;
};

// Per glyph: where its cluster starts in the run and, for the first glyph of
// a cluster, how many bytes it spans. Cluster values are taken relative to
// the run (HarfBuzz reports them relative to the whole buffer text) and
// bounded by the run's length.
void BuildClusterMap(const hb_glyph_info_t* infos, UInt32 n, UInt32 offset, UInt32 length,
                     bool rtl, std::vector<ClusterSpan>& map) {
  map.assign(n, ClusterSpan{});
  if (n == 0) return;
  auto value_of = [&](UInt32 i) {
    const UInt32 k = infos[i].cluster;
    // With an offset of 10 and a length of 5, cluster 12 becomes 2, cluster 8 becomes 0 and
    // cluster 20 becomes 5.
    return k < offset ? 0u : std::min(k - offset, length);
  };
  struct Group {
    UInt32 first;
    UInt32 end;
    UInt32 value;
  };
  std::vector<Group> groups;
  for (UInt32 i = 0; i < n; ++i) {
    if (groups.empty() || infos[i].cluster != infos[groups.back().first].cluster) {
      groups.push_back(Group{i, i + 1, value_of(i)});
    } else {
      groups.back().end = i + 1;
    }
  }
  const size_t count = groups.size();
  // The logically first group starts the run.
  (rtl ? groups.back() : groups.front()).value = 0;
  for (size_t g = 0; g < count; ++g) {
    // HarfBuzz delivers right-to-left glyphs in visual order, so the next cluster in the text is
    // the previous group here. For clusters 3, 1, 0 in four bytes the spans are 3 to 4, 1 to 3 and
    // 0 to 1.
    const bool last = rtl ? g == 0 : g + 1 == count;
    const UInt32 next = last ? length : groups[rtl ? g - 1 : g + 1].value;
    const Group& grp = groups[g];
    // A group whose successor does not start later gets length 0 instead of a wrapped difference.
    map[grp.first] = ClusterSpan{grp.value, next > grp.value ? next - grp.value : 0};
    for (UInt32 i = grp.first + 1; i < grp.end; ++i) map[i] = ClusterSpan{next, 0};
  }
}

// The character reported for a glyph: no-break space as space, symbol
// fonts' codes in their code page, box fonts' codes decoded, and the mirror
// image of a mirrored character in right-to-left text.
struct CharReport {
  UInt32 prefix = 0;
  bool prefix_mapping = false;
  bool box_decoding = false;
  bool rtl = false;

  Int32 operator()(UInt32 c) const {
    // This comes before the mapping so that with prefix 0xF000 a no-break space ends up as 0xF020
    // rather than 0xF0A0.
    if (c == 0xA0) c = 0x20;
    if (prefix_mapping) c = MapToSymbolRange(c, prefix & ~0xFFu);
    // When both steps apply, the page set above selects the table: 0xF041 with prefix 0xEE00
    // becomes 0xEE41, which is byte 0x41 in table 14.
    if (box_decoding) c = DecodeSymbolCode(c);
    if (rtl) {
      const UInt32 mirror = Uni::GetMirroredChar(c);
      if (mirror != 0) c = mirror;
    }
    return static_cast<Int32>(c);
  }
};

// Turns the shaped glyphs, one by one, into records with their positions,
// advances and characters. A cluster's characters go to its glyphs in
// order; characters left over when the cluster ends get records of their
// own without a glyph (-1) at the last glyph's place. In right-to-left text
// the characters of a group of records are reversed.
class GlyphAssembler {
 public:
  GlyphAssembler(std::vector<ShapedGlyph>& glyphs, StringRef shaped, const CharReport& report, IntPoint origin,
                 IntPoint spacing, double x_scale, double y_scale, bool count_groups)
      : m_glyphs(glyphs), m_shaped(shaped), m_report(report), m_origin(origin), m_spacing(spacing),
        m_x_scale(x_scale), m_y_scale(y_scale), m_count_groups(count_groups) {}

  // One glyph; `cluster_ends` when the next glyph starts a cluster or there
  // is none.
  void Add(const hb_glyph_position_t& p, const hb_glyph_info_t& g, ClusterSpan span, bool cluster_ends) {
    // An empty glyph that carries no character takes no room.
    if (g.codepoint == 0 && p.x_advance == 0 && span.length == 0 && m_left == 0) return;
    // The pen advances in unrounded units and only the record is rounded, so errors do not add up:
    // steps of 10.4 put glyphs at 0, 10 and 21.
    double a = m_spacing.x + p.x_advance * m_x_scale;
    ShapedGlyph rec;
    rec.x = m_origin.x + Nearest(m_pen_x + p.x_offset * m_x_scale);
    rec.y = m_origin.y + Nearest(m_pen_y - p.y_offset * m_y_scale);
    rec.glyph = static_cast<Int32>(g.codepoint);
    rec.advance = Nearest(a);
    rec.count = static_cast<Int32>(span.length);
    // Only a cluster's first glyph has a length; later glyphs go on reading characters where the
    // previous one stopped.
    if (span.length != 0) {
      m_left = span.length;
      m_byte_pos = span.start;
      m_group_first = m_glyphs.size();
      m_group_count = 0;
    }
    ++m_group_count;
    if (m_left > 0) {
      UInt32 c = 0;
      if (NextChar(c)) rec.unicode = m_report(c);
      // A missing glyph inside a cluster still takes its character but gets no room, not even the
      // spacing.
      if (g.codepoint == 0 && span.length == 0) {
        rec.advance = 0;
        a = 0;
      }
    }
    m_glyphs.push_back(rec);
    // Must come before the group is closed: for a two-byte cluster "fi" drawn as one glyph, the
    // glyph takes "f" and a -1 record takes "i".
    if (cluster_ends) AddLeftoverChars(rec);
    if (m_left == 0) CloseGroup();
    m_pen_x += a;
    m_pen_y += p.y_advance * m_y_scale + m_spacing.y;
  }

 private:
  // The next character of the current cluster; false when it is cut off.
  bool NextChar(UInt32& c) {
    // The view runs to the end of the text, not of the cluster, so a character that crosses the
    // cluster's end is still read whole; the count of bytes left then stops at 0 instead of
    // wrapping.
    StringRef rest(m_shaped.Data() + m_byte_pos, m_shaped.size() - m_byte_pos);
    const UInt32 used = rest.PopCodePoint(c);
    if (used == 0) {
      m_left = 0;
      return false;
    }
    m_byte_pos += used;
    m_left = used >= m_left ? 0 : m_left - used;
    return true;
  }

  void AddLeftoverChars(const ShapedGlyph& last) {
    while (m_left > 0) {
      UInt32 c = 0;
      if (!NextChar(c)) break;
      ShapedGlyph extra;
      extra.x = last.x;
      extra.y = last.y;
      extra.glyph = -1;
      extra.unicode = m_report(c);
      m_glyphs.push_back(extra);
      ++m_group_count;
    }
  }

  void CloseGroup() {
    // The count covers records since the last close, so a glyph arriving after the characters ran
    // out closes a group of one and does not reverse the characters again.
    if (m_group_count > 1 && m_report.rtl) {
      for (size_t lo = m_group_first, hi = m_glyphs.size() - 1; lo < hi; ++lo, --hi)
        std::swap(m_glyphs[lo].unicode, m_glyphs[hi].unicode);
    }
    // The first index is kept after closing, so extra glyphs of the same cluster raise its count:
    // a base and a mark for one character give 1, then 2.
    if (m_count_groups && m_group_first < m_glyphs.size())
      m_glyphs[m_group_first].count = static_cast<Int32>(m_glyphs.size() - m_group_first);
    m_group_count = 0;
  }

  std::vector<ShapedGlyph>& m_glyphs;
  StringRef m_shaped;
  const CharReport& m_report;
  IntPoint m_origin;
  IntPoint m_spacing;
  double m_x_scale;
  double m_y_scale;
  bool m_count_groups;
  double m_pen_x = 0;
  double m_pen_y = 0;
  // Where the current cluster's characters are read and how many bytes of
  // them are left.
  UInt32 m_byte_pos = 0;
  UInt32 m_left = 0;
  size_t m_group_first = 0;
  UInt32 m_group_count = 0;
};

}  // namespace

FeatureSet& FeatureSet::Enable(UInt32 n) noexcept {
  // Feature numbers start at 1, so number 3 sets bit 2. Numbers outside 1 to 32 are ignored, since
  // the shift would be invalid. Clearing the opposite bit makes the last call win.
  if (n >= 1 && n <= 32) {
    on |= 1u << (n - 1);
    off &= ~(1u << (n - 1));
  }
  return *this;
}

FeatureSet& FeatureSet::Disable(UInt32 n) noexcept {
  if (n >= 1 && n <= 32) {
    off |= 1u << (n - 1);
    on &= ~(1u << (n - 1));
  }
  return *this;
}

const char* FeatureSet::TagText(UInt32 n) noexcept {
  return n >= 1 && n <= kFeatureCount ? kFeatureTexts[n - 1] : nullptr;
}

UInt32 GetFeatureCount(const FeatureArray& features) noexcept {
  return static_cast<UInt32>(features.m_items.size());
}

std::string DescribeFeature(const FeatureArray& features, UInt32 i) {
  if (i >= features.m_items.size()) return std::string();
  char buf[128];
  HarfBuzz().feature_to_string(const_cast<hb_feature_t*>(&features.m_items[i]), buf, sizeof buf);
  return buf;
}

ShapingContext::ShapingContext() { m_glyphs.reserve(1024); }
ShapingContext::~ShapingContext() = default;

std::shared_ptr<FeatureArray> ShapingContext::GetFeatureArray(const FeatureSet& set) {
  auto it = m_features.find(set);
  if (it != m_features.end()) return it->second;
  auto array = std::make_shared<FeatureArray>();
  for (UInt32 n = 1; n <= FeatureSet::kFeatureCount; ++n) {
    const UInt32 bit = 1u << (n - 1);
    if ((set.on & bit) == 0 || (set.off & bit) != 0) continue;
    hb_feature_t f;
    if (HarfBuzz().feature_from_string(kFeatureTexts[n - 1] + 1, -1, &f)) array->m_items.push_back(f);
  }
  for (UInt32 n = 1; n <= FeatureSet::kFeatureCount; ++n) {
    if ((set.off & (1u << (n - 1))) == 0) continue;
    hb_feature_t f;
    if (HarfBuzz().feature_from_string(kFeatureTexts[n - 1], -1, &f)) array->m_items.push_back(f);
  }
  // Stored only when complete, so an exception from loading HarfBuzz leaves no partial list
  // behind. Callers with an equal set share one array and must not change it.
  m_features.emplace(set, array);
  return array;
}

std::unique_ptr<TextShaper> TextShaper::CreateImpl(FT::FreeTypeFace* face) {
  std::unique_ptr<TextShaper> shaper(new TextShaper(face));
  shaper->m_buffer = HarfBuzz().buffer_create();
  // HarfBuzz takes no hold on the FreeType face here, so the face must outlive the shaper. A null
  // face ends in the exception below.
  shaper->m_font = face ? HarfBuzz().ft_font_create(face->GetFTFace(), nullptr) : nullptr;
  if (shaper->m_font == nullptr) {
    throw Common::Exception("m_font", __LINE__, "FontSupport/TextShaper", "CreateImpl",
                            "Failed to Create hb_font object", Common::Exception::Code(0));
  }
  return shaper;
}

TextShaper::~TextShaper() {
  // A non-null handle means the library has been loaded, so the accessor cannot throw from the
  // destructor.
  if (m_font) HarfBuzz().font_destroy(m_font);
  if (m_buffer) HarfBuzz().buffer_destroy(m_buffer);
}

// Lays out the text byte by byte without HarfBuzz, then replaces the face's positions by scaled
// ones. The loop reads text[i] for glyph i, which needs the layout to give no more records than
// there are bytes.
ShapedRun TextShaper::ShapeBytes(ShapingContext& context, StringRef text, IntPoint origin,
                                 IntPoint spacing, double x_scale) {
  context.GetGlyphs() = m_face->LayoutBytes(text);
  double q = 0;
  for (UInt32 i = 0; i < context.GetGlyphs().size(); ++i) {
    ShapedGlyph& g = context.GetGlyphs()[i];
    const Int32 advance = g.advance;
    g.x = origin.x + Nearest(q * x_scale);
    g.y = origin.y;
    g.advance = Nearest(advance * x_scale + spacing.x);
    g.unicode = static_cast<Byte>(text[i]);
    g.count = 1;
    q += spacing.x + advance;
  }
  ShapedRun run;
  run.text = text.Data();
  run.text_length = text.size();
  run.glyphs = context.GetGlyphs().empty() ? nullptr : context.GetGlyphs().data();
  run.glyph_count = static_cast<UInt32>(context.GetGlyphs().size());
  run.mark = 'L';
  return run;
}

// Recodes a copy held in the context's scratch string and returns a view of it, valid until that
// string changes again.
StringRef TextShaper::RemapForFace(ShapingContext& context, StringRef text) {
  std::string& scratch = context.m_scratch_text;
  if (text.Data() != scratch.data()) scratch.assign(text.Data(), text.size());
  if (m_face->HasRemap()) {
    std::vector<UInt32>& codes = context.m_scratch_codes;
    codes.clear();
    StringRef rest(scratch);
    UInt32 c = 0;
    while (!rest.empty() && rest.PopCodePoint(c) != 0) codes.push_back(m_face->RemapCode(c));
    std::string out;
    char buf[8];
    for (UInt32 code : codes) {
      const StringRef enc = Uni::EncodeCodePointUtf8(code, buf);
      out.append(enc.Data(), enc.size());
    }
    scratch.swap(out);
  } else {
    RemapTextToSymbolRange(scratch, kSymbolBaseGeneric, context.m_scratch_codes);
  }
  return StringRef(scratch);
}

bool TextShaper::FillBuffer(StringRef text, StringRef whole, StringRef& shaped, UInt32& offset, UInt32& length) {
  offset = 0;
  length = shaped.size();
  HarfBuzz().buffer_clear_contents(m_buffer);
  // Recoded text lies elsewhere than the caller's, and its context was not recoded with it, so it
  // is shaped on its own.
  if (whole.empty() || shaped.Data() != text.Data()) {
    HarfBuzz().buffer_add_utf8(m_buffer, shaped.Data(), static_cast<int>(length), 0, static_cast<int>(length));
    return true;
  }
  // Compared as integers because the two pointers may belong to unrelated strings, for which
  // pointer order is not defined.
  const auto run_at = reinterpret_cast<std::uintptr_t>(text.Data());
  const auto ctx_at = reinterpret_cast<std::uintptr_t>(whole.Data());
  // A run that starts outside its context is refused, and Shape then returns no glyphs.
  if (run_at < ctx_at || run_at - ctx_at > whole.size()) return false;
  offset = static_cast<UInt32>(run_at - ctx_at);
  // A run reaching past the context is cut: offset 6 and length 8 in 10 bytes leave 4. The sum is
  // taken in 64 bits so that it cannot wrap.
  if (UInt64{offset} + length > whole.size()) length = whole.size() - offset;
  shaped = StringRef(text.Data(), length);
  HarfBuzz().buffer_add_utf8(m_buffer, whole.Data(), static_cast<int>(whole.size()), static_cast<unsigned>(offset),
                     static_cast<int>(length));
  return true;
}

ShapedRun TextShaper::Shape(ShapingContext& context, StringRef text, IntPoint origin,
                            IntPoint spacing, double x_scale, double y_scale,
                            const std::shared_ptr<FeatureArray>& features, bool right_to_left) {
  std::vector<ShapedGlyph>& glyphs = context.GetGlyphs();
  glyphs.clear();
  glyphs.reserve(text.size());
  ShapedRun run;
  run.text = text.Data();
  run.text_length = text.size();
  run.mark = 'L';

  // The first byte alone decides; the whole text then goes the byte-wise way, where context,
  // features and direction play no part.
  if (m_face && m_face->HasSymbolCharmap() && !text.empty() && static_cast<Byte>(text[0]) >= 1 &&
      static_cast<Byte>(text[0]) <= 127) {
    return ShapeBytes(context, text, origin, spacing, x_scale);
  }
  if (text.empty()) return run;

  // Fonts recognised by name address their glyphs under U+F000 + byte.
  const UInt32 prefix = m_face ? m_face->GetCodePagePrefix() : 0;
  StringRef shaped = text;
  if (prefix != 0 && prefix != kSymbolBaseGeneric) shaped = RemapForFace(context, text);
  const bool has_remap = m_face && m_face->HasRemap();
  CharReport report;
  report.prefix = prefix;
  // Characters for a U+F000 font are reported as 0xF000 plus the byte. Other pages are applied
  // only when the face has no remapping of its own.
  report.prefix_mapping = prefix == kSymbolBaseGeneric || (prefix != 0 && !has_remap);
  report.box_decoding = prefix != 0 && prefix != kSymbolBaseGeneric && m_face && m_face->IsBoxFont();

  // The run is shaped inside its context (when it lies in it) so that
  // neighbouring characters take part; clusters are then relative to the
  // context.
  UInt32 offset = 0;
  UInt32 length = 0;
  if (!FillBuffer(text, context.m_context, shaped, offset, length)) return run;
  // Guessing fills in only what is unset: the script is cleared so that it comes from the text,
  // and the direction is set so that it does not.
  HarfBuzz().buffer_set_script(m_buffer, HB_SCRIPT_INVALID);
  HarfBuzz().buffer_set_direction(m_buffer, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  HarfBuzz().buffer_guess_segment_properties(m_buffer);
  hb_segment_properties_t props;
  HarfBuzz().buffer_get_segment_properties(m_buffer, &props);

  const hb_feature_t* feature_data = features ? features->m_items.data() : nullptr;
  const unsigned feature_count = features ? static_cast<unsigned>(features->m_items.size()) : 0;
  HarfBuzz().shape(m_font, m_buffer, feature_data, feature_count);

  unsigned n = 0;
  const hb_glyph_position_t* pos = HarfBuzz().buffer_get_glyph_positions(m_buffer, &n);
  const hb_glyph_info_t* infos = HarfBuzz().buffer_get_glyph_infos(m_buffer, &n);
  if (n == 0 || pos == nullptr || infos == nullptr) {
    HarfBuzz().buffer_clear_contents(m_buffer);
    return run;
  }
  report.rtl = props.direction == HB_DIRECTION_RTL;
  std::vector<ClusterSpan> map;
  BuildClusterMap(infos, n, offset, length, report.rtl, map);

  GlyphAssembler assembler(glyphs, shaped, report, origin, spacing, x_scale, y_scale, context.m_count_groups);
  for (unsigned i = 0; i < n; ++i) assembler.Add(pos[i], infos[i], map[i], i + 1 == n || map[i + 1].length != 0);
  // The glyph arrays belong to the buffer, so clearing has to wait until the loop is done.
  HarfBuzz().buffer_clear_contents(m_buffer);

  run.glyphs = glyphs.empty() ? nullptr : glyphs.data();
  run.glyph_count = static_cast<UInt32>(glyphs.size());
  run.script = static_cast<UInt32>(props.script);
  // Text without a script of its own, such as "123", leaves the script 0 and gets 'N'.
  run.mark = run.script == 0 ? 'N' : (report.rtl ? 'L' : 'R');
  return run;
}

}  // namespace FontSupport
}  // namespace zel
