/*
 * Runs the operators of a default-appearance string against an element builder's graphics state,
 * then answers questions about the result: its fill colour, its font name, and whether two such
 * strings look alike. Parse reads operands up to an operator and Dispatch applies it to the
 * current state, keeping font and text values in the parser's public members as well.
 * ParsedFieldDA owns one builder, filled by Ensure on the first request, and reads its answers
 * from there. CompareDA combines the parsed states with the font name and size as written in the
 * text.
 */
#include "PDF/DAParser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Annot.h"
#include "PDF/ElementBuilder.h"
#include "PDF/FieldServices.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/PatternColor.h"
#include "SDF/NumberConvert.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

constexpr const char* kSource = "PDF/DAParser";
// The largest difference at which two sizes, scales, colour components or written numbers still
// count as equal: 0.5 and 0.504 match, 0.5 and 0.51 do not.
constexpr double kTolerance = 0.006;

// Follows a reference to its object and turns a freed or null object into nullptr, so callers need
// a single test for a missing entry.
SDF::Obj* Live(SDF::Obj* o) {
  if (!o) return nullptr;
  SDF::Obj* r = o->Resolve();
  return r && !r->IsFree() && !r->IsNull() ? r : nullptr;
}

// Accepts a null dictionary, so lookups can be nested: when the outer entry is missing, the whole
// chain gives null. Streams pass because they carry a dictionary of their own.
SDF::Obj* DictEntry(SDF::Obj* dict, const char* key) {
  SDF::Obj* d = Live(dict);
  if (!d || !(d->IsDict() || d->IsStream())) return nullptr;
  return Live(d->FindObj(key));
}

// The colour-space families a bare name can stand for.
bool IsFamilyName(const char* n) {
  static const char* const kNames[] = {"DeviceGray", "G",       "DeviceRGB", "RGB",        "DeviceCMYK",
                                       "CMYK",       "ICCBased", "Indexed",  "I",          "CalGray",
                                       "CalRGB",     "Lab",      "Separation", "DeviceN",  "Pattern"};
  for (const char* k : kNames)
    if (!std::strcmp(n, k)) return true;
  return false;
}

// Drops the fraction towards zero, 1.9 to 1 and -1.9 to -1; a value beyond the Int32 range is held
// at its limit.
Int32 Truncate(double v) { return SDF::SaturateToInt32(std::trunc(v)); }

}  // namespace

DAParser::DAParser(SDF::SDFDoc* doc) : SDF::Parser(nullptr), mp_doc(doc) { SetDocument(doc); }

double DAParser::Num(UInt32 i) {
  if (m_operand_stack.IsNumberAt(i)) return m_operand_stack.GetNumberAt(i);
  SDF::Obj* o = m_operand_stack.GetObjAt(i);
  if (!o) SDF::Obj::IllegalFunctionException(nullptr, "GetNumber");
  return o->GetNumber();
}

const char* DAParser::NameOperand(UInt32 i) { return m_operand_stack.GetNameAt(i); }

// The search falls through by name, not by dictionary: if the first resources have a Font category
// without this name, the second ones are still asked.
SDF::Obj* DAParser::FindResource(const char* category, const char* name) const {
  for (SDF::Obj* res : {mp_res1, mp_res2})
    if (SDF::Obj* found = DictEntry(DictEntry(res, category), name)) return found;
  return nullptr;
}

// For operators that cannot go on without the resource: the exception is caught in Parse's loop
// and drops the operator. Tf and gs call FindResource instead, because they handle a miss
// themselves.
SDF::Obj* DAParser::GetResource(const char* category, const char* name) const {
  SDF::Obj* found = FindResource(category, name);
  if (!found) throw Common::Exception("false", __LINE__, kSource, "Parse", "Missing resource", Common::Exception::Code(0));
  return found;
}

void DAParser::Need(bool ok, const char* condition, const char* op) const {
  if (!ok) throw Common::Exception(condition, __LINE__, kSource, "Parse", op, Common::Exception::Code(0));
}

