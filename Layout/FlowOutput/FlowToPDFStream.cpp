#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "Layout/FlowOutput/FlowToPDFStreamShared.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <xxhash.h>

#include <algorithm>
#include <typeinfo>
#include <cerrno>
#include <chrono>
#include <deque>
#include <cstdlib>
#include <string_view>
#include <iterator>
#include <cmath>
#include <set>
#include <thread>

#include "Common/Exception.h"
#include "Common/Matrix3D.h"
#include "Common/RecursiveSharedMutex.h"
#include "EMF2PDF/EMF2PDF_Base.h"
#include "FontSupport/FreeTypeFace.h"
#include "Filters/Filter.h"
#include "Layout/FlowDocument/ImageSource.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/StructureChildLists.h"
#include "SDF/ObjPut.h"
#include "SDF/ObjSet.h"
#include "Layout/FlowDocument/impl/StructureTree.h"
#include "Layout/FlowOutput/CharacterRunFit.h"
#include "Layout/FlowOutput/ClippingPath.h"
#include "Layout/FlowOutput/GradientPaint.h"
#include "Layout/FlowOutput/SvgFormConverter.h"
#include "Layout/Util/OutputHelpers.h"
#include "Layout/Util/TextRecords.h"
#include "PDF/Annot.h"
#include "PDF/PatternColor.h"
#include "PDF/SoftMask.h"
#include "PDF/Font/FontByName.h"
#include "Common/UString.h"
#include "PDF/ColorSpace.h"
#include "PDF/InterruptedException.h"
#include "PDF/MarkedContentIds.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementBuilderImpl.h"
#include "PDF/ElementWriter.h"
#include "PDF/Font/FontCreate.h"
#include "PDF/GState.h"
#include "PDF/Image/Image.h"
#include "PDF/ObjBuilders.h"
#include "PDF/Page.h"
#include "PDF/Struct/ContentItemServices.h"
#include "PDF/Struct/FlowPageStructure.h"
#include "SDF/StructTree.h"
#include "PDF/Struct/FlowStructElement.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
using flow_pdf::ApplyColour;
using flow_pdf::Finite;
using flow_pdf::kU;
using flow_pdf::Visible;

namespace {

Int32 PdfBlendMode(Int32 kind) noexcept {
  switch (kind) {
    case 2: return e_bl_multiply;
    case 3: return e_bl_screen;
    case 4: return e_bl_overlay;
    case 5: return e_bl_darken;
    case 6: return e_bl_lighten;
    case 7: return e_bl_color_dodge;
    case 8: return e_bl_color_burn;
    case 9: return e_bl_hard_light;
    default: return -1;
  }
}

}  // namespace

namespace {

// What tells two structure nodes apart: kind, id and name.

}  // namespace

FlowToPDFStream::FlowToPDFStream(const PDFDoc& doc, ElementWriter& writer, Int32 writer_option, bool bound)
    : m_doc(doc),
      mp_writer(&writer),
      m_builder(std::make_unique<ElementBuilder>()),
      m_groups(std::make_unique<ElementBuilder>()),
      m_writer_option(writer_option),
      m_bound(bound),
      m_page_mode(false) {
  Init();
}

FlowToPDFStream::FlowToPDFStream(const PDFDoc& doc, PageModeTag)
    : m_doc(doc),
      m_own_writer(std::make_unique<ElementWriter>()),
      mp_writer(m_own_writer.get()),
      m_builder(std::make_unique<ElementBuilder>()),
      m_groups(std::make_unique<ElementBuilder>()),
      m_writer_option(1),
      m_bound(false),
      m_page_mode(true) {
  Init();
}

void FlowToPDFStream::Init() {
  m_plain_writer = typeid(*mp_writer) == typeid(ElementWriter);
  m_marks = std::make_unique<ElementBuilder>();
  m_struct_root = std::make_unique<Layout::StructureNode>("document", std::string(), std::string());
  m_open.push_back(m_struct_root.get());
  // EMF and WMF pictures go through the metafile converter; the flow
  // writer's image cache keeps each form, so every picture converts once.
  m_metafiles = [this](SDF::SDFDoc& doc, const Byte* data, UInt32 size, bool wmf) -> SDF::Obj* {
    ElementBuilder builder;
    SDF::Obj* form = nullptr;
    std::vector<Byte> translated;
    EMF::ConvertMetafileToForm(builder, doc, mp_page, data, size, form, wmf, 1.0, translated);
    return form;
  };
}

FlowToPDFStream::~FlowToPDFStream() {
  // Whatever is pending is written; clips still open are dropped without
  // a restore, as the caller ends the writer.
  try {
    if (m_in_page) {
      PaintPath();
      CloseText();
    }
  } catch (...) {
  }
  // The tree goes without recursion, however deeply content nested it;
  // the detached elements kept aside go first.
  m_open.clear();
  m_unresolved_places.clear();
  for (auto& [key, kept] : m_detached) Layout::DestroyStructureNode(std::move(kept.node));
  m_detached.clear();
  Layout::DestroyStructureNode(std::move(m_struct_root));
}

// ---------------------------------------------------------------------------
// Pages

void FlowToPDFStream::StartPage(Int32 width, Int32 height) {
  DocWriteLock lock(m_doc.GetSDFDoc(), m_lock_attempts);
  mp_result = nullptr;
  m_ctm_stack.clear();
  m_page_width = width * kU;
  m_page_height = height * kU;
  if (m_page_mode) {
    if (mp_group == nullptr) {
      mp_group = m_doc.GetSDFDoc().CreateIndirectDict();
      mp_group->PutNew<SDF::Name>("CS", "DeviceRGB");
      mp_group->PutNew<SDF::Bool>("I", false);
      mp_group->PutNew<SDF::Bool>("K", false);
      mp_group->PutNew<SDF::Name>("S", "Transparency");
      mp_group->PutNew<SDF::Name>("Type", "Group");
    }
    ++m_pages_begun;
    m_page_number = m_pages_begun;
    mp_page = PageCreate(m_doc.GetSDFDoc(), Common::Rect(0, 0, m_page_width, m_page_height));
    mp_page->Put("Group", mp_group);
    mp_writer->Begin(Page(mp_page), ElementWriter::e_overlay);
  } else if (!m_bound) {
    mp_writer->Begin(m_doc.GetSDFDoc(), m_writer_option != 0);
  }
  m_x = 0;
  m_y = m_page_height;
  m_builder->Reset();
  m_in_page = true;
  Layout::ResetStateValue(m_mcids.next);
  if (m_page_mode) {
    SetPageObject(m_page_number, mp_page);
    const std::string marker = "<<Page:" + std::to_string(m_page_number) + ":>>";
    BeginStructure(Layout::TextView(marker.data(), static_cast<UInt32>(marker.size())));
  }
  m_path_open = false;
  m_text_open = false;
  m_open_groups = 0;
}

void FlowToPDFStream::BeginPage(Int32 width, Int32 height) { StartPage(width, height); }

void FlowToPDFStream::EndPage() {
  if (!m_in_page) return;
  PaintPath();
  CloseText();
  // Unwind what is still open so that every q has its Q.
  while (!m_clips.empty()) {
    if (m_clips.back()->GetElementCount() != 0) WriteRestore();
    Layout::PopStackItem(m_clips);
  }
  if (m_replaceable) {
    if (m_replaceable->GetElementCount() != 0) WriteRestore();
    m_replaceable.reset();
  }
  while (m_open_groups > 0) WriteRestore();
  // Places never filled go; detached elements never attached stay where
  // they were drawn (see ResolveDetachedStructure).
  ResolveDetachedStructure();
  DocWriteLock lock(m_doc.GetSDFDoc(), m_lock_attempts);
  if (m_page_mode) {
    const std::string marker = "<<Page:" + std::to_string(m_page_number) + ":>>";
    EndStructure(Layout::TextView(marker.data(), static_cast<UInt32>(marker.size())));
    mp_writer->End();
    m_doc.PagePushBack(Page(mp_page));
  } else if (!m_bound) {
    mp_result = mp_writer->End();
  }
  if (m_write_producer && m_doc.GetPageCount() == 1) {
    SDF::Obj* info = m_doc.GetTrailer()->FindObj("Info");
    if (info != nullptr && info->Resolve()->IsDict()) {
      info->Resolve()->PutNew<SDF::Str>("Producer", ProducerText());
    }
  }
  WriteCommentsXFDF();
  if (m_page_mode) {
    WriteStructure();
    // Markers still open end with the page, innermost first.
    while (!m_box_stack.empty()) {
      const std::string marker = m_box_stack.back();
      EndStructure(Layout::TextView(marker.data(), static_cast<UInt32>(marker.size())));
    }
    WriteLinks();
    mp_page = nullptr;
  }
  m_page_number = 0;
  m_in_page = false;
}

std::string FlowToPDFStream::ProducerText() const {
  std::string text = std::string("Vornial built-in office converter, V") + Common::GetVersionText();
  if (!m_engine_version.empty()) text += ", layout engine V" + m_engine_version;
  return text + "\n";
}

void FlowToPDFStream::BeginDocument() { m_fonts.clear(), mp_font = nullptr; }
void FlowToPDFStream::EndDocument() {
  DocWriteLock lock(m_doc.GetSDFDoc(), m_lock_attempts);
  for (PageCountPlaceholder& p : m_placeholders) {
    const std::string digits = std::to_string(Int64{m_pages_begun} + p.offset);
    if (digits == p.text && p.form != nullptr) continue;
    p.text = digits;
    WritePlaceholderForm(p);
  }
  WriteOutline();
}

// ---------------------------------------------------------------------------
// Paths

Element* FlowToPDFStream::PathElement() { return m_builder->GetImpl(); }

