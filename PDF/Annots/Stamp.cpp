/*
 * Draws rubber stamps as a rounded box with fitted text, and rewrites or inspects stamp
 * appearances that already exist. A refresh derives text, colours and font size from the Name
 * entry, draws the stamp upright and applies the rotation last; custom stamps are only turned.
 * FixNewAppstream changes the opacity of a finished appearance, using FindStampImage to spot a
 * stamp that is a single picture. The rest creates a stamp carrying a notice page, painted by a
 * replaceable painter that is shared process-wide under a mutex.
 */
#include "PDF/Annots/Stamp.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
#include <iterator>

#include "Common/Exception.h"
#include "Common/SimpleEnumMapper.h"
#include "PDF/Annots/AppearanceFonts.h"
#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Annots/MessageLayout.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/TextMeasure.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementReader.h"
#include "PDF/Image/Image.h"
#include "PDF/ElementWriter.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/Image/Image.h"
#include "SDF/MatrixReader.h"
#include "SDF/ObjHelpers.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

// The order has to follow the values of RubberStamp::Icon: the mapper turns positions into icons,
// and CreateXfaNoticeStamp indexes the table with e_Draft.
const char* const kStampNames[] = {"Approved",     "Experimental", "NotApproved", "AsIs",
                                   "Expired",      "NotForPublicRelease", "Confidential", "Final",
                                   "Sold",         "Departmental", "ForComment",  "TopSecret",
                                   "ForPublicRelease", "Draft",    "Unknown"};

// Stamp names and RubberStamp::Icon both ways; a name it lacks gives the
// largest value, e_Unknown.
const SimpleEnumMapper& StampIcons() {
  static SimpleEnumMapper mapper;
  // The initializer of a local static runs once, even with several threads calling, so the mapper
  // is filled before anyone uses it. The comma expression only supplies a value to store.
  static const bool filled =
      (mapper.InitWithNames(kStampNames, static_cast<Int32>(std::size(kStampNames))), true);
  (void)filled;
  return mapper;
}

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
    // Takes the names not listed above, and also e_Unknown, which gets this far when a refresh has
    // no target.
    default: return {ColorPt(0.15, 0.5, 0), ColorPt(215.0 / 255, 240.0 / 255, 200.0 / 255)};
  }
}

// A Name entry of another type counts as missing, which both callers below treat as Draft.
SDF::Obj* NameObj(SDF::Obj* dict) {
  SDF::Obj* n = dict->FindObj("Name");
  n = n && !n->IsFree() ? n->Resolve() : nullptr;
  return n && n->IsName() ? n : nullptr;
}

// On failure `out` is left untouched, and the caller chooses its own box.
bool ReadBox(SDF::Obj* stream, Common::Rect& out) {
  if (!SDF::IsUsableStream(stream)) return false;
  SDF::Obj* s = stream->Resolve();
  double v[4];
  if (!ReadNumbers(s->FindObj("BBox") ? s->FindObj("BBox")->Resolve() : nullptr, v, 4)) return false;
  out = Common::Rect(v[0], v[1], v[2], v[3]);
  out.Normalize();
  return true;
}

// The rotation of a form matrix in degrees, in (-180, 180].
double MatrixAngle(SDF::Obj* stream) {
  Common::Matrix2D m;
  if (!SDF::ReadMatrix(stream->FindObj("Matrix"), m)) return 0;
  // A matrix with a = 0 and b = 1 gives 90. The result -180 is folded to 180, so a half turn has
  // one value only.
  double a = std::atan2(m.m_b, m.m_a) * 180 / 3.141592653589793;
  if (a <= -180) a += 360;
  return a;
}

}  // namespace

RubberStamp::Icon RubberStamp::GetIcon() const {
  Check("GetIcon");
  SDF::Obj* n = NameObj(mp_obj);
  if (!n) return e_Draft;
  // A missing Name means Draft, but a name outside the table gives e_Unknown, and that is how a
  // refresh recognises a custom stamp.
  return static_cast<Icon>(StampIcons().GetType(n->GetName()));
}

std::string RubberStamp::GetIconName() const {
  Check("GetIconName");
  SDF::Obj* n = NameObj(mp_obj);
  return n ? n->GetName() : "Draft";
}

