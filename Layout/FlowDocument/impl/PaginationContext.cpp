#include "Layout/FlowDocument/impl/PaginationContext.h"

#include "Filters/ChunkedFileContainer.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/LaidOutParagraph.h"
#include "Layout/FlowDocument/impl/ColumnWidths.h"
#include "Layout/FlowDocument/impl/FitChecks.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/NumberLabels.h"
#include "Layout/FlowDocument/impl/PageField.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"
#include "Layout/FlowDocument/StyleFontRequest.h"
#include "Layout/FlowDocument/FontChoice.h"
#include "Layout/FlowDocument/FontReport.h"
#include "Layout/FlowDocument/impl/PageTextFonts.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/FlowDocument/impl/StandardFontProviders.h"
#include "Layout/FlowOutput/BoundingPolyFinder.h"
#include "Layout/FlowOutput/FloatOutlineBuilder.h"
#include "Layout/FlowOutput/PositionTrackingHandler.h"
#include "Layout/Util/FloatPageState.h"
#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseSink.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseStream.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/impl/PlacedFloat.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/InterruptedException.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kContextSource = "Layout/FlowDocument/impl/PaginationContext";

// Layered structures open in the replay running on this thread: only the
// outermost announces its layer, those inside it are drawn with it.
thread_local UInt32 t_open_layers = 0;
// Set while a replay hands floats to the float manager as insertion events
// instead of drawing them where they stand.
thread_local bool t_float_events = false;

class FloatEventsScope {
 public:
  explicit FloatEventsScope(bool on) noexcept : m_was(t_float_events) { t_float_events = on; }
  ~FloatEventsScope() { t_float_events = m_was; }
  FloatEventsScope(const FloatEventsScope&) = delete;
  FloatEventsScope& operator=(const FloatEventsScope&) = delete;

 private:
  bool m_was;
};

// The layer key under which a layered structure is replayed: behind the
// text below 0, over it above 0 (the text itself is at 0), by height
// within its layer. Heights are 32-bit, so the two ranges never meet.
double LayerKey(Int32 layer, Int32 z) noexcept {
  constexpr double kLayerBase = 8589934592.0;  // 2^33
  return (layer == PageContentBuffer::kLayerBehindText ? -kLayerBase : kLayerBase) + z;
}

bool IsLayeredBegin(const PageContentBuffer::Op& op) noexcept {
  return op.kind == PageContentBuffer::kBeginStructure &&
         (op.value == PageContentBuffer::kLayerBehindText || op.value == PageContentBuffer::kLayerOverText);
}

// The end that closes the structure begun at ops[i]: the next end of the
// same label at the same depth; ops.size() when it is never closed.
size_t MatchingEnd(const std::vector<PageContentBuffer::Op>& ops, size_t i) {
  size_t depth = 0;
  for (size_t j = i; j < ops.size(); ++j) {
    if (ops[j].kind == PageContentBuffer::kBeginStructure && ops[j].text == ops[i].text) ++depth;
    if (ops[j].kind == PageContentBuffer::kEndStructure && ops[j].text == ops[i].text && --depth == 0) return j;
  }
  return ops.size();
}

// Announces the layers of an op list as it is replayed: a layered
// structure that is not inside another one is bracketed by PushOffset and
// PopOffset with its layer key, so that a float filtering buffer can
// replay it apart from the text and in its layer's order. Handlers that
// know no layers ignore the offsets.
class LayerAnnouncer {
 public:
  explicit LayerAnnouncer(const std::vector<PageContentBuffer::Op>& ops) noexcept : m_ops(ops) {}
  ~LayerAnnouncer() {
    if (m_open) --t_open_layers;
  }
  LayerAnnouncer(const LayerAnnouncer&) = delete;
  LayerAnnouncer& operator=(const LayerAnnouncer&) = delete;

  void Before(size_t i, iContentHandler& out) {
    if (m_open || t_open_layers != 0 || !IsLayeredBegin(m_ops[i])) return;
    const size_t end = MatchingEnd(m_ops, i);
    if (end >= m_ops.size()) return;  // never closed: drawn where it is
    m_key = LayerKey(m_ops[i].value, m_ops[i].w);
    m_end = end;
    m_open = true;
    ++t_open_layers;
    out.PushOffset(false, m_key);
  }
  void After(size_t i, iContentHandler& out) {
    if (!m_open || i != m_end) return;
    m_open = false;
    --t_open_layers;
    out.PopOffset(false, m_key);
  }

 private:
  const std::vector<PageContentBuffer::Op>& m_ops;
  size_t m_end = 0;
  double m_key = 0;
  bool m_open = false;
};
}  // namespace

double PageContentBuffer::LayerKey(Int32 layer, Int32 z) noexcept { return zel::Layout::LayerKey(layer, z); }

void PageContentBuffer::AddGlyphRun(Int32 x, Int32 baseline, std::shared_ptr<const GlyphRunFont> font,
                                    std::vector<GlyphEntry> glyphs) {
  if (!font || glyphs.empty()) return;
  Op& op = Push(kGlyphs, x, baseline, 0, 0, 0);
  op.font = std::move(font);
  op.glyphs = std::make_shared<const std::vector<GlyphEntry>>(std::move(glyphs));
}

void PageContentBuffer::AddRecording(Int32 x, Int32 y, std::shared_ptr<const iBasicContentBuffer> recording) {
  if (!recording) return;
  Push(kRecording, x, y, 0, 0, 0).recording = std::move(recording);
}

void PageContentBuffer::AddRecordedContent(Int32 x, Int32 y, std::shared_ptr<const ContentBufferSink> content) {
  if (!content) return;
  Push(kRecordedContent, x, y, 0, 0, 0).content = std::move(content);
}

std::shared_ptr<const ContentBufferSink> PageContentBuffer::CapturePooled(const NestableContentBufferSink& buffer,
                                                                         const BufferPool& pool) {
  auto content = std::make_shared<ContentBufferSink>();
  ReplayNested(buffer, pool, *content);
  return content;
}

void PageContentBuffer::AddBlock(Int32 dx, Int32 dy, PageContentBuffer&& content, Int32 width, Int32 height) {
  if (content.m_ops.empty()) return;
  m_layered += content.m_layered;
  Op& op = Push(kBlock, dx, dy, width, height, 0);
  op.block = std::make_shared<const PageContentBuffer>(std::move(content));
  content.Clear();
  ++m_blocks;
}

void PageContentBuffer::AddFloat(std::shared_ptr<PlacedFloat> inserter, PageContentBuffer&& structure) {
  if (structure.m_ops.empty()) return;
  m_layered += structure.m_layered;
  // A float holding blocks is written through result boxes, as they are.
  if (structure.m_blocks != 0) ++m_blocks;
  Op& op = Push(kFloat, 0, 0, 0, 0, 0);
  op.block = std::make_shared<const PageContentBuffer>(std::move(structure));
  op.inserter = std::move(inserter);
  structure.Clear();
}

void PageContentBuffer::RecordFloat(const Op& op, iContentHandler& list) {
  if (!op.block) return;
  // The inserting float manager draws the float in its layer: the layer
  // is not announced in the list. Floats inside become events.
  FloatEventsScope events(true);
  ++t_open_layers;
  struct Close {
    ~Close() { --t_open_layers; }
  } close;
  op.block->Replay(list);
}

