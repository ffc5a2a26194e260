/*
 * Settles one colour, font and size for free text from overlapping dictionary entries, then
 * redraws the annotation from the result. The getters work from the live dictionary and share a
 * fallback to DA, whose parse can throw. RefreshAppearanceImpl parses DA first and keeps the
 * result in mp_da_reading, so the getters it calls reuse that parse. It then fixes the geometry,
 * reads rich text, and writes border, callout and text through one AppearanceFrame, in that order.
 * Rich text has to be read before the frame exists, because a failure there returns early. A
 * change of rectangle moves the callout line through the same setter that callers use.
 */
#include "PDF/Annots/FreeText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "Common/CSSText.h"
#include "Common/Exception.h"
#include "Common/GeometryHelpers.h"
#include "Common/HexDigit.h"
#include "Common/JsonReader.h"
#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/Cloud.h"
#include "PDF/Annots/LineEnding.h"
#include "PDF/Annots/PlainText.h"
#include "PDF/Annots/RichTextLayout.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/StyleDerivation.h"
#include "PDF/Color/ColorCSSText.h"
#include "PDF/DAParser.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Font/FontCreate.h"
#include "PDF/GState.h"
#include "SDF/DocFontCache.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

// Follows an indirect reference to its object and gives null if either the reference or the object
// is freed, so callers need one null test before they check the type.
SDF::Obj* Live(SDF::Obj* o) {
  if (!o || o->IsFree()) return nullptr;
  SDF::Obj* r = o->Resolve();
  return r && !r->IsFree() ? r : nullptr;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads up to four numbers of a colour array; count 0 for no array.
Int32 ReadColorArray(SDF::Obj* a, ColorPt& out) {
  if (!a || !a->IsArray() || a->Size() == 0) return 0;
  // Entries after the fourth are ignored, so the index passed to Set stays within 0 to 3.
  const Int32 n = static_cast<Int32>(std::min<UInt32>(a->Size(), 4));
  ColorPt c;
  for (Int32 i = 0; i < n; ++i) {
    SDF::Obj* v = Live(a->GetAt(static_cast<UInt32>(i)));
    // An entry that is missing, not a number or not finite becomes 0 and still counts, so the
    // component count depends on the array's length alone.
    c.Set(i, v && v->IsNumber() && std::isfinite(v->GetNumber()) ? v->GetNumber() : 0);
  }
  // The output is assigned only once an array has been found; with a result of 0 the caller's
  // colour is unchanged and the next source can be tried.
  out = c;
  return n;
}

// The component count selects the colour space: 1 is gray, 3 is RGB and 4 is CMYK. Other counts,
// including 0 and 2, give black.
ColorPt AsRGB(const ColorPt& c, Int32 n) {
  if (n == 1) return ColorPt(c.Get(0), c.Get(0), c.Get(0));
  if (n == 4) {
    ColorPt rgb;
    ColorSpace::CreateDeviceCMYK().Convert2RGB(c, rgb);
    return ColorPt(rgb.Get(0), rgb.Get(1), rgb.Get(2));
  }
  if (n == 3) return ColorPt(c.Get(0), c.Get(1), c.Get(2));
  return ColorPt(0, 0, 0);
}

// Parses the DA with the annotation's own DR; throws the lexer's errors.
void ParseDA(const Annot& a, const std::string& da_text, DAParser& parser, ElementBuilder& builder) {
  SDF::Str da(StringRef(da_text.data(), static_cast<UInt32>(da_text.size())));
  SDF::Obj* dr = Live(a.GetSDFObj()->FindObj("DR"));
  parser.Parse(builder, nullptr, &da, nullptr, dr);
}

// The font a plain free-text layout of `doc` sets `style` in when the
// annotation gives no font dictionary of its own: appearances asking for
// the same font share one font object, kept in the document's font
// registry under the font's name.
SDF::Obj* SharedPlainTextFont(SDF::SDFDoc& doc, const FreeTextStyle& style) {
  // The lock is held from the lookup to the store, so two threads asking for the same font cannot
  // both miss and each create one.
  std::lock_guard<std::recursive_mutex> lock(doc.GetResourceMutex());
  Fnt::GetFontRegistry(doc, true);  // made with the save step that finishes its fonts
  // Only the font name goes into the key, so texts differing in size or colour share an entry. The
  // name is cut at 200 bytes to bound the key.
  const std::string key = "zel-free-text-font " + style.font_name.substr(0, 200);
  // A cached entry counts only while it still resolves to a dictionary; otherwise a new font is
  // made below and stored under the same key.
  if (SDF::Obj* found = SDF::GetCachedFont(doc, key.c_str()); found && Live(found) && Live(found)->IsDict()) return found;
  const Font font = StyleFont(doc, style);
  SDF::Obj* dict = font.IsValid() ? font.GetSDFObj() : nullptr;
  // The cache takes an indirect object. When the font dictionary is direct, the indirect object
  // that contains it is used, and with neither the result is null and nothing is stored.
  SDF::Obj* shared = dict && dict->IsIndirect() ? dict : dict ? dict->GetOwnerIndirect() : nullptr;
  if (shared) SDF::PutCachedFont(doc, key.c_str(), shared);
  return shared;
}

// The BaseFont of DR's font `name`, empty when there is none.
std::string DRBaseFont(const Annot& a, const std::string& name, SDF::Obj** font_dict = nullptr) {
  // Walks DR, Font and the named entry, checking the type at every level, so a malformed resource
  // dictionary ends in an empty name. The font_dict output is set even when the font has no
  // BaseFont.
  SDF::Obj* dr = Live(a.GetSDFObj()->FindObj("DR"));
  SDF::Obj* fonts = dr && dr->IsDict() ? Live(dr->FindObj("Font")) : nullptr;
  SDF::Obj* font = fonts && fonts->IsDict() && !name.empty() ? Live(fonts->FindObj(name.c_str())) : nullptr;
  SDF::Obj* base = font && font->IsDict() ? Live(font->FindObj("BaseFont")) : nullptr;
  if (font_dict) *font_dict = font && font->IsDict() ? font : nullptr;
  return base && base->IsName() ? base->GetName() : std::string();
}

}  // namespace

