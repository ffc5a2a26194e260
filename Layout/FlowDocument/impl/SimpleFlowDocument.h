// The flow document: the root group of its sections, its page settings
// (pagination description and options), its style manager and registries,
// and the factory of its paginations. Paginations must end before it.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Common/Allocator.h"
#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/PaginationDescription.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"

namespace zel {
namespace FT {
class FreeTypeLibrary;
}
namespace Layout {

class EmbeddedFontTable;
class FontReport;
class FrugalStyleManager;
class SimpleListManager;
class SimplePagination;
class SimpleCommentManager;
class SimpleTrackChangesManager;

class FlowRunContext;

// Something that draws a page background: it records its drawing into the
// buffer it is given (RecordPageBackground).
class iPageBackgroundSource {
 public:
  virtual ~iPageBackgroundSource() = default;
  virtual void RecordInto(BasicContentBuffer& buffer) = 0;
};

// What resource records carry: the object they are found by and whether
// the record is marked (the marked and unmarked lookups are apart).
struct ResourceRecord {
  const void* key = nullptr;
  bool marked = false;
};

class SimpleParagraph;
class SimpleTable;

class SimpleFlowDocument final : public iResourceProvider {
 public:
  // Takes over the description; none gives the default one (US Letter,
  // one-inch margins, no expected page count).
  explicit SimpleFlowDocument(std::unique_ptr<PaginationDescription> description = nullptr);
  ~SimpleFlowDocument() override;
  SimpleFlowDocument(const SimpleFlowDocument&) = delete;
  SimpleFlowDocument& operator=(const SimpleFlowDocument&) = delete;

  // iResourceProvider
  void* GetDocument() override { return this; }
  iStyleManager* GetStyleManager() override;
  UInt32 NextIdFromOne() override { return m_counter_a++; }
  UInt32 NextIdFromZero() override { return m_counter_b++; }
  UInt32 PeekIdFromZero() const noexcept { return m_counter_b; }
  std::shared_ptr<SharedResource> GetSharedResource(iContentElement* element) override;
  std::shared_ptr<SharedResource> GetResourceById(UInt32 number) override;
  Int32 GetResourceId(const iContentElement* element) override;
  BasicAllocator& GetAllocator() override { return m_allocator; }
  void BumpChangeCounter() override { ++m_change_counter; }
  UInt32 GetChangeCounter() const override { return m_change_counter; }
  UInt32 NextTableNumber() override { return m_table_counter++; }
  iListManager* GetListManager() override;
  // Both managers are made on first request; the const forms answer null
  // until then. The tracked-change manager hears of removed and copied
  // elements from then on.
  iTrackChangesManager* GetTrackChangesManager() override;
  const iTrackChangesManager* GetTrackChangesManager() const override;
  iCommentManager* GetCommentManager() override;
  const iCommentManager* GetCommentManager() const override;
  SimpleTrackChangesManager& TrackChanges();
  // The pagination description paginations start from; the document's
  // sections keep their own descriptions in it (serialized with them).
  PaginationDescription* GetPaginationDescription() override { return m_description.get(); }
  void NotifyElementDestroyed(iContentElement* element) override;
  void NotifyElementCopied(const iContentElement* source, iContentElement* copy) override;
  void NotifyElementUnlinked(iContentElement* element) override;
  // Resource records (ResourceRecord*): the first added one whose key is
  // `key`, unmarked or marked; none for no key. The document keeps the
  // pointers, not the records.
  void* FindResourceRecord(const void* key) override { return FindRecord(key, false); }
  void* FindMarkedResourceRecord(const void* key) override { return FindRecord(key, true); }
  void AddResourceRecord(void* record) override;
  iResourceProvider* GetResourceProvider() override { return this; }

  SimpleGroup& GetRootGroup() noexcept { return *m_root; }
  // A group made with the document and attached to nothing.
  SimpleGroup& GetSpareGroup() noexcept { return *m_spare; }
  // A paragraph at the end of the current section with a style built from
  // `style` (none: the manager's default paragraph style).
  SimpleParagraph* AddParagraph(const iParagraphStyle* style = nullptr);
  // The same, inserted before `anchor` in its container (none: at the end
  // of the current section).
  SimpleParagraph* InsertParagraph(iContentElement* anchor, const iParagraphStyle* style = nullptr);
  // A table at the end of the current section in the document style.
  SimpleTable* AddTable();
  // The style everything in the document inherits: the style manager's
  // default paragraph style.
  const iParagraphStyle& GetDocumentStyle() const;
  DocumentSection* GetCurrentSection() noexcept { return m_current; }
  DocumentSection* AddSection();
  // The continuous section after the body, made once.
  DocumentSection* GetTrailingSection();
  DocumentSection* PeekTrailingSection() noexcept { return m_trailing; }

