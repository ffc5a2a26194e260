#include "Layout/FlowDocument/impl/SimplePagination.h"

#include "Layout/FlowDocument/NumberLabels.h"

#include "Layout/FlowDocument/impl/EmbeddedFontTable.h"

#include <algorithm>
#include <optional>

#include "Common/JsonSerializer.h"
#include "Layout/FlowDocument/Comments.h"
#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/TextRun.h"
#include "Layout/FlowDocument/impl/CommentRichText.h"
#include "Layout/FlowDocument/MarkupBuilder.h"
#include "Layout/FlowDocument/RC/CommentRecord.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/FooterBox.h"
#include "Layout/FlowDocument/impl/LaidOutParagraph.h"
#include "Layout/FlowDocument/impl/PageContentFlush.h"
#include "Layout/FlowDocument/impl/PageStart.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowOutput/FootnoteAreaStep.h"
#include "Layout/FlowOutput/PlacementSupport.h"
#include "Layout/Util/OutputHelpers.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kDriverSource = "Layout/FlowDocument/impl/SimpleFlowDocument";
constexpr const char* kPageSource = "Layout/FlowDocument/impl/SimplePagination";

std::string Label(const char* head, Int32 page) { return std::string(head) + std::to_string(page) + ":>>"; }

bool IsHidden(const iContentElement* e) {
  return (e->Flags() & (ElementFlags::kSkipped | ElementFlags::kHidden)) != 0;
}

// Units of a description's length in points, bounded.
Int32 Units(double points) { return LengthToUnits(points); }
Int32 ClampUnits(Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); }

// What the page start reads and sets: the page region (right across, down
// along the flow), the page counter and the document's page background.
// Page placement lays its areas out from the section description and
// resets the float state itself, so the region stays with the page start.
class PageStartView final : public iPageStartContext {
 public:
  PageStartView(const SimpleFlowDocument& document, const PaginationContext& context) noexcept
      : m_document(document), m_context(context) {}
  Int32* RegionExtents() override { return m_extents; }
  Int32* RegionInsets() override { return m_insets; }
  UInt8 AcrossDirection() const override { return 2; }
  UInt8 FlowDirection() const override { return 3; }
  void ResetPlacementForNewPage() override {}
  UInt32 PageCounter() const override { return static_cast<UInt32>(m_context.PageCounter()); }
  UInt32 BackgroundColor() const override { return m_document.GetPageColor(); }
  const Gradient* BackgroundGradient() const override { return m_document.GetPageFill(); }
  bool HasBackgroundDrawing() const override { return m_document.HasPageBackground(); }
  void DrawBackgroundDrawing(iContentHandler& output) override { m_document.GetPageBackground()->Replay(output); }

 private:
  const SimpleFlowDocument& m_document;
  const PaginationContext& m_context;
  Int32 m_extents[4] = {0, 0, 0, 0};
  Int32 m_insets[4] = {0, 0, 0, 0};
};
}  // namespace

SimplePagination::SimplePagination(SimpleFlowDocument& document, const PaginationDescription& description,
                                   iContentHandler& output, RunInformation* run_info,
                                   const SimplePaginationOptions& options)
    : m_document(document),
      m_description(description),
      m_output(&output),
      m_run_info(run_info),
      m_context(&document, &description, options, document.DocumentMode(), run_info) {
  m_context.SetRootMarker(&SimplePagination::MarkRoots, this);
  m_context.SetDocumentRoots([&document] { return document.CollectAuxiliaryContent(); });
  m_context.SetColumnNotes(this);
  m_document.NotePaginationMade();
}

SimplePagination::~SimplePagination() {
  // A run that ran out of content without saying so (a page cache kept the
  // last page from ending it, or no section was there to lay out) still
  // tells its output that the document ended, once.
  if (!m_first_call && m_body == nullptr && m_end_pending) {
    m_end_pending = false;
    try {
      Output().EndDocument();
    } catch (...) {
      // An output that fails here has nothing left to end.
    }
  }
  if (m_listening) m_document.RemoveResourceChangeListener(this);
  // The cache and the body live in the pools the context destroys.
  m_state_record.reset();
  m_document.NotePaginationEnded();
}

namespace {

// The comment's content into the writer: a paragraph for each paragraph,
// a span for each text run; other elements give nothing.
void WriteCommentBody(const iComment& comment, CommentRichTextWriter& writer) {
  SimpleGroup* content = comment.Content();
  if (content == nullptr) return;
  bool opened = false;
  for (ElementIterator it(content, 0); !it.Empty(); it.Advance()) {
    iContentElement* e = it.Current();
    const TypeMaskBits mask = e->TypeMask();
    if (IsOfKind(mask, TypeMask::kParagraphKind)) {
      writer.BeginParagraph();
      opened = true;
      continue;
    }
    const auto* run = IsOfKind(mask, TypeMask::kTextRun) ? dynamic_cast<const iTextRun*>(e) : nullptr;
    if (run == nullptr) continue;
    if (!opened) writer.BeginParagraph();
    opened = true;
    CommentRunStyle style;
    if (const iTextStyle* text = run->TextStyle()) {
      style.color = text->GetColor().argb;
      style.family = text->GetFontFace().ToStdString();
      style.size = text->GetFontSize();
      style.bold = text->GetBold();
      style.italic = text->GetItalic();
      style.underline = text->GetUnderlineStyle();
    }
    const StringRef t = run->Text();
    writer.AddRun(std::string(t.Data() != nullptr ? t.Data() : "", t.size()), style);
  }
}

}  // namespace

std::string CommentRichText(const iComment& comment) {
  if (comment.Content() == nullptr) return std::string();
  CommentRichTextWriter writer;
  WriteCommentBody(comment, writer);
  return writer.Finish();
}

bool WriteCommentMarker(const iComment* comment, iContentHandler& out) {
  if (comment == nullptr) return false;
  // The comment's own record, then its body as rich text and, collected
  // beside it by the same writer, as plain text.
  Common::JsonSerializer json(false, false, true);
  SerializeCommentRecord(*comment, json);
  const Common::WorkerVar record = Common::WorkerVar::FromJson(json.GetResult());
  CommentRichTextWriter writer;
  WriteCommentBody(*comment, writer);
  return ExportCommentSignal(record, writer, out);
}

void SimplePagination::WriteRunMarkers() {
  std::string metadata;
  if (m_document.GetMetadata().GetKind() != Common::WorkerVar::kNone) {
    FlexStringStream<0> text;
    metadata = m_document.GetMetadata().ToJson(text).ToStdString();
  }
  WriteDocumentMarkers(Output(), m_document.GetLanguage(), StringRef(metadata));
  // A document never asked for its comments has none; one that has them
  // announces them all in mode 1 when its comment setting asks for them.
  const iCommentManager* comments = static_cast<const SimpleFlowDocument&>(m_document).GetCommentManager();
  if (comments != nullptr && comments->IncludeComments() && comments->HasComments() &&
      m_context.DocumentMode() == 1)
    for (const iComment* comment : comments->Comments()) WriteCommentMarker(comment, Output());
}

void SimplePagination::WritePageCommentMarker() {
  const Int32 number = m_context.CommentNumber();
  const iCommentManager* comments = static_cast<const SimpleFlowDocument&>(m_document).GetCommentManager();
  if (comments == nullptr || !WriteCommentMarker(comments->FindComment(number), Output())) return;
  WriteCommentBox(number, IntRect{0, 0, 0, 0}, Output());
}

const iContentElement* SimplePagination::GetCurrentSource() const {
  // The source section the laid-out body stands for.
  if (const iConstElement* source = ResolveWrappedElement(m_body))
    return dynamic_cast<const iContentElement*>(source);
  return m_document.GetRootGroup().ConstFirstChild();
}

void SimplePagination::OnElementUnlinked(iContentElement* element) {
  if (element == nullptr) return;
  const auto* section = dynamic_cast<const DocumentSection*>(element);
  if (section == nullptr) {
    // Not the run's business as such, but the body must not go on into
    // freed content: a chain that continues into a removed paragraph or
    // table is cut there, and a body placing one ends the run (a rewind
    // resumes from the cache).
    if ((element->TypeMask() & 0xA000u) != 0 && Body() != nullptr &&
        CutChainAt(Body()->Content(), element) == ChainUse::kPlacing)
      m_body = nullptr;
    return;
  }
  // Nothing may point at the section once it is gone: the run ends when
  // the body lays it out, a body that goes on into it is cut there, and
  // the progress records forget it.
  if (m_body == nullptr || CutChainAt(m_body, section) == ChainUse::kPlacing) m_body = nullptr;
  m_started_sections.erase(section);
  m_section_ordinals.erase(section);
  if (m_last_body_section == section) m_last_body_section = nullptr;
  if (m_context.FirstFootnoteSection() == section) m_context.ForgetFirstFootnoteSection();
  if (m_context.PlacingSection() == section) m_context.SetPlacingSection(nullptr);
}

MutableSection* SimplePagination::Body() const { return dynamic_cast<MutableSection*>(m_body); }

void SimplePagination::KeepRoots() {
  KeepChainAlive(m_body);
  for (iMutableElement* n : m_notes) KeepChainAlive(n);
  // The page's floats, also while a table cell's own manager is current.
  for (iMutableElement* f : m_context.PageFloats().Carried()) KeepChainAlive(f);
  for (iMutableElement* f : m_context.PageFloats().Snapshot().deferred) KeepChainAlive(f);
  if (m_state_record) m_state_record->KeepAlive();
}