void DAParser::Parse(ElementBuilder& builder, GState* gstate, SDF::Obj* da, SDF::Obj* resources1,
                     SDF::Obj* resources2) {
  // The reset comes before the check of the string, so a Parse that throws for a wrong `da` has
  // already replaced the builder's old state.
  builder.Reset(gstate);
  // A DA has no BT operator, so the text object is marked open by hand.
  builder.GetImpl()->m_is_text_obj = true;
  SDF::Obj* str = da ? da->Resolve() : nullptr;
  if (!str || str->IsFree() || !str->IsString())
    throw Common::Exception("da.IsString()", __LINE__, kSource, "Parse", "DA is not a string",
                            Common::Exception::Code(0));
  mp_res1 = Live(resources1);
  mp_res2 = Live(resources2);
  const Byte* bytes = str->GetBuffer();
  const UInt32 size = str->Size();
  Filters::ExtBufInputFilter input(size ? bytes : nullptr, size);
  SetInput(&input);
  // The filter is local to this call while the parser is set to read from it. Declared after the
  // filter, this guard is destroyed before it and detaches the parser, also when ReadObjects
  // throws.
  struct Detach {
    DAParser& p;
    ~Detach() {
      p.m_operand_stack.Clear();
      p.SetInput(nullptr);
    }
  } detach{*this};
  m_operand_stack.Clear();
  // ReadObjects stands outside the try block, so malformed syntax ends Parse while a failing
  // operator does not. In "1 0 rg 0.5 g" the rg fails on its operand count, the loop goes on and g
  // sets gray 0.5.
  for (;;) {
    const char* op = ReadObjects();
    if (!op || !*op) break;
    try {
      Dispatch(op, builder);
    } catch (const Common::Exception&) {
      // A bad operator is dropped; what it already applied stays.
    }
    // Cleared after a failure as well, or the operands of the dropped operator would be counted
    // with those of the next one.
    m_operand_stack.Clear();
  }
}

void DAParser::DoColorSpace(ElementBuilder& builder, bool stroke) {
  const char* name = NameOperand(0);
  ColorSpace cs;
  // Family names win over resources of the same name: "/RGB cs" gives device RGB without a lookup,
  // while "/Cs1 cs" must find Cs1 under ColorSpace or the operator is dropped.
  if (IsFamilyName(name)) {
    if (!std::strcmp(name, "DeviceGray") || !std::strcmp(name, "G")) cs = ColorSpace::CreateDeviceGray();
    else if (!std::strcmp(name, "DeviceRGB") || !std::strcmp(name, "RGB")) cs = ColorSpace::CreateDeviceRGB();
    else if (!std::strcmp(name, "DeviceCMYK") || !std::strcmp(name, "CMYK")) cs = ColorSpace::CreateDeviceCMYK();
    else if (!std::strcmp(name, "Pattern")) cs = ColorSpace::CreatePattern();
    else cs = ColorSpace(m_operand_stack.GetObjAt(0));  // a bare family name without its parameters
  } else {
    cs = ColorSpace(GetResource("ColorSpace", name));
  }
  builder.GetImpl()->SetColorSpace(stroke, cs);
}

void DAParser::DoSC(ElementBuilder& builder, bool stroke, bool named) {
  GStateImpl& gs = *builder.GetImpl()->CurrentGState();
  const UInt32 n = m_operand_stack.size();
  if (!named) {
    Need(n == 1 || n == 3 || n == 4, "false",
         stroke ? "Invalid number of arguments for SC operator." : "Invalid number of arguments for sc operator.");
    // The colour is built completely before the state is touched, so an operand that is no number
    // leaves the old colour.
    ColorPt c;
    for (UInt32 i = 0; i < n; ++i) c.Set(static_cast<Int32>(i), Num(i));
    if (stroke) gs.SetStrokeColor(c);
    else gs.SetFillColor(c);
    return;
  }
  Need(n > 0, "m_operand_stack.size() > 0", stroke ? "SCN" : "scn");
  ColorPt c;
  if (n > 4) c.SetColorantNum(static_cast<Int32>(n));
  // The last operand is held back, since it may be a pattern name. For "0.2 0.4 /P1 scn" n is 3
  // and the loop stores 0.2 and 0.4 to go with P1; for "0.2 0.4 0.6 scn" the third number is added
  // after the name test.
  for (UInt32 i = 0; i + 1 < n; ++i) c.Set(static_cast<Int32>(i), Num(i));
  if (m_operand_stack.IsNameAt(n - 1)) {
    PatternColor pattern(GetResource("Pattern", NameOperand(n - 1)), 0);
    if (stroke) gs.SetStrokeColor(pattern, c);
    else gs.SetFillColor(pattern, c);
    return;
  }
  c.Set(static_cast<Int32>(n - 1), Num(n - 1));
  if (stroke) gs.SetStrokeColor(c);
  else gs.SetFillColor(c);
}

