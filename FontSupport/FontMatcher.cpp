/*
 * Builds the substitute font catalogue from JSON and keeps it ready for the lookup. Each list item
 * becomes a SubstituteFont held in a map by id, and each pattern becomes a rule that names its
 * entry by id, kept in document order, which is the order of priority. All entries are read before
 * children copy from their parents, so a child may stand ahead of its parent in the list. After
 * construction only the extension preferences can change.
 */
#include "FontSupport/FontMatcher.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Common/HexDigit.h"
#include "Common/StartupTables.h"
#include "Common/WorkerVar.h"
#include "FontSupport/SymbolFontCodes.h"

namespace zel {
namespace FontSupport {

using Common::WorkerVar;

namespace {

// The text of a string member; empty for a missing key or another kind.
std::string TextOf(const WorkerVar& dict, StringRef key) {
  return dict.GetDictItem(key).GetString();
}

// A range list as a sorted set without overlaps, so that coverage tests
// work on it.
CodepointRangeSet NormalizedRanges(StringRef text) {
  const CodepointRangeSet parsed = CodepointRangeSet::Parse(text);
  CodepointRangeSet set;
  for (const CodepointRange& r : parsed)
    if (r.length != 0) set.PushBackMerged(r);
  return set;
}

// A hexadecimal number of at most 8 digits within the code space.
bool ReadCodePoint(StringRef text, UInt32& out) {
  // Eight hex digits fill exactly 32 bits, so the limit keeps value from wrapping before the code
  // space test. The output is written only on success.
  if (text.empty() || text.size() > 8) return false;
  UInt32 value = 0;
  for (char c : text) {
    const int digit = Common::HexDigitValue(c);
    if (digit < 0) return false;
    value = value * 16 + static_cast<UInt32>(digit);
  }
  if (value > CodepointRangeSet::kMaxCodePoint) return false;
  out = value;
  return true;
}

std::string CutDots(StringRef ext) { return ext.Trim('.').ToStdString(); }

}  // namespace

std::pair<UInt32, bool> SubstituteFont::DecodeVariantKey(StringRef key) noexcept {
  // An empty key reads as class 0, upright, unlike a text that names no slot, which gives class
  // 10.
  if (key.empty()) return {0, false};
  bool italic = false;
  const int slot = Common::FindFontStyleSlot(key, italic);
  // A key that names no slot counts as a class above 9.
  return {slot < 0 ? 10u : static_cast<UInt32>(slot), italic};
}

std::string SubstituteFont::EncodeVariantKey(UInt32 weight_class, bool italic) {
  // Classes above 9 count as regular weight.
  if (weight_class > 9) weight_class = 0;
  return Common::FontStyleSlotText(static_cast<int>(weight_class), italic);
}

// "U+20-7E:F020" gives first 0x20, last 0x7E and target 0xF020, stored as {0xF020, 0x20, 0x5F}.
// The dash is required, so a single code is written "41-41:F041". One bad item also discards the
// records already read, so a caller gets either the whole list or none of it.
std::vector<RemapRecord> SubstituteFont::ParseRemappedRanges(StringRef text) {
  std::vector<RemapRecord> records;
  StringRef rest = text;
  while (!rest.empty()) {
    const UInt32 comma = rest.FindChar(',');
    StringRef item = (comma == StringRef::npos ? rest : rest.SubStr(0, comma)).Trim(' ');
    rest = comma == StringRef::npos ? StringRef() : rest.SubStr(static_cast<int>(comma) + 1);
    if (item.empty()) continue;
    item = item.TrimLeft("Uu+");
    const UInt32 dash = item.FindChar('-');
    const UInt32 colon = dash == StringRef::npos ? StringRef::npos : item.FindChar(':', dash + 1);
    UInt32 first = 0, last = 0, target = 0;
    const bool ok = colon != StringRef::npos &&
                    ReadCodePoint(item.SubStr(0, dash).TrimRight(" "), first) &&
                    ReadCodePoint(item.SubStr(static_cast<int>(dash) + 1, colon - dash - 1)
                                      .TrimLeft("Uu+ ")
                                      .TrimRight(" "),
                                  last) &&
                    ReadCodePoint(item.SubStr(static_cast<int>(colon)).TrimLeft("Uu+ :"), target);
    // An inverted range, or one whose target run leaves the code space,
    // comes only from broken data.
    if (!ok || last < first ||
        UInt64{target} + (last - first) > CodepointRangeSet::kMaxCodePoint)
      return {};
    records.push_back({target, first, last - first + 1});
  }
  return records;
}

// Must run after the family name is set, since a symbol font may have a page base of its own. It
// runs before InheritFrom, so the name looked up is the one the entry gives itself.
void SubstituteFont::WidenCoverageForRemapping() {
  std::vector<UInt32> bases = {kSymbolBaseGeneric};
  const UInt32 symbol_base = GetSymbolFontBase(m_request.GetFamilyName());
  if (symbol_base != 0 && symbol_base != kSymbolBaseGeneric)
    bases = {std::min(symbol_base, kSymbolBaseGeneric), std::max(symbol_base, kSymbolBaseGeneric)};

  // The source runs themselves, and for single-byte codes their aliases in
  // the symbol-font private-use pages.
  std::vector<CodepointRange> sources;
  std::vector<UInt32> aliases;
  for (const RemapRecord& r : m_remapped) {
    sources.push_back({r.first, r.count});
    // For code 0x41 and a base of 0xF000 this adds 0xF041. The loop ends at 0xFF, so a run that
    // crosses it gets aliases for its low part only.
    for (UInt32 c = r.first; c <= 0xFF && c < r.first + r.count; ++c)
      for (UInt32 b : bases) aliases.push_back(c | b);
  }
  std::sort(sources.begin(), sources.end(),
            [](const CodepointRange& a, const CodepointRange& b) { return a.start < b.start; });
  CodepointRangeSet added;
  for (const CodepointRange& r : sources) added.PushBackMerged(r);
  CodepointRangeSet& coverage = m_request.GetCoverage();
  coverage.Union(added);
  coverage.AddCodes(aliases);
}

SubstituteFont::SubstituteFont(const WorkerVar& input) {
  if (input.GetKind() != WorkerVar::kDict)
    throw Common::Exception("input.is_dictionary()", __LINE__, __FILE__, "SubstituteFont",
                            "SubstituteFont json source must be an object");
  m_id = TextOf(input, "id");
  CodepointRangeSet& coverage = m_request.GetCoverage();
  coverage = NormalizedRanges(TextOf(input, "coverage"));
  // A no-break space counts as covered in every entry read, so a request that contains one is not
  // refused over a list that omits it.
  const UInt32 nbsp = 0xA0;
  coverage.AddCodes(std::span<const UInt32>(&nbsp, 1));
  if (input.HasKey("family")) m_request.SetFamilyName(TextOf(input, "family"));
  if (input.HasKey("mono") && input.GetDictItem("mono").GetBool())
    m_request.SetWeight(FontRequest::kMonospace);

  // A child stops here: its extensions, variants and root URL come from the parent through
  // InheritFrom, and those given in its own object are not read.
  if (input.HasKey("parent")) {
    m_parent_id = TextOf(input, "parent");
    m_remapped = ParseRemappedRanges(TextOf(input, "remappedRanges"));
    if (!m_remapped.empty()) WidenCoverageForRemapping();
    return;
  }

  const WorkerVar ext_array = input.GetDictItem("ext");
  if (ext_array.GetKind() != WorkerVar::kArray)
    throw Common::Exception("ext_array.is_array()", __LINE__, __FILE__, "SubstituteFont",
                            "SubstituteFont extension array missing or malformed");
  for (UInt32 i = 0; i < ext_array.GetArraySize(); ++i)
    m_extensions.push_back(ext_array.GetArrayItem(i).GetString());

  const WorkerVar variant_dict = input.GetDictItem("variants");
  if (variant_dict.GetKind() != WorkerVar::kDict)
    throw Common::Exception("variant_dict.is_dictionary()", __LINE__, __FILE__,
                            "SubstituteFont", "Variant dictionary missing or malformed");
  // Keys and files go into parallel vectors; the variant choosers find the index of a key and read
  // the file at the same index.
  for (const auto& [key, value] : variant_dict.GetDictRange()) {
    m_variant_keys.push_back(key.GetString());
    m_variant_files.push_back(value.GetString());
  }
  if (input.HasKey("rootURL")) m_root_url = TextOf(input, "rootURL");
}

// Copies the parent first and then moves the child's own members over the copy, so a member not
// named here comes from the parent. That includes the rest of the request, such as the monospace
// style.
void SubstituteFont::InheritFrom(const SubstituteFont& parent) {
  SubstituteFont child = parent;
  child.m_id = std::move(m_id);
  child.m_parent_id = std::move(m_parent_id);
  child.m_remapped = std::move(m_remapped);
  child.m_request.GetCoverage() = std::move(m_request.GetCoverage());
  if (!m_request.GetFamilyName().empty()) child.m_request.SetFamilyName(m_request.GetFamilyName());
  *this = std::move(child);
}

FontMatcher::FontMatcher(const WorkerVar& json_src) {
  if (json_src.GetKind() != WorkerVar::kDict)
    throw Common::Exception("json_src.is_dictionary()", __LINE__, __FILE__, "FontMatcher",
                            "Expecting a json dictionary");
  const WorkerVar& input_dict = json_src;
  if (!(input_dict.HasKey("fontList") &&
        input_dict.GetDictItem("fontList").GetKind() == WorkerVar::kArray))
    throw Common::Exception(
        "input_dict.HasKey(\"fontList\") && input_dict.Get(\"fontList\").is_array()", __LINE__,
        __FILE__, "FontMatcher", "Input json missing required array \"fontList\"");
  if (!(input_dict.HasKey("matchPatterns") &&
        input_dict.GetDictItem("matchPatterns").GetKind() == WorkerVar::kArray))
    throw Common::Exception(
        "input_dict.HasKey(\"matchPatterns\") && input_dict.Get(\"matchPatterns\").is_array()",
        __LINE__, __FILE__, "FontMatcher", "Input json missing required array \"matchPatterns\"");

  const WorkerVar font_list = input_dict.GetDictItem("fontList");
  std::vector<std::string> children;
  for (UInt32 i = 0; i < font_list.GetArraySize(); ++i) {
    SubstituteFont entry(font_list.GetArrayItem(i));
    // Only the id is noted, because the entry is moved into the map below and its parent may not
    // have been read yet.
    if (!entry.m_parent_id.empty()) children.push_back(entry.m_id);
    std::string id = entry.m_id;
    // An id that appears twice keeps the later entry.
    m_entries.insert_or_assign(std::move(id), std::move(entry));
  }
  // Children are filled in list order. One whose parent is itself a child gets the inherited
  // variants only if that parent was filled earlier, so chains have to be listed from the top
  // down.
  for (const std::string& id : children) {
    SubstituteFont& child = m_entries.at(id);
    const auto parent = m_entries.find(child.m_parent_id);
    if (parent == m_entries.end())
      throw Common::Exception("parent", __LINE__, __FILE__, "FontMatcher",
                              "Cannot find parent %s for for font id %s",
                              child.m_parent_id.c_str(), id.c_str());
    if (&parent->second != &child) child.InheritFrom(parent->second);
  }

  const WorkerVar patterns = input_dict.GetDictItem("matchPatterns");
  for (UInt32 i = 0; i < patterns.GetArraySize(); ++i) {
    const WorkerVar& element = patterns.GetArrayItem(i);
    Rule rule;
    rule.matcher = iPatternMatcher::CreateFromJson(element);
    // The target is not checked here; lookups pass over a rule whose entry does not exist.
    rule.target = TextOf(element, "target");
    m_rules.push_back(std::move(rule));
  }
  if (m_preferred.empty()) m_preferred = {"brotli", "lzma", "flate", "ttf", "otf"};
}

FontMatcher::~FontMatcher() = default;

// Erasing before inserting makes this a move: ".ttf" turns the default list into ttf, brotli,
// lzma, flate, otf. An extension not yet in the list is added.
void FontMatcher::PreferExtension(StringRef extension) {
  const std::string ext = CutDots(extension);
  const auto it = std::find(m_preferred.begin(), m_preferred.end(), ext);
  if (it != m_preferred.end()) m_preferred.erase(it);
  m_preferred.insert(m_preferred.begin(), ext);
}

void FontMatcher::RemoveExtension(StringRef extension) {
  const std::string ext = CutDots(extension);
  const auto it = std::find(m_preferred.begin(), m_preferred.end(), ext);
  if (it != m_preferred.end()) m_preferred.erase(it);
}

// The map's transparent comparison takes the view without building a string. The pointer stays
// valid for the life of the matcher, since entries change only during construction.
const SubstituteFont* FontMatcher::FindEntry(StringRef id) const {
  const auto it = m_entries.find(id.ToStringView());
  return it == m_entries.end() ? nullptr : &it->second;
}

}  // namespace FontSupport
}  // namespace zel
