/*
 * Reads single PDF objects and answers small questions about them: their text, whether they are
 * empty, and whether two of them agree. Arguments are generally resolved first and then checked
 * for their type, so an unexpected type ends in a default value or false. The text functions build
 * on one another, ObjectToEscapedText on StringToEscapedText and IsEmptyString on StringToUString.
 * Numeric comparisons allow a small tolerance, and no state is kept.
 */
#include "PDF/Forms/MergeValues.h"

#include <cmath>
#include <cstring>

#include "Common/ColorPt.h"
#include "Common/XMLUtils.h"
#include "PDF/ColorSpace.h"
#include "PDF/Field.h"
#include "SDF/ObjCompare.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

bool NameIs(Obj* obj, const char* text) { return obj && obj->IsName() && std::strcmp(obj->GetName(), text) == 0; }

}  // namespace

std::string ObjectToUTF8(Obj* obj) {
  obj = UsableResolved(obj);
  if (!obj) return std::string();
  if (obj->IsString()) return obj->GetAsPDFText();
  if (obj->IsName()) return obj->GetName();
  return std::string();
}

bool AnnotationValueNameEqual(Obj* a, Obj* b) {
  if (!a || !b) return !a && !b;
  // A name and a string with the same text are equal here although their object types differ; a
  // number matches nothing, not even itself.
  if (!(a->IsName() || a->IsString()) || !(b->IsName() || b->IsString())) return false;
  return ObjectToUTF8(a) == ObjectToUTF8(b);
}

std::string StringToEscapedText(Obj* obj) {
  obj = UsableResolved(obj);
  if (!obj || !obj->IsString()) return std::string();
  UString text;
  obj->GetAsPDFText(text);
  return XmlEscapeUString(text);
}

std::string ObjectToEscapedText(Obj* obj) {
  obj = UsableResolved(obj);
  if (obj && obj->IsName()) return obj->GetName();
  return StringToEscapedText(obj);
}

UString StringToUString(Obj* obj) {
  UString text;
  obj = UsableResolved(obj);
  if (obj && obj->IsString()) obj->GetAsPDFText(text);
  return text;
}

UString GetPDFXVersionText(Obj* dict) { return StringToUString(UsableEntry(dict, "GTS_PDFXVersion")); }

bool IsEmptyString(Obj* obj) {
  obj = UsableResolved(obj);
  return obj && obj->IsString() && StringToUString(obj).Empty();
}

bool IsEmptyArray(Obj* obj) {
  obj = UsableResolved(obj);
  return obj && obj->IsArray() && obj->Size() == 0;
}

bool IsEmptyValue(Obj* obj) {
  obj = UsableResolved(obj);
  if (!obj) return false;
  if (obj->IsName()) return obj->GetName()[0] == '\0';
  // A number, a boolean or a dictionary is never empty, whatever it holds.
  return IsEmptyString(obj) || IsEmptyArray(obj);
}

UInt32 RoundedNumber(Obj* obj) {
  obj = UsableResolved(obj);
  if (!obj || !obj->IsNumber()) return 0;
  // Halves go up, so 2.5 gives 3. The negated test below sends NaN as well as negatives to 0, and
  // the upper clamp keeps the cast within range.
  const double v = std::trunc(obj->GetNumber() + 0.5);
  if (!(v > 0)) return 0;
  return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UInt32>(v);
}

std::pair<double, double> RectOffset(Obj* a, Obj* b) {
  Obj* ra = UsableEntry(a, "Rect");
  Obj* rb = UsableEntry(b, "Rect");
  if (!ra || !rb || !ra->IsArray() || !rb->IsArray()) return {0, 0};
  auto at = [](Obj* r, UInt32 i) {
    // A short array or a value that is no number counts as 0 for that coordinate. Corners (10, 20)
    // in a and (15, 18) in b give (5, -2).
    Obj* v = r->Size() > i ? UsableResolved(r->GetAt(i)) : nullptr;
    return v && v->IsNumber() ? v->GetNumber() : 0.0;
  };
  return {at(rb, 0) - at(ra, 0), at(rb, 1) - at(ra, 1)};
}