void PageContentBuffer::ReplayWithFloatEvents(iContentHandler& handler) const {
  FloatEventsScope events(true);
  Replay(handler);
}

void PageContentBuffer::ReportFootnoteReferences(iContentHandler& handler) const {
  VisitDrawnOrFloats(
      [&handler](const Op& op, Int64, Int64) {
        if (op.kind == kFootnoteReference && op.reference != nullptr)
          handler.OnFootnoteReference(const_cast<iReference*>(op.reference), op.value);
      },
      [&handler](const Op& op) {
        ContentBufferSink list;
        RecordFloat(op, list);
        handler.OnObstructingElements(static_cast<iFloatingContentInserter*>(op.inserter.get()), list.View());
      });
}

void PageContentBuffer::SealBlock(size_t first) { SealBlock(first, 0, PaddingX4()); }

void PageContentBuffer::SealBlock(size_t first, Int32 region, const PaddingX4& extent) {
  if (first >= m_ops.size()) return;
  PageContentBuffer content;
  content.m_ops.assign(std::make_move_iterator(m_ops.begin() + static_cast<std::ptrdiff_t>(first)),
                       std::make_move_iterator(m_ops.end()));
  m_ops.resize(first);
  for (const Op& op : content.m_ops) {
    if (op.kind == kBlock) {
      // The layered structures of blocks inside count for the split too.
      ++content.m_blocks;
      if (op.block) content.m_layered += op.block->m_layered;
    }
    if (op.kind == kFloat && op.block) {
      if (op.block->m_blocks != 0) ++content.m_blocks;
      content.m_layered += op.block->m_layered;
    }
    if (op.kind == kBeginStructure && (op.value == 1 || op.value == 2)) ++content.m_layered;
  }
  content.m_block_region = region;
  content.m_block_extent = extent;
  AddBlock(0, 0, std::move(content), 0, 0);
}

void PageContentBuffer::Move(Int32 dx, Int32 dy, size_t first, size_t last) {
  for (size_t i = first, end = std::min(last, m_ops.size()); i < end; ++i) {
    Op& op = m_ops[i];
    if (op.kind == kBeginStructure || op.kind == kEndStructure || op.kind == kFootnoteReference) continue;
    if (op.kind == kFloat) {
      // A float's structure is drawn where its ops stand: they move, in a
      // copy of their own (the structure may be shared).
      if (!op.block) continue;
      auto moved = std::make_shared<PageContentBuffer>(*op.block);
      moved->Move(dx, dy, 0);
      op.block = std::move(moved);
      continue;
    }
    op.x += dx;
    op.y += dy;
  }
}

bool PageContentBuffer::HorizontalExtent(size_t first, size_t last, Int32& left, Int32& right) const {
  bool any = false;
  for (size_t i = first, end = std::min(last, m_ops.size()); i < end; ++i) {
    const Op& op = m_ops[i];
    Int64 l = op.x, r = op.x;
    if (op.kind == kBox) {
      r = Int64{op.x} + std::max<Int32>(0, op.w);
    } else if (op.kind == kImage && op.image) {
      r = Int64{op.x} + Int64{op.image->width};
    } else if (op.kind == kGlyphs && op.glyphs) {
      for (const GlyphEntry& g : *op.glyphs) r = std::max<Int64>(r, Int64{op.x} + g.x + g.advance);
    } else if (op.kind == kBlock && op.block && op.block->m_block_region != 0) {
      l = Int64{op.x} - op.block->m_block_extent.left;
      r = Int64{op.x} + op.block->m_block_extent.right;
    } else if ((op.kind == kBlock || op.kind == kFloat) && op.block) {
      Int32 bl = 0, br = 0;
      if (!op.block->HorizontalExtent(0, bl, br)) continue;
      l = Int64{op.x} + bl;
      r = Int64{op.x} + br;
    } else {
      continue;
    }
    const Int32 lc = static_cast<Int32>(std::clamp<Int64>(l, INT32_MIN, INT32_MAX));
    const Int32 rc = static_cast<Int32>(std::clamp<Int64>(r, INT32_MIN, INT32_MAX));
    if (!any) left = lc, right = rc;
    else left = std::min(left, lc), right = std::max(right, rc);
    any = true;
  }
  return any;
}

void PageContentBuffer::Replay(iContentHandler& handler) const {
  if (m_blocks != 0) {
    // Blocks are written through result boxes: a root box at its place
    // over the handler holds them.
    PromiseStream store(&handler, nullptr);
    ResultBox root(store, &handler, IntVec2{0, 0}, BlockShape{});
    Replay(root);
    root.FinalizeContent(false);
    root.Release();
    return;
  }
  LayerAnnouncer layers(m_ops);
  for (size_t i = 0; i < m_ops.size(); ++i) {
    layers.Before(i, handler);
    ReplayOp(m_ops[i], handler);
    layers.After(i, handler);
  }
}

void PageContentBuffer::Replay(ResultBox& box) const {
  // Nothing opens in the box but the blocks' boxes, each closed before the
  // next op: where the box's content goes is asked again after each.
  iContentHandler* out = box.Block().Target();
  LayerAnnouncer layers(m_ops);
  for (size_t i = 0; i < m_ops.size(); ++i) {
    const Op& op = m_ops[i];
    if (op.kind == kFloat && !t_float_events) {
      // Drawn where it stands, in this box.
      if (op.block) op.block->Replay(box);
      out = box.Block().Target();
      continue;
    }
    if (op.kind != kBlock) {
      layers.Before(i, *out);
      ReplayOp(op, *out);
      layers.After(i, *out);
      continue;
    }
    // Create the child's box at its place, let its content pass into it,
    // finish it and hand it over by releasing it.
    BlockShape shape;
    Int32 region = ContentBlock::kParentBoxRegion;
    if (op.block->m_block_region != 0) {
      shape.HardExtent = op.block->m_block_extent;
      region = op.block->m_block_region;
    } else {
      shape.HardExtent = PaddingX4(0, 0, std::max<Int32>(0, op.w), std::max<Int32>(0, op.h));
    }
    ResultBox child(box, IntVec2{op.x, op.y}, shape, region);
    op.block->Replay(child);
    child.FinalizeContent(false);
    child.Release();
    out = box.Block().Target();
  }
}

