#include "PDF/Render/PDFRasterizer.h"

#include <boost/thread/mutex.hpp>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/ElementReader.h"
#include "PDF/Page.h"
#include "PDF/Render/BitmapConverter.h"
#include "PDF/Render/FlattenAnalysis.h"
#include "PDF/Render/PageRenderContext.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

// The hidden annotations by object, with the document each was hidden in.
struct RasterizerBase::Hidden {
  mutable boost::mutex lock;
  std::map<const SDF::Obj*, std::pair<const SDF::SDFDoc*, Int32>> table;
};

RasterizerBase::RasterizerBase(bool plain_reader)
    : m_plain_reader(plain_reader), m_hidden(std::make_unique<Hidden>()) {}

RasterizerBase::~RasterizerBase() = default;

void RasterizerBase::SetBackgroundColor(const Byte bgra[4]) {
  for (int i = 0; i < 4; ++i) m_background[i] = bgra[i];
}

void RasterizerBase::SetPostProcessParams(double a, double b, double c) noexcept {
  m_post_params[0] = a;
  m_post_params[1] = b;
  m_post_params[2] = c;
}

void RasterizerBase::ColorRamp(UInt32 a, UInt32 b) {
  UInt32 table[256];
  BuildColorRamp(a, b, table);
  ColorMap(table, 256);
}

void RasterizerBase::ColorMap(const UInt32* table, UInt32 count) {
  ZEL_VERIFY(table != nullptr || count == 0, "A colour map of entries needs a table");
  const UInt64 bytes = UInt64{count} * sizeof(UInt32);
  if (bytes != m_color_map.Size()) {
    m_color_map_count = 0;
    if (bytes > kMaxBufferBytes) {
      m_color_map.Free();
      throw Common::BadAllocException("num_bytes is over the maximum capacity of AlignedBuffer.", __LINE__,
                                      __FILE__, __func__, "Bad Allocation", Common::Exception::Code(0));
    }
    m_color_map.Allocate(static_cast<UInt32>(bytes));
  }
  if (count != 0) std::memcpy(m_color_map.Data(), table, static_cast<size_t>(bytes));
  m_color_map_count = count;
  m_post_process_mode = kPostProcessColorMap;
}

const UInt32* RasterizerBase::GetColorMap() const noexcept {
  return m_color_map_count ? reinterpret_cast<const UInt32*>(m_color_map.Data()) : nullptr;
}

void RasterizerBase::PostProcessBitmap(const BitmapView& view, const Common::Matrix2D& page_matrix,
                                       const Common::Rect* page_rect) const {
  ApplyBitmapConversion(m_post_process_mode, page_matrix, page_rect, nullptr, view, GetColorMap(),
                        m_color_map_count, m_post_params[0], m_post_params[1], m_post_params[2]);
}

ColorPt RasterizerBase::PostProcess(const ColorPt& color) const {
  // The colour as one opaque BGRA pixel, converted like a page.
  const auto to_byte = [](double v) {
    const double n = std::nearbyint(v * 255);
    return static_cast<Byte>(!(n > 0) ? 0 : n > 255 ? 255 : n);  // NaN gives 0
  };
  Byte pixel[4] = {to_byte(color[2]), to_byte(color[1]), to_byte(color[0]), 255};
  BitmapView view;
  view.width = view.height = 1;
  view.stride = 4;
  view.data = pixel;
  PostProcessBitmap(view, Common::Matrix2D(), nullptr);
  return ColorPt(pixel[2] / 255.0, pixel[1] / 255.0, pixel[0] / 255.0, pixel[3] / 255.0);
}

void RasterizerBase::HideAnnotation(SDF::Obj* annot) { SetAnnotationState(annot, e_state_hidden); }

