// A catalogue of substitute fonts and the rules that map requested family
// names onto them, read from a JSON font list:
//
//   {"fontList": [{"id", "coverage", "family", "mono", "ext": [...],
//                  "variants": {"500": "Arimo-Regular", "700I": ...},
//                  "rootURL", "parent", "remappedRanges"}, ...],
//    "matchPatterns": [{"type", "match", "target"}, ...]}
//
// A lookup answers a font request with the URL of one font file: the first
// rule whose pattern matches the family and whose target entry has a fitting
// variant, covers the request's code points and is offered in a preferred
// file format.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/PatternMatcher.h"

namespace zel {
namespace Common {
class WorkerVar;
}

namespace FontSupport {

// `count` code points from `first` are served by the font's code points
// from `target`.
struct RemapRecord {
  UInt32 target = 0;
  UInt32 first = 0;
  UInt32 count = 0;
};

// One entry of the font list.
class SubstituteFont {
 public:
  SubstituteFont() = default;
  // Reads one entry object; throws Common::Exception when it is malformed.
  explicit SubstituteFont(const Common::WorkerVar& input);

  std::span<const RemapRecord> GetRemappedRanges() const noexcept { return m_remapped; }
  StringRef GetFamilyName() const noexcept { return m_request.GetFamilyName(); }

  // Makes this child entry a copy of its parent, keeping its own id, parent
  // id, remapped ranges, coverage and (when set) family name.
  void InheritFrom(const SubstituteFont& parent);

  // "500I100I..." position decoding and encoding of variant keys: the class
  // index (above 9 for an unknown key) and the italic mark.
  static std::pair<UInt32, bool> DecodeVariantKey(StringRef key) noexcept;
  static std::string EncodeVariantKey(UInt32 weight_class, bool italic);
  // Reads "first-last:target" items; inverted or out-of-range items, and
  // items that do not read, give no records at all.
  static std::vector<RemapRecord> ParseRemappedRanges(StringRef text);

  std::string m_id;
  FontRequest m_request;
  std::string m_root_url;
  std::string m_parent_id;
  std::vector<std::string> m_variant_keys;
  std::vector<std::string> m_variant_files;
  std::vector<std::string> m_extensions;
  std::vector<RemapRecord> m_remapped;

 private:
  void WidenCoverageForRemapping();
};

class FontMatcher {
 public:
  // Builds the catalogue; throws Common::Exception on a malformed document.
  explicit FontMatcher(const Common::WorkerVar& document);
  FontMatcher(const FontMatcher&) = delete;
  FontMatcher& operator=(const FontMatcher&) = delete;
  ~FontMatcher();

  // Moves the extension (outer dots cut) to the front of the preferences.
  void PreferExtension(StringRef extension);
  // Removes the first equal preference.
  void RemoveExtension(StringRef extension);
  const std::vector<std::string>& GetPreferredExtensions() const noexcept { return m_preferred; }

  UInt32 GetEntryCount() const noexcept { return static_cast<UInt32>(m_entries.size()); }
  // Whether the catalogue names the family itself: a rule other than a
  // catch-all matches it and has its entry, or an entry's own family is it
  // (case ignored). A catch-all serves any name but knows none.
  bool KnowsFamily(StringRef family) const;
  const SubstituteFont* FindEntry(StringRef id) const;

  // The URL of a font file for the request under `root`, or empty; `entry`
  // receives the entry that answered (null for an empty URL).
  std::string FindFontUrl(const FontRequest& request, StringRef root) const;
  std::string FindFontUrl(const FontRequest& request, StringRef root,
                          const SubstituteFont*& entry) const;

  // URL joining of the lookup.
  static std::string ResolveUrl(StringRef base, StringRef rel);
  static std::string AppendPath(StringRef base, StringRef rel);
  static std::string Origin(StringRef base);

 private:
  struct Rule {
    std::unique_ptr<iPatternMatcher> matcher;
    std::string target;
  };
  struct Answer {
    std::string url;
    const SubstituteFont* entry = nullptr;
  };

  Int32 FindRule(const FontRequest& request, StringRef root, Answer& answer) const;
  Int32 FindRuleByNameAnalysis(const FontRequest& request, StringRef root, Answer& answer) const;
  std::string BuildFontUrl(const SubstituteFont& entry, const FontRequest& request,
                           StringRef root, bool exact) const;
  StringRef ChooseVariantExact(const SubstituteFont& entry, const FontRequest& request) const;
  StringRef ChooseVariantNearest(const SubstituteFont& entry, const FontRequest& request) const;
  StringRef ChooseExtension(const SubstituteFont& entry) const;

  std::map<std::string, SubstituteFont, std::less<>> m_entries;
  std::vector<Rule> m_rules;
  std::vector<std::string> m_preferred;
};

}  // namespace FontSupport
}  // namespace zel