// "NotForPublicRelease" becomes "NOT FOR PUBLIC RELEASE". Each capital after the first character
// gets a blank, so a run of capitals is spread out: "XFA" becomes "X F A".
std::string RubberStamp::DisplayText(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // The character functions are undefined for negative values, which a plain char can hold.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (i > 0 && std::isupper(c)) out += ' ';
    out += static_cast<char>(std::toupper(c));
  }
  return out;
}

// Tries sizes shrinking by 5 percent until the text block fits, then returns 0.95 of the fitting
// size as a margin. For one line in a height of 100 the sizes 94.05, 89.35 and 84.88 are too tall
// at 1.2 times the size; 80.64 gives 96.76 and fits if the width does too, and 76.6 is returned.
// The block measures reported are those of the fitting size, not of the returned one.
double RubberStamp::FitFontSize(const Font& font, const std::string& text, double width, double height,
                                double* block_width, double* block_height) {
  const UString utext(text, kEncodingLatin1);
  const TextLines lines(utext);
  // Each step sums the code advances of the lines at its size, as the runs
  // would; only fonts whose runs are not such sums build runs to measure.
  RunAdvances advances(font);
  std::vector<std::string> line_bytes;
  for (Int32 i = 0; i < lines.GetLineCount(); ++i) {
    Int32 len = 0;
    const UInt16* units = lines.GetLine(i, len);
    if (units) line_bytes.push_back(UString(units, len).ConvertToAscii(true));
  }
  // A step whose widest line is surely wider than the box is not summed
  // (only the last step's block is kept when none fits).
  std::vector<double> sums, magnitudes;
  if (advances.Usable()) {
    // Summed once ahead of the loop; each step then only scales the sums to its size.
    sums.resize(line_bytes.size());
    magnitudes.resize(line_bytes.size());
    for (size_t i = 0; i < line_bytes.size(); ++i) advances.SumCodes(line_bytes[i], sums[i], magnitudes[i]);
  }
  // May be called only when the advances are usable, since the sums are left empty otherwise. One
  // line that is too wide is enough.
  auto surely_too_wide = [&](double at) {
    for (size_t i = 0; i < line_bytes.size(); ++i)
      if (RunAdvances::SurelyWider(sums[i], magnitudes[i], line_bytes[i].size(), at, width)) return true;
    return false;
  };
  double size = 0.99 * height;
  Common::Rect block;
  std::optional<ElementBuilder> builder;
  for (int step = 0; step < kMaxFitSteps; ++step) {
    size *= 0.95;
    // The last step is never skipped, so the block is always measured at least once. The size has
    // already shrunk at this point, so skipping still makes progress.
    if (advances.Usable() && step + 1 < kMaxFitSteps && surely_too_wide(size)) continue;
    if (advances.Usable()) {
      double widest = 0;
      for (const std::string& line : line_bytes) widest = std::max(widest, advances.Width(line, size));
      block = Common::Rect(0, 0, widest, lines.GetLineCount() * size * 1.2);
    } else {
      // Built on the first step that needs it and reused by the later ones.
      if (!builder) builder.emplace();
      block = MeasureTextRuns(font, lines, size, &*builder);
    }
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
  // R is the box the stamp is drawn in, taken from the present appearance when it has a readable
  // BBox. A, below, is the place on the page.
  if (!ReadBox(GetAppearance(e_normal), R)) {
    R = GetAnnotBBox(target);
    R.Normalize();
  }
  Common::Rect A = GetAnnotBBox(target);
  A.Normalize();
  const Icon icon = GetIcon();
  // Custom stamps keep their drawing; only its turn is corrected.
  if (target && icon == e_Unknown) {
    // The turn already in the matrix is taken back before the wanted one is applied: a matrix at
    // 30 degrees and a rotation of 90 give a turn by -30 and then one by 90.
    const double angle = MatrixAngle(target->Resolve());
    if (angle != 0) Annot::RotateAppearance(*this, target, -angle);
    Annot::RotateAppearance(*this, target, rotation);
    return;
  }
  const Scheme scheme = SchemeOf(icon);
  const std::string text = DisplayText(GetIconName());
  // The shift between the two centres has to be taken before R is enlarged below. With R from (0,
  // 0) to (100, 50) and A from (200, 300) to (300, 350) it is (200, 300).
  const double dx = (A.x1 + A.x2) / 2 - (R.x1 + R.x2) / 2;
  const double dy = (A.y1 + A.y2) / 2 - (R.y1 + R.y2) / 2;
  // Very small boxes are enlarged to the right and upwards so that the text stays legible: at
  // least 15 high and 5 wide per character, which makes 25 for "DRAFT".
  if (R.Height() < 15) R.y2 = R.y1 + 15;
  if (R.Width() < 5.0 * text.size()) R.x2 = R.x1 + 5.0 * text.size();
  const double W = R.Width(), H = R.Height();

  const Font font = StandardAppearanceFont(*doc, Font::e_helvetica_boldoblique);
  double bw = 0, bh = 0;
  const double F = FitFontSize(font, text, W, H, &bw, &bh);

  AppearanceFrame frame(*this, ctx);
  const double r = H / 10;
  PathData box;
  box.RoundedRect(R.x1, R.y1, R.x2, R.y2, r, r, false);
  ShapeStyle style;
  style.width = 1;
  style.fill = style.stroke = true;
  style.fill_components = style.stroke_components = 3;
  style.fill_color = scheme.fill;
  style.stroke_color = ColorPt(0, 0, 0);
  style.stroke_opacity = GetStrokeOpacity();
  // The fill is at most half opaque, even on a stamp with full opacity.
  style.fill_opacity = std::fmin(GetFillOpacity(), 0.5);
  frame.Write(frame.MakePath(box, style));

  ElementBuilder& b = frame.Builder();
  // The reset keeps the state of the box from carrying over into the text.
  b.Reset();
  Element* begin = b.CreateTextBegin(font, F);
  GState* gs = begin->GetGState();
  gs->SetFillColorSpace(ColorSpace::CreateDeviceRGB());
  gs->SetFillColor(scheme.text);
  gs->SetTextRenderMode(0);
  ApplyOpacity(*gs);
  frame.Write(begin);
  double d = 0;
  // Type 3 fonts define their own glyph space, so no descent is read for them and d stays 0. A
  // font that reports no units per em is taken to have 1000.
  if (font.GetType() != Font::e_Type3) {
    const UInt16 units = font.GetUnitsPerEm();
    const double upem = units ? units : 1000;
    d = std::fabs(font.GetDescent() / upem);
  }
  Element* run = b.CreateTextRun(text.c_str());
  // Centres the block and raises the baseline above its lower edge by the descent. With H = 50, bh
  // = 48, d = 0.2 and F = 38 the baseline lies 25 - 24 + 7.6 = 8.6 above R.y1.
  run->SetTextMatrix(1, 0, 0, 1, R.x1 + W / 2 - bw / 2, R.y1 + H / 2 - (bh / 2 - d * F));
  frame.Write(run);
  frame.Write(b.CreateTextEnd());

  // The drawing keeps the coordinates of R; only the annotation's box is shifted to the place on
  // the page.
  SetAnnotBBox(Common::Rect(R.x1 + dx, R.y1 + dy, R.x2 + dx, R.y2 + dy), target);
  SDF::Obj* stream = frame.Finish(R);
  // Filled before it is stored: an array of no owner takes its numbers
  // without the bookkeeping of an owned one.
  SDF::ObjPtrOf<SDF::Array> m(new SDF::Array(6));
  // Starting from the identity matrix discards an earlier turn, so repeated refreshes do not add
  // up their rotations. It must be in place before RotateAppearance runs.
  for (double v : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}) m->AdoptBack(SDF::MakeObj<SDF::Number>(v));
  stream->Put("Matrix", std::move(m));
  if (rotation != 0) Annot::RotateAppearance(*this, stream, rotation);
}