void RasterizerBase::SetAnnotationState(SDF::Obj* annot, Int32 state) {
  if (annot == nullptr || annot->GetDoc() == nullptr) return;
  if (state < e_state_normal || state > e_state_hidden) return;
  boost::mutex::scoped_lock guard(m_hidden->lock);
  if (state == e_state_normal)
    m_hidden->table.erase(annot);
  else
    m_hidden->table[annot] = {annot->GetDoc(), state};
}

void RasterizerBase::ShowAnnotation(SDF::Obj* annot) {
  boost::mutex::scoped_lock guard(m_hidden->lock);
  auto it = m_hidden->table.find(annot);
  if (it != m_hidden->table.end() && it->second.second == e_state_hidden) m_hidden->table.erase(it);
}

Int32 RasterizerBase::GetAnnotationState(SDF::Obj* annot) const {
  if (annot == nullptr) return 3;
  boost::mutex::scoped_lock guard(m_hidden->lock);
  auto it = m_hidden->table.find(annot);
  if (it == m_hidden->table.end() || it->second.first != annot->GetDoc()) return 0;
  return it->second.second;
}

bool RasterizerBase::RastBegin(const Page& page, const Byte* buffer, Int32 width, Int32 height, Int32 components,
                               bool force_general, const Common::Rect* clip, const bool* abort, RastSetup& out) {
  // A page of another document: what is cached for the old one goes.
  if (SDF::Obj* obj = page.GetSDFObj()) {
    if (const SDF::SDFDoc* doc = obj->GetDoc(); doc != nullptr && (!m_document_known || doc != m_document)) {
      m_document = doc;
      m_document_known = true;
      if (m_caching) {
        SetCaching(false);
        SetCaching(true);
      }
      DocumentChanged();
    }
  }
  RastSettings settings;
  settings.post_process_mode = m_post_process_mode;
  settings.overprint_mode = m_overprint_mode;
  settings.checkerboard = m_checkerboard;
  settings.box_kind = m_box_kind;
  settings.error_callback = m_error_callback;
  settings.error_data = m_error_data;
  const bool ok = PDF::RastBegin(settings, page, buffer, width, height, components, force_general, clip, abort,
                                 m_overprint_active, out);
  if (ok) SetOverprintActive(m_overprint_active, 0);
  return ok;
}

// ---------------------------------------------------------------------------

BuiltInRasterizer::BuiltInRasterizer(bool plain_reader)
    : RasterizerBase(plain_reader),
      m_context(std::make_unique<PageRenderContext>()),
      m_flatten_analysis(std::make_unique<RasterizerFlattenAnalysis>()) {
  if (m_gamma >= 1e-8) m_context->SetGamma(m_gamma);
  m_context->SetAntiAliasing(m_antialias);
  m_context->SetThinLineScale(m_thin_line_scale);
  m_context->SetGridFit(m_grid_fit);
  m_context->stroke_adjust = m_stroke_adjust;
  m_context->SetPathHints(m_path_hinting);
  m_context->image_smoothing = m_image_smoothing;
  m_context->image_smoothing_option = m_image_smoothing_option;
  m_context->caching = m_caching;
  m_context->SetErrorCallback(m_error_callback, m_error_data);
}

BuiltInRasterizer::~BuiltInRasterizer() { m_context.reset(); }

void BuiltInRasterizer::Lock() { m_context->Lock(); }
void BuiltInRasterizer::Unlock() { m_context->Unlock(); }

void BuiltInRasterizer::SetThinLineScale(double scale) {
  RasterizerBase::SetThinLineScale(scale);
  m_context->SetThinLineScale(m_thin_line_scale);
}

void BuiltInRasterizer::SetAntiAliasing(bool on) {
  RasterizerBase::SetAntiAliasing(on);
  m_context->SetAntiAliasing(on);
}

void BuiltInRasterizer::SetImageSmoothing(bool on, bool option) {
  RasterizerBase::SetImageSmoothing(on, option);
  m_context->image_smoothing = on;
  m_context->image_smoothing_option = option;
}

