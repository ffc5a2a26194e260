#include "PDF/Render/AnnotDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/ElementReader.h"
#include "PDF/FieldServices.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/OCG/Context.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/PredefinedNames.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

// Past this many objects, or bytes of content, the kept scratch document of
// generated appearances is made afresh at the start of a page's annotations.
// A few pages' worth: what the pages before wrote is drawn already, and a
// small document stays in the caches (its standard fonts are made again
// each time, which costs less than carrying the old appearances).
constexpr UInt32 kMaxScratchObjects = 800;
constexpr UInt64 kMaxScratchBytes = 4u << 20;

using Common::Matrix2D;

SDF::Obj* Entry(SDF::Obj* dict, const SDF::Name& key) {
  return dict && (dict->IsDict() || dict->IsStream()) ? dict->FindObj(key) : nullptr;
}

bool NameIs(SDF::Obj* obj, const char* name) { return obj && obj->IsName() && std::strcmp(obj->GetName(), name) == 0; }

double NumberOr(SDF::Obj* obj, double fallback) {
  return obj && obj->IsNumber() && std::isfinite(obj->GetNumber()) ? obj->GetNumber() : fallback;
}

// Up to `max` numbers of an array (non-numbers read as 0); false for no array.
bool ReadNumbers(SDF::Obj* array, std::vector<double>& out, size_t max = 64) {
  out.clear();
  if (!array || !array->IsArray()) return false;
  const size_t n = std::min<size_t>(array->Size(), max);
  for (size_t i = 0; i < n; ++i) out.push_back(NumberOr(array->GetAt(static_cast<UInt32>(i)), 0));
  return true;
}

// The first `n` numbers of an array into `out` (non-numbers read as 0);
// false, and `out` untouched, for no array or one of fewer entries.
bool ReadFirstNumbers(SDF::Obj* array, double* out, UInt32 n) {
  if (!array || !array->IsArray() || array->Size() < n) return false;
  for (UInt32 i = 0; i < n; ++i) out[i] = NumberOr(array->GetAt(i), 0);
  return true;
}

Common::Rect ReadRect(SDF::Obj* array, bool& ok) {
  double v[4];
  ok = ReadFirstNumbers(array, v, 4);
  Common::Rect r = ok ? Common::Rect(v[0], v[1], v[2], v[3]) : Common::Rect();
  r.Normalize();
  return r;
}

Int32 Flags(SDF::Obj* annot) {
  const double f = NumberOr(Entry(annot, SDF::Name(SDF::kNameF)), 0);
  return f >= -2147483648.0 && f <= 2147483647.0 ? static_cast<Int32>(f) : 0;
}

double Sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// A number as PDF content writes it: no exponent.
std::string Num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10f", v);
  std::string s = buf;
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// Content that strokes the border of a link without an appearance; empty
// when none is drawn (no colour, no width, no dashes).
std::string LinkBorderContent(SDF::Obj* annot, const Common::Rect& rect) {
  std::vector<double> colour;
  ReadNumbers(Entry(annot, "C"), colour, 4);
  const char* op = colour.size() == 1 ? "G" : colour.size() == 3 ? "RG" : colour.size() == 4 ? "K" : nullptr;
  if (!op) return std::string();
  double width = 1;
  std::vector<double> dash;
  if (SDF::Obj* bs = Entry(annot, "BS"); bs && bs->IsDict()) {
    width = NumberOr(bs->FindObj("W"), 1);
    if (NameIs(bs->FindObj("S"), "D") && !ReadNumbers(bs->FindObj("D"), dash)) dash = {3};
  } else if (SDF::Obj* border = Entry(annot, "Border"); border && border->IsArray()) {
    width = border->Size() >= 3 ? NumberOr(border->GetAt(2), 1) : 1;
    if (border->Size() >= 4) ReadNumbers(border->GetAt(3), dash);
  }
  if (!(width > 0)) return std::string();
  std::vector<double> pattern;
  if (!BorderDashes(dash, width, pattern)) return std::string();
  const Common::Rect r(rect.x1 + width, rect.y1 + width, rect.x2 - width, rect.y2 - width);
  if (!(r.x2 >= r.x1 && r.y2 >= r.y1)) return std::string();
  std::string c = "q ";
  for (double v : colour) c += Num(std::clamp(v, 0.0, 1.0)) + " ";
  c += std::string(op) + " " + Num(width) + " w 0 J 0 j [";
  for (double v : pattern) c += Num(v) + " ";
  c += "] 0 d " + Num(r.x1) + " " + Num(r.y1) + " " + Num(r.x2 - r.x1) + " " + Num(r.y2 - r.y1) + " re S Q";
  return c;
}