void DAParser::Dispatch(const char* op, ElementBuilder& builder) {
  ElementBuilderImpl& e = *builder.GetImpl();
  GStateImpl& gs = *e.CurrentGState();
  const UInt32 n = m_operand_stack.size();
  const char c0 = op[0];
  const char c1 = c0 ? op[1] : '\0';
  const char c2 = c1 ? op[2] : '\0';
  // The count is also the index into the condition texts, so a new operator must use a count that
  // has an entry there: 1, 2, 3, 4 or 6.
  auto need = [&](UInt32 count) {
    static const char* const kConditions[] = {"", "m_operand_stack.size() == 1", "m_operand_stack.size() == 2",
                                              "m_operand_stack.size() == 3", "m_operand_stack.size() == 4", "",
                                              "m_operand_stack.size() == 6"};
    Need(n == count, kConditions[count], op);
  };
  // Reads the operands before the state changes and records a fill only after it was applied, so
  // m_fill_op does not name an operator that failed. The buffer limits `count` to four.
  auto device = [&](bool stroke, ColorSpace::Type family, UInt32 count) {
    need(count);
    double comps[4];
    for (UInt32 i = 0; i < count; ++i) comps[i] = Num(i);
    e.SetDeviceColor(stroke, family, comps, static_cast<Int32>(count));
    if (!stroke) {
      m_fill_op = family == ColorSpace::e_device_gray ? "g" : family == ColorSpace::e_device_rgb ? "rg" : "k";
      m_fill_operands.assign(comps, comps + count);
    }
  };

  // Three-character and exact forms first, then the two- and one-character prefixes.
  if (c0 == 's' && c1 == 'c' && c2 == 'n') return DoSC(builder, false, true);
  if (c0 == 'S' && c1 == 'C' && c2 == 'N') return DoSC(builder, true, true);
  if (!std::strcmp(op, "sc")) return DoSC(builder, false, false);
  if (!std::strcmp(op, "SC")) return DoSC(builder, true, false);
  // g and d are compared whole: as mere first letters they would also catch gs, d0 and d1.
  if (!std::strcmp(op, "g")) return device(false, ColorSpace::e_device_gray, 1);
  if (!std::strcmp(op, "d")) {
    need(2);
    SDF::Obj* array = m_operand_stack.GetObjAt(0);
    if (!array || !array->IsArray()) SDF::Obj::IllegalFunctionException(array, "GetAt");
    // The lengths are collected first, so a bad element leaves the earlier pattern in force. "[3
    // 2] 0 d" gives the lengths 3 and 2 and the phase 0.
    std::vector<double> dashes;
    for (UInt32 i = 0; i < array->Size(); ++i) {
      SDF::Obj* v = Live(array->GetAt(i));
      if (!v) SDF::Obj::IllegalFunctionException(nullptr, "GetNumber");
      dashes.push_back(v->GetNumber());
    }
    gs.SetDashPattern(dashes, Num(1));
    return;
  }
  if (c0 == 'c' && c1 == 's') {
    need(1);
    return DoColorSpace(builder, false);
  }
  if (c0 == 'g' && c1 == 's') {
    need(1);
    SDF::Obj* dict = FindResource("ExtGState", NameOperand(0));
    if (dict && dict->IsDict()) e.ApplyExtGState(dict, mp_doc, [](SDF::Obj* fd) { return Font(fd); });
    return;
  }
  if (c0 == 'r' && c1 == 'g') return device(false, ColorSpace::e_device_rgb, 3);
  if (c0 == 'r' && c1 == 'i') {
    // No operand count is enforced here; without a name in first place the operator does nothing.
    if (n > 0 && m_operand_stack.IsNameAt(0)) gs.SetRenderingIntent(RenderingIntentFromName(NameOperand(0)));
    return;
  }
  // c1 is tested first because strchr also finds the terminating zero, which would let a lone T
  // in. Other text operators, such as Tj or Td, fall to the switch below and are ignored there.
  if (c0 == 'T' && c1 && std::strchr("Lcfmrswz", c1)) {
    switch (c1) {
      case 'f': {
        need(2);
        const char* name = NameOperand(0);
        m_font_name = name;
        m_font_resource_name = name;
        m_font_size = Num(1);
        // The lookup takes the name as written, since that is the resource key; Helv is replaced
        // only afterwards. "/Helv 0 Tf" searches for Helv, keeps it in m_font_resource_name and
        // reports Helvetica in m_font_name.
        SDF::Obj* font_dict = FindResource("Font", name);
        m_font_found = font_dict != nullptr;
        // A miss still sets the size, with an empty Font; m_font_found tells the two cases apart
        // for GetResolvedFontName.
        e.SetTextFont(font_dict ? Font(font_dict) : Font(), m_font_size);
        if (m_font_name == "Helv") m_font_name = "Helvetica";
        return;
      }
      case 'm':
        need(6);
        e.Tm(Num(0), Num(1), Num(2), Num(3), Num(4), Num(5));
        return;
      case 'r':
        need(1);
        gs.SetTextRenderMode(Truncate(Num(0)));
        return;
      case 'c':
        need(1);
        m_char_spacing = Num(0);
        gs.SetCharSpacing(m_char_spacing);
        return;
      case 'w':
        need(1);
        m_word_spacing = Num(0);
        gs.SetWordSpacing(m_word_spacing);
        return;
      case 'z':
        need(1);
        m_horizontal_scale = Num(0);
        gs.SetHorizontalScale(m_horizontal_scale);
        return;
      case 'L':
        need(1);
        m_leading = Num(0);
        gs.SetLeading(m_leading);
        return;
      case 's':
        need(1);
        m_text_rise = Num(0);
        gs.SetTextRise(m_text_rise);
        return;
      default: return;
    }
  }
  // The first letter alone decides here, so RG arrives at R and CS at C. This works because SC,
  // SCN, cs, gs, rg and ri have returned above.
  switch (c0) {
    case 'w': need(1); gs.SetLineWidth(Num(0)); return;
    case 'i': need(1); gs.SetFlatness(Num(0)); return;
    case 'J': need(1); gs.SetLineCap(Truncate(Num(0))); return;
    case 'j': need(1); gs.SetLineJoin(Truncate(Num(0))); return;
    case 'G': return device(true, ColorSpace::e_device_gray, 1);
    case 'K': return device(true, ColorSpace::e_device_cmyk, 4);
    case 'k': return device(false, ColorSpace::e_device_cmyk, 4);
    case 'R': return device(true, ColorSpace::e_device_rgb, 3);
    case 'C': need(1); return DoColorSpace(builder, true);
    default: return;  // other operators are skipped with their operands
  }
}

