// The rasterizer objects: PDFRasterizer is the front other code holds (an
// element reader and one rasterizer); RasterizerBase keeps every render
// setting, the hidden-annotation table and the render set-up;
// BuiltInRasterizer, the one concrete rasterizer, owns the page render
// context and mirrors each setting into it as it changes.
//
// Settings are plain fields set by the owning thread between renders. The
// hidden-annotation table is guarded by the rasterizer's mutex, and Lock /
// Unlock expose the render context's output mutex to threads that read the
// render buffer while a page renders.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Render/RastBegin.h"
#include "PDF/Render/RenderStatistics.h"

namespace zel {
namespace Filters {
class Filter;
}
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class ElementReader;
class IPDFElementReader;
class IOCContext;
class OCGContextEvaluator;
class Page;
class iAnnotContentTarget;
class iAnnotLayerProvider;
class iAnnotationSource;
struct AnnotBitmap;
struct AnnotPass;
struct AnnotShapeStyle;
namespace OCG {
class Context;
}
class PageRenderContext;
class RasterizerFlattenAnalysis;
struct BitmapView;
struct RasterRequest;

class RasterizerBase {
 public:
  explicit RasterizerBase(bool plain_reader);
  virtual ~RasterizerBase();
  RasterizerBase(const RasterizerBase&) = delete;
  RasterizerBase& operator=(const RasterizerBase&) = delete;

  // The render context's output mutex; a failed lock throws Boost's lock
  // error.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

  virtual void SetThinLineScale(double scale) { m_thin_line_scale = scale < 0 ? -scale : scale; }
  virtual void SetAntiAliasing(bool on) { m_antialias = on; }
  virtual void SetThinLineAdjustment(bool grid_fit, bool stroke_adjust) {
    m_grid_fit = grid_fit;
    m_stroke_adjust = stroke_adjust;
  }
  virtual void SetImageSmoothing(bool on, bool option) {
    m_image_smoothing = on;
    m_image_smoothing_option = option;
  }
  virtual void SetPathHinting(bool on) { m_path_hinting = on; }
  virtual void SetCaching(bool on) { m_caching = on; }
  // The record of this rasterizer's renders: pages begun, the time they
  // took, the last failure reported while drawing.
  const RenderStatistics& GetStatistics() const noexcept { return *m_statistics; }
  virtual void SetErrorCallback(RenderErrorCallback callback, void* data) {
    m_error_callback = callback;
    m_error_data = data;
  }
  RenderErrorCallback GetErrorCallback() const noexcept { return m_error_callback; }
  void* GetErrorData() const noexcept { return m_error_data; }
  virtual void SetGamma(double g) { m_gamma = g; }
  // The paper, as blue, green, red, alpha.
  virtual void SetBackgroundColor(const Byte bgra[4]);
  const Byte* GetBackgroundColor() const noexcept { return m_background; }
  // The page over a checkerboard of two greys instead of the paper colour,
  // its squares counted from the origin (x, y).
  virtual void SetCheckerboardPaper(bool on) { m_checkerboard = on; }
  bool GetCheckerboardPaper() const noexcept { return m_checkerboard; }
  virtual void SetBlendModesEnabled(bool on) { m_blend_modes_off = !on; }
  virtual void SetZBufferMode(bool on) { m_z_buffer = on; }
  virtual void SetOverprintActive(bool /*active*/, Int32 /*unused*/) {}
  // The element id recorded at a pixel; -1 without an id buffer.
  virtual Int32 GetZIdAt(Int32 /*x*/, Int32 /*y*/) const { return -1; }
  // The element ids recorded per pixel and the current element id; nothing
  // (null, -1) without a context.
  virtual void GetZIdData(const std::vector<Int32>*& ids, Int32& id) const {
    ids = nullptr;
    id = -1;
  }
  // One output update; 1 when the output was written.
  virtual Int32 UpdateBuffer(Int32 /*mode*/) { return 0; }
  // Drops caches and work buffers.
  virtual void ReleaseMemory() {}
  virtual void SetCheckerboardOrigin(Int32 x, Int32 y) {
    m_checker_x = x;
    m_checker_y = y;
  }
  Int32 GetCheckerboardX() const noexcept { return m_checker_x; }
  Int32 GetCheckerboardY() const noexcept { return m_checker_y; }
  virtual void SetPlateOption(bool /*on*/) {}
  // Combo boxes get a drop-down arrow in their field highlight.
  void SetFieldMarkerFlag(bool on) noexcept { m_field_marker = on; }
  bool GetFieldMarkerFlag() const noexcept { return m_field_marker; }
  // Accepted and kept; no rendering step depends on them.
  void SetReservedFlags(bool a, bool b, bool c) noexcept {
    m_reserved_flags[0] = a;
    m_reserved_flags[1] = b;
    m_reserved_flags[2] = c;
  }
  void SetReservedFlag(bool on) noexcept { m_reserved_flag = on; }
  // Options by name; the base recognises none.
  virtual bool SetRasterizerOption(const std::string& /*name*/, const std::string& /*value*/) { return false; }