// Renders content (an appearance stream, or a stream of `tmp`) through
// `to_device`, clipped to `box` in its own space. `shared` is a reader to
// read it with (its state is begun afresh); by default one is made for it.
// A shared reader keeps the fonts it made, keyed by their dictionaries, so
// it may only read content of documents that outlive it.
void RenderContent(PageRenderContext& ctx, SDF::Obj* stream, Byte* buffer, Int32 width, Int32 height, Int32 stride,
                   const Matrix2D& to_device, const Common::Rect& box, const Byte* abort, const void* doc,
                   Int32 components, IOCContext* oc = nullptr, ElementReader* shared = nullptr) {
  if (!ctx.Initialize(buffer, width, height, stride, to_device, box, abort, doc, components)) return;
  std::optional<ElementReader> own;
  ElementReader& reader = shared ? *shared : own.emplace();
  reader.Begin(stream, Entry(stream, SDF::Name(SDF::kNameResources)), oc, true);
  struct End {
    ElementReader& r;
    ~End() { r.End(); }
  } end{reader};
  ctx.RenderAll(reader);
}

// The border width of an annotation: /BS /W, else the third entry of
// /Border, else 1.
double BorderWidthOf(SDF::Obj* annot) {
  if (SDF::Obj* bs = Entry(annot, "BS"); bs && bs->IsDict()) return NumberOr(bs->FindObj("W"), 1);
  if (SDF::Obj* border = Entry(annot, "Border"); border && border->IsArray() && border->Size() >= 3)
    return NumberOr(border->GetAt(2), 1);
  return 1;
}

// A content stream of a scratch document; `alpha_state` adds the graphics
// state /H (Multiply blend when asked, fill and stroke alpha).
SDF::Obj* ScratchContent(SDF::SDFDoc& doc, const std::string& content, bool multiply, double alpha) {
  SDF::Obj* stream = doc.CreateIndirectStream(StringRef(content));
  SDF::Obj* h = stream->PutNew<SDF::Dict>("Resources")->PutNew<SDF::Dict>("ExtGState")->PutNew<SDF::Dict>("H");
  if (multiply) h->PutNew<SDF::Name>("BM", "Multiply");
  h->PutNew<SDF::Number>("ca", std::clamp(alpha, 0.0, 1.0));
  h->PutNew<SDF::Number>("CA", std::clamp(alpha, 0.0, 1.0));
  return stream;
}

std::string RgbOf(const ColorPt& c, const char* op) {
  return Num(std::clamp(c[0], 0.0, 1.0)) + " " + Num(std::clamp(c[1], 0.0, 1.0)) + " " +
         Num(std::clamp(c[2], 0.0, 1.0)) + " " + op;
}

// The closed outline of `r`, or the circle inscribed in it.
std::string ShapePath(const Common::Rect& r, bool ellipse) {
  if (!ellipse)
    return Num(r.x1) + " " + Num(r.y1) + " " + Num(r.Width()) + " " + Num(r.Height()) + " re";
  constexpr double kArc = 0.551915024494;
  const double rad = std::min(r.Width(), r.Height()) / 2, cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
  const double k = kArc * rad;
  const auto pt = [](double x, double y) { return Num(x) + " " + Num(y) + " "; };
  std::string p = pt(cx + rad, cy) + "m ";
  p += pt(cx + rad, cy + k) + pt(cx + k, cy + rad) + pt(cx, cy + rad) + "c ";
  p += pt(cx - k, cy + rad) + pt(cx - rad, cy + k) + pt(cx - rad, cy) + "c ";
  p += pt(cx - rad, cy - k) + pt(cx - k, cy - rad) + pt(cx, cy - rad) + "c ";
  p += pt(cx + k, cy - rad) + pt(cx + rad, cy - k) + pt(cx + rad, cy) + "c h";
  return p;
}

