// One run over a flow document that yields one page per call: the page
// size and header and footer from the section, the body in sections and
// columns with floats and footnotes, and the page written to the content
// handler between its "<<&Header:" and "<<&Footer:" markers.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/LayoutBookkeeping.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/PaginationStateRecord.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseStream.h"
#include "Layout/FlowOutput/FontReplacingContentStream.h"

namespace zel {
namespace Layout {

class SimpleFlowDocument;

class iComment;

// Listens to its document (once its page cache is enabled): a removed
// section that the body lays out ends the run. As a font provider it
// answers with the faces of its context's provider chain.
class SimplePagination final : public FontSupport::iFontProvider,
                               public iResourceChangeListener,
                               public iColumnNotePlacer {
 public:
  // Pages in one run beyond which pagination stops with an error.
  static constexpr Int32 kDefaultPageLimit = 1 << 20;
  // Attempts at one page, header or footer. The float manager decides
  // when a page is placed again and bounds its retries over the whole
  // pagination, so a page never reaches this; it only keeps a placement
  // that keeps asking for itself from running on.
  static constexpr Int32 kMaxAttempts = FloatManager::kRetryLimit + 2;

  SimplePagination(SimpleFlowDocument& document, const PaginationDescription& description, iContentHandler& output,
                   RunInformation* run_info, const SimplePaginationOptions& options);
  ~SimplePagination() override;
  SimplePagination(const SimplePagination&) = delete;
  SimplePagination& operator=(const SimplePagination&) = delete;

  // Places the next page; false (writing nothing) once the document is done.
  bool PaginateNextPage();
  bool IsFinished() const noexcept { return m_body == nullptr; }
  // Forgets the body; tells the output the document ended when it was not
  // told yet.
  Int32 Finish();
  void Restart();

  void SetPageCountValue(Int32 n) noexcept { m_context.SetPageCountValue(n); }
  void SetSectionPageCount(Int32 n) noexcept { m_context.SetSectionPageCount(n); }
  Int32 GetPageCounter() const noexcept { return m_context.PageCounter(); }
  void SetPageLimit(Int32 n) noexcept { m_page_limit = n; }
  // Lines measured with real faces (the document's embedded fonts, then the
  // system's) and drawn as glyph runs; before the first page.
  void EnableGlyphOutput();
  // The font-provider face: a face from the context's chain, no provider
  // excluded (size in 1/64 pt; `setting` is passed on to the providers).
  std::shared_ptr<FT::FreeTypeFace> FindFontFace(const FontSupport::FontRequest& request, UInt32 size,
                                                 UInt32 setting);
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32 size,
                                            UInt32 setting) override {
    return FindFontFace(request, size, setting);
  }
  StringRef GetName() const override { return StringRef("SimplePaginationAggregatedProvider"); }
  // The provider joins the context's chain.
  void AddFontProvider(std::shared_ptr<FontSupport::iFontProvider> provider);
  // Fetches fonts no other provider has from the web-font server at `url`:
  // the chain's web-font provider takes it, or one is made over the chain's
  // cached provider (after EnableGlyphOutput, which fills the chain).
  void AddWebFontSource(const StringRef& url) { m_context.Fonts().SetWebFontUrl(url); }
  // The face library of the context (set once glyph output is on).
  const std::shared_ptr<FT::FreeTypeLibrary>& GetFontLibrary() const noexcept { return m_context.FontLibrary(); }
  // Pages go out through a font-replacing stream around the output: fonts
  // whose face cannot show the requested characters are replaced with a
  // face from the font chain's providers (refilled before every page).
  // With `keep_uncovered`, characters no replacement shows are drawn with
  // the font as received instead of being left out. A second call keeps
  // the stream and its setting. Either way a web-font provider standing
  // before the chain's box font library changes places with it.
  void EnableFontReplacement(bool keep_uncovered);
  // Pages go to `output` from now on (through a new font-replacing stream
  // with the old one's setting when there was one).
  void SetOutput(iContentHandler& output);
  FontReplacingContentStream* FontReplacingOutput() noexcept { return m_font_replacing.get(); }
  // The document's trace path, handed over when the pagination is made.
  void AcceptTracePath(const std::string& path) { m_trace_path = path; }
  const std::string& TracePath() const noexcept { return m_trace_path; }

  // Makes the page cache (a previous one goes) and registers it and this
  // pagination with the document as listeners.
  void EnablePageCache();
  Int32 RewindToPage(Int32 page_num);
  bool IsCurrentPageCached() const;
  Int32 FirstUncachedPage() const;
  void DropCachedPage(Int32 k);
  PaginationStateRecord* PageCache() noexcept { return m_state_record.get(); }

  PaginationContext& Context() noexcept { return m_context; }
  // The document element the body lays out; before the first page (and
  // after the last) the root group's first child.
  const iContentElement* GetCurrentSource() const;
  // Whether the reference targets this run placed land on the pages an
  // earlier run (before a Restart) placed them on.
  bool ReferencesSettled() const { return m_context.ReferencesSettled(); }