void PageContentBuffer::ReplayOp(const Op& op, iContentHandler& handler) {
  {
    switch (op.kind) {
      case kBeginStructure:
        handler.BeginStructure(TextView(op.text.data(), static_cast<UInt32>(op.text.size())));
        break;
      case kEndStructure:
        handler.EndStructure(TextView(op.text.data(), static_cast<UInt32>(op.text.size())));
        break;
      case kBox:
        handler.OnBoundingBox(op.x, op.y, op.w, op.h, op.value);
        break;
      case kText:
        handler.MoveRelative(op.x, op.y);
        handler.OnTextSignal(TextView(op.text.data(), static_cast<UInt32>(op.text.size())));
        handler.MoveRelative(-op.x, -op.y);
        break;
      case kFootnoteReference:
        handler.OnFootnoteReference(const_cast<iReference*>(op.reference), op.value);
        break;
      case kImage: {
        ImageRecord record = *op.image;
        record.buffer = op.image_data ? op.image_data->data() : nullptr;
        record.buffer_size = op.image_data ? static_cast<UInt32>(op.image_data->size()) : 0;
        handler.MoveRelative(op.x, op.y);
        handler.OnImage(record);
        handler.MoveRelative(-op.x, -op.y);
        break;
      }
      case kGlyphs: {
        const GlyphRunFont& font = *op.font;
        handler.MoveRelative(op.x, op.y);
        handler.SetTextState(font.state);
        handler.SetFont(font.description, font.metrics, font.face.get());
        handler.ShowGlyphs(GlyphRunView{op.glyphs->data(), static_cast<UInt32>(op.glyphs->size())});
        handler.MoveRelative(-op.x, -op.y);
        break;
      }
      case kRecording: {
        // The recording moves the point as it draws; the tracker tells how
        // far, so the move back returns to where the op began.
        PositionTrackingHandler tracker(&handler);
        tracker.MoveRelative(op.x, op.y);
        op.recording->Replay(tracker);
        tracker.MoveRelative(-tracker.CurrentX(), -tracker.CurrentY());
        tracker.FlushPendingMove();
        break;
      }
      case kRecordedContent: {
        PositionTrackingHandler tracker(&handler);
        tracker.MoveRelative(op.x, op.y);
        ReplayElements(op.content->View(), tracker);
        tracker.MoveRelative(-tracker.CurrentX(), -tracker.CurrentY());
        tracker.FlushPendingMove();
        break;
      }
      case kBlock:
        break;  // written through a box of its own
      case kFloat: {
        if (!op.block) break;
        if (!t_float_events) {
          op.block->Replay(handler);
          break;
        }
        // The float manager inserts the float: one event carries it.
        ContentBufferSink list;
        RecordFloat(op, list);
        handler.OnObstructingElements(static_cast<iFloatingContentInserter*>(op.inserter.get()), list.View());
        break;
      }
    }
  }
}

void PaginationContext::NoteDocumentChanges() {
  if (m_document == nullptr) return;
  const UInt32 changes = m_document->GetChangeCounter();
  if (m_changes_seen && changes == m_seen_changes) return;
  const bool moved = m_changes_seen;
  m_seen_changes = changes;
  m_changes_seen = true;
  if (!moved) return;
  m_fonts.ForgetLookups();
  m_coverage_faces.clear();
  if (m_text_fonts) m_text_fonts->ForgetFaces();
}

const FontSupport::CodepointRangeSet* PaginationContext::FontCoverage(const iTextStyle& style) {
  FontSupport::FontRequest request = BuildFontRequest(style);
  auto found = m_coverage_faces.find(request);
  if (found == m_coverage_faces.end()) {
    std::shared_ptr<FT::FreeTypeFace> face = m_fonts.FontFaceForStyle(style);
    // A style no face serves is asked again: the chain may grow.
    if (!face) return nullptr;
    found = m_coverage_faces.emplace(std::move(request), std::move(face)).first;
  }
  return &found->second->GetCoverage();
}

Int32 PaginationContext::MatchFont(const iTextStyle& style) {
  return RequestFontForStyle(this, style, 0, StyleFontKey(style, false), nullptr);
}

const void* PaginationContext::FontCacheHint(const std::string& font_key) {
  auto found = m_font_cache.find(font_key);
  return found != m_font_cache.end() ? &found->second : nullptr;
}

Int32 PaginationContext::ResolveFontRequest(const FontSupport::FontRequest& request, const void* hint,
                                            const iTextStyle& style, const std::string& font_key) {
  if (!m_text_fonts) return -1;
  // Only this context's own entry for the key is taken as a hint.
  auto cached = m_font_cache.find(font_key);
  if (hint != nullptr && cached != m_font_cache.end() && hint == &cached->second &&
      cached->second.generation == m_text_fonts->Generation() && cached->second.request == request)
    return cached->second.index;
  RefreshFontUsage();
  const FontUsageEntry* drawn = m_font_usage->Find(font_key);
  const Int32 index = m_text_fonts->MatchFontRequest(request, &style, font_key, drawn != nullptr ? &drawn->codes : nullptr);
  FontCacheEntry& entry = cached != m_font_cache.end() ? cached->second : m_font_cache[font_key];
  entry.request = request;
  entry.index = index;
  entry.generation = m_text_fonts->Generation();
  return index;
}

bool PaginationContext::RefreshFontUsage() {
  if (m_document == nullptr || !m_document_roots) return false;
  // The roots are taken only when the document changed.
  if (m_font_usage->HasCount() && m_font_usage->Count() == m_document->GetChangeCounter()) return false;
  const std::vector<const iContentElement*> roots = m_document_roots();
  std::vector<iContentElement*> walk;
  walk.reserve(roots.size());
  for (const iContentElement* root : roots)
    if (root != nullptr) walk.push_back(const_cast<iContentElement*>(root));
  return RefreshDocumentCharacters(*m_font_usage, this, *m_document, walk.data(), static_cast<UInt32>(walk.size()));
}

iLineTextMeasurer& PaginationContext::LineMeasurer() noexcept {
  if (m_text_fonts) return *m_text_fonts;
  return MutableParagraph::DefaultMeasurer();
}

void PaginationContext::EnableGlyphOutput(const iEmbeddedFontSource* embedded) {
  if (m_text_fonts) return;
  if (m_fonts.Providers().empty()) {
    m_font_library = PDF::Fnt::ProcessFreeTypeLibrary();
    if (m_font_library) {
      if (embedded != nullptr) {
        // The options' packed and box font containers (the document's
        // built-in blocks unless a caller named others) join the chain; the
        // box library is also the last resort when nothing answers.
        // Each over the container in memory when there is one, else over
        // the named file.
        auto container = [](StringRef data, const std::string& path,
                            std::unique_ptr<Filters::ChunkedFileContainer>& slot) {
          FontLibrarySource source;
          if (data.empty()) {
            source.path = path;
            return source;
          }
          slot = std::make_unique<Filters::ChunkedFileContainer>(
              Filters::ChunkedFileContainer::View{reinterpret_cast<const Byte*>(data.Data()), data.size()});
          source.container = slot.get();
          return source;
        };
        const FontLibrarySource packed =
            container(m_options.GetPackedFontData(), m_options.GetPackedFontPath(), m_packed_fonts);
        const FontLibrarySource box = container(m_options.GetBoxFontData(), m_options.GetBoxFontPath(), m_box_fonts);
        for (auto& provider : BuildFontProviderList(m_font_library, *embedded, packed, box)) {
          if (box.IsSet() && provider->GetName() == StringRef("BoxFontLibrary")) m_fonts.SetBoxFontLibrary(provider);
          m_fonts.AddFontProvider(std::move(provider));
        }
      }
      AddStandardFontProviders(*this);
    }
  }
  m_text_fonts = std::make_unique<PageTextFonts>(m_fonts, &m_used_faces);
  m_text_fonts->SetDocumentMode(m_document_mode);
  m_text_fonts->SetContext(this);
}