struct FieldHighlight {
  SDF::Obj* annot = nullptr;
  Common::Rect rect;
  UInt64 kind = 0;
  bool radio = false;
};

// The tint of a widget (multiplied into what lies below), the arrow of a
// combo box and the border of a required field.
void DrawFieldHighlight(PageRenderContext& ctx, const FieldHighlight& f, const AnnotRenderOptions& options,
                        Byte* buffer, Int32 width, Int32 height, Int32 stride, const Matrix2D& device,
                        const Common::Rect& clip, const Byte* abort, const void* doc) {
  const ColorPt& colour = (f.kind & 0xFF) == 2 ? options.signature_highlight : options.field_highlight;
  Common::Rect r = f.rect;
  const double bw = BorderWidthOf(f.annot);
  if (bw > 0 && Entry(Entry(f.annot, "MK"), "BC") && r.Width() > 2 * bw && r.Height() > 2 * bw)
    r = Common::Rect(r.x1 + bw, r.y1 + bw, r.x2 - bw, r.y2 - bw);
  const double k = device.GetScale();
  const double scale = options.resolution > 0 ? options.resolution / 72 : 1;
  Common::Rect area;
  SDF::SDFDoc scratch;
  if (area.Intersect(r, clip) && area.Width() > 0 && area.Height() > 0) {
    const std::string tint = "q /H gs " + RgbOf(colour, "rg") + " " + ShapePath(area, false) + " f Q";
    RenderContent(ctx, ScratchContent(scratch, tint, true, colour[3]), buffer, width, height, stride, device, area,
                  abort, doc, options.components);
    double t[6];
    if (options.drop_down_arrows && (f.kind & kHighlightCombo) && ComboArrow(area, k, scale, t)) {
      const std::string arrow = "0 g " + Num(t[0]) + " " + Num(t[1]) + " m " + Num(t[2]) + " " + Num(t[3]) +
                                " l " + Num(t[4]) + " " + Num(t[5]) + " l h f";
      const Common::Rect whole = Common::Rect::Transform(Common::Rect(0, 0, width, height), device.Inverse());
      RenderContent(ctx, ScratchContent(scratch, arrow, false, 1), buffer, width, height, stride, device, whole,
                    abort, doc, options.components);
    }
  }
  if ((f.kind & kHighlightRequired) && k > 0 && std::isfinite(k)) {
    // Two device pixels wide, thinner only when the page is shrunk.
    const double device_width = 2 * std::min(k, 1.0);
    if (!(device_width >= 1e-10)) return;
    const Common::Rect& a = f.rect;
    const std::string border = "q /H gs " + RgbOf(options.required_border, "RG") + " " + Num(device_width / k) +
                               " w 0 J 0 j [] 0 d " + ShapePath(a, f.radio) + " S Q";
    const Common::Rect grown(a.x1 - 1, a.y1 - 1, a.x2 + 1, a.y2 + 1);
    RenderContent(ctx, ScratchContent(scratch, border, false, options.required_border[3]), buffer, width, height,
                  stride, device, grown, abort, doc, options.components);
  }
}

}  // namespace

UInt64 WidgetHighlightKind(SDF::Obj* widget) {
  if (!widget || !widget->IsDict() || !NameIs(widget->FindObj("Subtype"), "Widget")) return 0;
  SDF::Obj* field = GetWidgetField(widget);
  if (!field) return 0;
  const FieldType type = GetFieldType(field);
  const double ff_value = NumberOr(FindInheritedFieldEntry(field, "Ff"), 0);
  const UInt32 ff = ff_value >= 0 && ff_value <= 4294967295.0 ? static_cast<UInt32>(ff_value) : 0;
  if (ff & 1) return 0;  // read-only
  UInt64 kind = 1;
  if (type == e_field_signature) {
    if (IsSignedSignatureField(field)) return 0;
    kind = 2;
  }
  if (ff & 2) kind |= kHighlightRequired;
  if (type == e_field_choice && (ff & (1u << 17))) kind |= kHighlightCombo;
  return kind;
}

