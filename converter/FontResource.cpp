/*
 * Assigns every code of a PDF font one output character and keeps the per-font tables that text
 * and font output share. RegisterFont creates a font's name, XPSFont, used-glyph map and text
 * record together, keyed by the font object's address. MapCharCode then decides, on a code's first
 * use, between its real character and a private-use one; later calls repeat that answer. Parsed
 * fonts come through a small handle cache, so a handle may be rebuilt between two calls. SetMark,
 * then either Commit or RollBack, lets a caller undo the registrations, mappings and recorded
 * glyphs made in between.
 */
#include "converter/FontResource.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Ligatures.h"
#include "Common/XMLUtils.h"
#include "Filters/FilterReader.h"
#include "SDF/Obj.h"
#include "converter/FontTextRecord.h"

namespace zel {
namespace plomrik {

namespace {

constexpr UInt32 kReplacement = 0xFFFD;
constexpr UInt32 kSpace = 0x20;
// Private indexes that fit U+E000 + index inside the BMP area.
constexpr Int32 kBmpPrivateIndexes = 0xF8FF - 0xE000 + 1;
// Each supplementary private-use plane without its two noncharacters.
constexpr Int32 kPlanePrivateChars = 0xFFFE;

// Right-to-left and joining scripts: a viewer would reorder or reshape them.
bool IsShapedScript(UInt32 u) noexcept {
  return (u >= 0x0590 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0xFB50 && u <= 0xFDFF) ||
         (u >= 0xFE70 && u <= 0xFEFF);
}

}  // namespace

// Index 1 gives U+E001 and index 6399 gives U+F8FF, the last BMP one. Index 6400 moves on to
// U+F0000, 71934 to U+100000, and 137468 throws.
UInt32 PrivateUseChar(Int32 private_index) {
  ZEL_VERIFY(private_index >= 0, "Bad private index.");
  if (private_index < kBmpPrivateIndexes) return 0xE000u + static_cast<UInt32>(private_index);
  Int32 rest = private_index - kBmpPrivateIndexes;
  if (rest < kPlanePrivateChars) return 0xF0000u + static_cast<UInt32>(rest);
  rest -= kPlanePrivateChars;
  ZEL_VERIFY(rest < kPlanePrivateChars, "Too many characters in one font.");
  return 0x100000u + static_cast<UInt32>(rest);
}

PDF::Font FontHandleCache::Get(SDF::Obj* font_object) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->first != font_object) continue;
    // Splicing relinks the node without copying the handle, so the list stays ordered from most to
    // least recently used and pop_back drops the right one.
    if (it != m_entries.begin()) m_entries.splice(m_entries.begin(), m_entries, it);
    return m_entries.front().second;
  }
  PDF::Font font(font_object);
  // Checked before anything is evicted, so a bad font throws and leaves the cache as it was.
  ZEL_VERIFY(font.IsValid(), "Bad font");
  if (m_entries.size() >= kCapacity) m_entries.pop_back();
  m_entries.emplace_front(font_object, font);
  return font;
}

// Unlike Get, this leaves the order of use unchanged.
bool FontHandleCache::Holds(SDF::Obj* font_object) const {
  return std::any_of(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == font_object; });
}

XPSFont::XPSFont(std::string name, SDF::Obj* font_object, FontHandleCache* cache, Int32 sequence_number)
    : XPSResource(std::move(name)), m_font_object(font_object), mp_cache(cache), m_sequence_number(sequence_number) {}

PDF::Font XPSFont::GetFont() {
  // Without a cache each call builds a new handle, so a font made with a null cache works but
  // parses through no shared handle.
  if (mp_cache) return mp_cache->Get(m_font_object);
  PDF::Font font(m_font_object);
  ZEL_VERIFY(font.IsValid(), "Bad font");
  return font;
}