FloatManager::FloatManager(iPaginationContext* context) : FloatManagerServices(context, false) {
  // Also for the context's own manager, made while the context is: the
  // profiler it answers is set up by then.
  if (auto* pagination = dynamic_cast<PaginationContext*>(context)) m_profiler = &pagination->Profiler();
  m_areas.page = FloatAreaRect{0, 0, m_page_width, m_page_height};
  m_areas.content = m_areas.page;
  m_areas.footer_bottom = m_page_height;
}

FloatManager::~FloatManager() = default;

void FloatManager::ResetForPage(Int32 page_width, Int32 page_height) {
  m_state = State{};
  m_placed_text.clear();
  IndexStateIds();
  m_page_width = page_width;
  m_page_height = page_height;
  // Until pagination tells the page's areas, the page is all of them.
  m_areas = FloatPageAreas{};
  m_areas.page = FloatAreaRect{0, 0, std::max<Int32>(0, page_width), std::max<Int32>(0, page_height)};
  m_areas.content = m_areas.page;
  m_areas.footer_bottom = m_areas.page.h;
  FloatManagerServices::ResetForPage(page_width, page_height);
  m_unsaved.reset();
  m_next_id = 0;
  // The counters of the last retry belong to the page they were taken on.
  m_at_last_retry = FloatRetryCounters{};
  m_opening.clear();
  m_open_on_restore = false;
  m_another_pass = false;
  m_retry_deferred = IntHashMap();
  m_opening_moved = false;
  m_records.clear();
  m_record_index = IntHashMap();
  m_replaying = false;
  m_replacements = 0;
  m_moved = 0;
}

const FloatManager::FloatPlacementRecord* FloatManager::FindPlacementRecord(Int32 id) const {
  const Int32* index = m_record_index.Find(id);
  if (index == nullptr || *index < 0 || static_cast<size_t>(*index) >= m_records.size()) return nullptr;
  return &m_records[static_cast<size_t>(*index)];
}

FloatManager::FloatPlacementRecord* FloatManager::FindPlacementRecord(Int32 id) {
  return const_cast<FloatPlacementRecord*>(static_cast<const FloatManager&>(*this).FindPlacementRecord(id));
}

FloatManager::FloatAt FloatManager::PlaceFloatById(Int32 id, const Rect& rect, Int32 x, Int32 y, UInt64 value,
                                                   UInt32 options, UInt32 flag_bytes, Int32 extra,
                                                   UInt32 new_record_flags) {
  Common::RunProfiler::Section timed(m_profiler, kPlaceFloatSection);
  FloatAt at;
  if (m_replaying && id != IntHashMap::kEmptyKey) {
    ++m_replacements;
    if (FloatPlacementRecord* known = FindPlacementRecord(id)) {
      FloatPlacementRecord& r = *known;
      const KnownFloatOutcome outcome = PlaceKnownFloat(r, x, y, flag_bytes, extra);
      if (outcome.moved) {
        // The record's rectangle follows the float; the rectangle of the
        // pass before stays in the state only until the pass asked for.
        r.rect = rect;
        r.rect.x = r.x;
        r.rect.y = r.y;
        ++m_moved;
      }
      if (outcome.another_pass) RequestRetry();
      at.x = outcome.x;
      at.y = outcome.y;
      at.known = true;
      return at;
    }
  }
  ++m_moved;
  FloatPlacementRecord r;
  r.id = id;
  r.rect = rect;
  r.x = r.saved_x = x;
  r.y = r.saved_y = y;
  r.value = value;
  r.options = options;
  r.flags = NewFloatRecordFlags(new_record_flags, flag_bytes) | kFloatActive;
  r.extra = extra;
  // A float placed afresh under an identifier already recorded (a page
  // attempt, a measuring trial) replaces its record, so that trials do not
  // grow the table; a float without one is never looked up and is kept
  // only within the bound of floats a page may hold.
  if (FloatPlacementRecord* known = id != IntHashMap::kEmptyKey ? FindPlacementRecord(id) : nullptr) {
    *known = std::move(r);
  } else if (m_records.size() < kMaxFloats) {
    if (id != IntHashMap::kEmptyKey) m_record_index.Insert(id, static_cast<Int32>(m_records.size()));
    m_records.push_back(std::move(r));
  }
  at.x = x;
  at.y = y;
  return at;
}

void FloatManager::NoteFloatOverPlacedContent(Int32 id, const Rect& r, const FloatInsets& distances,
                                              const std::vector<std::pair<Int32, Int32>>& polygon,
                                              std::shared_ptr<const ContentBufferSink> shapes) {
  for (const OpeningFloat& f : m_opening)
    if (f.id == id) return;
  m_opening.push_back(OpeningFloat{id, r, distances, polygon, std::move(shapes)});
  RequestRetry();
}

void FloatManager::NoteOpeningFloatPlaced(Int32 id, const Rect& r, const FloatInsets& distances,
                                          const std::vector<std::pair<Int32, Int32>>& polygon,
                                          std::shared_ptr<const ContentBufferSink> shapes) {
  if (id == IntHashMap::kEmptyKey) return;
  for (OpeningFloat& f : m_opening) {
    if (f.id != id || f.record == SIZE_MAX) continue;
    if (f.rect.x == r.x && f.rect.y == r.y && f.rect.w == r.w && f.rect.h == r.h) return;
    f.rect = Rect{r.x, r.y, r.w, r.h};
    f.distances = distances;
    f.polygon = polygon;
    f.shapes = std::move(shapes);
    m_opening_moved = true;
    return;
  }
}

size_t FloatManager::SetAsideOpeningFloat(Int32 id) {
  for (const OpeningFloat& f : m_opening) {
    if (f.id != id || f.record >= Floats().size()) continue;
    FloatRecord& record = Floats()[f.record];
    if ((record.flags & kFloatActive) == 0) return SIZE_MAX;
    record.flags &= ~kFloatActive;
    AddStateFlags(kRebuildWanted | kSpanCachesStale);
    return f.record;
  }
  return SIZE_MAX;
}

void FloatManager::PutBackOpeningFloat(size_t record) {
  if (record >= Floats().size()) return;
  Floats()[record].flags |= kFloatActive;
  AddStateFlags(kRebuildWanted | kSpanCachesStale);
}

FloatManager::Rect FloatManager::WidenedRect(const Rect& r, const FloatInsets& distances, FloatInsets& kept) const {
  // Text keeps the float's distances from it: the area the float takes is
  // its rectangle widened by them, though never past the page's edges
  // where the float itself is on the page.
  const Int32 w = std::max<Int32>(0, r.w), h = std::max<Int32>(0, r.h);
  auto widen = [](Int64 edge, Int32 by, Int64 limit, bool outwards_down) {
    const Int64 moved = outwards_down ? edge + std::max<Int32>(0, by) : edge - std::max<Int32>(0, by);
    if (outwards_down) return edge <= limit ? std::min(moved, limit) : edge;
    return edge >= limit ? std::max(moved, limit) : edge;
  };
  const Int64 x0 = widen(r.x, distances.left, 0, false);
  const Int64 y0 = widen(r.y, distances.top, 0, false);
  const Int64 x1 = widen(Int64{r.x} + w, distances.right, std::max<Int32>(0, m_page_width), true);
  const Int64 y1 = widen(Int64{r.y} + h, distances.bottom, std::max<Int32>(0, m_page_height), true);
  auto clamp = [](Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); };
  kept.left = clamp(r.x - x0);
  kept.top = clamp(r.y - y0);
  kept.right = clamp(x1 - (Int64{r.x} + w));
  kept.bottom = clamp(y1 - (Int64{r.y} + h));
  return Rect{clamp(x0), clamp(y0), clamp(x1 - x0), clamp(y1 - y0)};
}