bool ComboArrow(const Common::Rect& rect, double k, double s, double out[6]) {
  if (!(s > 0)) s = 1;
  const double m = std::min(rect.Width(), rect.Height());
  if (!(m > 0) || !std::isfinite(m) || !std::isfinite(k)) return false;
  double box = 28, d = 12;
  if (m < 28) {
    box = m;
    d = m - 12 < 5 ? (m - 5) / 2 : 6;
    if (d < 1)
      d = m < 7 ? 0.375 * m : 2;
    else
      d = 2 * d;
  }
  double L = box - d;
  // Held between 8 and 12 device pixels (at scale 1) as the field grows.
  const double N = L * k;
  if (N > 8 * s) {
    const double P = (N - 8 * s) / ((12 * s - 8 * s) * 2);
    L = ((8 * s / N) * (P > 1 ? 0 : 1 - P) + std::min(12 * s / N, 1.0) * (P > 1 ? 1 : P)) * L;
  }
  double M = (box - L) / 2;
  const double K = k * M;
  if (K > 4 * s) {
    const double R = (K - 4 * s) / ((10 * s - 4 * s) * 2);
    M = ((4 * s / K) * (R > 1 ? 0 : 1 - R) + std::min(10 * s / K, 1.0) * (R > 1 ? 1 : R)) * M;
  }
  if (!(L > 0)) return false;
  const double y0 = rect.y2 - (rect.Height() - L) / 2 - 0.15 * L;
  out[0] = rect.x2 - M - L, out[1] = y0;
  out[2] = rect.x2 - M, out[3] = y0;
  out[4] = rect.x2 - M - L / 2, out[5] = y0 - L + 0.3 * L;
  return true;
}

bool IsAnnotShown(SDF::Obj* annot, bool print_mode) {
  if (!annot || !annot->IsDict() || annot->FindObj("removed")) return false;
  if (NameIs(annot->FindObj(SDF::Name(SDF::kNameSubtype)), "Text") && annot->FindObj(SDF::Name(SDF::kNameIRT))) return false;
  const Int32 f = Flags(annot);
  if (f & e_annot_hidden) return false;
  return print_mode ? (f & e_annot_print) != 0 : (f & e_annot_no_view) == 0;
}

namespace {

// One entry of /AP as a stream: the entry itself, or its sub-entry /AS names.
SDF::Obj* AppearanceEntry(SDF::Obj* annot, SDF::Obj* ap, SDF::PredefinedNameKey key) {
  SDF::Obj* e = Entry(ap, SDF::Name(key));
  if (!e) return nullptr;
  if (e->IsStream()) return e;
  SDF::Obj* as = Entry(annot, SDF::Name(SDF::kNameAS));
  if (e->IsDict() && as && as->IsName()) {
    SDF::Obj* s = e->FindObj(as->GetName());
    if (s && s->IsStream()) return s;
  }
  return nullptr;
}

}  // namespace

SDF::Obj* AnnotAppearance(SDF::Obj* annot, Int32 state) {
  SDF::Obj* ap = Entry(annot, SDF::Name(SDF::kNameAP));
  if (!ap) return nullptr;
  if (state == 1 || state == 2)
    if (SDF::Obj* s = AppearanceEntry(annot, ap, state == 1 ? SDF::kNameR : SDF::kNameD)) return s;
  return AppearanceEntry(annot, ap, SDF::kNameN);
}

