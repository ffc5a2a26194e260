/*
 * Reads and edits interactive form fields held as dictionaries linked by Parent, and answers
 * questions about their widgets. Most reads go through FindInheritableAttribute, which climbs the
 * Parent chain and reports which node held the value. The node that carries T is treated as the
 * field proper; nodes below it without T are its widgets. SetFlag and SetValue therefore erase the
 * entry on those lower nodes before writing it on the T node, so that a stale local copy cannot
 * shadow the new one. GetValue gives values waiting in the document's XFA table priority over V,
 * and SetValue calls ApplyXFAValues before it compares or writes. Climbs keep a record of the
 * nodes met, because a damaged file may link Parent in a circle.
 */
#include "PDF/Field.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/DAParser.h"
#include "PDF/FieldTree.h"
#include "PDF/FieldTypeException.h"
#include "PDF/Forms/WidgetStates.h"
#include "SDF/ObjCompare.h"
#include "SDF/Objects.h"
#include "SDF/PredefinedNames.h"
#include "SDF/SDFDoc.h"
#include "SDF/SignatureManager.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

constexpr const char* kFile = "PDF/Field";

// An entry that counts as present: not a null object, not a free reference.
Obj* Entry(Obj* dict, const SDF::Name& key) {
  if (!IsUsableObj(dict) || !dict->IsDict()) return nullptr;
  Obj* v = dict->FindObj(key);
  if (!IsUsableObj(v) || v->IsNull()) return nullptr;
  return v;
}

Obj* Entry(Obj* dict, const char* key) {
  if (!IsUsableObj(dict) || !dict->IsDict()) return nullptr;
  return Entry(dict, SDF::Name(key));
}

Obj* DictEntry(Obj* dict, const char* key) {
  Obj* v = Entry(dict, key);
  return v && v->IsDict() ? v : nullptr;
}

// Loop checks compare nodes by this pointer rather than by the object through which each node was
// reached.
const Obj* Identity(Obj* obj) { return obj->Resolve(true); }

// The dictionary's Parent, or a missing-key failure like the object model's.
Obj* RequiredParent(Obj* node) {
  // SetFlag, SetValue and GetOpt climb until they meet a T. This throw ends the climb at a root
  // without one, where they would otherwise go on with a null node.
  Obj* p = DictEntry(node, "Parent");
  if (!p)
    throw Common::Exception("false", __LINE__, __FILE__, "Get",
                            "The dictionary does not contain required key: Parent");
  return p;
}

// Anything but a usable string gives empty text, so callers can pass the result of Entry without
// testing it for null.
UString TextOf(Obj* obj) {
  UString out;
  if (IsUsableObj(obj) && obj->IsString()) obj->GetAsPDFText(out);
  return out;
}

// The Ff bit of each flag, and whether the flag reads the bit inverted.
struct FlagBit {
  Int32 bit;
  bool inverted;
};
// Indexed by the flag number, so the order must match the Field flag enumeration; bits count from
// 0. Entry 5 is bit 14 inverted: with Ff 16384 (1 << 14) that flag reads false, and with Ff 0 it
// reads true.
constexpr FlagBit kFlagBits[] = {{0, false},  {1, false},  {2, false},  {16, false}, {15, false},
                                 {14, true},  {25, false}, {12, false}, {13, false}, {20, false},
                                 {22, false}, {23, false}, {24, false}, {25, false}, {17, false},
                                 {18, false}, {19, false}, {21, false}, {26, false}};
constexpr Int32 kFlagCount = sizeof(kFlagBits) / sizeof(kFlagBits[0]);

// The inherited Ff as its 32 flag bits; false when no numeric Ff is found.
// A negative value keeps its two's-complement bits (writers that store bit
// 32 as a sign); a value beyond the 64-bit range, or not finite, holds no
// usable bits and reads as 0.
bool ReadFfBits(Obj* node, Int64& bits) {
  Obj* holder = node;
  Obj* ff = FindInheritableAttribute(holder, "Ff");
  if (!ff || !ff->IsNumber()) return false;
  const double v = ff->GetNumber();
  // The range test comes first because casting an out-of-range double to an integer is undefined;
  // a NaN fails both comparisons and also gives 0.
  const bool in_range = v > -9223372036854775808.0 && v < 9223372036854775808.0;
  // The step through UInt32 drops the sign extension: -2147483648 becomes 2147483648, which is bit
  // 31 alone, and -1 becomes all 32 bits set.
  bits = in_range ? static_cast<Int64>(static_cast<UInt32>(static_cast<Int64>(v))) : 0;
  return true;
}

