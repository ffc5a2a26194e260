/*
 * Draws a redaction as two streams: an outline stroked around each marked area, and an overlay
 * that fills the areas and sets the overlay text. RefreshAppearanceImpl runs GenerateAppearance
 * once for the outline and, unless RO already holds a stream, once more for the overlay. Both
 * passes work on upright boxes taken from the quads, or from the rectangle when there are none.
 * The outline pass has to come first, because the box given to both streams is read after it.
 */
#include "PDF/Annots/Redaction.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Annots/LineEnding.h"
#include "PDF/Annots/PlainText.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/RichTextLayout.h"
#include "PDF/DAParser.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"
#include "PDF/GState.h"
#include "PDF/GStateImpl.h"
#include "SDF/Objects.h"
#include "SDF/MatrixReader.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

// Longest repeated overlay text.
constexpr size_t kMaxRepeatChars = 1 << 16;

// Gives null for an object that is missing or free, before or after following a reference, so
// callers need only one null test and a type test.
SDF::Obj* Live(SDF::Obj* o) {
  if (!o || o->IsFree()) return nullptr;
  SDF::Obj* r = o->Resolve();
  return r && !r->IsFree() ? r : nullptr;
}

// An invalid space or a failed conversion gives black; the exception stops here so that the
// appearance is still drawn.
ColorPt ToRGB(const ColorSpace& cs, const ColorPt& c) {
  ColorPt rgb(0, 0, 0);
  try {
    if (cs.IsValid()) cs.Convert2RGB(c, rgb);
  } catch (const Common::Exception&) {
    rgb = ColorPt(0, 0, 0);
  }
  return ColorPt(rgb.Get(0), rgb.Get(1), rgb.Get(2));
}

ColorPt CountToRGB(Int32 n, const ColorPt& c) {
  if (n <= 0) return ColorPt(0, 0, 0);
  return ToRGB(ColorSpaceForComponentCount(n), c);
}

// The overlay text in `area`: through the registered flow layout (as
// plain contents, set from the area's top), else the plain-text layout.
void WriteOverlayText(ElementWriter& writer, ElementBuilder& builder, SDF::SDFDoc& doc, const Common::Rect& area,
                      const FreeTextStyle& style, double border_width) {
  if (const RichTextReaderFn reader = GetRichTextReader()) {
    try {
      PlainTextPlacement placement;
      placement.adjust_vertical = true;
      placement.border_width = border_width;
      // The overlay text itself travels in style.contents, which the caller fills; the first
      // argument is only the empty rich text.
      reader(std::string(), style)->Write(writer, builder, doc, area, placement);
      return;
    } catch (const Common::Exception& e) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "GenerateAppearance", e.GetMessage());
    }
  }
  LayoutPlainText(writer, builder, doc, area, style);
}

bool Finite(const Common::Rect& r) {
  return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

}  // namespace

Int32 Redaction::GetQuadPointCount() const {
  Check("GetQuadPointCount");
  SDF::Obj* qp = Live(mp_obj->FindObj("QuadPoints"));
  if (!qp || !qp->IsArray()) return 1;
  // An array of 20 entries holds 2 quads, and one of fewer than 8 gives 0, unlike a missing array,
  // which gives 1. GenerateAppearance has its own branch for 0.
  return static_cast<Int32>(std::min<UInt32>(qp->Size() / 8, 100000));
}

Quad Redaction::GetQuadPoint(Int32 index) const {
  Check("GetQuadPoint");
  SDF::Obj* qp = Live(mp_obj->FindObj("QuadPoints"));
  // In this fallback the index is not looked at: each index gives the rectangle.
  if (!qp || !qp->IsArray() || qp->Size() < 8) {
    const Common::Rect r = GetRect();
    return Quad{{{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}}};
  }
  // The index is widened to 64 bits before it is multiplied, so a large one cannot wrap around and
  // pass. Index 1 needs 16 entries.
  if (index < 0 || static_cast<UInt64>(index) * 8 + 8 > qp->Size())
    throw Common::Exception("false", __LINE__, "PDF/Annots/Redaction", "GetQuadPoint", "index out of bounds.",
                            Common::Exception::Code(0));
  double v[8];
  for (UInt32 k = 0; k < 8; ++k) {
    SDF::Obj* e = Live(qp->GetAt(static_cast<UInt32>(index) * 8 + k));
    // An entry that is no finite number reads as 0, so the later coordinates keep their places.
    v[k] = e && e->IsNumber() && std::isfinite(e->GetNumber()) ? e->GetNumber() : 0;
  }
  return Quad{{{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}}};
}

UString Redaction::GetOverlayText() const {
  Check("GetOverlayText");
  SDF::Obj* t = Live(mp_obj->FindObj("OverlayText"));
  UString out;
  if (t && t->IsString()) t->GetAsPDFText(out);
  return out;
}

