/*
 * Keeps the render settings, runs the set-up and the end of a page render, and forwards a caller's
 * page, buffer and matrix to a raster job. PDFRasterizer::Rasterize turns its arguments into a
 * RasterRequest, and BuiltInRasterizer::Rasterize steps a RasterJob through it until no step is
 * left. RastBegin picks the optional-content context, drops the caches of another document and
 * begins the reader, while FinishPage ends the reader, draws annotations, composites or lays
 * paper, and post-processes, in that order. The overrides in BuiltInRasterizer update the base
 * field first and then the PageRenderContext, so both hold the same value. Annotation states sit
 * in a table behind their own mutex.
 */
#include "PDF/Render/PDFRasterizer.h"

#include <boost/thread/mutex.hpp>
#include <cmath>
#include <cstring>
#include <optional>

#include "Common/Exception.h"
#include "PDF/ElementReader.h"
#include "PDF/Forms/DocIdentity.h"
#include "PDF/HybridReader.h"
#include "PDF/OCG/Context.h"
#include "PDF/Page.h"
#include "PDF/PageImport.h"
#include "Filters/Filter.h"
#include "PDF/Image/Image.h"
#include "PDF/Render/AnnotDraw.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/BitmapConverter.h"
#include "PDF/Render/FlattenAnalysis.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PageRenderIterator.h"
#include "PDF/Render/RasterOutput.h"
#include "SDF/Name.h"
#include "SDF/Objects.h"
#include "SDF/Obj.h"
#include "SDF/ObjSet.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

// The hidden annotations by object, with the document each was hidden in.
struct RasterizerBase::Hidden {
  // Taken by every method here that touches the table, so states can be changed on one thread
  // while another asks for them.
  mutable boost::mutex lock;
  // Holds rollover and down states as well as hidden ones. A normal state has no entry, so a
  // failed lookup means state 0.
  std::map<const SDF::Obj*, std::pair<const SDF::SDFDoc*, Int32>> table;
};

RasterizerBase::RasterizerBase(bool plain_reader)
    : m_plain_reader(plain_reader),
      m_hidden(std::make_unique<Hidden>()),
      m_oc_eval(std::make_unique<OCGContextEvaluator>()) {}

// Gives up the automatic choice along with the context the set-up built. With null, OCEvaluator
// returns null from then on, and RastBegin no longer looks at the document's configuration.
void RasterizerBase::SetOCContext(OCG::Context* context) {
  m_oc = context;
  m_owned_oc.reset();
  m_auto_oc = false;
}

// One evaluator object serves all calls and is pointed at the current context each time. A pointer
// obtained earlier therefore follows the context set by the latest call, and it belongs to the
// rasterizer.
IOCContext* RasterizerBase::OCEvaluator() noexcept {
  if (!m_oc) return nullptr;
  m_oc_eval->Set(m_oc);
  return m_oc_eval.get();
}

// Defined here because Hidden and OCGContextEvaluator are only forward-declared in the header, and
// unique_ptr needs the complete types to delete them.
RasterizerBase::~RasterizerBase() = default;

void RasterizerBase::SetBackgroundColor(const Byte bgra[4]) {
  for (int i = 0; i < 4; ++i) m_background[i] = bgra[i];
}

void RasterizerBase::SetPostProcessParams(double a, double b, double c) noexcept {
  m_post_params[0] = a;
  m_post_params[1] = b;
  m_post_params[2] = c;
}

// Goes through the virtual ColorMap, so a ramp also switches the post-process mode to the colour
// map.
void RasterizerBase::ColorRamp(UInt32 a, UInt32 b) {
  UInt32 table[256];
  BuildColorRamp(a, b, table);
  ColorMap(table, 256);
}