  void GetThinLineAdjustment(bool& grid_fit, bool& stroke_adjust) const noexcept {
    grid_fit = m_grid_fit;
    stroke_adjust = m_stroke_adjust;
  }
  bool GetGridFitting() const noexcept { return m_grid_fit; }
  bool GetStrokeAdjustment() const noexcept { return m_stroke_adjust; }
  bool GetPathHinting() const noexcept { return m_path_hinting; }
  bool GetAntiAliasing() const noexcept { return m_antialias; }
  bool GetImageSmoothing() const noexcept { return m_image_smoothing; }
  bool GetImageSmoothingOption() const noexcept { return m_image_smoothing_option; }
  bool GetCaching() const noexcept { return m_caching; }
  double GetGamma() const noexcept { return m_gamma; }
  double GetThinLineScale() const noexcept { return m_thin_line_scale; }
  bool GetBlendModesDisabled() const noexcept { return m_blend_modes_off; }
  bool GetZBufferMode() const noexcept { return m_z_buffer; }

  void SetPostProcessMode(Int32 mode) noexcept { m_post_process_mode = mode; }
  Int32 GetPostProcessMode() const noexcept { return m_post_process_mode; }
  void SetPostProcessParams(double a, double b, double c) noexcept;
  // A 256-entry colour map from colour B (entry 0) towards colour A, both
  // ARGB, handed to ColorMap.
  virtual void ColorRamp(UInt32 a, UInt32 b);
  // Copies `count` BGRA entries (blue in the low byte) into the colour map
  // and sets post-process mode 2; 0 entries empty the map. The buffer is
  // kept while the size stays; an allocation failure throws "Bad
  // Allocation" with the old map already released.
  virtual void ColorMap(const UInt32* table, UInt32 count);
  // The colour map read from an image file (taken over): the image drawn
  // 256 x 3 pixels large, its middle row of B, G, R, A pixels handed to
  // ColorMap. Throws what the import of the image throws.
  virtual void LoadColorMapFromImage(std::unique_ptr<Filters::Filter> image_file);
  const UInt32* GetColorMap() const noexcept;
  UInt32 GetColorMapCount() const noexcept { return m_color_map_count; }
  // One RGB colour (components 0..1) through the current post-processing,
  // as red, green, blue, alpha in 0..1 at 8-bit precision.
  virtual ColorPt PostProcess(const ColorPt& color) const;
  // The current post-processing over the parts of a finished BGRA page
  // that the page matrix maps `page_rect` onto (the whole bitmap for null),
  // held to the pixels (x1, y1, x2, y2) of `pixel_limit` when given.
  void PostProcessBitmap(const BitmapView& view, const Common::Matrix2D& page_matrix, const Common::Rect* page_rect,
                         const Int32* pixel_limit = nullptr) const;
  // 0 off, 1 on, 2 for PDF/X documents; any other value is ignored.
  void SetOverprintMode(Int32 mode) noexcept {
    if (static_cast<UInt32>(mode) <= 2) m_overprint_mode = mode;
  }
  Int32 GetOverprintMode() const noexcept { return m_overprint_mode; }
  bool GetOverprintActive() const noexcept { return m_overprint_active; }
  void SetPageBox(Int32 kind) noexcept { m_box_kind = kind; }
  void SetDrawAnnotations(bool on) noexcept { m_draw_annotations = on; }
  bool GetDrawAnnotations() const noexcept { return m_draw_annotations; }
  void SetHighlightFields(bool on) noexcept { m_highlight_fields = on; }
  bool GetHighlightFields() const noexcept { return m_highlight_fields; }
  void SetPrintMode(bool on) noexcept { m_print_mode = on; }
  bool GetPrintMode() const noexcept { return m_print_mode; }
  // Links without an appearance get a generated one instead of a border.
  void SetLinkAppearance(bool on) noexcept { m_link_appearance = on; }
  bool GetLinkAppearance() const noexcept { return m_link_appearance; }
  // Fills of ordinary field highlights and of unsigned signature fields,
  // and the border of required fields (red, green, blue, alpha in 0..1).
  void SetFieldColors(const ColorPt& field, const ColorPt& signature, const ColorPt& required) noexcept {
    m_field_highlight = field;
    m_signature_highlight = signature;
    m_required_field = required;
  }
  const ColorPt& GetFieldHighlightColor() const noexcept { return m_field_highlight; }
  const ColorPt& GetSignatureHighlightColor() const noexcept { return m_signature_highlight; }
  const ColorPt& GetRequiredFieldColor() const noexcept { return m_required_field; }
  // The factor by which annotations that do not zoom are drawn larger.
  void SetDevicePixelRatio(double r) noexcept { m_device_pixel_ratio = r; }
  double GetDevicePixelRatio() const noexcept { return m_device_pixel_ratio; }
  double GetReferenceResolution() const noexcept { return m_reference_resolution; }
  // A raw RGBA raster file that the page's final output update writes
  // (empty: none). Asking for one sends the page through a page buffer.
  virtual void SetOutputFileName(const std::string& name) { m_output_file = name; }
  const std::string& GetOutputFileName() const noexcept { return m_output_file; }

