#include "PDF/Annots/Stamp.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/TextMeasure.h"
#include "PDF/Element.h"
#include "PDF/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/GState.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

const char* const kStampNames[] = {"Approved",     "Experimental", "NotApproved", "AsIs",
                                   "Expired",      "NotForPublicRelease", "Confidential", "Final",
                                   "Sold",         "Departmental", "ForComment",  "TopSecret",
                                   "ForPublicRelease", "Draft",    "Unknown"};

// Most shrinking steps of the fitting loop.
constexpr int kMaxFitSteps = 200;

struct Scheme {
  ColorPt text, fill;
};

Scheme SchemeOf(RubberStamp::Icon icon) {
  switch (icon) {
    case RubberStamp::e_NotApproved: case RubberStamp::e_AsIs: case RubberStamp::e_Expired:
    case RubberStamp::e_NotForPublicRelease: case RubberStamp::e_Confidential: case RubberStamp::e_Final:
    case RubberStamp::e_TopSecret: case RubberStamp::e_Draft:
      return {ColorPt(1, 0, 0), ColorPt(1, 150.0 / 255, 180.0 / 255)};
    case RubberStamp::e_Experimental: case RubberStamp::e_Sold: case RubberStamp::e_Departmental:
      return {ColorPt(0, 0, 1), ColorPt(179.0 / 255, 217.0 / 255, 1)};
    default: return {ColorPt(0.15, 0.5, 0), ColorPt(215.0 / 255, 240.0 / 255, 200.0 / 255)};
  }
}

SDF::Obj* NameObj(SDF::Obj* dict) {
  SDF::Obj* n = dict->FindObj("Name");
  n = n && !n->IsFree() ? n->Resolve() : nullptr;
  return n && n->IsName() ? n : nullptr;
}

bool ReadBox(SDF::Obj* stream, Common::Rect& out) {
  if (!stream) return false;
  SDF::Obj* s = stream->Resolve();
  if (!s || s->IsFree() || !s->IsStream()) return false;
  double v[4];
  if (!ReadNumbers(s->FindObj("BBox") ? s->FindObj("BBox")->Resolve() : nullptr, v, 4)) return false;
  out = Common::Rect(v[0], v[1], v[2], v[3]);
  out.Normalize();
  return true;
}

// The rotation of a form matrix in degrees, in (-180, 180].
double MatrixAngle(SDF::Obj* stream) {
  double m[6];
  SDF::Obj* mat = stream->FindObj("Matrix");
  if (!ReadNumbers(mat ? mat->Resolve() : nullptr, m, 6)) return 0;
  double a = std::atan2(m[1], m[0]) * 180 / 3.141592653589793;
  if (a <= -180) a += 360;
  return a;
}

}  // namespace

RubberStamp::Icon RubberStamp::GetIcon() const {
  Check("GetIcon");
  SDF::Obj* n = NameObj(mp_obj);
  if (!n) return e_Draft;
  for (Int32 i = 0; i < e_Unknown; ++i)
    if (!std::strcmp(n->GetName(), kStampNames[i])) return static_cast<Icon>(i);
  return e_Unknown;
}

std::string RubberStamp::GetIconName() const {
  Check("GetIconName");
  SDF::Obj* n = NameObj(mp_obj);
  return n ? n->GetName() : "Draft";
}

std::string RubberStamp::DisplayText(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (i > 0 && std::isupper(c)) out += ' ';
    out += static_cast<char>(std::toupper(c));
  }
  return out;
}

double RubberStamp::FitFontSize(const Font& font, const std::string& text, double width, double height,
                                double* block_width, double* block_height) {
  const UString utext(text, kEncodingLatin1);
  const TextLines lines(utext);
  double size = 0.99 * height;
  Common::Rect block;
  for (int step = 0; step < kMaxFitSteps; ++step) {
    size *= 0.95;
    block = MeasureTextRuns(font, lines, size);
    if (block.Width() <= width && block.Height() <= height) break;
  }
  if (block_width) *block_width = block.Width();
  if (block_height) *block_height = block.Height();
  return 0.95 * size;
}