namespace {

// Serves both as the distance allowed between box edges and as the bound on the off-diagonal
// matrix terms.
constexpr double kImageTolerance = 0.006;
constexpr UInt64 kMaxStampPixels = 10000000;

bool SameBox(const Common::Rect& a, const Common::Rect& b) {
  return std::fabs(a.x1 - b.x1) <= kImageTolerance && std::fabs(a.y1 - b.y1) <= kImageTolerance &&
         std::fabs(a.x2 - b.x2) <= kImageTolerance && std::fabs(a.y2 - b.y2) <= kImageTolerance;
}

// Width × Height of an image or mask stream in 64 bits; 0 when not positive.
UInt64 PixelCount(SDF::Obj* image) {
  SDF::Obj* s = image ? image->Resolve() : nullptr;
  if (!s || !s->IsStream()) return 0;
  SDF::Obj* w = s->FindObj("Width");
  SDF::Obj* h = s->FindObj("Height");
  w = w ? w->Resolve() : nullptr;
  h = h ? h->Resolve() : nullptr;
  if (!w || !h || !w->IsNumber() || !h->IsNumber()) return 0;
  const double wd = std::trunc(w->GetNumber()), ht = std::trunc(h->GetNumber());
  // Written as a negated test so that an undefined number fails too. Two factors below 2^32 have a
  // product that fits in 64 bits.
  if (!(wd >= 1 && ht >= 1 && wd < 4294967296.0 && ht < 4294967296.0)) return 0;
  return static_cast<UInt64>(wd) * static_cast<UInt64>(ht);
}

// A soft mask, or a mask stream or colour-key array.
bool HasMask(SDF::Obj* image) {
  for (const char* key : {"SMask", "Mask"}) {
    SDF::Obj* m = image->FindObj(key);
    m = m ? m->Resolve() : nullptr;
    if (m && (m->IsStream() || m->IsArray())) return true;
  }
  return false;
}

}  // namespace

