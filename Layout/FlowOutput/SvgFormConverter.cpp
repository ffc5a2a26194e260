#include "Layout/FlowOutput/SvgFormConverter.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

#include "Common/RefCountedObject.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

// The process's private fontconfig configuration for SVG text: the system's
// configuration and fonts, loaded once and never changed afterwards, so that
// neither the library's own font lookups nor anything the SVG says alter it.
FcConfig* g_svg_font_config = nullptr;

// At exit the calling thread's font map lets go of the configuration,
// which is then released with everything it loaded.
void ReleaseSvgFontConfig() {
  pango_cairo_font_map_set_default(nullptr);
  if (g_svg_font_config != nullptr) FcConfigDestroy(g_svg_font_config);
  g_svg_font_config = nullptr;
}

FcConfig* SvgFontConfig() {
  static std::once_flag once;
  std::call_once(once, [] {
    // fontconfig's default configuration is made here, as pango's start-up
    // would make it otherwise; reading configuration files keeps a few
    // blocks for the life of the process, which the leak checker is told.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    FcInit();
    g_svg_font_config = FcInitLoadConfigAndFonts();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    std::atexit(&ReleaseSvgFontConfig);
  });
  return g_svg_font_config;
}

// librsvg lays text out through the calling thread's default pango font
// map; each thread points its map at the private configuration once.
void UseSvgFontConfig() {
  thread_local bool done = false;
  if (done) return;
  done = true;
  FcConfig* config = SvgFontConfig();
  if (config == nullptr) return;
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (map != nullptr && PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
}

struct HandleRelease {
  void operator()(RsvgHandle* h) const noexcept { g_object_unref(h); }
};
struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
struct ContextRelease {
  void operator()(cairo_t* c) const noexcept { cairo_destroy(c); }
};

std::string TakeError(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return text;
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<Byte>*>(closure);
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::exception&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

bool UsableSize(double w, double h) noexcept { return std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0; }

}  // namespace

SvgFormResult ConvertSvgToForm(SDF::SDFDoc& target, const Byte* data, UInt32 size) {
  SvgFormResult result;
  if (data == nullptr || size == 0) {
    result.error = "empty SVG";
    return result;
  }
  UseSvgFontConfig();
  // Bytes only: no base file, no search path, the default (limited) flags.
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, HandleRelease> handle(rsvg_handle_new_from_data(data, size, &error));
  if (!handle) {
    result.error = TakeError(error, "unreadable SVG");
    return result;
  }
  // At 72 per inch a CSS pixel of the picture is one point of the form.
  rsvg_handle_set_dpi(handle.get(), 72);
  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h)) {
    gboolean has_w = FALSE, has_h = FALSE, has_box = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle box{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &has_w, &lw, &has_h, &lh, &has_box, &box);
    if (has_box) w = box.width, h = box.height;
  }
  if (!UsableSize(w, h)) {
    result.error = "SVG without a usable size";
    return result;
  }
  std::vector<Byte> pdf_bytes;
  {
    std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
        cairo_pdf_surface_create_for_stream(&AppendBytes, &pdf_bytes, w, h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      result.error = "cannot make the PDF surface";
      return result;
    }
    {
      std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(surface.get()));
      const RsvgRectangle viewport{0, 0, w, h};
      if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
        result.error = TakeError(error, "SVG drawing failed");
        return result;
      }
      if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        result.error = cairo_status_to_string(cairo_status(cr.get()));
        return result;
      }
    }
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      result.error = cairo_status_to_string(cairo_surface_status(surface.get()));
      return result;
    }
  }
  try {
    RefCountedPtr<SDF::SDFDoc> source(new SDF::SDFDoc(pdf_bytes.data(), pdf_bytes.size()));
    PDFDoc pdf(source);
    if (pdf.GetPageCount() < 1) {
      result.error = "no page drawn";
      return result;
    }
    const Page page = pdf.GetPage(1);
    Common::Rect box = page.GetCropBox();
    box.Normalize();
    const double bw = box.x2 - box.x1, bh = box.y2 - box.y1;
    if (!UsableSize(bw, bh)) {
      result.error = "drawn page without area";
      return result;
    }
    ElementBuilder builder;
    Element* element = builder.CreateForm(page, target);
    SDF::Obj* form = element != nullptr ? element->GetXObject() : nullptr;
    if (form == nullptr) {
      result.error = "no form made";
      return result;
    }
    // The form fills the unit square, as an image does.
    auto* matrix = new SDF::Array();
    for (double v : {1 / bw, 0.0, 0.0, 1 / bh, -box.x1 / bw, -box.y1 / bh}) matrix->PushBackNew<SDF::Number>(v);
    form->Resolve()->Put("Matrix", matrix);
    result.form = form;
    result.width = bw;
    result.height = bh;
  } catch (const std::exception& e) {
    result.error = e.what();
    result.form = nullptr;
  }
  return result;
}

}  // namespace PDF
}  // namespace zel