  SimplePaginationOptions& GetPaginationOptions() noexcept { return m_options; }
  const SimplePaginationOptions& GetPaginationOptions() const noexcept { return m_options; }
  void SetOptionsFloat(float level) noexcept { m_options.SetCompatibilityLevel(level); }
  float GetOptionsFloat() const noexcept { return m_options.GetCompatibilityLevel(); }

  void BeginModeOne() noexcept { m_mode = 1; }
  void EndModeOne() noexcept { if (m_mode == 1) m_mode = 0; }
  void BeginModeTwo() noexcept { m_mode = 2; }
  void EndModeTwo() noexcept { if (m_mode == 2) m_mode = 0; }
  void BeginModeThree() noexcept { m_mode = 3; }
  void EndModeThree() noexcept { if (m_mode == 3) m_mode = 0; }
  Int32 DocumentMode() const noexcept { return m_mode; }

  // The language of the document style (its locale), which paginations
  // announce before the first page.
  void SetLanguage(const StringRef& language);
  StringRef GetLanguage() const;
  // The document's metadata (empty at first); a pagination writes its JSON
  // text before the first page when it is not empty.
  Common::WorkerVar& GetMetadata() noexcept { return m_metadata; }
  const Common::WorkerVar& GetMetadata() const noexcept { return m_metadata; }
  // Named texts of the document: a second set replaces the first.
  void SetVariable(const std::string& key, const std::string& value) { m_variables[key] = value; }
  bool GetVariable(const std::string& key, std::string& value) const;
  void SetTracePath(const std::string& path) { m_trace_path = path; }
  const std::string& GetTracePath() const noexcept { return m_trace_path; }

  // In inches.
  void SetDocumentPageSize(double width, double height);
  void SetDocumentMargins(double left, double top, double right, double bottom);

  // What every page shows behind its content (drawn when the page starts):
  // the page colour (ARGB, 0 for none) or, when set, the page fill (a
  // gradient as the output fills with it) over the whole page; with
  // neither, the recorded page background.
  // SetPageFill copies the gradient; a second call keeps the one record and
  // replaces its kind, points and stops.
  void SetPageFill(const Gradient& fill);
  bool HasPageFill() const noexcept { return m_page_fill != nullptr; }
  const Gradient* GetPageFill() const noexcept { return m_page_fill.get(); }
  void SetPageColor(UInt32 argb) noexcept { m_page_color = argb; }
  UInt32 GetPageColor() const noexcept { return m_page_color; }
  // Empties the page background (made on first use) and lets `source`
  // record its drawing into it.
  void RecordPageBackground(iPageBackgroundSource& source);
  bool HasPageBackground() const noexcept { return m_page_background != nullptr; }
  const BasicContentBuffer* GetPageBackground() const noexcept { return m_page_background.get(); }

  // Built-in data the program carries for layout: the box and the packed
  // font library's containers, and the layout resources hyphenation reads
  // (BuiltInData.h). Every document starts with the built-in blocks;
  // SetFontData takes the two font blocks from an options record.
  StringRef GetPackedFontData() const noexcept { return m_packed_fonts; }
  StringRef GetBoxFontData() const noexcept { return m_box_fonts; }
  StringRef GetThirdData() const noexcept { return m_layout_resources; }
  bool LacksFontData() const noexcept { return m_box_fonts.empty() && m_packed_fonts.empty(); }
  void SetFontData(const SimplePaginationOptions& options) noexcept {
    m_packed_fonts = options.GetPackedFontData();
    m_box_fonts = options.GetBoxFontData();
  }
  // Options that are the defaults but for the document's two font blocks:
  // what paginations made without options of their own start from.
  SimplePaginationOptions GetDefaultPaginationOptions() const;