  // iResourceChangeListener: only removed sections matter.
  void OnElementDestroyed(iContentElement*) override {}
  void OnElementCopied(const iContentElement*, iContentElement*) override {}
  void OnElementUnlinked(iContentElement* element) override;
  // iColumnNotePlacer: the column takes the place of the page body in the
  // footnote rounds, its content that of the body and the notes an
  // earlier column left that of the notes carried from the last page.
  bool PlaceColumnWithFootnotes(const PlacementRecord& column, iMutableElement*& content,
                                std::vector<iMutableElement*>& pending, const ContentPlacer& place,
                                PageContentBuffer& out) override;

  // Pages each section has placed, by section ordinal, once it ended.
  const std::vector<Int32>& SectionPageCounts() const noexcept { return m_section_counts.Counts(); }

 private:
  MutableSection* Body() const;
  // What a run announces before its first page: the document's language
  // and metadata, and in mode 1 every comment.
  void WriteRunMarkers();
  // In mode 3, the comment the context names, with its area mark.
  void WritePageCommentMarker();
  void PlacePageContent(const SimpleSectionDescription& page);
  // Whether the section's page border is drawn on the page it places now
  // (`first` on its first page).
  bool PageBorderApplies(const DocumentSection& section, bool first) const;
  // The room a header or footer is placed in, and whether what it takes
  // beyond its margin is taken off the body.
  struct HeaderFooterRoom {
    Int32 height = 0;
    bool pushes_body = true;
  };
  void PlaceNoteSeparator(PlacementRecord& record);
  // `own` is the description the header or footer is laid out by.
  HeaderFooterRoom RoomFor(const SimpleSectionDescription& own, Int32 page_height, Int32 body_height,
                           Int32 distance) const;
  struct PlacementFrame;
  // Where a footer's content stood in one placement and how tall it was.
  struct FooterPlacement {
    Int32 top = 0;
    Int32 extent = 0;
  };
  // One placement of the header or footer under the frame's label, laid
  // out by `own` (its description as the page gives it) from `y` down; a
  // footer's box is reported in `footer_box`.
  Int32 PlaceHeaderFooter(const PlacementFrame& frame, const DocumentSection* source,
                          const SimpleSectionDescription& own, bool footer, Int32 y, Int32 height,
                          PageContentBuffer& out, FooterPlacement* footer_box = nullptr);
  // The body in sections with the footnote area at the bottom of the area.
  void PlaceBodyContentWithFootnotes(const PlacementRecord& area, PageContentBuffer& out);
  // When the body has ended with notes or floats left, an empty section
  // becomes the body and carries them on to the next page.
  void CarryPastBodyEnd();
  // Sections that start on this page; answers the bottom of what was used.
  Int32 PlaceBodyContent(const PlacementRecord& area, PageContentBuffer& out);
  // Lays out the carried notes and the notes of `references` into `room`
  // units at `y`; the rest becomes `rest`. Each note's content starts with
  // its number made current. Answers the height used. In a
  // section of several columns the notes fill columns of their own; to
  // `measure` is to answer the height at which they balance over them.
  struct PlacedNoteReference {
    const iReference* reference = nullptr;
    Int32 number = 0;  // the footnote number the reference took
  };
  // `separator` opens the area with the separator; `opening` (drawn where
  // it stands, `start` tall) is what the area holds already: a replayed
  // continuation.
  Int32 PlaceNotes(const std::vector<iMutableElement*>& carried, const std::vector<PlacedNoteReference>& references,
                   Int32 x, Int32 y, Int32 width, Int32 room, PageContentBuffer& out,
                   std::vector<iMutableElement*>& rest, bool measure, bool separator,
                   const PageContentBuffer* opening, Int32 start);
  // The section whose columns the note area takes: null for one column.
  const DocumentSection* NoteColumnsSection() const;
  // The columns of the note area: none for a single column.
  std::vector<ResolvedColumn> NoteColumns(Int32 width) const;
  bool HasNoteSeparatorContent() const;
  // The footnote step's view of the page body (the .cpp defines it).
  class NoteAreaHost;
  friend class NoteAreaHost;
  const DocumentSection* NextBodySection(const DocumentSection* section);
  // The laid-out section of `source`; a body section is counted as started,
  // and its start records the page count left pending by `ended`, the
  // body section that ended just before it.
  MutableSection* MakeSection(const DocumentSection* source, bool body, const DocumentSection* ended = nullptr);
  // Records the page count left pending into the entry of `ended`.
  void RecordEndedSectionCount(const DocumentSection* ended);
  // What placing the body changes besides the laid-out elements: the
  // sections started and the page counts of those that ended. An attempt
  // that is undone restores it with the body.
  struct SectionProgress {
    std::set<const DocumentSection*> started;
    std::map<const DocumentSection*, UInt32> ordinals;
    SectionCounts counts;
    const DocumentSection* last_body = nullptr;
  };
  SectionProgress SaveSectionProgress() const;
  void RestoreSectionProgress(const SectionProgress& progress);
  // What a placement changes besides the content it writes, taken when the
  // checkpoint is made and put back by Restore as often as asked: copies of
  // the body and of the notes carried (pinned while the checkpoint lives;
  // none for a header or footer), the floats (when asked), the context's
  // counters and the section progress.
  class PlacementCheckpoint {
   public:
    enum Scope : UInt8 { kWithBody, kStateOnly };
    PlacementCheckpoint(SimplePagination& p, Scope scope, bool floats);
    ~PlacementCheckpoint();
    PlacementCheckpoint(const PlacementCheckpoint&) = delete;
    PlacementCheckpoint& operator=(const PlacementCheckpoint&) = delete;
    // Undoes what was placed since: the body chain placed goes back to its
    // pools and body and notes are copied again from the checkpoint's.
    void Restore();
    // The counters alone.
    void RestoreCounters();
    bool HasBody() const noexcept { return m_body != nullptr; }
    // The floats as taken (the checkpoint must have taken them).
    const FloatManager::State& SavedFloats() const;

