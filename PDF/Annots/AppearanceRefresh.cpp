/*
 * Takes an annotation from the choice of stream to a finished, possibly turned appearance. The
 * refresh functions end in RunRefresh, which settles the target stream in the RefreshContext, puts
 * back the unturned rectangle where one is stored, and lets the handle from CreateTypedAnnot draw.
 * Annot::RotateAppearance comes last, because it turns what has been drawn by rewriting the
 * stream's Matrix and placement box. RefreshFieldAppearance sends the widgets found by GetWidgets
 * through the same route one at a time, and GenerateAppearanceInto uses it with a stream of a
 * scratch document as the target.
 */
#include "PDF/Annots/AppearanceRefresh.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Field.h"
#include "PDF/Annots/AppearanceFonts.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/Icons.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/LinkCaret.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Annots/PointShapes.h"
#include "PDF/Annots/Popup.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/Shapes.h"
#include "PDF/Annots/Stamp.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/Forms/WidgetStates.h"
#include "SDF/ObjHelpers.h"
#include "SDF/Objects.h"
#include "SDF/PredefinedNames.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

// The rectangle a producer stored before turning the annotation: four
// numbers, each followed by at most one comma. False when there are fewer.
bool ReadUnrotatedRect(const Annot& annot, Common::Rect& out) {
  const std::string value = Annot::GetCustomData(annot, UString(StringRef("zel-unrotated-rect"))).ConvertToUtf8();
  if (value.empty()) return false;
  try {
    // The assignment happens only after the parse has returned, so a malformed value leaves the
    // caller's rectangle as it was.
    out = SDF::RectFromText(StringRef(value));
  } catch (const Common::Exception&) {
    return false;
  }
  return true;
}

}  // namespace

// A type without a case gets the plain Annot, so this overload never answers null; the one that
// takes only a dictionary can.
std::unique_ptr<Annot> CreateTypedAnnot(Annot::Type type, SDF::Obj* dict) {
  using namespace Annots;
  namespace Forms = PDF::Forms;
  switch (type) {
    case Annot::e_Square: return std::make_unique<Square>(dict);
    case Annot::e_Circle: return std::make_unique<Circle>(dict);
    case Annot::e_Polygon: return std::make_unique<Polygon>(dict);
    case Annot::e_Polyline: return std::make_unique<PolyLine>(dict);
    case Annot::e_Ink: return std::make_unique<Ink>(dict);
    case Annot::e_Highlight: return std::make_unique<Highlight>(dict);
    case Annot::e_Underline: return std::make_unique<Underline>(dict);
    case Annot::e_StrikeOut: return std::make_unique<StrikeOut>(dict);
    case Annot::e_Squiggly: return std::make_unique<Squiggly>(dict);
    case Annot::e_Line: return std::make_unique<Line>(dict);
    case Annot::e_Widget: return std::make_unique<Forms::Widget>(dict);
    case Annot::e_Link: return std::make_unique<Link>(dict);
    case Annot::e_Caret: return std::make_unique<Caret>(dict);
    case Annot::e_Text: return std::make_unique<Text>(dict);
    case Annot::e_Sound: return std::make_unique<Sound>(dict);
    case Annot::e_FileAttachment: return std::make_unique<FileAttachment>(dict);
    case Annot::e_Stamp: return std::make_unique<RubberStamp>(dict);
    case Annot::e_Redact: return std::make_unique<Redaction>(dict);
    case Annot::e_FreeText: return std::make_unique<FreeText>(dict);
    case Annot::e_Popup: return std::make_unique<Popup>(dict);
    case Annot::e_Movie: return std::make_unique<Movie>(dict);
    case Annot::e_Screen: return std::make_unique<Screen>(dict);
    case Annot::e_Watermark: return std::make_unique<Watermark>(dict);
    default: return std::make_unique<Annot>(dict);
  }
}