void FloatManager::AddFloat(const Rect& r, const FloatInsets& distances) {
  TakeUnsavedLayers();
  FloatInsets kept;
  m_state.floats.push_back(WidenedRect(r, distances, kept));
  // The float's outline is its rectangle, recorded at its origin; the
  // distances go with it.
  ContentBufferSink outline;
  outline.Rect(0, 0, std::max<Int32>(0, r.w), std::max<Int32>(0, r.h));
  RegisterFloat(m_next_id++, outline.View(), r.x, r.y, 0, kept, 0, 0);
}

void FloatManager::AddOutlinedFloat(const Rect& r, const FloatInsets& distances,
                                    const std::vector<std::pair<Int32, Int32>>& polygon,
                                    std::shared_ptr<const ContentBufferSink> shapes) {
  if ((polygon.empty() && !shapes) || distances.top > 0 || distances.bottom > 0) return AddFloat(r, distances);
  TakeUnsavedLayers();
  // Boxes placed beside floats keep off the widened rectangle; lines wrap
  // by the outline's shapes, widened sideways by the distances.
  FloatInsets kept;
  Rect area = WidenedRect(r, distances, kept);
  if (!polygon.empty()) shapes = nullptr;
  area.outline = std::make_shared<const Outline>(Outline{r.x, r.y, r.w, r.h, distances, polygon, shapes});
  m_state.floats.push_back(std::move(area));
  kept.top = kept.bottom = 0;
  if (shapes) {
    RegisterFloat(m_next_id++, shapes->View(), r.x, r.y, 0, kept, kFloatOutlined, 0);
    return;
  }
  FloatOutlineSource source;
  source.polygon = polygon;
  ContentBufferSink outline;
  BuildFloatOutline(source, outline);
  RegisterFloat(m_next_id++, outline.View(), r.x, r.y, 0, kept, kFloatOutlined, 0);
}

std::shared_ptr<const ContentBufferSink> FloatManager::FloatContentShapes(const PageContentBuffer& content,
                                                                          Int32 origin_x, Int32 origin_y, Int32 w,
                                                                          Int32 h) {
  auto shapes = std::make_shared<ContentBufferSink>();
  auto clamp = [](Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, -0x3FFFFFFF, 0x3FFFFFFF)); };
  content.VisitDrawn([&](const PageContentBuffer::Op& op, Int64 dx, Int64 dy) {
    const Int32 mx = clamp(dx - origin_x), my = clamp(dy - origin_y);
    switch (op.kind) {
      case PageContentBuffer::kBox:
        // Boxes (1) and text lines (8) take their rectangles; the other
        // kinds mark areas that draw nothing.
        if (op.value == 1 || op.value == 8)
          shapes->OnBoundingBox(clamp(Int64{op.x} + mx), clamp(Int64{op.y} + my), op.w, op.h, 1);
        break;
      case PageContentBuffer::kImage:
      case PageContentBuffer::kRecording:
      case PageContentBuffer::kRecordedContent:
        shapes->MoveRelative(mx, my);
        PageContentBuffer::ReplayOp(op, *shapes);
        shapes->MoveRelative(-mx, -my);
        break;
      default:
        break;  // glyphs draw nothing of their own here: their lines do
    }
  });
  if (shapes->GetElementCount() == 0) return nullptr;
  // A rectangle that is the float's own comes to the rectangle itself,
  // which is cut from lines at its exact edges.
  BoundingPolyFinder finder;
  finder.AddElements(shapes->View());
  finder.EndOpenPath();
  const std::vector<BoundingPolyFinder::Shape>& all = finder.Shapes();
  const std::vector<BoundingPolyFinder::Vertex>& vertices = finder.Vertices();
  bool drawn = false, whole = false, outside = false;
  for (size_t i = 0; i < finder.CompleteShapes(); ++i) {
    const BoundingPolyFinder::Shape& s = all[i];
    if (!s.filled && !s.stroked) continue;
    drawn = true;
    const Int64 half = s.stroked ? static_cast<Int64>(std::ceil(std::fabs(s.line_width) / 2)) : 0;
    if (s.x - half < 0 || s.y - half < 0 || Int64{s.x} + s.w + half > w || Int64{s.y} + s.h + half > h) outside = true;
    if (whole || s.x != 0 || s.y != 0 || s.w != w || s.h != h) continue;
    const size_t end = i + 1 < all.size() && all[i + 1].first_vertex > s.first_vertex ? all[i + 1].first_vertex
                                                                                        : vertices.size();
    bool rectangular = true;
    for (size_t v = s.first_vertex; v < end && v < vertices.size() && rectangular; ++v) {
      const BoundingPolyFinder::Vertex& p = vertices[v];
      // Moves only lead to the path (the first to where the box was
      // announced from): its corners are where the lines go.
      if (p.cmd != BoundingPolyFinder::kLineTo) continue;
      rectangular = (p.x == s.x || p.x == Int64{s.x} + s.w) && (p.y == s.y || p.y == Int64{s.y} + s.h);
    }
    whole = rectangular;
  }
  if (!drawn || (whole && !outside)) return nullptr;
  return shapes;
}

void FloatManager::IndexStateIds() {
  // A fresh set is cheaper than clearing one grown for a page of many.
  m_placed_set = IntHashMap();
  FloatPageState::ResetIds(m_state.placed_ids, m_placed_set);
  m_deferred_set = IntHashMap();
  m_deferred_without_id = false;
  for (Int32 id : m_state.deferred_ids) {
    if (id == IntHashMap::kEmptyKey) m_deferred_without_id = true;
    else m_deferred_set.Insert(id, 0);
  }
}

void FloatManager::Defer(iMutableElement* element, Int32 id) {
  m_state.deferred.push_back(element);
  m_state.deferred_ids.push_back(id);
  if (id == IntHashMap::kEmptyKey) m_deferred_without_id = true;
  else m_deferred_set.Insert(id, 0);
}

bool FloatManager::IsDeferred(Int32 id) const {
  return id == IntHashMap::kEmptyKey ? m_deferred_without_id : m_deferred_set.Contains(id);
}

bool PaginationContext::IsUnplaceableFloat(Int32 id) const { return Floats().IsDeferred(id); }

bool FloatManager::PlacedOnThisPage(Int32 id) const { return m_placed_set.Contains(id); }

void FloatManager::NoteDocumentFloatPlaced(Int32 id) {
  if (id == IntHashMap::kEmptyKey) return;
  m_state.placed_ids.push_back(id);
  m_placed_set.Insert(id, id);
}

void FloatManager::NotePlacedContent(const IntRect& r, bool text) {
  if (r.IsEmpty()) return;
  AddPlacedBox(r);
  m_placed_text.resize(PlacedBoxes().size() - 1, true);
  m_placed_text.push_back(text);
  m_state.placed_boxes = PlacedBoxes().size();
}

