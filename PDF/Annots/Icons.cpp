/*
 * Builds the appearance streams of note, sound and file attachment annotations from fixed content
 * strings. Each RefreshAppearanceImpl asks its GetIcon which drawing the Name entry selects, joins
 * it with the annotation colour as an rg operator, and passes the text to StoreIcon with the size
 * of the form. For notes and attachments OpacityPrefix and StoreIcon work as a pair: the first
 * writes the use of graphics state G0 into the content, the second defines G0 in the stream's
 * resources, so both must go by the same opacity test.
 */
#include "PDF/Annots/Icons.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Common/Exception.h"
#include "Common/SimpleEnumMapper.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/ColorSpace.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

// The drawings. Each starts with its line state and paints with the icon
// colour set just before it; outlines are black.
const char* const kComment =
    "0 G 0 i 0.60 w 4 M 1 j 0 J []0 d 19.62 7.52 m 19.62 17.42 l 19.62 18.51 18.73 19.40 17.64 19.40 c "
    "2.36 19.40 l 1.27 19.40 0.38 18.51 0.38 17.42 c 0.38 9.50 l 0.38 8.41 1.27 7.52 2.36 7.52 c 5.20 7.52 l "
    "4.20 2.60 l 9.60 7.52 l h b 3.80 15.60 m 16.20 15.60 l 3.80 11.80 m 12.80 11.80 l S "
    "5.45 7.82 m 4.75 4.10 l 8.90 7.82 l h f ";
// There is no w operator, so the outlines take the line width in force, 1 by default in PDF. The
// last rectangle, x 8.90 to 10.50, is filled without a stroke and covers the outlines where the
// shaft (left edge 9.17) runs into the bow (right edge 10.00).
const char* const kKey =
    "0 G 0 i 9.17 10.50 m 9.17 11.90 l 19.20 11.90 l 19.20 9.10 l 17.60 9.10 l 17.60 7.40 l 16.10 7.40 l "
    "16.10 9.10 l 14.60 9.10 l 14.60 7.90 l 13.10 7.90 l 13.10 9.10 l 9.17 9.10 l h b "
    "10.00 10.50 m 10.00 12.93 8.03 14.90 5.60 14.90 c 3.17 14.90 1.20 12.93 1.20 10.50 c "
    "1.20 8.07 3.17 6.10 5.60 6.10 c 8.03 6.10 10.00 8.07 10.00 10.50 c h b "
    "5.00 10.50 m 5.00 11.33 4.33 12.00 3.50 12.00 c 2.67 12.00 2.00 11.33 2.00 10.50 c "
    "2.00 9.67 2.67 9.00 3.50 9.00 c 4.33 9.00 5.00 9.67 5.00 10.50 c h S "
    "8.90 9.60 m 10.50 9.60 l 10.50 11.40 l 8.90 11.40 l h f ";
// The "0 g" after the disc switches the fill to black, so the icon colour reaches only the disc
// and not the question mark.
const char* const kHelp =
    "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d 19.62 9.96 m 19.62 15.26 15.32 19.56 10.02 19.56 c "
    "4.72 19.56 0.42 15.26 0.42 9.96 c 0.42 4.66 4.72 0.36 10.02 0.36 c 15.32 0.36 19.62 4.66 19.62 9.96 c h B "
    "0 g 7.00 13.20 m 7.00 15.00 8.40 16.20 10.00 16.20 c 11.70 16.20 13.10 15.00 13.10 13.30 c "
    "13.10 11.50 11.00 11.00 11.00 9.00 c 11.00 7.40 l 9.00 7.40 l 9.00 9.30 l 9.00 11.80 11.10 12.20 11.10 13.40 c "
    "11.10 14.00 10.60 14.40 10.00 14.40 c 9.40 14.40 8.90 14.00 8.90 13.20 c h f "
    "9.00 4.00 m 11.00 4.00 l 11.00 6.00 l 9.00 6.00 l h B ";
