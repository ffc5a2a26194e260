// The page-to-image front: the geometry of a render (which part of which
// page box lands where in a bitmap of a requested resolution or pixel
// size), the render buffer, the page render into it (DrawPage), and the
// small export helpers (24-bit BMP output, encoder hints).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Page.h"

namespace zel {
namespace Filters {
class Filter;
class FilterWriter;
}
namespace SDF {
class Obj;
}
namespace PDF {

class BuiltInRasterizer;
class IPDFElementReader;
class OCGContextEvaluator;
class PDFRasterizer;
namespace OCG {
class Context;
}
class PageRenderContext;
using RenderErrorCallback = void (*)(const char* text, void* data);

class PDFDraw {
 public:
  // Pages are read with the content-stream reader, as with caching off.
  explicit PDFDraw(double dpi = 92.0) noexcept;
  // With `caching_off` clear, pages are read through the display-list cache
  // (the hybrid reader, which falls back to the content-stream reader);
  // with it set, by the content-stream reader except during an export.
  PDFDraw(bool caching_off, double dpi) noexcept;
  ~PDFDraw();
  PDFDraw(const PDFDraw&) = delete;
  PDFDraw& operator=(const PDFDraw&) = delete;

  // Asks for a bitmap of the pixel size in place of a resolution. With
  // `keep_aspect` the page keeps its proportions: centred in the size, or
  // with `fit` the size shrinks to the page's proportions.
  void SetImageSize(Int32 width, Int32 height, bool keep_aspect = true, bool fit = false);
  // Renders at `dpi` dots per inch again (clears a requested size).
  void SetDPI(double dpi) noexcept;
  void SetFlip(bool flip) noexcept { m_flip = flip; }
  // Page box kind (Page::Box) to render.
  void SetPageBox(Int32 kind) noexcept { m_box_kind = kind; }
  // A box used instead of the page box while it has an area.
  void SetExplicitBox(const Common::Rect& box) noexcept { m_explicit_box = box; }
  // Quarter turns (0..3; others count modulo 4) on top of the page rotation.
  void SetRotate(Int32 quarter_turns) noexcept { m_view_rotation = ((quarter_turns % 4) + 4) % 4; }
  void SetClipRect(const Common::Rect& clip) { m_clip = clip; }
  void ClearClipRect() noexcept { m_clip.reset(); }
  // Replaces the page's default matrix.
  void SetCustomMatrix(const Common::Matrix2D& m) { m_custom_matrix = m; }
  void ClearCustomMatrix() noexcept { m_custom_matrix.reset(); }
  void SetPixelOffset(Int32 x, Int32 y) noexcept { m_offset_x = x, m_offset_y = y; }
  void SetMaxOutputSize(UInt32 width, UInt32 height) { m_max_size = std::make_pair(width, height); }
  void SetNeededBufferSize(UInt64 bytes) noexcept { m_needed_size = bytes; }

  double GetDPI() const noexcept { return m_dpi; }
  double GetEffectiveDPI() const noexcept { return m_effective_dpi; }
  Int32 GetOutputWidth() const noexcept { return m_out_width; }
  Int32 GetOutputHeight() const noexcept { return m_out_height; }
  // The draw buffer; once handed out it is no longer known to hold zeros.
  Byte* GetBuffer() const noexcept {
    m_buffer_zero = false;
    return mp_buffer;
  }
  UInt64 GetBufferCapacity() const noexcept { return m_capacity; }

  // The page-to-bitmap matrix by pixel size when one is requested, else by
  // resolution; sets the output size and the effective resolution.
  // Throws "Page was not specified." for an empty page handle.
  Common::Matrix2D CalcDevMtx(const Page& page);
  // By resolution: `size` gets the bitmap size. Throws "DPI must be larger
  // than 0." and "Bad image dimensions".
  Common::Matrix2D CalcDevMtxFromDPI(const Page& page, std::pair<Int32, Int32>& size, double dpi);
  // By pixel size: `size` holds the requested size (0 where not requested)
  // and gets the bitmap size; `dpi` gets the effective resolution.
  Common::Matrix2D CalcDevMtxFromSize(const Page& page, std::pair<Int32, Int32>& size, double& dpi);
  // The rendered region in upright page units (corners as mapped).
  Common::Rect GetDeviceRegion(const Page& page) const;
  // The translation that brings the clipped region under `m` to the
  // bitmap origin.
  std::pair<double, double> GetDeviceOffset(const Page& page, const Common::Matrix2D& m) const;