void FloatManager::KeepPlacedContent(size_t count) {
  TruncatePlacedBoxes(count);
  m_placed_text.resize(PlacedBoxes().size(), true);
  m_state.placed_boxes = PlacedBoxes().size();
}

bool FloatManager::FloatMeetsPlacedContent(const IntRect& r) {
  if (r.IsEmpty() || PlacedBoxes().empty() || !PlacedUnion().Overlaps(r)) return false;
  // A rebuild empties the stored rectangles: it comes first.
  if ((StateFlags() & kRebuildWanted) != 0) RebuildFloatLayers();
  InsertPending();
  if (!QuadTree(kPlacedBoxes).Intersects(r)) return false;
  // A box or picture under the float is met at once; the lines under it
  // become the page state's stored rectangles, tested against the raster.
  const std::vector<IntRect>& placed = PlacedBoxes();
  std::vector<IntRect>& lines = PageState().StoredRects();
  lines.clear();
  for (size_t i = 0; i < placed.size(); ++i) {
    const IntRect& p = placed[i];
    if (!p.Overlaps(r)) continue;
    const bool text = i >= m_placed_text.size() || m_placed_text[i];
    if (!text) return true;
    lines.push_back(p);
  }
  return PageState().AnyStoredRectHitsRaster(
      [this](const IntRect& p) { return HasFloatRasterIntersection(p.x, p.y, p.width, p.height); });
}

void FloatManager::CommitPageFloats() {
  // The page's standing attempt placed these: they go on the attempt id
  // stack with those the page's writing placed, and are committed.
  for (Int32 id : m_state.placed_ids) NotePlacedFloat(id);
  m_state.placed_ids.clear();
  m_placed_set = IntHashMap();
  CommitPlacedFloats();
}

bool FloatManager::HasFloatRasterIntersection(Int32 x, Int32 y, Int32 w, Int32 h) {
  return FloatManagerServices::HasFloatRasterIntersection(IntRect{x, y, w, std::max<Int32>(h, 0)});
}

bool FloatManager::ShouldRetryPage() noexcept {
  // This engine stores each float as it is placed: every record seen is
  // stored and activated. The floats an attempt opened with are the batch
  // it activated; one of them that the attempt did not place (the room it
  // took pushed its anchor on) would leave that room empty: it waits for
  // the next page, and the page is placed again without it. One that the
  // attempt placed elsewhere is opened with where it went.
  bool deferred_now = false;
  for (const OpeningFloat& f : m_opening) {
    if (f.record == SIZE_MAX || f.id == IntHashMap::kEmptyKey || PlacedOnThisPage(f.id)) continue;
    if (!m_retry_deferred.Contains(f.id)) m_retry_deferred.Insert(f.id, 0);
    deferred_now = true;
  }
  FloatRetryCounters now;
  now.floats_seen = static_cast<Int32>(std::min<size_t>(m_state.floats.size(), INT32_MAX));
  now.records_stored = now.floats_seen;
  now.next_record = now.floats_seen;
  now.deferred = static_cast<Int32>(m_retry_deferred.Count());
  // A float that moved from the room it was opened with has that room
  // follow it.
  const bool moved = m_opening_moved;
  m_opening_moved = false;
  const bool retry = deferred_now || moved || ShouldRetryFloatPage(m_retry, m_retries, now, m_at_last_retry);
  m_retry = false;
  m_open_on_restore = false;
  if (!retry || m_retries >= kRetryLimit) {
    CommitAttempt();
    return false;
  }
  // The next attempt opens with the floats this one placed over earlier
  // content (those an undone placement noted are not on the page, and
  // those deferred above wait for the next).
  m_opening.erase(std::remove_if(m_opening.begin(), m_opening.end(),
                                 [this](const OpeningFloat& f) { return !PlacedOnThisPage(f.id); }),
                  m_opening.end());
  for (OpeningFloat& f : m_opening) f.record = SIZE_MAX;
  m_open_on_restore = !m_opening.empty();
  m_at_last_retry = now;
  ++m_retries;
  return true;
}

bool FloatManager::IsEarlierState(const State& s) const {
  // Floats are only added between a snapshot and its restore: an earlier
  // state of this page holds a prefix of the floats.
  const State& now = m_state;
  if (s.floats.size() > now.floats.size()) return false;
  if (now.floats.size() != Floats().size() || m_open_on_restore) return false;
  for (size_t i = 0; i < s.floats.size(); ++i) {
    const Rect& a = s.floats[i];
    const Rect& b = now.floats[i];
    if (a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h || a.outline != b.outline) return false;
  }
  return true;
}

FloatManager::State FloatManager::SaveState() {
  State saved = m_state;
  saved.layers = nullptr;
  // The layers are worth keeping once there are floats to rasterise again;
  // they stand for the floats registered now, which the state lists.
  if (m_state.floats.empty() || m_state.floats.size() != Floats().size()) return saved;
  std::shared_ptr<FloatStateSnapshot> layers = m_unsaved.lock();
  if (!layers || m_unsaved_count != Floats().size()) {
    layers = std::make_shared<FloatStateSnapshot>();
    m_unsaved = layers;
    m_unsaved_count = Floats().size();
  }
  saved.layers = std::move(layers);
  return saved;
}

void FloatManager::TakeUnsavedLayers() {
  std::shared_ptr<FloatStateSnapshot> layers = m_unsaved.lock();
  m_unsaved.reset();
  if (layers && !layers->taken && m_unsaved_count == Floats().size()) SaveFloatState(*layers);
}

void FloatManager::Restore(const State& s) {
  const bool another_pass = m_another_pass;
  m_another_pass = false;
  // Layers saved ahead for the state being left are of no use now.
  m_unsaved.reset();
  if (IsEarlierState(s)) {
    // The floats added since are dropped; the layers of the kept ones are
    // the saved ones when the state brought them, else they are rebuilt.
    if (!s.layers || !RestoreFloatState(*s.layers, s.floats.size())) TruncateFloats(s.floats.size());
    // As after a fresh start: the positioning marks of the attempt go.
    ClearStateFlags(kTrailingMarginRange | kContentRange);
    m_next_id = static_cast<Int32>(s.floats.size());
    m_state = s;
    KeepPlacedContent(s.placed_boxes);
    IndexStateIds();
    return;
  }
  const State kept = s;
  // The page starts again; the retry counters stay, and so does the
  // content placed before the state.
  std::vector<IntRect> placed(PlacedBoxes().begin(),
                              PlacedBoxes().begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(kept.placed_boxes, PlacedBoxes().size())));
  m_state.floats.clear();
  FloatManagerServices::ResetForPage(m_page_width, m_page_height);
  if (another_pass) {
    // The pass keeps no saved lists or kept raster: the reset above
    // emptied them. They only ever hold layers an earlier restore put
    // back, so they may hold floats of the undone attempt, which must not
    // come back; the state's own floats are entered again below. The
    // floats committed on earlier pages stay committed.
    PageState().BeginReplacement(CommittedIds().Keys());
  }
  for (const IntRect& r : placed) AddPlacedBox(r);
  m_placed_text.resize(PlacedBoxes().size(), true);
  m_state.placed_boxes = PlacedBoxes().size();
  m_next_id = 0;
  for (const Rect& r : kept.floats) {
    if (r.outline) {
      const Outline& o = *r.outline;
      AddOutlinedFloat(Rect{o.x, o.y, o.w, o.h}, o.distances, o.polygon, o.shapes);
    } else {
      AddFloat(Rect{r.x, r.y, r.w, r.h});
    }
  }
  m_state.placed_ids = kept.placed_ids;
  m_state.non_wrapping = kept.non_wrapping;
  m_state.deferred = kept.deferred;
  m_state.deferred_ids = kept.deferred_ids;
  IndexStateIds();
  if (m_open_on_restore) {
    m_open_on_restore = false;
    for (OpeningFloat& f : m_opening) {
      const size_t before = Floats().size();
      AddOutlinedFloat(f.rect, f.distances, f.polygon, f.shapes);
      f.record = Floats().size() > before ? before : SIZE_MAX;
    }
  }
}