  // The visibility of optional content: a context given here is used for
  // every page (null: all content shown) and ends the automatic choice;
  // otherwise each render set-up builds one from the default configuration
  // of the page's document. Borrowed; it must outlive the renders.
  void SetOCContext(OCG::Context* context);
  OCG::Context* GetOCContext() const noexcept { return m_oc; }
  bool GetAutomaticOCContext() const noexcept { return m_auto_oc; }
  // The current context as the element reader evaluates it; null without one.
  IOCContext* OCEvaluator() noexcept;
  // The number of element ids a z-buffer render may give out (0: the
  // context's default).
  virtual void SetMaxZElements(UInt32 n) { m_max_z_elements = n; }
  bool PlainReader() const noexcept { return m_plain_reader; }

  // The state each annotation is drawn in, kept per annotation with its
  // document: 0 normal (/N), 1 rollover (/R), 2 down (/D), 3 hidden (not
  // drawn). Hiding a null annotation or one of no document does nothing;
  // showing only undoes a hide.
  enum AnnotState : Int32 { e_state_normal = 0, e_state_rollover = 1, e_state_down = 2, e_state_hidden = 3 };
  void HideAnnotation(SDF::Obj* annot);
  void ShowAnnotation(SDF::Obj* annot);
  // Sets any of the four states (normal drops the entry); other values and
  // annotations of no document are ignored.
  void SetAnnotationState(SDF::Obj* annot, Int32 state);
  // 3 for null; the recorded state while the annotation still belongs to
  // the document it was recorded in, else 0.
  Int32 GetAnnotationState(SDF::Obj* annot) const;

