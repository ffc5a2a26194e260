/*
 * Builds new values, stores them in dictionaries and arrays, and uses that to write page,
 * annotation and form XObject entries. The one-line Put, PushBack and Insert calls make an owned
 * ObjPtr and pass it to Store, Append or InsertAt, which check the container's kind, move the
 * value in and answer a raw pointer to it. The container owns that object, so a new array or
 * dictionary can be stored first and filled afterwards, as PutDomainAndRange does. The XFDF
 * setters sit on top of these calls and need a non-null annotation; those that compare or copy
 * their text directly need a non-null text too.
 */
#include "SDF/ObjPut.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "Common/UString.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

// `operation` is the public call's name, so the error names what the caller used and not this
// helper. Callers go on to use `dict` without another test, so they rely on
// IllegalFunctionException not returning.
void CheckDictLike(Obj* dict, const char* operation) {
  if (!dict || (!dict->IsDict() && !dict->IsStream())) Obj::IllegalFunctionException(dict, operation);
}

void CheckArray(Obj* array, const char* operation) {
  if (!array || !array->IsArray()) Obj::IllegalFunctionException(array, operation);
}

// Stores a new value; it is released when storing fails.
Obj* Store(Obj* dict, const Name& key, ObjPtr value, const char* operation) {
  CheckDictLike(dict, operation);
  // Put answers the position of the entry; its second member is the stored value, which now
  // belongs to the dictionary.
  return dict->Put(key, std::move(value))->second;
}

Obj* Append(Obj* array, ObjPtr value, const char* operation) {
  CheckArray(array, operation);
  return array->PushBack(std::move(value));
}

Obj* InsertAt(Obj* array, UInt32 pos, ObjPtr value, const char* operation) {
  CheckArray(array, operation);
  return array->Insert(pos, std::move(value));
}

// Reads the container at once, so callers must check its kind first. A container without a
// document gets a null object of its own.
ObjPtr NullFor(Obj* container) {
  SDFDoc* doc = container->GetDoc();
  return doc ? ObjPtr(doc->GetImpl().GetSharedNull()) : MakeObj<Null>();
}

// Elements keep the order of the list, which gives rectangles and matrices their meaning.
ObjPtr NewNumberArray(std::initializer_list<double> values) {
  ObjPtr arr = MakeObj<Array>(static_cast<UInt32>(values.size()));
  for (double v : values) arr->PushBackNew<Number>(v);
  return arr;
}

// Null, or text that does not begin with a number, reads as 0; what follows the number is ignored,
// so "12.5pt" gives 12.5.
double ReadNumber(const char* text) { return text ? std::strtod(text, nullptr) : 0.0; }

}  // namespace

Obj* PutName(Obj* dict, const Name& key, const char* value) {
  return Store(dict, key, MakeObj<Name>(value), "PutName");
}
Obj* PutName(Obj* dict, const Name& key, NameKey value) { return Store(dict, key, MakeObj<Name>(value), "PutName"); }
Obj* PutName(Obj* dict, const Name& key, const char* bytes, UInt32 length) {
  return Store(dict, key, ObjPtr(Name::FromString(bytes, length)), "PutName");
}
Obj* PutArray(Obj* dict, const Name& key) { return Store(dict, key, MakeObj<Array>(), "PutArray"); }
Obj* PutDict(Obj* dict, const Name& key) { return Store(dict, key, MakeObj<Dict>(), "PutDict"); }
Obj* PutBool(Obj* dict, const Name& key, bool value) { return Store(dict, key, MakeObj<Bool>(value), "PutBool"); }
Obj* PutTrue(Obj* dict, const Name& key) { return Store(dict, key, MakeObj<Bool>(true), "PutTrue"); }
Obj* PutNumber(Obj* dict, const Name& key, double value) {
  return Store(dict, key, MakeObj<Number>(value), "PutNumber");
}
Obj* PutString(Obj* dict, const Name& key, const char* text) {
  // A null text is stored as an empty string, so the key is present either way.
  return Store(dict, key, MakeObj<Str>(StringRef(text ? text : "")), "PutString");
}
Obj* PutString(Obj* dict, const Name& key, const Byte* bytes, UInt32 count) {
  return Store(dict, key, MakeObj<Str>(bytes, count), "PutString");
}
Obj* PutEmptyString(Obj* dict, const Name& key) { return Store(dict, key, MakeObj<Str>(), "PutEmptyString"); }
Obj* PutText(Obj* dict, const Name& key, const UString& text) {
  return Store(dict, key, MakeObj<Str>(text), "PutText");
}