// A missing or non-numeric Ff reads as 0, since ReadFfBits leaves bits untouched when it fails.
// Callers that must tell "no Ff" from "Ff 0" use ReadFfBits itself.
Int64 InheritedFf(Obj* node) {
  Int64 bits = 0;
  ReadFfBits(node, bits);
  return bits;
}

bool ValidActual(const Field& actual) {
  return actual.GetSDFObj() && IsUsableObj(actual.GetSDFObj()) && actual.IsValid();
}

// Streams are read whole, as a PDF text string.
UString StreamText(Obj* stream) {
  std::string bytes;
  Filters::Filter::Ptr f = stream->GetDecodedStream();
  if (!f) return UString();
  Filters::FilterReader reader(*f);
  char buf[1024];
  while (true) {
    const std::size_t n = reader.Read(buf, sizeof buf);
    bytes.append(buf, n);
    // A read shorter than the buffer marks the end. 2500 bytes arrive as 1024, 1024 and 452;
    // exactly 1024 bytes need a second read that returns 0.
    if (n < sizeof buf) break;
  }
  SDF::Str s{StringRef(bytes)};
  UString out;
  s.GetAsPDFText(out);
  return out;
}

// With strings_count a zero-length string is as good as no value, which suits text and choice
// fields; button fields pass false.
bool IsEmptyValue(Obj* v, bool strings_count) {
  if (!v || v->IsNull()) return true;
  return strings_count && v->IsString() && v->Size() == 0;
}

}  // namespace

// Null and freed indirect objects are both unusable, so this test comes before other calls on an
// object taken from the file.
bool IsUsableObj(const Obj* obj) noexcept { return obj && !(obj->IsIndirect() && obj->IsFree()); }

Obj* UsableResolved(Obj* obj) {
  if (!IsUsableObj(obj)) return nullptr;
  obj = obj->Resolve();
  // The check is repeated after resolving because the target can be free or null even when the
  // reference to it was usable.
  return IsUsableObj(obj) && !obj->IsNull() ? obj : nullptr;
}

// Unlike Entry, this resolves both the dictionary and the value found, so the caller gets the
// target object.
Obj* UsableEntry(Obj* dict, const char* key) {
  dict = UsableResolved(dict);
  if (!dict || !dict->IsDict()) return nullptr;
  return UsableResolved(dict->FindObj(key));
}

// The nearest node wins. On success node is moved to the dictionary that holds the value; on
// failure it stays as it was. Callers that want to keep their starting point pass a local copy. A
// null node throws, while an unusable one or one that is no dictionary gives null.
Obj* FindInheritableAttribute(Obj*& node, const char* key) {
  if (!node)
    throw Common::Exception("node", __LINE__, kFile, "FindInheritableAttribute", "Field is not valid.");
  const SDF::Name wanted(key);
  const SDF::Name parent(SDF::kNameParent);
  // The nodes met so far: the first few in place (chains are short), the
  // rest in a set; a node met again or an over-long chain ends the walk.
  constexpr size_t kInPlace = 16;
  const Obj* near[kInPlace];
  size_t count = 0;
  std::set<const Obj*> far;
  Obj* cur = node;
  while (IsUsableObj(cur) && cur->IsDict()) {
    const Obj* id = Identity(cur);
    const size_t in_place = std::min(count, kInPlace);
    // Only the slots already filled are compared, since near is not initialised.
    for (size_t i = 0; i < in_place; ++i)
      if (near[i] == id) return nullptr;
    if (count < kInPlace) near[count] = id;
    else if (!far.insert(id).second) return nullptr;
    // count goes up for each node visited, so a chain of distinct nodes also ends once it passes
    // kMaxFieldChain.
    if (++count > kMaxFieldChain) return nullptr;
    if (Obj* v = Entry(cur, wanted)) {
      node = cur;
      return v;
    }
    cur = Entry(cur, parent);
  }
  return nullptr;
}