  // A 16-byte aligned buffer of the needed size, reused while the size
  // stays. Throws "unable to allocate render buffer" (then empty).
  Byte* AllocBuffer();

  // Buffer kinds of DrawPage (rows from the top): 0 R, G, B, A and 1 B, G,
  // R, A of 4 x width bytes; 2 R, G, B and 3 B, G, R of 3 x width bytes
  // rounded up to a multiple of 4; 4 gray of width bytes and 5 gray, alpha
  // of 2 x width bytes, both rounded up to 4; 6 C, M, Y, K of 4 x width.
  enum BufferKind : Int32 { e_rgba = 0, e_bgra = 1, e_rgb = 2, e_bgr = 3, e_gray = 4, e_gray_alpha = 5, e_cmyk = 6 };
  // Renders the page into the draw buffer in a kind. The background is the
  // background colour, opaque unless the page is set transparent, the kind
  // keeps alpha (0, 1, 5) and `opaque` is clear; then it has the
  // background alpha and the result is straight alpha unless `premultiply`.
  // Gray is t(76 R) + t(150 G) + t(29 B), t(v) = v / 255 rounded. CMYK is
  // drawn in CMYK onto the background's inks; CMYK output and simulated
  // overprint draw into a page buffer (spot colours onto plates), merged
  // and composited onto the background at the end. Errors of the render go to the
  // error callback; the buffer keeps what was drawn, and an abort leaves it
  // unconverted. Throws "Page was not specified.", "unable to allocate
  // render buffer" and for an unknown kind.
  void DrawPage(const Page& page, Int32 kind = e_bgra, bool premultiply = false, bool composite = false,
                bool opaque = false);
  void SetPageTransparent(bool on) noexcept { m_transparent = on; }
  // The page composited over a checkerboard of 7 x 7 squares of grays 204
  // and 253 whose origin is (x, y), in place of the background colour.
  void SetCheckerboard(bool on, Int32 x = 0, Int32 y = 0) noexcept {
    m_checkerboard = on;
    m_checker_x = x;
    m_checker_y = y;
  }
  void SetBackgroundAlpha(Byte a) noexcept { m_bg_alpha = a; }
  // Row bytes of the last drawn page.
  Int64 GetStride() const noexcept { return m_stride; }
  void SetErrorCallback(RenderErrorCallback callback, void* data) noexcept;
  void SetAbort(const Byte* abort) noexcept { m_abort = abort; }
  void SetBackgroundColor(Byte r, Byte g, Byte b) noexcept { m_bg[0] = r, m_bg[1] = g, m_bg[2] = b; }
  void SetAntiAliasing(bool on);
  void SetGamma(double g);
  void SetThinLineScale(double scale);
  // Images are smoothed when scaled (on by default); `high_quality` asks
  // for high-quality resampling.
  void SetImageSmoothing(bool on, bool high_quality = false);
  // A named option of the built-in rasterizer ("threads", "parallel
  // render", ...); false when the name or the value is not taken.
  bool SetRasterizerOption(const std::string& name, const std::string& value);
  // Post-processing of the drawn page (0 none, 1 invert, 2 colour map,
  // 3 night mode with contrast, saturation and darkness), kept by the
  // rasterizer; SetColorMap and ColorRamp set 2.
  void SetPostProcessMode(Int32 mode, double p1 = -1, double p2 = -1, double p3 = -1);
  void SetColorMap(const UInt32* entries, UInt32 count);
  // The colour map from colour B (dark end, entry 0) towards colour A,
  // both ARGB: each pixel is recoloured by its luminance.
  void ColorRamp(UInt32 a, UInt32 b);
  // An RGB colour (0..1) converted as the drawn page's pixels are.
  ColorPt PostProcess(const ColorPt& color);
  // 0 off, 1 on, 2 when the document is PDF/X.
  // Other values are ignored.
  void SetOverprint(Int32 mode) noexcept;