// RG changes the stroke colour alone: the letters come out blue, while the closing f still fills
// with the icon colour.
const char* const kNewParagraph =
    "0 G 0 i 0.58 w 4 M 0 j 0 J []0 d 6.49 8.83 m 10.00 17.50 l 13.51 8.83 l h b "
    "0 0 1 RG 1.20 w 3.00 1.00 m 3.00 6.50 l 7.00 1.00 l 7.00 6.50 l S "
    "10.00 1.00 m 10.00 6.50 l 12.50 6.50 l 14.00 6.50 14.50 5.60 14.50 5.05 c 14.50 4.30 14.00 3.60 12.50 3.60 c "
    "10.00 3.60 l S 9.20 15.20 m 10.00 17.10 l 10.80 15.20 l h f ";
const char* const kParagraph =
    "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d 0.52 14.81 m 0.52 17.40 2.60 19.46 5.20 19.46 c 16.50 19.46 l "
    "16.50 17.60 l 14.60 17.60 l 14.60 0.54 l 12.70 0.54 l 12.70 17.60 l 10.30 17.60 l 10.30 0.54 l "
    "8.40 0.54 l 8.40 10.16 l 5.20 10.16 l 2.60 10.16 0.52 12.22 0.52 14.81 c h B ";
const char* const kInsert =
    "0 G 0 i 0.59 w 4 M 0 j 0 J []0 d 10.01 0.33 m 0.54 0.33 l 5.27 8.35 l 10.01 16.36 l 14.74 8.35 l "
    "19.47 0.33 l 10.01 0.33 l h B ";
const char* const kNote =
    "0 G 0 i 0.61 w 4 M 0 j 0 J []0 d 11.28 0.54 m 0.54 0.54 l 0.54 19.46 l 19.46 19.46 l 19.46 8.28 l h b "
    "3.50 15.50 m 16.50 15.50 l 3.50 12.50 m 16.50 12.50 l 3.50 9.50 m 9.50 9.50 l S "
    "11.28 0.54 m 11.28 8.28 l 19.46 8.28 l S 11.58 1.24 m 11.58 7.98 l 18.76 7.98 l h f ";
// The cm moves the origin to (7.1836, 1.2061) and nothing restores it, so content appended after
// this drawing would be shifted too.
const char* const kCheck =
    " 0 G 0 i 0.59 w 4 M 1 j 0 J []0 d  1 0 0 1 7.1836 1.2061 cm 0 0 m 6.691 11.152 11.31 14.196 v 10.773 "
    "15.201 9.626 16.892 8.155 17.587 c 2.293 10.706 -0.255 4.205 y -4.525 9.177 l -6.883 5.608 l h b ";
// Strokes only, so it can stand before the colour operator. It also sets the line width that
// kSpeaker goes on using.
const char* const kSpeakerWaves =
    "0 G 0 i 0.59 w 4 M 0 j 1 J []0 d  12.08 9.68 m 14.61 7.90 12.08 5.37 v S 13.77 11.99 m 19.05 8.29 13.77 "
    "3.01 v S 15.74 14.56 m 24.10 8.70 15.74 0.35 v S ";
// Continues from the state kSpeakerWaves leaves: width 0.59 and the black stroke carry over, while
// join and cap are set again because the waves use round caps. It cannot be written alone without
// losing that width.
const char* const kSpeaker =
    " 1 j 0 J  9.68 14.38 m 5.43 10.05 l 5.43 10.05 l 0.38 10.05 l 0.38 5.01 l 5.43 5.01 l 5.43 5.03 l 9.68 "
    "0.70 l 9.68 14.38 l h B 0.2 w 0 j  5.19 10.07 m 5.19 5.09 l S ";
const char* const kMic =
    "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d  1.45 12.13 m 1.45 7.40 5.28 4.20 10.00 4.20 c 14.72 4.20 18.55 7.40 "
    "18.55 12.13 c S 10.00 4.20 m 10.00 1.20 l S 5.50 0.80 m 14.50 0.80 l S 6.20 15.60 m 6.20 17.70 7.90 19.40 "
    "10.00 19.40 c 12.10 19.40 13.80 17.70 13.80 15.60 c 13.80 10.20 l 13.80 8.10 12.10 6.40 10.00 6.40 c "
    "7.90 6.40 6.20 8.10 6.20 10.20 c h b ";