Obj* PutNull(Obj* dict, const Name& key) {
  // Store checks again, but its argument is built first: without this check NullFor would read a
  // null `dict`.
  CheckDictLike(dict, "PutNull");
  return Store(dict, key, NullFor(dict), "PutNull");
}

Obj* Put(Obj* dict, const Name& key, const Obj* value) {
  CheckDictLike(dict, "Put");
  // Clone is called on `value` in the next step, so null has to be refused here.
  if (!value) Obj::IllegalFunctionException(value, "Put");
  return Store(dict, key, ObjPtr(value->Clone()), "Put");
}

Obj* PutRect(Obj* dict, const Name& key, double x1, double y1, double x2, double y2) {
  // Checked before the array is built, so a wrong container fails without making four numbers
  // first.
  CheckDictLike(dict, "PutRect");
  return Store(dict, key, NewNumberArray({x1, y1, x2, y2}), "PutRect");
}

Obj* PutRect(Obj* dict, const Name& key, const Common::Rect& rect) {
  double x1, y1, x2, y2;
  rect.Get(x1, y1, x2, y2);
  return PutRect(dict, key, x1, y1, x2, y2);
}

Obj* PutMatrix(Obj* dict, const Name& key, const Common::Matrix2D& m) {
  CheckDictLike(dict, "PutMatrix");
  // The order is that of a PDF matrix array: the four linear terms, then the horizontal and
  // vertical translation.
  return Store(dict, key, NewNumberArray({m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v}), "PutMatrix");
}

Obj* PushBackName(Obj* array, NameKey value) { return Append(array, MakeObj<Name>(value), "PushBackName"); }
Obj* PushBackName(Obj* array, const char* bytes, UInt32 length) {
  // Checked ahead of Append so that no name is made from the bytes for a container that cannot
  // take it.
  CheckArray(array, "PushBackName");
  return Append(array, ObjPtr(Name::FromString(bytes, length)), "PushBackName");
}
Obj* PushBackArray(Obj* array) { return Append(array, MakeObj<Array>(), "PushBackArray"); }
Obj* PushBackDict(Obj* array) { return Append(array, MakeObj<Dict>(), "PushBackDict"); }
Obj* PushBackBool(Obj* array, bool value) { return Append(array, MakeObj<Bool>(value), "PushBackBool"); }
Obj* PushBackNumber(Obj* array, double value) { return Append(array, MakeObj<Number>(value), "PushBackNumber"); }

void PutDomainAndRange(Obj* function, Int32 inputs, Int32 outputs) {
  Obj* domain = PutArray(function, "Domain");
  // Each pass adds one 0 1 pair: two inputs give [0 1 0 1], and zero or fewer leave the array
  // empty.
  for (Int32 i = 0; i < inputs; ++i) PushBackNumber(domain, 0), PushBackNumber(domain, 1);
  Obj* range = PutArray(function, "Range");
  // The number of pairs is either three or four: one output still gives [0 1 0 1 0 1], and five
  // outputs give four pairs.
  for (Int32 i = 0, n = outputs > 3 ? 4 : 3; i < n; ++i) PushBackNumber(range, 0), PushBackNumber(range, 1);
}
Obj* PushBackString(Obj* array, const Byte* bytes, UInt32 count) {
  return Append(array, MakeObj<Str>(bytes, count), "PushBackString");
}
Obj* PushBackText(Obj* array, const UString& text) { return Append(array, MakeObj<Str>(text), "PushBackText"); }
Obj* PushBackNull(Obj* array) {
  CheckArray(array, "PushBackNull");
  return Append(array, NullFor(array), "PushBackNull");
}
Obj* InsertArray(Obj* array, UInt32 pos) { return InsertAt(array, pos, MakeObj<Array>(), "InsertArray"); }
Obj* InsertNumber(Obj* array, UInt32 pos, double value) {
  return InsertAt(array, pos, MakeObj<Number>(value), "InsertNumber");
}