// Example: width 100, height 24 and size 12 give a target of 133. A text of 4 characters grows to
// 9, 19, 39, 79 and 159, and stops there because 159 reaches the target.
std::string Redaction::RepeatText(const std::string& text, double width, double height, double size) {
  if (text.empty()) return text;
  const double s = size > 0 && std::isfinite(size) ? size : 12;
  double target = std::trunc(2 * (4 * width / s) * (height / s));
  // An infinite or undefined target counts as 0, which leaves the text standing once.
  if (!std::isfinite(target) || target < 0) target = 0;
  // The limit is applied while the value is still a double, because converting one too large for
  // size_t is undefined.
  const size_t want = static_cast<size_t>(std::min(target, static_cast<double>(kMaxRepeatChars)));
  std::string out = text;
  while (out.size() < want && 2 * out.size() + 1 <= kMaxRepeatChars) out = out + " " + out;
  return out;
}

// The caller adds the form entries and stores the stream. Overlay text without a DA entry makes
// the overlay pass throw; the outline pass sets no text and so never asks for DA.
SDF::Obj* Redaction::GenerateAppearance(RefreshContext& ctx, bool outline) {
  ElementWriter writer;
  ElementBuilder builder;
  SDF::SDFDoc* doc = mp_obj->GetDoc();
  ZEL_VERIFY(doc, "An annotation without a document cannot hold an appearance");
  // The overlay never goes into the target, which by then holds the outline.
  SDF::Obj* target = outline ? ctx.m_target : nullptr;
  if (target) writer.BeginOnObj(target->Resolve(), nullptr, ctx.m_compress_target);
  else writer.Begin(*doc, true);
  const BorderStyle bs = GetBorderStyle();
  const double w = std::isfinite(bs.width) ? std::fabs(bs.width) : 1;

  Int32 stroke_n = GetColorCompNum();
  ColorPt stroke_c = GetColor();
  // Without a stroke colour the outline is drawn in black, as a single component.
  if (stroke_n <= 0) stroke_n = 1, stroke_c = ColorPt(0);
  const Int32 fill_n = GetInteriorColorCompNum();
  const ColorPt fill_c = GetInteriorColor();

  std::vector<Common::Rect> areas;
  const Int32 n = GetQuadPointCount();
  // Reached only for a QuadPoints array that is too short. The outline is pulled in by half the
  // line width so that its outer edge stays on the rectangle. A missing array counts as one quad
  // and goes through the loop below without this inset.
  if (n == 0) {
    Common::Rect r = GetRect();
    if (outline) r.Inflate(-w / 2);
    r.Normalize();
    areas.push_back(r);
  }
  for (Int32 i = 0; i < n; ++i) {
    const Quad q = GetQuadPoint(i);
    // The box starts at the first corner and grows over the others, so the corner order does not
    // matter, and a slanted quad is covered by its upright bounding box.
    Common::Rect b(q.p[0].x, q.p[0].y, q.p[0].x, q.p[0].y);
    for (const Common::Point& p : q.p) {
      b.x1 = std::min(b.x1, p.x), b.y1 = std::min(b.y1, p.y);
      b.x2 = std::max(b.x2, p.x), b.y2 = std::max(b.y2, p.y);
    }
    areas.push_back(b);
  }
  // No IC: the overlay has no fill, so no area is painted.
  if (outline || fill_n > 0) {
    // One state for every area, carried by a degenerate path ahead of them.
    builder.Reset();
    PathData dot;
    dot.MoveTo(0, 0);
    dot.LineTo(0, 0);
    Element* carrier = builder.CreatePath(dot.Points().data(), static_cast<Int32>(dot.Points().size()),
                                          dot.Types().data(), static_cast<Int32>(dot.Types().size()));
    GState* gs = carrier->GetGState();
    gs->SetLineWidth(w);
    if (outline) {
      gs->SetStrokeColorSpace(ColorSpaceForComponentCount(stroke_n));
      gs->SetStrokeColor(stroke_c);
    } else {
      gs->SetFillColorSpace(InteriorColorSpace(*this));
      gs->SetFillColor(fill_c);
    }
    ApplyOpacity(*gs);
    writer.WriteGStateChanges(carrier);
    // A copy: the carrier's own state goes with the builder's next reset.
    GStateImpl state = gs->IsGStateImpl() ? *static_cast<GStateImpl*>(gs) : GStateImpl();
    for (const Common::Rect& r : areas) {
      // Growing the rectangle is skipped when n is 0, since the area then came from the rectangle
      // itself, and for a box that is not finite, which would spoil the stored numbers.
      Common::Rect box;
      if (DrawRectanglePath(r, !outline, builder, writer, &state, box) && n > 0 && Finite(box))
        IncludeRectangle(box, ctx.m_target);
    }
  }

  const UString overlay = outline ? UString() : GetOverlayText();
  if (!overlay.Empty() && !areas.empty()) {
    SDF::Obj* da = Live(mp_obj->FindObj("DA"));
    if (!da) {
      // The writer is closed before the throw so that it is not left in the middle of a stream.
      writer.End();
      throw Common::Exception("da_obj", __LINE__, "PDF/Annots/Redaction", "GenerateAppearance",
                              "Default appearance must be defined when an overlay text is present in a "
                              "redaction annotation",
                              Common::Exception::Code(0));
    }
    FreeTextStyle style;
    style.font_size = 0;
    // This colour stays in force only when reading DA fails; otherwise the one from DA replaces it
    // below.
    style.text_color = CountToRGB(GetColorCompNum(), GetColor());
    try {
      DAParser parser(doc);
      ElementBuilder scratch;
      parser.Parse(scratch, nullptr, da);
      style.font_name = parser.m_font_name;
      style.font_size = parser.m_font_size;
      style.char_spacing = parser.m_char_spacing;
      style.leading = parser.m_leading;
      style.horizontal_scale = parser.m_horizontal_scale;
      GState* gs = scratch.GetImpl()->GetGState();
      style.text_color = ToRGB(gs->GetStrokeColorSpace(), gs->GetStrokeColor());
    } catch (const Common::Exception& e) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "GenerateAppearance", e.GetMessage());
      style.font_size = 12;
    }
    SDF::Obj* q = Live(mp_obj->FindObj("Q"));
    // Clamped before the cast, so a Q of 7 becomes 2 and one of -5 becomes -1.
    if (q && q->IsNumber()) style.alignment = static_cast<Int32>(std::clamp(q->GetNumber(), -1.0, 2.0));
    SDF::Obj* repeat = Live(mp_obj->FindObj("Repeat"));
    // Only the repeated text uses this narrowed form; text set once keeps its full UString.
    const std::string plain = overlay.ConvertToAscii(true);
    if (repeat && repeat->IsBool() && repeat->GetBool()) {
      for (const Common::Rect& b : areas) {
        FreeTextStyle copy = style;
        // The repeat count is worked out per area, since a larger area needs more copies to fill
        // it.
        copy.contents = UString(RepeatText(plain, b.Width(), b.Height(), style.font_size), kEncodingLatin1);
        // Each repeated text stays inside its area.
        builder.Reset();
        // The group confines the clip to this area. Without it the clips would add up, and text in
        // a second, separate area would be cut away entirely.
        writer.WriteElement(builder.CreateGroupBegin());
        builder.Reset();
        Element* clip = builder.CreateRect(b.x1, b.y1, b.Width(), b.Height());
        // The rectangle serves as a clip alone and leaves no mark of its own.
        clip->SetPathFill(false);
        clip->SetPathStroke(false);
        clip->SetPathClip(true);
        writer.WriteElement(clip);
        WriteOverlayText(writer, builder, *doc, b, copy, w);
        builder.Reset();
        writer.WriteElement(builder.CreateGroupEnd());
      }
    } else {
      style.contents = overlay;
      // Text that is not repeated is set once, in the first area, however many areas there are.
      WriteOverlayText(writer, builder, *doc, areas.front(), style, w);
    }
  }
  return writer.End();
}

