#include "PDF/ElementBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/AnnotShared.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Str.h"

namespace zel {
namespace PDF {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

ElementBuilder::ElementBuilder() : m_builder(new ElementBuilderImpl()), m_owns(true) { m_builder->Reset(nullptr); }

ElementBuilder::ElementBuilder(Element* element)
    : m_builder(dynamic_cast<ElementBuilderImpl*>(element)), m_owns(false) {
  if (!m_builder)
    throw Common::Exception("m_builder", __LINE__, __FILE__, "ElementBuilder", "Cannot use existing Element");
}

ElementBuilder::~ElementBuilder() { Destroy(); }

void ElementBuilder::Destroy() {
  if (m_owns) delete m_builder;
  m_owns = false;
  m_builder = nullptr;
}

void ElementBuilder::Reset(GState* gs) {
  GStateImpl* impl = gs && gs->IsGStateImpl() ? static_cast<GStateImpl*>(gs) : nullptr;
  if (gs && !impl) {
    GStateImpl def;
    m_builder->Reset(&def);
  } else {
    m_builder->Reset(impl);
  }
}

Element* ElementBuilder::Finish() { return m_builder; }

Element* ElementBuilder::CreateGroupBegin() {
  m_builder->ResetState();
  m_builder->q();
  return Finish();
}

Element* ElementBuilder::CreateGroupEnd() {
  m_builder->ResetState();
  m_builder->Q();
  return Finish();
}

Element* ElementBuilder::CreateTextBegin(const Font& font, double size) {
  m_builder->ResetState();
  m_builder->BT();
  m_builder->SetTextFont(font, size);
  return Finish();
}

Element* ElementBuilder::CreateTextBegin() {
  m_builder->ResetState();
  m_builder->BT();
  return Finish();
}

Element* ElementBuilder::CreateTextEnd() {
  m_builder->ResetState();
  m_builder->ET();
  return Finish();
}

Element* ElementBuilder::CreateTextRun(const Byte* bytes, UInt32 length, const Font& font, double size) {
  m_builder->ResetState();
  m_builder->SetTextFont(font, size);
  m_builder->Tj(new SDF::Str(bytes, length), true);
  return Finish();
}

Element* ElementBuilder::CreateTextRun(const Byte* bytes, UInt32 length) {
  m_builder->ResetState();
  m_builder->Tj(new SDF::Str(bytes, length), true);
  return Finish();
}

Element* ElementBuilder::CreateTextRun(const char* text) {
  return CreateTextRun(reinterpret_cast<const Byte*>(text), static_cast<UInt32>(std::strlen(text)));
}

Element* ElementBuilder::CreateTextRun(const Unicode* text, const Font& font, Int32 count) {
  if (count < 0) {
    count = 0;
    while (text[count]) ++count;
  }
  if (!font.IsValid()) throw Common::Exception("mp_impl", __LINE__, "PDF/Font", "MapToCharcode", "Bad font");
  if (font.IsSimple()) {
    std::vector<Byte> bytes;
    const bool dingbats = font.GetStandardType1FontType() == 13;
    for (Int32 i = 0; i < count; ++i)
      bytes.push_back(static_cast<Byte>(dingbats ? (text[i] & 0xFF) : (font.MapToCharcode(text[i]) & 0xFF)));
    return CreateTextRun(bytes.data(), static_cast<UInt32>(bytes.size()));
  }
  return CreateUnicodeTextRun(text, static_cast<UInt32>(count));
}

Element* ElementBuilder::CreateUnicodeTextRun(const Unicode* text, UInt32 length, const Font* font, double size) {
  std::vector<UInt8> bytes;
  AppendUTF16BE(text, length, bytes);
  m_builder->ResetState();
  if (font) m_builder->SetTextFont(*font, size);
  m_builder->Tj(new SDF::Str(bytes.data(), static_cast<UInt32>(bytes.size())), true);
  return Finish();
}

Element* ElementBuilder::CreateUnicodeTextRun(UInt32 cp) {
  Unicode units[2];
  UInt32 n = 1;
  if (cp >= 0x10000 && cp <= 0x10FFFF) {
    cp -= 0x10000;
    units[0] = static_cast<Unicode>(0xD800 + (cp >> 10));
    units[1] = static_cast<Unicode>(0xDC00 + (cp & 0x3FF));
    n = 2;
  } else {
    units[0] = static_cast<Unicode>(cp > 0xFFFF ? 0xFFFD : cp);
  }
  return CreateUnicodeTextRun(units, n);
}

Element* ElementBuilder::CreateTextRunTJ(SDF::Obj* array) {
  m_builder->ResetState();
  m_builder->TJ(array);
  return Finish();
}

Element* ElementBuilder::CreateRect(double x, double y, double w, double h) {
  m_builder->ResetState();
  m_builder->re(x, y, w, h);
  m_builder->m_ready = true;
  return Finish();
}

Element* ElementBuilder::CreateRect(const Common::Rect& r) {
  Common::Rect n = r;
  n.Normalize();
  return CreateRect(n.x1, n.y1, n.x2 - n.x1, n.y2 - n.y1);
}

std::vector<double> ElementBuilder::ArcToBezier(double x, double y, double w, double h, double start_deg,
                                                double sweep_deg) {
  double p[kMaxArcNumbers];
  const int n = std::clamp(ArcToBezier(x, y, w, h, start_deg, sweep_deg, p), 0, kMaxArcNumbers);
  return std::vector<double>(p, p + n);
}

int ElementBuilder::ArcToBezier(double x, double y, double w, double h, double start_deg, double sweep_deg,
                                double* out) {
  int count = 0;
  double start = std::fmod(start_deg * kPi / 180.0, 2 * kPi);
  double sweep = std::clamp(sweep_deg * kPi / 180.0, -2 * kPi, 2 * kPi);
  if (std::fabs(sweep) < 1e-10) return 0;
  const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
  // Every point of a piece is turned by the angle of its middle: its
  // cosine and sine are taken once per piece.
  double c = 1, s = 0;
  auto emit = [&](double ux, double uy) {
    out[count++] = cx + rx * (ux * c - uy * s);
    out[count++] = cy + ry * (ux * s + uy * c);
  };
  double remaining = sweep;
  double angle = start;
  for (int piece = 0; piece < 4 && std::fabs(remaining) > 0; ++piece) {
    double phi;
    if (piece < 3 && std::fabs(remaining) > kPi / 2 + 0.01) phi = remaining > 0 ? kPi / 2 : -kPi / 2;
    else phi = remaining;
    const double theta = std::fabs(phi) / 2;
    double cth, sth, kx, ky;
    if (std::fabs(std::fabs(phi) - kPi / 2) < 1e-12) {
      cth = 0.7071067811865476;
      sth = 0.7071067811865476;
      kx = 1.0976310729378174;
      ky = 0.3165824894352775;
    } else {
      cth = std::cos(theta);
      sth = std::sin(theta);
      kx = cth + (4.0 / 3.0) * (1 - cth);
      ky = sth - cth * (4.0 / 3.0) * (1 - cth) / sth;
    }
    const double sign = phi > 0 ? 1 : -1;
    const double mid = angle + phi / 2;
    c = std::cos(mid);
    s = std::sin(mid);
    if (piece == 0) emit(cth, -sign * sth);
    emit(kx, -sign * ky);
    emit(kx, sign * ky);
    emit(cth, sign * sth);
    angle += phi;
    remaining -= phi;
  }
  return count;
}

namespace {
// Appends the curves of an arc (points as ArcToBezier gives them).
void AppendCurves(ElementBuilderImpl& b, const double* p, int n) {
  for (int i = 2; i + 5 < n; i += 6) b.c(p[i], p[i + 1], p[i + 2], p[i + 3], p[i + 4], p[i + 5]);
}

void AppendArc(ElementBuilderImpl& b, double x, double y, double w, double h, double start_deg, double sweep_deg) {
  double p[ElementBuilder::kMaxArcNumbers];
  AppendCurves(b, p, ElementBuilder::ArcToBezier(x, y, w, h, start_deg, sweep_deg, p));
}
}  // namespace

Element* ElementBuilder::CreateRoundedRect(const Common::Rect& r0, double rx, double ry) {
  Common::Rect r = r0;
  r.Normalize();
  m_builder->ResetState();
  ElementBuilderImpl& b = *m_builder;
  b.m(r.x1 + rx, r.y1);
  b.l(r.x2 - rx, r.y1);
  AppendArc(b, r.x2 - 2 * rx, r.y1, 2 * rx, 2 * ry, 270, 90);
  b.l(r.x2, r.y2 - ry);
  AppendArc(b, r.x2 - 2 * rx, r.y2 - 2 * ry, 2 * rx, 2 * ry, 0, 90);
  b.l(r.x1 + rx, r.y2);
  AppendArc(b, r.x1, r.y2 - 2 * ry, 2 * rx, 2 * ry, 90, 90);
  b.l(r.x1, r.y1 + ry);
  AppendArc(b, r.x1, r.y1, 2 * rx, 2 * ry, 180, 90);
  b.h();
  b.m_ready = true;
  return Finish();
}

Element* ElementBuilder::CreatePath(const double* points, Int32 npoints, const Byte* types, Int32 ntypes) {
  m_builder->ResetState();
  m_builder->m(0, 0);
  m_builder->SetPathPoints(points, npoints);
  m_builder->SetPathTypes(types, ntypes);
  m_builder->m_ready = true;
  return Finish();
}

Element* ElementBuilder::CreateFormWithMatrix(SDF::Obj* xobject, const Matrix2D& mtx) {
  m_builder->ResetState();
  m_builder->m_pending_adjust = 0;
  m_builder->m_last_pos_adjust = 0;
  m_builder->CurrentGState()->Concat(mtx);
  m_builder->CreateFromXObject(xobject);
  return Finish();
}

Element* ElementBuilder::CreateForm(SDF::Obj* xobject) {
  m_builder->ResetState();
  m_builder->CreateFromXObject(xobject);
  return Finish();
}

Element* ElementBuilder::CreateMarkedContentBegin(const char* tag, SDF::Obj* props, bool owned) {
  m_builder->ResetState();
  m_builder->SetMarkedContent(Element::e_marked_content_begin, new SDF::Name(tag), props, owned);
  return Finish();
}

Element* ElementBuilder::CreateArtifactBegin() { return CreateMarkedContentBegin("Artifact"); }

Element* ElementBuilder::CreateMarkedContentEnd() {
  m_builder->ResetState();
  m_builder->EndMarkedContent();
  return Finish();
}

Element* ElementBuilder::CreateMarkedContentPoint(const char* tag, SDF::Obj* props, bool owned) {
  m_builder->ResetState();
  m_builder->SetMarkedContent(Element::e_marked_content_point, new SDF::Name(tag), props, owned);
  return Finish();
}

Element* ElementBuilder::CreateTaggedElement(const char* tag) {
  return CreateMarkedContentPoint(tag, new SDF::Dict(), true);
}

void ElementBuilder::CreateEllipse(double cx, double cy, double rx, double ry) {
  double p[kMaxArcNumbers];
  const int n = ArcToBezier(cx - rx, cy - ry, 2 * rx, 2 * ry, 0, 360, p);
  if (n < 2) return;
  m_builder->m(p[0], p[1]);
  AppendCurves(*m_builder, p, n);
  m_builder->h();
}

void ElementBuilder::ArcTo(double x, double y, double w, double h, double start_deg, double sweep_deg) {
  double p[kMaxArcNumbers];
  const int n = ArcToBezier(x, y, w, h, start_deg, sweep_deg, p);
  if (n < 2) return;
  m_builder->l(p[0], p[1]);
  AppendCurves(*m_builder, p, n);
}

void ElementBuilder::CreateArcPath(bool large_arc, bool sweep, double rx, double ry, double rot, double x,
                                   double y) {
  double x0 = 0, y0 = 0;
  m_builder->GetTextEndPoint(x0, y0);  // the builder's current point
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0 || (x0 == x && y0 == y)) {
    m_builder->l(x, y);
    return;
  }
  // Endpoint to centre parametrisation of an SVG arc.
  const double c = std::cos(rot), s = std::sin(rot);
  const double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
  const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double coef = den > 0 && num > 0 ? std::sqrt(num / den) : 0;
  if (large_arc == sweep) coef = -coef;
  const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
  const double cx = c * cxp - s * cyp + (x0 + x) / 2, cy = s * cxp + c * cyp + (y0 + y) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double t1 = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
  double dt = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
  if (!sweep && dt > 0) dt -= 2 * kPi;
  else if (sweep && dt < 0) dt += 2 * kPi;
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(dt) / (kPi / 2) - 1e-9)));
  const double step = dt / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double t = t1;
  auto pt = [&](double a, double& px, double& py) {
    const double ex = rx * std::cos(a), ey = ry * std::sin(a);
    px = cx + c * ex - s * ey;
    py = cy + s * ex + c * ey;
  };
  auto deriv = [&](double a, double& px, double& py) {
    const double ex = -rx * std::sin(a), ey = ry * std::cos(a);
    px = c * ex - s * ey;
    py = s * ex + c * ey;
  };
  for (int i = 0; i < pieces; ++i) {
    double ax, ay, bx, by, dax, day, dbx, dby;
    pt(t, ax, ay);
    pt(t + step, bx, by);
    deriv(t, dax, day);
    deriv(t + step, dbx, dby);
    if (i == pieces - 1) bx = x, by = y;
    m_builder->c(ax + k * dax, ay + k * day, bx - k * dbx, by - k * dby, bx, by);
    t += step;
  }
}

}  // namespace PDF
}  // namespace zel