MutableSection* SimplePagination::MakeSection(const DocumentSection* source, bool body,
                                              const DocumentSection* ended) {
  iMutableElement* made = source->CreateMutable(nullptr, &m_context);
  auto* section = dynamic_cast<MutableSection*>(made);
  if (section == nullptr)
    throw LayoutAssertException("(m_body)", __LINE__, kPageSource, "PlaceBodyContent", "m_body");
  if (!body) return section;
  // A section restarts footnote numbers when its notes ask for it (mode 3)
  // or when no page has been numbered yet.
  if (const FootnoteEndnoteProperties* notes = source->GetFootnoteProperties())
    if (notes->GetRestartMode() == 3 || m_context.PageCounter() == 0) {
      m_context.SetFootnoteCounter(static_cast<Int32>(std::max<Int64>(INT32_MIN, Int64{notes->GetNumberingStart()} - 1)));
      m_context.RestartNumberingScope();
    }
  m_context.StartSectionCount();
  m_started_sections.insert(source);
  m_last_body_section = source;
  if (m_section_ordinals.find(source) == m_section_ordinals.end())
    m_section_ordinals.emplace(source, static_cast<UInt32>(m_section_ordinals.size()));
  if (ended != nullptr) RecordEndedSectionCount(ended);
  return section;
}

void SimplePagination::RecordEndedSectionCount(const DocumentSection* ended) {
  // The count goes to the entry of the section that ended, found by its
  // own ordinal rather than as the one before the next section's: ordinals
  // outlive a restart and a removed section, so the two need not be
  // neighbours.
  const auto at = m_section_ordinals.find(ended);
  if (at != m_section_ordinals.end()) m_section_counts.RecordSectionCount(at->second);
}

SimplePagination::SectionProgress SimplePagination::SaveSectionProgress() const {
  return SectionProgress{m_started_sections, m_section_ordinals, m_section_counts, m_last_body_section};
}

SimplePagination::PlacementCheckpoint::PlacementCheckpoint(SimplePagination& p, Scope scope, bool floats)
    : m_p(p), m_scope(scope), m_counters(p.m_context.SaveCounters()) {
  if (floats) m_floats.emplace(p.m_context.Floats().SaveState());
  if (scope != kWithBody) return;
  m_progress = p.SaveSectionProgress();
  m_body = CloneList(p.m_body);
  for (iMutableElement* n : p.m_notes) m_notes.push_back(CloneList(n));
  p.m_context.Pin(m_body);
  ++m_pins;
  for (iMutableElement* n : m_notes) p.m_context.Pin(n), ++m_pins;
}

SimplePagination::PlacementCheckpoint::~PlacementCheckpoint() {
  for (size_t i = 0; i < m_pins; ++i) m_p.m_context.Unpin();
}

void SimplePagination::PlacementCheckpoint::Restore() {
  if (m_scope == kWithBody) {
    // The chain the placement made goes back to its pools at once.
    DestroyChain(m_p.m_body);
    m_p.m_body = CloneList(m_body);
    m_p.m_notes.clear();
    for (iMutableElement* n : m_notes) m_p.m_notes.push_back(CloneList(n));
    m_p.RestoreSectionProgress(m_progress);
  }
  if (m_floats) m_p.m_context.Floats().Restore(*m_floats);
  m_p.m_context.RestoreCounters(m_counters);
}

void SimplePagination::PlacementCheckpoint::RestoreCounters() { m_p.m_context.RestoreCounters(m_counters); }

const FloatManager::State& SimplePagination::PlacementCheckpoint::SavedFloats() const {
  if (!m_floats)
    throw LayoutAssertException("(m_floats)", __LINE__, kPageSource, "SavedFloats", "m_floats");
  return *m_floats;
}

void SimplePagination::RestoreSectionProgress(const SectionProgress& progress) {
  m_started_sections = progress.started;
  m_section_ordinals = progress.ordinals;
  m_section_counts = progress.counts;
  m_last_body_section = progress.last_body;
}

const DocumentSection* SimplePagination::NextBodySection(const DocumentSection* section) {
  // Each section starts once: a chain that comes back to one ends the body.
  std::set<const iContentElement*> walked;
  for (const iContentElement* e = section != nullptr ? section->NextElement() : nullptr;
       e != nullptr && walked.insert(e).second; e = e->NextElement()) {
    const auto* next = dynamic_cast<const DocumentSection*>(e);
    if (next == nullptr || IsHidden(next) || next->HeaderFooterKind() != kBodySection) continue;
    if (m_started_sections.count(next) != 0) return nullptr;
    return next;
  }
  return nullptr;
}

std::shared_ptr<FT::FreeTypeFace> SimplePagination::FindFontFace(const FontSupport::FontRequest& request, UInt32 size,
                                                                 UInt32 setting) {
  return m_context.Fonts().GetFontFace(request, size, setting);
}

void SimplePagination::AddFontProvider(std::shared_ptr<FontSupport::iFontProvider> provider) {
  m_context.Fonts().AddFontProvider(std::move(provider));
}

void SimplePagination::EnableGlyphOutput() { m_context.EnableGlyphOutput(&m_document.GetEmbeddedFonts()); }

void SimplePagination::EnableFontReplacement(bool keep_uncovered) {
  if (!m_font_replacing) {
    m_font_replacing = std::make_unique<FontReplacingContentStream>(m_output);
    m_font_replacing->SetKeepUncovered(keep_uncovered);
  }
  m_context.Fonts().PreferBoxFontLibrary();
}

void SimplePagination::SetOutput(iContentHandler& output) {
  m_output = &output;
  if (!m_font_replacing) return;
  const bool keep_uncovered = m_font_replacing->KeepsUncovered();
  m_font_replacing.reset();
  EnableFontReplacement(keep_uncovered);
}

bool SimplePagination::PaginateNextPage() {
  m_context.NoteDocumentChanges();
  if (m_first_call) {
    m_first_call = false;
    Output().BeginDocument();
    WriteRunMarkers();
    m_body = nullptr;
    m_context.SetDisplayPageNumber(0);  // no page shown yet
    std::set<const iContentElement*> walked;
    for (const iContentElement* e = m_document.GetRootGroup().ConstFirstChild();
         e != nullptr && walked.insert(e).second; e = e->NextElement()) {
      const auto* section = dynamic_cast<const DocumentSection*>(e);
      if (section == nullptr || IsHidden(section)) continue;
      MutableSection* made = MakeSection(section, true);
      m_body = made;
      // The first section starts on the first page whatever its break
      // kind; its start still sets the parity switch.
      const Int32 kind = section->GetPageBreakType();
      const bool keep_parity = m_context.Options().GetKeepPageNumberParity();
      NextPageNumber(kind >= 1 && kind <= 5 ? kind : 1, 0, keep_parity, made->Description().GetFirstPageNumber(),
                     m_context.ParitySwitch());
      made->SetFirstPage(1, kind, 0);
      break;
    }
    m_context.SetPageCounter(1);
    if (m_state_record) m_state_record->Store(1, m_body, m_notes, m_context);
  }
  if (IsFinished()) return false;
  if (m_font_replacing) {
    // The chain may have changed since the last page.
    m_font_replacing->ClearFontProviders();
    for (const auto& provider : m_context.Fonts().Providers())
      if (provider && FontReplacingContentStream::OffersReplacements(*provider))
        m_font_replacing->AddFontProvider(provider.get());
  }

  const Int32 expected = m_description.GetExpectedNumPages();
  MutableSection* body = Body();
  const SimpleSectionDescription& page_description = body->Description();
  const Int32 page = m_context.PageCounter();
  // The page is timed until this call returns or fails.
  Common::RunProfiler::Scope timed(&m_context.Profiler(), RunInformation::kPageBucket);
  if (page > m_page_limit)
    throw LayoutException("(page <= m_page_limit)", __LINE__, kDriverSource, "PaginateNextPage",
                          "Pagination has produced too many pages, something is likely wrong");
  PageStartView start(m_document, m_context);
  const PageSectionSize page_size{page_description.GetPageWidth(), page_description.GetPageHeight()};
  const PageEnder page_ender(page_size, Output(), start);
  if (!(static_cast<Int64>(page_ender.m_actual_page_num) <= body->ActualPageNum()))
    throw LayoutAssertException("(page_ender.m_actual_page_num <= m_body->ActualPageNum())", 888, kDriverSource,
                                "PaginateNextPage", "page_ender.m_actual_page_num <= m_body->ActualPageNum()");
  if (m_context.DocumentMode() == 3) WritePageCommentMarker();

  PlacePageContent(page_description);

  const std::string footer_label = Label("<<&Footer:", page);
  Output().BeginStructure(TextView(footer_label.data(), static_cast<UInt32>(footer_label.size())));
  Output().EndStructure(TextView(footer_label.data(), static_cast<UInt32>(footer_label.size())));
  Output().EndPage();
  m_context.SetPageCounter(page + 1);

  if (expected != 0 && m_run_info != nullptr) {
    double p = m_run_info->progress + (m_run_info->range_end - m_run_info->range_start) / expected;
    p = std::min(p, m_run_info->range_end - m_run_info->range_start);
    m_run_info->progress = std::max(p, 0.0);
  }
  if (expected != 0 && static_cast<Int64>(page) + 1 == 4 * static_cast<Int64>(expected) + 16 && m_run_info != nullptr &&
      m_run_info->sink != nullptr)
    m_run_info->sink->Log(3, 926, kDriverSource, "Pagination has produced too many pages, something is likely wrong");

  if (m_body != nullptr || m_state_record) {
    if (m_state_record) m_state_record->Store(page + 1, m_body, m_notes, m_context);
    m_context.Collect();
  } else if (m_end_pending) {
    m_end_pending = false;
    Output().EndDocument();
  }
  Output().OnFlush();
  return true;
}