   private:
    SimplePagination& m_p;
    const Scope m_scope;
    iMutableElement* m_body = nullptr;
    std::vector<iMutableElement*> m_notes;
    std::optional<FloatManager::State> m_floats;
    PaginationContext::Counters m_counters;
    SectionProgress m_progress;
    size_t m_pins = 0;
  };
  // One placement of a page body, a header or a footer: the label its
  // content is bracketed by in the output (empty for the body), the
  // checkpoint of its start (a page placed again starts from it), the one
  // each further attempt starts from, and the attempts made.
  struct PlacementFrame {
    PlacementFrame(SimplePagination& p, std::string label, PlacementCheckpoint::Scope scope, bool floats)
        : label(std::move(label)), start(p, scope, floats) {}
    // The checkpoint attempts restart from, taken now.
    PlacementCheckpoint& TakeAttemptCheckpoint(SimplePagination& p, PlacementCheckpoint::Scope scope) {
      attempt.emplace(p, scope, true);
      return *attempt;
    }
    std::string label;
    PlacementCheckpoint start;
    std::optional<PlacementCheckpoint> attempt;
    Int32 attempts = 0;
  };
  void KeepRoots();
  // Places the floats the previous page deferred at the top of the body;
  // answers whether any drew something.
  bool PlaceCarriedFloats(const PlacementRecord& area, PageContentBuffer& out);
  // Places a section's page floating box over what the body placed.
  void PlacePageFloatingBox(const SimpleFloatingBox& box, const PlacementRecord& area, PageContentBuffer& out);
  static void MarkRoots(void* self) { static_cast<SimplePagination*>(self)->KeepRoots(); }

  // Where pages are written: the font-replacing stream once there is one.
  iContentHandler& Output() noexcept {
    return m_font_replacing ? static_cast<iContentHandler&>(*m_font_replacing) : *m_output;
  }

  SimpleFlowDocument& m_document;
  const PaginationDescription& m_description;
  iContentHandler* m_output;
  std::unique_ptr<FontReplacingContentStream> m_font_replacing;
  std::string m_trace_path;
  RunInformation* m_run_info;
  PaginationContext m_context;
  // The store of the content blocks pages are written through.
  PromiseStream m_page_blocks{nullptr, &m_context};
  iMutableElement* m_body = nullptr;
  std::vector<iMutableElement*> m_notes;  // footnote content carried to the next page
  std::unique_ptr<PaginationStateRecord> m_state_record;
  std::set<const DocumentSection*> m_started_sections;
  std::map<const DocumentSection*, UInt32> m_section_ordinals;
  // The pages each section placed, by section ordinal.
  SectionCounts m_section_counts;
  const DocumentSection* m_last_body_section = nullptr;
  Int32 m_page_limit = kDefaultPageLimit;
  // The page held only notes carried from the last one.
  bool m_notes_only_page = false;
  // The last footnote placement showed notes at the bottom of its area.
  bool m_notes_shown = false;
  // While set, a one-column note layout stops once the last note's first
  // paragraph has placed the lines it must show at an area's end, and
  // tells how far down the area they end: the room in which every note
  // would start.
  struct NoteStartProbe {
    bool reached = false;
    Int32 used = 0;
  };
  NoteStartProbe* m_note_probe = nullptr;
  // While a column is placed with its notes: what places its content in
  // the body's stead.
  const ContentPlacer* m_column_body = nullptr;
  bool m_first_call = true;
  bool m_end_pending = true;
  // A border drawn once in a pagination was drawn, on this page.
  bool m_page_border_drawn = false;
  Int32 m_page_border_page = 0;
  bool m_listening = false;
};

// The "{{comment}}" marker of a comment: its record in JSON with its body
// as XHTML ("rich_text", what the writer's annotations take) and as plain
// text; none writes nothing and answers false.
std::string CommentRichText(const iComment& comment);
bool WriteCommentMarker(const iComment* comment, iContentHandler& out);

}  // namespace Layout
}  // namespace zel
