// Which characters a flow document draws with which font: the walk that
// collects the characters of every text run and list label under the font
// key of its style, and the font report of the fonts a document uses and
// of those substituted for missing ones.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FontSupport/CodepointRangeSet.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/FontKeyCharacterTable.h"

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}
namespace Layout {

class iParagraph;

// A visitor of source elements in document order.
class iElementAcceptor {
 public:
  virtual ~iElementAcceptor();
  virtual void Visit(iContentElement* element, UInt32 depth, UInt32 index) = 0;
  // Whether laid-out elements are wanted too; the visitors here answer no.
  virtual bool AcceptsLaidOut() const { return false; }
};

// Visits each root (depth 0, index 0) and then its subtree depth first in
// document order, without recursion.
void WalkElements(iContentElement* const* roots, UInt32 count, iElementAcceptor& visitor);

// The characters recorded per font key during a pagination run.
class FontUsageTable {
 public:
  FontUsageEntry& FindOrMake(const std::string& key);
  const FontUsageEntry* Find(const std::string& key) const;
  void Clear();
  UInt32 Size() const noexcept { return static_cast<UInt32>(m_entries.Size()); }
  std::vector<std::string> Keys() const;

  // The document change count the table was last refreshed at.
  bool HasCount() const noexcept { return m_has_count; }
  UInt32 Count() const noexcept { return m_count; }
  void RememberCount(UInt32 count) noexcept {
    m_count = count;
    m_has_count = true;
  }
  // Walks made so far (for tests and measurements).
  UInt32 Walks() const noexcept { return m_walks; }
  void NoteWalk() noexcept { ++m_walks; }

 private:
  FontKeyCharacterTable m_entries;
  UInt32 m_count = 0;
  bool m_has_count = false;
  UInt32 m_walks = 0;
};

// Letters, digits, Greek letters and the minus sign in the Unicode
// mathematical alphanumeric symbols of a style's text class (3 serif, 4
// sans-serif, 5 monospace, 6 double-struck, 7 fraktur, 8 script; bold and
// italic select the variant), as line building maps them; other classes
// are unchanged.
std::string MapToMathAlphabet(const StringRef& text, const iTextStyle& style);

// The font key of a style for a character class: the style's own key, with
// "_SYM" for class 2 (before "_MATH" when the style is mathematical).
std::string FontKeyForClass(const iTextStyle& style, Int32 character_class);

namespace ctx_detail {

class TextStyleCharCollector : public iElementAcceptor {
 public:
  // `context` gives the font coverage of styles; it may be null.
  TextStyleCharCollector(FontUsageTable& usage, iPaginationContext* context);
  void Visit(iContentElement* element, UInt32 depth, UInt32 index) override;
  // Records the characters of `text` under the style's font keys; a tab in
  // a paragraph adds the fill strings of its tab stops once.
  void CollectCharacters(const StringRef& text, const iTextStyle& style, const iParagraph* paragraph);

 private:
  FontUsageTable& m_usage;
  iPaginationContext* m_context;
};

}  // namespace ctx_detail

using ctx_detail::TextStyleCharCollector;

// Empties the table and walks every root with a new collector.
void CollectDocumentCharacters(FontUsageTable& usage, iPaginationContext* context, iContentElement* const* roots,
                               UInt32 count);
// Walks again when the document's change count moved since the last time;
// answers whether it walked.
bool RefreshDocumentCharacters(FontUsageTable& usage, iPaginationContext* context, iResourceProvider& document,
                               iContentElement* const* roots, UInt32 count);

struct DocumentFontEntry {
  std::string font_name;
  std::string style_name;
  UInt32 chars_in_document = 0;
  UInt32 chars_missed = 0;
  FontSupport::CodepointRangeSet codes;
};

struct SubstituteFontEntry {
  std::string font_name;
  std::string style_name;
  FontSupport::CodepointRangeSet missed;
  double fraction_missing = 0.0;
  UInt32 total_miss_count = 0;
  bool embedded_incomplete = false;
  bool embedded_empty = false;
};

// The font name, and a space and the style name when there is one,
// appended to `buffer`.
void FontDisplayName(std::string& buffer, const std::string& font_name, const std::string& style_name);

class iFontReport {
 public:
  virtual ~iFontReport();
  virtual void Serialize(Common::KeyValueSerializerBase& serializer) const = 0;
};

class FontReport final : public iFontReport {
 public:
  std::vector<DocumentFontEntry>& DocumentFonts() { return m_document; }
  const std::vector<DocumentFontEntry>& DocumentFonts() const { return m_document; }
  std::vector<SubstituteFontEntry>& SubstituteFonts() { return m_substitutes; }
  const std::vector<SubstituteFontEntry>& SubstituteFonts() const { return m_substitutes; }
  // Substitute records in groups, each group the faces that stood in for
  // one requested font (and, last, what none could show), in the order they
  // were added. Kept for the caller; not written.
  using SubstituteGroup = std::vector<SubstituteFontEntry>;
  std::vector<SubstituteGroup>& SubstituteFontGroups() { return m_groups; }
  const std::vector<SubstituteGroup>& SubstituteFontGroups() const { return m_groups; }
  // The names that share one key of the document's embedded-font table
  // (two or more names each), in key order. Kept for the caller; not
  // written.
  using NameGroup = std::vector<std::string>;
  std::vector<NameGroup>& NameGroups() { return m_name_groups; }
  const std::vector<NameGroup>& NameGroups() const { return m_name_groups; }
  // The entry of a font and style name, made empty when new.
  DocumentFontEntry& DocumentFont(const std::string& font_name, const std::string& style_name);

  // "documentFonts", "substituteFonts" and "requiresFontSubstitution".
  void Serialize(Common::KeyValueSerializerBase& serializer) const override;

 private:
  std::vector<DocumentFontEntry> m_document;
  std::vector<NameGroup> m_name_groups;
  std::vector<SubstituteGroup> m_groups;
  std::vector<SubstituteFontEntry> m_substitutes;
};

// Records, per family and style suffix ("", "Bold", "Italic" or
// "BoldItalic"), the code points text runs draw and how often (spaces
// left out); an entry exists once a run of its style is met.
class FontCollectingVisitor : public iElementAcceptor {
 public:
  using Key = std::pair<std::string, std::string>;
  using Counts = std::map<UInt32, UInt32>;
  // A longer name first, names of one length by larger bytes; one name's
  // styles in ascending order.
  struct KeyOrder {
    bool operator()(const Key& a, const Key& b) const noexcept {
      auto ref = [](const std::string& t) { return StringRef(t.data(), static_cast<UInt32>(t.size())); };
      return FontUsageKeyLess(ref(a.first), ref(a.second), ref(b.first), ref(b.second));
    }
  };

  void Visit(iContentElement* element, UInt32 depth, UInt32 index) override;
  const std::map<Key, std::shared_ptr<Counts>, KeyOrder>& Entries() const noexcept { return m_entries; }
  // The entries as document fonts of a report, in key order.
  void FillReport(FontReport& report) const;

 private:
  std::map<Key, std::shared_ptr<Counts>, KeyOrder> m_entries;
};

}  // namespace Layout
}  // namespace zel