// A node with its own T stands for itself; otherwise its direct Parent is taken, one step only and
// without checking that the parent has a T. With neither, the result is an empty Field, which
// callers must test before use.
Field GetActualField(const Field& field) {
  Obj* node = field.GetSDFObj();
  if (!IsUsableObj(node) || !node->IsDict()) return Field();
  if (Entry(node, "T")) return field;
  if (Obj* parent = DictEntry(node, "Parent")) return Field(parent);
  return Field();
}

// A field is valid when an FT can be found on it or above it; T plays no part. Without the null
// test FindInheritableAttribute would throw for an empty Field.
bool Field::IsValid() const {
  if (!IsUsableObj(mp_node) || !mp_node->IsDict()) return false;
  Obj* holder = mp_node;
  return FindInheritableAttribute(holder, "FT") != nullptr;
}

// Throws when no FT is found, so code that may hold a plain widget calls IsValid first. An FT that
// is not a name, or is an unknown one, gives e_other.
Field::Type Field::GetType() const {
  Obj* holder = mp_node;
  Obj* ft = mp_node ? FindInheritableAttribute(holder, "FT") : nullptr;
  if (!ft)
    throw FieldTypeException("o != NULL", __LINE__, kFile, "GetType", "Required field attribute (/FT) not found");
  if (!ft->IsName()) return e_other;
  const char* n = ft->GetName();
  if (std::strcmp(n, "Btn") == 0) {
    const Int64 ff = InheritedFf(mp_node);
    // Bit 16 is tested before bit 15, so it wins when both are set: Ff 98304 (65536 + 32768) is a
    // button, Ff 32768 a radio, and Ff 0 a check box.
    if (ff & (1 << 16)) return e_button;
    if (ff & (1 << 15)) return e_radio;
    return e_check;
  }
  if (std::strcmp(n, "Tx") == 0) return e_text;
  if (std::strcmp(n, "Ch") == 0) return e_choice;
  if (std::strcmp(n, "Sig") == 0) return e_signature;
  return e_other;
}

bool Field::GetFlag(Int32 flag) const {
  const Field actual = GetActualField(*this);
  if (!ValidActual(actual))
    throw Common::Exception("actual_field.IsValid()", __LINE__, kFile, "GetFlag",
                            "GetFlag cannot be called on an invalid field.");
  // An unknown flag number reads as false here and is ignored by SetFlag, but the validity check
  // above throws first.
  if (flag < 0 || flag >= kFlagCount) return false;
  const FlagBit fb = kFlagBits[flag];
  // One look-up serves both questions: is there an Ff, and what it holds.
  Int64 bits = 0;
  // With no Ff the bit counts as clear, so an inverted flag reads true.
  if (!ReadFfBits(actual.GetSDFObj(), bits)) return fb.inverted;
  const bool set = (bits >> fb.bit) & 1;
  return fb.inverted ? !set : set;
}

void Field::SetFlag(Int32 flag, bool value) {
  const Field actual = GetActualField(*this);
  if (!ValidActual(actual))
    throw Common::Exception("actual_field.IsValid()", __LINE__, kFile, "SetFlag",
                            "SetFlag cannot be called on an invalid field.");
  if (flag < 0 || flag >= kFlagCount) return;
  const FlagBit fb = kFlagBits[flag];
  if (fb.inverted) value = !value;
  // Starting from the inherited bits keeps the other flags when Ff moves to the T node: an
  // ancestor's 4096 with flag 0 switched on is stored as 4097. The read must precede the loop
  // below, which may erase the very Ff it comes from.
  Int64 ff = InheritedFf(actual.GetSDFObj());
  if (value)
    ff |= (Int64(1) << fb.bit);
  else
    ff &= ~(Int64(1) << fb.bit);
  std::set<const Obj*> visited;
  Obj* node = mp_node;
  while (!Entry(node, "T")) {
    if (!visited.insert(Identity(node)).second || visited.size() > kMaxFieldChain)
      throw Common::Exception("false", __LINE__, kFile, "SetFlag", "Field Parent chain loops");
    node->Erase("Ff");
    node = RequiredParent(node);
  }
  // Ff is written on the T node even if it came from an ancestor, so sibling fields under that
  // ancestor keep their own reading. A double holds all 32 bits exactly.
  node->PutNew<SDF::Number>("Ff", static_cast<double>(ff));
}