bool BorderDashes(const std::vector<double>& dash, double width, std::vector<double>& out) {
  out.clear();
  for (double v : dash)
    if (!(v >= 0) || !std::isfinite(v)) return true;  // a negative entry: solid
  const size_t n = std::min<size_t>(dash.size(), 32);
  if (n == 0) return true;
  double on = 0;
  for (size_t i = 0; i < n; i += 2) {
    double d = dash[i];
    const double gap = i + 1 < n ? dash[i + 1] : dash[0];
    if (d == 0 && gap > 0) d = width / 10;
    out.push_back(d);
    out.push_back(gap);
    on += d;
  }
  if (n % 2 == 1) {
    out.push_back(dash[0]);
    out.push_back(dash[0]);
    on += dash[0];
  }
  if (!(on > 0)) {
    out.clear();
    return false;
  }
  return true;
}

AnnotPlacement PlaceAnnot(const AnnotGeometry& g, const Matrix2D& device, const Common::Rect& clip) {
  AnnotPlacement p;
  const Common::Rect& b = g.bbox;
  const Common::Rect q = Common::Rect::Transform(b, g.matrix);
  const double w = q.Width(), h = q.Height();
  if (!(w > 0) || !(h > 0)) return p;
  const Common::Rect& r = g.rect;
  const Matrix2D a = Matrix2D(r.Width() / w, 0, 0, r.Height() / h, r.x1, r.y1) * Matrix2D(1, 0, 0, 1, -q.x1, -q.y1) *
                     g.matrix;
  const bool no_zoom = (g.flags & e_annot_no_zoom) != 0, no_rotate = (g.flags & e_annot_no_rotate) != 0;
  if (!no_zoom && !no_rotate && !g.text) {
    p.matrix = device * a;
    Common::Rect box;
    if (!box.Intersect(b, Common::Rect::Transform(clip, a.Inverse()))) return p;
    p.box = box;
    p.draw = true;
    return p;
  }
  // The device matrix as a rotation after a scale.
  const double sx = std::hypot(device.m_a, device.m_b);
  if (!(sx > 0)) return p;
  const double sy = (device.m_a * device.m_d - device.m_b * device.m_c) / sx;
  if (sy == 0 || !std::isfinite(sy)) return p;
  const Matrix2D ro(device.m_a / sx, device.m_b / sx, device.m_c / sy, device.m_d / sy, 0, 0);
  double tw = r.Width(), th = r.Height();
  if (g.text && !g.text_keeps_size) tw = th = 20;
  constexpr double kPixelRatio = 4.0 / 3.0;
  const Matrix2D f(kPixelRatio * tw / w, 0, 0, -kPixelRatio * th / h, 0, 0);
  if (f.m_a == 0 || f.m_d == 0) return p;
  Matrix2D m;
  if (g.text || (no_zoom && no_rotate)) {
    m = f;
    if (std::fabs(sx) < 1 && std::fabs(sy) < 1) m = Matrix2D(std::fabs(sx), 0, 0, std::fabs(sy), 0, 0) * f;
  } else if (no_zoom) {
    m = ro * Matrix2D(Sign(sx * f.m_a), 0, 0, Sign(sy * f.m_d), 0, 0) * f;
  } else {
    m = Matrix2D(std::fabs(sx) * tw / w, 0, 0, -std::fabs(sy) * th / h, 0, 0);
  }
  // The anchor stays where the page puts it.
  double px = b.x1 + b.Width() * g.anchor_x, py = b.y1 + b.Height() * g.anchor_y;
  double dx = px, dy = py;
  (device * a).Mult(dx, dy);
  m.Mult(px, py);
  m.m_h += dx - px;
  m.m_v += dy - py;
  Common::Rect box;
  if (!box.Intersect(Common::Rect::Transform(clip, device), Common::Rect::Transform(b, m))) return p;
  p.box = Common::Rect::Transform(box, m.Inverse());
  p.matrix = m;
  p.draw = true;
  return p;
}

