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
#include "PDF/AnnotShared.h"
#include "PDF/Annots/AppearanceFonts.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/MessageLayout.h"
#include "PDF/Annots/Placement.h"
#include "PDF/Annots/Stamp.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ColorSpace.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "PDF/Field.h"
#include "PDF/FieldServices.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/OCG/Context.h"
#include "PDF/Page.h"
#include "PDF/Render/BitmapConverter.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjSet.h"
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

// The colour of an annotation's /C as RGB with alpha 1; false for none
// (no entry, or an array of no 1, 3 or 4 numbers: transparent).
bool AnnotColourRgb(SDF::Obj* annot, ColorPt& out) {
  const Annot a(annot);
  const Int32 n = a.GetColorCompNum();
  if (n != 1 && n != 3 && n != 4) return false;
  ColorPt c = a.GetColor();
  for (Int32 i = 0; i < n; ++i) c.Set(i, std::clamp(c[i], 0.0, 1.0));
  if (n == 1) {
    out = ColorPt(c[0], c[0], c[0], 1);
  } else if (n == 3) {
    out = ColorPt(c[0], c[1], c[2], 1);
  } else {
    ColorPt rgb;
    ColorSpace::CreateDeviceCMYK().Convert2RGB(c, rgb);
    out = ColorPt(rgb[0], rgb[1], rgb[2], 1);
  }
  return true;
}

// The border of a link as the shape drawing takes it: its kind and width,
// and its dashes (a dashed /BS without /D dashes 3 on, 3 off; a /Border
// array's dashes whatever its kind).
AnnotShapeStyle LinkBorderStyle(SDF::Obj* annot) {
  AnnotShapeStyle style;
  const BorderStyle bs = Annot(annot).GetBorderStyle();
  style.kind = bs.style;
  style.width = std::isfinite(bs.width) ? bs.width : 0;
  if (!bs.from_dict || bs.style == BorderStyle::e_dashed) style.dash = bs.dash;
  if (bs.from_dict && bs.style == BorderStyle::e_dashed && style.dash.empty()) style.dash = {3};
  return style;
}

// The bitmap a layer describes, as annotation drawing binds it: BGRA rows
// of its stride, or of 4 x width rounded up to a multiple of 4.
AnnotBitmap LayerBitmap(const AnnotLayer& layer) {
  AnnotBitmap b;
  b.data = layer.data;
  b.width = layer.width;
  b.height = layer.height;
  b.stride = layer.stride != 0 ? layer.stride : static_cast<Int32>((Int64{layer.width} * 4 + 3) & ~Int64{3});
  b.components = 4;
  return b;
}

// The device matrix moved onto a layer whose first pixel lies at (x, y).
Matrix2D OntoLayer(const Matrix2D& m, const AnnotLayer& layer) {
  return Matrix2D(1, 0, 0, 1, -static_cast<double>(layer.x), -static_cast<double>(layer.y)) * m;
}

}  // namespace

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
  const double e = g.pixel_ratio;
  const Matrix2D f(e * tw / w, 0, 0, -e * th / h, 0, 0);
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