// Returns the image of an appearance that draws exactly one image, filling its box and standing
// upright once the rotation is applied. Anything else gives null, including content that cannot be
// read, so callers need no exception handling for that.
SDF::Obj* FindStampImage(SDF::Obj* appearance, double degrees) {
  try {
    if (!SDF::IsUsableStream(appearance)) return nullptr;
    SDF::Obj* s = appearance->Resolve();
    // Without a readable BBox the image has to fill this square instead.
    Common::Rect box(-7200, -7200, 7200, 7200);
    double v[4];
    SDF::Obj* bb = s->FindObj("BBox");
    if (ReadNumbers(bb ? bb->Resolve() : nullptr, v, 4)) box = Common::Rect(v[0], v[1], v[2], v[3]);
    box.Normalize();
    const Common::Matrix2D form = SDF::ReadMatrixEntry(s);
    // Wraps the angle into one turn around 0: 270 degrees gives 1.25, reduced to 0.25, and so -90
    // degrees.
    double turns = degrees / 360 + 0.5;
    turns -= std::floor(turns);
    const double angle = (turns - 0.5) * 2 * 3.141592653589793;
    const Common::Matrix2D rot(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0);
    ElementReader reader;
    SDF::Obj* res = s->FindObj("Resources");
    reader.Begin(s, res ? res->Resolve() : nullptr, nullptr, true);
    SDF::Obj* found = nullptr;
    bool ok = true;
    while (Element* e = reader.Next()) {
      const Int32 t = e->GetType();
      if (t == Element::e_group_begin || t == Element::e_group_end) continue;
      // Group marks draw nothing and are passed over; any other element, or a second image, ends
      // the search.
      if (t != Element::e_image || found) {
        ok = false;
        break;
      }
      const Common::Matrix2D ctm = e->GetCTM();
      // PDF draws an image into the unit square, so the CTM alone tells where it lands.
      const Common::Rect unit = Common::Rect::Transform(Common::Rect(0, 0, 1, 1), ctm);
      Common::Rect placed = unit;
      placed.Normalize();
      // Only the off-diagonal terms are tested, so an image turned by 180 degrees or mirrored also
      // passes. The box comparison is made before the form matrix, in the space of BBox.
      const Common::Matrix2D all = rot * form * ctm;
      if (!SameBox(placed, box) || std::fabs(all.m_b) >= kImageTolerance || std::fabs(all.m_c) >= kImageTolerance) {
        ok = false;
        break;
      }
      found = e->GetImageXObject();
      if (!found) {
        ok = false;
        break;
      }
    }
    reader.End();
    if (!ok || !found) return nullptr;
    SDF::Obj* image = found->Resolve();
    // An image without a positive size is turned down before an Image is built on it.
    if (PixelCount(image) == 0) return nullptr;
    // The image with its mask: masks crossing the image's size are refused,
    // and what they cover together must stay within the pixel limit.
    Image picture(image);
    Int32 w = picture.GetImageWidth(), h = picture.GetImageHeight();
    if (HasMask(image) && !picture.GetMaskedImageSize(w, h)) return nullptr;
    // Multiplied in 64 bits so that large sizes cannot wrap. The limit itself is allowed: 5000 by
    // 2000 passes and 5000 by 2001 does not.
    if (w <= 0 || h <= 0 || UInt64(w) * UInt64(h) > kMaxStampPixels) return nullptr;
    return found;
  } catch (const Common::Exception&) {
    return nullptr;
  }
}