void BuiltInRasterizer::SetThinLineAdjustment(bool grid_fit, bool stroke_adjust) {
  RasterizerBase::SetThinLineAdjustment(grid_fit, stroke_adjust);
  m_context->SetGridFit(grid_fit);
  m_context->stroke_adjust = stroke_adjust;
}

void BuiltInRasterizer::SetPathHinting(bool on) {
  RasterizerBase::SetPathHinting(on);
  m_context->SetPathHints(on);
}

void BuiltInRasterizer::SetCaching(bool on) {
  RasterizerBase::SetCaching(on);
  m_context->caching = on;
  if (!on) m_context->glyph_cache.Clear();
}

void BuiltInRasterizer::SetErrorCallback(RenderErrorCallback callback, void* data) {
  RasterizerBase::SetErrorCallback(callback, data);
  m_context->SetErrorCallback(callback, data);
}

void BuiltInRasterizer::SetGamma(double g) {
  RasterizerBase::SetGamma(g);
  m_context->SetGamma(g);
}

void BuiltInRasterizer::SetBlendModesEnabled(bool on) {
  RasterizerBase::SetBlendModesEnabled(on);
  m_context->SetBlendModesOff(!on);
}

void BuiltInRasterizer::SetZBufferMode(bool on) {
  RasterizerBase::SetZBufferMode(on);
  m_context->SetZBufferMode(on);
}

void BuiltInRasterizer::SetOverprintActive(bool active, Int32) { m_context->overprint_active = active; }

Int32 BuiltInRasterizer::GetZIdAt(Int32 x, Int32 y) const { return m_context->GetZIdAt(x, y); }

void BuiltInRasterizer::GetZIdData(const std::vector<Int32>*& ids, Int32& id) const {
  ids = &m_context->z_ids;
  id = m_context->z_id;
}

Int32 BuiltInRasterizer::UpdateBuffer(Int32 mode) { return m_context->UpdateOutput(mode != 0, false, false, false); }

void BuiltInRasterizer::ReleaseMemory() { m_context->ReleaseMemory(); }

void BuiltInRasterizer::SetCheckerboardOrigin(Int32 x, Int32 y) { m_context->SetCheckerboardOrigin(x, y); }

void BuiltInRasterizer::SetPlateOption(bool on) { m_context->plate_option = on; }

void BuiltInRasterizer::SetFlattenerFlags(bool a, bool b, bool c) {
  m_context->flattener_flags[0] = a;
  m_context->flattener_flags[1] = b;
  m_context->flattener_flags[2] = c;
}

bool BuiltInRasterizer::SetRasterizerOption(const std::string& name, const std::string& value) {
  return m_context->SetRasterizerOption(name, value);
}

void BuiltInRasterizer::SetFlattenerThresholds(double a, double b, double c) {
  m_context->SetFlattenerThresholds(a, b, c);
  m_flatten_analysis->SetThresholds(a, b, c);
}

void BuiltInRasterizer::DocumentChanged() {
  m_context->glyph_cache.Clear();
  m_context->annot_scratch.reset();
  m_context->annot_scratch_source = nullptr;
  m_context->annot_scratch_bytes = 0;
}

// ---------------------------------------------------------------------------

PDFRasterizer::PDFRasterizer(bool plain_reader, Int32 kind) {
  // Both reader choices read through the plain element reader: the
  // flattener's reader builds on it and is chosen by its own caller.
  m_reader = std::make_unique<ElementReader>();
  if (kind == 1)
    throw Common::Exception("false", __LINE__, "PDFRasterizer", "PDFRasterizer",
                            "GDI+ rasterizer is not supported on this platform.");
  m_rasterizer = std::make_unique<BuiltInRasterizer>(plain_reader);
}

PDFRasterizer::~PDFRasterizer() {
  m_rasterizer.reset();
  m_reader.reset();
}

}  // namespace PDF
}  // namespace zel