// Names are joined from the leaf upward by putting each ancestor's T in front: T "b" under T "a"
// gives "a.b". Nodes without T add nothing.
UString Field::GetFullName() const {
  if (!IsUsableObj(mp_node)) return UString();
  Obj* holder = mp_node;
  Obj* t = FindInheritableAttribute(holder, "T");
  if (!t) return UString();
  std::set<const Obj*> used;
  used.insert(Identity(t));
  UString name = TextOf(t);
  while (true) {
    Obj* parent = DictEntry(holder, "Parent");
    if (!parent) break;
    // The lookup moves holder to the node that held the T, so the next round starts at that node's
    // Parent and does not count a name twice.
    holder = parent;
    Obj* next = FindInheritableAttribute(holder, "T");
    // The T objects themselves are remembered, so a circular chain ends when a name comes round
    // again, and the part built so far is returned.
    if (!next || !used.insert(Identity(next)).second || used.size() > kMaxFieldChain) break;
    UString joined = TextOf(next);
    joined.Append(UString(StringRef(".")));
    joined.Append(name);
    name = joined;
  }
  return name;
}

Int32 Field::GetJustification() const {
  Obj* holder = mp_node;
  Obj* q = mp_node ? FindInheritableAttribute(holder, "Q") : nullptr;
  if (!q || !q->IsNumber() || !std::isfinite(q->GetNumber())) return 0;
  const double v = std::trunc(q->GetNumber());
  // Fractions are cut first, so 2.9 gives 2; anything other than 1 or 2, such as 3 or -1, falls
  // back to 0.
  return v == 1 ? 1 : v == 2 ? 2 : 0;
}

// Looks on the field node, then on its first kid, then up the parents. With 5 on the first kid and
// 10 on an ancestor the result is 5. -1 stands for no usable limit.
Int32 Field::GetMaxLen() const {
  const Field actual = GetActualField(*this);
  Obj* node = actual.GetSDFObj();
  if (!node) return -1;
  Obj* v = Entry(node, "MaxLen");
  if (!v) {
    Obj* kids = Entry(node, "Kids");
    if (kids && kids->IsArray() && kids->Size() > 0) {
      Obj* first = kids->GetAt(0);
      if (IsUsableObj(first) && first->IsDict()) v = Entry(first, "MaxLen");
    }
  }
  if (!v) {
    Obj* holder = node;
    v = FindInheritableAttribute(holder, "MaxLen");
  }
  if (!v || !v->IsNumber() || !std::isfinite(v->GetNumber())) return -1;
  // Fractions are cut and large values capped before the cast, because converting a double outside
  // the Int32 range is undefined.
  const double d = std::trunc(v->GetNumber());
  if (d > 2147483647.0) return 2147483647;
  if (d < -2147483648.0) return -1;
  return static_cast<Int32>(d);
}

bool HaveSameMaxLen(const Field& a, const Field& b) { return a.GetMaxLen() == b.GetMaxLen(); }

Obj* Field::FindDA() const {
  Obj* da = ParsedFieldDA::FindDA(mp_node);
  return da && da->IsString() ? da : nullptr;
}

// Validity is judged on the actual field, but the search starts at this node, so a DV on a widget
// comes before its parent's.
Obj* Field::GetDefaultValue() const {
  const Field actual = GetActualField(*this);
  if (!ValidActual(actual)) return nullptr;
  Obj* holder = mp_node;
  return FindInheritableAttribute(holder, "DV");
}

// Opt is read from the T node alone, not from ancestors above it. A circular chain gives null,
// whereas a chain that ends without a T throws through RequiredParent.
Obj* Field::GetOpt() const {
  std::set<const Obj*> visited;
  Obj* node = mp_node;
  if (!IsUsableObj(node) || !node->IsDict()) return nullptr;
  while (!Entry(node, "T")) {
    if (!visited.insert(Identity(node)).second || visited.size() > kMaxFieldChain) return nullptr;
    node = RequiredParent(node);
  }
  Obj* opt = Entry(node, "Opt");
  if (!opt) return nullptr;
  if (!opt->IsArray()) {
    Common::OnSoftAssertion("node->IsArray()", __LINE__, kFile, "GetOpt", "Optional Opt object is not an array");
    return nullptr;
  }
  return opt;
}