void RubberStamp::RefreshAppearanceImpl(RefreshContext& ctx) {
  ZEL_VERIFY_AT(IsValid(), __LINE__, "PDF/Annots/Stamp", "RefreshAppearanceImpl", "Operation on invalid object");
  SDF::Obj* target = ctx.m_target;
  SDF::SDFDoc* doc = target ? target->GetDoc() : mp_obj->GetDoc();
  ZEL_VERIFY(doc, "An annotation without a document cannot hold an appearance");
  const double rotation = GetRotationInternal();
  Common::Rect R;
  if (!ReadBox(GetAppearance(e_normal), R)) {
    R = GetAnnotBBox(target);
    R.Normalize();
  }
  Common::Rect A = GetAnnotBBox(target);
  A.Normalize();
  const Icon icon = GetIcon();
  // Custom stamps keep their drawing; only its turn is corrected.
  if (target && icon == e_Unknown) {
    const double angle = MatrixAngle(target->Resolve());
    if (angle != 0) Annot::RotateAppearance(*this, target, -angle);
    Annot::RotateAppearance(*this, target, rotation);
    return;
  }
  const Scheme scheme = SchemeOf(icon);
  const std::string text = DisplayText(GetIconName());
  const double dx = (A.x1 + A.x2) / 2 - (R.x1 + R.x2) / 2;
  const double dy = (A.y1 + A.y2) / 2 - (R.y1 + R.y2) / 2;
  if (R.Height() < 15) R.y2 = R.y1 + 15;
  if (R.Width() < 5.0 * text.size()) R.x2 = R.x1 + 5.0 * text.size();
  const double W = R.Width(), H = R.Height();

  const Font font(FontImpl::Create(*doc, Font::e_helvetica_boldoblique, false)->GetSDFObj());
  double bw = 0, bh = 0;
  const double F = FitFontSize(font, text, W, H, &bw, &bh);

  AppearanceFrame frame(*this, ctx);
  const double r = H / 10;
  PathData box;
  box.MoveTo(R.x1 + r, R.y1);
  box.LineTo(R.x2 - r, R.y1);
  box.ArcInBox(R.x2 - 2 * r, R.y1, 2 * r, 2 * r, 270, 90);
  box.LineTo(R.x2, R.y2 - r);
  box.ArcInBox(R.x2 - 2 * r, R.y2 - 2 * r, 2 * r, 2 * r, 0, 90);
  box.LineTo(R.x1 + r, R.y2);
  box.ArcInBox(R.x1, R.y2 - 2 * r, 2 * r, 2 * r, 90, 90);
  box.LineTo(R.x1, R.y1 + r);
  box.ArcInBox(R.x1, R.y1, 2 * r, 2 * r, 180, 90);
  ShapeStyle style;
  style.width = 1;
  style.fill = style.stroke = true;
  style.fill_components = style.stroke_components = 3;
  style.fill_color = scheme.fill;
  style.stroke_color = ColorPt(0, 0, 0);
  style.stroke_opacity = GetStrokeOpacity();
  style.fill_opacity = std::fmin(GetFillOpacity(), 0.5);
  frame.Write(frame.MakePath(box, style));

  ElementBuilder& b = frame.Builder();
  b.Reset();
  Element* begin = b.CreateTextBegin(font, F);
  GState* gs = begin->GetGState();
  gs->SetFillColorSpace(ColorSpace::CreateDeviceRGB());
  gs->SetFillColor(scheme.text);
  gs->SetTextRenderMode(0);
  ApplyOpacity(*gs);
  frame.Write(begin);
  double d = 0;
  if (font.GetType() != Font::e_Type3) {
    const double upem = font.GetUnitsPerEm() ? font.GetUnitsPerEm() : 1000;
    d = std::fabs(font.GetDescent() / upem);
  }
  Element* run = b.CreateTextRun(text.c_str());
  run->SetTextMatrix(1, 0, 0, 1, R.x1 + W / 2 - bw / 2, R.y1 + H / 2 - (bh / 2 - d * F));
  frame.Write(run);
  frame.Write(b.CreateTextEnd());

  SetAnnotBBox(Common::Rect(R.x1 + dx, R.y1 + dy, R.x2 + dx, R.y2 + dy), target);
  SDF::Obj* stream = frame.Finish();
  Annot::AddDefaultApp(stream, R);
  auto* m = new SDF::Array();
  stream->Put("Matrix", m);
  for (double v : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}) m->PushBackNew<SDF::Number>(v);
  if (rotation != 0) Annot::RotateAppearance(*this, stream, rotation);
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