void FlowToPDFStream::CloseText() {
  m_text_point.valid = false;
  if (!m_text_open) return;
  m_builder->Reset();
  mp_writer->WriteElement(m_builder->CreateTextEnd());
  m_text_open = false;
  if (m_text_marked) {
    m_text_marked = false;
    EndMarked();
  }
}

void FlowToPDFStream::EnsurePath() {
  if (m_path_open) return;
  CloseText();
  m_builder->Reset();
  m_builder->MoveTo(m_x, m_y);
  m_path_open = true;
  m_close_pending = false;
  m_start_x = m_x;
  m_start_y = m_y;
}

void FlowToPDFStream::PaintPath() {
  if (!m_path_open) return;
  m_path_open = false;
  ElementBuilderImpl* e = m_builder->GetImpl();
  GState* gs = e->GetGState();
  bool stroke = Visible(m_stroke_color);
  bool fill = Visible(m_fill_color);
  if (stroke) ApplyColour(gs, m_stroke_color, false);
  if (fill) ApplyColour(gs, m_fill_color, true);
  // Gradients paint through shading patterns; their stops' opacities go
  // into a soft mask that repeats the path.
  SDF::SDFDoc& doc = m_doc.GetSDFDoc();
  // One pattern per gradient set, shared by the paths painted with it.
  if (m_fill_gradient_record && mp_fill_pattern == nullptr) {
    mp_fill_pattern = CreateGradientPattern(doc, *m_fill_gradient_record, m_gradient_x, m_gradient_y, false);
  }
  if (m_stroke_gradient_record && mp_stroke_pattern == nullptr) {
    mp_stroke_pattern = CreateGradientPattern(doc, *m_stroke_gradient_record, m_gradient_x, m_gradient_y, false);
  }
  if (SDF::Obj* pattern = m_fill_gradient_record ? mp_fill_pattern : nullptr) {
    gs->SetFillColorSpace(ColorSpace::CreatePattern());
    gs->SetFillColor(PatternColor(pattern, 0));
    gs->SetFillAlpha(1);
    fill = true;
  }
  if (SDF::Obj* pattern = m_stroke_gradient_record ? mp_stroke_pattern : nullptr) {
    gs->SetStrokeColorSpace(ColorSpace::CreatePattern());
    gs->SetStrokeColor(PatternColor(pattern, 0));
    gs->SetStrokeAlpha(1);
    stroke = true;
  }
  const bool masked = (m_fill_gradient_record && HasTransparentStops(*m_fill_gradient_record)) ||
                      (m_stroke_gradient_record && HasTransparentStops(*m_stroke_gradient_record));
  SDF::Obj* mask = nullptr;
  if (masked) {
    PaintedPath painted;
    painted.types = e->GetPathTypes();
    painted.type_count = e->GetPathTypesCount();
    painted.points = e->GetPathPoints();
    painted.point_count = e->GetPathPointCount();
    painted.fill = fill;
    painted.stroke = stroke;
    painted.non_zero = m_winding == 1;
    painted.line_width = m_line_width;
    mask = CreateGradientSoftMask(doc, painted, fill ? m_fill_gradient_record.get() : nullptr,
                                  stroke ? m_stroke_gradient_record.get() : nullptr, m_gradient_x, m_gradient_y);
  }
  if (mask != nullptr) {
    const SoftMask soft(mask);
    gs->SetSoftMask(&soft);
  } else if (gs->GetSoftMask() != nullptr && gs->GetSoftMask()->IsValid()) {
    gs->SetSoftMask(nullptr);
  }
  if (m_miter_limit != 0) gs->SetMiterLimit(m_miter_limit);
  switch (m_join) {
    case 1: gs->SetLineJoin(1); break;
    case 2: gs->SetLineJoin(0); break;
    case 3: gs->SetLineJoin(2); break;
    default: break;
  }
  switch (m_cap) {
    case 1: gs->SetLineCap(1); break;
    case 2: gs->SetLineCap(0); break;
    case 3: gs->SetLineCap(2); break;
    default: break;
  }
  const Int32 blend = PdfBlendMode(m_blend);
  if (blend >= 0) gs->SetBlendMode(blend);
  gs->SetDashPattern(m_dashes, 0);
  gs->SetLineWidth(m_line_width);
  e->m_ready = true;
  e->SetPathFill(fill);
  e->SetPathStroke(stroke);
  e->SetWindingFill(m_winding == 1);
  const bool marked = BeginMarked("Div");
  mp_writer->WriteElement(e);
  if (marked) EndMarked();
  m_close_pending = false;
}

namespace {

// The current point moves by whole layout units: it is kept at the nearest
// point of that grid so that many small moves there and back (a float's
// content moved out to its layer and back) leave no rounding drift in the
// positions written.
double SnapToUnits(double v) {
  constexpr double per_point = 1.0 / FlowToPDFStream::kUnit;
  const double units = std::round(v * per_point);
  return std::isfinite(units) ? units / per_point : v;
}

}  // namespace

void FlowToPDFStream::PathTo(double x, double y) { m_builder->LineTo(x, y); }

void FlowToPDFStream::MoveRelative(Int32 dx, Int32 dy) {
  if (m_page_mode && m_page_number == 0) StartPage(kDefaultPageWidth, kDefaultPageHeight);
  if (dx == 0 && dy == 0) return;
  m_x = SnapToUnits(m_x + dx * kU);
  m_y = SnapToUnits(m_y - dy * kU);
  if (m_path_open) m_builder->MoveTo(m_x, m_y);
}

void FlowToPDFStream::LineRelative(Int32 dx, Int32 dy) {
  if (dx == 0 && dy == 0) return;
  EnsurePath();
  AddPointToNamedBox(m_x, m_y);
  m_x = SnapToUnits(m_x + dx * kU);
  m_y = SnapToUnits(m_y - dy * kU);
  AddPointToNamedBox(m_x, m_y);
  PathTo(m_x, m_y);
}

void FlowToPDFStream::CurveRelative(const Layout::CurveRecord& c) {
  EnsurePath();
  AppendCurve(*m_builder, m_x, m_y, c);
}

void FlowToPDFStream::QuadCurveRelative(const Layout::QuadCurveRecord& c) {
  EnsurePath();
  AppendQuadCurve(*m_builder, m_x, m_y, c);
}

void FlowToPDFStream::ArcRelative(const Layout::ArcRecord& a) {
  EnsurePath();
  AppendArc(*m_builder, m_x, m_y, a);
}

void FlowToPDFStream::Rect(Int32 x, Int32 y, Int32 w, Int32 h) {
  if (w == 0 || h == 0) return;
  EnsurePath();
  AppendRect(*m_builder, m_x, m_y, x, y, w, h);
}

// Every ClosePath closes the sub-path with h, wherever the current point
// is, and paints the path. Callers leave a shape's last side to the close
// (a rectangle of a converted form drawn as three lines, an SVG "Z"), so
// closing only when the point is already back at the start would leave
// that side unstroked. The h follows the last drawing operator: moves
// that came after it (the point moved on and back) stay after the close,
// so that it closes the drawn sub-path, not an empty one.
void FlowToPDFStream::ClosePath() {
  if (!m_path_open) return;
  ElementBuilderImpl* e = m_builder->GetImpl();
  const Byte* types = e->GetPathTypes();
  const Int32 count = e->GetPathTypesCount();
  constexpr Byte kMove = 1, kClose = 6;
  Int32 last = count - 1;
  while (last >= 0 && types[last] == kMove) --last;
  if (last >= 0 && last < count - 1) {
    if (types[last] != kClose) {
      std::vector<Byte> closed(types, types + count);
      closed.insert(closed.begin() + last + 1, kClose);
      e->SetPathTypes(closed.data(), static_cast<Int32>(closed.size()));
    }
  } else {
    m_builder->ClosePath();
  }
  m_close_pending = true;
  PaintPath();
}

void FlowToPDFStream::SetLineWidth(Int32 width) {
  const double w = width * kU;
  if (w == m_line_width) return;
  PaintPath();
  m_line_width = w;
}

void FlowToPDFStream::SetStrokeColor(UInt32 argb) {
  if (argb == m_stroke_color && !m_stroke_gradient) return;
  PaintPath();
  m_stroke_color = argb;
  m_stroke_gradient = false;
  m_stroke_gradient_record.reset();
}

void FlowToPDFStream::SetFillColor(UInt32 argb) {
  if (argb == m_fill_color && !m_fill_gradient) return;
  PaintPath();
  m_fill_color = argb;
  m_fill_gradient = false;
  m_fill_gradient_record.reset();
}

// A gradient is laid out from the current point at the time it is set.
// Without stops there is nothing to shade: the path paints in the colour
// in force.
void FlowToPDFStream::SetStrokeGradient(const Layout::Gradient& g) {
  PaintPath();
  if (!g.stops.empty()) m_stroke_color = g.stops[0].color;
  m_stroke_gradient = true;
  m_stroke_gradient_record = g.stops.empty() ? nullptr : std::make_unique<Layout::Gradient>(g);
  mp_stroke_pattern = nullptr;
  m_gradient_x = m_x;
  m_gradient_y = m_y;
}

void FlowToPDFStream::SetFillGradient(const Layout::Gradient& g) {
  PaintPath();
  if (!g.stops.empty()) m_fill_color = g.stops[0].color;
  m_fill_gradient = true;
  m_fill_gradient_record = g.stops.empty() ? nullptr : std::make_unique<Layout::Gradient>(g);
  mp_fill_pattern = nullptr;
  m_gradient_x = m_x;
  m_gradient_y = m_y;
}

void FlowToPDFStream::SetLineStartCap(Int32 cap) {
  if (!Layout::StateDiffers(m_cap, cap)) return;
  PaintPath();
  m_cap = cap;
}
void FlowToPDFStream::SetLineEndCap(Int32 cap) { SetLineStartCap(cap); }

void FlowToPDFStream::SetLineJoin(Int32 join) {
  if (!Layout::StateDiffers(m_join, join)) return;
  PaintPath();
  m_join = join;
}