Int32 SimplePagination::Finish() {
  m_body = nullptr;
  m_notes.clear();
  if (m_end_pending) {
    m_end_pending = false;
    Output().EndDocument();
  }
  return 0;
}

void SimplePagination::Restart() {
  m_body = nullptr;
  m_page_border_drawn = false;
  m_notes.clear();
  m_end_pending = true;
  m_first_call = true;
  m_started_sections.clear();
  m_context.SetPageCounter(0);
  m_context.SetCommentNumber(0);
  m_context.StartNewRunOfTargets();
  m_context.RestoreCounters(PaginationContext::Counters{});
  m_context.ParitySwitch() = 0;
  m_context.Floats().ResetForPage(0, 0);
  m_context.Floats().CommittedIds().Clear();
  m_context.Floats().SetCarried({});
  m_context.Faces().Clear();
  // The headings of the earlier run are not shown in the pages of this one.
  m_context.Headings().Clear();
  m_context.Headings().used = false;
  if (m_state_record) m_state_record->Restart();
  m_context.Collect();
}

void SimplePagination::EnablePageCache() {
  m_state_record.reset();
  m_state_record = std::make_unique<PaginationStateRecord>(&m_document);
  if (!m_listening) m_document.AddResourceChangeListener(this);
  m_listening = true;
}

Int32 SimplePagination::RewindToPage(Int32 page_num) {
  if (!m_state_record)
    throw Common::Exception("m_context_core.m_state_record", 1283, kDriverSource, "RewindToPage",
                            "State record not set", Common::Exception::Code(0));
  if (m_state_record->Count() == 0) return 1;
  Int64 k = PaginationStateRecord::PageNumToCacheIndex(page_num);
  if (k >= m_state_record->Count()) k = m_state_record->Count() - 1;
  while (k >= 0 && !m_state_record->Has(static_cast<UInt32>(k))) --k;
  const Int32 resume = k >= 0 ? static_cast<Int32>(k) + 1 : 1;
  const PageStateRecord& record = m_state_record->Get(resume);
  m_body = CloneList(record.body);
  if (dynamic_cast<MutableSection*>(m_body) == nullptr) m_body = nullptr;
  m_notes.clear();
  for (iMutableElement* n : record.notes) m_notes.push_back(CloneList(n));
  m_context.RestoreCounters(record.counters);
  m_context.ParitySwitch() = record.parity_switch;
  m_context.Floats().CommittedIds() = record.committed_floats.Table();
  std::vector<iMutableElement*> carried;
  for (iMutableElement* f : record.floats) carried.push_back(CloneMutablePart(f));
  m_context.Floats().SetCarried(std::move(carried));
  m_context.SetPageCounter(resume);
  m_context.Headings().RestoreWindow(record.headings);
  // A border drawn once is drawn again when its page is laid out again.
  if (m_page_border_drawn && resume <= m_page_border_page) m_page_border_drawn = false;
  m_context.Headings().used = false;
  m_end_pending = true;
  // Pages from here on follow the description as it stands now.
  if (MutableSection* section = Body()) section->ReadDescription(m_description);
  // Sections after the resumed one start again.
  m_started_sections.clear();
  if (auto* section = Body()) {
    for (const iContentElement* e = m_document.GetRootGroup().ConstFirstChild(); e != nullptr; e = e->NextElement()) {
      if (const auto* s = dynamic_cast<const DocumentSection*>(e)) m_started_sections.insert(s);
      if (e == section->Section()) break;
    }
  }
  return resume;
}

bool SimplePagination::IsCurrentPageCached() const {
  if (!m_state_record) return true;
  return m_state_record->IsPageCached(m_context.PageCounter());
}

Int32 SimplePagination::FirstUncachedPage() const {
  if (!m_state_record) return m_context.PageCounter() == 0 ? 1 : m_context.PageCounter();
  return m_state_record->FirstUncachedPage();
}

void SimplePagination::DropCachedPage(Int32 k) {
  if (m_state_record) m_state_record->DropCachedPage(k);
}

SimplePagination::HeaderFooterRoom SimplePagination::RoomFor(const SimpleSectionDescription& own, Int32 page_height,
                                                            Int32 body_height, Int32 distance) const {
  // The secondary switch of the header's or footer's own description lays
  // it over the body instead of pushing the body away.
  const bool over_body = own.GetSecondarySwitch();
  HeaderFooterRoom room;
  room.pushes_body = !over_body;
  // Older documents give a header or footer half of the body; from level
  // 15 on it may take the page beyond its distance from the edge.
  if (m_context.Options().GetCompatibilityLevel() < 15 && !over_body)
    room.height = body_height / 2;
  else
    room.height = std::max<Int32>(0, page_height - std::max<Int32>(0, distance));
  return room;
}

Int32 SimplePagination::PlaceHeaderFooter(const PlacementFrame& frame, const DocumentSection* source,
                                          const SimpleSectionDescription& own, bool footer, Int32 y, Int32 height,
                                          PageContentBuffer& out, FooterPlacement* footer_box) {
  MutableSection* section = MakeSection(source, false);
  PinGuard pin(m_context, section);
  section->SetRole(footer ? MutableSection::kFooterRole : MutableSection::kHeaderRole);
  section->SetDescription(own);
  // Its paragraphs read the settings of the section they are placed in
  // (its character grid) from its own description.
  struct PlacingSection {
    PaginationContext& context;
    const DocumentSection* before;
    ~PlacingSection() { context.SetPlacingSection(before); }
  } placing{m_context, m_context.PlacingSection()};
  m_context.SetPlacingSection(source);
  // Across the page it takes the width between its margins, from the left
  // one (the right one on mirrored pages).
  const bool mirrored = m_context.Options().GetMirrorMargins() && m_context.PageCounter() % 2 == 0;
  const std::string& label = frame.label;
  PlacementRecord record;
  record.x = Units(mirrored ? own.GetMarginRight() : own.GetMarginLeft());
  record.y = y;
  record.width = std::max<Int32>(0, Units(own.GetContentWidth()));
  record.height = height;
  record.flags = PlacementRecord::kHeaderFooter | PlacementRecord::kMayForce | (footer ? 0 : PlacementRecord::kHeader);
  record.out = &out;
  EmitPlacementMarker(out, label);
  ResultBox placed;
  PlaceChild(section, record, placed);
  out.EndStructure(label);
  if (footer_box != nullptr) {
    footer_box->top = section->FooterBoxTop();
    footer_box->extent = section->FooterBoxExtent();
  }
  return record.used;
}

bool SimplePagination::PageBorderApplies(const DocumentSection& section, bool first) const {
  if (section.GetPageBorder() == nullptr) return false;
  if (section.GetBorderArea() == 3 && m_page_border_drawn) return false;
  switch (section.GetBorderRule()) {
    case 1:
      return first;
    case 2:
      return !first;
    case 3:
      return true;
    default:
      return false;
  }
}