void RasterizerBase::ColorMap(const UInt32* table, UInt32 count) {
  ZEL_VERIFY(table != nullptr || count == 0, "A colour map of entries needs a table");
  // Widened before the multiplication: 1073741824 entries make 4294967296 bytes, which would wrap
  // to 0 in 32 bits and slip past the capacity test.
  const UInt64 bytes = UInt64{count} * sizeof(UInt32);
  if (bytes != m_color_map.Size()) {
    // Cleared before the buffer is touched. If the allocation throws, GetColorMap then gives null
    // instead of a pointer into released memory.
    m_color_map_count = 0;
    if (bytes > kMaxBufferBytes) {
      m_color_map.Free();
      throw Common::BadAllocException("num_bytes is over the maximum capacity of AlignedBuffer.", __LINE__,
                                      __FILE__, __func__, "Bad Allocation", Common::Exception::Code(0));
    }
    m_color_map.Allocate(static_cast<UInt32>(bytes));
  }
  // With no entries the table may be null, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (count != 0) std::memcpy(m_color_map.Data(), table, static_cast<size_t>(bytes));
  m_color_map_count = count;
  // Set last, so a call that threw above leaves the earlier mode in force. An empty map also
  // selects this mode.
  m_post_process_mode = kPostProcessColorMap;
}

// Lets the page renderer do the decoding, colour conversion and scaling, so the image may have any
// size and colour space that a page can draw. The scratch document lives on the stack and is gone
// on return; only the 256 finished entries are kept.
void RasterizerBase::LoadColorMapFromImage(std::unique_ptr<Filters::Filter> image_file) {
  // The image alone on a page of a scratch document, drawn across a
  // bitmap as wide as the map.
  SDF::ObjSet doc;
  SDF::Obj* image = Image::Create(doc, std::move(image_file));
  Image probe(image);
  const Int32 iw = probe.GetImageWidth(), ih = probe.GetImageHeight();
  // The sizes become the page box and the image scale below, so an empty image would give a page
  // without area.
  ZEL_VERIFY(iw > 0 && ih > 0, "Bad image dimensions");
  SDF::Obj* catalog = doc.CreateIndirectDict();
  catalog->PutNew<SDF::Name>("Type", "Catalog");
  SDF::Obj* pages = doc.CreateIndirectDict();
  pages->PutNew<SDF::Name>("Type", "Pages");
  catalog->Put("Pages", pages);
  doc.GetTrailer()->Put("Root", catalog);
  // An image fills the unit square, so it is scaled to the same numbers as the MediaBox and covers
  // the page exactly. A 40 x 10 image gives "40 0 0 10 0 0 cm /Im0 Do" on a 40 x 10 page.
  const std::string content = std::to_string(iw) + " 0 0 " + std::to_string(ih) + " 0 0 cm /Im0 Do";
  SDF::Obj* stream = doc.CreateIndirectStream(StringRef(content));
  SDF::Obj* page = doc.CreateIndirectDict();
  page->PutNew<SDF::Name>("Type", "Page");
  page->Put("Parent", pages);
  SDF::Obj* box = page->PutNew<SDF::Array>("MediaBox");
  for (const Int32 v : {0, 0, iw, ih}) box->PushBackNew<SDF::Number>(v);
  page->PutNew<SDF::Dict>("Resources")->PutNew<SDF::Dict>("XObject")->Put("Im0", image);
  page->Put("Contents", stream);
  pages->PutNew<SDF::Array>("Kids")->PushBack(page);
  pages->PutNew<SDF::Number>("Count", 1);

  constexpr Int32 kMapEntries = 256;
  PDFDraw draw(72.0);
  draw.SetImageSize(kMapEntries, 3, false, false);
  draw.DrawPage(Page(page), PDFDraw::e_bgra);
  // The loop below reads 256 pixels of the second row without further checks, so any other output
  // size has to be refused here.
  ZEL_VERIFY(draw.GetOutputWidth() == kMapEntries && draw.GetOutputHeight() == 3, "Bad image dimensions");
  // One stride in is the middle of the three rows, which is the same row whether the picture is
  // stored top-down or bottom-up.
  const Byte* row = draw.GetBuffer() + draw.GetStride();
  UInt32 table[kMapEntries];
  for (Int32 i = 0; i < kMapEntries; ++i) {
    const Byte* px = row + 4 * i;
    // Built by shifts, so blue is the low byte on any host. Bytes 16, 32, 48, 255 give 0xFF302010.
    table[i] = UInt32{px[0]} | UInt32{px[1]} << 8 | UInt32{px[2]} << 16 | UInt32{px[3]} << 24;
  }
  ColorMap(table, kMapEntries);
}

