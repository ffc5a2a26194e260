#include "Layout/FlowDocument/impl/PageContentFlush.h"

#include <algorithm>
#include <memory>

#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowOutput/FloatFilteringBuffer.h"

namespace zel {
namespace Layout {

namespace {

constexpr char kClipName[] = "page_content_clipping";
constexpr char kTransformName[] = "page_content_transform";

Int32 Clamp32(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, -0x3FFFFFFF, 0x3FFFFFFF));
}

}  // namespace

PageContentSettings MakePageContentSettings(const SimpleSectionDescription& page, Int32 page_width,
                                            Int32 page_height, UInt8 vertical_alignment, Int32 available_height) {
  PageContentSettings s;
  s.vertical_alignment = vertical_alignment;
  s.available_height = std::max<Int32>(0, available_height);
  const std::array<Int32, 4> insets = page.GetExtraInsets();  // x0, y0, x1, y1
  if (insets[0] != 0 || insets[1] != 0 || insets[2] != 0 || insets[3] != 0) {
    s.has_clip = true;
    s.clip_left = Clamp32(-Int64{insets[0]});
    s.clip_top = Clamp32(-Int64{insets[1]});
    s.clip_right = Clamp32(Int64{page_width} - insets[2]);
    s.clip_bottom = Clamp32(Int64{page_height} - insets[3]);
  }
  const Common::Matrix2D m = page.GetTransform();
  if (!m.IsIdentity()) {
    s.has_transform = true;
    const double values[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
    std::copy(values, values + 6, s.transform);
  }
  return s;
}

Int32 PageContentShift(const PageContentBuffer& content, const PageContentSettings& settings) {
  if (settings.vertical_alignment != 2 && settings.vertical_alignment != 3) return 0;
  Int64 top = INT64_MAX, bottom = INT64_MIN;
  content.VisitDrawn([&](const PageContentBuffer::Op& op, Int64, Int64 dy) {
    Int64 h = 0;
    switch (op.kind) {
      case PageContentBuffer::kBox: h = std::max<Int32>(0, op.h); break;
      case PageContentBuffer::kText: break;
      case PageContentBuffer::kImage: h = op.image ? Int64{std::max<Int32>(0, op.image->height)} * 2 : 0; break;
      default: return;
    }
    top = std::min<Int64>(top, dy + op.y);
    bottom = std::max<Int64>(bottom, dy + op.y + h);
  });
  const Int64 height = top <= bottom ? bottom - top : 0;
  const Int64 room = Int64{settings.available_height} - height;
  if (room <= 0) return 0;
  return Clamp32(settings.vertical_alignment == 2 ? room / 2 : room);
}

namespace {

// Finishes an area whose content was placed in page coordinates: the
// content goes into a box of its own under `page`, placed `dy` lower, and
// the finished box is handed to the page (an area without content hands
// nothing); then `floats`, when given, commits the floats the page placed.
void FinishArea(ResultBox& page, const PageContentBuffer& content, Int32 dy, FloatManager* floats) {
  if (content.Ops().empty()) {
    // Nothing to hand over.
    if (floats != nullptr) floats->CommitPageFloats();
    return;
  }
  // The area's place is known before its content is written: attached to
  // the page at once and positioned, the box passes its content on as it
  // comes (to the page's output, or into what the page holds back).
  ResultBox area(page, IntVec2{0, dy});
  if (floats != nullptr && content.MayHoldLayers()) {
    // The page's floats are drawn in their layers: the content is recorded
    // by the float manager's root filtering buffer, each float met is
    // inserted by the manager (its content recorded by the buffer of its
    // nesting depth, in its layer's segment), and the segments of all
    // buffers go into the area in the order of their keys (behind the
    // text, the text, over it). The content was placed already, so nothing
    // is tested against the floats on the way.
    struct FilteringOff {
      FloatManager& floats;
      bool was = floats.FilteringOn();
      ~FilteringOff() { floats.SetFilteringOn(was); }
    } filtering_off{*floats};
    floats->SetFilteringOn(false);
    FloatFilteringBuffer& root = floats->RootBuffer();
    root.Reset();
    content.ReplayWithFloatEvents(root);
    floats->RetireBuffers();
    floats->ReplayRetiredBuffers(*area.Block().Target());
  } else {
    // Nothing opens inside the area while it is replayed, so where its
    // content goes stays the same throughout: the calls go there directly.
    content.Replay(area);
  }
  // An area reports no area of its own and has no decoration: releasing
  // finishes it.
  area.Release();
  if (floats != nullptr) floats->CommitPageFloats();
}

}  // namespace

void FlushPageContent(const PageContentBuffer& content, const PageContentSettings& settings, ResultBox& page,
                      FloatManager* floats) {
  const TextView clip_name(kClipName, sizeof(kClipName) - 1);
  const TextView transform_name(kTransformName, sizeof(kTransformName) - 1);
  iContentHandler& out = page.Block();
  if (settings.has_clip) {
    UInt64 storage[3];
    out.PushNamedClip(clip_name, PackRectPath(settings.clip_left, settings.clip_top,
                                              Clamp32(Int64{settings.clip_right} - settings.clip_left),
                                              Clamp32(Int64{settings.clip_bottom} - settings.clip_top), storage));
  }
  if (settings.has_transform) out.BeginTransform(transform_name, settings.transform);
  FinishArea(page, content, PageContentShift(content, settings), floats);
  if (settings.has_transform) out.EndTransform(transform_name);
  if (settings.has_clip) out.PopClip(clip_name);
}

void PageBorderDecoration::Draw(const PaddingX4& rect, iContentHandler&, iContentHandler& before) const {
  m_rect = rect;
  if (m_floats == nullptr) return DrawBorder(before);
  // The border is inserted through the manager's root buffer, which has
  // it drawn in its layer; what the buffers recorded goes beneath the page.
  // Nothing it draws is tested against the page's floats.
  FloatManager& floats = *m_floats;
  struct FilteringOff {
    FloatManager& floats;
    bool was = floats.FilteringOn();
    ~FilteringOff() { floats.SetFilteringOn(was); }
  } filtering_off{floats};
  floats.SetFilteringOn(false);
  FloatFilteringBuffer& root = floats.RootBuffer();
  root.Reset();
  root.OnObstructingElements(static_cast<iFloatingContentInserter*>(const_cast<PageBorderDecoration*>(this)),
                             ElementListView{});
  floats.RetireBuffers();
  floats.ReplayRetiredBuffers(before);
}

bool PageBorderDecoration::PositionFloat(FloatManagerServices& manager, ElementListView) {
  FloatFilteringBuffer& own = manager.FilteringBufferForDepth();
  own.PushOffset(false, kLayer);
  DrawBorder(own);
  own.PopOffset(false, kLayer);
  return true;
}

void PageBorderDecoration::DrawBorder(iContentHandler& out) const {
  const PaddingX4& rect = m_rect;
  auto under = std::make_shared<ContentBufferSink>();
  auto over = std::make_shared<ContentBufferSink>();
  m_border.Draw(PaddingX4(rect.left, rect.up, std::max<Int32>(0, rect.right), std::max<Int32>(0, rect.down)), *over,
                *under);
  PageContentBuffer layers;
  layers.AddRecordedContent(0, 0, std::move(under));
  layers.AddRecordedContent(0, 0, std::move(over));
  layers.Replay(out);
}

}  // namespace Layout
}  // namespace zel