void RenderPageAnnots(PageRenderContext& ctx, const Page& page, Byte* buffer, Int32 width, Int32 height,
                      Int32 stride, const Matrix2D& device, const Common::Rect& clip, const Byte* abort,
                      const AnnotRenderOptions& options) {
  SDF::Obj* page_obj = page.GetSDFObj();
  if (!page_obj) return;
  const void* doc = page_obj->GetDoc();
  const UInt32 count = page.GetNumAnnots();
  if (count == 0) return;
  const bool print_mode = options.print_mode;
  OCG::Context* oc = options.oc;
  OCGContextEvaluator evaluator(oc);
  IOCContext* content_oc = oc ? &evaluator : nullptr;
  const auto hidden_by_oc = [&](SDF::Obj* dict) {
    SDF::Obj* membership = Entry(dict, SDF::Name(SDF::kNameOC));
    if (!oc || !membership) return false;
    const std::optional<bool> visible = oc->Evaluate(membership);
    return visible.has_value() && !*visible;
  };
  // Generated appearances go into a scratch document, made on need, so
  // that the open one stays as it is. Widgets, whose appearances may take
  // in fonts of the document, have one for this page alone. The others go
  // into the context's, kept for the next pages of the same document so
  // that their standard fonts are made, and their programs found, once; it
  // starts afresh for another document and once it holds many objects or
  // bytes, so that what the pages before wrote stays bounded.
  std::unique_ptr<SDF::SDFDoc> widget_scratch;
  SDF::SDFDoc* kept_scratch = nullptr;
  // One reader for the appearances of this page. The page's document and
  // both scratch documents outlive it (the kept one is made afresh at most
  // once, before the reader sees any of its content), so the fonts it keeps
  // stay valid. Declared after the scratch documents, so that it goes first.
  ElementReader appearance_reader;
  const auto scratch_for = [&](bool for_widget) -> SDF::SDFDoc& {
    if (for_widget) {
      if (!widget_scratch) widget_scratch = std::make_unique<SDF::SDFDoc>();
      return *widget_scratch;
    }
    if (!kept_scratch) {
      if (!ctx.annot_scratch || ctx.annot_scratch_source != doc ||
          ctx.annot_scratch->XRefSize() > kMaxScratchObjects || ctx.annot_scratch_bytes > kMaxScratchBytes) {
        ctx.annot_scratch.reset();
        ctx.annot_scratch = std::make_shared<SDF::SDFDoc>();
        ctx.annot_scratch_source = doc;
        ctx.annot_scratch_bytes = 0;
      }
      kept_scratch = ctx.annot_scratch.get();
    }
    return *kept_scratch;
  };
  for (UInt32 i = 0; i < count; ++i) {
    if (abort && *abort) return;
    try {
      SDF::Obj* annot = page.GetAnnot(i);
      const Int32 state = options.states && annot ? options.states->GetAnnotationState(annot) : 0;
      if (state == RasterizerBase::e_state_hidden) continue;
      if (!IsAnnotShown(annot, print_mode) || hidden_by_oc(annot)) continue;
      bool has_rect = false;
      const Common::Rect rect = ReadRect(annot->FindObj(SDF::Name(SDF::kNameRect)), has_rect);
      Common::Rect visible;
      if (!has_rect || !visible.Intersect(rect, clip)) continue;
      SDF::Obj* subtype = annot->FindObj(SDF::Name(SDF::kNameSubtype));
      const Int32 flags = Flags(annot);
      const bool widget = NameIs(subtype, "Widget");
      const UInt64 highlight = options.highlight_fields && widget ? WidgetHighlightKind(annot) : 0;
      SDF::Obj* own = AnnotAppearance(annot, state);
      SDF::Obj* ap = own;
      // A highlighted combo box shows a generated appearance under its
      // highlight and arrow.
      if (highlight & kHighlightCombo) ap = nullptr;
      Common::Rect place_on = rect;
      const void* content_doc = doc;
      if (!ap) {
        if (NameIs(subtype, "Popup") || (flags & (e_annot_hidden | e_annot_invisible))) continue;
        if (NameIs(subtype, "Link")) {
          const std::string content = LinkBorderContent(annot, rect);
          if (content.empty()) continue;
          SDF::SDFDoc scratch;
          SDF::Obj* stream = scratch.CreateIndirectStream(StringRef(content));
          RenderContent(ctx, stream, buffer, width, height, stride, device, clip, abort, doc, options.components);
          continue;
        }
        // Generated into the scratch document, so the open one stays as it is.
        std::unique_ptr<Annot> typed;
        SDF::SDFDoc* generated_in = nullptr;
        try {
          typed = CreateTypedAnnot(annot);
          if (typed) {
            generated_in = &scratch_for(widget);
            ap = GenerateAppearanceInto(*typed, *generated_in);
            SDF::Obj* length = ap && !widget ? ap->FindObj(SDF::Name(SDF::kNameLength)) : nullptr;
            if (length && length->IsNumber() && length->GetNumber() > 0)
              ctx.annot_scratch_bytes += static_cast<UInt64>(std::min(length->GetNumber(), 1e15));
          }
        } catch (const Common::Exception&) {
          // A highlighted field is still highlighted.
          if (!highlight) throw;
          ap = nullptr;
        }
        if (ap) {
          place_on = PlacementBoxOf(*typed, ap);
          place_on.Normalize();
          content_doc = generated_in;
        } else if (own) {
          // No generator for it: the combo box keeps its own appearance.
          ap = own;
        } else if (!highlight) {
          ZEL_SOFT_ASSERT(false, "Failed to create a placeholder for an annotation without an appearance stream.");
          continue;
        }
      }
      if (ap && !hidden_by_oc(ap)) {
        AnnotGeometry g;
        g.rect = place_on;
        bool has_box = false;
        g.bbox = ReadRect(ap->FindObj(SDF::Name(SDF::kNameBBox)), has_box);
        if (!has_box && !ap->FindObj(SDF::Name(SDF::kNameBBox))) g.bbox = place_on;
        SDF::ReadMatrix(ap->FindObj(SDF::Name(SDF::kNameMatrix)), g.matrix);
        g.flags = flags;
        g.text = NameIs(subtype, "Text");
        if (g.text) {
          SDF::Obj* icon = annot->FindObj("Name");
          const bool comment = NameIs(icon, "Comment");
          const bool both = (flags & e_annot_no_zoom) && (flags & e_annot_no_rotate);
          g.text_keeps_size = !comment && (annot->FindObj("Popup") || both);
        }
        // Fixed-size appearances may leave their rectangle: the whole clip.
        const AnnotPlacement place = PlaceAnnot(g, device, clip);
        if (place.draw)
          RenderContent(ctx, ap, buffer, width, height, stride, place.matrix, place.box, abort, content_doc,
                        options.components, content_oc, &appearance_reader);
        else if (!highlight)
          continue;
      }
      if (highlight) {
        FieldHighlight h;
        h.annot = annot;
        h.rect = rect;
        h.kind = highlight;
        h.radio = GetFieldType(GetWidgetField(annot)) == e_field_radio;
        DrawFieldHighlight(ctx, h, options, buffer, width, height, stride, device, clip, abort, doc);
      }
    } catch (const Common::Exception& e) {
      ctx.ReportError(e.what());
    } catch (const std::exception& e) {
      // Out of memory or a container limit inside one annotation: skip it.
      ctx.ReportError(e.what());
    }
  }
}