// The pointer leads into the rasterizer's own buffer. A later ColorMap call with another entry
// count replaces that buffer, so the pointer should not be kept across one.
const UInt32* RasterizerBase::GetColorMap() const noexcept {
  return m_color_map_count ? reinterpret_cast<const UInt32*>(m_color_map.Data()) : nullptr;
}

void RasterizerBase::PostProcessBitmap(const BitmapView& view, const Common::Matrix2D& page_matrix,
                                       const Common::Rect* page_rect, const Int32* pixel_limit) const {
  ApplyBitmapConversion(m_post_process_mode, page_matrix, page_rect, pixel_limit, view, GetColorMap(),
                        m_color_map_count, m_post_params[0], m_post_params[1], m_post_params[2]);
}

ColorPt RasterizerBase::PostProcess(const ColorPt& color) const {
  // The colour as one opaque BGRA pixel, converted like a page.
  const auto to_byte = [](double v) {
    // Under the default rounding mode halves go to the even number: 0.5 gives 127.5 and then 128.
    const double n = std::nearbyint(v * 255);
    // Clamped before the cast, because converting a double outside the range of Byte is undefined:
    // 1.2 scales to 306 and becomes 255.
    return static_cast<Byte>(!(n > 0) ? 0 : n > 255 ? 255 : n);  // NaN gives 0
  };
  // The colour comes as red, green, blue, while the bitmap conversion works on blue, green, red,
  // alpha. The return statement swaps the order back.
  Byte pixel[4] = {to_byte(color[2]), to_byte(color[1]), to_byte(color[0]), 255};
  BitmapView view;
  view.width = view.height = 1;
  view.stride = 4;
  view.data = pixel;
  PostProcessBitmap(view, Common::Matrix2D(), nullptr);
  return ColorPt(pixel[2] / 255.0, pixel[1] / 255.0, pixel[0] / 255.0, pixel[3] / 255.0);
}

void RasterizerBase::HideAnnotation(SDF::Obj* annot) { SetAnnotationState(annot, e_state_hidden); }

// Checks its arguments before taking the lock. Setting a state again overwrites the earlier entry
// along with its document.
void RasterizerBase::SetAnnotationState(SDF::Obj* annot, Int32 state) {
  if (annot == nullptr || annot->GetDoc() == nullptr) return;
  if (state < e_state_normal || state > e_state_hidden) return;
  boost::mutex::scoped_lock guard(m_hidden->lock);
  if (state == e_state_normal)
    m_hidden->table.erase(annot);
  else
    m_hidden->table[annot] = {annot->GetDoc(), state};
}

// Compares the state before erasing, so an annotation in the rollover or down state keeps it. Null
// is never a key of the table and simply finds nothing.
void RasterizerBase::ShowAnnotation(SDF::Obj* annot) {
  boost::mutex::scoped_lock guard(m_hidden->lock);
  auto it = m_hidden->table.find(annot);
  if (it != m_hidden->table.end() && it->second.second == e_state_hidden) m_hidden->table.erase(it);
}

Int32 RasterizerBase::GetAnnotationState(SDF::Obj* annot) const {
  // The same value as e_state_hidden, so a caller that skips hidden annotations skips a null one
  // too.
  if (annot == nullptr) return 3;
  boost::mutex::scoped_lock guard(m_hidden->lock);
  auto it = m_hidden->table.find(annot);
  // Entries are keyed by address, and another document's object may come to live at an old one.
  // The document stored beside the state keeps it from inheriting that state.
  if (it == m_hidden->table.end() || it->second.first != annot->GetDoc()) return 0;
  return it->second.second;
}