void Redaction::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid()) return;
  SDF::Obj* outline = GenerateAppearance(ctx, true);
  // Read after the outline pass, which may have grown the rectangle, so that both streams get the
  // final box.
  const Common::Rect box = GetAnnotBBox(ctx.m_target);
  Annot::AddDefaultApp(outline, box);
  SDF::Obj* normal = GetAppearance(e_normal);
  // A target that is not the stored normal appearance gets the outline only, and the annotation's
  // other appearances stay as they are.
  if (ctx.m_target && (!normal || normal->Resolve() != ctx.m_target->Resolve())) return;
  SDF::Obj* ro = Live(mp_obj->FindObj("RO"));
  // An RO stream that is already there is used as it stands and not drawn again.
  if (!ro || !ro->IsStream()) {
    SDF::Obj* overlay = GenerateAppearance(ctx, false)->Resolve();
    Annot::AddDefaultApp(overlay, box);
    // The translation takes the corner of the box to the origin: a box starting at (100, 200) is
    // moved by (-100, -200).
    const Common::Matrix2D mat = SDF::ReadMatrixEntry(overlay) * Common::Matrix2D(1, 0, 0, 1, -box.x1, -box.y1);
    auto* a = new SDF::Array();
    overlay->Put("Matrix", a);
    for (double v : {mat.m_a, mat.m_b, mat.m_c, mat.m_d, mat.m_h, mat.m_v}) a->PushBackNew<SDF::Number>(v);
    // A PDF stream has to be an indirect object, so RO gets the reference whenever there is one.
    SDF::Obj* ref = overlay->GetOwnerIndirect() ? static_cast<SDF::Obj*>(overlay->GetOwnerIndirect()) : overlay;
    mp_obj->Put("RO", ref);
    ro = overlay;
  }
  SetAppearance(ro, e_rollover);
  SetAppearance(ro, e_down);
  // With a target the outline is already in its place; only a new stream still has to be stored.
  if (!ctx.m_target) SetAppearance(outline, e_normal);
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