std::unique_ptr<Annot> CreateTypedAnnot(SDF::Obj* dict) {
  // The dictionary is resolved first, so the typed handle is bound to the dictionary itself and
  // not to a reference to it.
  Annot a(dict ? dict->Resolve() : nullptr);
  if (!a.IsValid()) return nullptr;
  SDF::Obj* st = a.GetSDFObj()->FindObj(SDF::Name(SDF::kNameSubtype));
  // A Subtype whose object has been freed counts as missing, and a value that is no name is
  // refused before GetName is asked.
  st = st && !st->IsFree() ? st->Resolve() : nullptr;
  if (!st || !st->IsName()) return nullptr;
  return CreateTypedAnnot(Annot::TypeFromName(st->GetName()), a.GetSDFObj());
}

namespace {

// Steps shared by the annotation and the widget driver; `rotation` is false
// for widgets, which never carry a rotation of their own.
void RunRefresh(Annot& annot, RefreshContext& ctx, SDF::Obj* target, bool rotation) {
  // Button widgets get no target: their generator makes new state streams.
  if (!target && !IsButtonWidget(annot.GetSDFObj())) target = annot.GetAppearance(Annot::e_normal);
  // A normal appearance can be a dictionary of states instead of a stream. Such a target is
  // dropped, and the generator then finds a null m_target.
  if (target && !target->Resolve()->IsStream()) target = nullptr;
  ctx.m_target = target ? target->Resolve() : nullptr;
  // An option that was not given is an empty optional and does not equal false, so only an
  // explicit false keeps an existing appearance. If there is none yet, drawing goes on even then.
  if (ctx.GetGiven("RefreshExisting") == std::optional<bool>(false) && annot.GetAppearance(Annot::e_normal)) return;
  bool rotate = false, restored = false;
  double angle = 0;
  if (rotation && ctx.GetGiven("UseNonStandardRotation").value_or(false)) {
    const double internal = annot.GetRotationInternal();
    const double rounded = std::nearbyint(internal);
    // The rounded angle serves the test alone: 89.7 rounds to 90 and gets no turn here, while 30.4
    // rounds to 30 and is later turned by the full 30.4. An infinite or NaN angle fails the first
    // check.
    if (std::isfinite(rounded) && std::fmod(rounded, 90.0) != 0 && !annot.SupportsRotation(internal)) {
      Common::Rect r;
      if (ReadUnrotatedRect(annot, r)) {
        // The generator has to draw in the upright rectangle. The current one may already be the
        // larger box around the turned shape, and drawing into that would make the annotation grow
        // with each refresh.
        annot.SetRect(r);
        restored = true;
      }
      rotate = true;
      angle = internal;
    }
  }
  std::unique_ptr<Annot> typed = CreateTypedAnnot(annot.GetSDFObj());
  if (typed) {
    // RotateAppearance builds on the matrix it finds, so a turn left from an earlier refresh could
    // be added to the new one.
    if (restored && ctx.m_target) ctx.m_target->Erase("Matrix");
    typed->RefreshAppearanceImpl(ctx);
  }
  // Null stands for the current normal appearance, so this call must follow the drawing, or it
  // would turn the old content.
  if (rotate) Annot::RotateAppearance(annot, nullptr, angle);
}

}  // namespace

void RefreshAppearance(Annot& annot, RefreshContext& ctx, SDF::Obj* target) { RunRefresh(annot, ctx, target, true); }

void RefreshWidgetAppearance(Annot& widget, RefreshContext& ctx) { RunRefresh(widget, ctx, nullptr, false); }