bool RasterizerBase::RastBegin(const Page& page, const Byte* buffer, Int32 width, Int32 height, Int32 components,
                               bool force_general, const Common::Rect* clip, const Byte* abort, RastSetup& out,
                               IPDFElementReader* reader) {
  // Optional content: unless a context was given, the default
  // configuration of the page's document, built anew for each page. A
  // configuration that cannot be read shows everything.
  if (m_auto_oc) {
    // Cleared before anything can throw, so a page never runs with the context of the page before
    // it. A document without optional content also ends up with null.
    m_oc = nullptr;
    SDF::SDFDoc* doc = page.GetSDFObj() ? page.GetSDFObj()->GetDoc() : nullptr;
    try {
      if (doc && HasOptionalContent(*doc)) {
        m_owned_oc = std::make_unique<OCG::Context>(GetOCDefaultConfig(*doc));
        m_oc = m_owned_oc.get();
      }
    } catch (const Common::Exception& e) {
      m_oc = nullptr;
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "RastBegin", e.what());
    }
  }
  // A page of another document: what is cached for the old one goes.
  if (SDF::Obj* obj = page.GetSDFObj()) {
    SDF::SDFDoc* doc = obj->GetDoc();
    const std::array<Byte, 16> id = doc ? GetDocumentUUID(*doc) : std::array<Byte, 16>{};
    // A page whose object has no document leaves the caches and the remembered identity alone. For
    // pages of documents A, A, B the block runs at the first and the third.
    if (doc != nullptr && (!m_document_known || id != m_document_id)) {
      m_document_id = id;
      m_document_known = true;
      if (m_caching) {
        // Switching caching off is what empties the glyph cache in BuiltInRasterizer, and
        // switching it on again restores the setting.
        SetCaching(false);
        SetCaching(true);
      }
      // Called whether or not caching is on, since the override also drops the annotation scratch
      // data.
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
  // The qualifier selects the free function of the namespace; without it the name would find this
  // method.
  const bool ok = PDF::RastBegin(settings, page, buffer, width, height, components, force_general, clip, abort,
                                 m_overprint_active, out);
  if (!ok) return false;
  // Reached only when the set-up succeeded, so a refused page is not counted as begun.
  m_statistics->PageBegun();
  SetOverprintActive(m_overprint_active, 0);
  if (reader) {
    // The reader stops giving elements once the render is aborted.
    reader->SetAbortFlag(abort);
    try {
      reader->Begin(page.GetSDFObj(), OCEvaluator());
    } catch (const Common::Exception& e) {
      // A page the reader cannot begin is reported and turned into a false result, so the caller
      // sees the same outcome as for a failed set-up.
      if (m_error_callback) m_error_callback(e.what(), m_error_data);
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------

BuiltInRasterizer::BuiltInRasterizer(bool plain_reader)
    : RasterizerBase(plain_reader),
      m_context(std::make_unique<PageRenderContext>()),
      m_flatten_analysis(std::make_unique<RasterizerFlattenAnalysis>()) {
  // The context borrows the statistics. They are a member of the base class, which is destroyed
  // after the members of this class, so the pointer stays good for the context's whole life.
  m_context->statistics = m_statistics.get();
  // The field starts at -1, which stands for no gamma chosen and leaves the context with its own.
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

// The flatten analysis is declared after the context and would be destroyed first. The explicit
// reset makes the context go while the analysis still exists.
BuiltInRasterizer::~BuiltInRasterizer() { m_context.reset(); }

// Not scoped: each Lock needs its own Unlock. Code that also takes the plate lock must take that
// one first, as FinishPage does.
void BuiltInRasterizer::Lock() { m_context->Lock(); }
void BuiltInRasterizer::Unlock() { m_context->Unlock(); }

void BuiltInRasterizer::SetThinLineScale(double scale) {
  RasterizerBase::SetThinLineScale(scale);
  // Passes the stored field and not the argument, because the base keeps the absolute value: a
  // scale of -2 reaches the context as 2.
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
  // Turning caching off also drops the glyphs gathered so far. RastBegin relies on this when the
  // document changes.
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

// Changes the context alone and leaves the base's m_overprint_active as it is. RastBegin hands
// that field over after each successful set-up.
void BuiltInRasterizer::SetOverprintActive(bool active, Int32) { m_context->overprint_active = active; }

void BuiltInRasterizer::SetMaxZElements(UInt32 n) {
  RasterizerBase::SetMaxZElements(n);
  m_context->SetMaxElements(n);
}

Int32 BuiltInRasterizer::GetZIdAt(Int32 x, Int32 y) const { return m_context->GetZIdAt(x, y); }

void BuiltInRasterizer::GetZIdData(const std::vector<Int32>*& ids, Int32& id) const {
  // Gives the address of the context's own vector, not a copy, so it follows later renders and is
  // valid only as long as the rasterizer.
  ids = &m_context->z_ids;
  id = m_context->z_id;
}

Int32 BuiltInRasterizer::UpdateBuffer(Int32 mode) { return m_context->UpdateOutput(mode != 0, false, false, false); }

void BuiltInRasterizer::ReleaseMemory() { m_context->ReleaseMemory(); }

void BuiltInRasterizer::SetCheckerboardOrigin(Int32 x, Int32 y) {
  RasterizerBase::SetCheckerboardOrigin(x, y);
  m_context->SetCheckerboardOrigin(x, y);
}

void BuiltInRasterizer::SetPlateOption(bool on) { m_context->plate_option = on; }

void BuiltInRasterizer::SetCheckerboardPaper(bool on) {
  RasterizerBase::SetCheckerboardPaper(on);
  m_context->checkerboard_paper = on;
}

void BuiltInRasterizer::SetBackgroundColor(const Byte bgra[4]) {
  RasterizerBase::SetBackgroundColor(bgra);
  std::memcpy(m_context->background, m_background, 4);
}

void BuiltInRasterizer::SetOutputFileName(const std::string& name) {
  RasterizerBase::SetOutputFileName(name);
  m_context->output_file_name = name;
}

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
  // The analysis gets the same numbers as the context, so both judge a page by equal limits.
  m_flatten_analysis->SetThresholds(a, b, c);
}

void BuiltInRasterizer::DocumentChanged() {
  m_context->glyph_cache.Clear();
  // The scratch object, its source and its size are reset together, so no source pointer is left
  // to match after the object is gone.
  m_context->annot_scratch.reset();
  m_context->annot_scratch_source = nullptr;
  m_context->annot_scratch_bytes = 0;
}

// Each stage catches its own Common::Exception and reports it, so a failure in one does not keep
// the later ones from running.
bool BuiltInRasterizer::FinishPage(const PageFinish& f) {
  PageRenderContext& ctx = *m_context;
  // Read once, so the stages agree on whether the page was cancelled even if the byte changes
  // meanwhile. The annotation pass gets the pointer itself and can still notice a later cancel.
  const bool aborted = f.abort && *f.abort;
  if (f.reader) {
    try {
      if (aborted) f.reader->ClearStack();
      f.reader->End();
    } catch (const Common::Exception& e) {
      ctx.ReportError(e.what());
    }
  }
  if (!aborted && f.target && f.page) {
    try {
      // Annotations draw in process colours straight into the target: no
      // plate is made for them, so none is left unmerged.
      // A reader of the buffer on another thread waits for the whole pass:
      // the plate lock first, as every holder of both takes them.
      std::optional<PageRenderContext::PlateLock> plates;
      // Releases the output mutex on every way out, exceptions included. It is declared after the
      // plate lock and so destroyed before it, which frees the two in the reverse of the order
      // they were taken.
      struct Unlock {
        PageRenderContext& c;
        bool locked;
        ~Unlock() {
          if (locked) c.Unlock();
        }
      } unlock{ctx, false};
      if (f.lock_output) {
        plates.emplace(ctx);
        ctx.Lock();
        // Set only once Lock has returned, so a Lock that throws is not followed by an Unlock.
        unlock.locked = true;
      }
      AnnotPass pass;
      pass.out = AnnotBitmap{f.target, f.width, f.height, f.target_stride, f.target_components,
                             f.page->GetSDFObj() ? f.page->GetSDFObj()->GetDoc() : nullptr};
      pass.device = f.device;
      pass.clip = f.visible;
      pass.abort = f.abort;
      // Zero and negative resolutions are folded into the single value -1; 144 passes unchanged.
      pass.resolution = f.resolution > 0 ? f.resolution : -1;
      pass.oc = GetOCContext();
      pass.target_source = f.annotation_layers;
      DrawPageAnnotations(*this, *f.page, f.annotations, pass);
    } catch (const Common::Exception& e) {
      ctx.ReportError(e.what());
    }
  }
  // Comes after the annotations, which were drawn into the page buffer, and also runs after a
  // cancel, so what was drawn so far still reaches the output.
  if (f.composite) {
    try {
      ctx.FinishStage(2, false);
    } catch (const Common::Exception& e) {
      ctx.ReportError(e.what());
    }
  }
  m_statistics->PageFinished();
  bool laid = false;
  if (f.lay_paper && f.output) {
    LayPageOnPaper(f.output, f.width, f.height, f.output_stride, f.paper);
    laid = true;
  }
  // Runs last so that it converts the finished pixels, with the composite or the paper already in
  // them. Five-component output is left unconverted, as the conversion works on BGRA.
  if (!aborted && m_post_process_mode != kPostProcessNone && f.output && f.output_components == 4) {
    try {
      BitmapView view;
      view.width = f.width;
      view.height = f.height;
      view.stride = f.output_stride;
      view.data = f.output;
      PostProcessBitmap(view, f.device, &f.visible, f.pixel_limit);
    } catch (const Common::Exception& e) {
      ctx.ReportError(e.what());
    }
  }
  return laid;
}

// The job lives inside the try block, so when a step throws, it is destroyed before the error
// callback is called.
void BuiltInRasterizer::Rasterize(IPDFElementReader& reader, const Page& page, const RasterRequest& request) {
  try {
    RasterJob job;
    job.Begin(*this, reader, page, request);
    while (job.Step()) {
    }
  } catch (const Common::Exception& e) {
    if (m_error_callback) m_error_callback(e.what(), m_error_data);
  }
}

// ---------------------------------------------------------------------------

void PDFRasterizer::Rasterize(const Page& page, Byte* buffer, Int32 width, Int32 height, Int32 stride,
                              Int32 components, bool composite, const Common::Matrix2D& device,
                              const Common::Rect* clip, iAnnotationSource* annotations, const Byte* abort,
                              const Int32* pixel_limit) {
  // The cast behind BuiltIn holds because the constructor creates no other kind of rasterizer.
  BuiltInRasterizer& rasterizer = BuiltIn();
  RasterRequest request;
  request.device = device;
  // The added matrix maps y to height - y: with a height of 100, device row 10 moves to 90. The
  // stride is then made positive, so the code below sees ordinary rows.
  if (stride < 0) {
    // Bottom-up rows: the same picture, the matrix turned upside down.
    request.device = Common::Matrix2D(1, 0, 0, -1, 0, height) * device;
    stride = -stride;
  }
  // Rounds up to a multiple of 4: 10 pixels of 5 bytes are 50 and become 52. The product is formed
  // in 64 bits so that a large width cannot overflow it.
  if (stride == 0) stride = static_cast<Int32>((Int64{width} * components + 3) & ~Int64{3});
  request.buffer = buffer;
  request.width = width;
  request.height = height;
  request.stride = stride;
  request.components = components;
  request.clip = clip;
  request.abort = abort;
  request.pixel_limit = pixel_limit;
  request.annotations = annotations;
  // Composited: the page is drawn into a page buffer of its own and laid
  // over what the buffer holds at the end.
  std::vector<Byte> page_buffer;
  if (composite && buffer && width > 0 && height > 0) {
    // Called back with the finished set-up, because the buffer's layout depends on the component
    // count chosen there. It captures locals by reference, which holds since the whole render ends
    // before this method returns.
    request.target = [&](const RastSetup& setup) {
      RasterTarget t;
      const Int32 rc = components == 5 ? 5 : setup.render_components;
      // Only five-component rows need padding: 10 pixels take 52 bytes there and 40 otherwise.
      t.stride = static_cast<Int32>(rc == 5 ? (Int64{width} * 5 + 3) & ~Int64{3} : Int64{width} * 4);
      const UInt64 size = static_cast<UInt64>(t.stride) * static_cast<UInt64>(height);
      if (size > 4294967294ull)
        throw Common::Exception("img_buf_sz <= UInt32_Max", __LINE__, "PDF/Render/PDFRasterizer.cpp", "Initialize",
                                "Requested output dimensions too high.");
      // Starts the page fully transparent, so places the page does not paint let the caller's
      // pixels show through. The pointer is taken afterwards because assign may move the storage.
      page_buffer.assign(static_cast<size_t>(size), 0);
      t.buffer = page_buffer.data();
      t.components = rc;
      t.render_mode = 2;
      t.composite = true;
      PageRenderContext::OutputTarget out;
      out.buffer = buffer;
      out.width = width;
      out.height = height;
      out.stride = stride;
      out.kind = components;
      const Byte* bg = rasterizer.GetBackgroundColor();
      // The background is stored as blue, green, red, alpha and the paper takes red first: 16, 32,
      // 48, 255 becomes 48, 32, 16, 255.
      out.paper[0] = bg[2], out.paper[1] = bg[1], out.paper[2] = bg[0], out.paper[3] = bg[3];
      out.checkerboard = rasterizer.GetCheckerboardPaper();
      out.checker_x = rasterizer.GetCheckerboardX(), out.checker_y = rasterizer.GetCheckerboardY();
      // Names the caller's buffer as the place the page buffer is composited into, which has to be
      // known before FinishPage runs its composite stage.
      rasterizer.Context().SetOutput(out);
      return t;
    };
  }
  rasterizer.Rasterize(*m_reader, page, request);
}

// The reader is made before the kind is checked; when kind 1 throws, the reader is freed along
// with the other members.
PDFRasterizer::PDFRasterizer(bool plain_reader, Int32 kind) {
  ReplaceReader(plain_reader);
  if (kind == 1)
    throw Common::Exception("false", __LINE__, "PDFRasterizer", "PDFRasterizer",
                            "GDI+ rasterizer is not supported on this platform.");
  m_rasterizer = std::make_unique<BuiltInRasterizer>(plain_reader);
}

void PDFRasterizer::ReplaceReader(bool plain_reader) {
  // The plain content-stream reader, or the reader that replays pages
  // from the display-list cache.
  std::unique_ptr<IPDFElementReader> reader;
  if (plain_reader)
    reader = std::make_unique<ElementReader>();
  else
    reader = std::make_unique<HybridReader>();
  // The reader and its flag change together only after construction succeeded, so ReaderIsPlain
  // describes the reader in use.
  m_reader = std::move(reader);
  m_reader_plain = plain_reader;
}

PDFRasterizer::~PDFRasterizer() {
  m_rasterizer.reset();
  m_reader.reset();
}

}  // namespace PDF
}  // namespace zel