bool IsXFAWrapper(SDF::SDFDoc& doc) {
  try {
    SDF::Obj* root = doc.GetRoot();
    SDF::Obj* needs = Entry(root, "NeedsRendering");
    if (!needs || !needs->IsBool() || !needs->GetBool()) return false;
    SDF::Obj* pages = Entry(root, "Pages");
    if (!pages || !pages->IsDict()) return false;
    SDF::Obj* n = pages->FindObj("Count");
    return !n || (n->IsNumber() && n->GetNumber() == 1);
  } catch (const Common::Exception&) {
    return false;
  }
}

std::string XFAPlaceholderContent(double w, double h) {
  static const char* const kNotice =
      "While this file has a PDF file extension, it is not an actual PDF file.\n\nInstead, this file is a "
      "wrapper for a XML Forms Architecture (XFA) document. XFA is a proprietary file format, used by another "
      "vendor, and is not a real PDF.\n\nThere is no PDF content to display.";
  std::string c = "BT /F1 32 Tf " + Num(72) + " " + Num(h - 100) + " Td (Attention) Tj ET\n";
  c += "0 G 2 w 0 J " + Num(72) + " " + Num(h - 125) + " m " + Num(w - 72) + " " + Num(h - 125) + " l S\n";
  // The notice, wrapped at word breaks within (72, 72) - (w - 72, h - 175).
  constexpr double kSize = 16, kLeading = 16 * 1.2;
  const Fnt::StandardFontMetrics& helvetica = Fnt::GetBase14Font(4);
  const auto width_of = [&](const std::string& word) {
    double total = 0;
    for (unsigned char ch : word) {
      const char* glyph = helvetica.encoding ? helvetica.encoding[ch] : nullptr;
      double gw = 0;
      if (!glyph || !Fnt::LookupGlyphWidth(helvetica.widths, glyph, gw)) gw = 556;
      total += gw;
    }
    return total * kSize / 1000;
  };
  const double right = w - 72, bottom = 72;
  const double space = width_of(" ");
  double y = h - 175 - helvetica.ascent * kSize / 1000;
  std::vector<std::string> lines;
  std::string paragraph;
  std::string text = kNotice;
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t nl = std::min(text.find('\n', pos), text.size());
    paragraph = text.substr(pos, nl - pos);
    pos = nl + 1;
    std::string line;
    double line_w = 0;
    size_t at = 0;
    if (paragraph.empty()) lines.emplace_back();
    while (at < paragraph.size()) {
      size_t end = paragraph.find(' ', at);
      if (end == std::string::npos) end = paragraph.size();
      const std::string word = paragraph.substr(at, end - at);
      at = end + 1;
      const double ww = width_of(word);
      if (!line.empty() && 72 + line_w + space + ww > right) {
        lines.push_back(line);
        line.clear();
        line_w = 0;
      }
      line_w += (line.empty() ? 0 : space) + ww;
      line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
  }
  c += "BT /F2 16 Tf\n";
  for (const std::string& l : lines) {
    if (y < bottom) break;
    if (!l.empty()) {
      std::string escaped;
      for (char ch : l) {
        if (ch == '(' || ch == ')' || ch == '\\') escaped += '\\';
        escaped += ch;
      }
      c += "1 0 0 1 72 " + Num(y) + " Tm (" + escaped + ") Tj\n";
    }
    y -= kLeading;
  }
  c += "ET\n";
  return c;
}