// The nearest node with an action for this very trigger wins; a node whose AA lacks that key does
// not stop the climb.
Obj* Field::GetTriggerAction(Int32 trigger) const {
  std::set<const Obj*> visited;
  Obj* node = mp_node;
  while (IsUsableObj(node) && node->IsDict()) {
    if (!visited.insert(Identity(node)).second || visited.size() > kMaxFieldChain) return nullptr;
    if (Obj* a = PDF::GetTriggerAction(node, trigger)) return a;
    node = Entry(node, "Parent");
  }
  return nullptr;
}

// ---- options ----

namespace {

// Element 0 and 1 of a pair (null when the element is no pair).
bool PairOf(Obj* e, Obj*& exp, Obj*& disp) {
  if (!IsUsableObj(e) || !e->IsArray() || e->Size() < 2) return false;
  exp = e->GetAt(0);
  disp = e->GetAt(1);
  return true;
}

bool SameBytes(Obj* a, Obj* b) {
  // The size test guards memcmp, which must not be given a null buffer even for zero bytes.
  return IsUsableObj(a) && IsUsableObj(b) && a->IsString() && b->IsString() && a->Size() == b->Size() &&
         (a->Size() == 0 || std::memcmp(a->GetBuffer(), b->GetBuffer(), a->Size()) == 0);
}

}  // namespace

// Empty text comes back both when nothing matches and when the match is a plain string, which has
// no separate export value. Given the pair [(2) (Two)], "Two" returns "2".
UString ExportValueOf(const Field& field, const UString& display) {
  Obj* opt = field.GetOpt();
  if (!opt) return UString();
  for (UInt32 i = 0; i < opt->Size(); ++i) {
    Obj* e = opt->GetAt(i);
    Obj *exp = nullptr, *disp = nullptr;
    if (IsUsableObj(e) && e->IsString()) {
      if (TextOf(e) == display) return UString();
    } else if (PairOf(e, exp, disp) && TextOf(disp) == display) {
      return TextOf(exp);
    }
  }
  return UString();
}

// The reverse of ExportValueOf, except that it falls back to the value itself, so the caller has
// something to show. It compares decoded text, while DisplayTextOfValue compares raw bytes.
UString DisplayTextOf(const Field& field, const UString& value) {
  Obj* opt = field.GetOpt();
  if (!opt) return value;
  for (UInt32 i = 0; i < opt->Size(); ++i) {
    Obj* e = opt->GetAt(i);
    Obj *exp = nullptr, *disp = nullptr;
    if (IsUsableObj(e) && e->IsString()) {
      if (TextOf(e) == value) return value;
    } else if (PairOf(e, exp, disp) && TextOf(exp) == value) {
      return TextOf(disp);
    }
  }
  return value;
}

// The first option with identical bytes decides: value (2) with options [(1) (One)] and [(2)
// (Two)] gives "Two". Text that is equal but encoded differently does not match, and the value's
// own text is then returned.
UString DisplayTextOfValue(Obj* value, Obj* opt) {
  if (!IsUsableObj(value) || !value->IsString()) return UString();
  if (IsUsableObj(opt) && opt->IsArray()) {
    for (UInt32 i = 0; i < opt->Size(); ++i) {
      Obj* e = opt->GetAt(i);
      Obj *exp = nullptr, *disp = nullptr;
      if (IsUsableObj(e) && e->IsString()) {
        if (SameBytes(e, value)) return TextOf(value);
      } else if (PairOf(e, exp, disp) && SameBytes(exp, value) && IsUsableObj(disp) && disp->IsString()) {
        return TextOf(disp);
      }
    }
  }
  return TextOf(value);
}

Int32 OptionIndexOf(Obj* value, Obj* opt) {
  if (!IsUsableObj(value) || !value->IsString() || !IsUsableObj(opt) || !opt->IsArray()) return -1;
  const UInt32 n = opt->Size();
  // The upper bound keeps the index within Int32, so the casts below cannot turn negative and be
  // mistaken for the -1 of "not found".
  for (UInt32 i = 0; i < n && i < 0x7FFFFFFF; ++i) {
    Obj* e = opt->GetAt(i);
    Obj *exp = nullptr, *disp = nullptr;
    if (IsUsableObj(e) && e->IsString()) {
      if (SameBytes(e, value)) return static_cast<Int32>(i);
    } else if (PairOf(e, exp, disp) && SameBytes(disp, value)) {
      return static_cast<Int32>(i);
    }
  }
  return -1;
}

