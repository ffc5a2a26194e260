// The converter's fonts: per PDF font object the CSS family name it is
// declared under, the character codes the pages used with the text written
// for each, and an `XPSFont` that gives every code of the font exactly one
// output character. A code keeps its real Unicode character when a viewer
// can be trusted to draw it with our glyph; otherwise it gets a private-use
// character (U+E001 onwards, then the supplementary private-use planes), so
// two codes of one font never share a character and shaping scripts are
// taken out of the viewer's hands.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/Font.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace dravik {
class FontTextRecord;
}
namespace plomrik {

// Base of the converter's resources.
class XPSType {
 public:
  virtual ~XPSType() = default;
  virtual Int32 GetResourceKind() const = 0;
};

// A resource with a name.
class XPSResource : public XPSType {
 public:
  explicit XPSResource(std::string name) : m_name(std::move(name)) {}
  const std::string& GetName() const noexcept { return m_name; }

 protected:
  std::string m_name;
};

// Most recently used font handles, at most kCapacity of them; the handles
// keep the fonts' parsed data alive while they are in use.
class FontHandleCache {
 public:
  static constexpr std::size_t kCapacity = 20;
  // The handle of `font_object`, made when absent; moves it to the front and
  // drops the least recently used handle past the capacity.
  PDF::Font Get(SDF::Obj* font_object);
  bool Holds(SDF::Obj* font_object) const;
  std::size_t Size() const noexcept { return m_entries.size(); }
  void Clear() noexcept { m_entries.clear(); }

 private:
  std::list<std::pair<SDF::Obj*, PDF::Font>> m_entries;
};

// The most units of Unicode text kept for one code.
inline constexpr Int32 kMaxUnicodeUnits = 10;

struct GlyphCodeEntry {
  UInt32 char_code = 0;
  Int32 private_index = 0;
  std::vector<UInt16> unicode;
  // The character written for the code: a Unicode code point, which lies
  // outside the BMP once the BMP private-use area is used up.
  UInt32 output_char = 0;
  UInt8 byte_count = 1;
  bool is_private = false;
};

// What a mapping gives the text writer.
struct MappedChar {
  Int32 private_index = 0;
  std::vector<UInt16> unicode;
  UInt32 output_char = 0;
  bool needs_private = false;
};

// The private-use character of a private index: U+E000 + index within the
// BMP area (up to U+F8FF), then plane 15 and plane 16 (U+F0000-U+FFFFD,
// U+100000-U+10FFFD). Never a noncharacter and never a real character.
// Throws past the last one.
UInt32 PrivateUseChar(Int32 private_index);

class XPSFont : public XPSResource {
 public:
  XPSFont(std::string name, SDF::Obj* font_object, FontHandleCache* cache, Int32 sequence_number);
  ~XPSFont() override = default;
  Int32 GetResourceKind() const override { return 0; }

  // Maps a code (first use assigns it its private index and output character).
  MappedChar MapCharCode(UInt32 char_code, UInt8 byte_count);
  // Whether the font's glyph for the code leaves ink.
  virtual bool IsGlyphVisible(UInt32 char_code);
  // A live handle of the font; recreated when the cache dropped it.
  PDF::Font GetFont();

  SDF::Obj* GetFontObject() const noexcept { return m_font_object; }
  const std::map<UInt32, GlyphCodeEntry>& GetCodeTable() const noexcept { return m_code_table; }
  const std::vector<UInt32>& GetCodesInOrder() const noexcept { return m_codes_in_order; }
  Int32 GetSequenceNumber() const noexcept { return m_sequence_number; }

  // Forgets the codes mapped after the first `count` (GetCodesInOrder),
  // their private indices and characters with them.
  void ForgetCodesAfter(std::size_t count, Int32 next_index);
  Int32 GetNextIndex() const noexcept { return m_next_index; }

  bool m_code_is_fallback = false;
  bool m_compose_ligatures = false;
  bool m_space_stays_space = false;

 protected:
  // The Unicode text of a code: false when the font has none.
  virtual bool LookupUnicode(UInt32 char_code, std::vector<UInt16>& units);

