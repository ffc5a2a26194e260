#include "PDF/Render/AnnotDraw.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/ElementReader.h"
#include "PDF/Page.h"
#include "PDF/Render/PageRenderContext.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

using Common::Matrix2D;

SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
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

Common::Rect ReadRect(SDF::Obj* array, bool& ok) {
  std::vector<double> v;
  ok = ReadNumbers(array, v, 4) && v.size() == 4;
  Common::Rect r = ok ? Common::Rect(v[0], v[1], v[2], v[3]) : Common::Rect();
  r.Normalize();
  return r;
}

Int32 Flags(SDF::Obj* annot) {
  const double f = NumberOr(Entry(annot, "F"), 0);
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
// `to_device`, clipped to `box` in its own space.
void RenderContent(PageRenderContext& ctx, SDF::Obj* stream, Byte* buffer, Int32 width, Int32 height, Int32 stride,
                   const Matrix2D& to_device, const Common::Rect& box, const Byte* abort, const void* doc) {
  if (!ctx.Initialize(buffer, width, height, stride, to_device, box, abort, doc)) return;
  ElementReader reader;
  reader.Begin(stream, Entry(stream, "Resources"), nullptr, true);
  struct End {
    ElementReader& r;
    ~End() { r.End(); }
  } end{reader};
  ctx.RenderAll(reader);
}

}  // namespace

bool IsAnnotShown(SDF::Obj* annot, bool print_mode) {
  if (!annot || !annot->IsDict() || annot->FindObj("removed")) return false;
  if (NameIs(annot->FindObj("Subtype"), "Text") && annot->FindObj("IRT")) return false;
  const Int32 f = Flags(annot);
  if (f & e_annot_hidden) return false;
  return print_mode ? (f & e_annot_print) != 0 : (f & e_annot_no_view) == 0;
}

SDF::Obj* AnnotAppearance(SDF::Obj* annot) {
  SDF::Obj* n = Entry(Entry(annot, "AP"), "N");
  if (!n) return nullptr;
  if (n->IsStream()) return n;
  SDF::Obj* as = Entry(annot, "AS");
  if (n->IsDict() && as && as->IsName()) {
    SDF::Obj* s = n->FindObj(as->GetName());
    if (s && s->IsStream()) return s;
  }
  return nullptr;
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
                      Int32 stride, const Matrix2D& device, const Common::Rect& clip, const Byte* abort, bool print_mode) {
  SDF::Obj* page_obj = page.GetSDFObj();
  if (!page_obj) return;
  const void* doc = page_obj->GetDoc();
  const UInt32 count = page.GetNumAnnots();
  // One scratch document per page for generated appearances, made on need.
  std::unique_ptr<SDF::SDFDoc> scratch;
  for (UInt32 i = 0; i < count; ++i) {
    if (abort && *abort) return;
    try {
      SDF::Obj* annot = page.GetAnnot(i);
      if (!IsAnnotShown(annot, print_mode)) continue;
      bool has_rect = false;
      const Common::Rect rect = ReadRect(annot->FindObj("Rect"), has_rect);
      Common::Rect visible;
      if (!has_rect || !visible.Intersect(rect, clip)) continue;
      SDF::Obj* subtype = annot->FindObj("Subtype");
      const Int32 flags = Flags(annot);
      SDF::Obj* ap = AnnotAppearance(annot);
      Common::Rect place_on = rect;
      const void* content_doc = doc;
      if (!ap) {
        if (NameIs(subtype, "Popup") || (flags & (e_annot_hidden | e_annot_invisible))) continue;
        if (NameIs(subtype, "Link")) {
          const std::string content = LinkBorderContent(annot, rect);
          if (content.empty()) continue;
          SDF::SDFDoc scratch;
          SDF::Obj* stream = scratch.CreateIndirectStream(StringRef(content));
          RenderContent(ctx, stream, buffer, width, height, stride, device, clip, abort, doc);
          continue;
        }
        // Generated into the scratch document, so the open one stays as it is.
        std::unique_ptr<Annot> typed = CreateTypedAnnot(annot);
        if (typed) {
          if (!scratch) scratch = std::make_unique<SDF::SDFDoc>();
          ap = GenerateAppearanceInto(*typed, *scratch);
        }
        if (!ap) {
          ZEL_SOFT_ASSERT(false, "Failed to create a placeholder for an annotation without an appearance stream.");
          continue;
        }
        place_on = PlacementBoxOf(*typed, ap);
        place_on.Normalize();
        content_doc = scratch.get();
      }
      AnnotGeometry g;
      g.rect = place_on;
      bool has_box = false;
      g.bbox = ReadRect(ap->FindObj("BBox"), has_box);
      if (!has_box && !ap->FindObj("BBox")) g.bbox = place_on;
      std::vector<double> six;
      if (ReadNumbers(ap->FindObj("Matrix"), six, 6) && six.size() == 6)
        g.matrix = Matrix2D(six[0], six[1], six[2], six[3], six[4], six[5]);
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
      if (!place.draw) continue;
      RenderContent(ctx, ap, buffer, width, height, stride, place.matrix, place.box, abort, content_doc);
    } catch (const Common::Exception& e) {
      ctx.ReportError(e.what());
    } catch (const std::exception& e) {
      // Out of memory or a container limit inside one annotation: skip it.
      ctx.ReportError(e.what());
    }
  }
}

}  // namespace PDF
}  // namespace zel