bool FloatManager::TouchesFloats(Int32 x, Int32 y, const PaddingX4& e) const {
  if (m_state.floats.empty()) return false;
  auto clamp = [](Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); };
  const IntRect r{clamp(Int64{x} - e.left), clamp(Int64{y} - e.up), clamp(Int64{e.left} + e.right),
                  clamp(Int64{e.up} + e.down)};
  return Region(kFloatBoxes).Intersects(r);
}

std::vector<Int32> FloatManager::Boundaries() const {
  // The page state keeps every float box's top and bottom as it is entered
  // (and those of the boxes a restored state brought back).
  return PageState().SortedEdges(0);
}

Int32 FloatManager::PushBelowFloats(Int32 id, const Rect& r, UInt32 wrap_flags, Int32 limit_bottom) {
  if (Floats().empty() || r.w <= 0 || r.h <= 0) return r.y;
  // The float's own rectangle that the attempt opened with is no obstacle.
  const size_t own = id != IntHashMap::kEmptyKey ? SetAsideOpeningFloat(id) : SIZE_MAX;
  if ((StateFlags() & kRebuildWanted) != 0) RebuildFloatLayers();
  IntRect rect{r.x, r.y, r.w, r.h};
  PageState().PushBelowObstacles(rect, wrap_flags);
  PutBackOpeningFloat(own);
  // A float pushed past the bottom of its area would leave its content
  // off the page: it stays where it was put.
  if (Int64{rect.y} + r.h > limit_bottom) return r.y;
  return rect.y;
}

Int32 FloatManager::Position(Int32 x, Int32 w, Int32 y, Int32 height, Int32& width, Int32& out_x) const {
  const bool any_width = width <= 0;
  // No float touches the band: the whole column is free.
  if (m_state.floats.empty() || (y >= 0 && static_cast<Int64>(y) + height <= m_page_height &&
                                  !TouchesFloats(x, y, PaddingX4(0, 0, w, std::max<Int32>(height, 1))))) {
    out_x = x;
    if (any_width) width = w;
    return y;
  }
  for (size_t guard = 0; guard <= m_state.floats.size() + 1; ++guard) {
    // Free spans of [x, x + w) over the band [y, y + height).
    std::vector<std::pair<Int64, Int64>> blocked;
    Int64 lowest_bottom = INT64_MAX;
    for (const Rect& r : m_state.floats) {
      const Int64 top = r.y, bottom = static_cast<Int64>(r.y) + r.h;
      if (bottom <= y || top >= static_cast<Int64>(y) + std::max<Int32>(height, 1)) continue;
      blocked.emplace_back(r.x, static_cast<Int64>(r.x) + r.w);
      lowest_bottom = std::min(lowest_bottom, bottom);
    }
    std::sort(blocked.begin(), blocked.end());
    Int64 best_x = 0, best_w = -1;
    Int64 cursor = x;
    auto consider = [&](Int64 left, Int64 right) {
      const Int64 span = right - left;
      if (span <= 0) return;
      if (any_width) {
        if (span > best_w) best_x = left, best_w = span;
      } else if (best_w < 0 && span >= width) {
        best_x = left, best_w = span;
      }
    };
    for (const auto& b : blocked) {
      consider(cursor, std::min<Int64>(b.first, static_cast<Int64>(x) + w));
      cursor = std::max(cursor, b.second);
    }
    consider(cursor, static_cast<Int64>(x) + w);
    if (best_w >= 0 && (!any_width || blocked.empty() || best_w * 4 >= w)) {
      out_x = static_cast<Int32>(best_x);
      if (any_width) width = static_cast<Int32>(best_w);
      return y;
    }
    if (lowest_bottom == INT64_MAX) break;
    y = static_cast<Int32>(std::min<Int64>(lowest_bottom, 0x3FFFFFFF));
  }
  out_x = x;
  if (any_width) width = w;
  return y;
}

PaginationContext::PaginationContext(iResourceProvider* document, const PaginationDescription* description,
                                     const SimplePaginationOptions& options, Int32 document_mode,
                                     RunInformation* run_info)
    : m_document(document),
      m_description(description),
      m_options(options),
      m_document_mode(document_mode),
      m_run_info(run_info),
      m_font_usage(std::make_unique<FontUsageTable>()) {
  ResetPlacementState(m_placement_state);
}

PaginationContext::~PaginationContext() = default;

PromiseStream& PaginationContext::PlacementBlocks() {
  // Nothing its blocks write as content handlers is kept: what they hold
  // is their op lists.
  if (!m_placement_blocks) m_placement_blocks = std::make_unique<PromiseStream>(nullptr, this);
  return *m_placement_blocks;
}

ColumnWidthCache& PaginationContext::WidthCache() {
  if (m_width_cache == nullptr) m_width_cache = std::make_unique<ColumnWidthCache>();
  return *m_width_cache;
}