// Brings its own white and black fills, so the icon colour has to be written after it; written
// before, it would be overridden and the bars of kGraphBars would turn black.
const char* const kGraphFrame =
    "1 1 1 rg 0 G 0 i 0.39 w 4 M 1 j 0 J []0 d 19.65 0.24 m 0.35 0.24 l 0.35 19.76 l 19.65 19.76 l h B "
    "0 g 2.30 1.90 m 4.90 1.90 l 4.90 9.00 l 2.30 9.00 l h f 14.70 1.90 m 17.70 1.90 l 17.70 12.50 l "
    "14.70 12.50 l h f ";
const char* const kGraphBars =
    "8.89 1.90 m 5.79 1.90 l 5.79 15.80 l 8.89 15.80 l h b 13.79 1.90 m 10.69 1.90 l 10.69 10.60 l "
    "13.79 10.60 l h b ";
const char* const kPushPin =
    "0 G 0 i 0.61 w 4 M 1 j 0 J []0 d 6.63 6.35 m 7.04 0.36 l 7.40 6.35 l B 3.20 6.35 m 10.80 6.35 l "
    "10.80 7.90 l 9.30 9.40 l 9.30 15.50 l 11.20 17.10 l 11.20 19.50 l 2.80 19.50 l 2.80 17.10 l 4.70 15.50 l "
    "4.70 9.40 l 3.20 7.90 l h B ";
const char* const kPaperclip =
    "0 G 0 i 0.59 w 4 M 1 j 0 J []0 d 0.51 13.63 m 0.51 0.45 l 6.49 0.45 l 6.49 16.55 l 0.51 16.55 l h f "
    "1.30 13.63 m 1.30 2.90 l 1.30 1.80 2.30 1.00 3.50 1.00 c 4.70 1.00 5.70 1.80 5.70 2.90 c 5.70 14.30 l "
    "5.70 15.20 5.20 15.90 4.50 15.90 c 3.80 15.90 3.30 15.20 3.30 14.30 c 3.30 4.00 l 3.30 3.70 3.40 3.60 "
    "3.50 3.60 c 3.60 3.60 3.70 3.70 3.70 4.00 c 3.70 12.80 l S ";
const char* const kTag =
    "0 i 18.32 15.63 m 5.48 15.63 l 0.60 8.00 l 5.48 0.37 l 18.32 0.37 l h b 7.50 8.00 m 7.50 8.83 6.83 9.50 "
    "6.00 9.50 c 5.17 9.50 4.50 8.83 4.50 8.00 c 4.50 7.17 5.17 6.50 6.00 6.50 c 6.83 6.50 7.50 7.17 7.50 "
    "8.00 c h S 9.80 11.50 m 16.40 11.50 l 9.80 8.00 m 16.40 8.00 l 9.80 4.50 m 14.00 4.50 l S ";

// An entry that is missing or reports itself free gives null, so callers need one test for both.
SDF::Obj* NameEntry(SDF::Obj* dict) {
  SDF::Obj* n = dict->FindObj("Name");
  return n && !n->IsFree() ? n->Resolve() : nullptr;
}

// Icon names and values both ways, in the order of the Icon enumerations;
// a name they lack gives the last value, Unknown.
const char* const kNoteIconNames[] = {"Comment", "Key",   "Help",  "NewParagraph", "Paragraph",
                                      "Insert",  "Note",  "Check", "Unknown"};
const char* const kAttachmentIconNames[] = {"Graph", "PushPin", "Paperclip", "Tag", "Unknown"};