void SimplePagination::PlacePageContent(const SimpleSectionDescription& page_description) {
  MutableSection* body = Body();
  const Int32 page = m_context.PageCounter();
  const Int32 page_width = Units(page_description.GetPageWidth());
  const Int32 page_height = Units(page_description.GetPageHeight());
  m_context.SetDisplayPageNumber(body->DisplayPageNum());
  m_context.SetCurrentChapterStyle(body->Description().GetChapterStyle());
  // The description's further setting is its page-number format; codes
  // outside the known formats show decimal numbers.
  const Int32 number_format = body->Description().GetPageNumberFormat();
  m_context.SetCurrentPageNumberFormat(number_format >= Decimal && number_format <= ArabicAbjad
                                           ? static_cast<UInt8>(number_format)
                                           : static_cast<UInt8>(Decimal));
  m_context.Floats().ResetForPage(page_width, page_height);
  m_context.StartPagePlacement();
  // The page's frame: its start is the state a second placement of the
  // page starts from (the floats start afresh with the page).
  PlacementFrame frame(*this, std::string(), PlacementCheckpoint::kWithBody, false);
  auto ordinal = m_section_ordinals.find(body->Section());
  const std::vector<Int32>& section_pages = m_section_counts.Counts();
  if (ordinal != m_section_ordinals.end() && ordinal->second < section_pages.size() &&
      section_pages[ordinal->second] != 0)
    m_context.SetSectionPageCount(section_pages[ordinal->second]);

  const SimpleSectionDescription& d = body->Description();
  const Int32 left = Units(d.GetMarginLeft()), top = Units(d.GetMarginTop());
  const Int32 right = Units(d.GetMarginRight()), bottom = Units(d.GetMarginBottom());
  const bool mirrored = m_context.Options().GetMirrorMargins() && page % 2 == 0;
  const Int32 x = mirrored ? right : left;
  const Int32 width = std::max<Int32>(0, Units(d.GetContentWidth()));
  const Int32 body_height = std::max<Int32>(0, Units(d.GetContentHeight()));
  FloatPageAreas float_areas;
  float_areas.page = FloatAreaRect{0, 0, std::max<Int32>(0, page_width), std::max<Int32>(0, page_height)};
  float_areas.content = FloatAreaRect{x, top, width, body_height};
  float_areas.header_top = std::min(top, Units(d.GetHeaderMargin()));
  float_areas.footer_bottom = std::max(ClampUnits(Int64{top} + body_height), ClampUnits(Int64{page_height} - Units(d.GetFooterMargin())));
  float_areas.container = float_areas.content;
  float_areas.here = top;
  float_areas.page_number = page;
  m_context.Floats().SetPageAreas(float_areas);

  PageContentBuffer header_out, footer_out;
  Int32 header_extension = 0, footer_extension = 0;
  // The areas the header was last placed under: the footer is placed
  // under the same room.
  FloatPageAreas granted_areas = float_areas;
  const bool blank = page != body->ActualPageNum();
  if (!blank && body->Section() != nullptr) {
    const Int32 display = m_context.DisplayPageNumber();
    // A first page that placed none of the section's content leaves the
    // first-page header and footer to the page its content starts on.
    const bool not_first = body->HeaderFooterPageIndex() > 0;
    if (const DocumentSection* header =
            PageHeaderFooter(*body->Section(), kHeader, display, not_first, m_context.DocumentMode())) {
      // The header is laid out on the page's geometry, from the page's
      // header distance; its other settings are its own.
      const SimpleSectionDescription own = EffectiveSectionDescription(m_context.Description(), d, header);
      const Int32 distance = Units(own.GetMarginTop());
      // A header that starts below the body's height is not placed (but
      // in document mode 2).
      if (header->ConstFirstChild() != nullptr && !IsHidden(header) &&
          (m_context.DocumentMode() == 2 || distance < body_height)) {
        const HeaderFooterRoom room = RoomFor(own, page_height, body_height, distance);
        // A header taller than the top margin whose floats stand in the
        // content area is placed again with that area granted below the
        // header, where the body's content starts, for as long as a
        // placement reaches further down than the one before.
        PlacementFrame frame(*this, Label("<<*Header:", m_context.DisplayPageNumber()),
                             PlacementCheckpoint::kStateOnly, true);
        Int32 used = 0;
        Int32 recorded = 0;
        for (;; ++frame.attempts) {
          m_context.Floats().ClearStateFlags(FloatManager::kContentRange);
          used = PlaceHeaderFooter(frame, header, own, false, distance, room.height, header_out);
          const Int32 need = ClampUnits(Int64{distance} + std::max<Int32>(0, used));
          if (!room.pushes_body || need <= top || (recorded != 0 && need <= recorded) ||
              (m_context.Floats().StateFlags() & FloatManager::kContentRange) == 0 ||
              frame.attempts + 1 >= kMaxAttempts)
            break;
          recorded = need;
          header_out.Clear();
          frame.start.Restore();
          granted_areas.content.y = need;
          granted_areas.content.h = std::max<Int32>(0, ClampUnits(Int64{top} + body_height - need));
          m_context.Floats().SetPageAreas(granted_areas);
        }
        if (room.pushes_body) header_extension = std::max<Int32>(0, ClampUnits(Int64{distance} + used - top));
      }
    }
    if (const DocumentSection* footer =
            PageHeaderFooter(*body->Section(), kFooter, display, not_first, m_context.DocumentMode())) {
      if (footer->ConstFirstChild() != nullptr && !IsHidden(footer)) {
        // Likewise the footer, up to the page's footer distance.
        const SimpleSectionDescription own = EffectiveSectionDescription(m_context.Description(), d, footer);
        const Int32 distance = Units(own.GetMarginBottom());
        const HeaderFooterRoom room = RoomFor(own, page_height, body_height, distance);
        // The footer's box ends at its distance from the bottom: measured
        // first, while the box keeps to the bottom of its room.
        PlacementFrame frame(*this, Label("<<*Footer:", m_context.DisplayPageNumber()),
                             PlacementCheckpoint::kStateOnly, true);
        m_context.Floats().SetPageAreas(granted_areas);
        FooterBox box(page_height, distance, room.height);
        m_context.SetRecordedFooterTop(0);
        PageContentBuffer scratch;
        FooterPlacement measured;
        PlaceHeaderFooter(frame, footer, own, true, box.Top(), room.height, scratch, &measured);
        box.Measure(measured.top, measured.extent);
        m_context.SetRecordedFooterTop(box.Top());
        // Floats the measuring placement met are met again by the real one.
        const FloatManager::State& floats = frame.start.SavedFloats();
        const FloatManager::State& now = m_context.Floats().Snapshot();
        if (now.floats.size() != floats.floats.size() || now.non_wrapping.size() != floats.non_wrapping.size() ||
            now.deferred.size() != floats.deferred.size() || now.placed_ids.size() != floats.placed_ids.size())
          frame.start.Restore();
        else
          frame.start.RestoreCounters();
        // Placed from the top the measure gives the box. Floats that wrap
        // its lines there, or stand in the bottom margin, may make it
        // taller: then the box records that height and it is placed again
        // from the top that height asks for.
        for (;; ++frame.attempts) {
          m_context.Floats().ClearStateFlags(FloatManager::kTrailingMarginRange);
          FooterPlacement placed;
          PlaceHeaderFooter(frame, footer, own, true, box.Top(), room.height, footer_out, &placed);
          const bool affected =
              (m_context.Floats().StateFlags() & FloatManager::kTrailingMarginRange) != 0 ||
              (m_context.Options().GetCompatibilityLevel() >= 15 && !m_context.Floats().Snapshot().floats.empty());
          if (frame.attempts + 1 >= kMaxAttempts || box.Accept(placed.extent, affected)) break;
          m_context.SetRecordedFooterTop(box.Top());
          footer_out.Clear();
          frame.start.Restore();
        }
        if (room.pushes_body) footer_extension = box.Extension(bottom);
      }
    }
  }

  m_context.Floats().SetPageAreas(float_areas);

  // The body section's border, decided before the body moves on.
  const iBoxBorder* page_border = nullptr;
  if (!blank && body->Section() != nullptr && PageBorderApplies(*body->Section(), body->PagesPlaced() == 0))
    page_border = body->Section()->GetPageBorder();
  const bool body_source_draws_once = page_border != nullptr && body->Section()->GetBorderArea() == 3;

  PlacementRecord area;
  area.x = x;
  area.y = top + header_extension;
  area.width = width;
  area.height = std::max<Int32>(0, body_height - header_extension - footer_extension);
  area.flags = PlacementRecord::kMayForce;

  // Read before placing: the body may be replaced (and released) meanwhile.
  const UInt8 alignment = body->Section() != nullptr ? body->Section()->GetVerticalJustification() : 0;
  // A body section's page floating box is the page's floating element (a
  // blank page has none).
  const SimpleFloatingBox* page_float =
      !blank && body->Section() != nullptr && body->Section()->HeaderFooterKind() == kBodySection
          ? body->Section()->GetPageFloatingBox()
          : nullptr;
  const PageContentSettings flush_settings =
      MakePageContentSettings(d, page_width, page_height, alignment, area.height);

  PageContentBuffer body_out;
  PlacementCheckpoint& attempt_start = frame.TakeAttemptCheckpoint(*this, PlacementCheckpoint::kWithBody);
  // Older documents of mode 1 place the notes per column, with the body's
  // sections.
  const bool notes_per_column = m_context.NotesPerColumn();
  for (Int32 attempt = 0;; ++attempt) {
    body_out.Clear();
    if (notes_per_column) {
      m_notes_only_page = false;
      if (m_body != nullptr) PlaceBodyContent(area, body_out);
      // Floats the page deferred past the body's end go on in a section
      // of their own (the notes go on with their sections).
      CarryPastBodyEnd();
    } else {
      PlaceBodyContentWithFootnotes(area, body_out);
    }
    if (attempt + 1 >= kMaxAttempts) {
      // The last attempt stands whatever it asks for.
      m_context.Floats().CommitAttempt();
      break;
    }
    if (!m_context.Floats().ShouldRetryPage()) break;
    // Undo the attempt and place the page again from its start.
    if (!attempt_start.HasBody())
      throw LayoutAssertException("(body_clone != 0)", __LINE__, kPageSource, "PlacePageContent", "body_clone != 0");
    m_context.Floats().RestoreAsAnotherPass();
    attempt_start.Restore();
    ++frame.attempts;
  }
  // The page's floating element closes its placement, over the body.
  if (page_float != nullptr) PlacePageFloatingBox(*page_float, area, body_out);

  if (m_context.RelayoutRequested() && !m_context.SecondPass()) {
    // Headers and footers show the headings this placement recorded: the
    // page is placed again from its start and only that placement is kept.
    m_context.ClearRelayoutRequest();
    frame.start.Restore();
    m_context.SetSecondPass(true);
    struct EndPass {
      PaginationContext& context;
      ~EndPass() { context.SetSecondPass(false); }
    } end_pass{m_context};
    PlacePageContent(page_description);
    return;
  }
  // The page is accepted: the floats it deferred open the next page (its
  // floats are committed when its body is finished).
  if (!m_notes_only_page) m_context.Floats().SetCarried(m_context.Floats().Snapshot().deferred);
  // The page's box: its areas are handed to it as they are finished. A
  // border is its decoration, drawn when the box is finished under what it
  // holds, so the box then keeps its content back until that; without one
  // the page is at its place and what it gets goes straight out.
  const PaddingX4 page_extent(0, 0, std::max<Int32>(0, page_width), std::max<Int32>(0, page_height));
  std::optional<ResultBox> page_box_storage;
  if (page_border == nullptr) {
    page_box_storage.emplace(m_page_blocks, &Output(), IntVec2{0, 0}, BlockShape{page_extent, PaddingX4()});
  } else {
    page_box_storage.emplace(m_page_blocks, &Output());
  }
  ResultBox& page_box = *page_box_storage;
  page_box.Shape().HardExtent = page_extent;
  std::optional<PageBorderDecoration> border;
  if (page_border != nullptr) {
    border.emplace(*page_border, &m_context.Floats());
    page_box.SetDecoration(&*border);
    if (body_source_draws_once && !m_page_border_drawn) {
      m_page_border_drawn = true;
      m_page_border_page = page;
    }
  }
  // The header and the footer are written first, in one flush of their
  // own: outside the page content clip and transform and never moved by
  // the body's alignment. Their floats are inserted by the float manager
  // like the body's, so each lies in its layer around the text of the
  // header and footer (a header's float behind the text lies beneath the
  // body's text as well).
  header_out.Append(std::move(footer_out));
  FlushPageContent(header_out, PageContentSettings{}, page_box, &m_context.Floats());
  // Then the body: floats behind the text first, then the body's text,
  // then floats over it.
  FlushPageContent(body_out, flush_settings, page_box, &m_context.Floats());
  page_box.FinalizeContent(false);
  page_box.Release();
  m_context.Headings().used = false;
  m_context.Headings().ClosePageWindow();
}