void BorderOutline(const Common::Rect& r, const Matrix2D& device, bool ellipse, Int32 kind, std::vector<Byte>& ops,
                   std::vector<double>& pts) {
  ops.clear();
  pts.clear();
  const auto move = [&](double x, double y) { ops.push_back(1), pts.push_back(x), pts.push_back(y); };
  const auto line = [&](double x, double y) { ops.push_back(2), pts.push_back(x), pts.push_back(y); };
  if (ellipse) {
    constexpr double kArc = 0.551915024494;
    const double rad = std::min(r.Width(), r.Height()) / 2, cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
    const double k = kArc * rad;
    const auto curve = [&](std::initializer_list<double> p) {
      ops.push_back(3);
      pts.insert(pts.end(), p);
    };
    move(cx + rad, cy);
    curve({cx + rad, cy + k, cx + k, cy + rad, cx, cy + rad});
    curve({cx - k, cy + rad, cx - rad, cy + k, cx - rad, cy});
    curve({cx - rad, cy - k, cx - k, cy - rad, cx, cy - rad});
    curve({cx + k, cy - rad, cx + rad, cy - k, cx + rad, cy});
    ops.push_back(6);
    return;
  }
  if (kind == BorderStyle::e_underline) {
    // The edge at the bottom of the view: which one that is follows the
    // device rotation, in whole degrees.
    const double degrees = device.GetRotation() * 180 / 3.14159265358979323846;
    const Int32 a = std::isfinite(degrees) ? static_cast<Int32>(degrees) : 180;
    if (a >= -44 && a <= 44)
      move(r.x1, r.y1), line(r.x2, r.y1);
    else if (a >= 46 && a <= 134)
      move(r.x2, r.y2), line(r.x2, r.y1);
    else if (a >= -134 && a <= -46)
      move(r.x1, r.y1), line(r.x1, r.y2);
    else
      move(r.x2, r.y2), line(r.x1, r.y2);
    return;
  }
  move(r.x1, r.y1);
  line(r.x2, r.y1);
  line(r.x2, r.y2);
  line(r.x1, r.y2);
  ops.push_back(6);
}

bool RasterizerBase::DrawAnnotationAppearance(ElementReader& reader, iAnnotContentTarget* target,
                                              const AnnotBitmap& out, const Matrix2D& device,
                                              const Common::Rect& clip, SDF::Obj* annot, const Common::Rect& rect,
                                              SDF::Obj* ap, iAnnotLayerProvider* layers, OCG::Context* oc,
                                              const Byte* abort, const void* document) {
  if (!ap || !ap->IsStream()) return false;
  AnnotGeometry g;
  g.rect = rect;
  SDF::Obj* bbox = ap->FindObj(SDF::Name(SDF::kNameBBox));
  bool has_box = false;
  g.bbox = ReadRect(bbox, has_box);
  if (!bbox) g.bbox = rect;
  SDF::ReadMatrix(ap->FindObj(SDF::Name(SDF::kNameMatrix)), g.matrix);
  const Int32 flags = Flags(annot);
  g.flags = flags;
  if (flags & (e_annot_no_zoom | e_annot_no_rotate)) {
    // The point a fixed-size annotation keeps on the page, from its data.
    const Common::Point anchor = Annots::GetNoZoomRotateAnchor(Annot(annot));
    g.anchor_x = anchor.x;
    g.anchor_y = anchor.y;
  }
  g.pixel_ratio = m_device_pixel_ratio;
  SDF::Obj* subtype = Entry(annot, SDF::Name(SDF::kNameSubtype));
  g.text = NameIs(subtype, "Text");
  if (g.text) {
    const bool comment = NameIs(Entry(annot, "Name"), "Comment");
    const bool both = (flags & e_annot_no_zoom) && (flags & e_annot_no_rotate);
    g.text_keeps_size = !comment && (Entry(annot, "Popup") || both);
  }
  const AnnotPlacement place = PlaceAnnot(g, device, clip);
  if (!place.draw) return false;
  // The appearance's content follows the optional content of the page
  // render, from a fresh evaluation.
  OCGContextEvaluator evaluator(oc);
  struct Membership {
    OCG::Context* oc = nullptr;
    ~Membership() {
      if (oc) oc->Pop();
    }
  } membership;
  if (oc) {
    oc->ResetStack();
    if (SDF::Obj* m = Entry(annot, SDF::Name(SDF::kNameOC)); m && m->IsDict()) {
      oc->Push(oc->Evaluate(m).value_or(true));
      membership.oc = oc;
    }
  }
  reader.Begin(ap, Entry(ap, SDF::Name(SDF::kNameResources)), oc ? &evaluator : nullptr, true);
  ReaderEndGuard end(&reader);
  if (target) {
    // Read only: nothing is rasterized.
    target->ReadAppearance(reader, place.matrix, place.box);
    return true;
  }
  // Annotations are drawn in process colours: overprint simulation is off
  // while they draw, and back as it was after.
  const bool overprint = GetOverprintActive();
  SetOverprintActive(false, 0);
  struct Restore {
    RasterizerBase& r;
    bool on;
    ~Restore() { r.SetOverprintActive(on, 0); }
  } restore{*this, overprint};
  AnnotBitmap into = out;
  Matrix2D m = place.matrix;
  AnnotLayer layer;
  if (layers) {
    if (!layers->GetLayer(annot, place.box, place.matrix, layer) || !layer.data) return true;
    into = LayerBitmap(layer);
    m = OntoLayer(m, layer);
  }
  if (!into.data) return true;
  RasterizeToBuffer(into, m, place.box, reader, abort, document);
  if (layers) layers->LayerChanged(annot);
  return true;
}