void FlowToPDFStream::SetMiterLimit(double limit) {
  // Until a limit is set the page has PDF's default of 10: setting that
  // changes nothing (every page start does).
  const double current = m_miter_limit != 0 ? m_miter_limit : 10.0;
  if (limit == current || !Finite(limit)) return;
  PaintPath();
  m_miter_limit = limit;
}

void FlowToPDFStream::SetDashPattern(const Layout::DashPattern& p) {
  PaintPath();
  m_dashes.clear();
  for (UInt32 i = 0; i < p.count; ++i) m_dashes.push_back(p.lengths[i] * kU);
}

// Non-zero (1) and even-odd (2) are both honoured for fills and clips:
// converted form content and SVG paths ask for non-zero filling, and
// filling those even-odd would punch holes where sub-paths overlap.
void FlowToPDFStream::SetWindingRule(Int32 rule) {
  if (rule != 1 && rule != 2) return;
  if (!Layout::StateDiffers(m_winding, rule)) return;
  PaintPath();
  m_winding = rule;
}

void FlowToPDFStream::SetBlendMode(Int32 blend) {
  if (!Layout::StateDiffers(m_blend, blend)) return;
  PaintPath();
  m_blend = blend;
}

// ---------------------------------------------------------------------------
// Clips and transforms

// Saves and restores come from a builder of their own that is never reset,
// so that its state stack pairs every Q with its q.
void FlowToPDFStream::WriteSave() {
  mp_writer->WriteElement(m_groups->CreateGroupBegin());
  ++m_open_groups;
}

void FlowToPDFStream::WriteRestore() {
  if (m_open_groups == 0) return;
  mp_writer->WriteElement(m_groups->CreateGroupEnd());
  --m_open_groups;
}

// A path list replayed into a clip: q, the path, W n (W* n for even-odd).
// The q comes from the builder that writes every save and restore.
void FlowToPDFStream::WritePathClip(Layout::ElementListView path, std::string name, bool replaceable) {
  auto clip = std::make_unique<ClippingPath>(m_builder.get(), mp_writer, m_x, m_y, std::move(name));
  clip->SetSaveBuilder(m_groups.get());
  if (path.count != 0) {
    clip->AddPathElements(path);
    if (clip->FinishClip(m_winding == 1)) ++m_open_groups;
  }
  if (replaceable) {
    m_replaceable = std::move(clip);
  } else {
    m_clips.push_back(std::move(clip));
  }
}

void FlowToPDFStream::PushClipPath(Layout::ElementListView path) {
  PaintPath();
  CloseText();
  if (m_replaceable) {
    if (m_replaceable->GetElementCount() != 0) WriteRestore();
    m_replaceable.reset();
  }
  if (path.count == 0) return;
  WritePathClip(path, std::string(), true);
}

void FlowToPDFStream::PushNamedClip(Layout::TextView name, Layout::ElementListView path) {
  PaintPath();
  CloseText();
  WritePathClip(path, std::string(name.data == nullptr ? "" : name.data, name.length), false);
}

// A Q is written only for a clip that wrote its q.
void FlowToPDFStream::PopClip(Layout::TextView name) {
  PaintPath();
  CloseText();
  const std::string key(name.data == nullptr ? "" : name.data, name.length);
  if (!m_clips.empty() && m_clips.back()->Name() == key) {
    if (m_clips.back()->GetElementCount() != 0) WriteRestore();
    Layout::PopStackItem(m_clips);
    return;
  }
  if (m_clips.size() > 2) {
    for (size_t i = m_clips.size(); i-- > 2;) {
      if (i >= m_clips.size() || m_clips[i]->Name() != key) continue;
      while (m_clips.size() > i) {
        if (m_clips.back()->GetElementCount() != 0) WriteRestore();
        Layout::PopStackItem(m_clips);
      }
    }
  }
}

void FlowToPDFStream::BeginTransform(Layout::TextView, const double (&m)[6]) {
  PaintPath();
  CloseText();
  // Layout space is y down: conjugate with the flip, translations to points,
  // then about the current point.
  Common::Matrix2D layout(m[0], -m[1], -m[2], m[3], m[4] * kU, -m[5] * kU);
  Common::Matrix2D about(1, 0, 0, 1, m_x, m_y);
  about.Concat(layout);
  about.Concat(Common::Matrix2D(1, 0, 0, 1, -m_x, -m_y));
  WriteSavedTransform(about);
}

void FlowToPDFStream::WriteSavedTransform(const Common::Matrix2D& m) {
  WriteSave();
  m_builder->Reset();
  Element* carrier = m_builder->CreateGroupBegin();
  carrier->GetGState()->SetTransform(m);
  mp_writer->WriteGStateChanges(carrier);
  m_builder->Reset();
  PushTransform(m);
}

void FlowToPDFStream::EndTransform(Layout::TextView) {
  PaintPath();
  CloseText();
  WriteRestore();
  PopTransform();
}

// ---------------------------------------------------------------------------
// Text


// ---------------------------------------------------------------------------
// Images