namespace {

void FormEntries(SDF::Obj* stream, SDF::Obj* bbox) {
  // Cloned because the same box goes into two streams, the new appearance and the form inside it.
  if (bbox) stream->Put("BBox", bbox->Clone());
  stream->PutNew<SDF::Number>("FormType", 1.0);
  stream->PutNew<SDF::Name>("Subtype", "Form");
  stream->PutNew<SDF::Name>("Type", "XObject");
}

}  // namespace

// Gives the normal appearance the opacity x. An appearance that already wraps a form at the old
// opacity has its elements written again with x; any other is wrapped in a new form drawn with x.
// Without a normal appearance stream nothing happens.
void RubberStamp::FixNewAppstream(double x) {
  Check("FixNewAppstream");
  SDF::Obj* old = GetAppearance(e_normal);
  old = old ? old->Resolve() : nullptr;
  if (!old || !old->IsStream()) return;
  SDF::SDFDoc* doc = old->GetDoc();
  ZEL_VERIFY(doc, "An appearance without a document cannot be rewritten");
  SDF::Obj* ca = mp_obj->FindObj("CA");
  ca = ca ? ca->Resolve() : nullptr;
  bool rewrite = false;
  if (ca && ca->IsNumber()) {
    const double was = ca->GetNumber();
    // A change smaller than 0.01 leaves both the appearance and the stored opacity alone.
    if (std::fabs(was - x) < 0.01) return;
    // This call and the test for a wrapper both need the old opacity, so the stored one is
    // replaced only at the very end.
    if (SDF::Obj* image = FindStampImage(old, GetRotationInternal())) ScaleSoftMask(image, was);
    ElementReader reader;
    SDF::Obj* res = old->FindObj("Resources");
    reader.Begin(old, res ? res->Resolve() : nullptr, nullptr, true);
    Element* first = reader.Next();
    // A leading form drawn at the old opacity is taken for the wrapper of an earlier call.
    // Wrapping it again would nest the forms one level deeper with each change.
    rewrite = first && first->GetType() == Element::e_form &&
              std::fabs(first->GetGState()->GetFillAlpha() - was) < 0.01;
    reader.End();
  }
  ElementWriter writer;
  writer.Begin(*doc, true);
  if (rewrite) {
    ElementReader reader;
    SDF::Obj* res = old->FindObj("Resources");
    reader.Begin(old, res ? res->Resolve() : nullptr, nullptr, true);
    while (Element* e = reader.Next()) {
      // The new opacity goes to every element read, not only to the leading form that was tested.
      e->GetGState()->SetFillAlpha(x);
      e->GetGState()->SetStrokeAlpha(x);
      writer.WriteElement(e);
    }
    reader.End();
  } else {
    ElementBuilder b;
    b.Reset();
    // The old stream becomes a form inside the new one, so its drawing operators stay as they are.
    Element* form = b.CreateForm(old);
    form->GetGState()->SetFillAlpha(x);
    form->GetGState()->SetStrokeAlpha(x);
    writer.WriteElement(form);
  }
  SDF::Obj* fresh = writer.End()->Resolve();
  SDF::Obj* bbox = old->FindObj("BBox");
  FormEntries(fresh, bbox ? bbox->Resolve() : nullptr);
  SDF::Obj* res = fresh->FindObj("Resources");
  res = res ? res->Resolve() : nullptr;
  SDF::Obj* xobjects = res && res->IsDict() ? res->FindObj("XObject") : nullptr;
  xobjects = xobjects ? xobjects->Resolve() : nullptr;
  // The new stream draws at least one form, so its resources have to list one. The throw comes
  // before SetAppearance, which leaves the annotation with its old normal appearance.
  if (!xobjects || !xobjects->IsDict() || xobjects->Size() == 0)
    throw Common::Exception("false", __LINE__, "PDF/Annots/Stamp", "FixNewAppstream", "Why is it not there???",
                            Common::Exception::Code(0));
  // Only the first entry of the dictionary gets the form entries and the box.
  SDF::Obj* inner = xobjects->DictBegin()->second;
  inner = inner ? inner->Resolve() : nullptr;
  if (inner && inner->IsStream()) FormEntries(inner, bbox ? bbox->Resolve() : nullptr);
  SetAppearance(fresh, e_normal);
  SetStrokeOpacity(x);
}