bool IsZeroRectDifferences(Obj* obj) {
  obj = UsableResolved(obj);
  if (!obj || !obj->IsArray() || obj->Size() != 4) return false;
  for (UInt32 i = 0; i < 4; ++i) {
    Obj* v = UsableResolved(obj->GetAt(i));
    // The negated less-than makes NaN fail too.
    if (!v || !v->IsNumber() || !(std::fabs(v->GetNumber()) < 1e-6)) return false;
  }
  return true;
}

std::string BorderStyleLetter(Obj* bs) {
  Obj* s = UsableEntry(bs, "S");
  if (s && s->IsName()) {
    for (const char* letter : {"B", "I", "U", "D"})
      if (std::strcmp(s->GetName(), letter) == 0) return letter;
  }
  return "S";
}

bool IsSolidBorderStyle(Obj* obj) {
  obj = UsableResolved(obj);
  if (!obj || !obj->IsDict()) return false;
  Obj* s = UsableEntry(obj, "S");
  // A dictionary without S is solid, while a missing dictionary is not.
  if (!s) return true;
  return NameIs(s, "S");
}

bool IsDefaultBorderArray(Obj* obj) {
  obj = UsableResolved(obj);
  if (!obj || !obj->IsArray() || obj->Size() != 3) return false;
  for (UInt32 i = 0; i < 3; ++i) {
    Obj* v = UsableResolved(obj->GetAt(i));
    if (!v || !v->IsNumber()) return false;
  }
  // The loop has shown that all three elements are numbers, so the result can be used without a
  // null test. Only the width is compared, and an array with a dash pattern as fourth element has
  // already failed on its size.
  return UsableResolved(obj->GetAt(2))->GetNumber() == 1;
}

bool BorderWidthsAgree(Obj* border, Obj* bs) {
  Obj* w = UsableEntry(bs, "W");
  const double w1 = w && w->IsNumber() ? w->GetNumber() : 1.0;
  Obj* s = UsableEntry(bs, "S");
  // Only the first letter of S is looked at; a style starting with another letter disagrees
  // whatever the widths are.
  if (s && s->IsName() && s->GetName()[0] != 'S') return false;
  // The width defaults to 1 on both sides, so a missing border array and a style without W agree.
  double w2 = 1.0;
  border = UsableResolved(border);
  if (border && border->IsArray() && border->Size() >= 3) {
    Obj* v = UsableResolved(border->GetAt(2));
    if (v && v->IsNumber()) w2 = v->GetNumber();
  }
  return std::fabs(w1 - w2) < 1e-6;
}

bool AreLineEndingsNone(Obj* obj) {
  obj = UsableResolved(obj);
  // An absent value does not count as None, and an array needs None in both of its first two
  // places.
  if (!obj) return false;
  if (obj->IsName()) return NameIs(obj, "None");
  if (obj->IsArray() && obj->Size() >= 2 && NameIs(UsableResolved(obj->GetAt(0)), "None"))
    return NameIs(UsableResolved(obj->GetAt(1)), "None");
  return false;
}

bool HasLineEndings(Obj* annot, Int32 type) {
  if (type == 3 || type == 7) return true;
  if (type == 2) return NameIs(UsableEntry(annot, "IT"), "FreeTextCallout");
  return false;
}

bool MergeDeepEqual(Obj* a, Obj* b) {
  // Two absent objects are equal, one absent and one present are not; the deep comparison sees
  // only present ones.
  if (!a || !b) return a == b;
  SDF::DeepCompareOptions o;
  o.tolerance = 0.006;
  return a->IsDeepEqual(b, &o);
}

std::string ComparableEscapedText(const UString& text) {
  const std::string utf8 = text.ConvertToUtf8();
  std::string out;
  out.reserve(utf8.size());
  // Working byte by byte suits UTF-8, as ASCII values never occur inside a multi-byte sequence.
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += (i + 1 < utf8.size() && utf8[i + 1] == '\n') ? "&#13;" : "\n"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

bool ColorMatchesRGB(const ColorPt& color, const ColorSpace& space, const ColorPt& rgb) {
  ColorPt out(0, 0, 0);
  // For a space without components the conversion is skipped, and black is compared with rgb.
  if (space.GetComponentNum() > 0) space.Convert2RGB(color, out);
  for (Int32 i = 0; i < 3; ++i)
    if (!(std::fabs(out[i] - rgb[i]) < 0.006)) return false;
  return true;
}

}  // namespace PDF
}  // namespace zel