// The footnote step's view of one page body: the body's placed content is
// what it gathers references from, the note area is laid out from the top
// of a buffer of its own and moved to the bottom of the room when the step
// accepts it. Notes are counted in the context's reference count (what
// the body registered), not in their displayed numbers, which sections
// may restart.
class SimplePagination::NoteAreaHost final : public iFootnoteAreaHost {
 public:
  // `recorded` holds the notes carried here as laid out at the area's top
  // (`recorded_height` tall), `carried` clones of them as they came.
  NoteAreaHost(SimplePagination& pagination, const PlacementRecord& area, const PageContentBuffer& recorded,
               Int32 recorded_height, const std::vector<iMutableElement*>& carried)
      : m_p(pagination), m_area(area), m_recorded(recorded), m_recorded_height(recorded_height), m_carried(carried) {}

  // Before each step: what the body placed and how far down it reached.
  void SetBody(const PageContentBuffer* body, Int32 used) noexcept {
    m_body = body;
    m_body_used = std::clamp<Int32>(used, 0, std::max<Int32>(0, m_area.height));
  }

  void GatherReferences(FootnoteCollector& collector) override {
    if (m_body == nullptr) return;
    // A float hands the collector its content, with the references in it,
    // and tells whether text flows around it.
    m_body->ReportFootnoteReferences(collector);
  }
  UInt32 RegisteredReferences() const override {
    return static_cast<UInt32>(std::max<Int32>(0, m_p.m_context.FootnoteReferenceCount()));
  }
  // Hidden ranges are left out where they are met; nothing to clear here.
  void ClearHiddenSkip() override {}
  Int32 CurrentFootnoteNumber() const override { return m_started; }
  void SetCurrentFootnoteNumber(Int32 n) override { m_started = n; }
  Int32 SecondFootnoteValue() const override { return m_p.m_context.CurrentFootnoteNumber(); }
  void SetSecondFootnoteValue(Int32 v) override { m_p.m_context.SetCurrentFootnoteNumber(v); }
  double LayoutVersion() const override { return m_p.m_context.Options().GetCompatibilityLevel(); }
  bool BodyHasCarriedContentOrSection() const override { return m_p.m_body != nullptr; }
  Int32 VerticalRoom() const override { return std::max<Int32>(0, m_area.height); }
  Int32 BlockSpacing() const override { return m_body_used; }
  void BeginChild() override {
    m_child.Clear();
    m_pre_move_x = m_pre_move_y = 0;
    m_rest.clear();
    m_room = VerticalRoom();
    m_height = 0;
  }
  void ShrinkChild(Int32 s) override { m_room = std::max<Int32>(0, VerticalRoom() - std::max<Int32>(0, s)); }
  Int32 LayOutReferences(FootnotePlacementRecord& record) override {
    m_references.clear();
    for (const FootnoteCollector::Reference& r : record.references)
      m_references.push_back(PlacedNoteReference{static_cast<const iReference*>(r.object), r.value});
    // A first round with a limit comes after the notes could not start in
    // what the full body leaves: they take that room, and what does not
    // start there waits for the next page.
    if (record.state == 0 && record.limit != FootnotePlacementRecord::kNoLimit)
      m_room = std::max<Int32>(0, VerticalRoom() - m_body_used);
    m_before = m_p.m_context.SaveCounters();
    LayOut(m_area.y, false);
    SetCurrentFootnoteNumber(record.base_count + m_started_count);
    return m_height;
  }
  Int32 StartRoom(FootnotePlacementRecord& record) override {
    m_references.clear();
    for (const FootnoteCollector::Reference& r : record.references)
      m_references.push_back(PlacedNoteReference{static_cast<const iReference*>(r.object), r.value});
    const PaginationContext::Counters counters = m_p.m_context.SaveCounters();
    const FloatManager::State floats = m_p.m_context.Floats().SaveState();
    const Int32 kept_room = m_room;
    Int32 used = 0;  // height the notes took in the last trial
    auto all_start = [&](Int32 room) {
      m_room = room;
      LayOut(m_area.y, false);
      used = m_height;
      const bool all = m_started_count == static_cast<Int32>(m_references.size());
      m_p.m_context.RestoreCounters(counters);
      m_p.m_context.Floats().Restore(floats);
      return all;
    };
    Int32 need = -1;
    const Int32 full = VerticalRoom();
    if (!m_references.empty()) {
      // First the probe: how far down the area the last note's first
      // lines end when everything before it is laid out in the full room.
      // Room that tall is what the notes need unless the breaking rules
      // ask for more, which one trial there tells; only then is the room
      // halved down to.
      NoteStartProbe probe;
      m_p.m_note_probe = &probe;
      struct EndProbe {
        SimplePagination& p;
        ~EndProbe() { p.m_note_probe = nullptr; }
      } end_probe{m_p};
      m_room = full;
      LayOut(m_area.y, false);
      m_p.m_context.RestoreCounters(counters);
      m_p.m_context.Floats().Restore(floats);
      m_p.m_note_probe = nullptr;
      const bool probed = probe.reached && probe.used > 0 && probe.used <= full;
      if (probed && all_start(probe.used)) {
        need = probe.used;
      } else if (all_start(full)) {
        // Halving to half a point: the notes do not all start in `lo`,
        // they do in `hi`. Every note fits whole in the height the full
        // room's trial took, so any room at least that tall needs no trial
        // of its own.
        const Int32 whole = m_rest.empty() ? used : full;
        Int32 lo = probed ? probe.used : 0, hi = full;
        while (hi - lo > 20) {
          const Int32 mid = lo + (hi - lo) / 2;
          (mid >= whole || all_start(mid) ? hi : lo) = mid;
        }
        need = hi;
      }
    }
    m_room = kept_room;
    m_height = 0;
    DiscardChild();
    return need;
  }
  void DiscardChild() override {
    m_child.Clear();
    m_rest.clear();
  }
  void* AcceptChild(Int32 x, Int32 y) override {
    const Int32 top = m_area.y;  // where the area was laid out
    if (!m_p.m_context.Floats().Snapshot().floats.empty() && y != top) {
      // Lines wrap around the page's floats where they stand: the area is
      // laid out again in its place, the carried notes with it.
      m_p.m_context.RestoreCounters(m_before);
      LayOut(y, true);
      m_pre_move_x = m_pre_move_y = 0;
    } else {
      // Where the step puts the area is its pre-move from where it was
      // laid out.
      m_pre_move_x = x;
      m_pre_move_y = ClampUnits(Int64{y} - top);
    }
    m_accepted = true;
    return m_rest.empty() ? nullptr : m_rest.front();
  }
  void TearDownChild() override {}

  bool Accepted() const noexcept { return m_accepted; }
  // Hands the accepted area over as one block at its pre-move.
  void HandAreaTo(PageContentBuffer& out) {
    out.AddBlock(m_pre_move_x, m_pre_move_y, std::move(m_child), m_area.width, m_height);
    m_child.Clear();
  }
  std::vector<iMutableElement*>& Rest() noexcept { return m_rest; }

  // The step's last resort after too many rounds: the notes take what the
  // body leaves, at the bottom of the room.
  void ForceAccept(FootnotePlacementRecord& record) {
    BeginChild();
    ShrinkChild(m_body_used);
    LayOutReferences(record);
    AcceptChild(0, ClampUnits(Int64{VerticalRoom()} - m_height + m_area.y));
  }