  // Writes a bottom-up 24-bit BMP of `height` rows of `width` pixels:
  // mode 1 reads one grey byte a pixel, any other mode R, G, B bytes.
  // `stride` is the distance between rows in bytes.
  static void WriteBMP(Filters::FilterWriter& writer, const Byte* rows, Int32 height, Int32 width, Int64 stride,
                       Int32 mode);

  // "Quality" of an encoder hints dictionary, clamped to 10..100; the
  // default without one.
  static Int32 GetQualityHint(SDF::Obj* hints, Int32 default_quality);
  // "TileSize" of an encoder hints dictionary: the width in the low and the
  // height in the high 32 bits; 0 for no tiling.
  static UInt64 GetTileSizeHint(SDF::Obj* hints);

  // ---- Export of a drawn page as an image file (PDFDrawExport.cpp) ----
  // Formats by name ("PNG8"/"png8", "PNG"/"png", "JPEG"/"jpeg"/"JPG"/"jpg",
  // "TIFF8"/"tiff8"/"TIF8"/"tif8", "TIFF"/"tiff"/"TIF"/"tif", "BMP"/"bmp",
  // "RAW"/"raw", compared exactly); -1 for any other name.
  enum ExportFormat : Int32 { e_png8 = 0, e_png = 1, e_jpeg = 2, e_tiff8 = 3, e_tiff = 4, e_bmp = 5, e_raw = 6 };
  static Int32 FindExportFormat(const char* name);
  // Draws the page and writes it to `out` in the named format, with the
  // encoder hints ("ColorSpace" /Gray, /CMYK (TIFF) or /Separation (TIFF),
  // "BPC" 1, "Dither", "Quality"; a dictionary or null). A transparent page
  // gives PNG and TIFF (and RAW rows) with alpha: straight in PNG and RAW,
  // associated in TIFF. True when written, false when the abort byte
  // stopped the draw (nothing is written). A colour JPEG of an opaque page
  // leaves the draw buffer cleared (its rows are laid on the paper as the
  // encoder takes them). Throws "The specified file format is not
  // supported." for an unknown name.
  bool Export(const Page& page, Filters::Filter& out, const char* format, SDF::Obj* hints = nullptr);
  // Export into a file (replaced), into tiles with the "TileSize" hint, or
  // for /Separation in PNG, JPEG or BMP into one file per plate.
  void ExportToFile(const Page& page, const std::string& path, const char* format, SDF::Obj* hints = nullptr);
  // The page in tiles of tile_w x tile_h pixels (0: the full side), one
  // file each named <stem>_<row>_<column><extension>. False, writing
  // nothing, when the page fits one tile.
  bool ExportTiles(const Page& page, const std::string& path, const char* format, UInt32 tile_w, UInt32 tile_h,
                   SDF::Obj* hints = nullptr);
  // <stem>_<row>_<column><extension> in the folder of `path`, the numbers
  // zero-padded to `digits`.
  static std::string TileFileName(const std::string& path, UInt32 row, UInt32 column, Int32 digits);
  // The file of one separation plate: <stem>_<name>.<format> in the folder
  // of `path`, the name reduced to letters, digits, ' ', '_' and '-' without
  // a leading '.', or the plate index where nothing is left.
  static std::string PlateFileName(const std::string& path, const std::string& colorant, Int32 index,
                                   const char* format);
  // Background fills of an export buffer: B, G, R, A pixels of the
  // background `rgba`, opaque unless `transparent` and not `opaque`, then
  // premultiplied when asked; C, M, Y, K, 255 pixels of the background
  // converted to CMYK (white gives no ink).
  static void FillBGRABackground(Byte* buf, Int32 width, Int32 height, Int64 stride, const Byte rgba[4],
                                 bool transparent, bool premultiply, bool opaque);
  static Int64 CMYKAStride(Int32 width) noexcept { return (Int64{width} * 5 + 3) & ~Int64{3}; }
  static void FillCMYKABackground(Byte* buf, Int32 width, Int32 height, Int64 stride, const Byte rgb[3]);
  // Grey of B, G, R bytes, rounded as the export's conversions round.
  static Byte GreyOfBGR(Byte b, Byte g, Byte r) noexcept;
  // One plate of a separation export: 8-bit ink amounts at data + row x
  // stride, `components` bytes apart (the process plates and "Alpha" share
  // the page's C, M, Y, K, A buffer), its colour as packed C, M, Y, K bytes
  // (cyan lowest) and its index in the list.
  struct PlateImage {
    Int32 height = 0;
    Int32 width = 0;
    Int64 stride = 0;
    Int32 components = 1;
    const Byte* data = nullptr;
    std::string name;
    UInt32 color = 0;
    Int32 index = 0;
  };
  // Draws the page (sized by CalcDevMtx, under `device`) with overprint on
  // into C, M, Y, K, A plates: "Cyan", "Magenta", "Yellow", "Black",
  // "Alpha", then the spot colours in the order met. The samples live in
  // `buffers`. Render errors go to the error callback.
  std::vector<PlateImage> RenderSeparations(const Page& page, const Common::Matrix2D& device,
                                            std::vector<std::vector<Byte>>& buffers);
  // The plates as one separated TIFF (inks named, "Alpha" as alpha). True
  // when written, false when aborted. Throws "Separations can only be
  // exported in tiff format" for another format.
  bool ExportSeparations(Filters::Filter& out, const Page& page, Int32 format, SDF::Obj* hints);
  // One gray file per plate, PlateFileName(path, plate name, index,
  // format_name): PNG, JPEG ("Quality", default 95) or BMP. True when
  // written, false when aborted.
  bool ExportPlateFiles(const Page& page, const std::string& path, const char* format_name, Int32 format,
                        SDF::Obj* hints);
  // Annotations are drawn after the page content (on by default); print
  // mode draws those with the Print flag instead of those without NoView.
  void SetDrawAnnotations(bool on) noexcept { m_draw_annots = on; }
  void SetPrintMode(bool on) noexcept { m_print_mode = on; }
  // Form fields get the tint a viewer shows (off by default), combo boxes
  // with it a drop-down arrow when asked.
  void SetHighlightFields(bool on) noexcept { m_highlight_fields = on; }
  void SetDrawDropDownArrows(bool on) noexcept { m_drop_down_arrows = on; }
  // Links without an appearance get a generated one instead of their
  // plain border (off by default); the colours of field highlights.
  void SetLinkAppearance(bool on);
  void SetFieldColors(const ColorPt& field, const ColorPt& signature, const ColorPt& required);
  // The state an annotation is drawn in, held by the rasterizer: hidden
  // ones are not drawn, rollover and down ones in their /R or /D
  // appearance (the normal one where that is missing). States are the
  // rasterizer's (0 normal, 1 rollover, 2 down, 3 hidden).
  void HideAnnotation(SDF::Obj* annot);
  void ShowAnnotation(SDF::Obj* annot);
  void SetAnnotationState(SDF::Obj* annot, Int32 state);
  // Milliseconds the last Export spent drawing the page (the rest encodes).
  double GetLastDrawMs() const noexcept { return m_last_draw_ms; }