  // Annotation drawing (AnnotDraw.h): one appearance placed on its
  // rectangle and drawn into `out` (or a layer of `layers`, or only read
  // into `target`) with overprint off; false when nothing was drawn.
  bool DrawAnnotationAppearance(ElementReader& reader, iAnnotContentTarget* target, const AnnotBitmap& out,
                                const Common::Matrix2D& device, const Common::Rect& clip, SDF::Obj* annot,
                                const Common::Rect& rect, SDF::Obj* appearance, iAnnotLayerProvider* layers,
                                OCG::Context* oc, const Byte* abort, const void* document);
  // Draws the content the reader has begun through `m` into `out`,
  // clipped to `box` (in the content's space). The drawing operations
  // here do nothing in the base; the built-in rasterizer draws.
  virtual void RasterizeToBuffer(const AnnotBitmap& /*out*/, const Common::Matrix2D& /*m*/,
                                 const Common::Rect& /*box*/, IPDFElementReader& /*reader*/,
                                 const Byte* /*abort*/, const void* /*document*/) {}
  // The outline of `rect` (user space), or its inscribed circle, or one
  // edge for an underline, stroked in device pixels over `out`.
  virtual void DrawShapeBorder(const Common::Rect& rect, const AnnotBitmap& out, const Common::Matrix2D& device,
                               const ColorPt& colour, const AnnotShapeStyle& style, const Common::Rect& device_clip,
                               bool ellipse) {}
  // `rect` multiplied by `colour` over `out`, with the drop-down arrow of
  // a combo box when `arrow` is set.
  virtual void FillFieldHighlight(const Common::Rect& rect, const AnnotBitmap& out, const Common::Matrix2D& device,
                                  const ColorPt& colour, bool arrow, double scale) {}

  // The render set-up of a page with these settings (see RastBegin.h).
  // A page of another document than the last one empties the caches.
  // With a `reader`, the reader takes `abort` as its abort byte and the
  // page is begun on it with the optional-content context once the set-up
  // succeeded.
  bool RastBegin(const Page& page, const Byte* buffer, Int32 width, Int32 height, Int32 components,
                 bool force_general, const Common::Rect* clip, const Byte* abort, RastSetup& out,
                 IPDFElementReader* reader = nullptr);

 protected:
  // Called when the document changes (caches of the old one are stale).
  virtual void DocumentChanged() {}

  RenderErrorCallback m_error_callback = nullptr;
  void* m_error_data = nullptr;
  std::unique_ptr<RenderStatistics> m_statistics = std::make_unique<RenderStatistics>();
  std::string m_output_file;
  Int32 m_box_kind = 1;
  double m_gamma = -1;
  Int32 m_post_process_mode = 0;
  double m_post_params[3] = {-1, -1, -1};
  AlignedBuffer m_color_map;
  UInt32 m_color_map_count = 0;
  Byte m_background[4] = {255, 255, 255, 255};
  Int32 m_overprint_mode = 2;
  ColorPt m_field_highlight{0.87, 0.894, 1, 1};
  ColorPt m_signature_highlight{0.83, 0.76, 1, 1};
  ColorPt m_required_field{1, 0, 0, 1};
  double m_thin_line_scale = 1.0;
  double m_device_pixel_ratio = 4.0 / 3.0;
  double m_reference_resolution = 96.0;
  bool m_link_appearance = false;
  bool m_draw_annotations = true;
  bool m_highlight_fields = false;
  bool m_print_mode = false;
  bool m_overprint_active = false;
  bool m_antialias = true;
  bool m_grid_fit = false;
  bool m_stroke_adjust = true;
  bool m_path_hinting = true;
  bool m_image_smoothing = true;
  bool m_image_smoothing_option = false;
  bool m_caching = true;
  bool m_checkerboard = false;
  Int32 m_checker_x = 0;
  Int32 m_checker_y = 0;
  bool m_blend_modes_off = false;
  bool m_z_buffer = false;
  bool m_field_marker = false;
  bool m_reserved_flags[3] = {false, false, false};
  bool m_reserved_flag = false;
  bool m_plain_reader;
  UInt32 m_max_z_elements = 0;
  // The identity (the document's UUID) of the document of the last render;
  // none at first, so the first render counts as a change. A new document
  // made where a closed one lived has another identity.
  std::array<Byte, 16> m_document_id{};
  bool m_document_known = false;