std::vector<SDF::Obj*> GetWidgets(const Field& field) {
  std::vector<SDF::Obj*> out;
  if (!field.IsValid()) return out;
  SDF::Obj* node = UsableResolved(field.GetSDFObj());
  if (!node || !node->IsDict()) return out;
  SDF::Obj* holder = node;
  if (UsableEntry(node, "T")) {
    if (UsableEntry(node, "Subtype")) out.push_back(node);
  } else {
    // A node without T is a bare widget, so its siblings are reached through the parent; the node
    // itself is then found again among the Kids.
    holder = UsableEntry(node, "Parent");
    if (!holder || !holder->IsDict()) return out;
  }
  SDF::Obj* kids = UsableEntry(holder, "Kids");
  if (!kids || !kids->IsArray()) return out;
  for (UInt32 i = 0; i < kids->Size(); ++i) {
    SDF::Obj* k = UsableResolved(kids->GetAt(i));
    // A kid with its own T is a child field, not a widget of this one: for the Kids A, B (with T)
    // and C the result holds A and C.
    if (k && k->IsDict() && !UsableEntry(k, "T")) out.push_back(k);
  }
  return out;
}

void RefreshFieldAppearance(const Field& field, RefreshContext& ctx) {
  // This relies on the order of the Field type enumerators: everything numbered up to e_radio is
  // skipped.
  if (!field.IsValid() || field.GetType() <= Field::e_radio) return;
  // The list is complete before the first refresh, so what a generator does to the dictionaries
  // cannot disturb the loop.
  for (SDF::Obj* w : GetWidgets(field)) {
    Annot widget(w);
    RefreshWidgetAppearance(widget, ctx);
  }
}

void RefreshFieldAppearance(const Field& field) {
  RefreshContext ctx;
  RefreshFieldAppearance(field, ctx);
}

// There is no type test here, unlike in RefreshFieldAppearance, so buttons lose their appearances
// too.
void EraseWidgetAppearances(const Field& field) {
  for (SDF::Obj* w : GetWidgets(field)) w->Erase("AP");
}

Int32 IndexOfWidget(const Field& field, const Annot& annot) {
  SDF::Obj* a = annot.GetSDFObj() ? UsableResolved(annot.GetSDFObj()) : nullptr;
  if (!a) return -1;
  // Object numbers of resolved dictionaries; 0 for a direct one.
  auto num = [](SDF::Obj* o) -> UInt32 { return o->GetOwnerIndirect() ? o->GetObjNum() : 0; };
  const UInt32 n = num(a);
  const std::vector<SDF::Obj*> widgets = GetWidgets(field);
  for (size_t i = 0; i < widgets.size(); ++i) {
    SDF::Obj* w = widgets[i];
    // The number 0 is kept out of the comparison because any two direct dictionaries would share
    // it; those match by pointer only.
    if (w == a || (n != 0 && num(w) == n)) return static_cast<Int32>(i);
  }
  return -1;
}

Element* AddBorderRectangle(const Common::Rect& r, const BorderStyle& bs, Annots::AppearanceFrame& frame,
                            const Annots::ShapeStyle& style, const RefreshContext& ctx) {
  return frame.MakeBackground(r, ctx.GetUseRoundedCorners(), bs.horizontal_radius, bs.vertical_radius, style);
}

void RefreshAppearance(Annot& annot, SDF::Obj* target) {
  RefreshContext ctx;
  ctx.SetBool("ActiveOnly", false);
  RefreshAppearance(annot, ctx, target);
}

void RefreshAppearanceForRendering(Annot& annot, bool active_only, SDF::Obj* target) {
  RefreshContext ctx;
  ctx.SetBool("ActiveOnly", active_only);
  RefreshAppearance(annot, ctx, target);
}

SDF::Obj* GenerateAppearanceInto(Annot& annot, SDF::SDFDoc& scratch) {
  // Appearances drawn from one scratch document share their standard fonts.
  Annots::ShareAppearanceFonts(scratch);
  // Handing in a target keeps RunRefresh from picking the annotation's own stream to write to.
  SDF::Obj* target = scratch.CreateIndirectStream(StringRef(""));
  // The scratch stream is read back once for drawing: compressing it would
  // only be undone again.
  RefreshContext ctx;
  ctx.SetBool("ActiveOnly", true);
  ctx.m_compress_target = false;
  RefreshAppearance(annot, ctx, target);
  SDF::Obj* stream = target->Resolve();
  // Only a generator writes the form entries.
  SDF::Obj* box = stream->FindObj(SDF::Name(SDF::kNameBBox));
  // RefreshAppearance reports nothing back, so the BBox is the sign that something was drawn.
  return box ? stream : nullptr;
}