// Result of one DA parse. It lives on the stack of RefreshAppearanceImpl and is reached through
// mp_da_reading, so that pointer must never outlast the call.
struct FreeText::DAReading {
  std::string font_name;
  double font_size = 0;
  double char_spacing = -1;
  double leading = -1;
  double horizontal_scale = -1;
  // The fill colour, when its colour space gives one.
  bool has_color = false;
  ColorPt color;
  Int32 count = 0;
};

void FreeText::DAColor(ColorPt& color, Int32& count) const {
  if (!mp_da_reading) return GetDAColor(*this, color, count);
  // A reading without a colour leaves both outputs as they were, so the values the caller put in
  // beforehand act as the default.
  if (mp_da_reading->has_color) {
    color = mp_da_reading->color;
    count = mp_da_reading->count;
  }
}

// The first matching declaration wins. The name argument must be lower case, since only the list's
// side is lowered; the value keeps its case. For "font-size: 12pt; Color: #F00" and "color", the
// first part is skipped and "#F00" is returned.
std::string CssDeclaration(const std::string& css, const char* name) {
  size_t start = 0;
  while (start < css.size()) {
    size_t end = css.find(';', start);
    if (end == std::string::npos) end = css.size();
    const std::string decl = css.substr(start, end - start);
    const size_t colon = decl.find(':');
    // Splitting at the first colon keeps later colons in the value.
    if (colon != std::string::npos && Lower(Trim(decl.substr(0, colon))) == name) return Trim(decl.substr(colon + 1));
    // After the last declaration this passes the end of the string, which ends the loop.
    start = end + 1;
  }
  return {};
}

// The colour is written just before a true return, so a failed parse leaves the caller's value
// intact.
bool ParseCssColor(const std::string& text_in, ColorPt& rgb) {
  const std::string text = Lower(Trim(text_in));
  if (!text.empty() && text[0] == '#') {
    const std::string hex = text.substr(1);
    if (!(hex.size() == 6 || hex.size() == 3) ||
        !std::all_of(hex.begin(), hex.end(), [](char c) { return Common::HexDigitValue(static_cast<unsigned char>(c)) >= 0; }))
      return false;
    const bool short_form = hex.size() == 3;
    double v[3];
    for (int i = 0; i < 3; ++i) {
      // A short digit is doubled: "#f80" reads as ff, 88 and 00, which gives 1, 136/255 (about
      // 0.53) and 0.
      const std::string part = short_form ? std::string(2, hex[static_cast<size_t>(i)]) : hex.substr(2 * i, 2);
      v[i] = std::strtol(part.c_str(), nullptr, 16) / 255.0;
    }
    rgb = ColorPt(v[0], v[1], v[2]);
    return true;
  }
  if (text.rfind("rgb(", 0) == 0 && text.back() == ')') {
    double v[3];
    const char* p = text.c_str() + 4;
    for (int i = 0; i < 3; ++i) {
      char* next = nullptr;
      v[i] = std::strtod(p, &next);
      // strtod leaves next at p when it finds no number, so "rgb(1, 2)" fails at the third
      // component.
      if (next == p || !std::isfinite(v[i])) return false;
      p = next;
      while (*p == ' ' || *p == ',') ++p;
      // Components outside the range are clamped: 300 gives about 1.18 and becomes 1.
      v[i] = std::clamp(v[i] / 255.0, 0.0, 1.0);
    }
    rgb = ColorPt(v[0], v[1], v[2]);
    return true;
  }
  // The names are lower case to match the lowered input. Green is 128/255, as CSS defines it, not
  // full intensity.
  static const struct {
    const char* name;
    double r, g, b;
  } kNamed[] = {{"black", 0, 0, 0}, {"white", 1, 1, 1}, {"red", 1, 0, 0}, {"green", 0, 128 / 255.0, 0},
                {"blue", 0, 0, 1},  {"yellow", 1, 1, 0}, {"gray", 128 / 255.0, 128 / 255.0, 128 / 255.0}};
  for (const auto& n : kNamed)
    if (text == n.name) {
      rgb = ColorPt(n.r, n.g, n.b);
      return true;
    }
  return false;
}