ObjPtr CreateRectArray(double x1, double y1, double x2, double y2) { return NewNumberArray({x1, y1, x2, y2}); }

Obj* ResolveIfArray(Obj* obj) {
  // A reference to a free object is turned away before its type is asked for; like null and
  // non-arrays, it gives null.
  if (!obj || (obj->IsIndirect() && obj->IsFree()) || !obj->IsArray()) return nullptr;
  return obj->Resolve(true);
}

void SetLengthEntry(Obj* stream, UInt64 length) {
  CheckDictLike(stream, "SetLengthEntry");
  Obj* current = stream->FindObj(Name("Length"));
  // Only a direct number is changed in place. An indirect one may be shared with other holders, so
  // it is left alone and this stream gets a number of its own. A direct value of another kind is
  // an error and is not overwritten.
  if (current && !current->IsIndirect()) {
    if (!current->IsNumber()) Obj::IllegalFunctionException(current, "SetNumber");
    current->SetNumber(static_cast<double>(length));
    return;
  }
  PutNumber(stream, "Length", static_cast<double>(length));
}

// Has no check of its own: `dict` must be non-null and support Find.
bool HasKey(Obj* dict, const char* key) { return dict->Find(Name(key)) != dict->DictEnd(); }

const Name* GetOnStateName(Obj* appearance) {
  if (!appearance || !IsValidDict(appearance)) return nullptr;
  Obj* normal = appearance->FindObj(Name("N"));
  if (!IsValidDict(normal)) return nullptr;
  for (auto it = normal->DictBegin(); it != normal->DictEnd(); ++it) {
    // The first other key in the map's own order wins, so with "Off" and "Yes" the answer is
    // "Yes". The pointer is the dictionary's own key and must not outlive that entry.
    if (std::strcmp(it->first->GetName(), "Off") != 0) return it->first;
  }
  return nullptr;
}

Int32 GetPageRotation(Obj* page) {
  std::set<const Obj*> seen;
  // The resolved object goes into `seen`, so a node reached through a reference and the same node
  // reached directly count as one. The walk ends at a repeated node or at a parent that is no
  // valid dictionary.
  for (Obj* node = page; IsValidDict(node) && seen.insert(node->Resolve()).second;
       node = node->FindObj(Name("Parent"))) {
    Obj* rotate = node->FindObj(Name("Rotate"));
    // The nearest numeric value wins; an entry of another kind is passed over and the search goes
    // on with the parent.
    if (rotate && rotate->IsNumber()) {
      const double v = rotate->GetNumber();
      // Written as a negated range so that NaN fails too. Values outside it could overflow the
      // Int32 cast below; they give 0 without asking the parent.
      if (!(v > -1e9 && v < 1e9)) return 0;
      // Integer division drops any part of a quarter turn: 100 counts as 90, and 450 gives 5 % 4 =
      // 1, again 90.
      const Int32 quarter = (static_cast<Int32>(v) / 90) % 4;
      // The remainder of a negative number is negative in C++, so 4 is added first: -90 gives -1,
      // then 3, then 270.
      return ((quarter + 4) % 4) * 90;
    }
  }
  return 0;
}

Obj* InitFormXObjectDict(Obj* dict, Obj* page, double w, double h) {
  return InitFormXObjectDict(dict, GetPageRotation(page), w, h);
}