void RenderAnnotsImpl(BuiltInRasterizer& rasterizer, const AnnotationList& annots, const AnnotPass& pass) {
  if (annots.empty()) return;
  PageRenderContext& ctx = rasterizer.Context();
  const Matrix2D& device = pass.device;
  const Common::Rect& clip = pass.clip;
  const Byte* abort = pass.abort;
  const bool print_mode = rasterizer.GetPrintMode();
  const bool highlight_fields = rasterizer.GetHighlightFields();
  const bool link_appearance = rasterizer.GetLinkAppearance();
  OCG::Context* oc = pass.oc;
  const auto hidden_by_oc = [&](SDF::Obj* dict) {
    SDF::Obj* membership = Entry(dict, SDF::Name(SDF::kNameOC));
    if (!oc || !membership) return false;
    const std::optional<bool> visible = oc->Evaluate(membership);
    return visible.has_value() && !*visible;
  };
  // The document of the annotations (the first one that has one).
  const void* doc = nullptr;
  for (SDF::Obj* a : annots)
    if (a && (doc = a->GetDoc())) break;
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
      if (!widget_scratch) widget_scratch = std::make_unique<SDF::ObjSet>();
      return *widget_scratch;
    }
    if (!kept_scratch) {
      if (!ctx.annot_scratch || ctx.annot_scratch_source != doc ||
          ctx.annot_scratch->XRefSize() > kMaxScratchObjects || ctx.annot_scratch_bytes > kMaxScratchBytes) {
        ctx.annot_scratch.reset();
        ctx.annot_scratch = std::make_shared<SDF::ObjSet>();
        ctx.annot_scratch_source = doc;
        ctx.annot_scratch_bytes = 0;
      }
      kept_scratch = ctx.annot_scratch.get();
    }
    return *kept_scratch;
  };
  for (SDF::Obj* annot : annots) {
    if (abort && *abort) return;
    try {
      const Int32 state = annot ? rasterizer.GetAnnotationState(annot) : 0;
      if (state == RasterizerBase::e_state_hidden) continue;
      if (!IsAnnotShown(annot, print_mode) || hidden_by_oc(annot)) continue;
      bool has_rect = false;
      const Common::Rect rect = ReadRect(annot->FindObj(SDF::Name(SDF::kNameRect)), has_rect);
      Common::Rect visible;
      if (!has_rect || !visible.Intersect(rect, clip)) continue;
      SDF::Obj* subtype = annot->FindObj(SDF::Name(SDF::kNameSubtype));
      const Int32 flags = Flags(annot);
      const bool widget = NameIs(subtype, "Widget");
      const UInt64 highlight = highlight_fields && widget ? GetWidgetRenderInfo(annot) : 0;
      SDF::Obj* own = AnnotAppearance(annot, state);
      SDF::Obj* ap = own;
      // A highlighted combo box shows a generated appearance under its
      // highlight and arrow.
      if (highlight & kHighlightCombo) ap = nullptr;
      Common::Rect place_on = rect;
      const void* content_doc = doc;
      if (!ap) {
        if (NameIs(subtype, "Popup") || (flags & (e_annot_hidden | e_annot_invisible))) continue;
        if (NameIs(subtype, "Link") && !link_appearance) {
          const AnnotShapeStyle style = LinkBorderStyle(annot);
          ColorPt colour;
          if (!(style.width > 0) || !AnnotColourRgb(annot, colour)) continue;
          const double w = style.width;
          Common::Rect r(rect.x1 + w, rect.y1 + w, rect.x2 - w, rect.y2 - w);
          if (!(r.x2 >= r.x1 && r.y2 >= r.y1)) continue;
          AnnotBitmap into = pass.out;
          Matrix2D m = device;
          AnnotLayer layer;
          if (pass.target_source) {
            if (!pass.target_source->GetLayer(annot, rect, device, layer) || !layer.data) continue;
            into = LayerBitmap(layer);
            m = OntoLayer(device, layer);
          }
          const Common::Rect device_clip = Common::Rect::Transform(clip, m);
          rasterizer.DrawShapeBorder(r, into, m, colour, style, device_clip, false);
          if (pass.target_source) pass.target_source->LayerChanged(annot);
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
          // A highlighted field is still highlighted; anything else is
          // skipped.
          ap = nullptr;
          if (!highlight) {
            ZEL_SOFT_ASSERT(false, "Failed to create a placeholder for an annotation without an appearance stream.");
            continue;
          }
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
        // Fixed-size appearances may leave their rectangle: the whole clip.
        const bool drawn = rasterizer.DrawAnnotationAppearance(appearance_reader, nullptr, pass.out, device, clip,
                                                               annot, place_on, ap, pass.target_source, oc, abort,
                                                               content_doc);
        if (!drawn && !highlight) continue;
      }
      if (highlight) {
        const ColorPt& colour = (highlight & 0xFF) == 2 ? rasterizer.GetSignatureHighlightColor()
                                                        : rasterizer.GetFieldHighlightColor();
        Common::Rect r = rect;
        const double bw = Annot(annot).GetBorderStyle().width;
        if (bw > 0 && Entry(Entry(annot, "MK"), "BC") && r.Width() > 2 * bw && r.Height() > 2 * bw)
          r = Common::Rect(r.x1 + bw, r.y1 + bw, r.x2 - bw, r.y2 - bw);
        Common::Rect area;
        if (area.Intersect(r, clip) && area.Width() > 0 && area.Height() > 0) {
          const double scale = pass.resolution > 0 ? pass.resolution / 72 : 1;
          const bool arrow = rasterizer.GetFieldMarkerFlag() && (highlight & kHighlightCombo);
          rasterizer.FillFieldHighlight(area, pass.out, device, colour, arrow, scale);
        }
        if (highlight & kHighlightRequired) {
          AnnotShapeStyle solid;
          solid.width = 2;
          const Common::Rect grown(rect.x1 - 1, rect.y1 - 1, rect.x2 + 1, rect.y2 + 1);
          const bool radio = GetFieldType(GetWidgetField(annot)) == e_field_radio;
          rasterizer.DrawShapeBorder(rect, pass.out, device, rasterizer.GetRequiredFieldColor(), solid,
                                     Common::Rect::Transform(grown, device), radio);
        }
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
    return doc.HasSinglePageNeedsRendering();
  } catch (const Common::Exception&) {
    return false;
  }
}

std::string XFAPlaceholderContent(double w, double h) {
  std::string c = "BT /F1 32 Tf " + Num(72) + " " + Num(h - 100) + " Td (Attention) Tj ET\n";
  c += "0 G 2 w 0 J " + Num(72) + " " + Num(h - 125) + " m " + Num(w - 72) + " " + Num(h - 125) + " l S\n";
  return c;
}

namespace {

// The rasterizer's drawing of the notice over `rect`: the placeholder
// content as a form of `doc`, placed at the rectangle's corner.
void PaintXFAPlaceholder(ElementBuilder& builder, ElementWriter& writer, SDF::SDFDoc& doc,
                         const Common::Rect& rect) {
  Common::Rect box = rect;
  box.Normalize();
  SDF::Obj* form = doc.CreateIndirectStream(StringRef(XFAPlaceholderContent(box.Width(), box.Height())));
  form->PutNew<SDF::Name>("Type", "XObject");
  form->PutNew<SDF::Name>("Subtype", "Form");
  SDF::Obj* bbox = form->PutNew<SDF::Array>("BBox");
  for (double v : {0.0, 0.0, box.Width(), box.Height()}) bbox->PushBackNew<SDF::Number>(v);
  SDF::Obj* heading = form->PutNew<SDF::Dict>("Resources")->PutNew<SDF::Dict>("Font")->PutNew<SDF::Dict>("F1");
  heading->PutNew<SDF::Name>("Type", "Font");
  heading->PutNew<SDF::Name>("Subtype", "Type1");
  heading->PutNew<SDF::Name>("BaseFont", "Helvetica-Bold");
  heading->PutNew<SDF::Name>("Encoding", "WinAnsiEncoding");
  builder.Reset();
  writer.WriteElement(builder.CreateFormWithMatrix(form, Matrix2D(1, 0, 0, 1, box.x1, box.y1)));
  // The notice in Helvetica 16 within 72-point margins, 175 below the top;
  // a word wider than the box is broken between characters.
  const Common::Rect text_box(box.x1 + 72, box.y1 + 72, box.x2 - 72, box.y2 - 175);
  if (!(text_box.x2 > text_box.x1 && text_box.y2 > text_box.y1)) return;
  const Font regular = Annots::StandardAppearanceFont(doc, Font::e_helvetica);
  const UString notice{StringRef(Annots::kXfaNoticeText)};
  UString rest;
  if (!Annots::LayoutTextInBox(text_box, notice, regular, &writer, builder, true, true, false, rest))
    Annots::LayoutTextInBox(text_box, notice, regular, &writer, builder, true, true, true, rest);
}

// The notice stamps of the library show the rasterizer's placeholder.
const bool kXFAPainterInstalled = [] {
  Annots::SetXfaNoticePainter(PaintXFAPlaceholder);
  return true;
}();

// The placeholder of an XFA wrapper over `page_box` (page space), drawn as
// the appearance of the notice stamp made for it in a document of its own.
void DrawXFAPlaceholder(BuiltInRasterizer& rasterizer, const Common::Rect& page_box, const AnnotPass& pass) {
  Common::Rect box = page_box;
  box.Normalize();
  Common::Rect visible;
  if (!visible.Intersect(box, pass.clip)) return;
  SDF::ObjSet scratch;
  SDF::Obj* stamp = Annots::CreateXfaNoticeStamp(scratch, box);
  SDF::Obj* stream = Annot(stamp).GetAppearance(Annot::e_normal);
  if (!stream) return;
  ElementReader reader;
  rasterizer.DrawAnnotationAppearance(reader, nullptr, pass.out, pass.device, pass.clip, stamp, box,
                                      stream->Resolve(), nullptr, nullptr, pass.abort, &scratch);
}

}  // namespace

void DrawPageAnnotations(BuiltInRasterizer& rasterizer, const Page& page, iAnnotationSource* source,
                         const AnnotPass& pass) {
  if (pass.abort && *pass.abort) return;
  SDF::SDFDoc* doc = page.GetSDFObj() ? page.GetSDFObj()->GetDoc() : nullptr;
  if (doc && IsXFAWrapper(*doc)) DrawXFAPlaceholder(rasterizer, page.GetCropBox(), pass);
  if (!rasterizer.GetDrawAnnotations()) return;
  rasterizer.SetAnnotationPass(true);
  AnnotPassGuard end_pass([&rasterizer](bool on) { rasterizer.SetAnnotationPass(on); });
  PageAnnotationSource own(page);
  AnnotationList annots;
  (source ? *source : own).GetAnnotations(annots, &page);
  RenderAnnotsImpl(rasterizer, annots, pass);
}

void BuiltInRasterizer::SetAnnotationPass(bool on) noexcept {
  if (m_context) m_context->annot_pass = on;
}
bool BuiltInRasterizer::InAnnotationPass() const noexcept { return m_context && m_context->annot_pass; }

}  // namespace PDF
}  // namespace zel