// ---- actions ----

const char* TriggerKeyName(Int32 trigger) noexcept {
  // The position is the trigger number. 12 and 16 share the key C: in a page's AA it means close,
  // in a field's AA calculate, so the dictionary at hand gives it its meaning.
  static const char* const kKeys[] = {"A",  "E",  "X",  "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI",
                                      "O",  "C",  "K",  "F", "V", "C",  "WC", "WS", "DS", "WP", "DP"};
  if (trigger < 0 || trigger > 21) return "";
  return kKeys[trigger];
}

Obj* GetTriggerAction(Obj* dict, Int32 trigger) {
  if (!IsUsableObj(dict) || !dict->IsDict()) return nullptr;
  // Trigger 0 is the A entry of the dictionary itself; the others live in its AA dictionary, so
  // trigger 15 reads V inside AA.
  if (trigger == 0) return Entry(dict, "A");
  Obj* aa = Entry(dict, "AA");
  if (!aa || !aa->IsDict()) return nullptr;
  const char* key = TriggerKeyName(trigger);
  if (!*key) return nullptr;
  return Entry(aa, key);
}

// ---- MK ----

Obj* GetMKDict(Obj* annot, bool create) {
  if (!IsUsableObj(annot) || !annot->IsDict())
    throw Common::Exception("an_obj && an_obj->IsDict()", __LINE__, "PDF/Annots/AnnotsUtil", "GetMKDict",
                            "operation on invalid object");
  Obj* mk = annot->FindObj("MK");
  if (IsUsableObj(mk) && mk->IsDict()) return mk;
  // Without create the caller gets whatever was found, which may be null or no dictionary, and
  // must test it. With create an MK of the wrong type is replaced by a new dictionary.
  if (!create) return mk;
  mk = annot->PutNew<SDF::Dict>("MK");
  if (!mk || !mk->IsDict())
    throw Common::Exception("mk && mk->IsDict()", __LINE__, "PDF/Annots/AnnotsUtil", "GetMKDict",
                            "could not create a field inside annotation dictionary");
  return mk;
}

// Components that are missing or not finite numbers stay 0, and any past the fourth are ignored.
// [1 0 0] gives (1, 0, 0, 0), so GetMKNumber is needed to learn that only three were present.
ColorPt GetMKColor(Obj* annot, const char* key) {
  ColorPt c(0, 0, 0, 0);
  Obj* mk = DictEntry(annot, "MK");
  Obj* arr = Entry(mk, key);
  if (!arr || !arr->IsArray()) return c;
  const UInt32 n = arr->Size() < 4 ? arr->Size() : 4;
  for (UInt32 i = 0; i < n; ++i) {
    Obj* v = arr->GetAt(i);
    if (Obj::IsNumber(v) && std::isfinite(v->GetNumber())) c.Set(static_cast<Int32>(i), v->GetNumber());
  }
  return c;
}

Int32 GetMKNumber(Obj* annot, const char* key) {
  Obj* arr = Entry(DictEntry(annot, "MK"), key);
  if (!arr || !arr->IsArray()) return 0;
  return static_cast<Int32>(arr->Size());
}

UString GetMKCaption(Obj* annot) { return TextOf(Entry(DictEntry(annot, "MK"), "CA")); }

bool IsButtonWidget(Obj* annot) {
  Obj* st = Entry(annot, "Subtype");
  if (!st || !st->IsName() || std::strcmp(st->GetName(), "Widget") != 0) return false;
  Field f(annot);
  // GetType throws when there is no FT, so validity has to be settled first.
  if (!f.IsValid()) return false;
  const Field::Type t = f.GetType();
  return t == Field::e_button || t == Field::e_check || t == Field::e_radio;
}

// Depends on the enumeration placing the three button types no later than e_radio. Throws, through
// GetType, for a field without FT.
bool IsNonButtonField(const Field& field) { return field.GetType() > Field::e_radio; }

std::string GetWidgetDefaultAppearance(Obj* widget) {
  if (!IsUsableObj(widget) || !widget->IsDict())
    throw Common::Exception("IsValid()", __LINE__, "PDF/Annots/Widget", "GetDefaultAppearance",
                            "Operation on invalid object");
  Obj* da = Field(widget).FindDA();
  if (!da) return "/Helv 0 Tf 0 g ";
  // The length is passed explicitly, so the string may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(da->GetBuffer()), da->Size());
}