// Device colours are copied by component; another space is converted into a temporary, so a
// conversion that throws leaves the caller's values alone. A gray fill of 0.5 gives 0.5 and count
// 1, a Lab fill gives RGB and count 3.
bool ReadDAFillColor(GState& gs, ColorPt& color, Int32& count) {
  try {
    const ColorSpace cs = gs.GetFillColorSpace();
    const ColorPt& fill = gs.GetFillColor();
    switch (cs.GetType()) {
      case ColorSpace::e_device_gray: color = ColorPt(fill.Get(0)); count = 1; return true;
      case ColorSpace::e_device_rgb: color = ColorPt(fill.Get(0), fill.Get(1), fill.Get(2)); count = 3; return true;
      case ColorSpace::e_device_cmyk:
        color = ColorPt(fill.Get(0), fill.Get(1), fill.Get(2), fill.Get(3));
        count = 4;
        return true;
      default: {
        ColorPt rgb;
        cs.Convert2RGB(fill, rgb);
        color = ColorPt(rgb.Get(0), rgb.Get(1), rgb.Get(2));
        count = 3;
        return true;
      }
    }
  } catch (const Common::Exception&) {
    return false;
  }
}

// Reads the annotation's own DA entry and does not look at parent fields or the form, unlike
// ParsedFieldDA::FindDA.
void GetDAColor(const Annot& annot, ColorPt& color, Int32& count) {
  SDF::Obj* dict = annot.GetSDFObj();
  SDF::Obj* da = DictEntry(dict, "DA");
  if (!da) {
    color = ColorPt(0);
    count = 1;
    return;
  }
  try {
    DAParser parser(dict->GetDoc());
    ElementBuilder builder;
    parser.Parse(builder, nullptr, da, nullptr, DictEntry(dict, "DR"));
    // An unreadable DA leaves the caller's colour and count.
    ReadDAFillColor(*builder.GetImpl()->GetGState(), color, count);
  } catch (const Common::Exception&) {
    // An unreadable DA leaves the caller's colour and count.
  }
}