  // Marks `count` elements drawn at random (seeded by `seed`; the same seed
  // marks the same elements) as changed since layout last looked, as if
  // they had been edited. Nothing for a count of 0 or an empty tree.
  void MutateRandomly(UInt32 seed, UInt32 count);

  void AddResourceChangeListener(iResourceChangeListener* listener) { m_listeners.push_back(listener); }
  void RemoveResourceChangeListener(iResourceChangeListener* listener);

  // The root group, then every header and footer section once.
  std::vector<const iContentElement*> CollectHeaderFooterContent() const;
  // Those, then the special footnote contents of types 0 to 2 and the
  // special endnote contents of types 0 to 2 that exist, then the content
  // of each comment (when the comment manager exists): every content root.
  std::vector<const iContentElement*> CollectAuxiliaryContent() const;

  // The document's special note contents, one of each type 0 to 2 for
  // footnotes and for endnotes; type 0 of the footnotes is the separator
  // that opens every footnote area that does not continue earlier notes.
  // The first two make the content on first use; the getters answer null
  // for content never made. Other types fail "type >= 0 && type < 3".
  SimpleGroup* SpecialFootnoteContent(Int32 type) { return SpecialContent(0, type, true); }
  SimpleGroup* SpecialEndnoteContent(Int32 type) { return SpecialContent(1, type, true); }
  const SimpleGroup* GetSpecialFootnoteContent(Int32 type) const {
    return const_cast<SimpleFlowDocument*>(this)->SpecialContent(0, type, false);
  }
  const SimpleGroup* GetSpecialEndnoteContent(Int32 type) const {
    return const_cast<SimpleFlowDocument*>(this)->SpecialContent(1, type, false);
  }
  // Throws BadDocumentException "broken flow doc" with the joined messages
  // of the first content root that fails its check.
  void Validate() const;

  std::unique_ptr<SimplePagination> CreatePagination(const PaginationDescription& description,
                                                     iContentHandler& output, RunInformation* run_info);
  std::unique_ptr<SimplePagination> CreatePagination(const PaginationDescription& description,
                                                     iContentHandler& output, RunInformation* run_info,
                                                     const SimplePaginationOptions& options);
  // The run context, made on first request: paginations made without run
  // information of their own report their messages into its sink.
  FlowRunContext& GetRunContext();
  // The run information of that context.
  RunInformation& GetRunInfo();
  // Every page; answers true.
  bool PaginateAll(const PaginationDescription& description, iContentHandler& output, RunInformation* run_info);
  bool PaginateWithSection(const SimpleSectionDescription& section, iContentHandler& output, RunInformation* run_info);

  // `text` set as one line in `style`, in units: the height above the
  // baseline, the depth below it (neither below 0) and the advance width;
  // measured with the faces a glyph-drawing pagination of the document
  // takes. The last measurement is kept: the same text in an equal style
  // is answered without measuring again.
  struct TextExtent {
    Int32 above = 0;
    Int32 below = 0;
    Int32 width = 0;
  };
  TextExtent MeasureText(StringRef text, const iTextStyle& style);
  // Lays `element` out in a room of `width` by `height` units (as the
  // first content of a page) without writing it anywhere; answers where
  // its drawn content reaches: its left and right edge, 0 and the height
  // it takes. Nothing of the measurement stays.
  PaddingX4 MeasureElement(const iContentElement& element, Int32 width, Int32 height);
  // Measurements take `context` (not owned) instead of the document's own
  // from now on; null goes back to the document's. The kept measurement
  // is dropped either way. A pagination's context is given between pages.
  void SetMeasuringContext(PaginationContext* context);
  // Texts measured so far (answers from the kept measurement not counted).
  UInt64 MeasuredTextCount() const noexcept { return m_measure_count; }

  // The element tree under "Document" and the named styles under "Styles",
  // through a serializer that stores each repeated record once.
  void DumpDocument(Common::KeyValueSerializerBase& output) const;