 private:
  // Lays the area out with its top at `y`: the recorded continuation (no
  // separator above it) or the separator, then the notes; in columns the
  // carried notes open the chain instead.
  void LayOut(Int32 y, bool in_place) {
    m_child.Clear();
    m_rest.clear();
    std::vector<iMutableElement*> carried;
    const bool columns_form = m_p.NoteColumnsSection() != nullptr;
    if (columns_form)
      for (iMutableElement* n : m_p.m_notes) carried.push_back(CloneList(n));
    else if (in_place)
      for (iMutableElement* n : m_carried) carried.push_back(CloneList(n));
    for (iMutableElement* n : carried) m_p.m_context.Pin(n);
    struct Unpin {
      PaginationContext& context;
      size_t count;
      ~Unpin() {
        for (size_t i = 0; i < count; ++i) context.Unpin();
      }
    } unpin{m_p.m_context, carried.size()};
    // The recorded notes are replayed inside the area's structure.
    PageContentBuffer replay;
    const PageContentBuffer* opening = nullptr;
    Int32 start = 0;
    if (m_recorded_height > 0 && carried.empty() && !m_recorded.Ops().empty()) {
      const std::vector<PageContentBuffer::Op>& ops = m_recorded.Ops();
      const bool framed = ops.size() >= 2 && ops.front().kind == PageContentBuffer::kBeginStructure &&
                          ops.back().kind == PageContentBuffer::kEndStructure;
      replay.Append(m_recorded);
      if (framed) replay.Trim(1, 1);
      replay.Move(0, y, 0);
      opening = &replay;
      start = m_recorded_height;
    }
    // Columns open with the document's separator even over carried notes;
    // one column only where it does not replay them.
    const bool separator =
        columns_form ? carried.empty() || m_p.HasNoteSeparatorContent() : m_recorded_height == 0;
    Int32 room = m_room;
    const std::vector<ResolvedColumn> columns = m_p.NoteColumns(m_area.width);
    if (columns.size() >= 2) {
      // Columns balance: first the height at which they do, on clones.
      std::vector<iMutableElement*> measured;
      for (iMutableElement* n : carried) measured.push_back(CloneList(n));
      for (iMutableElement* n : measured) m_p.m_context.Pin(n);
      PageContentBuffer scratch;
      std::vector<iMutableElement*> rest;
      const PaginationContext::Counters saved = m_p.m_context.SaveCounters();
      const Int32 needed = m_p.PlaceNotes(measured, m_references, m_area.x, 0, m_area.width, 0x3FFFFFFF, scratch,
                                          rest, true, separator, nullptr, 0);
      for (size_t i = 0; i < measured.size(); ++i) m_p.m_context.Unpin();
      m_p.m_context.RestoreCounters(saved);
      room = std::min(room, needed);
    }
    m_height = m_p.PlaceNotes(carried, m_references, m_area.x, y, m_area.width, room, m_child, m_rest, false,
                              separator, opening, start);
    m_started_count = static_cast<Int32>(m_references.size());
    for (iMutableElement* e : m_rest)
      if (dynamic_cast<MutableCallbackElement*>(e) != nullptr) --m_started_count;
    // A separator over no note is no area: the notes wait whole.
    if (m_started_count == 0 && opening == nullptr && carried.empty()) {
      m_child.Clear();
      m_height = 0;
    }
  }

  SimplePagination& m_p;
  const PlacementRecord& m_area;
  const PageContentBuffer& m_recorded;
  const Int32 m_recorded_height;
  const std::vector<iMutableElement*>& m_carried;
  PaginationContext::Counters m_before;
  const PageContentBuffer* m_body = nullptr;
  Int32 m_body_used = 0;
  PageContentBuffer m_child;
  Int32 m_pre_move_x = 0;
  Int32 m_pre_move_y = 0;
  std::vector<iMutableElement*> m_rest;
  std::vector<PlacedNoteReference> m_references;
  Int32 m_room = 0;
  Int32 m_height = 0;
  Int32 m_started = 0;
  Int32 m_started_count = 0;
  bool m_accepted = false;
};

void SimplePagination::PlaceBodyContentWithFootnotes(const PlacementRecord& area, PageContentBuffer& out) {
  // Notes carried from the last page are placed once, at the top of the
  // area: when they fill it again the page holds nothing else. Else their
  // height is kept from the body, and in one column every round replays
  // them at that height, with no separator above them (in columns they
  // open the chain of every round).
  m_notes_only_page = false;
  m_notes_shown = false;
  PageContentBuffer recorded;
  Int32 recorded_height = 0;
  std::vector<iMutableElement*> carried_source;
  struct CarriedPin {
    PaginationContext& context;
    size_t count = 0;
    ~CarriedPin() {
      for (size_t i = 0; i < count; ++i) context.Unpin();
    }
  } carried_pin{m_context};
  const bool in_columns = NoteColumnsSection() != nullptr;
  if (!m_notes.empty()) {
    for (iMutableElement* n : m_notes) {
      carried_source.push_back(CloneList(n));
      m_context.Pin(carried_source.back());
      ++carried_pin.count;
    }
    std::vector<iMutableElement*> rest;
    const Int32 current = m_context.CurrentFootnoteNumber();
    // Clones are placed: the carried notes stay as they came.
    std::vector<iMutableElement*> placed;
    for (iMutableElement* n : m_notes) placed.push_back(CloneList(n));
    for (iMutableElement* n : placed) m_context.Pin(n), ++carried_pin.count;
    recorded_height =
        PlaceNotes(placed, {}, area.x, 0, area.width, area.height, recorded, rest, false, false, nullptr, 0);
    m_context.SetCurrentFootnoteNumber(current);
    if (!rest.empty()) {
      recorded.Move(0, ClampUnits(Int64{area.y} + area.height - recorded_height), 0);
      out.Append(std::move(recorded));
      m_notes_shown = true;
      m_notes = rest;
      if (m_column_body != nullptr) return;  // the next column goes on with them
      if (MutableSection* body = Body()) body->NotePagePlaced(false);
      // The floats waiting for a page wait for the next one.
      m_notes_only_page = true;
      return;
    }
    // In columns the carried notes open the chain of every round instead.
    if (in_columns) recorded.Clear();
    else m_notes.clear();
  }

  // Every round places the body from the state it had here.
  PlacementCheckpoint round_start(*this, PlacementCheckpoint::kWithBody, true);
  FootnotePlacementRecord step;
  step.base_count = m_context.FootnoteReferenceCount();
  step.area_x = 0;
  step.area_y_base = area.y;
  step.continuation_height = recorded_height;
  step.height = recorded_height;
  NoteAreaHost host(*this, area, recorded, recorded_height, carried_source);
  PageContentBuffer body_out;
  size_t most_collected = 0;
  // Set when the last round's body is kept for the next one (below).
  bool keep_body = false;
  PaginationContext::Counters after_body;
  Int32 used = 0;
  for (Int32 round = 0;; ++round) {
    if (keep_body) {
      // The notes' trial layout is undone; the body stays as placed.
      keep_body = false;
      m_context.RestoreCounters(after_body);
    } else {
      if (round > 0) round_start.Restore();
      body_out.Clear();
      // The body gives the note area the height the step asks for.
      const Int32 reserve = std::clamp<Int32>(step.height, 0, std::max<Int32>(0, area.height));
      PlacementRecord shrunk = area;
      shrunk.height = std::max<Int32>(0, area.height - reserve);
      if (reserve > 0) shrunk.flags &= ~PlacementRecord::kMayForce;
      m_context.SetReservedHeight(reserve);
      used = m_body == nullptr          ? 0
             : m_column_body != nullptr ? (*m_column_body)(m_body, shrunk, body_out)
                                        : PlaceBodyContent(shrunk, body_out);
      m_context.SetReservedHeight(0);
      host.SetBody(&body_out, used);
    }
    size_t collected = 0;
    body_out.VisitDrawn([&collected](const PageContentBuffer::Op& op, Int64, Int64) {
      if (op.kind == PageContentBuffer::kFootnoteReference) ++collected;
    });
    most_collected = std::max(most_collected, collected);
    // Every retry moves the step on; a bound keeps a step that finds no
    // room from going round for ever.
    if (static_cast<size_t>(round) >= 2 * most_collected + 8) {
      FootnoteCollector collector;
      host.GatherReferences(collector);
      step.references = collector.References();
      step.state = 0;
      step.limit = FootnotePlacementRecord::kNoLimit;
      const Int32 current = m_context.CurrentFootnoteNumber();
      host.ForceAccept(step);
      m_context.SetCurrentFootnoteNumber(current);
      break;
    }
    // Older documents refuse the notes of a body that continues on the
    // next page and place the body again with the notes' height less
    // room. When the body and the notes fitted together at the first try,
    // that placement stops where this one did: everything it placed lies
    // above the smaller room, and what did not fit here fits there even
    // less. Such a body is kept and only the notes are laid out again.
    const bool may_keep = step.state == 0 && m_body != nullptr && collected > 0 &&
                          m_context.Options().GetCompatibilityLevel() < 15;
    if (may_keep) after_body = m_context.SaveCounters();
    // Notes that placed floats of their own leave them in the manager: the
    // body is then placed again after all.
    auto float_count = [this] {
      const FloatManager::State& f = m_context.Floats().Snapshot();
      return f.floats.size() + f.non_wrapping.size() + f.deferred.size() + f.placed_ids.size();
    };
    const size_t floats_before = float_count();
    PlaceFootnoteArea(step, host);
    if (step.done) break;
    if (may_keep && step.state == 1 && step.height > 0 && Int64{used} >= 0 &&
        Int64{used} + step.height <= Int64{area.height} && float_count() == floats_before &&
        !m_context.RelayoutRequested()) {
      FootnoteCollector collector;
      host.GatherReferences(collector);
      keep_body = !collector.SawWrappingFloat();
    }
  }
  out.Append(std::move(body_out));
  if (host.Accepted()) {
    host.HandAreaTo(out);
    m_notes = host.Rest();
    m_notes_shown = true;
  } else if (recorded_height > 0) {
    // The step placed no area, but the notes carried here are shown.
    recorded.Move(0, ClampUnits(Int64{area.y} + area.height - recorded_height), 0);
    out.Append(std::move(recorded));
    m_notes_shown = true;
  }
  // A column's notes go on in the next column (its section carries them).
  if (m_column_body != nullptr) return;
  CarryPastBodyEnd();
}