std::string FreeText::GetDefaultAppearance() const {
  Check("GetDefaultAppearance");
  SDF::Obj* da = Live(mp_obj->FindObj("DA"));
  // A DA of the wrong type is treated like an absent one.
  if (!da || !da->IsString()) return kDefaultDA;
  return std::string(reinterpret_cast<const char*>(da->GetBuffer()), da->Size());
}

// An absent IT means plain free text, while an entry that is not a name, or is an unlisted name,
// is unknown.
FreeText::Intent FreeText::GetIntentName() const {
  Check("GetIntentName");
  SDF::Obj* it = Live(mp_obj->FindObj("IT"));
  if (!it) return e_FreeText;
  if (!it->IsName()) return e_Unknown;
  const char* n = it->GetName();
  if (!std::strcmp(n, "FreeTextCallout")) return e_FreeTextCallout;
  if (!std::strcmp(n, "FreeTextTypeWriter")) return e_FreeTextTypeWriter;
  if (!std::strcmp(n, "FreeText")) return e_FreeText;
  return e_Unknown;
}

void FreeText::SetIntentName(Int32 intent) {
  Check("SetIntentName");
  // The order must follow the Intent enum, because the value is used as the index. A value outside
  // the table is written as "Unknown", which GetIntentName reads back as e_Unknown.
  static const char* const kNames[] = {"FreeText", "FreeTextCallout", "FreeTextTypeWriter"};
  mp_obj->PutNew<SDF::Name>("IT", intent >= 0 && intent < 3 ? kNames[intent] : "Unknown");
}

bool FreeText::GetCalloutLinePoints(Common::Point& start, Common::Point& knee, Common::Point& end) const {
  Check("GetCalloutLinePoints");
  SDF::Obj* cl = Live(mp_obj->FindObj("CL"));
  if (!cl || !cl->IsArray() || cl->Size() < 4) return false;
  double v[6] = {0, 0, 0, 0, 0, 0};
  const UInt32 n = std::min<UInt32>(cl->Size(), 6);
  for (UInt32 i = 0; i < n; ++i) {
    SDF::Obj* e = Live(cl->GetAt(i));
    // A bad coordinate is read as 0 so that the remaining ones keep their positions.
    v[i] = e && e->IsNumber() && std::isfinite(e->GetNumber()) ? e->GetNumber() : 0;
  }
  start = {v[0], v[1]};
  knee = {v[2], v[3]};
  // The end needs both of its coordinates: with five entries the fifth is read but unused, and the
  // end falls back to the knee.
  end = cl->Size() > 5 ? Common::Point{v[4], v[5]} : knee;
  return true;
}

void FreeText::SetCalloutLinePoints(const Common::Point& start, const Common::Point& knee, const Common::Point& end) {
  Check("SetCalloutLinePoints");
  auto* a = new SDF::Array();
  mp_obj->Put("CL", a);
  // Six numbers are written even when knee and end coincide, so a four-number line becomes a
  // six-number one once it has been set.
  for (double v : {start.x, start.y, knee.x, knee.y, end.x, end.y}) a->PushBackNew<SDF::Number>(v);
  // The refresh draws the line only under the callout intent, so storing the points alone would
  // not make it visible.
  SetIntentName(e_FreeTextCallout);
  for (const Common::Point& p : {start, knee, end}) IncludePoint(p.x, p.y);
}

void FreeText::GetTextColor(ColorPt& color, Int32& count) const {
  Check("GetTextColor");
  if (Int32 n = ReadColorArray(Live(mp_obj->FindObj("TextColor")), color)) {
    count = n;
    return;
  }
  SDF::Obj* ds = Live(mp_obj->FindObj("DS"));
  if (ds && ds->IsString()) {
    const std::string value = CssDeclaration(ds->GetAsPDFText(), "color");
    ColorPt rgb;
    // A DS colour that ParseCssColor does not understand is passed over, and the DA decides.
    if (!value.empty() && ParseCssColor(value, rgb)) {
      color = rgb;
      count = 3;
      return;
    }
  }
  DAColor(color, count);
}

void FreeText::GetLineColor(ColorPt& color, Int32& count) const {
  Check("GetLineColor");
  if (Int32 n = ReadColorArray(Live(mp_obj->FindObj("LineColor")), color)) {
    count = n;
    return;
  }
  DAColor(color, count);
}