 private:
  struct Hidden;
  std::unique_ptr<Hidden> m_hidden;
  // The optional-content context in use, the one the set-up built, and
  // whether the set-up builds one.
  OCG::Context* m_oc = nullptr;
  std::unique_ptr<OCG::Context> m_owned_oc;
  bool m_auto_oc = true;
  std::unique_ptr<OCGContextEvaluator> m_oc_eval;
};

class BuiltInRasterizer : public RasterizerBase {
 public:
  explicit BuiltInRasterizer(bool plain_reader);
  ~BuiltInRasterizer() override;

  void Lock() override;
  void Unlock() override;
  void SetThinLineScale(double scale) override;
  void SetAntiAliasing(bool on) override;
  void SetThinLineAdjustment(bool grid_fit, bool stroke_adjust) override;
  void SetImageSmoothing(bool on, bool option) override;
  void SetPathHinting(bool on) override;
  void SetCaching(bool on) override;
  void SetErrorCallback(RenderErrorCallback callback, void* data) override;
  void SetGamma(double g) override;
  void SetBlendModesEnabled(bool on) override;
  void SetZBufferMode(bool on) override;
  void SetMaxZElements(UInt32 n) override;
  void SetOverprintActive(bool active, Int32 unused) override;
  Int32 GetZIdAt(Int32 x, Int32 y) const override;
  void GetZIdData(const std::vector<Int32>*& ids, Int32& id) const override;
  // An update of the context's output, composited when `mode` is not 0.
  Int32 UpdateBuffer(Int32 mode) override;
  void ReleaseMemory() override;
  void SetCheckerboardOrigin(Int32 x, Int32 y) override;
  void SetCheckerboardPaper(bool on) override;
  void SetBackgroundColor(const Byte bgra[4]) override;
  void SetOutputFileName(const std::string& name) override;
  void SetPlateOption(bool on) override;
  void RasterizeToBuffer(const AnnotBitmap& out, const Common::Matrix2D& m, const Common::Rect& box,
                         IPDFElementReader& reader, const Byte* abort, const void* document) override;
  void DrawShapeBorder(const Common::Rect& rect, const AnnotBitmap& out, const Common::Matrix2D& device,
                       const ColorPt& colour, const AnnotShapeStyle& style, const Common::Rect& device_clip,
                       bool ellipse) override;
  void FillFieldHighlight(const Common::Rect& rect, const AnnotBitmap& out, const Common::Matrix2D& device,
                          const ColorPt& colour, bool arrow, double scale) override;
  // Stored in the context for the flattener.
  void SetFlattenerFlags(bool a, bool b, bool c);
  bool SetRasterizerOption(const std::string& name, const std::string& value) override;
  // The three thresholds of the flattener; the first bounds the
  // clipped-coverage test. The flatten analysis takes them too.
  void SetFlattenerThresholds(double a, double b, double c);