  // ---- The reader pages are walked with ----
  bool IsCachingOff() const noexcept { return m_caching_off; }
  bool IsHybridReaderInUse() const noexcept { return m_hybrid_in_use; }
  // The current reader (made on first use, of the kind in use).
  IPDFElementReader& GetReader();
  // Replaces the reader by a new one of the kind (between pages only).
  void ReplaceReader(bool hybrid);
  // For the length of an export, pages are read through the display-list
  // cache: the guard installs a hybrid reader when none is in use and puts
  // a new reader of the previous kind back when it ends.
  class ExportReaderGuard {
   public:
    explicit ExportReaderGuard(PDFDraw& draw);
    ~ExportReaderGuard();
    ExportReaderGuard(const ExportReaderGuard&) = delete;
    ExportReaderGuard& operator=(const ExportReaderGuard&) = delete;

   private:
    PDFDraw& m_draw;
    bool m_was_hybrid;
  };

 private:
  void ExportToStdFile(const Page& page, const std::string& path, const char* format, SDF::Obj* hints);
  void TimedDraw(const Page& page, Int32 kind, bool premultiply = false, bool composite = false,
                 bool opaque = false);
  double m_last_draw_ms = 0;
  bool m_caching_off = true;
  bool m_hybrid_in_use = false;
  bool m_reader_busy = false;  // a page walk is using m_reader
  std::unique_ptr<IPDFElementReader> m_reader;
  std::unique_ptr<OCGContextEvaluator> m_oc_eval;
  // Walks the page's content into the context with the current reader (a
  // fresh content-stream reader when a walk is already under way).
  void WalkPage(const Page& page, PageRenderContext& ctx, Int32 render_mode);
  bool m_draw_annots = true;
  bool m_print_mode = false;
  bool m_highlight_fields = false;
  bool m_drop_down_arrows = false;
  // The placeholder of an XFA wrapper and the page's annotations over the
  // drawn content in `target` (B, G, R, A or with 5 components C, M, Y, K
  // paper values, A), drawn without plates.
  void DrawAnnots(const Page& page, PageRenderContext& ctx, const Common::Matrix2D& device, Byte* target,
                  Int32 width, Int32 height, Int64 stride, Int32 components);
  // The visibility of optional content in the page being drawn: the
  // default configuration of its document, made per draw.
  std::unique_ptr<OCG::Context> m_oc;
  // The explicit box while it has an area, else the page box of the kind.
  Common::Rect SourceBox(const Page& page) const;
  Common::Matrix2D BaseMatrix(const Page& page) const;
  void FreeBuffer() noexcept;
  // The drawn BGRA rows into the layout of a kind, in place.
  // One BGRA row as packed RGB (`swap`) or BGR; `out` may be the row itself
  // (the packed bytes never pass the ones still to read).
  static void PackRow(const Byte* bgra, Byte* out, Int32 width, bool swap) noexcept;
  void ConvertBuffer(Int32 kind, Int32 w, Int32 h);