// The comma expression lets InitWithNames run inside the initialiser of a static, which C++ runs
// once even when several threads arrive together. The mapper is declared first so that it exists
// by then.
const SimpleEnumMapper& NoteIcons() {
  static SimpleEnumMapper mapper;
  static const bool filled =
      (mapper.InitWithNames(kNoteIconNames, static_cast<Int32>(std::size(kNoteIconNames))), true);
  (void)filled;
  return mapper;
}

const SimpleEnumMapper& AttachmentIcons() {
  static SimpleEnumMapper mapper;
  static const bool filled =
      (mapper.InitWithNames(kAttachmentIconNames, static_cast<Int32>(std::size(kAttachmentIconNames))), true);
  (void)filled;
  return mapper;
}

// Reached when a GetIcon value matches no case. Being noreturn, it also assures the compiler that
// code after the switch runs only with a drawing chosen.
[[noreturn]] void InvalidEnum() {
  throw Common::Exception("false", __LINE__, "PDF/Annots/Icons", "RefreshAppearanceImpl", "invalid enum value",
                          Common::Exception::Code(0));
}

// Stores the content into the target or a new stream, adds the opacity
// state when asked, the form entries for the box, and AP N without a target.
void StoreIcon(Annot& annot, RefreshContext& ctx, const std::string& content, bool opacity_state,
               double width, double height) {
  SDF::Obj* stream = ctx.m_target ? ctx.m_target->Resolve() : nullptr;
  // A given target is refilled in place; otherwise a new indirect stream is made, which needs the
  // annotation's document.
  if (stream) {
    stream->SetStreamData(reinterpret_cast<const Byte*>(content.data()), content.size(), nullptr);
  } else {
    SDF::SDFDoc* doc = annot.GetSDFObj()->GetDoc();
    ZEL_VERIFY(doc, "An annotation without a document cannot hold an appearance");
    stream = doc->CreateIndirectStream(StringRef(content.data(), static_cast<UInt32>(content.size())))->Resolve();
  }
  // The caller sets this flag exactly when its content starts with "/G0 gs ", so the name used
  // there and the one stored below must stay the same.
  if (opacity_state) {
    const double fill = annot.GetFillOpacity(), stroke = annot.GetStrokeOpacity();
    auto* gs = new SDF::Dict();
    // Only a transparent side gets its key. Fill 0.5 with stroke 1 writes ca 0.5 and no CA, which
    // leaves the stroke opacity as it was.
    if (IsTransparentOpacity(fill)) gs->PutNew<SDF::Number>("ca", fill);
    if (IsTransparentOpacity(stroke)) gs->PutNew<SDF::Number>("CA", stroke);
    gs->PutNew<SDF::Name>("Type", "ExtGState");
    gs->PutNew<SDF::Bool>("AIS", false);
    // A target may already carry resources. Dictionaries found there are extended, so their other
    // entries survive; a missing, free or differently typed entry is replaced by a new dictionary.
    SDF::Obj* res = stream->FindObj("Resources");
    res = res && !res->IsFree() ? res->Resolve() : nullptr;
    if (!res || !res->IsDict()) res = stream->PutNew<SDF::Dict>("Resources");
    SDF::Obj* ext = res->FindObj("ExtGState");
    ext = ext && !ext->IsFree() ? ext->Resolve() : nullptr;
    if (!ext || !ext->IsDict()) ext = res->PutNew<SDF::Dict>("ExtGState");
    ext->Put("G0", gs);
  }
  Annot::AddDefaultApp(stream, Common::Rect(0, 0, width, height));
  if (!ctx.m_target) annot.SetAppearance(stream, Annot::e_normal);
}

// "/G0 gs " when either opacity counts as transparent.
std::string OpacityPrefix(const Annot& annot) {
  // Callers also read the result as a flag: an empty prefix means that no G0 state is to be
  // stored.
  return IsTransparentOpacity(annot.GetFillOpacity()) || IsTransparentOpacity(annot.GetStrokeOpacity()) ? "/G0 gs "
                                                                                                          : "";
}

}  // namespace