namespace {

bool IsPdfDelimiter(Byte c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

bool IsPdfSpace(Byte c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Whether the content of a Type 3 glyph procedure can leave ink: it builds a
// path (m, re) or shows an XObject, a shading, an inline image or text. A
// procedure that only sets its metrics and paints no path, as many space
// glyphs do ("0 0 0 0 0 0 d1 f"), draws nothing.
bool GlyphProcedureDrawsInk(const std::vector<Byte>& data) {
  // Scans tokens rather than searching for text, so that an "m" inside a string, comment or name
  // is not taken for the path operator.
  std::size_t i = 0;
  const std::size_t n = data.size();
  while (i < n) {
    const Byte c = data[i];
    if (IsPdfSpace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && data[i] != 10 && data[i] != 13) ++i;
    } else if (c == '(') {
      // The opening parenthesis is still at i, so depth becomes 1 on the first pass and returns to
      // 0 only at its partner. A backslash skips the next byte, which keeps "\)" from closing the
      // string.
      int depth = 0;
      for (; i < n; ++i) {
        if (data[i] == '\\') ++i;
        else if (data[i] == '(') ++depth;
        else if (data[i] == ')' && --depth == 0) break;
      }
      ++i;
    } else if (c == '<' && i + 1 < n && data[i + 1] != '<') {
      while (i < n && data[i] != '>') ++i;
      ++i;
    } else if (IsPdfDelimiter(c)) {
      ++i;
      // A name is consumed whole: in "/re gs" the "re" belongs to the name and is not an operator.
      if (c == '/')
        while (i < n && !IsPdfSpace(data[i]) && !IsPdfDelimiter(data[i])) ++i;
    } else {
      const std::size_t start = i;
      while (i < n && !IsPdfSpace(data[i]) && !IsPdfDelimiter(data[i])) ++i;
      const std::string word(reinterpret_cast<const char*>(data.data() + start), i - start);
      // One match is enough. An XObject or shown text counts as ink without looking at what it
      // draws, so the answer leans towards visible.
      if (word == "m" || word == "re" || word == "Do" || word == "sh" || word == "BI" || word == "Tj" ||
          word == "TJ" || word == "'" || word == "\"")
        return true;
    }
  }
  return false;
}

}  // namespace

bool XPSFont::IsGlyphVisible(UInt32 char_code) {
  PDF::Font font = GetFont();
  if (font.GetType() == PDF::Font::e_Type3) {
    // The font's own answer is "always" for Type 3; look at the procedure.
    try {
      SDF::Obj* proc = font.GetType3GlyphStream(char_code);
      if (proc && proc->IsStream()) {
        Filters::Filter::Ptr decoded = proc->GetDecodedStream();
        if (decoded) {
          std::vector<Byte> data;
          Filters::FilterReader reader(*decoded);
          reader.ReadAll(data);
          return GlyphProcedureDrawsInk(data);
        }
      }
    } catch (const Common::Exception&) {
    }
    // Reached when there is no procedure stream, no decoded data or an exception. Treating the
    // glyph as visible keeps it from being mistaken for a blank.
    return true;
  }
  return font.IsVisible(char_code);
}

bool XPSFont::LookupUnicode(UInt32 char_code, std::vector<UInt16>& units) {
  Unicode buffer[kMaxUnicodeUnits] = {};
  Int32 count = 0;
  const bool mapped = GetFont().MapToUnicode(char_code, buffer, kMaxUnicodeUnits, count, true);
  // The reported count is clamped to the buffer, so neither a negative nor an oversized one reads
  // outside it.
  units.assign(buffer, buffer + std::clamp<Int32>(count, 0, kMaxUnicodeUnits));
  return mapped;
}

// The caller must pass the next_index that was current when the font held `count` codes. It cannot
// be worked out from the count, because MapCharCode may skip indexes.
void XPSFont::ForgetCodesAfter(std::size_t count, Int32 next_index) {
  if (count >= m_codes_in_order.size()) return;
  bool space = false;
  for (std::size_t i = count; i < m_codes_in_order.size(); ++i) {
    const auto entry = m_code_table.find(m_codes_in_order[i]);
    // MapCharCode lists a code before it makes the table entry, so a mapping that threw leaves a
    // listed code with none.
    if (entry == m_code_table.end()) continue;
    // Each new code took a character no code of the font had, except a
    // space kept as a space, which several codes may share.
    const UInt32 ch = entry->second.output_char;
    if (ch == kSpace)
      space = true;
    else
      m_used_chars.erase(ch);
    m_code_table.erase(entry);
  }
  // The space is released only when no surviving code still writes it; otherwise a later code
  // could be told that the character is free.
  if (space) {
    bool kept = false;
    for (const auto& [code, other] : m_code_table) kept = kept || other.output_char == kSpace;
    if (!kept) m_used_chars.erase(kSpace);
  }
  m_codes_in_order.resize(count);
  m_next_index = next_index;
}

MappedChar XPSFont::MapCharCode(UInt32 char_code, UInt8 byte_count) {
  MappedChar out;
  // A known code is answered from the table, and byte_count is ignored.
  if (auto found = m_code_table.find(char_code); found != m_code_table.end()) {
    out.private_index = found->second.private_index;
    out.unicode = found->second.unicode;
    out.output_char = found->second.output_char;
    out.needs_private = found->second.is_private;
    return out;
  }

  GlyphCodeEntry entry;
  entry.char_code = char_code;
  entry.byte_count = byte_count;
  // Every new code uses up an index, even one that keeps its real character. If the first two
  // codes both map to "A", the first writes "A" and the second, with index 2, writes U+E002.
  entry.private_index = m_next_index++;
  m_codes_in_order.push_back(char_code);

  std::vector<UInt16> text;
  const bool mapped = LookupUnicode(char_code, text);
  if (mapped && !text.empty() && text[0] != 0) {
    if (text.size() > static_cast<std::size_t>(kMaxUnicodeUnits)) text.resize(kMaxUnicodeUnits);
  } else if (mapped) {
    // The font has a mapping, but it is empty or starts with a zero unit, so the replacement
    // character stands in.
    text.assign(1, static_cast<UInt16>(kReplacement));
  } else {
    // With no mapping, the low 16 bits of the code serve as its text if the font was registered
    // without Unicode mapping.
    text.assign(1, static_cast<UInt16>(m_code_is_fallback ? (char_code & 0xFFFF) : kReplacement));
  }

  // Folding several units into one matters for the choice below, where any text that is not
  // exactly one unit goes private. A result of 0 means no ligature was found.
  if (m_compose_ligatures && text.size() >= 2) {
    const UInt16 ligature = ComposeLigature(text.data(), static_cast<UInt32>(text.size()));
    if (ligature != 0 && m_code_table.count(ligature) == 0) text.assign(1, ligature);
  }

  bool needs_private;
  // Tested before the used-character check, so code 0x20 gets a space even if another blank code,
  // say 0x03 mapped to U+0020, took it first.
  if (m_space_stays_space && char_code == kSpace && !IsGlyphVisible(char_code)) {
    text.assign(1, static_cast<UInt16>(kSpace));
    // Several units, a surrogate pair among them, cannot be one output character. A character
    // already taken would give two codes the same glyph.
    needs_private = false;
  } else if (text.size() != 1 || m_used_chars.count(text[0]) || IsShapedScript(text[0])) {
    needs_private = true;
  } else if (IsVisibleChar(text[0])) {
    needs_private = false;
  } else if (IsGlyphVisible(char_code)) {
    // The character shows nothing but the glyph leaves ink, so writing the real character could
    // lose the drawing.
    needs_private = true;
  } else {
    // Neither the character nor the glyph shows anything: a space may stay, anything else goes
    // private.
    needs_private = text[0] != kSpace;
  }

  if (needs_private) {
    // A private character that a real text of this font already took would
    // make two codes share one glyph: move on to the next free one.
    UInt32 ch = PrivateUseChar(entry.private_index);
    while (m_used_chars.count(ch)) {
      // If index 3 finds U+E003 taken, the entry moves to index 4 and U+E004, and the next new
      // code starts at 5.
      entry.private_index = m_next_index++;
      ch = PrivateUseChar(entry.private_index);
    }
    entry.output_char = ch;
  } else {
    entry.output_char = text[0];
  }
  entry.is_private = needs_private;
  entry.unicode = text;
  // Must follow the choice above, which asks whether the character was already taken by an earlier
  // code.
  m_used_chars.insert(entry.output_char);

  out.private_index = entry.private_index;
  out.unicode = std::move(text);
  out.output_char = entry.output_char;
  out.needs_private = needs_private;
  m_code_table.emplace(char_code, std::move(entry));
  return out;
}

FontTables::FontTables() = default;
FontTables::~FontTables() = default;

const std::string& FontTables::RegisterFont(SDF::Obj* font_object, const std::string& quoted_family,
                                            SDF::Obj* page_resources, bool preserve_names, bool unicode_mapping) {
  // For a font already registered the other arguments have no effect. The returned reference
  // points into a map node and holds until that font's entry is erased.
  if (auto found = m_names.find(font_object); found != m_names.end()) return found->second.css_name;

  std::string name;
  if (preserve_names && !quoted_family.empty()) {
    name = quoted_family;
    // Two fonts of one name would share a family and a file: number the later ones.
    if (m_css_names.count(name)) {
      // The number goes inside the quotes: if 'Sans' is taken and three fonts are registered, the
      // first candidate is 'Sans_3', then 'Sans_4'.
      const bool quoted = name.size() >= 2 && name.front() == '\'' && name.back() == '\'';
      const std::string core = quoted ? name.substr(1, name.size() - 2) : name;
      for (std::size_t n = m_order.size();; ++n) {
        std::string candidate = core + "_" + std::to_string(n);
        if (quoted) candidate = "'" + candidate + "'";
        if (!m_css_names.count(candidate)) {
          name = std::move(candidate);
          break;
        }
      }
    }
  } else {
    name = "fnt" + std::to_string(m_order.size());
  }

  // Throws for a bad font before any table is touched, so a failed registration leaves no partial
  // entries.
  PDF::Font font = m_cache.Get(font_object);
  auto xps = std::make_unique<XPSFont>(font.GetName(), font_object, &m_cache, static_cast<Int32>(m_resources.size()));
  xps->m_code_is_fallback = !unicode_mapping;
  xps->m_compose_ligatures = true;
  xps->m_space_stays_space = true;

  m_css_names.insert(name);
  // Only a direct font not seen before is noted, so RollBack does not remove one that was known
  // before the mark.
  if (!font_object->IsIndirect() && m_direct_fonts.insert(font_object).second && m_marked)
    m_direct_since.push_back(font_object);
  m_order.push_back(font_object);
  m_used_glyphs[font_object];
  m_resources[font_object] = std::move(xps);
  m_text_records[font_object] = std::make_unique<dravik::FontTextRecord>();
  auto& entry = m_names[font_object];
  entry.css_name = std::move(name);
  entry.resources = page_resources;
  return entry.css_name;
}

const FontNameEntry* FontTables::FindName(SDF::Obj* font_object) const {
  auto found = m_names.find(font_object);
  return found == m_names.end() ? nullptr : &found->second;
}

XPSFont* FontTables::FindFont(SDF::Obj* font_object) {
  auto found = m_resources.find(font_object);
  return found == m_resources.end() ? nullptr : found->second.get();
}

void FontTables::RecordUsedGlyph(SDF::Obj* font_object, UInt32 code, std::vector<UInt16> text) {
  // A code already there keeps its text: no node is made for it.
  std::map<UInt32, std::vector<UInt16>>& used = m_used_glyphs[font_object];
  const auto at = used.lower_bound(code);
  if (at == used.end() || at->first != code) {
    used.emplace_hint(at, code, std::move(text));
    // Noted only when newly inserted; otherwise RollBack would erase a glyph that was recorded
    // before the mark.
    if (m_marked) m_recorded_since.emplace_back(font_object, code);
  }
}

FontTables::Mark FontTables::SetMark() {
  Mark mark;
  mark.fonts = m_order.size();
  mark.marks.reserve(m_order.size());
  for (SDF::Obj* font : m_order) {
    Mark::FontMark m;
    m.font = font;
    if (const XPSFont* xps = FindFont(font)) {
      m.codes = xps->GetCodesInOrder().size();
      m.next_index = xps->GetNextIndex();
    }
    if (const dravik::FontTextRecord* record = TextRecord(font)) m.text_codes = record->CodeCount();
    mark.marks.push_back(m);
  }
  m_marked = true;
  // Starting the notes afresh means one mark is active at a time: a second SetMark drops what the
  // first needed for its RollBack.
  m_recorded_since.clear();
  m_direct_since.clear();
  return mark;
}

// Ends the noting and keeps everything recorded so far.
void FontTables::Commit() noexcept {
  m_marked = false;
  m_recorded_since.clear();
  m_direct_since.clear();
}

void FontTables::RollBack(const Mark& mark) {
  // Glyphs recorded since the mark leave the used-glyph tables, and the
  // text records note them as not recorded.
  for (const auto& [font, code] : m_recorded_since) {
    // The glyph entry and its `recorded` flag are undone together, so the text writer's view
    // agrees with the used-glyph table.
    if (auto used = m_used_glyphs.find(font); used != m_used_glyphs.end()) used->second.erase(code);
    if (dravik::FontTextRecord* record = TextRecord(font))
      if (dravik::CodeText* t = record->Find(code)) t->recorded = false;
  }
  for (const SDF::Obj* font : m_direct_since) m_direct_fonts.erase(font);
  for (const Mark::FontMark& m : mark.marks) {
    if (XPSFont* xps = FindFont(m.font)) xps->ForgetCodesAfter(m.codes, m.next_index);
    if (dravik::FontTextRecord* record = TextRecord(m.font)) record->ForgetCodesAfter(m.text_codes);
  }
  // Fonts registered since go whole.
  while (m_order.size() > mark.fonts) {
    // Fonts are only appended to m_order, so those past the marked count are exactly the ones
    // registered since. Freeing their names lets a later registration use them again.
    SDF::Obj* font = m_order.back();
    m_order.pop_back();
    if (auto name = m_names.find(font); name != m_names.end()) {
      m_css_names.erase(name->second.css_name);
      m_names.erase(name);
    }
    m_used_glyphs.erase(font);
    m_resources.erase(font);
    m_text_records.erase(font);
  }
  // XPSFont objects and text records may just have been destroyed, so pointers taken earlier must
  // be looked up again.
  ++m_generation;
  Commit();
}

dravik::FontTextRecord* FontTables::TextRecord(SDF::Obj* font_object) {
  const auto found = m_text_records.find(font_object);
  return found == m_text_records.end() ? nullptr : found->second.get();
}

// Numbering restarts with the emptied order, so the next generated name is "fnt0".
void FontTables::Clear() {
  m_names.clear();
  m_used_glyphs.clear();
  m_resources.clear();
  m_text_records.clear();
  m_order.clear();
  m_css_names.clear();
  ++m_generation;
}

// Destroys the previous XPSFont. The name, order and used glyphs are left alone, so the font
// should already be registered.
void FontTables::SetFont(SDF::Obj* font_object, std::unique_ptr<XPSFont> font) {
  m_resources[font_object] = std::move(font);
  // Codes met with the font replaced are to be mapped by the new one.
  if (const auto found = m_text_records.find(font_object); found != m_text_records.end())
    found->second = std::make_unique<dravik::FontTextRecord>();
  ++m_generation;
}

}  // namespace plomrik
}  // namespace zel
