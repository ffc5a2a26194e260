#include "Layout/FlowOutput/SvgFormConverter.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <type_traits>
#include <vector>

#include "Common/RefCountedObject.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Font/FontConfigSetup.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFLinarDoc.h"

namespace zel {
namespace PDF {
namespace {

// The drawing libraries are opened with the first SVG picture, not with the
// program: librsvg brings cairo, pango, glib and X11, some thirty shared
// libraries whose loading and relocation cost every process several
// milliseconds, and most runs draw no SVG. They stay open for the life of
// the process. Only their headers are used at build time.
struct SvgLibrary {
  bool ok = false;
  decltype(&rsvg_handle_new_from_data) handle_new_from_data = nullptr;
  decltype(&rsvg_handle_set_dpi) handle_set_dpi = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) handle_get_intrinsic_size_in_pixels = nullptr;
  decltype(&rsvg_handle_get_intrinsic_dimensions) handle_get_intrinsic_dimensions = nullptr;
  decltype(&rsvg_handle_render_document) handle_render_document = nullptr;
  decltype(&cairo_pdf_surface_create_for_stream) pdf_surface_create_for_stream = nullptr;
  decltype(&cairo_surface_status) surface_status = nullptr;
  decltype(&cairo_surface_finish) surface_finish = nullptr;
  decltype(&cairo_surface_destroy) surface_destroy = nullptr;
  decltype(&cairo_create) create = nullptr;
  decltype(&cairo_destroy) destroy = nullptr;
  decltype(&cairo_status) status = nullptr;
  decltype(&cairo_status_to_string) status_to_string = nullptr;
  decltype(&pango_cairo_font_map_get_default) font_map_get_default = nullptr;
  decltype(&pango_cairo_font_map_set_default) font_map_set_default = nullptr;
  decltype(&pango_fc_font_map_get_type) fc_font_map_get_type = nullptr;
  decltype(&pango_fc_font_map_set_config) fc_font_map_set_config = nullptr;
  decltype(&g_type_check_instance_is_a) type_check_instance_is_a = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_error_free) error_free = nullptr;
};

const SvgLibrary& Svg() {
  static const SvgLibrary lib = [] {
    SvgLibrary l;
    // librsvg's dependencies (cairo, pango, glib) come with it; the
    // fontconfig part of pango is opened by name as well, so that its
    // symbols are found whatever the dependency order.
    void* rsvg = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
    void* pangofc = dlopen("libpangoft2-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (rsvg == nullptr || pangofc == nullptr) return l;
    bool all = true;
    auto get = [&](auto& fn, void* from, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(from, name));
      all = all && fn != nullptr;
    };
    get(l.handle_new_from_data, rsvg, "rsvg_handle_new_from_data");
    get(l.handle_set_dpi, rsvg, "rsvg_handle_set_dpi");
    get(l.handle_get_intrinsic_size_in_pixels, rsvg, "rsvg_handle_get_intrinsic_size_in_pixels");
    get(l.handle_get_intrinsic_dimensions, rsvg, "rsvg_handle_get_intrinsic_dimensions");
    get(l.handle_render_document, rsvg, "rsvg_handle_render_document");
    get(l.pdf_surface_create_for_stream, rsvg, "cairo_pdf_surface_create_for_stream");
    get(l.surface_status, rsvg, "cairo_surface_status");
    get(l.surface_finish, rsvg, "cairo_surface_finish");
    get(l.surface_destroy, rsvg, "cairo_surface_destroy");
    get(l.create, rsvg, "cairo_create");
    get(l.destroy, rsvg, "cairo_destroy");
    get(l.status, rsvg, "cairo_status");
    get(l.status_to_string, rsvg, "cairo_status_to_string");
    get(l.font_map_get_default, rsvg, "pango_cairo_font_map_get_default");
    get(l.font_map_set_default, rsvg, "pango_cairo_font_map_set_default");
    get(l.fc_font_map_get_type, pangofc, "pango_fc_font_map_get_type");
    get(l.fc_font_map_set_config, pangofc, "pango_fc_font_map_set_config");
    get(l.type_check_instance_is_a, rsvg, "g_type_check_instance_is_a");
    get(l.object_unref, rsvg, "g_object_unref");
    get(l.error_free, rsvg, "g_error_free");
    l.ok = all;
    return l;
  }();
  return lib;
}

// The process's private fontconfig configuration for SVG text: the system's
// configuration and fonts, loaded once and never changed afterwards, so that
// neither the library's own font lookups nor anything the SVG says alter it.
FcConfig* g_svg_font_config = nullptr;

// At exit the calling thread's font map lets go of the configuration,
// which is then released with everything it loaded.
void ReleaseSvgFontConfig() {
  Svg().font_map_set_default(nullptr);
  if (g_svg_font_config != nullptr) FcConfigDestroy(g_svg_font_config);
  g_svg_font_config = nullptr;
}

FcConfig* SvgFontConfig() {
  static std::once_flag once;
  std::call_once(once, [] {
    // fontconfig's default configuration is made here, as pango's start-up
    // would make it otherwise; reading configuration files keeps a few
    // blocks for the life of the process, which the leak checker is told.
    // Library shutdown must then leave fontconfig loaded.
    KeepFontConfigLoaded();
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
  const SvgLibrary& lib = Svg();
  PangoFontMap* map = lib.font_map_get_default();
  if (map != nullptr &&
      lib.type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(map), lib.fc_font_map_get_type()))
    lib.fc_font_map_set_config(reinterpret_cast<PangoFcFontMap*>(map), config);
}

struct HandleRelease {
  void operator()(RsvgHandle* h) const noexcept { Svg().object_unref(h); }
};
struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const noexcept { Svg().surface_destroy(s); }
};
struct ContextRelease {
  void operator()(cairo_t* c) const noexcept { Svg().destroy(c); }
};

std::string TakeError(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) Svg().error_free(error);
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
  const SvgLibrary& lib = Svg();
  if (!lib.ok) {
    result.error = "SVG drawing is not available";
    return result;
  }
  UseSvgFontConfig();
  // Bytes only: no base file, no search path, the default (limited) flags.
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, HandleRelease> handle(lib.handle_new_from_data(data, size, &error));
  if (!handle) {
    result.error = TakeError(error, "unreadable SVG");
    return result;
  }
  // At 72 per inch a CSS pixel of the picture is one point of the form.
  lib.handle_set_dpi(handle.get(), 72);
  double w = 0, h = 0;
  if (!lib.handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h)) {
    gboolean has_w = FALSE, has_h = FALSE, has_box = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle box{};
    lib.handle_get_intrinsic_dimensions(handle.get(), &has_w, &lw, &has_h, &lh, &has_box, &box);
    if (has_box) w = box.width, h = box.height;
  }
  if (!UsableSize(w, h)) {
    result.error = "SVG without a usable size";
    return result;
  }
  std::vector<Byte> pdf_bytes;
  {
    std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
        lib.pdf_surface_create_for_stream(&AppendBytes, &pdf_bytes, w, h));
    if (lib.surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      result.error = "cannot make the PDF surface";
      return result;
    }
    {
      std::unique_ptr<cairo_t, ContextRelease> cr(lib.create(surface.get()));
      const RsvgRectangle viewport{0, 0, w, h};
      if (!lib.handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
        result.error = TakeError(error, "SVG drawing failed");
        return result;
      }
      if (lib.status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        result.error = lib.status_to_string(lib.status(cr.get()));
        return result;
      }
    }
    lib.surface_finish(surface.get());
    if (lib.surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      result.error = lib.status_to_string(lib.surface_status(surface.get()));
      return result;
    }
  }
  try {
    RefCountedPtr<SDF::SDFDoc> source = SDF::SDFLinarDoc::OpenMemory(pdf_bytes.data(), pdf_bytes.size());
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