namespace {

// Four 32-bit digests over the quarters of the bytes.
std::string ImageKey(const Byte* data, UInt32 size) {
  const UInt32 q = (size + 3) / 4;
  UInt32 left = size, offset = 0;
  char text[40];
  UInt32 digests[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const UInt32 n = i < 3 ? std::min(left, q) : left;
    if (n != 0) digests[i] = XXH32(data + offset, n, 0x0B3F21C0u);
    offset += n;
    left -= n;
  }
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", digests[0], digests[1], digests[2], digests[3]);
  return text;
}

bool IsWmf(const Byte* d, UInt32 n) noexcept {
  // The placeable key, then a metafile header of 9 words after the
  // 22-byte placeable header.
  if (n >= 4 && d[0] == 0xD7 && d[1] == 0xCD && d[2] == 0xC6 && d[3] == 0x9A)
    return n >= 26 && d[24] == 9 && d[25] == 0;
  // A standard metafile header: type 1 or 2, header size 9 words.
  return n >= 18 && (d[0] == 1 || d[0] == 2) && d[1] == 0 && d[2] == 9 && d[3] == 0;
}

bool IsEmf(const Byte* d, UInt32 n) noexcept { return n >= 8 && d[0] == 1 && d[1] == 0 && d[2] == 0 && d[3] == 0; }

bool IsSvg(const Byte* d, UInt32 n) noexcept {
  const std::string_view text(reinterpret_cast<const char*>(d), n);
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  return i < text.size() && text[i] == '<' && text.find("<svg") != std::string_view::npos &&
         text.find("http://www.w3.org/2000/svg") != std::string_view::npos;
}

bool IsJpeg(const Byte* d, UInt32 n) noexcept { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// The plane image of a turn about three axes (degrees): about x by the
// first angle, then about y by the second, then about z by the third, each
// counterclockwise seen from the positive end of its axis, seen from the
// front. A 3-D matrix's first angle turns about y that way, its second about
// x the other way and its third about z that way.
Common::Matrix2D ThreeAxisProjection(double first, double second, double third) {
  using Common::Matrix3D;
  return Common::ToMatrix2D(Matrix3D(0, 0, third) * Matrix3D(second, 0, 0) * Matrix3D(0, -first, 0));
}

}  // namespace

// The turn of an image about the centre of its box: the three-axis turn,
// then the plane turn, then the flips, the last applied first.
Common::Matrix2D ImageTurnMatrix(const Layout::ImageRecord& r) {
  Common::Matrix2D q;
  if ((r.content_flags & 0x100) != 0 || r.HasThreeAxisRotation())
    q.Concat(ThreeAxisProjection(r.rotation_lat, r.rotation_lon, r.rotation_rev));
  if (r.rotation != 0 && std::isfinite(r.rotation)) q.Concat(Common::Matrix2D::RotationDegrees(r.rotation));
  q.Scale(r.FlipsHorizontally() ? -1 : 1, r.FlipsVertically() ? -1 : 1);
  return q;
}

bool FlowToPDFStream::ReadImageBytes(const Layout::ImageRecord& r, std::string& bytes) {
  // A name without its own provider is read only below the image folder.
  if (r.provider == nullptr && !m_image_folder) m_image_folder = std::make_unique<Layout::BoundedFolderProvider>(m_image_base);
  Filters::iDataProvider* provider = r.provider != nullptr ? r.provider : m_image_folder.get();
  Layout::ImageBuffer buffer;
  const Layout::ImageBytes read =
      Layout::LoadImageBytes({}, provider, StringRef(r.path.data(), static_cast<UInt32>(r.path.size())), buffer);
  bytes.assign(reinterpret_cast<const char*>(read.data), read.size);
  return read.size != 0;
}

SDF::Obj* FlowToPDFStream::ImageObject(const Layout::ImageRecord&, const std::string& key, const Byte* data,
                                       UInt32 size, Int32 page) {
  auto found = m_images.find(key);
  if (found != m_images.end()) return found->second;
  SDF::Obj* xobject = nullptr;
  if (IsWmf(data, size) || IsEmf(data, size)) {
    if (m_metafiles) xobject = m_metafiles(m_doc.GetSDFDoc(), data, size, IsWmf(data, size));
  } else if (IsSvg(data, size)) {
    const SvgFormResult svg = ConvertSvgToForm(m_doc.GetSDFDoc(), data, size);
    if (svg.form == nullptr) m_image_messages.push_back("SVG image skipped: " + svg.error);
    xobject = svg.form;
  } else if (page >= 0) {
    // The import options live in a scratch pool, never in the output.
    SDF::ObjSet scratch;
    SDF::Obj* options = scratch.CreateIndirectDict();
    SDF::PutNumber(options, "PageNumber", page);
    Image image(m_doc.GetSDFDoc(), data, size, options);
    xobject = image.GetSDFObj();
  } else {
    Image image(m_doc.GetSDFDoc(), data, size);
    xobject = image.GetSDFObj();
  }
  if (xobject != nullptr) m_images.emplace(key, xobject);
  return xobject;
}

void FlowToPDFStream::OnImage(const Layout::ImageRecord& r) {
  CloseText();
  PaintPath();
  // The link text set for this image, used once.
  const std::string image_link = std::move(m_image_link);
  m_image_link.clear();
  if (!m_in_page) return;
  if ((r.buffer == nullptr || r.buffer_size == 0) && r.path.empty()) return;
  // A picture without area shows nothing (and is never divided by).
  if (r.width <= 0 || r.height <= 0) return;
  // The image's marked content is begun before its bytes are read: an
  // image that cannot be drawn still leaves its (empty) sequence, so that
  // the element around it keeps its place in the structure.
  const bool marked = BeginMarked("Div");
  std::string file_bytes;
  const Byte* data = r.buffer;
  UInt32 size = r.buffer_size;
  std::string key;
  if (!r.path.empty()) {
    key = "uri:" + r.path;
  } else {
    key = ImageKey(data, size);
  }
  SDF::Obj* xobject = nullptr;
  try {
    auto found = m_images.find(key);
    if (found != m_images.end()) {
      xobject = found->second;
    } else {
      Int32 page = -1;
      if (data == nullptr || size == 0) {
        bool readable = ReadImageBytes(r, file_bytes);
        // A provider may name one page of a file of several.
        if (r.provider != nullptr) page = r.provider->GetPageNumber(StringRef(r.path));
        if constexpr (sizeof(std::size_t) > 4) {
          // The image length is stored in 32 bits.
          if (file_bytes.size() > 0xFFFFFFFFu) readable = false;
        }
        if (!readable) {
          ++m_skipped_images;
          if (marked) EndMarked();
          return;
        }
        data = reinterpret_cast<const Byte*>(file_bytes.data());
        size = static_cast<UInt32>(file_bytes.size());
      }
      xobject = ImageObject(r, key, data, size, page);
    }
  } catch (const std::exception&) {
    xobject = nullptr;
  }
  if (xobject == nullptr) {
    ++m_skipped_images;
    if (marked) EndMarked();
    return;
  }
  // Geometry in points: one copy is w x h; the total spans the repeats.
  const UInt32 nx = std::min<UInt32>(r.TilesX() == 0 ? 1 : r.TilesX(), 1000);
  const UInt32 ny = std::min<UInt32>(r.TilesY() == 0 ? 1 : r.TilesY(), 1000);
  const double cw = r.width * kU, ch = r.height * kU;
  // The whole repeat (copies drawn one by one go up to 1000 a side; past
  // that a tiling pattern draws any count).
  const double all_x = r.TilesX() == 0 ? 1.0 : double(r.TilesX()), all_y = r.TilesY() == 0 ? 1.0 : double(r.TilesY());
  const double left = m_x;
  double top = m_y;
  {
    // A JPEG turned by a quarter at the page's left edge and below its
    // origin, with the same turn as its second angle, sits at half its depth.
    const double sx = all_x * cw, py = top - all_y * ch;
    const bool quarter = std::isfinite(r.rotation) && std::fabs(r.rotation) < 2e9 &&
                         static_cast<Int64>(r.rotation) % 180 != 0;
    const bool second = std::isfinite(r.embedded_rotation) && std::fabs(r.embedded_rotation) < 2e9 &&
                        static_cast<Int16>(static_cast<Int64>(r.embedded_rotation)) % 180 != 0;
    if (quarter && second && data != nullptr && IsJpeg(data, size) && py < 0 && std::fabs(top - sx) < 1e-6 &&
        std::fabs(left + py / 2) < 1e-6)
      top += -py / 2;
  }
  // The full image of a cropped copy is larger than the copy by the crop,
  // and starts before it by the left and bottom crops.
  const std::pair<double, double> full_size = UncroppedImageSize(r);
  const std::pair<double, double> full_origin = ImageCropOrigin(r, 0, 0);
  const double fw = full_size.first, fh = full_size.second;
  const double off_x = -full_origin.first, off_y = -full_origin.second;
  const bool cropped = r.IsCropped();
  // An image link covers the full image box; like text links it is made
  // in page mode only, and only for web and mail addresses.
  if (!image_link.empty() && m_page_mode) {
    LinkArea area;
    area.target = image_link;
    area.x = left - off_x;
    area.y = top - all_y * ch - off_y;
    area.w = fw;
    area.h = fh;
    area.page = m_page_number;
    m_links.push_back(std::move(area));
    RecordLinkOfOpenNode();
  }
  const double opacity = r.Opacity();
  const Int32 blend = PdfBlendMode(m_blend);
  // A turned or flipped image turns about the centre of its whole box; the
  // copies, clips and mirrors below are laid out unturned inside it.
  const Common::Matrix2D turn = ImageTurnMatrix(r);
  const bool turned = !turn.IsIdentity() && std::isfinite(turn.m_a) && std::isfinite(turn.m_b) &&
                      std::isfinite(turn.m_c) && std::isfinite(turn.m_d);
  if (turned) {
    const double cx = left + all_x * cw / 2, cy = top - all_y * ch / 2;
    Common::Matrix2D about(1, 0, 0, 1, cx, cy);
    about.Concat(turn);
    about.Concat(Common::Matrix2D(1, 0, 0, 1, -cx, -cy));
    WriteSavedTransform(about);
  }
  // Copies are drawn one by one, which every viewer places exactly; a
  // repeat of more than 1000 copies a side becomes one rectangle filled
  // with a tiling pattern (viewers may round such a pattern's cells to
  // whole pixels, so it is kept for the counts that need it). A cropped
  // copy is its full image clipped to the cell, in the cell's units.
  if (r.TilesX() > 1000 || r.TilesY() > 1000) {
    const Common::Matrix2D full(fw / cw, 0, 0, fh / ch, -off_x / cw, -off_y / ch);
    WriteTiledImage(xobject, r, Common::Matrix2D(cw, 0, 0, ch, left, top - all_y * ch), cropped ? &full : nullptr,
                    opacity, blend);
    if (turned) {
      WriteRestore();
      PopTransform();
    }
    if (marked) EndMarked();
    return;
  }
  for (UInt32 j = 0; j < ny; ++j) {
    for (UInt32 i = 0; i < nx; ++i) {
      // Every second copy mirrors on an axis whose repeat is negative.
      const bool flip_x = r.FlipsX() && (i % 2 == 1);
      const bool flip_y = r.FlipsY() && (j % 2 == 1);
      const double x0 = left + i * cw, y0 = top - (j + 1) * ch;
      if (cropped) {
        WriteSave();
        m_builder->Reset();
        m_builder->GetImpl()->re(x0, y0, cw, ch);
        ElementBuilderImpl* clip = m_builder->GetImpl();
        clip->m_ready = true;
        clip->SetPathClip(true);
        clip->SetPathFill(false);
        clip->SetPathStroke(false);
        mp_writer->WriteElement(clip);
      }
      m_builder->Reset();
      Element* e = m_builder->CreateImage(xobject);
      GState* gs = e->GetGState();
      // The unit square onto the full image box, mirrored inside its copy.
      const double ix = x0 - off_x, iy = y0 - off_y;
      // A mirror turns about the copy's centre line.
      const double cx = x0 + cw / 2, cy = y0 + ch / 2;
      const Common::Matrix2D m(flip_x ? -fw : fw, 0, 0, flip_y ? -fh : fh, flip_x ? 2 * cx - ix : ix,
                               flip_y ? 2 * cy - iy : iy);
      gs->SetTransform(m);
      if (opacity != 1.0) {
        gs->SetFillAlpha(opacity);
        gs->SetStrokeAlpha(opacity);
      }
      if (blend >= 0) gs->SetBlendMode(blend);
      mp_writer->WriteElementInGroup(e);
      if (cropped) WriteRestore();
    }
  }
  if (turned) {
    WriteRestore();
    PopTransform();
  }
  if (marked) EndMarked();
}

void FlowToPDFStream::WriteTiledImage(SDF::Obj* xobject, const Layout::ImageRecord& r,
                                      const Common::Matrix2D& image_matrix, const Common::Matrix2D* full_image,
                                      double opacity, Int32 blend) {
  SDF::SDFDoc& doc = m_doc.GetSDFDoc();
  // The cell: one copy, or two across (down) with the second mirrored
  // where the repeat count is negative. Pattern rows count from the bottom
  // copy, which is a mirrored one when an even number of rows is mirrored.
  const int cells_x = r.FlipsX() ? 2 : 1, cells_y = r.FlipsY() ? 2 : 1;
  const bool bottom_mirrored = cells_y == 2 && r.TilesY() % 2 == 0;
  ElementWriter cell;
  cell.Begin(doc);
  for (int j = 0; j < cells_y; ++j) {
    for (int i = 0; i < cells_x; ++i) {
      const double sx = i == 1 ? -1 : 1;
      const double sy = ((j == 1) != bottom_mirrored) ? -1 : 1;
      Common::Matrix2D copy(sx, 0, 0, sy, i + 0.5 - 0.5 * sx, j + 0.5 - 0.5 * sy);
      if (full_image != nullptr) {
        // The copy's own square clips the larger full image.
        cell.WriteElement(m_groups->CreateGroupBegin());
        m_builder->Reset();
        ElementBuilderImpl* clip = m_builder->GetImpl();
        clip->re(i, j, 1, 1);
        clip->m_ready = true;
        clip->SetPathClip(true);
        clip->SetPathFill(false);
        clip->SetPathStroke(false);
        cell.WriteElement(clip);
        copy.Concat(*full_image);
      }
      m_builder->Reset();
      Element* e = m_builder->CreateImage(xobject);
      e->GetGState()->SetTransform(copy);
      cell.WriteElementInGroup(e);
      if (full_image != nullptr) cell.WriteElement(m_groups->CreateGroupEnd());
    }
  }
  SDF::Obj* pattern = cell.End();
  pattern->PutNew<SDF::Name>("Type", "Pattern");
  pattern->PutNew<SDF::Number>("PatternType", 1);
  pattern->PutNew<SDF::Number>("PaintType", 1);
  pattern->PutNew<SDF::Number>("TilingType", 1);
  auto* bbox = new SDF::Array();
  for (double v : {0.0, 0.0, double(cells_x), double(cells_y)}) bbox->PushBackNew<SDF::Number>(v);
  pattern->Put("BBox", bbox);
  pattern->PutNew<SDF::Number>("XStep", cells_x);
  pattern->PutNew<SDF::Number>("YStep", cells_y);
  Common::Matrix2D placed = CurrentTransform();
  placed.Concat(image_matrix);
  auto* matrix = new SDF::Array();
  for (double v : {placed.m_a, placed.m_b, placed.m_c, placed.m_d, placed.m_h, placed.m_v})
    matrix->PushBackNew<SDF::Number>(std::isfinite(v) ? v : 0.0);
  pattern->Put("Matrix", matrix);
  // The whole repeat: a rectangle of |repeat x| by |repeat y| cells' worth
  // of copies in image space, filled with the pattern.
  m_builder->Reset();
  ElementBuilderImpl* fill = m_builder->GetImpl();
  fill->re(0, 0, r.TilesX(), r.TilesY());
  fill->m_ready = true;
  fill->SetPathClip(false);
  fill->SetPathFill(true);
  fill->SetPathStroke(false);
  GState* gs = fill->GetGState();
  gs->SetTransform(image_matrix);
  gs->SetFillColorSpace(ColorSpace::CreatePattern());
  gs->SetFillColor(PatternColor(pattern, 0));
  if (opacity != 1.0) {
    gs->SetFillAlpha(opacity);
    gs->SetStrokeAlpha(opacity);
  }
  if (blend >= 0) gs->SetBlendMode(blend);
  mp_writer->WriteElementInGroup(fill);
}

// ---------------------------------------------------------------------------
// Structure markers, tagging, links and the outline

namespace {

std::string_view Trim(std::string_view t) noexcept {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

// A whole integer in C notation; 0 when the text does not read whole.
Int32 ReadInteger(const std::string& text) noexcept {
  Int32 v = 0;
  return flow_pdf::ReadWholeInteger(text, v) ? v : 0;
}

bool StartsWith(std::string_view text, std::string_view tag) noexcept {
  return text.size() >= tag.size() && text.compare(0, tag.size(), tag) == 0;
}

// Link targets written verbatim as /URI actions: web and mail addresses only.
bool IsAllowedUri(const std::string& target) noexcept {
  std::string scheme;
  for (char c : target) {
    if (c == ':') break;
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (scheme.size() == target.size()) return false;
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

const char* const kRoleMap[][2] = {
    {"Annotation", "Sect"}, {"Artifact", "Sect"},   {"Chart", "Sect"},     {"Chartsheet", "Part"},
    {"Diagram", "Figure"},  {"DialogSheet", "Part"}, {"EndNote", "Note"},   {"Footer", "Sect"},
    {"Footnote", "Note"},   {"Header", "Sect"},      {"InlineShape", "Sect"}, {"Macrosheet", "Part"},
    {"Slide", "Part"},      {"Textbox", "Sect"},     {"Workbook", "Document"}, {"Worksheet", "Part"},
    {"UL", "L"},            {"OL", "L"},
};

}  // namespace

StructureMarker ParseStructureMarker(StringRef text_ref) {
  StructureMarker m;
  const std::string_view text(text_ref.Data() == nullptr ? "" : text_ref.Data(), text_ref.size());
  const size_t open = text.find("<<");
  if (open == std::string_view::npos) return m;
  const size_t close = text.find(">>", open + 2);
  if (close == std::string_view::npos) return m;
  std::string_view inner = Trim(text.substr(open + 2, close - open - 2));
  m.tail = std::string(text.substr(close + 2));
  if (!inner.empty()) {
    switch (inner.front()) {
      case '*': m.flags = 1; break;
      case '&': m.flags = 2; break;
      case '#': m.flags = 4; break;
      case '@': m.flags = 8; break;
      default: break;
    }
    if (m.flags != 0) inner.remove_prefix(1);
  }
  const size_t c1 = inner.find(':');
  m.kind = std::string(Trim(inner.substr(0, c1)));
  if (c1 != std::string_view::npos) {
    const std::string_view rest = inner.substr(c1 + 1);
    const size_t c2 = rest.find(':');
    m.id = std::string(Trim(rest.substr(0, c2)));
    if (c2 != std::string_view::npos) m.name = std::string(Trim(rest.substr(c2 + 1)));
  }
  return m;
}

Struct::FlowStructNode FlowNodeOfMarker(const StructureMarker& marker) {
  Struct::FlowStructNode node;
  node.tag = marker.kind;
  // The name field carries a figure's alias, a link's serial, a cell's
  // position or a property's id; a paragraph's or heading's name is only its
  // serial and is no alternate text.
  const bool paragraph = marker.kind == "P" || marker.kind == "H" ||
                         (marker.kind.size() == 2 && marker.kind[0] == 'H' && marker.kind[1] >= '1' && marker.kind[1] <= '9');
  if (!paragraph) node.alt_text = marker.name;
  if (marker.kind == "TD" || marker.kind == "TH") {
    // A cell's tail lists its spans: "{cs:2,rs:3}". A span that is no
    // positive whole number is left out.
    const Layout::StyleListReader spans{StringRef(marker.tail)};
    auto span = [&](const char* name) {
      Int32 v = 0;
      return flow_pdf::ReadWholeInteger(spans.Find(StringRef(name)).ToStdString(), v) && v > 0 ? v : 0;
    };
    node.col_span = span("cs");
    node.row_span = span("rs");
  } else {
    // A property's alias.
    node.attr_text = marker.tail;
  }
  return node;
}

Layout::StructureNode* FlowToPDFStream::CurrentElement() const noexcept {
  return m_open.size() > 1 ? m_open.back() : nullptr;
}

FlowToPDFStream::StructState& FlowToPDFStream::State(const Layout::StructureNode& node) {
  return m_struct_states[node.owner_key];
}

bool FlowToPDFStream::BeginMarked(const char* tag) {
  Layout::StructureNode* e = CurrentElement();
  if (e == nullptr) return false;
  m_marks->Reset();
  State(*e).drawn = true;
  // A decorative node gets no element: its content is an artifact too.
  if (e->IsTable() || e->IsTableRow() || e->IsDecorative()) {
    mp_writer->WriteElement(m_marks->CreateMarkedContentBegin("Artifact"));
    return true;
  }
  const Int32 mcid = static_cast<Int32>(m_mcids.NextSerial());
  e->content_ids.push_back(static_cast<UInt32>(mcid));
  mp_writer->WriteElement(m_marks->CreateMarkedContentBegin(tag, PDF::MakeMCIDProperties(mcid).release(), true));
  return true;
}

void FlowToPDFStream::EndMarked() {
  m_marks->Reset();
  mp_writer->WriteElement(m_marks->CreateMarkedContentEnd());
}

void FlowToPDFStream::BeginStructure(Layout::TextView text) {
  const StructureMarker m = ParseStructureMarker(text.Ref());
  if (m.flags & 4) {
    const Int32 id = ReadInteger(m.name);
    if (id != 0 && m_anchors.find(id) == m_anchors.end()) {
      Anchor a;
      a.page = m_page_number;
      a.x = m_x;
      a.y = m_y;
      // The text after the marker starts with the blank that ends the
      // marker (and the heading's own leading space): a title shows none.
      const size_t first = m.tail.find_first_not_of(" \t");
      const size_t last = m.tail.find_last_not_of(" \t");
      if (first != std::string::npos) {
        a.title = m.tail.substr(first, last - first + 1);
        Int32 level = 0;
        if (m.kind.size() >= 2 && m.kind[0] == 'H' && (level = ReadInteger(m.kind.substr(1))) >= 1) {
          a.level = level - 1;
        } else {
          a.other = true;
        }
      }
      m_anchors.emplace(id, std::move(a));
      m_last_anchor = id;
    }
    if (m.kind == "NonStruct") return;
  }
  PaintPath();
  OpenNamedBox(text.Ref().ToStdString());
  if (m.kind.empty()) return;
  const std::string key = Layout::JoinTexts(StringRef(m.kind), StringRef(m.id), StringRef(m.name));
  const StringRef key_ref(key);
  auto is_open = [&](const Layout::StructureNode* node) {
    return !m_open.empty() && std::find(m_open.begin() + 1, m_open.end(), node) != m_open.end();
  };
  auto key_open = [&] {
    for (const Layout::StructureNode* open : m_open) {
      if (open != m_struct_root.get() && open->Matches(key_ref)) return true;
    }
    return false;
  };
  auto made = [&](Layout::StructureNode* node) {
    node->extra = m.tail;
    node->owner_key = m_struct_keys.NextSerial();
    State(*node).record = FlowNodeOfMarker(m);
    return node;
  };
  Layout::StructureNode* node = nullptr;
  if (m.flags == 1) {
    // A detached element fills the place an attaching marker left for it,
    // or is kept aside until one attaches it.
    auto place = m_unresolved_places.find(key);
    if (place != m_unresolved_places.end()) {
      node = place->second.node;
      m_unresolved_places.erase(place);
      if (is_open(node)) return;
    } else {
      if (key_open()) return;
      DetachedElement& kept = m_detached[key];
      if (!kept.node) {
        kept.node = std::make_unique<Layout::StructureNode>(m.kind, m.id, m.name);
        made(kept.node.get());
        // Where the element stays when nothing attaches it.
        kept.parent = m_open.back();
        kept.slot = kept.parent->AppendChild(m.kind, m.id, m.name);
      }
      node = kept.node.get();
    }
  } else {
    if (key_open()) return;
    Layout::StructureNode* parent = m_open.back();
    if (m.flags == 2) {
      // An attaching marker takes the detached element kept aside, or
      // leaves a place that the detached element fills when it comes.
      auto kept = m_detached.find(key);
      if (kept != m_detached.end()) {
        Layout::RemoveStructureChild(*kept->second.parent, key_ref);
        node = parent->AdoptChild(kept->second.node);
        m_detached.erase(kept);
      } else {
        node = made(parent->AppendChild(m.kind, m.id, m.name));
        m_unresolved_places[key] = UnresolvedPlace{parent, node};
      }
    } else {
      node = made(parent->AppendChild(m.kind, m.id, m.name));
    }
  }
  m_open.push_back(node);
  if (m.flags != 2) {
    // No text object or path spans an element boundary.
    CloseText();
    PaintPath();
  }
}

void FlowToPDFStream::ResolveDetachedStructure() noexcept {
  // Open elements from a dropped or moved one up are no longer open.
  auto unopen = [&](const Layout::StructureNode* node) {
    if (m_open.empty()) return;
    auto at = std::find(m_open.begin() + 1, m_open.end(), node);
    if (at != m_open.end()) m_open.erase(at, m_open.end());
  };
  // A detached element nothing attached stays where it was drawn: its
  // content is tagged as its own. Dropping it instead would leave the
  // marked content drawn inside it in the page without any element of the
  // structure tree (and lose its alternate text), so readers of the
  // tagged page would skip that content.
  for (auto& [key, kept] : m_detached) {
    unopen(kept.node.get());
    unopen(kept.slot);
    kept.slot->Swap(*kept.node);
    Layout::DestroyStructureNode(std::move(kept.node));
  }
  m_detached.clear();
  for (auto& [key, place] : m_unresolved_places) {
    unopen(place.node);
    Layout::RemoveStructureChild(*place.parent, StringRef(key));
  }
  m_unresolved_places.clear();
}

void FlowToPDFStream::EndStructure(Layout::TextView text) {
  const StructureMarker m = ParseStructureMarker(text.Ref());
  if ((m.flags & 4) && m.kind == "NonStruct") return;
  PaintPath();
  // Popped whether or not the marker is the one on top.
  CloseNamedBox();
  if (m.kind.empty()) return;
  const std::string key = Layout::JoinTexts(StringRef(m.kind), StringRef(m.id), StringRef(m.name));
  const StringRef key_ref(key);
  for (size_t i = m_open.size(); i-- > 1;) {
    if (!m_open[i]->Matches(key_ref)) continue;
    CloseText();
    m_open.resize(i);
    return;
  }
}

namespace {
Int32 SatExtent(Int64 v) noexcept { return static_cast<Int32>(std::min<Int64>(v, 0x7FFFFFFF)); }
}  // namespace

// A point is a box of no size.
void FlowToPDFStream::NamedBox::AddPoint(Int32 px, Int32 py) noexcept { AddBox(NamedBox{px, py, 0, 0, 1}); }

void FlowToPDFStream::NamedBox::AddBox(const NamedBox& b) noexcept {
  if (count++ == 0) x = b.x, y = b.y;
  const Int64 left = std::min<Int64>(x, b.x), top = std::min<Int64>(y, b.y);
  const Int64 right = std::max<Int64>(Int64{x} + w, Int64{b.x} + b.w);
  const Int64 bottom = std::max<Int64>(Int64{y} + h, Int64{b.y} + b.h);
  x = static_cast<Int32>(left), y = static_cast<Int32>(top);
  w = SatExtent(right - left), h = SatExtent(bottom - top);
}

const FlowToPDFStream::NamedBox* FlowToPDFStream::FindNamedBox(StringRef marker) const {
  auto at = m_named_boxes.find(marker.ToStdString());
  return at == m_named_boxes.end() ? nullptr : &at->second;
}

void FlowToPDFStream::OpenNamedBox(const std::string& marker) {
  m_box_stack.push_back(marker);
  mp_current_box = &m_named_boxes[marker];
}

void FlowToPDFStream::CloseNamedBox() {
  if (m_box_stack.empty()) return;
  if (m_box_stack.size() == 1) {
    m_box_stack.clear();
    mp_current_box = nullptr;
    return;
  }
  const NamedBox* closed = mp_current_box;
  m_box_stack.pop_back();
  mp_current_box = &m_named_boxes[m_box_stack.back()];
  if (closed != nullptr && closed->count > 0 && closed != mp_current_box) mp_current_box->AddBox(*closed);
}

void FlowToPDFStream::AddPointToNamedBox(double x, double y) noexcept {
  if (mp_current_box == nullptr) return;
  // Back to layout units from the page's top left.
  auto units = [](double v) {
    const double r = std::nearbyint(v * 40.0);
    return std::isfinite(r) ? static_cast<Int32>(std::clamp(r, -2147483647.0, 2147483647.0)) : 0;
  };
  mp_current_box->AddPoint(units(x), units(m_page_height - y));
}

void FlowToPDFStream::SetPageObject(UInt32 number, SDF::Obj* page) {
  const UInt32 target = number == 0 ? 1 : number;
  while (m_page_list.Size() < target) m_page_list.PushBack(nullptr);
  m_page_list.Data()[target - 1] = page;
}

SDF::Obj* FlowToPDFStream::PageListEntry(UInt32 number) const noexcept {
  if (number == 0) number = 1;
  return number <= m_page_list.Size() ? m_page_list.Data()[number - 1] : nullptr;
}

namespace {

// The columns a cell element spans: its table attributes' ColSpan, 1 when
// it has none (or one that is no positive number).
UInt32 CellColumnSpan(SDF::Obj* kid) {
  SDF::Obj* dict = kid != nullptr ? kid->Resolve() : nullptr;
  SDF::Obj* attributes = dict != nullptr && dict->IsDict() ? dict->FindObj("A") : nullptr;
  if (attributes != nullptr) attributes = attributes->Resolve();
  SDF::Obj* span = attributes != nullptr && attributes->IsDict() ? attributes->FindObj("ColSpan") : nullptr;
  if (span != nullptr) span = span->Resolve();
  if (span == nullptr || !span->IsNumber()) return 1;
  const double v = span->GetNumber();
  return v >= 1 && v <= 16384 ? static_cast<UInt32>(v) : 1;
}

// The spacer columns a row's tail lists ("{spacer_cols:[1;4;]}"), in
// ascending order; an entry that is no column number is left out.
std::vector<UInt32> RowSpacerColumns(StringRef tail) {
  std::vector<UInt32> columns;
  StringRef list = Layout::StyleListReader(tail).Find(StringRef("spacer_cols"));
  if (!list.StartsWithChar('[') || !list.EndsWithChar(']')) return columns;
  const std::string_view inner(list.Data() + 1, list.size() - 2);
  size_t at = 0;
  while (at < inner.size()) {
    size_t end = inner.find(';', at);
    if (end == std::string_view::npos) end = inner.size();
    const std::string_view item = inner.substr(at, end - at);
    UInt64 v = 0;
    bool whole = !item.empty() && item.size() <= 10;
    for (char c : item) {
      if (c < '0' || c > '9') whole = false;
      else v = v * 10 + UInt32(c - '0');
    }
    if (whole && v <= 0xFFFFFFFFu) columns.push_back(static_cast<UInt32>(v));
    at = end + 1;
  }
  std::sort(columns.begin(), columns.end());
  columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  return columns;
}

bool IsStructElementDict(SDF::Obj* kid) {
  if (kid == nullptr) return false;
  SDF::Obj* dict = kid->Resolve();
  if (dict == nullptr || !dict->IsDict()) return false;
  SDF::Obj* type = dict->FindObj("Type");
  return type == nullptr || (type->IsName() && std::string_view(type->GetName()) == "StructElem");
}

}  // namespace

SDF::Obj* FlowToPDFStream::FindContinuedStructElement(StringRef tag, StringRef name, SDF::Obj* parent,
                                                      StringRef row_tail) const {
  const std::string_view t(tag.Data() == nullptr ? "" : tag.Data(), tag.size());
  SDF::Obj* element = parent != nullptr ? parent->Resolve() : nullptr;
  SDF::Obj* kid = nullptr;
  if (t == "Table") {
    auto found = m_tables.find(std::string(name.Data() == nullptr ? "" : name.Data(), name.size()));
    return found != m_tables.end() ? found->second : nullptr;
  }
  if (t == "TR") {
    UInt32 n = 0;
    const std::string_view digits(name.Data() == nullptr ? "" : name.Data(), name.size());
    // The whole name must be the number.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos || !name.ToUInt(n)) {
      return nullptr;
    }
    if (static_cast<UInt64>(Struct::GetKidCountOf(element)) != UInt64{n} + 1) return nullptr;
    kid = Struct::GetKidObject(element->FindObj("K"), n);
  } else if (t == "TD" || t == "TH") {
    // The row's cells in column order, each as wide as its column span, a
    // spacer column taking no cell: the cell that starts at the column,
    // none when a span covers it or it is a spacer.
    // The cell's name "[c,r]" gives its column c.
    const UInt32 column = Layout::AttributeIndexPair(name).first;
    const UInt32 count = Struct::GetKidCountOf(element);
    const std::vector<UInt32> spacers = RowSpacerColumns(row_tail);
    auto spacer = spacers.begin();
    UInt64 start = 0;
    for (UInt32 i = 0; i < count; ++i) {
      while (spacer != spacers.end() && *spacer < start) ++spacer;
      while (spacer != spacers.end() && *spacer == start) ++start, ++spacer;
      if (start > column) break;
      SDF::Obj* candidate = Struct::GetKidObject(element->FindObj("K"), i);
      if (start == column) {
        kid = candidate;
        break;
      }
      start += CellColumnSpan(candidate);
    }
  } else {
    return nullptr;
  }
  return IsStructElementDict(kid) ? kid : nullptr;
}

SDF::Obj* FlowToPDFStream::PageObject(UInt32 number) const {
  const Int32 n = static_cast<Int32>(std::clamp<UInt32>(number, 1, 0x7FFFFFFF));
  try {
    return GetRememberedPage(m_page_list.Data(), m_page_list.Size(), m_doc, n).GetSDFObj();
  } catch (const Common::Exception&) {
    // Neither recorded nor in the document: no page. A failure inside the
    // document's own pages still reaches the caller.
    if (n <= m_doc.GetPageCount()) throw;
    return nullptr;
  }
}

// The flow writer's nodes as the end-of-page step walks them: the closed
// nodes at the top of the tree, taken out of it and normalised together
// (single-child paragraph and heading wrappers give way to their child,
// list items are regrouped into lists), under one page node (elements of
// nested page nodes go under the document element as well); a page node's
// own content becomes a trailing "Div".
class FlowToPDFStream::PageStructure final : public FlowPageStructureSupport {
 public:
  explicit PageStructure(FlowToPDFStream& out)
      : m_out(out), m_closed("document", std::string(), std::string()) {
    auto& children = out.m_struct_root->children;
    auto open = [&](const std::unique_ptr<Layout::StructureNode>& n) {
      return std::find(out.m_open.begin(), out.m_open.end(), n.get()) != out.m_open.end();
    };
    for (auto& child : children)
      if (!open(child)) m_closed.AdoptChild(child);
    children.erase(std::remove(children.begin(), children.end(), nullptr), children.end());
    try {
      Layout::NormalizeStructure(m_closed);
    } catch (const Layout::LayoutException&) {
      // Nested too deeply to normalise: what was done stands, the rest is
      // written as it was built.
    }
    std::set<const Struct::FlowStructNode*> linked;
    for (const Struct::FlowLinkRecord& r : out.m_struct_writer.links) linked.insert(r.node);
    m_top.tag = "Page";
    for (const auto& child : m_closed.children) m_top.children.push_back(Convert(*child, linked));
  }
  ~PageStructure() override { Layout::DestroyStructureChildren(m_closed); }

  SDF::SDFDoc& GetDoc() override { return m_out.m_doc.GetSDFDoc(); }
  FlowStructureNode* GetCurrentNode() override { return &m_top; }
  SDF::Obj* GetCurrentParent() override { return m_out.mp_struct_document; }

  // A table broken across pages stays one table: its table, row and cell
  // elements continue those of the page before, and this page's marked
  // content joins them as references to this page.
  SDF::Obj* FindExistingElement(const FlowStructureNode& node, const FlowTableMap&, SDF::Obj* parent) override {
    auto found = m_sources.find(&node);
    if (found == m_sources.end()) return nullptr;  // the page's own node
    const Layout::StructureNode& source = *found->second;
    if (!source.IsTable() && !source.IsTableRow() && source.type != "TD" && source.type != "TH") return nullptr;
    // A cell is counted among its row's cells past the row's spacer columns.
    auto row = m_row_sources.find(&node);
    const std::string* row_tail = row != m_row_sources.end() ? &row->second->extra : nullptr;
    SDF::Obj* element = m_out.FindContinuedStructElement(
        StringRef(source.type.data(), static_cast<UInt32>(source.type.size())),
        StringRef(source.marker.data(), static_cast<UInt32>(source.marker.size())), parent,
        row_tail != nullptr ? StringRef(row_tail->data(), static_cast<UInt32>(row_tail->size())) : StringRef());
    if (element == nullptr || node.mcids.empty()) return element;
    SDF::Obj* kids = Struct::EnsureKidArray(element->Resolve());
    for (Int32 mcid : node.mcids) {
      auto* ref = new SDF::Dict();
      ref->PutNew<SDF::Name>("Type", "MCR");
      ref->Put("Pg", m_out.mp_page);
      ref->PutNew<SDF::Number>("MCID", mcid);
      kids->Resolve()->PushBack(ref);
    }
    return element;
  }

  // The element (type, alternate text, attributes, link identifier) joins
  // its parent as the last kid when it is made, so kids keep the order of
  // the content; its marked-content numbers come first in its K, the
  // elements below it follow.
  SDF::Obj* MakeElement(const FlowStructureNode& node, SDF::Obj* parent) override {
    SDF::Obj* element = Struct::CreateFlowStructElement(m_out.m_struct_writer, Record(node), parent);
    element->PutNew<SDF::Name>("Type", "StructElem");
    element->PutNew<SDF::Array>("K");
    PDF::AppendIntegersToK(node.mcids, element);
    return element;
  }
  void FinishElement(const FlowStructureNode&, SDF::Obj*, SDF::Obj*) override {}

  void EnterParentTree(SDF::Obj* page_array) override {
    SDF::Obj* root = m_out.m_doc.GetRoot()->FindObj("StructTreeRoot");
    if (root != nullptr && m_out.mp_page != nullptr) SDF::AddParentTreeEntry(root->Resolve(), m_out.mp_page, page_array);
  }
  Int32 GetPageNumber() override { return static_cast<Int32>(m_out.m_page_number); }
  SDF::Obj* GetPageDict() override { return m_out.mp_page; }
  std::string GetLanguage() override { return m_out.m_language; }
  FlowTableMap& GetTableMap() override { return m_out.m_tables; }
  // The writer keeps no layout-box report.
  FlowLayoutBoxMap* GetLayoutBoxes() override { return nullptr; }
  Common::KeyValueSerializerBase* GetLayoutSerializer() override { return nullptr; }

  // The written nodes go (they were taken out of the tree); what the writer
  // kept beside nodes no longer in the tree, and their link records, are
  // done with.
  void ClearPageNodes() override {
    Layout::DestroyStructureChildren(m_closed);
    std::set<UInt32> live;
    std::vector<const Layout::StructureNode*> todo{m_out.m_struct_root.get()};
    while (!todo.empty()) {
      const Layout::StructureNode* n = todo.back();
      todo.pop_back();
      live.insert(n->owner_key);
      for (const auto& child : n->children) todo.push_back(child.get());
    }
    std::set<const Struct::FlowStructNode*> records;
    auto& states = m_out.m_struct_states;
    for (auto it = states.begin(); it != states.end();) {
      if (live.count(it->first) == 0) {
        it = states.erase(it);
      } else {
        records.insert(&it->second.record);
        ++it;
      }
    }
    auto& links = m_out.m_struct_writer.links;
    links.erase(std::remove_if(links.begin(), links.end(),
                               [&](const Struct::FlowLinkRecord& r) { return records.count(r.node) == 0; }),
                links.end());
  }

 private:
  FlowStructureNode* Convert(const Layout::StructureNode& from,
                             const std::set<const Struct::FlowStructNode*>& linked) {
    m_nodes.push_back(std::make_unique<FlowStructureNode>());
    FlowStructureNode* node = m_nodes.back().get();
    m_sources[node] = &from;
    // Nodes the normalisation made (lists, their items and bodies) have no
    // state: their element is made from their type alone.
    auto state = m_out.m_struct_states.find(from.owner_key);
    const bool own = from.owner_key != 0 && state != m_out.m_struct_states.end();
    m_records[node] = own ? &state->second.record : &m_made.emplace_back(Struct::FlowStructNode{from.type, {}, {}});
    node->tag = from.type;
    node->id = from.marker;  // a table's identifier is its name
    node->has_other_content = own && (state->second.drawn || linked.count(&state->second.record) != 0);
    for (const auto& child : from.children) {
      FlowStructureNode* converted = Convert(*child, linked);
      if (from.IsTableRow()) m_row_sources[converted] = &from;
      node->children.push_back(converted);
    }
    std::vector<Int32> mcids(from.content_ids.begin(), from.content_ids.end());
    if (from.type == "Page") {
      if (!mcids.empty()) {
        m_divs.push_back(std::make_unique<FlowStructureNode>());
        FlowStructureNode* div = m_divs.back().get();
        div->tag = "Div";
        div->mcids = std::move(mcids);
        m_records[div] = &m_made.emplace_back(Struct::FlowStructNode{"Div", {}, {}});
        node->children.push_back(div);
      }
    } else {
      node->mcids = std::move(mcids);
    }
    return node;
  }
  const Struct::FlowStructNode& Record(const FlowStructureNode& node) const { return *m_records.at(&node); }

  FlowToPDFStream& m_out;
  Layout::StructureNode m_closed;  // the closed nodes this page writes
  FlowStructureNode m_top;
  std::vector<std::unique_ptr<FlowStructureNode>> m_nodes;
  std::vector<std::unique_ptr<FlowStructureNode>> m_divs;
  std::map<const FlowStructureNode*, const Layout::StructureNode*> m_sources;  // not for a page's Div
  std::map<const FlowStructureNode*, const Layout::StructureNode*> m_row_sources;  // a row's nodes: the row
  std::map<const FlowStructureNode*, const Struct::FlowStructNode*> m_records;
  std::deque<Struct::FlowStructNode> m_made;  // records of nodes the writer keeps none for
};

// The page's elements go into the document's structure tree, each with the
// marked-content identifiers it was given on this page.
void FlowToPDFStream::WriteStructure() {
  SDF::SDFDoc& doc = m_doc.GetSDFDoc();
  SDF::Obj* catalog = m_doc.GetRoot();
  if (catalog == nullptr || mp_page == nullptr) return;
  m_struct_writer.doc = &doc;
  if (mp_struct_document == nullptr) {
    SDF::Obj* root = catalog->FindObj("StructTreeRoot");
    if (root == nullptr || !root->Resolve()->IsDict()) {
      SDF::Obj* fresh = doc.CreateIndirectDict();
      fresh->PutNew<SDF::Name>("Type", "StructTreeRoot");
      catalog->Put("StructTreeRoot", fresh);
      root = fresh;
    }
    root = root->Resolve();
    SDF::Obj* element = doc.CreateIndirectDict();
    element->PutNew<SDF::Name>("Type", "StructElem");
    element->PutNew<SDF::Name>("S", "Document");
    element->Put("P", root->GetOwnerIndirect() ? static_cast<SDF::Obj*>(root->GetOwnerIndirect()) : root);
    SDF::Obj* kids = root->FindObj("K");
    if (kids == nullptr || !kids->Resolve()->IsArray()) {
      auto* array = new SDF::Array();
      if (kids != nullptr) array->PushBack(kids->Resolve()->Clone());
      root->Put("K", array);
      kids = root->FindObj("K");
    }
    kids->Resolve()->PushBack(element);
    auto* mark = new SDF::Dict();
    mark->PutNew<SDF::Bool>("Marked", true);
    catalog->Put("MarkInfo", mark);
    SDF::Obj* roles = root->FindObj("RoleMap");
    if (roles == nullptr || !roles->Resolve()->IsDict()) {
      SDF::Obj* fresh = doc.CreateIndirectDict();
      root->Put("RoleMap", fresh);
      roles = fresh;
    }
    for (const auto& role : kRoleMap) roles->Resolve()->PutNew<SDF::Name>(role[0], role[1]);
    mp_struct_document = element;
  }
  PageStructure support(*this);
  WritePageStructure(support);
  Page page(mp_page);
  WriteLayoutBoxes(support, page);
}

void FlowToPDFStream::RecordLinkOfOpenNode() {
  for (size_t i = m_open.size(); i-- > 1;) {
    if (!m_open[i]->IsLink()) continue;
    const Struct::FlowStructNode* node = &State(*m_open[i]).record;
    auto& links = m_struct_writer.links;
    if (links.empty() || links.back().node != node) links.push_back({node, nullptr});
    return;
  }
}

bool FlowToPDFStream::WriteLink(const LinkArea& link) {
  SDF::SDFDoc& doc = m_doc.GetSDFDoc();
  SDF::Obj* action = nullptr;
  if (link.ref != 0) {
    auto a = m_anchors.find(link.ref);
    if (a == m_anchors.end()) return false;
    SDF::Obj* target = PageObject(a->second.page);
    if (target == nullptr) return true;
    auto* dest = new SDF::Array();
    dest->PushBack(target);
    dest->PushBackNew<SDF::Name>("XYZ");
    dest->PushBackNew<SDF::Number>(a->second.x);
    dest->PushBackNew<SDF::Number>(a->second.y);
    dest->PushBackNew<SDF::Number>(0);
    auto* go = new SDF::Dict();
    go->PutNew<SDF::Name>("S", "GoTo");
    go->Put("D", dest);
    action = go;
  } else {
    if (!IsAllowedUri(link.target)) {
      ++m_dropped_links;
      return true;
    }
    auto* uri = new SDF::Dict();
    uri->PutNew<SDF::Name>("S", "URI");
    uri->PutNew<SDF::Str>("URI", link.target);
    action = uri;
  }
  SDF::Obj* page = PageObject(link.page);
  if (page == nullptr) {
    SDF::DeleteObj(action);
    return true;
  }
  SDF::Obj* annot = doc.CreateIndirectDict();
  annot->PutNew<SDF::Name>("Type", "Annot");
  annot->PutNew<SDF::Name>("Subtype", "Link");
  auto* rect = new SDF::Array();
  for (double v : {link.x, link.y, link.x + link.w, link.y + link.h}) rect->PushBackNew<SDF::Number>(v);
  annot->Put("Rect", rect);
  auto* border = new SDF::Dict();
  border->PutNew<SDF::Number>("W", 0);
  annot->Put("BS", border);
  annot->Put("A", action);
  if (link.ref == 0) annot->PutNew<SDF::Str>("Contents", link.target);
  PDF::Annot link_annot(annot);
  PDF::AppendPageAnnot(PDF::Page(page), link_annot);
  return true;
}

void FlowToPDFStream::WriteLinks() {
  for (auto it = m_pending_links.begin(); it != m_pending_links.end();) {
    if (m_anchors.count(it->first) == 0) {
      ++it;
      continue;
    }
    for (const LinkArea& link : it->second) WriteLink(link);
    it = m_pending_links.erase(it);
  }
  for (const LinkArea& link : m_links) {
    if (!WriteLink(link)) m_pending_links[link.ref].push_back(link);
  }
  m_links.clear();
}

// Titled anchors in id order become outline items; heading levels nest,
// other anchors gather under one "Bookmarks" item.
void FlowToPDFStream::WriteOutline() {
  SDF::SDFDoc& doc = m_doc.GetSDFDoc();
  SDF::Obj* catalog = m_doc.GetRoot();
  if (catalog == nullptr) return;
  struct Item {
    SDF::Obj* obj;
    Int32 count = 0;
  };
  SDF::Obj* outlines = nullptr;
  auto ensure_outlines = [&]() {
    if (outlines) return;
    outlines = doc.CreateIndirectDict();
    outlines->PutNew<SDF::Name>("Type", "Outlines");
    catalog->Put("Outlines", outlines);
  };
  // The tree is kept beside the objects, which hold only references to
  // the indirect items.
  std::map<SDF::Obj*, SDF::Obj*> parent_of, last_of;
  std::map<SDF::Obj*, Int32> count_of;
  auto link_child = [&](SDF::Obj* parent, SDF::Obj* item) {
    item->Put("Parent", parent);
    SDF::Obj*& last = last_of[parent];
    if (last == nullptr) {
      parent->Put("First", item);
    } else {
      last->Put("Next", item);
      item->Put("Prev", last);
    }
    last = item;
    parent->Put("Last", item);
    parent->PutNew<SDF::Number>("Count", ++count_of[parent]);
    parent_of[item] = parent;
  };
  auto make_item = [&](const Anchor& a, const std::string& title) {
    SDF::Obj* item = doc.CreateIndirectDict();
    item->PutNew<SDF::Str>("Title", title);
    if (SDF::Obj* page = PageObject(a.page)) {
      auto* dest = new SDF::Array();
      dest->PushBack(page);
      dest->PushBackNew<SDF::Name>("XYZ");
      dest->PushBackNew<SDF::Number>(a.x);
      dest->PushBackNew<SDF::Number>(a.y);
      dest->PushBackNew<SDF::Number>(0);
      auto* go = new SDF::Dict();
      go->PutNew<SDF::Name>("S", "GoTo");
      go->Put("D", dest);
      item->Put("A", go);
    }
    return item;
  };
  std::map<Int32, SDF::Obj*> by_level;
  Int32 last_level = -1;
  SDF::Obj* last_item = nullptr;
  std::vector<const Anchor*> others;
  for (const auto& [id, a] : m_anchors) {
    if (a.title.empty()) continue;
    if (a.level == 0 && a.other) {
      others.push_back(&a);
      continue;
    }
    ensure_outlines();
    SDF::Obj* item = make_item(a, a.title);
    const Int32 level = a.level;
    if (level == 0) {
      link_child(outlines, item);
      by_level.clear();
    } else if (last_item == nullptr) {
      link_child(outlines, item);
    } else if (level > last_level) {
      link_child(last_item, item);
    } else if (level == last_level) {
      link_child(parent_of[last_item], item);
    } else {
      auto found = by_level.find(level);
      link_child(found != by_level.end() ? parent_of[found->second] : outlines, item);
    }
    by_level[level] = item;
    last_level = level;
    last_item = item;
  }
  if (!others.empty()) {
    ensure_outlines();
    SDF::Obj* group = doc.CreateIndirectDict();
    group->PutNew<SDF::Str>("Title", "Bookmarks");
    link_child(outlines, group);
    for (const Anchor* a : others) link_child(group, make_item(*a, a->title));
  }
}

void FlowToPDFStream::OnTextSignal(Layout::TextView signal) {
  const std::string_view text(signal.data == nullptr ? "" : signal.data, signal.length);
  if (StartsWith(text, "{{URL_END}}") || StartsWith(text, "{{REF_END}}")) {
    m_link_active = false;
  } else if (StartsWith(text, "{{URL}}") || StartsWith(text, "{{REF}}")) {
    m_link_active = true;
    m_link_target = std::string(text.substr(7));
    m_link_ref = m_link_target.size() > 1 && m_link_target[0] == '@' ? ReadInteger(m_link_target.substr(1)) : 0;
    m_link_height = 12;
    m_link_depth = 3;
  } else if (StartsWith(text, "{{NumberOfPages") && text.size() >= 17 && text.substr(text.size() - 2) == "}}") {
    const std::string_view inner = text.substr(15, text.size() - 17);
    const size_t comma = inner.find(',');
    m_placeholder_text = std::string(inner.substr(0, comma));
    m_placeholder_offset = comma == std::string_view::npos ? 0 : ReadInteger(std::string(inner.substr(comma + 1)));
    m_placeholder_pending = true;
  } else if (StartsWith(text, "{{version}}")) {
    m_engine_version = std::string(text.substr(11));
  } else if (StartsWith(text, "{{ImageURI}}")) {
    m_image_link = std::string(text.substr(12));
  } else if (StartsWith(text, "{{lang}}")) {
    m_language = std::string(text.substr(8));
  } else if (StartsWith(text, "{{metadata}}")) {
    ApplyMetadata(StringRef(text.data() + 12, static_cast<UInt32>(text.size() - 12)));
  } else if (StartsWith(text, "{{comment_bb}}")) {
    SetPendingCommentBox(StringRef(text.data() + 14, static_cast<UInt32>(text.size() - 14)));
  } else if (StartsWith(text, "{{comment}}")) {
    FileComment(StringRef(text.data() + 11, static_cast<UInt32>(text.size() - 11)));
  }
}

}  // namespace PDF
}  // namespace zel