  // Registers an embedded font (see EmbeddedFontTable); answers the data,
  // or null when it came without data.
  std::shared_ptr<const std::string> RegisterEmbeddedFont(const StringRef& name, bool bold, bool italic,
                                                          std::shared_ptr<const std::string> data);
  const EmbeddedFontTable& GetEmbeddedFonts() const noexcept { return *m_embedded_fonts; }
  // The data registered for a family and style; null when none was.
  std::shared_ptr<const std::string> FindRegisteredFont(const StringRef& family, bool bold, bool italic) const;
  // The same data as bytes and length, not shared: empty when none.
  StringRef FindRegisteredFontHandle(const StringRef& family, bool bold, bool italic) const;
  // The same three by a font request: its family, bold for a weight of 700
  // or more, and its italic flag.
  std::shared_ptr<const std::string> RegisterEmbeddedFontByRequest(const FontSupport::FontRequest& request,
                                                                   std::shared_ptr<const std::string> data);
  std::shared_ptr<const std::string> FindRegisteredFontByRequest(const FontSupport::FontRequest& request) const;
  StringRef FindRegisteredFontHandleByRequest(const FontSupport::FontRequest& request) const;
  // Every registered key (lower-cased family, style bits) with its entry,
  // in key order.
  struct RegisteredFont {
    std::string family;
    UInt32 style = 0;
    std::vector<std::string> names;
    std::shared_ptr<const std::string> data;
  };
  std::vector<RegisteredFont> ListRegisteredFonts() const;
  // Which fonts the document's text uses and which characters its
  // embedded fonts miss; `faces` may be null (a library is made).
  std::shared_ptr<FontReport> BuildFontReport(FT::FreeTypeLibrary* faces);

  // Paginations alive over this document (they must end first).
  Int32 LivePaginations() const noexcept { return m_live_paginations; }
  void NotePaginationMade() noexcept { ++m_live_paginations; }
  void NotePaginationEnded() noexcept { --m_live_paginations; }

 private:
  SimpleGroup* SpecialContent(Int32 kind, Int32 type, bool make);
  // The context MeasureText lays text out with, made on first use.
  PaginationContext& MeasuringContext();
  void* FindRecord(const void* key, bool marked) const;

  Mallocator& m_allocator;
  std::unique_ptr<FrugalStyleManager> m_style_manager;
  // After the style manager (its styles outlive the lists), before the
  // content (list items give their numbering back as paragraphs go).
  std::unique_ptr<SimpleListManager> m_list_manager;
  std::unique_ptr<PaginationDescription> m_description;
  SimplePaginationOptions m_options;
  std::unique_ptr<SimpleGroup> m_spare;
  std::unique_ptr<SimpleGroup> m_root;
  // Footnotes [0] and endnotes [1], types 0 to 2; they go before the root.
  std::unique_ptr<SimpleReference> m_special_notes[2][3];
  DocumentSection* m_current = nullptr;
  DocumentSection* m_trailing = nullptr;
  std::map<UInt32, std::shared_ptr<SharedResource>> m_resources;
  std::map<const iContentElement*, UInt32> m_numbers;
  std::vector<iResourceChangeListener*> m_listeners;
  std::unique_ptr<FlowRunContext> m_run_context;
  std::unique_ptr<SimpleTrackChangesManager> m_track_changes;
  std::unique_ptr<SimpleCommentManager> m_comments;
  UInt32 m_counter_a = 1;
  UInt32 m_counter_b = 0;
  UInt32 m_change_counter = 0;
  UInt32 m_table_counter = 0;
  Int32 m_mode = 0;
  Int32 m_live_paginations = 0;
  UInt32 m_page_color = 0;
  std::unique_ptr<Gradient> m_page_fill;
  std::unique_ptr<BasicContentBuffer> m_page_background;
  std::unique_ptr<EmbeddedFontTable> m_embedded_fonts;
  StringRef m_packed_fonts;
  StringRef m_box_fonts;
  StringRef m_layout_resources;
  Common::WorkerVar m_metadata;
  std::map<std::string, std::string> m_variables;
  // What MeasureText measures with and keeps; the context goes first.
  std::unique_ptr<PaginationContext> m_measuring;
  PaginationContext* m_measuring_override = nullptr;
  std::string m_measured_text;
  std::unique_ptr<iTextStyle> m_measured_style;
  TextExtent m_measured;
  UInt64 m_measure_count = 0;
  std::string m_trace_path;
  std::vector<ResourceRecord*> m_resource_records;
};

// The document factory: a new empty document over `description` (none
// gives the default one).
std::unique_ptr<SimpleFlowDocument> CreateFlowDocument(std::unique_ptr<PaginationDescription> description = nullptr);

}  // namespace Layout
}  // namespace zel