Common::Rect PlacementBoxOf(const Annot& annot, SDF::Obj* generated) {
  return annot.GetAnnotBBox(generated);
}

// Turns the appearance about its centre without editing its content: Matrix takes up the turn and
// the placement box grows to fit. A 100 by 50 appearance shown at its own size gets a 50 by 100
// box at 90 degrees, and at 45 degrees both sides become about 106.07.
void Annot::RotateAppearance(Annot& annot, SDF::Obj* stream, double degrees) {
  if (!stream) {
    stream = annot.GetAppearance(e_normal);
    if (!stream) {
      // Drawing is tried once; if there is still no appearance afterwards, the check below fails.
      RefreshAppearance(annot);
      stream = annot.GetAppearance(e_normal);
    }
    ZEL_VERIFY_AT(stream, __LINE__, "PDF/Annot", "RotateAppearance",
                  "No existing appearance, and unable to generate a rotated appearance");
  }
  stream = stream->Resolve();
  Common::Rect a = annot.GetAnnotBBox(stream);
  a.Normalize();
  const Common::Rect b = GetAppearanceBBox(annot, stream);
  const Common::Matrix2D m = GetAppearanceMatrix(annot);
  const Common::Rect r = Common::Rect::Transform(b, m);
  // An empty mapped box gives no scale: the appearance stays as it is.
  if (!(r.Width() > 0 && r.Height() > 0) || !(a.Width() > 0 && a.Height() > 0)) return;
  const double cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
  // The angle becomes a fraction of a turn, and the half added here and taken off below brings
  // large positive angles under 180 degrees: 270 gives 1.25, then 0.25, then -0.25 of a turn,
  // which is -90 degrees.
  const double t = std::fmod(degrees * 0.002777777777777778 + 0.5, 1.0);
  const double theta = (t - 0.5) * 6.283185307179586;
  const Common::Matrix2D rot(std::cos(theta), std::sin(theta), -std::sin(theta), std::cos(theta), 0, 0);
  // The product applies from right to left: the form's own matrix, the move of the box centre to
  // the origin, then the turn.
  const Common::Matrix2D s = rot * Common::Matrix2D(1, 0, 0, 1, -cx, -cy) * m;
  // Goes on from s to the page, scaling the mapped box to the annotation's box and moving it to
  // that centre. It only measures the turned box; the matrix that gets stored is n.
  const Common::Matrix2D f = Common::Matrix2D(1, 0, 0, 1, a.x1 + a.Width() / 2, a.y1 + a.Height() / 2) *
                             Common::Matrix2D(a.Width() / r.Width(), 0, 0, a.Height() / r.Height(), 0, 0) * s;
  const Common::Rect sbox = Common::Rect::Transform(b, f);
  // The shift equals r.x1 + sbox.Width() / 2, and likewise for y, so a box of the new size starts
  // at the corner where r started.
  const Common::Matrix2D n =
      Common::Matrix2D(1, 0, 0, 1, cx + (sbox.Width() - r.Width()) / 2, cy + (sbox.Height() - r.Height()) / 2) * s;
  annot.SetAnnotBBox(sbox, stream);
  auto* mat = new SDF::Array();
  stream->Put("Matrix", mat);
  for (double v : {n.m_a, n.m_b, n.m_c, n.m_d, n.m_h, n.m_v}) mat->PushBackNew<SDF::Number>(v);
  // BBox is written unturned because a viewer applies Matrix to it; a turned box here would be
  // turned twice.
  auto* bb = new SDF::Array();
  stream->Put("BBox", bb);
  for (double v : {b.x1, b.y1, b.x2, b.y2}) bb->PushBackNew<SDF::Number>(v);
}

}  // namespace PDF
}  // namespace zel