  Byte* mp_buffer = nullptr;
  UInt64 m_capacity = 0;
  // Bytes of the buffer's own memory mapping (0: from the heap), and
  // whether the buffer is known to hold zeros only (a fresh mapping, or
  // rows cleared as a JPEG export read them).
  UInt64 m_mapped_bytes = 0;
  mutable bool m_buffer_zero = false;
  // Set by the JPEG export around its draw: an opaque page of the plain
  // road is left unlaid, and its paper (B, G, R, A) kept, for the encoder's
  // bands to lay it row by row.
  bool m_defer_paper = false;
  bool m_paper_deferred = false;
  Byte m_deferred_paper[4] = {};
  UInt64 m_needed_size = 0;
  bool m_flip = true;
  bool m_keep_aspect = true;
  bool m_fit = false;
  double m_dpi;
  double m_effective_dpi = 0;
  Int32 m_out_width = 0;
  Int32 m_out_height = 0;
  std::optional<Int32> m_req_width;
  std::optional<Int32> m_req_height;
  std::optional<Common::Matrix2D> m_custom_matrix;
  std::optional<Common::Rect> m_clip;
  Int32 m_box_kind = Page::e_crop;
  Common::Rect m_explicit_box;
  Int32 m_view_rotation = 0;
  Int32 m_offset_x = 0;
  Int32 m_offset_y = 0;
  std::optional<std::pair<UInt32, UInt32>> m_max_size;
  // The rasterizer (created on first use) and its render context.
  BuiltInRasterizer& Rasterizer();
  PageRenderContext& Context();
  std::unique_ptr<PDFRasterizer> m_rasterizer;
  RenderErrorCallback m_error_callback = nullptr;
  void* m_error_data = nullptr;
  const Byte* m_abort = nullptr;
  Byte m_bg[3] = {255, 255, 255};
  Byte m_bg_alpha = 0;
  std::vector<Byte> m_page_buffer;  // the page of the general road
  bool m_transparent = false;
  bool m_checkerboard = false;
  Int32 m_checker_x = 0, m_checker_y = 0;
  Int64 m_stride = 0;
  Int32 m_overprint_mode = 0;
};

}  // namespace PDF
}  // namespace zel