  // The end of a page render, after its plates are merged: the reader's
  // page ended (its stack cleared first after a cancel); unless the
  // render was cancelled, the XFA placeholder and the annotations the
  // source (else the page) lists, drawn into the target as the settings
  // choose; the page buffer composited into the context's output target,
  // or the paper laid under a page drawn onto a cleared output; then,
  // unless cancelled, a BGRA output post-processed over the visible part.
  // Failures go to the error callback. True when the paper was laid.
  struct PageFinish {
    IPDFElementReader* reader = nullptr;  // null: left as it is
    const Page* page = nullptr;
    iAnnotationSource* annotations = nullptr;
    // May give annotations a layer of their own instead of the target.
    iAnnotLayerProvider* annotation_layers = nullptr;
    Byte* target = nullptr;
    Int32 target_stride = 0;
    Int32 target_components = 4;
    // The output bitmap: its size is the target's too.
    Byte* output = nullptr;
    Int32 width = 0;
    Int32 height = 0;
    Int32 output_stride = 0;
    Int32 output_components = 4;
    Common::Matrix2D device;
    Common::Rect visible;  // page space
    const Byte* abort = nullptr;
    double resolution = -1;
    // Pixels (x1, y1, x2, y2) the post-processing is held to; null: all.
    const Int32* pixel_limit = nullptr;
    bool composite = false;
    bool lay_paper = false;
    Byte paper[4] = {255, 255, 255, 255};
    // The annotations drawn under the output mutex.
    bool lock_output = false;
  };
  bool FinishPage(const PageFinish& finish);
  // A whole page render into a caller's buffer through a raster job:
  // set-up, content, plates, annotations, post-processing. Failures go to
  // the error callback; the buffer keeps what was drawn.
  void Rasterize(IPDFElementReader& reader, const Page& page, const RasterRequest& request);

  PageRenderContext& Context() noexcept { return *m_context; }
  // On while the page's annotations are drawn (AnnotDraw.cpp); kept in
  // the drawing state, so a new state starts with it off.
  void SetAnnotationPass(bool on) noexcept;
  bool InAnnotationPass() const noexcept;
  // The flatten-analysis settings of the context (FlattenAnalysis.h).
  RasterizerFlattenAnalysis& FlattenAnalysis() noexcept { return *m_flatten_analysis; }

 protected:
  void DocumentChanged() override;

 private:
  std::unique_ptr<PageRenderContext> m_context;
  std::unique_ptr<RasterizerFlattenAnalysis> m_flatten_analysis;
};

class PDFRasterizer {
 public:
  // Pages are read by the content-stream reader with `plain_reader`, else
  // replayed from the display-list cache. Kind 1 is refused ("GDI+
  // rasterizer is not supported on this platform."); every other kind
  // gives the built-in rasterizer.
  explicit PDFRasterizer(bool plain_reader = true, Int32 kind = 0);
  ~PDFRasterizer();
  PDFRasterizer(const PDFRasterizer&) = delete;
  PDFRasterizer& operator=(const PDFRasterizer&) = delete;

  void HideAnnotation(SDF::Obj* annot) { m_rasterizer->HideAnnotation(annot); }
  void ShowAnnotation(SDF::Obj* annot) { m_rasterizer->ShowAnnotation(annot); }
  void SetAnnotationState(SDF::Obj* annot, Int32 state) { m_rasterizer->SetAnnotationState(annot, state); }
  // Renders the page into a BGRA (4) or CMYKA (5) buffer through the
  // device matrix with the rasterizer's own reader. A negative stride
  // stores the rows bottom-up (the picture is the same); a stride of 0
  // means width x components rounded up to 4 bytes. `composite` draws
  // into a page buffer composited onto what `buffer` holds. The
  // annotations drawn are those `annotations` lists (null: the page's).
  void Rasterize(const Page& page, Byte* buffer, Int32 width, Int32 height, Int32 stride, Int32 components,
                 bool composite, const Common::Matrix2D& device, const Common::Rect* clip = nullptr,
                 iAnnotationSource* annotations = nullptr, const Byte* abort = nullptr,
                 const Int32* pixel_limit = nullptr);
  RasterizerBase& Rasterizer() noexcept { return *m_rasterizer; }
  BuiltInRasterizer& BuiltIn() noexcept { return static_cast<BuiltInRasterizer&>(*m_rasterizer); }
  IPDFElementReader& Reader() noexcept { return *m_reader; }
  bool ReaderIsPlain() const noexcept { return m_reader_plain; }
  // A new reader of the kind in place of the current one (between pages
  // only); the old one stays when making the new one fails.
  void ReplaceReader(bool plain_reader);

 private:
  std::unique_ptr<IPDFElementReader> m_reader;
  bool m_reader_plain = true;
  std::unique_ptr<RasterizerBase> m_rasterizer;
};

}  // namespace PDF
}  // namespace zel