double FreeText::GetFontSize() const {
  Check("GetFontSize");
  double s = 0;
  SDF::Obj* ds = Live(mp_obj->FindObj("DS"));
  if (ds && ds->IsString()) {
    const std::string value = Lower(CssDeclaration(ds->GetAsPDFText(), "font-size"));
    // Only points are accepted: "14pt" and "14 pt" give 14, while "14px" leaves the DS size at 0.
    if (value.size() > 2 && value.compare(value.size() - 2, 2, "pt") == 0) {
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      if (end && Trim(std::string(end)) == "pt" && std::isfinite(v)) s = v;
    }
  }
  double d = 0;
  // DA is looked up directly rather than through GetDefaultAppearance, so the size in the default
  // string does not compete with a DS size when DA is absent.
  SDF::Obj* da = Live(mp_obj->FindObj("DA"));
  if (mp_da_reading) {
    d = std::isfinite(mp_da_reading->font_size) ? mp_da_reading->font_size : 0;
  } else if (da && da->IsString()) {
    try {
      DAParser parser(mp_obj->GetDoc());
      ElementBuilder builder;
      ParseDA(*this, std::string(reinterpret_cast<const char*>(da->GetBuffer()), da->Size()), parser, builder);
      d = std::isfinite(parser.m_font_size) ? parser.m_font_size : 0;
    } catch (const Common::Exception& e) {
      // An unreadable DA is reported and then counts as giving no size, so DS or the default still
      // applies.
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "GetFontSize", e.GetMessage());
      d = 0;
    }
  }
  if (d > 0 && s > 0) {
    if (std::fabs(d - s) < 0.1) return s;
    // The sizes differ: the one the current appearance is set in decides.
    std::string style, color;
    DeriveStyleFromAppearance(*this, style, color, true);
    const CssDeclarations decl = ParseCssDeclarations(StringRef(style));
    const std::string* size = decl.Find("font-size");
    const double a = size ? ParsePointLength(StringRef(*size)) : -1;
    // With DA 12 and DS 14, an appearance set in 12.05 gives 12; one set in 14, or with no
    // readable size, gives 14.
    return a > 0 && std::fabs(a - d) < 0.1 ? d : s;
  }
  if (d > 0) return d;
  // A DA size of 0 does not count as a size, so it ends here too.
  return s > 0 ? s : 12;
}

// Tries the BaseFont that DR gives for the DA's font, then the DS font-family, then the bare DA
// name. With an unreadable DA only the family is left, and the result may be empty.
std::string FreeText::GetFontName() const {
  Check("GetFontName");
  std::string name;
  try {
    DAParser parser(mp_obj->GetDoc());
    ElementBuilder builder;
    ParseDA(*this, GetDefaultAppearance(), parser, builder);
    name = parser.m_font_name;
    const std::string base = DRBaseFont(*this, name);
    if (!base.empty()) return base;
  } catch (const Common::Exception&) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "GetFontName", "Bad DA string");
    name.clear();
  }
  SDF::Obj* ds = Live(mp_obj->FindObj("DS"));
  if (ds && ds->IsString()) {
    const std::string family = CssDeclaration(ds->GetAsPDFText(), "font-family");
    if (!family.empty()) return family;
  }
  return name;
}

std::string FreeText::GetOrGenerateDefaultStyle() {
  Check("GetOrGenerateDefaultStyle");
  SDF::Obj* ds = Live(mp_obj->FindObj("DS"));
  // Once DS is stored it is returned as it stands, so later changes to DA do not alter it through
  // this method.
  if (ds && ds->IsString()) return ds->GetAsPDFText();
  std::string font = "Helv";
  double size = 12;
  try {
    DAParser parser(mp_obj->GetDoc());
    ElementBuilder builder;
    ParseDA(*this, GetDefaultAppearance(), parser, builder);
    const std::string base = DRBaseFont(*this, parser.m_font_name);
    font = base.empty() ? parser.m_font_name : base;
    size = parser.m_font_size;
  } catch (const Common::Exception&) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "GetOrGenerateDefaultStyle", "Bad DA string");
  }
  ColorPt c(0, 0, 0);
  Int32 n = 1;
  GetTextColor(c, n);
  const std::string color = DeviceColorToCSSText(c, n);
  char buf[512];
  // The name is cut to 200 bytes so the size and colour after it still have room in the buffer. A
  // size of 12 is written as "12.00pt".
  std::snprintf(buf, sizeof buf, "font: %s %.2fpt; color: %s", font.substr(0, 200).c_str(),
                std::isfinite(size) ? size : 12.0, color.c_str());
  mp_obj->PutNew<SDF::Str>("DS", StringRef(buf));
  return buf;
}