// ---- form fields ----

ParsedFieldDA::ParsedFieldDA(SDF::Obj* field) : mp_field(field) {}
// Defined here, where ElementBuilder is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
ParsedFieldDA::~ParsedFieldDA() = default;

SDF::Obj* ParsedFieldDA::FormResources(SDF::Obj* field) {
  SDF::Obj* f = Live(field);
  SDF::SDFDoc* doc = f ? f->GetDoc() : nullptr;
  SDF::Obj* root = doc ? doc->GetRoot() : nullptr;
  return DictEntry(DictEntry(root, "AcroForm"), "DR");
}

SDF::Obj* ParsedFieldDA::FieldResources(SDF::Obj* field) {
  SDF::Obj* f = Live(field);
  return f ? Live(FindInheritedFieldEntry(f, "DR")) : nullptr;
}

SDF::Obj* ParsedFieldDA::FindDA(SDF::Obj* field) {
  SDF::Obj* f = Live(field);
  if (!f) return nullptr;
  if (SDF::Obj* da = Live(FindInheritedFieldEntry(f, "DA"))) return da;
  SDF::SDFDoc* doc = f->GetDoc();
  SDF::Obj* root = doc ? doc->GetRoot() : nullptr;
  return DictEntry(DictEntry(root, "AcroForm"), "DA");
}

// The builder is stored last: if Parse throws, mp_builder stays null and the next request parses
// again instead of reading a half-filled state. A DA without Tf replaces the preset Helvetica with
// the parser's empty name.
void ParsedFieldDA::Ensure() {
  if (mp_builder) return;
  auto builder = std::make_unique<ElementBuilder>();
  builder->Reset();
  m_font_name = "Helvetica";
  m_font_found = false;
  if (SDF::Obj* da = FindDA(mp_field)) {
    SDF::Obj* f = Live(mp_field);
    DAParser parser(f ? f->GetDoc() : nullptr);
    parser.Parse(*builder, nullptr, da, FormResources(mp_field), FieldResources(mp_field));
    m_font_name = parser.m_font_name;
    m_font_found = parser.m_font_found;
  }
  mp_builder = std::move(builder);
}

GState* ParsedFieldDA::GetGState() {
  Ensure();
  return mp_builder->GetImpl()->GetGState();
}

std::string ParsedFieldDA::GetDAFontName() {
  Ensure();
  return m_font_name;
}

// The Tf name is a resource key such as F1, while the font under it may be called Times-Roman; the
// latter is returned. A dictionary that gives no valid Font counts as unresolved too.
std::string ParsedFieldDA::GetResolvedFontName(bool& unresolved) {
  Ensure();
  if (m_font_found) {
    const Font font = GetGState()->GetFont();
    if (font.IsValid()) {
      unresolved = false;
      return font.GetName();
    }
  }
  unresolved = true;
  return m_font_name;
}

namespace {

std::string DAText(SDF::Obj* da) {
  SDF::Obj* s = Live(da);
  if (!s || !s->IsString()) return {};
  return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size());
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

// The name after the first "/" and the number before "Tf", as written.
void WrittenFont(const std::string& text, std::string& name, double& size) {
  name.clear();
  size = 0;
  // In "0 g /Helv 12 Tf" the slash is at 4 and the name ends at 9, giving Helv. Tf is at 13;
  // stepping back over the space gives 12 and over the digits 10, so the size is read from "12".
  // Without Tf it stays 0.
  const size_t slash = text.find('/');
  if (slash != std::string::npos) {
    size_t end = slash + 1;
    while (end < text.size() && !IsSpace(text[end]) && !std::strchr("/[]()<>{}%", text[end])) ++end;
    name = text.substr(slash + 1, end - slash - 1);
  }
  const size_t tf = text.find("Tf");
  if (tf == std::string::npos) return;
  size_t end = tf;
  while (end > 0 && IsSpace(text[end - 1])) --end;
  size_t begin = end;
  while (begin > 0 && !IsSpace(text[begin - 1]) && !std::strchr("/[]()<>", text[begin - 1])) --begin;
  if (begin < end) size = std::atof(text.substr(begin, end - begin).c_str());
}

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !IsSpace(text[j])) ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