 private:
  SDF::Obj* m_font_object;
  std::set<UInt32> m_used_chars;
  FontHandleCache* mp_cache;  // not owned
  Int32 m_next_index = 1;
  std::map<UInt32, GlyphCodeEntry> m_code_table;
  std::vector<UInt32> m_codes_in_order;
  Int32 m_sequence_number;
};

struct FontNameEntry {
  std::string css_name;
  SDF::Obj* resources = nullptr;
};

// The three font tables of a converter state. Fonts are kept in the order
// they were registered, so every output lists them in that order.
class FontTables {
 public:
  FontTables();
  ~FontTables();
  FontTables(const FontTables&) = delete;
  FontTables& operator=(const FontTables&) = delete;

  // Enters a font met for the first time and answers its CSS family name:
  // "fnt<n>", or with `preserve_names` the (already safe) quoted family
  // text, made unique among the fonts of the tables.
  const std::string& RegisterFont(SDF::Obj* font_object, const std::string& quoted_family,
                                  SDF::Obj* page_resources, bool preserve_names, bool unicode_mapping);
  bool IsRegistered(SDF::Obj* font_object) const { return m_names.count(font_object) != 0; }
  const FontNameEntry* FindName(SDF::Obj* font_object) const;
  XPSFont* FindFont(SDF::Obj* font_object);
  // The used-glyph map of a font (made empty when absent).
  std::map<UInt32, std::vector<UInt16>>& UsedGlyphs(SDF::Obj* font_object) { return m_used_glyphs[font_object]; }
  // Records the text written for a code; a code keeps its first text.
  void RecordUsedGlyph(SDF::Obj* font_object, UInt32 code, std::vector<UInt16> text);
  const std::vector<SDF::Obj*>& Order() const noexcept { return m_order; }
  std::size_t Size() const noexcept { return m_order.size(); }
  FontHandleCache& HandleCache() noexcept { return m_cache; }
  // Fonts met as direct dictionaries (inside another object), kept by
  // address for the document's life: whatever holds one must stay loaded.
  bool HasDirectFonts() const noexcept { return !m_direct_fonts.empty(); }
  bool IsDirectFont(const SDF::Obj* obj) const { return m_direct_fonts.count(obj) != 0; }
  // Empties the tables; the handle cache keeps its handles.
  void Clear();
  // A point the tables can be taken back to (a page converted again from
  // another page object): fonts registered, codes mapped and glyphs
  // recorded since are forgotten by RollBack. Between Mark and RollBack or
  // Commit the tables note what they need for that.
  struct Mark {
    struct FontMark {
      SDF::Obj* font = nullptr;
      std::size_t codes = 0;
      Int32 next_index = 0;
      std::size_t text_codes = 0;
    };
    std::size_t fonts = 0;
    std::vector<FontMark> marks;
  };
  Mark SetMark();
  void Commit() noexcept;
  void RollBack(const Mark& mark);

  // Replaces the XPSFont of a registered font (tests use their own).
  void SetFont(SDF::Obj* font_object, std::unique_ptr<XPSFont> font);
  // What the text writer keeps for a registered font; null for another.
  dravik::FontTextRecord* TextRecord(SDF::Obj* font_object);
  // Changes whenever an XPSFont or a text record may have gone (Clear,
  // SetFont), so that pointers to them taken before can be checked.
  UInt64 Generation() const noexcept { return m_generation; }

 private:
  std::map<SDF::Obj*, FontNameEntry> m_names;
  std::map<SDF::Obj*, std::map<UInt32, std::vector<UInt16>>> m_used_glyphs;
  std::map<SDF::Obj*, std::unique_ptr<XPSFont>> m_resources;
  std::vector<SDF::Obj*> m_order;
  std::set<std::string> m_css_names;
  std::set<const SDF::Obj*> m_direct_fonts;  // not cleared by Clear(): the handle cache keeps them
  std::map<SDF::Obj*, std::unique_ptr<dravik::FontTextRecord>> m_text_records;
  UInt64 m_generation = 0;
  // While a mark is set: the glyphs recorded and the direct fonts met since.
  bool m_marked = false;
  std::vector<std::pair<SDF::Obj*, UInt32>> m_recorded_since;
  std::vector<const SDF::Obj*> m_direct_since;
  FontHandleCache m_cache;
};

}  // namespace plomrik
}  // namespace zel
