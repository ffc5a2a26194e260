/*
 * Stores, per font, a compact entry for each code met, with its full mapping and written bytes
 * held in side buffers. Add computes the flags once, so later reads need no second look at the
 * mapping. Entries refer to the buffers by index and offset, which stay valid as those grow, and
 * ForgetCodesAfter relies on codes being appended in order.
 */
#include "converter/FontTextRecord.h"

#include <algorithm>
#include <limits>

#include "Common/Exception.h"

namespace zel {
namespace dravik {

namespace {

bool ReadsBlank(const CodeText& t) {
  // A private character stands for a glyph of the font, whatever its original text was.
  if (t.needs_private) return false;
  if (t.unit_count == 0) return true;
  if (t.unit_count != 1) return false;
  const UInt16 u = t.unit;
  return u == 0x20 || u == 0x09 || u == 0x0A || u == 0x0D || u == 0xA0 || u == 0x3000 || (u >= 0x2000 && u <= 0x200B);
}

// CJK ideographs, kana, their punctuation and full-width forms.
bool IsIdeographic(const CodeText& t) {
  if (t.unit_count != 1) return false;
  const UInt16 u = t.unit;
  return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
         (u >= 0xFF00 && u <= 0xFFEF);
}

}  // namespace

FontTextRecord::FontTextRecord() : m_pages(kPagedCodes / kPageSize) {}

FontTextRecord::~FontTextRecord() = default;

// Code 0x1234 lies in page 0x12 at slot 0x34. The page or wide entry is created if absent, and
// `known` stays false until Add sets it.
CodeText& FontTextRecord::Slot(UInt32 code) {
  if (code < kPageSize) return m_byte_codes[code];
  if (code < kPagedCodes) {
    auto& page = m_pages[code / kPageSize];
    if (!page) page = std::make_unique<Page>();
    return (*page)[code % kPageSize];
  }
  return m_wide_codes[code];
}

CodeText& FontTextRecord::Add(UInt32 code, const CodeMapping& mapping, bool blank, const std::string& xml) {
  ZEL_VERIFY(Find(code) == nullptr, "Code already in the font's table.");
  // Sizes and offsets are stored in 16 and 32 bits. Checking first means a throw leaves the record
  // unchanged.
  ZEL_VERIFY(xml.size() <= std::numeric_limits<UInt16>::max() &&
                 m_text.size() <= std::numeric_limits<UInt32>::max() - xml.size() &&
                 m_mappings.size() < std::numeric_limits<UInt32>::max(),
             "The font's text table is full.");
  CodeText& t = Slot(code);
  t = CodeText();
  t.known = true;
  t.needs_private = mapping.needs_private;
  t.blank = blank;
  t.unit_count = mapping.unit_count;
  t.unit = mapping.unit_count > 0 ? mapping.units[0] : 0;
  // These helpers read needs_private, unit_count and unit, so those fields must be filled in
  // first.
  t.reads_blank = ReadsBlank(t);
  t.ideographic = IsIdeographic(t);
  t.single_space = t.IsSingle(0x20);
  if (t.IsSingle(0x0A))
    t.spacing = CodeText::kLineFeed;
  else if (t.IsSingle(0x20) || t.IsSingle(0x09))
    t.spacing = CodeText::kSpaceOrTab;
  // Both positions are taken before appending: if earlier codes wrote 5 bytes, this one begins at
  // 5.
  t.mapping = static_cast<UInt32>(m_mappings.size());
  t.xml_begin = static_cast<UInt32>(m_text.size());
  t.xml_size = static_cast<UInt16>(xml.size());
  m_mappings.push_back(mapping);
  m_codes.push_back(code);
  m_text += xml;
  return t;
}

// Pages and wide entries are freed, so entry pointers taken earlier must not be used afterwards.
void FontTextRecord::ClearCodes() noexcept {
  m_byte_codes.fill(CodeText());
  for (auto& page : m_pages) page.reset();
  m_wide_codes.clear();
  m_mappings.clear();
  m_codes.clear();
  m_text.clear();
}

void FontTextRecord::ForgetCodesAfter(std::size_t count) noexcept {
  if (count >= m_codes.size()) return;
  // The bytes of the codes lie in the order the codes were added.
  UInt32 first_text = static_cast<UInt32>(m_text.size());
  for (std::size_t i = count; i < m_codes.size(); ++i) {
    const UInt32 code = m_codes[i];
    CodeText* t = Find(code);
    if (!t) continue;
    // With codes of 1, 5 and 1 bytes starting at 0, 1 and 6, keeping one code cuts the text at 1.
    first_text = std::min(first_text, t->xml_begin);
    // Paged entries are reset in place and their page stays allocated; a zeroed entry is unknown
    // to Find.
    if (code >= kPagedCodes)
      m_wide_codes.erase(code);
    else
      *t = CodeText();
  }
  m_mappings.resize(count);
  m_codes.resize(count);
  m_text.resize(first_text);
}

}  // namespace dravik
}  // namespace zel