// Packs the result into one number: 0 for nothing to highlight, else 1 for a field or 2 for a
// signature field, plus bit 32 if required and bit 40 for a combo box. A required combo box gives
// 1 + 4294967296 + 1099511627776 = 1103806595073.
UInt64 GetWidgetRenderInfo(Obj* annot) {
  Obj* st = Entry(annot, "Subtype");
  if (!st || !st->IsName() || std::strcmp(st->GetName(), "Widget") != 0) return 0;
  Field f(annot);
  // A widget of no field has nothing to highlight.
  if (!f.IsValid()) return 0;
  // A widget that carries FT without T and without a parent has no field
  // node: its own Ff serves.
  const bool actual = ValidActual(GetActualField(f));
  const Int64 own = actual ? 0 : InheritedFf(annot);
  // GetFlag throws when there is no actual field, so the widget's own bits are read in that case.
  // The bit passed must agree with the entry for that flag in kFlagBits.
  auto flag = [&](Field::Flag which, int bit) { return actual ? f.GetFlag(which) : ((own >> bit) & 1) != 0; };
  if (flag(Field::e_read_only, 0)) return 0;
  const Field::Type t = f.GetType();
  UInt64 kind = 1;
  if (t == Field::e_signature) {
    Obj* holder = annot;
    Obj* v = FindInheritableAttribute(holder, "V");
    // A signature whose value already has Contents counts as signed and gets no highlight.
    if (v && v->IsDict() && Entry(v, "Contents")) return 0;
    kind = 2;
  }
  UInt64 info = kind;
  if (flag(Field::e_required, 1)) info |= UInt64(1) << 32;
  if (t == Field::e_choice && flag(Field::e_combo, 17)) info |= UInt64(1) << 40;
  return info;
}

// ---- values ----

Obj* Field::GetPendingXFAValue() const {
  if (!IsUsableObj(mp_node)) return nullptr;
  SDF::SDFDoc* doc = mp_node->GetDoc();
  if (!doc) return nullptr;
  auto& table = doc->XFAPendingValues();
  // Testing for an empty table first spares building the full name, which climbs the whole chain,
  // on each value read.
  if (table.empty()) return nullptr;
  auto it = table.find(GetFullNameUtf8());
  // The table keeps ownership, so the pointer lasts only as long as its entry does.
  return it == table.end() ? nullptr : it->second.get();
}

Obj* Field::GetValue() const {
  // A pending value is returned before the validity check and hides V for as long as it is in the
  // table.
  if (Obj* pending = GetPendingXFAValue()) return pending;
  const Field actual = GetActualField(*this);
  if (!ValidActual(actual)) return nullptr;
  Obj* holder = mp_node;
  return FindInheritableAttribute(holder, "V");
}

UString Field::GetValueAsString(Obj* value) const {
  if (!IsUsableObj(value) || value->IsNull()) return UString();
  switch (GetType()) {
    case e_check:
    case e_radio:
      if (value->IsName()) return UString(StringRef(value->GetName()));
      // A check box or radio value that is not a name reads as "Off", the standard name of the
      // unselected state.
      return UString(StringRef("Off"));
    case e_text:
      if (value->IsString()) return TextOf(value);
      if (value->IsStream()) return StreamText(value);
      return UString();
    case e_choice: {
      Obj* opt = Entry(mp_node, "Opt");
      if (value->IsString()) return DisplayTextOfValue(value, opt);
      if (value->IsArray()) {
        UString out;
        for (UInt32 i = 0; i < value->Size(); ++i) {
          // Several selections are joined by line breaks: "One" and "Two" come out on two lines,
          // with no break after the last.
          if (i) out.PushBack(u'\n');
          out.Append(DisplayTextOfValue(value->GetAt(i), opt));
        }
        return out;
      }
      return UString();
    }
    default:
      return UString();
  }
}