void RenderXFAPlaceholder(PageRenderContext& ctx, const Common::Rect& page_box, Byte* buffer, Int32 width,
                          Int32 height, Int32 stride, const Matrix2D& device, const Common::Rect& clip,
                          const Byte* abort, Int32 components) {
  Common::Rect box = page_box;
  box.Normalize();
  Common::Rect visible;
  if (!visible.Intersect(box, clip)) return;
  SDF::SDFDoc scratch;
  const std::string content = "1 0 0 1 " + Num(box.x1) + " " + Num(box.y1) + " cm\n" +
                              XFAPlaceholderContent(box.Width(), box.Height());
  SDF::Obj* stream = scratch.CreateIndirectStream(StringRef(content));
  SDF::Obj* fonts = stream->PutNew<SDF::Dict>("Resources")->PutNew<SDF::Dict>("Font");
  const char* const names[2][2] = {{"F1", "Helvetica-Bold"}, {"F2", "Helvetica"}};
  for (const auto& n : names) {
    SDF::Obj* f = fonts->PutNew<SDF::Dict>(n[0]);
    f->PutNew<SDF::Name>("Type", "Font");
    f->PutNew<SDF::Name>("Subtype", "Type1");
    f->PutNew<SDF::Name>("BaseFont", n[1]);
    f->PutNew<SDF::Name>("Encoding", "WinAnsiEncoding");
  }
  RenderContent(ctx, stream, buffer, width, height, stride, device, visible, abort, &scratch, components);
}

}  // namespace PDF
}  // namespace zel