void FreeText::ChangeRectImpl(const Common::Rect& n) {
  // The old rectangle must be read before the base class replaces it, since the points are mapped
  // from old to new.
  const Common::Rect o = GetRect();
  Markup::ChangeRectImpl(n);
  Common::Rect of, nf;
  BorderFit(*this, o, n, of, nf);
  // Zeros matter here: without a CL the points stay untouched and equal, so the test below
  // returns. Otherwise SetCalloutLinePoints would turn plain free text into a callout.
  Common::Point p1{0, 0}, p2{0, 0}, p3{0, 0};
  GetCalloutLinePoints(p1, p2, p3);
  if (Common::PointsNearlyEqual({p1.x, p1.y}, {p2.x, p2.y})) return;
  SetCalloutLinePoints(MapPointBetweenRects(p1, of, nf), MapPointBetweenRects(p2, of, nf),
                       MapPointBetweenRects(p3, of, nf));
}

bool FreeText::ContentsFromWrappedLines(const std::string& json, UString& out) {
  Common::JsonReader reader{StringRef(json)};
  if (!reader.IsRootArray()) return false;
  std::string joined;
  // Entries past the first 10000 are dropped, which bounds the text built here.
  const UInt32 n = std::min<UInt32>(reader.GetArraySize(), 10000);
  for (UInt32 i = 0; i < n; ++i) {
    Common::JsonReaderValue v;
    // One entry that is not a string rejects the whole array, and out is still unchanged at that
    // point.
    if (reader.GetValue(i, v) != Common::kJsonString) return false;
    // The separator goes before every line but the first, so empty lines survive: ["a","","b"]
    // becomes "a", an empty line and "b". An empty array gives empty text and true.
    if (i) joined += '\n';
    const StringRef s = v.GetString();
    joined.append(s.Data(), s.size());
  }
  out = UString(StringRef(joined.data(), static_cast<UInt32>(joined.size())));
  return true;
}