bool Field::IsSameValue(Obj* value) const {
  const Type t = GetType();
  // Signature and other fields never count as unchanged, so SetValue writes them each time.
  if (t == e_signature || t == e_other) return false;
  const bool strings = t == e_text || t == e_choice;
  Obj* current = GetValue();
  // For text and choice fields an absent value, a null and an empty string are all the same, so
  // putting an empty string where there is no V is no change.
  if (IsEmptyValue(value, strings)) return !current || current->IsNull() || (current->IsString() && current->Size() == 0);
  if (!current) return false;
  SDF::DeepCompareOptions opts;
  opts.tolerance = 0.006;
  if (current->IsDeepEqual(value, &opts)) return true;
  // Two strings can differ in bytes yet decode to the same text, for instance in PDFDocEncoding
  // and UTF-16; that is no change either.
  if (strings && current->IsString() && value->IsString()) return TextOf(current) == TextOf(value);
  return false;
}

// A null value removes V. Returns whether the stored value or an appearance state changed. Throws
// when no FT is found, or when the chain loops or ends without a T.
bool Field::SetValue(Obj* value, bool update_states) {
  const Type type = GetType();
  if (mp_node && mp_node->GetDoc()) ApplyXFAValues(*mp_node->GetDoc());
  // A signature waiting for the next save goes with the value it is.
  SDF::SignatureManager* pending =
      type == e_signature && mp_node && mp_node->GetDoc() ? SDF::GetPendingSignatures(*mp_node->GetDoc())
                                                          : nullptr;
  auto cancel_for = [&](Obj* holder) {
    if (!pending) return;
    if (Obj* v = holder ? holder->FindObj("V") : nullptr) pending->ClearPendingSignature(v);
  };
  std::set<const Obj*> visited;
  Obj* node = mp_node;
  while (!Entry(node, "T")) {
    if (!visited.insert(Identity(node)).second || visited.size() > kMaxFieldChain)
      throw Common::Exception("false", __LINE__, kFile, "SetValue", "Field Parent chain loops");
    // The pending signature is looked up through V, so it must be cancelled before V is erased.
    cancel_for(node);
    node->Erase("V");
    node = RequiredParent(node);
  }
  // Compared only after the lower copies of V are gone, so that GetValue reaches the T node's
  // value; with a widget's stale V in place the result could be wrong.
  const bool same = IsSameValue(value);
  const bool button = type == e_check || type == e_radio;
  if (value) {
    // Owns the name made from a string and must outlive the Put below, since value points into it.
    SDF::ObjPtr converted;
    if (button && value->IsString()) {
      converted.reset(new SDF::Name(TextOf(value).ConvertToUtf8().c_str()));
      value = converted.get();
    }
    bool changed = false;
    // States are set even when the value is unchanged, so widgets that disagree with V are brought
    // into line.
    if (value->IsName() && button && update_states) changed = SetAppearanceStates(node, value->GetName());
    if (!same) {
      if (type == e_choice) {
        Field actual = GetActualField(*this);
        Obj* holder = actual.GetSDFObj() ? actual.GetSDFObj() : mp_node;
        holder->Erase("I");
        Obj* opt = Entry(holder, "Opt");
        if (opt && opt->IsArray()) {
          if (value->IsString()) {
            const Int32 idx = OptionIndexOf(value, opt);
            if (idx >= 0) holder->PutNew<SDF::Array>("I")->PushBackNew<SDF::Number>(idx);
          } else if (value->IsArray()) {
            std::set<Int32> indices;
            for (UInt32 i = 0; i < value->Size(); ++i) {
              const Int32 idx = OptionIndexOf(value->GetAt(i), opt);
              if (idx >= 0) indices.insert(idx);
            }
            Obj* arr = holder->PutNew<SDF::Array>("I");
            for (Int32 idx : indices) arr->PushBackNew<SDF::Number>(idx);
          }
        }
      }
      if (type == e_signature && value->IsDict()) {
        // Anything but a signature dictionary replaces the pending one.
        Obj* t = Entry(value, "Type");
        if (!t || !t->IsName() || std::string(t->GetName()).compare(0, 3, "Sig") != 0) cancel_for(node);
      }
      // A direct object is cloned, so the caller keeps its own and converted can be freed on
      // return; an indirect one is passed to Put as it is.
      node->Put("V", value->IsIndirect() ? value : value->Clone());
      changed = true;
    }
    return changed;
  }
  cancel_for(node);
  node->Erase("V");
  const bool states = button && update_states && SetAppearanceStates(node, "Off");
  // Removing a value that was already absent reports a change only if a widget's state moved. For
  // signature fields same is false, so the removal always reports true.
  return states || !same;
}

}  // namespace PDF
}  // namespace zel