void RubberStamp::SetIcon(const char* name) {
  ZEL_VERIFY_AT(IsValid(), __LINE__, "PDF/Annots/Stamp", "SetIcon", "Operation on invalid object");
  // Only the name changes here; the drawing follows at the next refresh.
  mp_obj->PutNew<SDF::Name>("Name", name);
}

const char* const kXfaNoticeText =
    "While this file has a PDF file extension, it is not an actual PDF file.\n\nInstead, this file is a wrapper "
    "for a XML Forms Architecture (XFA) document. XFA is a proprietary file format, used by another vendor, and is "
    "not a real PDF.\n\nThere is no PDF content to display.";

namespace {

// Guards the painter below; both accessors hold it while they touch the painter.
std::mutex g_painter_mutex;
XfaNoticePainter& Painter() {
  static XfaNoticePainter painter;
  return painter;
}

}  // namespace

void SetXfaNoticePainter(XfaNoticePainter painter) {
  std::lock_guard<std::mutex> lock(g_painter_mutex);
  Painter() = std::move(painter);
}

XfaNoticePainter GetXfaNoticePainter() {
  std::lock_guard<std::mutex> lock(g_painter_mutex);
  // Returned by value, so the painter runs after the lock is released and may itself call either
  // accessor without a deadlock.
  return Painter();
}

void PaintXfaNotice(ElementBuilder& builder, ElementWriter& writer, SDF::SDFDoc& doc, const Common::Rect& rect_in) {
  Common::Rect rect = rect_in;
  rect.Normalize();
  const Font bold = StandardAppearanceFont(doc, Font::e_helvetica_bold);
  const Font regular = StandardAppearanceFont(doc, Font::e_helvetica);
  // The message box: 72 inside the left, right and bottom edges, 175 below the top.
  Common::Rect box(rect.x1 + 72, rect.y1 + 72, rect.x2 - 72, rect.y2 - 175);
  // A page of 612 by 792 gives a box of 468 by 545. A rectangle 150 wide would leave only 6, so
  // the whole rectangle is used instead.
  if (box.Width() < 8 || box.Height() < 20) box = rect;
  builder.Reset();
  writer.WriteElement(builder.CreateTextBegin(bold, 24));
  Element* head = builder.CreateTextRun("Attention");
  // On a page 792 high the box ends at 617 and the heading sits at 717. The minimum keeps it 24
  // below the top edge when the box is the whole rectangle.
  head->SetTextMatrix(1, 0, 0, 1, box.x1, std::min(rect.y2 - 24, box.y2 + 100));
  writer.WriteElement(head);
  writer.WriteElement(builder.CreateTextEnd());
  builder.Reset();
  // A filled bar 1 unit high, normally 10 below the baseline of the heading.
  Element* rule = builder.CreateRect(box.x1, std::min(rect.y2 - 30, box.y2 + 90), box.Width(), 1);
  rule->SetPathFill(true);
  writer.WriteElement(rule);
  UString rest;
  const UString message{StringRef(kXfaNoticeText)};
  // The second layout runs only when the first reports failure, and differs from it in the last
  // switch alone.
  if (!LayoutTextInBox(box, message, regular, &writer, builder, true, true, false, rest))
    LayoutTextInBox(box, message, regular, &writer, builder, true, true, true, rest);
}

// The stamp is named Draft but shows the notice, because its appearance is stored directly. A
// later RefreshAppearanceImpl would draw the ordinary Draft stamp in its place.
SDF::Obj* CreateXfaNoticeStamp(SDF::SDFDoc& doc, const Common::Rect& rect) {
  Annot created = Annot::Create(doc, Annot::e_Stamp, rect);
  RubberStamp stamp(created.GetSDFObj());
  stamp.SetIcon(kStampNames[RubberStamp::e_Draft]);
  ElementWriter writer;
  ElementBuilder builder;
  writer.Begin(doc, true);
  const XfaNoticePainter painter = GetXfaNoticePainter();
  // A registered painter replaces the built-in notice completely and receives the rectangle as the
  // caller gave it.
  if (painter) painter(builder, writer, doc, rect);
  else PaintXfaNotice(builder, writer, doc, rect);
  SDF::Obj* stream = writer.End();
  Common::Rect box = rect;
  // The corners may come in any order, and the form's box is stored with them sorted.
  box.Normalize();
  Annot::AddDefaultApp(stream, box);
  stamp.SetAppearance(stream, Annot::e_normal);
  return stamp.GetSDFObj();
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