bool ParseNumber(const std::string& t, double& v) {
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  // The number must fill the whole token, and isfinite turns away the words inf and nan, which
  // strtod accepts.
  return end && *end == '\0' && !t.empty() && std::isfinite(v);
}

// Token by token; numbers within the tolerance.
bool SameDAText(const std::string& a, const std::string& b) {
  // Numbers are compared by value, so 12 equals 12.0, and other tokens by spelling; their order
  // and count must agree.
  const std::vector<std::string> ta = Tokens(a), tb = Tokens(b);
  if (ta.size() != tb.size()) return false;
  for (size_t i = 0; i < ta.size(); ++i) {
    double x, y;
    if (ParseNumber(ta[i], x) && ParseNumber(tb[i], y)) {
      if (std::fabs(x - y) > kTolerance) return false;
    } else if (ta[i] != tb[i]) {
      return false;
    }
  }
  return true;
}

bool SameColor(const ColorSpace& cs, const ColorPt& a, const ColorPt& b) {
  Int32 n = 1;
  try {
    n = cs.IsValid() ? cs.GetComponentNum() : 1;
  } catch (const Common::Exception&) {
    n = 1;
  }
  // Keeps the indices within components 0 to 3; a space that gives no count is compared by its
  // first component.
  n = std::max<Int32>(1, std::min<Int32>(n, 4));
  for (Int32 i = 0; i < n; ++i)
    if (std::fabs(a.Get(i) - b.Get(i)) > kTolerance) return false;
  return true;
}

}  // namespace

bool CompareDA(SDF::Obj* widget, SDF::Obj* other) {
  SDF::Obj* w = Live(widget);
  SDF::Obj* o = Live(other);
  SDF::Obj* w_da = w ? Live(FindInheritedFieldEntry(w, "DA")) : nullptr;
  SDF::Obj* o_da = DictEntry(o, "DA");
  // Two missing DAs are equal, a single missing one is a difference.
  if (!w_da || !o_da) return !w_da && !o_da;

  ParsedFieldDA parsed_w(w);
  bool unresolved = true;
  const std::string w_name = parsed_w.GetResolvedFontName(unresolved);
  std::string o_name;
  double o_size = 0;
  WrittenFont(DAText(o_da), o_name, o_size);
  // The parser makes the same replacement, so without it here two equal strings would seem to name
  // different fonts.
  if (o_name == "Helv") o_name = "Helvetica";
  // The same Tf name on both sides is the same font, whatever it resolves to.
  if (w_name != o_name && parsed_w.GetDAFontName() != o_name) {
    // If the widget's F1 is unresolved, Helvetica on the other side goes on to the size test,
    // while Times-Roman ends here.
    if (!unresolved) return false;
    if (o_name != "Helvetica") return false;
  }

  // Parsing the other side relies on its document for the form's resources; without one, the texts
  // themselves are compared.
  if (o->GetDoc()) {
    ParsedFieldDA parsed_o(o);
    GState* a = parsed_w.GetGState();
    GState* b = parsed_o.GetGState();
    if (std::fabs(a->GetFontSize() - o_size) > kTolerance) return false;
    if (a->GetTextRenderMode() != b->GetTextRenderMode()) return false;
    if (std::fabs(a->GetHorizontalScale() - b->GetHorizontalScale()) > kTolerance) return false;
    if (!SameColor(a->GetFillColorSpace(), a->GetFillColor(), b->GetFillColor())) return false;
    return SameColor(a->GetStrokeColorSpace(), a->GetStrokeColor(), b->GetStrokeColor());
  }
  return SameDAText(DAText(w_da), DAText(o_da));
}

}  // namespace PDF
}  // namespace zel