Obj* InitFormXObjectDict(Obj* dict, Int32 r, double w, double h) {
  Common::Matrix2D m;
  double bw = w;
  double bh = h;
  switch (r) {
    case 90:
      m.Set(0, 1, -1, 0, h, 0);
      bw = h;
      bh = w;
      break;
    case 180:
      // A half turn sends (0, 0) to (w, h) and (w, h) to (0, 0), so the box keeps its width and
      // height.
      m.Set(-1, 0, 0, -1, w, h);
      break;
    case 270:
      m.Set(0, -1, 1, 0, 0, w);
      bw = h;
      bh = w;
      break;
    default:
      break;
  }
  Obj* matrix = PutMatrix(dict, "Matrix", m);
  PutNumber(dict, "FormType", 1);
  PutName(dict, "Type", "XObject");
  PutName(dict, "Subtype", "Form");
  PutRect(dict, "BBox", 0, 0, bw, bh);
  return matrix;
}

// ---- XFDF value setters ----

void SetXFDFAppearanceState(Obj* annot, const char* text) {
  // "_DEFAULT" stores nothing, and an "AS" entry already there stays as it is.
  if (std::strcmp(text, "_DEFAULT") != 0) PutName(annot, "AS", text);
}

void SetXFDFSymbol(Obj* annot, const char* text) {
  // The comparison is exact and case-sensitive; any text other than "paragraph" becomes "None".
  PutName(annot, "Sy", std::strcmp(text, "paragraph") == 0 ? "P" : "None");
}