iMutableElement* PaginationContext::CreateLaidOut(const LaidOutRequest& request) {
  iMutableElement* made = nullptr;
  const iContentElement* source = request.source;
  switch (request.kind) {
    case kPoolSection:
      made = m_pools.Create<MutableSection>(kPoolSection, this, request.previous,
                                            static_cast<const DocumentSection*>(source));
      break;
    case kPoolBox:
      if (auto* fixed = dynamic_cast<MutableFixedContent*>(request.first_child);
          fixed != nullptr && dynamic_cast<const iBox*>(source) == nullptr) {
        // The box around fixed content: its margin and justifications.
        fixed->SetFrame(request.insets, request.horizontal_justification, request.vertical_justification);
        if (request.previous != nullptr) request.previous->SetSibling(fixed);
        made = fixed;
        break;
      }
      made = m_pools.Create<MutableBox>(kPoolBox, this, request.previous, dynamic_cast<const iBox*>(source));
      break;
    case kPoolFixedContentElement:
      made = m_pools.Create<MutableFixedContent>(kPoolFixedContentElement, this, request.previous, request);
      // Its children are placed inside it.
      static_cast<MutableFixedContent*>(made)->SetChildChain(request.first_child);
      break;
    case kPoolElementGroup:
      made = m_pools.Create<MutableElementGroup>(kPoolElementGroup, this, request.previous, source,
                                                 request.first_child);
      break;
    case kPoolParagraph:
      // Text breaks into lines; other children go in series between them.
      made = m_pools.Create<MutableParagraph>(kPoolParagraph, this, request.previous, source, request.first_child);
      break;
    case kPoolTextRun:
      made = m_pools.Create<MutableTextRun>(kPoolTextRun, this, request.previous, request);
      break;
    case kPoolFloatingBox:
      made = m_pools.Create<MutableFloatingBox>(kPoolFloatingBox, this, request.previous,
                                                static_cast<const SimpleFloatingBox*>(source));
      // Its content is placed through the float's own box size.
      if (request.first_child != nullptr) request.first_child->DestroySelf();
      break;
    case kPoolImage:
      made = m_pools.Create<MutableImage>(kPoolImage, this, request.previous, dynamic_cast<const iImage*>(source));
      break;
    case kPoolSignal:
      made = &m_pools.Create<MutableSignal>(kPoolSignal, this, request.previous, source, request.signal_type)
                  ->SetExtraFlags(request.extra_flags);
      break;
    case kPoolReference:
      made = m_pools.Create<MutableReference>(kPoolReference, this, request.previous,
                                              dynamic_cast<const iReference*>(source));
      break;
    case kPoolCallbackElement:
      made = m_pools.Create<MutableCallbackElement>(kPoolCallbackElement, this, request.previous, source,
                                                    request.callback);
      break;
    case kPoolMetaNode:
      made = m_pools.Create<MutableMetaNode>(kPoolMetaNode, this, request.previous, source,
                                             request.text.size() > 0 ? std::string(request.text.Data(), request.text.size()) : std::string());
      break;
    case kPoolIndirectContentStream:
      made = m_pools.Create<MutableIndirectContentStream>(kPoolIndirectContentStream, this, request.previous, source);
      break;
    case kPoolDynamicElement:
      made = m_pools.Create<MutablePageField>(kPoolDynamicElement, this, request.previous,
                                              static_cast<const PageFieldElement*>(source));
      break;
    default:
      // Kinds this engine does not lay out yet place nothing.
      made = m_pools.Create<MutableNullElement>(kPoolNullElement, this, request.previous, source);
      break;
  }
  if (made != nullptr && source != nullptr && made->Sibling() == nullptr && source->Sibling() != nullptr)
    made->SetSibling(source->Sibling());
  return made;
}

void PaginationContext::RecordHeading(const iContentElement* paragraph) {
  if (m_second_pass) return;
  const auto* p = dynamic_cast<const SimpleParagraph*>(paragraph);
  const iParagraphStyle* style = p != nullptr ? p->ParagraphStyle() : nullptr;
  if (style == nullptr) return;
  const Int32 level = style->GetOutlineLevel();
  if (level < 0 || level > 9) return;
  std::string text = p->PlainText();
  const size_t first = text.find_first_not_of(" \t");
  text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
  const StringRef name = style->GetName();
  HoldTextCollectors(&m_headings.StartHeadingText(std::string(name.Data() != nullptr ? name.Data() : "", name.size())),
                     p->IsListItem() ? &m_headings.StartHeadingLevelText(level + 1) : nullptr);
  CollectText(StringRef(text));
  HoldTextCollectors(nullptr, nullptr);
  m_headings.SetHeadingPage(p->ParagraphId(), FormatSignalNumber(0, DisplayPageNumber(), CurrentPageNumberFormat()));
  NoteHeadingPlaced();
}

void PaginationContext::CheckCancelled(PlacementRecord& record) const {
  if (m_cancel == nullptr || m_cancel->load(std::memory_order_acquire) == 0) return;
  record.flags |= 0x100;
  if (record.result != nullptr) record.result->SetFlags(ResultBox::kAborted);
  PDF::ThrowInterrupted();
}

void PaginationContext::MaybeCollectMidPage() {
  if (m_collecting) return;
  if (!m_force_collection) {
    const UInt64 reserved = m_pools.FootprintBytes();
    if (reserved == 0 || static_cast<double>(m_pools.BytesInUse()) <= kCollectionShare * static_cast<double>(reserved))
      return;
  }
  Collect();
}

namespace {
// A copy of the streams' progress whose laid-out content is cloned, so
// that placing the copy's content leaves the original as it was.
PaginationContext::IndirectStreamSnapshot CloneStreams(const PaginationContext::IndirectStreams& states,
                                                       const StreamContentCache& content) {
  // A copy is never in the middle of a placement.
  return PaginationContext::IndirectStreamSnapshot{states, content.CloneWith(CloneMutablePart)};
}
}  // namespace

PaginationContext::Counters PaginationContext::SaveCounters() {
  Counters c{m_footnote_counter, m_current_footnote, m_counting, m_first_footnote_section, {}, m_line_numbers, nullptr,
             m_page_lines};
  c.placement.Assign(m_placement_state);
  if (!m_streams.empty()) {
    auto saved = std::make_shared<const IndirectStreamSnapshot>(CloneStreams(m_streams, m_stream_content));
    m_saved_streams.erase(std::remove_if(m_saved_streams.begin(), m_saved_streams.end(),
                                         [](const std::weak_ptr<const IndirectStreamSnapshot>& w) { return w.expired(); }),
                          m_saved_streams.end());
    m_saved_streams.push_back(saved);
    c.streams = std::move(saved);
  }
  return c;
}

void PaginationContext::RestoreCounters(const Counters& c) {
  m_footnote_counter = c.footnotes;
  m_current_footnote = c.current_footnote;
  m_counting = c.counting;
  m_first_footnote_section = c.first_footnote_section;
  m_placement_state.Assign(c.placement);
  m_line_numbers = c.line_numbers;
  m_page_lines = c.page_lines;
  if (c.streams) {
    IndirectStreamSnapshot copy = CloneStreams(c.streams->states, c.streams->content);
    m_streams = std::move(copy.states);
    m_stream_content = std::move(copy.content);
  } else {
    m_streams.clear();
    m_stream_content.Clear();
  }
}

void PaginationContext::StartSectionPlacement() {
  // A request to place the page again belongs to the page a section starts
  // on, not to the section: a section starting mid-page keeps it.
  const UInt8 relayout = m_placement_state.flag_bytes[kRelayoutFlag];
  ResetPlacementState(m_placement_state);
  m_placement_state.flag_bytes[kRelayoutFlag] = relayout;
}

PageStartElement PaginationContext::StartPagePlacement() {
  m_page_layout = PageLayoutState();
  m_counting.uses[CountingRecord::kPage] = 0;
  m_page_lines = 0;
  // No section of this engine holds elements by page position.
  return ResetPlacementForPage(m_placement_state, nullptr);
}

UInt64 PaginationContext::Collect() {
  m_collecting = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{m_collecting};
  if (m_mark_roots != nullptr) m_mark_roots(m_mark_owner);
  for (iMutableElement* e : m_stream_content.Entries()) KeepChainAlive(e);
  for (const std::weak_ptr<const IndirectStreamSnapshot>& w : m_saved_streams)
    if (const std::shared_ptr<const IndirectStreamSnapshot> saved = w.lock())
      for (iMutableElement* e : saved->content.Entries()) KeepChainAlive(e);
  for (iMutableElement* e : m_pinned) {
    if (e == nullptr) continue;
    ZEL_LAYOUT_CHECK(e->IsValid(), kContextSource, "Collect");
    KeepChainAlive(e);
  }
  ++m_collections;
  return m_pools.ReleaseUnmarked();
}

}  // namespace Layout
}  // namespace zel