ColorPt GetColorAsRGB(const Annot& annot) {
  const Int32 n = annot.GetColorCompNum();
  const ColorPt c = annot.GetColor();
  switch (n) {
    case 1: return ColorPt(c.Get(0), c.Get(0), c.Get(0));
    case 3: return ColorPt(c.Get(0), c.Get(1), c.Get(2));
    case 4: {
      ColorPt rgb;
      ColorSpace::CreateDeviceCMYK().Convert2RGB(c, rgb);
      return ColorPt(rgb.Get(0), rgb.Get(1), rgb.Get(2));
    }
    default: return ColorPt(1, 1, 1);
  }
}

namespace {

// Appends v as "%g" writes it. A value that is the double nearest to a
// decimal of at most six digits after the point and six significant digits
// (0, 1, 0.5, 0.25, 0.502 ...) is that decimal: "%g" rounds to six
// significant digits, and the value lies far closer to the decimal than
// half a unit of the sixth. Written at once; any other value goes through
// the formatter.
void AppendShortG(std::string& out, double v) {
  static constexpr double kScale[7] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  const double a = std::fabs(v);
  // Outside this range "%g" may switch to an exponent, as it does from 1e6 up, and negative zero
  // prints as "-0"; such values and non-finite ones are left to the formatter.
  if (std::isfinite(v) && (a >= 1e-3 || (v == 0 && !std::signbit(v))) && a < 1e6) {
    // The smallest d that reproduces the value wins, so no trailing zeros appear, just as "%g"
    // drops them. For 0.25, d = 0 gives 0 and d = 1 gives 0.2, neither equal; d = 2 gives 25 /
    // 100, a match. For 1/3 no d matches and the formatter writes 0.333333.
    for (int d = 0; d <= 6; ++d) {
      const double m = std::nearbyint(a * kScale[d]);
      if (m / kScale[d] != a) continue;
      const UInt64 digits = static_cast<UInt64>(m);
      if (digits > 999999) break;  // more than six significant digits
      // Filled from the back. The longest result, such as "-0.123456", takes 9 characters.
      char buf[16];
      char* p = buf + sizeof buf;
      UInt64 u = digits;
      for (int i = 0; i < d; ++i, u /= 10) *--p = static_cast<char>('0' + u % 10);
      if (d > 0) *--p = '.';
      // Runs at least once, so 0.25 gets its leading zero and the value 0 is written as "0".
      do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
      } while (u != 0);
      if (v < 0) *--p = '-';
      out.append(p, static_cast<std::size_t>(buf + sizeof buf - p));
      return;
    }
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  out += buf;
}

}  // namespace

// (1, 0.5, 0) gives "1 0.5 0 rg ". The space at the end keeps the operator apart from the drawing
// text that callers append directly.
std::string IconColorOperator(const ColorPt& rgb) {
  std::string out;
  out.reserve(32);
  for (int i = 0; i < 3; ++i) {
    AppendShortG(out, rgb.Get(i));
    out += ' ';
  }
  out += "rg ";
  return out;
}

bool IsTransparentOpacity(double opacity) {
  if (!std::isfinite(opacity)) return false;
  return std::llround(opacity * 1024) < 1024;
}

Text::Icon Text::GetIcon() const {
  Check("GetIcon");
  SDF::Obj* n = NameEntry(mp_obj);
  if (!n) return e_Note;
  // The mapper's number is the position in kNoteIconNames, so the cast holds only while that table
  // and the enumeration share their order. A name not in the table comes back as e_Unknown, not as
  // e_Note.
  if (n->IsName()) return static_cast<Icon>(NoteIcons().GetType(n->GetName()));
  if (n->IsString()) return static_cast<Icon>(NoteIcons().GetType(n->GetAsPDFText().c_str()));
  return e_Note;
}

