/*
 * Keeps the levels of a list style and turns running numbers into the label text of list items.
 * SetFormat cuts a format such as "{0}.{1}." into parts, a ListCounter advances the numbers item
 * by item, and FormatLabel joins the parts with the numbers of the levels they name. Helpers fill
 * in what a style lacks: deeper levels, default bullets and CSS markers. Levels have to exist
 * before items are counted, because a counter ignores an item deeper than its style. Tracked
 * changes run two counters side by side, for the numbering before and after the changes.
 */
#include "Layout/FlowDocument/impl/SimpleListStyle.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/CssStyleHelpers.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/NumberLabels.h"
#include "Layout/FlowDocument/ParagraphStyleHelpers.h"

namespace zel {
namespace Layout {

namespace {

constexpr const char* kStyleFile = "Layout/FlowDocument/impl/SimpleListStyle";

// A C integer literal (decimal, 0x hexadecimal, leading-0 octal, optional
// sign), read whole; false for anything else.
bool ReadIntegerLiteral(StringRef text, Int32& out) {
  if (text.size() == 0 || text.size() > 32) return false;
  const char* p = text.Data();
  const char* end = p + text.size();
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // from_chars accepts a minus sign of its own, so without this check "--5" would be read as 5.
  if (p != end && (*p == '+' || *p == '-')) return false;
  int base = 10;
  // The length tests keep a lone "0" decimal. "0x1F" reads as 31 and "010" as 8, while "08" and a
  // bare "0x" fail later because their digits do not fit base 8.
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  } else if (end - p > 1 && p[0] == '0') {
    base = 8;
    ++p;
  }
  if (p == end) return false;
  Int64 value = 0;
  const auto r = std::from_chars(p, end, value, base);
  // Reading has to end exactly at the end of the text, so "3a" is refused, as is a number too
  // large for Int64.
  if (r.ec != std::errc() || r.ptr != end) return false;
  if (negative) value = -value;
  // The range is tested after the sign is applied: "-2147483648" passes and "2147483648" does not.
  if (value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<Int32>(value);
  return true;
}

// Emptying the handle afterwards makes a second Release on it do nothing, so a reference is not
// given back twice.
void Release(StyleHandle& h) {
  if (!h.IsEmpty()) h.manager->ReleaseParagraphStyle(h.index);
  h = StyleHandle{};
}

void AddRef(const StyleHandle& h) {
  if (!h.IsEmpty()) h.manager->AddRefParagraphStyle(h.index);
}

// Null for an empty handle, which is why callers test the result before they use the style.
iParagraphStyle* StyleOf(const StyleHandle& h) {
  return h.IsEmpty() ? nullptr : h.manager->GetParagraphStyle(h.index);
}

}  // namespace


// Incoming integers count fortieths of the unit kept here: 360 is stored as 9.0. An unknown key
// changes neither field and answers false.
bool LegacySpacingInfo::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  if (key == Key::Space) {
    space = value.AsInt32() * 0.025;
    return true;
  }
  if (key == Key::Indent) {
    indent = value.AsInt32() * 0.025;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Levels

SimpleListStyleLevel::SimpleListStyleLevel(Int32 level_index)
    : m_level_index(level_index), m_restart_level(level_index - 1) {}

SimpleListStyleLevel::SimpleListStyleLevel(const SimpleListStyleLevel& other)
    : m_parts(other.m_parts), m_separator(other.m_separator), m_picture_bullet(other.m_picture_bullet),
      m_label_style(other.m_label_style), m_level_index(other.m_level_index),
      m_numbering_start(other.m_numbering_start), m_restart_level(other.m_restart_level),
      m_number_format(other.m_number_format), m_justification(other.m_justification),
      m_ordered(other.m_ordered), m_legal(other.m_legal) {
  m_legacy.present = other.m_legacy.present;
  m_legacy.space = other.m_legacy.space;
  m_legacy.indent = other.m_legacy.indent;
  // The initializer copied only the handle's value. Both levels release it when they are
  // destroyed, so the copy needs a reference of its own.
  AddRef(m_label_style);
}

SimpleListStyleLevel& SimpleListStyleLevel::operator=(const SimpleListStyleLevel& other) {
  if (this == &other) return *this;
  SetLabelStyleHandle(other.m_label_style);
  m_parts = other.m_parts;
  m_separator = other.m_separator;
  m_picture_bullet = other.m_picture_bullet;
  SetLegacySpacing(other.m_legacy);
  m_level_index = other.m_level_index;
  m_numbering_start = other.m_numbering_start;
  m_restart_level = other.m_restart_level;
  m_number_format = other.m_number_format;
  m_justification = other.m_justification;
  m_ordered = other.m_ordered;
  m_legal = other.m_legal;
  return *this;
}

SimpleListStyleLevel::~SimpleListStyleLevel() { Release(m_label_style); }

// The level holds one reference to its label style, apart from any the caller has. An equal handle
// changes no count, and an empty one just drops the current style.
void SimpleListStyleLevel::SetLabelStyleHandle(const StyleHandle& handle) {
  if (handle == m_label_style) return;
  AddRef(handle);
  Release(m_label_style);
  m_label_style = handle;
}

void SimpleListStyleLevel::SetLegacySpacing(const LegacySpacingInfo& other) {
  m_legacy.present = other.present;
  m_legacy.space = other.space;
  m_legacy.indent = other.indent;
}

// For ParagraphStyle and LegacySpacing the value is not looked at: arriving here clears the
// setting, which matches the null that Serialize writes for an absent one. The fields of a legacy
// spacing object come in through GetPropertySet instead.
bool SimpleListStyleLevel::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  switch (key) {
    case Key::Justification: SetJustification(static_cast<UInt8>(value.AsInt32())); return true;
    case Key::Ordered: SetOrdered(value.AsBool()); return true;
    case Key::NumberFormat: SetNumberFormat(static_cast<UInt8>(value.AsInt32())); return true;
    case Key::NumberingStart: SetNumberingStart(value.AsInt32()); return true;
    case Key::RestartLevel: SetRestartLevel(value.AsInt32()); return true;
    case Key::Format: SetFormat(value.AsText()); return true;
    case Key::ParagraphStyle: SetLabelStyleHandle(StyleHandle{}); return true;
    case Key::LegalNumFormat: SetLegalNumFormat(value.AsBool()); return true;
    case Key::Separator: SetSeparator(value.AsText()); return true;
    case Key::LegacySpacing: m_legacy.present = false; return true;
    default: return false;
  }
}

// Values equal to the defaults tested here are left out unless kDefaults is set; the format is
// written either way.
void SimpleListStyleLevel::Serialize(iTreeSerializer& s, UInt32 flags) const {
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  auto key = [](PropertyKey k) { return static_cast<Int32>(k); };
  if (m_ordered || all) s.PutBool(key(Key::Ordered), m_ordered);
  const std::string format = GetFormat();
  s.PutText(key(Key::Format), StringRef(format.data(), static_cast<UInt32>(format.size())));
  if (m_number_format != 1 || all) s.PutUInt32(key(Key::NumberFormat), m_number_format);
  if (m_numbering_start != 1 || all) s.PutUInt32(key(Key::NumberingStart), static_cast<UInt32>(m_numbering_start));
  if (m_justification != 1 || all) s.PutInt32(key(Key::Justification), m_justification);
  // The omitted value is -1, which the constructor gives to level 0 only. A level 2 made with its
  // initial value of 1 therefore writes the key.
  if (m_restart_level != -1 || all) s.PutUInt32(key(Key::RestartLevel), static_cast<UInt32>(m_restart_level));
  if (m_legal || all) s.PutBool(key(Key::LegalNumFormat), m_legal);
  if (m_separator != "\t" || all)
    s.PutText(key(Key::Separator), StringRef(m_separator.data(), static_cast<UInt32>(m_separator.size())));
  if (m_legacy.present) {
    s.StartObject(key(Key::LegacySpacing));
    SerializeLegacySpacing(s, m_legacy.space, m_legacy.indent);
    s.EndObject();
  } else if (all) {
    s.PutNull(key(Key::LegacySpacing));
  }
  const iParagraphStyle* label =
      m_label_style.IsEmpty() ? nullptr : m_label_style.manager->GetParagraphStyle(m_label_style.index);
  if (label != nullptr) SerializeStyleNode(s, "PStyle", key(Key::ParagraphStyle), *label);
  else if (all) s.PutNull(key(Key::ParagraphStyle));
  // No reader sets a picture bullet (the "Image" key is not handled), so
  // there is neither an image nor a registration number to write.
  if (all) s.PutNull(key(Key::Image));
}

iSettableProperties* SimpleListStyleLevel::GetPropertySet(PropertyKey key, UInt32) {
  return key == Key::LegacySpacing ? &m_legacy : nullptr;
}

// Answers the level it was given, not the index of the new part. A level of -1 marks plain text
// without a number.
Int32 SimpleListStyleLevel::AppendPart(Int32 level, const std::string& text) {
  m_parts.push_back(ListFormatPart{text, level});
  return level;
}

// A part is a level number with the text that follows it, and text before the first brace becomes
// a part of level -1. "({0}.{1})" gives "(" at -1, "." at 0 and ")" at 1.
void SimpleListStyleLevel::SetFormat(StringRef text) {
  // Setting a format twice must not show the numbers twice: the parts are
  // replaced, not appended to.
  m_parts.clear();
  const std::string s(text.Data(), text.size());
  std::size_t open = s.find('{');
  // Without a brace `open` is npos, so the whole text becomes the head and the loop does not run.
  const std::string head = s.substr(0, open);
  if (!head.empty()) m_parts.push_back(ListFormatPart{head, -1});
  while (open != std::string::npos) {
    const std::size_t next = s.find('{', open + 1);
    const std::string piece = s.substr(open + 1, next == std::string::npos ? std::string::npos : next - open - 1);
    const std::size_t close = piece.find('}');
    // When the closing brace is missing, `close` is npos and the whole piece has to be the number:
    // "{0" still gives level 0 with no text after it.
    const std::string number = piece.substr(0, close);
    const std::string rest = close == std::string::npos ? std::string() : piece.substr(close + 1);
    Int32 level = 0;
    // An unreadable number ends the parsing but keeps the parts found so far: "a{x}b{1}" leaves
    // just "a".
    if (!ReadIntegerLiteral(StringRef(number.data(), static_cast<UInt32>(number.size())), level)) return;
    m_parts.push_back(ListFormatPart{rest, level});
    open = next;
  }
}

// The reverse of SetFormat, with levels written in decimal: a format set as "{010}." comes back as
// "{8}.".
std::string SimpleListStyleLevel::GetFormat() const {
  std::string out;
  for (const ListFormatPart& p : m_parts) {
    if (p.level >= 0) out += "{" + std::to_string(p.level) + "}";
    out += p.text;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Styles

SimpleListStyle::~SimpleListStyle() {
  while (!m_levels.empty()) m_levels.pop_back();
}

// Asking for a level creates it, so a reader can fill the levels by index without adding them
// first.
iSettableProperties* SimpleListStyle::GetPropertySet(PropertyKey key, UInt32 index) {
  return key == Key::Levels ? &MutableLevel(index) : nullptr;
}

// Makes the missing levels up to the index, so index 3 on an empty style creates levels 0 to 3.
// The reference stays good while the vector grows, because the vector holds pointers to the
// levels; CopyFrom destroys them.
SimpleListStyleLevel& SimpleListStyle::MutableLevel(UInt32 index) {
  ZEL_LAYOUT_CHECK(index < kMaxLevels, kStyleFile, "MutableLevel");
  // Room for the levels a list mostly has at once, rather than growing
  // the vector level by level.
  if (m_levels.capacity() == 0 && index < 8) m_levels.reserve(8);
  // The current size is the index of the level about to be added, which keeps a new level's own
  // index equal to its place.
  while (m_levels.size() <= index)
    m_levels.push_back(std::make_unique<SimpleListStyleLevel>(static_cast<Int32>(m_levels.size())));
  return *m_levels[index];
}

// Unlike MutableLevel this creates nothing, so the index has to be below the level count.
const SimpleListStyleLevel& SimpleListStyle::GetLevel(UInt32 index) const {
  ZEL_LAYOUT_CHECK(index < m_levels.size(), kStyleFile, "GetLevel");
  return *m_levels[index];
}

// The level index is not written; a level's place in the array stands for it.
void SimpleListStyle::Serialize(iTreeSerializer& s, UInt32 flags) const {
  s.StartArray(static_cast<Int32>(Key::Levels));
  for (const auto& level : m_levels) {
    s.StartObject(StringRef());
    level->Serialize(s, flags);
    s.EndObject();
  }
  s.EndArray();
}

void SimpleListStyle::CopyFrom(const iListStyle& other) {
  // Copying onto itself would destroy the source levels in the next step.
  if (&other == this) return;
  while (!m_levels.empty()) m_levels.pop_back();
  for (UInt32 i = 0; i < other.GetLevelCount(); ++i) {
    // A level of this same class goes through its copy constructor, which carries over its
    // settings in full. Another implementation is read through the iLevel interface, and what is
    // not copied below stays at the new level's default.
    const auto* level = dynamic_cast<const SimpleListStyleLevel*>(&other.GetLevel(i));
    if (level) {
      m_levels.push_back(std::make_unique<SimpleListStyleLevel>(*level));
      continue;
    }
    const iLevel& l = other.GetLevel(i);
    auto made = std::make_unique<SimpleListStyleLevel>(static_cast<Int32>(i));
    made->SetOrdered(l.IsOrdered());
    made->SetNumberFormat(l.GetNumberFormat());
    made->SetLegalNumFormat(l.GetLegalNumFormat());
    made->SetNumberingStart(l.GetNumberingStart());
    made->SetRestartLevel(l.GetRestartLevel());
    for (const ListFormatPart& p : l.GetParts()) made->AppendPart(p.level, p.text);
    made->SetSeparator(StringRef(l.GetSeparator().data(), static_cast<UInt32>(l.GetSeparator().size())));
    // The handle names its manager as well as the index, so the copy goes on using the source's
    // style manager and takes its own reference there.
    made->SetLabelStyleHandle(l.GetLabelStyleHandle());
    m_levels.push_back(std::move(made));
  }
}

// ---------------------------------------------------------------------------
// Derived levels, labels, bullets and counting

void EnsureLevels(SimpleListStyle& style, UInt32 level, iStyleManager* manager) {
  ZEL_LAYOUT_CHECK(level < SimpleListStyle::kMaxLevels, kStyleFile, "EnsureLevels");
  if (style.GetLevelCount() == 0) style.MutableLevel(0);
  // The count before anything is added. It stays fixed through the loop, so the choice of template
  // below does not shift as levels are appended.
  const UInt32 c = style.GetLevelCount();
  if (level < c) return;
  for (UInt32 k = c; k <= level; ++k) {
    auto made = std::make_unique<SimpleListStyleLevel>(static_cast<Int32>(k));
    const SimpleListStyleLevel& prev = *style.Levels()[k - 1];
    // With three or more levels to start from, new ones repeat the first three in turn: level 3
    // follows level 0 and level 4 follows level 1. With fewer, the last original level is the
    // template for all of them. The references stay valid across push_back because the levels live
    // behind pointers.
    const SimpleListStyleLevel& t = *style.Levels()[c > 2 ? k % 3 : c - 1];
    made->SetOrdered(t.IsOrdered());
    made->SetNumberingStart(t.GetNumberingStart());
    made->SetNumberFormat(t.GetNumberFormat());
    made->SetRestartLevel(static_cast<Int32>(k) - 1);
    // Numbers continue the format of the level just above, since that may list its parents;
    // bullets repeat the template's text.
    const std::vector<ListFormatPart>& src = t.IsOrdered() ? prev.GetParts() : t.GetParts();
    if (src.size() == 1) {
      const ListFormatPart& p = src[0];
      if (p.level == -1) {
        made->AppendPart(-1, p.text);
      } else if (p.level == static_cast<Int32>(k) - 1) {
        made->AppendPart(static_cast<Int32>(k), p.text);
      } else if (k == 1) {
        made->AppendPart(p.level, p.text);
        made->AppendPart(1, p.text);
      }
    } else if (src.size() == k && k > 0) {
      // The level above has one part for each level so far, so the new one adds its own number
      // with the last text: for level 2, "{0}.{1}." becomes "{0}.{1}.{2}.".
      for (const ListFormatPart& p : src) made->AppendPart(p.level, p.text);
      made->AppendPart(static_cast<Int32>(k), src.back().text);
    }
    // A label style only when both levels have one to derive it from.
    const iParagraphStyle* t_label = StyleOf(t.GetLabelStyleHandle());
    const iParagraphStyle* prev_label = StyleOf(prev.GetLabelStyleHandle());
    if (manager && t_label && prev_label) {
      const double start = prev_label->GetStartIndent();
      StyleHandle h = manager->CreateParagraphStyleFrom(*t_label);
      // The look comes from the template but the indent from the level just above, 36 further in:
      // 18 there gives 54 here. A repeated template thus does not pull the indent back.
      if (iParagraphStyle* s = StyleOf(h)) s->SetStartIndent(start + 36.0);
      made->SetLabelStyleHandle(h);
    }
    style.Levels().push_back(std::move(made));
  }
}

// Joins the parts of the level's format, each number before its text. `counters` holds the current
// value per level from 0. A level past the style gives an empty label.
std::string FormatLabel(const iListStyle& style, UInt32 level, const std::vector<Int32>& counters, StringRef locale) {
  std::string out;
  if (level >= style.GetLevelCount()) return out;
  const iListStyle::iLevel& own = style.GetLevel(level);
  for (const ListFormatPart& p : own.GetParts()) {
    const Int32 n = p.level;
    // A number is shown only for an ordered level that is not deeper than the item and has a
    // counter. Otherwise the number is dropped, but the part's text still appears.
    if (n >= 0 && static_cast<std::size_t>(n) < counters.size() && static_cast<UInt32>(n) <= level &&
        static_cast<UInt32>(n) < style.GetLevelCount() && style.GetLevel(static_cast<UInt32>(n)).IsOrdered()) {
      UInt8 code = style.GetLevel(static_cast<UInt32>(n)).GetNumberFormat();
      // The legal flag belongs to the item's level, the format code to the level being shown. With
      // counters 2 and 3, "{0}.{1}." over an upper-roman level 0 and a decimal level 1 gives
      // "II.3.", and "2.3." with the flag set. Code 11, decimal with a leading zero, is kept.
      if (own.GetLegalNumFormat()) code = code == 11 ? 11 : 1;
      out += FormatNumber(counters[static_cast<std::size_t>(n)], code, locale);
    }
    out += p.text;
  }
  return out;
}

// Glyph and font are picked by the same index modulo 3, since they belong together; level 3 gets
// the pair of level 0. Without a manager the levels get their bullet text but no font.
void ApplyDefaultBullets(SimpleListStyle& style, iStyleManager* manager, const iParagraphStyle* first_item_style) {
  static const char* const kBullets[3] = {"\xEE\xB6\xB7", "o", "\xEE\xBA\xA7"};
  static const char* const kFonts[3] = {"Symbol", "Courier New", "Wingdings"};
  for (UInt32 i = 0; i < style.GetLevelCount(); ++i) {
    SimpleListStyleLevel& level = *style.Levels()[i];
    // Levels that are ordered or already have parts are left alone, so a second call does not add
    // a second bullet.
    if (level.IsOrdered() || !level.GetParts().empty()) continue;
    level.AppendPart(-1, kBullets[i % 3]);
    if (!manager) continue;
    StyleHandle h = level.GetLabelStyleHandle();
    if (h.IsEmpty()) {
      h = manager->CreateParagraphStyle();
      if (iParagraphStyle* s = StyleOf(h)) {
        if (first_item_style) {
          // An indent given in characters wins over the absolute one: 2 characters at font size 12
          // give 24. The character indent is then zeroed so that the result stands as the absolute
          // indent alone.
          const double chars = first_item_style->GetTextIndentChar() * first_item_style->GetFontSize();
          s->SetTextIndent(chars != 0 ? chars : first_item_style->GetTextIndent());
          s->SetTextIndentChar(0);
          s->SetStartIndent(first_item_style->GetStartIndent());
          s->SetEndIndent(first_item_style->GetEndIndent());
        }
      }
    }
    if (iParagraphStyle* s = StyleOf(h)) {
      // A label style the level already had is edited in place, so other holders of the same
      // handle see the new font too.
      s->SetFontFace(StringRef(kFonts[i % 3], static_cast<UInt32>(std::strlen(kFonts[i % 3]))));
    }
    level.SetLabelStyleHandle(h);
  }
}

// Replaces the level's parts according to a CSS list-style-type value. The ordered flag is not
// touched, and FormatLabel shows the number of the last case only on an ordered level.
void ApplyCssListStyleType(SimpleListStyleLevel& level, StringRef value) {
  struct Entry {
    const char* value;
    const char* marker;
    UInt8 format;
  };
  static const Entry kTable[] = {
      {"disc", "\xE2\x80\xA2", 0},        {"circle", "\xE2\x97\xA6", 0}, {"square", "\xE2\x96\xAA", 0},
      {"decimal", nullptr, 1},             {"decimal-leading-zero", nullptr, 11},
      {"upper-alpha", nullptr, 5},         {"upper-latin", nullptr, 5},     {"upper-roman", nullptr, 3},
      {"lower-alpha", nullptr, 4},         {"lower-latin", nullptr, 4},     {"lower-roman", nullptr, 2},
  };
  level.ClearParts();
  // The parts were cleared above, so "none" leaves a level whose label is empty.
  if (value == StringRef("none")) return;
  if (value.size() > 0 && (value.Data()[0] == '\'' || value.Data()[0] == '"')) {
    const StringRef text = UnquoteCssValue(value);
    level.AppendPart(-1, std::string(text.Data(), text.size()));
    return;
  }
  const Entry* found = nullptr;
  // The values are distinct: the first match is the only one.
  for (const Entry& e : kTable) {
    if (value == StringRef(e.value)) {
      found = &e;
      break;
    }
  }
  if (found && found->marker) {
    level.AppendPart(-1, found->marker);
    return;
  }
  // An unknown value falls back to decimal. "lower-roman" on level 1 sets format 2 and the part
  // "{1}.", so its second item reads "ii.".
  level.SetNumberFormat(found ? found->format : 1);
  level.AppendPart(level.GetLevelIndex(), ".");
}

// Advances the counter for one item at level `l`. With starts of 1 and the restart levels of new
// levels, items at levels 0, 1, 1, 0, 1 leave the counters at 1, 1.1, 1.2, 2 and 2.1.
void ListCounter::Count(const iListStyle& style, UInt32 l, bool restart) {
  const UInt32 n = style.GetLevelCount();
  // An item past its style's levels is not counted.
  if (l >= n) return;
  // Entries are added but not removed, so one counter can serve styles with different numbers of
  // levels. An entry takes its start from the style in use when it is added.
  while (m_entries.size() < n)
    m_entries.push_back(Entry{style.GetLevel(static_cast<UInt32>(m_entries.size())).GetNumberingStart(), false});
  // Clearing `started` as well makes this item show the start value itself rather than the one
  // after it.
  if (restart) m_entries[l] = Entry{style.GetLevel(l).GetNumberingStart(), false};
  Entry& e = m_entries[l];
  // Only a started level moves on, so the first item shows the start value. The unsigned addition
  // keeps the largest Int32 from overflowing in signed arithmetic.
  if (e.started) e.value = static_cast<Int32>(static_cast<UInt32>(e.value) + 1u);
  e.started = true;
  for (UInt32 i = 0; i < n; ++i) {
    // A skipped parent counts as used at its start value. If the first item is at level 1, the
    // next one at level 0 shows 2, not 1.
    if (i < l && !m_entries[i].started) m_entries[i].started = true;
    // A deeper level starts over after an item at its restart level or above it. With restart
    // level 0, level 2 starts over after a level 0 item but not after a level 1 item; with -1 it
    // does not start over here.
    if (i > l && style.GetLevel(i).GetRestartLevel() >= static_cast<Int32>(l))
      m_entries[i] = Entry{style.GetLevel(i).GetNumberingStart(), false};
  }
}

std::string ListCounter::CountAndLabel(const iListStyle& style, UInt32 level, bool restart, StringRef locale) {
  Count(style, level, restart);
  std::vector<Int32> values;
  // Only the item's level and its parents are passed on. A counter with fewer entries gives fewer
  // values, and FormatLabel leaves out the numbers it has no value for.
  const std::size_t count = std::min<std::size_t>(m_entries.size(), static_cast<std::size_t>(level) + 1);
  for (std::size_t i = 0; i < count; ++i) values.push_back(m_entries[i].value);
  return FormatLabel(style, level, values, locale);
}

namespace {
// Reads the counter without advancing it, so the caller has to count the item first if it is to be
// included.
std::string LabelFrom(const ListCounter& counter, const iListStyle& style, UInt32 level, StringRef locale) {
  std::vector<Int32> values;
  const std::size_t count = std::min<std::size_t>(counter.Entries().size(), static_cast<std::size_t>(level) + 1);
  for (std::size_t i = 0; i < count; ++i) values.push_back(counter.Entries()[i].value);
  return FormatLabel(style, level, values, locale);
}
}  // namespace

// For an item whose list membership or level changed: each side counts in its own numbering with
// its own style, and a null side is not counted there. The pair holds the label before the
// changes, then the one after; without `after` the second is empty.
std::pair<std::string, std::string> TrackedChangesListCounter::CountChangedMembership(const ItemSide* before,
                                                                                     const ItemSide* after,
                                                                                     StringRef locale) {
  if (before != nullptr) m_old.Count(*before->style, before->level, before->restart);
  if (after != nullptr) m_new.Count(*after->style, after->level, after->restart);
  // An item that was not in the list before still gets a first label, formatted with its new style
  // from the old numbering as it stands, without advancing it.
  const ItemSide* old_side = before != nullptr ? before : after;
  std::pair<std::string, std::string> labels;
  if (old_side != nullptr) labels.first = LabelFrom(m_old, *old_side->style, old_side->level, locale);
  if (after != nullptr) labels.second = LabelFrom(m_new, *after->style, after->level, locale);
  return labels;
}

// In a list of three items with the second deleted, the old numbering runs 1, 2, 3 and the new one
// 1, 2 over the items that remain. The third item then shows 2, with 3 as its previous label.
TrackedChangesListCounter::Label TrackedChangesListCounter::CountAndLabel(const iListStyle& style, UInt32 level,
                                                                          bool restart, StringRef locale,
                                                                          Int32 change_kind) {
  const bool inserted = change_kind == 1 || change_kind == 4;
  const bool deleted = change_kind == 2 || change_kind == 3;
  auto label_of = [&](const ListCounter& counter) {
    std::vector<Int32> values;
    const std::size_t count = std::min<std::size_t>(counter.Entries().size(), static_cast<std::size_t>(level) + 1);
    for (std::size_t i = 0; i < count; ++i) values.push_back(counter.Entries()[i].value);
    return FormatLabel(style, level, values, locale);
  };
  // An inserted item did not exist in the old numbering and a deleted one is absent from the new,
  // so each skips that counter. Other kinds advance both, which keeps later items right on either
  // side.
  if (!inserted) m_old.Count(style, level, restart);
  if (!deleted) m_new.Count(style, level, restart);
  Label out;
  const std::string old_label = label_of(m_old);
  const std::string new_label = label_of(m_new);
  if (inserted) {
    out.text = new_label;
    out.mark = 1;
  } else if (deleted) {
    // A deleted item has no number in the new numbering, so its old label serves as both the
    // current and the previous text.
    out.text = old_label;
    out.previous = old_label;
    out.mark = 2;
  } else {
    out.text = new_label;
    // The previous label stays empty when both numberings agree, so a filled one on an unmarked
    // item means that its label changed.
    if (old_label != new_label) out.previous = old_label;
  }
  return out;
}

}  // namespace Layout
}  // namespace zel