void FreeText::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid()) return;
  // DA is read once here for all the getters below; a string the lexer
  // rejects is read by each of them as before, with its own report.
  DAReading reading;
  // Clears the pointer on every way out, early returns and exceptions included. It is declared
  // after the reading and so is destroyed before it.
  struct Forget {
    const FreeText& annot;
    ~Forget() { annot.mp_da_reading = nullptr; }
  } forget{*this};
  if (SDF::Obj* da = Live(mp_obj->FindObj("DA")); da && da->IsString()) {
    try {
      DAParser parser(mp_obj->GetDoc());
      ElementBuilder builder;
      ParseDA(*this, std::string(reinterpret_cast<const char*>(da->GetBuffer()), da->Size()), parser, builder);
      reading.font_name = parser.m_font_name;
      reading.font_size = parser.m_font_size;
      reading.char_spacing = parser.m_char_spacing;
      reading.leading = parser.m_leading;
      reading.horizontal_scale = parser.m_horizontal_scale;
      // The colour comes from the builder's graphics state, so it has to be copied while the
      // builder is still in scope.
      reading.has_color = ReadDAFillColor(*builder.GetImpl()->GetGState(), reading.color, reading.count);
      // Set last, so the getters never see a half-filled reading.
      mp_da_reading = &reading;
    } catch (const Common::Exception&) {
      mp_da_reading = nullptr;
    }
  }
  SDF::Obj* target = ctx.m_target;
  SDF::SDFDoc* doc = target ? target->GetDoc() : mp_obj->GetDoc();
  ZEL_VERIFY(doc, "An annotation without a document cannot hold an appearance");
  // For a foreign target, the annotation's own font dictionary is not put in the style and its
  // custom data is not removed.
  const bool own = !IsForeignTarget(*this, target);
  const BorderStyle bs = GetBorderStyle();
  const double w = std::isfinite(bs.width) ? std::fabs(bs.width) : 1;
  Common::Rect content = GetContentRect();
  const double font_size = GetFontSize();
  // With a 13 point font and a border of 1 this is 13 / 6.5 + 1 = 3.
  const double pad = font_size / 6.5 + w;
  const bool cloudy = GetBorderEffect() == 1;
  if (cloudy) {
    PathData cloud;
    AddCloudyRectangle(cloud, content, CloudIntensity(*this));
    double o = 0;
    // The points are a flat list of x, y pairs. The overhang is measured past the right and top
    // edges, and the larger of the two is used on all four sides.
    for (size_t i = 0; i + 1 < cloud.Points().size(); i += 2) {
      o = std::max(o, cloud.Points()[i] - content.x2);
      o = std::max(o, cloud.Points()[i + 1] - content.y2);
    }
    Common::Rect grown = content;
    // With an overhang of 5, pad 3 and border 1, the sides move out by 5 + 3 + 0.5 + 0.5 = 9, and
    // top and bottom by 7.5, because half the padding is used there.
    grown.x1 -= o + pad + w / 2 + 0.5, grown.x2 += o + pad + w / 2 + 0.5;
    grown.y1 -= o + pad / 2 + w / 2 + 0.5, grown.y2 += o + pad / 2 + w / 2 + 0.5;
    Common::Rect r = GetAnnotBBox(target);
    r.Normalize();
    // A union with the present box, so a refresh can enlarge the annotation's box but does not
    // shrink it.
    const Common::Rect u(std::min(r.x1, grown.x1), std::min(r.y1, grown.y1), std::max(r.x2, grown.x2),
                         std::max(r.y2, grown.y2));
    if (!Common::AlmostEqual(u, r)) {
      SetAnnotBBox(u, target);
      SetContentRectUnlessForeign(content, target);
    }
  } else {
    // A content rectangle narrower than the border keeps the old appearance.
    if (content.Width() < w || content.Height() < w) return;
    // A stroke is centred on its path, so moving in by half the width keeps the border inside the
    // content rectangle.
    content.Inflate(-w / 2);
  }

  FreeTextStyle style;
  style.font_size = 12;
  // The DA's font and text state, its font name resolved through DR.
  auto take_da = [&](const std::string& font_name, double font_size, double char_spacing, double leading,
                     double horizontal_scale) {
    style.font_name = font_name;
    style.font_size = font_size;
    style.char_spacing = char_spacing;
    style.leading = leading;
    style.horizontal_scale = horizontal_scale;
    SDF::Obj* font_dict = nullptr;
    const std::string base = DRBaseFont(*this, font_name, &font_dict);
    if (!base.empty()) {
      style.font_name = base;
      style.font_given = true;
      // A font object belongs to its document, so the dictionary is used directly only when the
      // appearance is made for the annotation itself; otherwise the name and descriptor data have
      // to do.
      if (own) style.font_dict = font_dict;
      style.descriptor_font = ReadDescriptorFont(font_dict);
    }
  };
  if (mp_da_reading) {
    take_da(reading.font_name, reading.font_size, reading.char_spacing, reading.leading, reading.horizontal_scale);
  } else if (SDF::Obj* da = Live(mp_obj->FindObj("DA"))) {
    try {
      DAParser parser(mp_obj->GetDoc());
      ElementBuilder builder;
      ParseDA(*this, da->IsString() ? std::string(reinterpret_cast<const char*>(da->GetBuffer()), da->Size())
                                    : std::string(")"),
              parser, builder);
      take_da(parser.m_font_name, parser.m_font_size, parser.m_char_spacing, parser.m_leading,
              parser.m_horizontal_scale);
    } catch (const Common::Exception&) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "RefreshAppearanceImpl", "Bad DA string");
    }
  }

  // The text's own style on top of the DA's: colour, size, contents,
  // quadding and opacity.
  auto text_style = [&](FreeTextStyle& out, const UString& text) {
    // Black with one component stands when no source gives a colour.
    ColorPt tc(0, 0, 0);
    Int32 tn = 1;
    GetTextColor(tc, tn);
    out.text_color = AsRGB(tc, tn);
    out.color_given = true;
    // Replaces the DA's size with the one GetFontSize settled on.
    out.font_size = font_size;
    out.size_given = true;
    out.contents = text;
    out.free_text_mode = true;
    SDF::Obj* q = Live(mp_obj->FindObj("Q"));
    // Clamping comes before the cast, so a huge number cannot overflow the integer: a Q of 5
    // becomes 2.
    if (q && q->IsNumber()) out.alignment = static_cast<Int32>(std::clamp(q->GetNumber(), -1.0, 2.0));
    out.opacity = GetStrokeOpacity();
  };

  // Rich text is read before anything is drawn, so that rich text that
  // cannot be read leaves the old appearance in place.
  std::unique_ptr<iRichTextLayout> rich;
  if (!ctx.GetBackgroundOnly()) {
    SDF::Obj* rc = Live(mp_obj->FindObj("RC"));
    const RichTextReaderFn reader = GetRichTextReader();
    if (reader != nullptr && rc != nullptr && rc->IsString() && rc->Size() > 0) {
      // A copy is used so that style still holds just the DA's values when the plain path
      // completes it later.
      FreeTextStyle rich_style = style;
      text_style(rich_style, GetContents());
      if (SDF::Obj* ds = Live(mp_obj->FindObj("DS")); ds && ds->IsString())
        rich_style.default_style = ds->GetAsPDFText();
      try {
        rich = reader(rc->GetAsPDFText(), rich_style);
      } catch (const Common::Exception& e) {
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "RefreshAppearanceImpl", e.GetMessage());
        // No frame has been created yet, so returning here writes no new appearance.
        return;
      }
    }
  }

  AppearanceFrame frame(*this, ctx);
  // The box: the rectangle (less half the border unless cloudy) within the content.
  Common::Rect box = GetAnnotBBox(target);
  // The intersection below takes x1 and y1 as the lower corner, so the box has to be in that order
  // first.
  box.Normalize();
  if (!cloudy) box.Inflate(-w / 2);
  box = Common::Rect(std::max(box.x1, content.x1), std::max(box.y1, content.y1), std::min(box.x2, content.x2),
                     std::min(box.y2, content.y2));
  ColorPt line_color(0, 0, 0);
  Int32 line_n = 0;
  GetLineColor(line_color, line_n);
  const Int32 fill_n = GetColorCompNum();
  ShapeStyle border;
  border.width = w;
  if (bs.style == BorderStyle::e_dashed) border.dash = bs.dash;
  border.fill = fill_n > 0;
  border.fill_components = fill_n;
  border.fill_color = GetColor();
  // A border at or below the minimum width is not stroked; the fill alone may still be painted.
  border.stroke = w > kMinStrokeWidth;
  border.stroke_components = line_n > 0 ? line_n : 1;
  // Without any line colour the border is black in one gray component.
  border.stroke_color = line_n > 0 ? line_color : ColorPt(0);
  border.stroke_opacity = GetStrokeOpacity();
  border.fill_opacity = GetFillOpacity();
  // Join style 1 is the round join in PDF, which avoids spikes where neighbouring arcs meet.
  if (cloudy) border.line_join = 1;
  if (border.fill || border.stroke) {
    if (cloudy) {
      PathData cloud;
      AddCloudyRectangle(cloud, box, CloudIntensity(*this));
      cloud.Close();
      frame.Write(frame.MakePath(cloud, border));
    } else {
      frame.Write(AddBorderRectangle(box, bs, frame, border, ctx));
    }
  }

  Common::Point p1, p2, p3;
  if (GetIntentName() == e_FreeTextCallout && GetCalloutLinePoints(p1, p2, p3)) {
    Common::Rect grown = content;
    // The tolerance is a tenth of the longer horizontal or vertical distance between knee and end:
    // for (100, 50) and (140, 50) it is 4.
    grown.Inflate(std::max(std::fabs(p2.y - p3.y), std::fabs(p2.x - p3.x)) / 10);
    auto inside = [&](const Common::Point& p) {
      return p.x >= grown.x1 && p.x <= grown.x2 && p.y >= grown.y1 && p.y <= grown.y2;
    };
    // The end belongs at the text box. If the knee lies in it and the end does not, the two are
    // taken as stored in reverse order and exchanged for drawing; CL itself keeps its order.
    if ((p2.x != p3.x || p2.y != p3.y) && inside(p2) && !inside(p3)) std::swap(p2, p3);
    // The line stops halfway between start and knee, and DrawCalloutEnding receives that midpoint
    // and the start. For start (0, 0) and knee (10, 20) the midpoint is (5, 10).
    const Common::Point mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
    ShapeStyle line = border;
    line.fill = false;
    // The callout is stroked even where the border is too thin to be.
    line.stroke = true;
    line.line_join = 0;
    PathData path;
    path.MoveTo(p3.x, p3.y);
    path.LineTo(p2.x, p2.y);
    path.LineTo(mid.x, mid.y);
    frame.Write(frame.MakePath(path, line));
    const Int32 ending = GetCalloutLineEnding(*this);
    ShapeStyle end_style = line;
    end_style.fill = fill_n > 0;
    Common::Rect ebox = DrawCalloutEnding(frame, end_style, e_pull_along, ending, fill_n > 0, mid, p1, w);
    // The callout is stroked with mitred joins: its box takes in the spike
    // of the knee as well as the ends.
    constexpr double kCalloutMiterLimit = 10;
    ebox.Union(ComputeStrokedPolylineBounds({p3, p2, p1}, w, kCalloutMiterLimit, false));
    IncludeRectangle(ebox, target);
  }

  if (!ctx.GetBackgroundOnly()) {
    UString text = GetContents();
    const std::string wrapped = Annot::GetCustomData(*this, UString(StringRef("zel-wrapped-text-lines"))).ConvertToUtf8();
    if (!wrapped.empty()) {
      UString lines;
      if (ContentsFromWrappedLines(wrapped, lines)) text = lines;
      // The wrapped lines serve one refresh of the annotation itself and are then removed, whether
      // or not they could be read; the next refresh uses the contents. A foreign target leaves
      // them in place.
      if (own) Annot::DeleteCustomData(*this, UString(StringRef("zel-wrapped-text-lines")));
    }
    if (!text.Empty() || rich) {
      text_style(style, text);
      // Plain contents take the registered flow layout too, read as an
      // empty rich text over the style's contents; without one, or when it
      // refuses the text, the plain layout draws them.
      if (!rich) {
        if (const RichTextReaderFn reader = GetRichTextReader()) {
          FreeTextStyle plain_style = style;
          if (SDF::Obj* ds = Live(mp_obj->FindObj("DS")); ds && ds->IsString())
            plain_style.default_style = ds->GetAsPDFText();
          try {
            rich = reader(std::string(), plain_style);
          } catch (const Common::Exception& e) {
            // Unlike the rich text failure above, this one does not return: rich stays null and
            // the plain layout takes over.
            Common::OnSoftAssertion("false", __LINE__, __FILE__, "RefreshAppearanceImpl", e.GetMessage());
          }
        }
      }
      Common::Rect tbox = box;
      if (cloudy) {
        // The text stays inside the cloud: a clip of the box less the padding,
        // or of its centre line when the box is too low for that.
        Common::Rect clip = tbox;
        // This ensures more than one unit of height is left: pad 3 and height 20 leave 14. A lower
        // box keeps its text area and gets a clip one unit high.
        if (tbox.Height() > 2 * pad + 1) {
          tbox.x1 += pad / 2, tbox.x2 -= pad / 2, tbox.y1 += pad, tbox.y2 -= pad;
          clip = tbox;
        } else {
          const double c = (clip.y1 + clip.y2) / 2;
          clip.y1 = c - 0.5, clip.y2 = c + 0.5;
        }
        ShapeStyle none;
        Element* e = frame.MakeRect(clip, none);
        // The rectangle is neither filled nor stroked; it only sets the clip, and must be written
        // before the text it limits.
        e->SetPathFill(false);
        e->SetPathStroke(false);
        e->SetPathClip(true);
        frame.Write(e);
      }
      // Padding as the layout page: 1.5 w on each side, at least one line high.
      if (tbox.Width() > w && tbox.Height() > w) {
        const double p = 1.5 * w, h = font_size > 0 ? 1.2 * font_size : 0;
        const double wd = tbox.Width(), ht = tbox.Height();
        // The inset is limited so that the width keeps at least one line height, yet still loses
        // at least w in total.
        const double sx = (wd - std::min(std::max(wd - 2 * p, h), wd - w)) / 2;
        // With w 1, font size 12 and height 16, 16 - 3 = 13 is less than a line of 14.4, so 14.4
        // is kept and the inset is 0.8 at top and bottom.
        const double sy = (ht - std::min(std::max(ht - 2 * p, h), ht - w)) / 2;
        tbox.x1 += sx, tbox.x2 -= sx, tbox.y1 += sy, tbox.y2 -= sy;
      }
      tbox.Normalize();
      // A turned annotation lays its text out on the turned box.
      PlainTextPlacement placement;
      // C++ keeps the sign of a remainder, so 360 is added: -90 becomes 270.
      placement.rotation = ((GetRotation() % 360) + 360) % 360;
      placement.adjust_vertical = true;
      placement.border_width = w;
      placement.leading_breaks = CountLeadingLineBreaks(text);
      const double bw = tbox.Width(), bh = tbox.Height();
      Common::Rect local(0, 0, bw, bh);
      switch (placement.rotation) {
        case 90:
          // Local x runs up the page and local y to the left, so width and height change places. A
          // box 100 by 40 at (10, 20) is laid out as 40 by 100: its origin lands on (110, 20) and
          // its far corner on (10, 60).
          placement.matrix = Common::Matrix2D(0, 1, -1, 0, tbox.x1 + bw, tbox.y1);
          local = Common::Rect(0, 0, bh, bw);
          break;
        case 180:
          placement.matrix = Common::Matrix2D(-1, 0, 0, -1, tbox.x1 + bw, tbox.y1 + bh);
          break;
        case 270:
          placement.matrix = Common::Matrix2D(0, -1, 1, 0, tbox.x1, tbox.y1 + bh);
          local = Common::Rect(0, 0, bh, bw);
          break;
        default:
          // An angle that is not a multiple of 90 is laid out upright.
          placement.rotation = 0;
          placement.matrix = Common::Matrix2D(1, 0, 0, 1, tbox.x1, tbox.y1);
          break;
      }
      // A little room before the first glyph. Lines break at the box
      // itself, so that no glyph is cut at the edge of the appearance.
      local.x1 += font_size / 8;
      try {
        if (rich) rich->Write(frame.Writer(), frame.Builder(), *doc, local, placement);
        else {
          // Reached when DR gave no usable dictionary or the target is foreign. The font is then
          // made in, and shared through, the document that receives the appearance.
          if (!style.font_dict) style.font_dict = SharedPlainTextFont(*doc, style);
          LayoutPlainText(frame.Writer(), frame.Builder(), *doc, local, style, placement);
        }
      } catch (const Common::Exception& e) {
        // A failure in the text is reported but not passed on, so the frame is still finished with
        // the border and callout already written.
        Common::OnSoftAssertion("FreetextContentParsingFailure", __LINE__, __FILE__,
                                "GenerateTextAppearance_parsedDA", e.GetMessage());
      }
    }
  }
  frame.Finish();
  // DS is stored only when the annotation's own appearance was refreshed; drawing for a given
  // target does not add it.
  if (!target) GetOrGenerateDefaultStyle();
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