// Gives the name one upper-case letter followed by lower-case ones: "group" and "GROUP" both
// become "Group".
void SetXFDFReplyType(Obj* annot, const char* text) {
  std::string t(text);
  for (std::size_t i = 0; i < t.size(); ++i) {
    // toupper and tolower are undefined for negative values, which a plain char may hold for bytes
    // above 127.
    const auto c = static_cast<unsigned char>(t[i]);
    t[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  PutName(annot, "RT", t.c_str());
}

namespace {
// True when `word` occurs in `text` where `fits` accepts its position.
template <typename Fits>
bool Occurs(const std::string& text, const char* word, Fits fits) {
  const std::size_t len = std::strlen(word);
  // Goes on from the next character after a rejected match, so a later occurrence that fits is
  // still found.
  for (std::size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
    if (fits(p, len)) return true;
  }
  return false;
}
}  // namespace

// Searches the whole text for each flag word and does not split it at commas. This works because
// the two words that also occur inside longer ones have position tests. "print,togglenoview" gives
// 4 + 256 = 260; a null text gives 0.
UInt32 ParseXFDFFlags(const char* text) {
  const std::string t(text ? text : "");
  auto anywhere = [](std::size_t, std::size_t) { return true; };
  // "togglenoview" contains "noview", so that word counts only at the start of the text or right
  // after a comma.
  auto at_start = [&](std::size_t p, std::size_t) { return p == 0 || t[p - 1] == ','; };
  // "lockedcontents" begins with "locked", so that word counts only at the end of the text or
  // right before a comma. "lockedcontents" alone gives 512, not 640.
  auto at_end = [&](std::size_t p, std::size_t len) { return p + len == t.size() || t[p + len] == ','; };
  UInt32 flags = 0;
  if (Occurs(t, "invisible", anywhere)) flags |= 1;
  if (Occurs(t, "hidden", anywhere)) flags |= 2;
  if (Occurs(t, "print", anywhere)) flags |= 4;
  if (Occurs(t, "nozoom", anywhere)) flags |= 8;
  if (Occurs(t, "norotate", anywhere)) flags |= 16;
  if (Occurs(t, "noview", at_start)) flags |= 32;
  if (Occurs(t, "readonly", anywhere)) flags |= 64;
  if (Occurs(t, "locked", at_end)) flags |= 128;
  if (Occurs(t, "togglenoview", anywhere)) flags |= 256;
  if (Occurs(t, "lockedcontents", anywhere)) flags |= 512;
  return flags;
}

void SetXFDFFlags(Obj* annot, const char* text) { PutNumber(annot, "F", ParseXFDFFlags(text)); }

void SetXFDFJustification(Obj* annot, const char* text) {
  // Stays 0 for any text that is not one of the four spellings below, "left" among them.
  double q = 0;
  if (!std::strcmp(text, "Right-justified") || !std::strcmp(text, "right")) {
    q = 2;
  } else if (!std::strcmp(text, "Centered") || !std::strcmp(text, "centered")) {
    q = 1;
  }
  PutNumber(annot, "Q", q);
}

// XFDF text "1" is stored as 0, and "5" as 4.
void SetXFDFPage(Obj* annot, const char* text) { PutNumber(annot, "Page", ReadNumber(text) - 1); }

void SetXFDFBorderIntensity(Obj* annot, const char* text) {
  Obj* be = annot->FindObj(Name("BE"));
  // Made only when absent, so other entries of an existing "BE" survive. If it is there but cannot
  // hold entries, PutNumber raises the error.
  if (!be) be = PutDict(annot, "BE");
  PutNumber(be, "I", ReadNumber(text));
}

namespace {
bool IsFreeText(Obj* annot) {
  Obj* subtype = annot->FindObj(Name("Subtype"));
  // A missing subtype, a reference to a free object and a value that is not a name all count as
  // not free text.
  if (!subtype || (subtype->IsIndirect() && subtype->IsFree()) || !subtype->IsName()) return false;
  return std::strcmp(subtype->GetName(), "FreeText") == 0;
}

// Index 0 is the head and 1 the tail. The two setters may come in either order: a tail set first
// creates the pair with "None" as head, and a later head call changes slot 0 only.
void SetLineEnding(Obj* annot, UInt32 index, const char* text) {
  Obj* le = annot->FindObj(Name("LE"));
  if (le) {
    if (!le->IsArray()) Obj::IllegalFunctionException(le, "GetAt");
    le->GetAt(index)->SetName(text);
    return;
  }
  Obj* arr = PutArray(annot, "LE");
  PushBackName(arr, index == 0 ? text : "None", static_cast<UInt32>(std::strlen(index == 0 ? text : "None")));
  PushBackName(arr, index == 1 ? text : "None", static_cast<UInt32>(std::strlen(index == 1 ? text : "None")));
}

// Works like SetLineEnding, with 0 for the part not set yet: x "5" followed by y "-3" gives [5 0]
// and then [5 -3].
void SetCaptionOffset(Obj* annot, UInt32 index, const char* text) {
  Obj* co = annot->FindObj(Name("CO"));
  if (!co) {
    co = PutArray(annot, "CO");
    PushBackNumber(co, 0);
    PushBackNumber(co, 0);
  }
  if (!co->IsArray()) Obj::IllegalFunctionException(co, "GetAt");
  co->GetAt(index)->SetNumber(ReadNumber(text));
}
}  // namespace

void SetXFDFHeadLineEnding(Obj* annot, const char* text) {
  // Free text annotations hold one name under "LE", not a pair, so the head text is stored
  // directly.
  if (IsFreeText(annot)) {
    PutName(annot, "LE", text);
    return;
  }
  SetLineEnding(annot, 0, text);
}

void SetXFDFTailLineEnding(Obj* annot, const char* text) {
  // The single name of a free text annotation is taken by the head ending, so its tail text is
  // dropped.
  if (!IsFreeText(annot)) SetLineEnding(annot, 1, text);
}

void SetXFDFCaptionOffsetX(Obj* annot, const char* text) { SetCaptionOffset(annot, 0, text); }
void SetXFDFCaptionOffsetY(Obj* annot, const char* text) { SetCaptionOffset(annot, 1, text); }

}  // namespace SDF
}  // namespace zel