void SimplePagination::CarryPastBodyEnd() {
  if (m_body == nullptr && (!m_notes.empty() || !m_context.Floats().Snapshot().deferred.empty())) {
    // The body ended but notes or floats remain: an empty section over
    // the notes' section carries them on.
    const DocumentSection* last = m_context.FirstFootnoteSection() != nullptr && !m_notes.empty()
                                      ? m_context.FirstFootnoteSection()
                                      : m_last_body_section;
    if (last == nullptr)
      throw LayoutAssertException("(m_context_core.m_first_footnote_section)", __LINE__, kPageSource,
                                  "PlaceBodyContentWithFootnotes", "m_context_core.m_first_footnote_section");
    MutableSection* carrier = MakeSection(last, false);
    carrier->MakeEmpty();
    carrier->SetFirstPage(m_context.PageCounter() + 1, 1, 0);
    m_body = carrier;
  }
}

Int32 SimplePagination::PlaceNotes(const std::vector<iMutableElement*>& carried,
                                   const std::vector<PlacedNoteReference>& references, Int32 x, Int32 y, Int32 width,
                                   Int32 room, PageContentBuffer& out, std::vector<iMutableElement*>& rest,
                                   bool measure, bool separator, const PageContentBuffer* opening,
                                   Int32 start) {
  std::vector<iMutableElement*> chain = carried;
  for (const PlacedNoteReference& note : references) {
    const SimpleGroup* target = note.reference->Target();
    if (target == nullptr) continue;
    LaidOutRequest opener;
    opener.kind = kPoolCallbackElement;
    opener.callback = std::make_shared<FootnoteStartCallback>(note.number);
    iMutableElement* callback = m_context.CreateLaidOut(opener);
    // The note's children in order; its number becomes current where its
    // first paragraph starts (a table or box before it is placed first),
    // or at its start when it has no paragraph.
    const size_t first = chain.size();
    bool numbered = false;
    for (const iContentElement* child = target->ConstFirstChild(); child != nullptr; child = child->NextElement()) {
      if (!numbered && IsOfKind(child->TypeMask(), TypeMask::kParagraphKind)) {
        chain.push_back(callback);
        numbered = true;
      }
      if (iMutableElement* laid_out = child->CreateMutable(nullptr, &m_context)) chain.push_back(laid_out);
    }
    if (!numbered) chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(first), callback);
  }
  size_t pinned = 0;
  for (iMutableElement* e : chain)
    if (e != nullptr) m_context.Pin(e), ++pinned;
  struct Unpin {
    PaginationContext& context;
    size_t& count;
    ~Unpin() {
      for (size_t i = 0; i < count; ++i) context.Unpin();
    }
  } unpin{m_context, pinned};

  PlacementRecord record;
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = room;
  record.used = std::clamp<Int32>(start, 0, std::max<Int32>(0, room));
  record.out = &out;
  // Carried notes take something on every page, so they always end.
  if (!carried.empty()) record.flags |= PlacementRecord::kMayForce;
  const std::string label = "<<*Footnotes:>>";
  EmitPlacementMarker(out, label);
  if (opening != nullptr) out.Append(*opening);
  if (separator) PlaceNoteSeparator(record);
  size_t i = 0;
  // A note that cannot start in this area keeps its start with it.
  auto KeepNoteStart = [&](const ResultBox& placed) {
    if (placed.CannotPlace() && i > 0 && dynamic_cast<MutableCallbackElement*>(chain[i - 1]) != nullptr)
      --i;
  };
  const std::vector<ResolvedColumn> columns = NoteColumns(width);
  if (columns.size() < 2) {
    // One column chooses its break as a group that breaks by the
    // paragraphs' keep, orphan and widow rules does: a break state before
    // each element (the chain index it stands for beside it; its clone
    // stays pinned with the chain).
    SeriesBreaks breaks(m_context);
    std::vector<size_t> at;
    const bool may_empty = !record.MustTake();
    // Without paragraphs the break has nowhere else to go: a note's start
    // stays with its content, as KeepNoteStart keeps it.
    const bool choose = std::any_of(chain.begin(), chain.end(),
                                    [](iMutableElement* e) { return dynamic_cast<MutableParagraph*>(e) != nullptr; });
    bool broke = false;
    ResultBox last;
    // The probe's stop: the element after the last note's number.
    size_t probe_at = SIZE_MAX;
    if (m_note_probe != nullptr && !references.empty())
      for (size_t k = chain.size(); k-- > carried.size();)
        if (dynamic_cast<MutableCallbackElement*>(chain[k]) != nullptr) {
          probe_at = k + 1;
          break;
        }
    for (; i < chain.size(); ++i) {
      if (chain[i] == nullptr) continue;
      if (i == probe_at) {
        // The lines the last note's first paragraph must show at an area's
        // end (its orphan limit, at least one) are all the probe places. A
        // paragraph too short to leave its widow limit behind them, or one
        // that keeps its lines together, is placed whole; a note of no
        // paragraph places its first element.
        if (auto* paragraph = dynamic_cast<MutableParagraph*>(chain[i])) {
          const auto* source = dynamic_cast<const SimpleParagraph*>(paragraph->Source());
          const iParagraphStyle* style = source != nullptr ? source->ParagraphStyle() : nullptr;
          const Int32 orphans = std::max<Int32>(1, style != nullptr ? style->GetOrphanLineLimit() : 1);
          const Int32 widows = std::max<Int32>(1, style != nullptr ? style->GetWidowLineLimit() : 1);
          if (style == nullptr || !style->GetKeepLinesTogether()) {
            // Its lines, counted up to both limits on a copy.
            auto* copy = static_cast<MutableParagraph*>(paragraph->Clone());
            PinGuard pin(m_context, copy);
            copy->SetLineLimit(ClampUnits(Int64{orphans} + widows));
            PlacementRecord count = record;
            count.out = nullptr;
            count.breaks = nullptr;
            count.flags = (record.flags & ~(PlacementRecord::kBreaks | PlacementRecord::kMayForce)) |
                          PlacementRecord::kTrial;
            const PlacementUndo undo = PlacementUndo::Save(m_context, count);
            ResultBox counted;
            PlaceChild(copy, count, counted);
            undo.Restore(m_context, count);
            const bool short_one = counted.PlacedWhole() &&
                                   static_cast<Int64>(copy->LastLines().size()) < Int64{orphans} + widows;
            if (!short_one) paragraph->SetLineLimit(orphans);
          }
        }
        ResultBox probed;
        PlaceChild(chain[i], record, probed);
        m_note_probe->reached = !probed.CannotPlace();
        m_note_probe->used = record.used;
        out.EndStructure(label);
        rest.assign(chain.begin() + static_cast<std::ptrdiff_t>(i), chain.end());
        rest.erase(std::remove(rest.begin(), rest.end(), nullptr), rest.end());
        return record.used;
      }
      if (iMutableElement* clone = choose ? breaks.Before(chain[i], record, true) : nullptr) {
        m_context.Pin(clone);
        ++pinned;
      }
      if (choose) at.push_back(i);
      // What the last page left opens the area.
      if (i < carried.size() && record.used == 0) {
        ResultBox carried_box;
        PlaceCarriedAtAreaTop(chain[i], record, carried_box);
        const bool more = !carried_box.PlacedWhole();
        // Carried content goes on from where it stands, placed or not: the
        // break may fall after it.
        if (more) carried_box.SetFlags(ResultBox::kContinues);
        breaks.After(chain[i], carried_box);
        if (more) {
          broke = true;
          break;
        }
        continue;
      }
      PlaceChild(chain[i], record, last);
      breaks.After(chain[i], last);
      if (!last.PlacedWhole()) {
        broke = true;
        break;
      }
    }
    SeriesBreaks::Choice choice;
    if (choose && broke && (record.flags & PlacementRecord::kBreaks) == 0)
      choice = breaks.Choose(record, chain[i], may_empty);
    if (broke) {
      if (choice.state >= 0) {
        // The elements placed from the chosen state on start again from
        // their clones; the first keeps the lines the choice leaves it.
        breaks.Restore(choice.state, record);
        for (size_t s = static_cast<size_t>(choice.state); s < breaks.Count(); ++s)
          if (iMutableElement* clone = breaks.CloneAt(s)) chain[at[s]] = clone;
        i = at[static_cast<size_t>(choice.state)];
        if (choice.lines > 0) {
          if (auto* paragraph = dynamic_cast<MutableParagraph*>(chain[i])) paragraph->SetLineLimit(choice.lines);
          ResultBox again;
          if (i < carried.size() && record.used == 0) PlaceCarriedAtAreaTop(chain[i], record, again);
          else PlaceChild(chain[i], record, again);
          if (again.PlacedWhole()) ++i;
        }
      } else {
        KeepNoteStart(last);
      }
    }
    out.EndStructure(label);
    rest.assign(chain.begin() + static_cast<std::ptrdiff_t>(i), chain.end());
    rest.erase(std::remove(rest.begin(), rest.end(), nullptr), rest.end());
    return record.used;
  }

  // The notes of a section in columns go in columns of their own.
  Int32 used = 0;
  if (measure) {
    // One tall column: the height at which the notes balance over the
    // columns, breaking between notes.
    record.x = x + columns[0].x;
    record.width = columns[0].width;
    std::vector<Int32> breaks;
    for (; i < chain.size(); ++i) {
      if (chain[i] == nullptr) continue;
      ResultBox placed;
      PlaceChild(chain[i], record, placed);
      if (!placed.PlacedWhole()) break;
      breaks.push_back(record.used);
    }
    if (!breaks.empty()) breaks.pop_back();  // the end is no break
    const Int32 balanced = BalancedHeight(record.used, breaks, static_cast<Int32>(columns.size()));
    used = balanced > 0 ? balanced : record.used;
  } else {
    const Int32 first_used = record.used;
    for (size_t c = 0; c < columns.size() && i < chain.size(); ++c) {
      PlacementRecord column = record;
      column.x = x + columns[c].x;
      column.width = columns[c].width;
      column.used = c == 0 ? first_used : 0;
      // Only the first column takes a carried note that does not fit.
      if (c > 0) column.flags &= ~PlacementRecord::kMayForce;
      for (; i < chain.size(); ++i) {
        if (chain[i] == nullptr) continue;
        ResultBox placed;
        PlaceChild(chain[i], column, placed);
        if (!placed.PlacedWhole()) {
          KeepNoteStart(placed);
          break;
        }
      }
      used = std::max(used, column.used);
    }
  }
  out.EndStructure(label);
  rest.assign(chain.begin() + static_cast<std::ptrdiff_t>(i), chain.end());
  rest.erase(std::remove(rest.begin(), rest.end(), nullptr), rest.end());
  return used;
}