void Text::RefreshAppearanceImpl(RefreshContext& ctx) {
  ZEL_VERIFY_AT(IsValid(), __LINE__, "PDF/Annots/Icons", "RefreshAppearanceImpl", "Operation on invalid object");
  const Common::Rect r = GetUnnormalizedAnnotBBox(ctx.m_target);
  // The icon keeps a fixed size of 20 by 20, hung from the corner (x1, y2): a rectangle (100, 650,
  // 160, 700) becomes (100, 680, 120, 700).
  SetAnnotBBox(Common::Rect(r.x1, r.y2 - 20, r.x1 + 20, r.y2), ctx.m_target);
  const char* drawing = nullptr;
  switch (GetIcon()) {
    case e_Comment: drawing = kComment; break;
    case e_Key: drawing = kKey; break;
    case e_Help: drawing = kHelp; break;
    case e_NewParagraph: drawing = kNewParagraph; break;
    case e_Paragraph: drawing = kParagraph; break;
    case e_Insert: drawing = kInsert; break;
    // An unrecognised name is drawn like a plain note, so the annotation stays visible.
    case e_Note: case e_Unknown: drawing = kNote; break;
    case e_Check: drawing = kCheck; break;
    default: InvalidEnum();
  }
  const std::string prefix = OpacityPrefix(*this);
  // The opacity state must come first and the colour next, since both affect only what is painted
  // after them.
  StoreIcon(*this, ctx, prefix + IconColorOperator(GetColorAsRGB(*this)) + drawing, !prefix.empty(), 20, 20);
}

// Unlike a note, a sound accepts a name object only; a string counts as unknown.
Sound::Icon Sound::GetIcon() const {
  Check("GetIcon");
  SDF::Obj* n = NameEntry(mp_obj);
  if (!n || !n->IsName()) return e_Unknown;
  if (!std::strcmp(n->GetName(), "Speaker")) return e_Speaker;
  if (!std::strcmp(n->GetName(), "Mic")) return e_Mic;
  return e_Unknown;
}

void Sound::RefreshAppearanceImpl(RefreshContext& ctx) {
  ZEL_VERIFY_AT(IsValid(), __LINE__, "PDF/Annots/Icons", "RefreshAppearanceImpl", "Operation on invalid object");
  const std::string color = IconColorOperator(GetColorAsRGB(*this));
  // Anything but Mic, e_Unknown included, gets the speaker. The waves are stroked before the
  // colour is set, and the speaker body is filled after it. No opacity state is written for
  // sounds, and their rectangle stays as it is.
  const std::string content =
      GetIcon() == e_Mic ? color + kMic : std::string(kSpeakerWaves) + color + kSpeaker;
  StoreIcon(*this, ctx, content, false, 20, 20);
}

FileAttachment::Icon FileAttachment::GetIcon() const {
  Check("GetIcon");
  SDF::Obj* n = NameEntry(mp_obj);
  if (!n || !n->IsName()) return e_PushPin;
  // Absent and unrecognised differ here: without a name the result is e_PushPin, with a name not
  // in the table it is e_Unknown, which draws nothing.
  return static_cast<Icon>(AttachmentIcons().GetType(n->GetName()));
}

void FileAttachment::RefreshAppearanceImpl(RefreshContext& ctx) {
  ZEL_VERIFY_AT(IsValid(), __LINE__, "PDF/Annots/Icons", "RefreshAppearanceImpl", "Operation on invalid object");
  const std::string color = IconColorOperator(GetColorAsRGB(*this));
  std::string content = OpacityPrefix(*this);
  const bool transparent = !content.empty();
  double w = 20, h = 20;
  // Each case also sets the form size where the drawing is not 20 by 20. The comma operator binds
  // loosest, so the text is appended whole before w or h is assigned.
  switch (GetIcon()) {
    case e_Graph: content += std::string(kGraphFrame) + color + kGraphBars; break;
    case e_PushPin: content += color + kPushPin, w = 14; break;
    case e_Paperclip: content += color + kPaperclip, w = 7, h = 17; break;
    case e_Tag: content += color + kTag, h = 16; break;
    // Sets a stroke gray and paints nothing, which gives a valid but blank 20 by 20 appearance.
    case e_Unknown: content += "1 G"; break;
    default: InvalidEnum();
  }
  StoreIcon(*this, ctx, content, transparent, w, h);
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