void SimplePagination::PlaceNoteSeparator(PlacementRecord& record) {
  // The separator is the document's own separator content, laid out like
  // the notes; a document without it opens its notes with nothing.
  const SimpleGroup* content = m_document.GetSpecialFootnoteContent(0);
  if (content == nullptr || content->ConstFirstChild() == nullptr) return;
  for (const iContentElement* child = content->ConstFirstChild(); child != nullptr; child = child->NextElement()) {
    iMutableElement* laid_out = child->CreateMutable(nullptr, &m_context);
    if (laid_out == nullptr) continue;
    PinGuard pin(m_context, laid_out);
    // What of the separator does not fit is left out: it never continues.
    ResultBox placed;
    PlaceChild(laid_out, record, placed);
    if (!placed.PlacedWhole()) return;
  }
}

const DocumentSection* SimplePagination::NoteColumnsSection() const {
  // The notes follow the columns of the section the first reference of
  // their numbering was placed in (the body's when none was yet); older
  // documents of mode 1 keep one column.
  if (m_context.DocumentMode() == 1 && m_context.Options().GetCompatibilityLevel() < 15) return nullptr;
  const DocumentSection* section = m_context.FirstFootnoteSection();
  if (section == nullptr) {
    const MutableSection* body = Body();
    section = body != nullptr ? body->Section() : m_last_body_section;
  }
  if (section == nullptr || section->GetColumns().count < 2) return nullptr;
  return section;
}

std::vector<ResolvedColumn> SimplePagination::NoteColumns(Int32 width) const {
  const DocumentSection* section = NoteColumnsSection();
  if (section == nullptr) return {};
  return BuildColumns(section->GetColumns(), width);
}

bool SimplePagination::HasNoteSeparatorContent() const {
  const SimpleGroup* content = m_document.GetSpecialFootnoteContent(0);
  return content != nullptr && content->ConstFirstChild() != nullptr;
}

bool SimplePagination::PlaceCarriedFloats(const PlacementRecord& area, PageContentBuffer& out) {
  // Clones are placed: the list stays as it was for another attempt.
  const size_t before = out.Ops().size();
  for (iMutableElement* carried : m_context.Floats().Carried()) {
    iMutableElement* f = CloneMutablePart(carried);
    PinGuard pin(m_context, f);
    // A float carried over waits no longer: it takes the page's top even
    // when it does not fit there.
    PlacementRecord record = area;
    record.used = 0;
    record.flags |= PlacementRecord::kMayForce;
    record.out = &out;
    ResultBox placed;
    PlaceChild(f, record, placed);
  }
  return out.Ops().size() != before;
}

void SimplePagination::PlacePageFloatingBox(const SimpleFloatingBox& box, const PlacementRecord& area,
                                            PageContentBuffer& out) {
  // A fresh laid-out float each page: it takes the page whether it fits or
  // not, and is never carried to the next page.
  iMutableElement* laid_out = box.CreateMutable(nullptr, &m_context);
  PinGuard pin(m_context, laid_out);
  if (auto* f = dynamic_cast<MutableFloatingBox*>(laid_out)) f->SetEveryPage();
  PlacementRecord record = area;
  record.used = 0;
  record.breaks = nullptr;
  record.flags |= PlacementRecord::kMayForce;
  record.out = &out;
  ResultBox placed;
  PlaceChild(laid_out, record, placed);
}

bool SimplePagination::PlaceColumnWithFootnotes(const PlacementRecord& column, iMutableElement*& content,
                                                std::vector<iMutableElement*>& pending, const ContentPlacer& place,
                                                PageContentBuffer& out) {
  // The page's body and notes step aside while the column stands in for
  // them; they come back however the column ends.
  struct Swap {
    SimplePagination& p;
    iMutableElement*& content;
    std::vector<iMutableElement*>& pending;
    iMutableElement* body;
    std::vector<iMutableElement*> notes;
    const ContentPlacer* placer;
    bool notes_only;
    ~Swap() {
      content = p.m_body;
      pending = std::move(p.m_notes);
      p.m_body = body;
      p.m_notes = std::move(notes);
      p.m_column_body = placer;
      p.m_notes_only_page = notes_only;
    }
  } swap{*this, content, pending, m_body, std::move(m_notes), m_column_body, m_notes_only_page};
  m_body = content;
  m_notes = std::move(pending);
  pending.clear();
  m_column_body = &place;
  // The page's body stays alive while it is not the body.
  PinGuard pin(m_context, swap.body);
  PlaceBodyContentWithFootnotes(column, out);
  return m_notes_shown;
}

Int32 SimplePagination::PlaceBodyContent(const PlacementRecord& area, PageContentBuffer& out) {
  const Int32 page = m_context.PageCounter();
  Int32 bottom = 0;
  bool first = true;
  while (m_body != nullptr) {
    MutableSection* section = Body();
    if (section == nullptr) {
      m_body = nullptr;
      throw LayoutAssertException("(m_body)", __LINE__, kPageSource, "PlaceBodyContent", "m_body");
    }
    if (section->ActualPageNum() != page) break;
    m_context.SetDisplayPageNumber(section->DisplayPageNum());
    // The floats the last page deferred open this one; once one is
    // placed, the page has made progress and the body need not force.
    const bool floats_placed = first && PlaceCarriedFloats(area, out);
    const DocumentSection* next = NextBodySection(section->Section());
    // Columns are balanced above a continuous section that follows on the
    // page, but not above the section the document keeps at its end.
    section->SetBalance(next != nullptr && next != m_document.PeekTrailingSection() &&
                        next->GetPageBreakType() == 4 && section->Section() != nullptr &&
                        section->Section()->GetColumns().count >= 2);
    PlacementRecord record = area;
    record.used = section->StartOffset();
    if (!first) {
      // A section that follows on the page keeps the page's top and bottom
      // but stands between its own left and right margins.
      const SimpleSectionDescription& own = section->Description();
      const bool mirrored = m_context.Options().GetMirrorMargins() && page % 2 == 0;
      record.x = Units(mirrored ? own.GetMarginRight() : own.GetMarginLeft());
      record.width = std::max<Int32>(0, Units(own.GetContentWidth()));
    }
    if (!first || record.used != 0 || floats_placed) record.flags &= ~PlacementRecord::kMayForce;
    record.out = &out;
    m_context.SetPlacingSection(section->Section());
    ResultBox placed;
    PlaceChild(section, record, placed);
    bottom = std::max(bottom, record.used);
    if (placed.CannotPlace() && (area.flags & PlacementRecord::kMayForce) != 0 && first &&
        section->StartOffset() == 0 && !floats_placed)
      throw LayoutException("(placed)", __LINE__, kPageSource, "PlaceBodyContent",
                            "A page could not place any content");
    first = false;
    if (!section->ContentDone()) {
      section->NotePagePlaced(!placed.CannotPlace());
      section->SetStartOffset(0);
      break;
    }
    // The section ended on this page: its page count is recorded when the
    // next section starts, or now when the body ends with it.
    m_section_counts.PendingCount() = section->PagesPlaced() + 1;
    if (next == nullptr) {
      RecordEndedSectionCount(section->Section());
      m_body = nullptr;
      break;
    }
    MutableSection* following = MakeSection(next, true, section->Section());
    const Int32 kind = next->GetPageBreakType();
    // The numbers go on from those of this page and of the ending section.
    const Int32 index = section->PagesPlaced();
    const bool keep_parity = m_context.Options().GetKeepPageNumberParity();
    const Int32 start_number = following->Description().GetFirstPageNumber();
    if (kind == 4 || kind == 5) {
      const Int32 offset = section->StartOffset() + section->UsedHeight();
      if (offset < area.height) {
        following->SetFirstPage(page, kind, index);
        following->SetStartOffset(offset);
      } else {
        // No room left on this page: the section starts a new page.
        following->SetFirstPage(NextPageNumber(1, page, keep_parity, start_number, m_context.ParitySwitch()), 1,
                                index);
      }
    } else {
      following->SetFirstPage(NextPageNumber(kind, page, keep_parity, start_number, m_context.ParitySwitch()), kind,
                              index);
    }
    m_body = following;
  }
  return bottom;
}

}  // namespace Layout
}  // namespace zel
