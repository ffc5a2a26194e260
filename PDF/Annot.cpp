/*
 * Reads and writes the entries of annotation dictionaries: type, box, flags, colours, text, dates,
 * borders and appearances. Reads go mostly through Entry, which resolves the dictionary and
 * reports missing or freed values as null, so a getter can fall back to a default. Most public
 * methods call Check first and fail on an invalid annotation. Number arrays are read by
 * ReadNumbers, which takes them whole or not at all, and written by NewNumberArray. For a target
 * in another document, the box is kept on that target instead of in the annotation's Rect.
 */
#include "PDF/Annot.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <set>

#include "Common/Exception.h"
#include "Common/GeometryHelpers.h"
#include "Common/JsonReader.h"
#include "Common/SimpleEnumMapper.h"
#include "Common/StringStream.h"
#include "Common/WorkerVar.h"
#include "Common/XMLUtils.h"
#include "PDF/Annots/Popup.h"
#include "PDF/DestinationFit.h"
#include "PDF/Field.h"
#include "PDF/FieldTree.h"
#include "PDF/GState.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/MatrixReader.h"
#include "SDF/PredefinedNames.h"
#include "SDF/SDFDoc.h"
#include "SDF/StructTree.h"

namespace zel {
namespace PDF {

namespace {

// TypeFromName casts an index into this table to Annot::Type, so the order must follow that enum,
// with Unknown last. A new type needs its name at the matching place.
const char* const kTypeNames[] = {"Text",      "Link",       "FreeText",     "Line",      "Square",  "Circle",
                                  "Polygon",   "PolyLine",   "Highlight",    "Underline", "Squiggly", "StrikeOut",
                                  "Stamp",     "Caret",      "Ink",          "Popup",     "FileAttachment",
                                  "Sound",     "Movie",      "Widget",       "Screen",    "PrinterMark",
                                  "TrapNet",   "Watermark",  "3D",           "Redact",    "Projection",
                                  "RichMedia", "Unknown"};
constexpr Int32 kTypeCount = sizeof(kTypeNames) / sizeof(kTypeNames[0]);

// Subtype names and Annot::Type both ways; a name it lacks gives the
// largest value, e_Unknown.
const SimpleEnumMapper& AnnotTypes() {
  static SimpleEnumMapper mapper;
  // The comma expression fills the mapper while a static local is initialised, which C++ does once
  // even when several threads arrive together.
  static const bool filled = (mapper.InitWithNames(kTypeNames, kTypeCount), true);
  (void)filled;
  return mapper;
}

// Longest pop-up Parent chain followed for contents.
constexpr int kMaxParentChain = 64;

SDF::Obj* Live(SDF::Obj* o) { return o && !o->IsFree() ? o : nullptr; }

// Null, a freed value and a holder that is neither dictionary nor stream all give null, so
// look-ups can be nested, as in Entry(Entry(obj, "MK"), "R"). The value comes back as stored;
// callers that need the object behind a reference call Resolve themselves.
SDF::Obj* Entry(SDF::Obj* dict, const SDF::Name& key) {
  if (!dict) return nullptr;
  SDF::Obj* d = dict->Resolve();
  if (!d || !(d->IsDict() || d->IsStream())) return nullptr;
  return Live(d->FindObj(key));
}

SDF::Obj* Entry(SDF::Obj* dict, const char* key) { return Entry(dict, SDF::Name(key)); }
// The keys read most often come straight from the name table, without a
// look-up of their text.
SDF::Obj* Entry(SDF::Obj* dict, SDF::PredefinedNameKey key) { return Entry(dict, SDF::Name(key)); }

// The key under which a scratch target records the annotation box; not a
// table name, so it is made once instead of copied at every look-up.
const SDF::Name& AnnotBBoxKey() {
  static const SDF::Name key("AnnotBBox");
  return key;
}

// Kind 0 is the normal appearance and 1 the rollover; any other number is taken as down.
SDF::PredefinedNameKey KindKey(Int32 kind) {
  return kind == 0 ? SDF::kNameN : kind == 1 ? SDF::kNameR : SDF::kNameD;
}

// The subtypes' table texts, in the order of kTypeNames (null for one that
// the table lacks): an interned subtype is told by its address.
struct InternedTypeNames {
  const char* text[kTypeCount];
  InternedTypeNames() noexcept {
    for (Int32 i = 0; i < kTypeCount; ++i)
      text[i] = SDF::FindPredefinedName(kTypeNames[i], static_cast<UInt32>(std::strlen(kTypeNames[i])));
  }
};

// A new array of `n` numbers. It belongs to nothing yet and has room for
// all of them, so each is appended without the owner bookkeeping of PushBack.
SDF::Array* NewNumberArray(const double* v, int n) {
  auto* a = new SDF::Array(static_cast<UInt32>(n));
  // The holder owns the array while its numbers are made, so an exception midway frees it. The
  // release at the end passes ownership to the caller, who has to put the array into a container.
  SDF::ObjPtr held(a);
  for (int i = 0; i < n; ++i) a->AdoptBack(SDF::MakeObj<SDF::Number>(v[i]));
  return static_cast<SDF::Array*>(held.release());
}

bool IsValidAnnotObj(SDF::Obj* o) { return o && !o->IsFree() && o->IsDict(); }

// The dictionary whose Contents an annotation shows: a pop-up's parent
// (and so on up a chain of pop-ups), else the annotation itself. A
// visited set stops Parent cycles.
SDF::Obj* ContentsHolder(SDF::Obj* annot) {
  std::set<SDF::Obj*> seen;
  SDF::Obj* at = annot->Resolve();
  for (int depth = 0; depth < kMaxParentChain; ++depth) {
    seen.insert(at);
    Annots::Popup popup(at);
    if (popup.GetType() != Annot::e_Popup) break;
    SDF::Obj* parent = popup.GetParent().GetSDFObj();
    // With no valid parent, or one already visited, the walk stops where it is, so an orphaned
    // pop-up holds its own contents.
    if (!IsValidAnnotObj(parent) || seen.count(parent)) break;
    at = parent;
  }
  return at;
}

}  // namespace

// Succeeds only for an array of exactly n finite numbers. On failure the first items of out may
// already be overwritten: for n = 4 and a name in third place, out[0] and out[1] are set and the
// result is false. Callers must use out only after true.
bool ReadNumbers(SDF::Obj* array, double* out, Int32 n) noexcept {
  if (!array || array->IsFree() || !array->IsArray() || array->Size() != static_cast<UInt32>(n)) return false;
  // A direct array's direct items share its owner, found live above: only
  // references among them need the question again. (An array whose members
  // are made on demand holds fewer items than its size and goes the general
  // way.)
  const SDF::ObjList* direct = array->IsIndirect() ? nullptr : &static_cast<SDF::Array*>(array)->Items();
  if (direct && direct->size() == static_cast<std::size_t>(n)) {
    const SDF::ObjList& items = *direct;
    for (Int32 i = 0; i < n; ++i) {
      SDF::Obj* v = items[static_cast<std::size_t>(i)];
      if (v->IsIndirect()) v = Live(v);
      if (!v || !v->IsNumber()) return false;
      const double x = v->GetNumber();
      if (!std::isfinite(x)) return false;
      out[i] = x;
    }
    return true;
  }
  for (Int32 i = 0; i < n; ++i) {
    SDF::Obj* v = Live(array->GetAt(static_cast<UInt32>(i)));
    if (!v || !v->IsNumber() || !std::isfinite(v->GetNumber())) return false;
    out[i] = v->GetNumber();
  }
  return true;
}

// A null target, or an annotation without an object, is not foreign; the box methods then work on
// the annotation's own Rect.
bool IsForeignTarget(const Annot& annot, SDF::Obj* target) noexcept {
  return target && annot.GetSDFObj() && target->GetDoc() != annot.GetSDFObj()->GetDoc();
}

bool Annot::IsValid() const noexcept { return IsValidAnnotObj(mp_obj); }

// The name passed in identifies the calling method in the error.
void Annot::Check(const char* function) const {
  ZEL_VERIFY_AT(this->IsValid(), __LINE__, "PDF/Annot", function, "Operation on invalid object");
}

namespace {
double NumberEntry(SDF::Obj* dict, const SDF::Name& key, double fallback) {
  SDF::Obj* v = Entry(dict, key);
  return v && v->IsNumber() ? v->GetNumber() : fallback;
}

// Returns the number of components, 1, 3 or 4, or 0 when the entry is no usable colour. The values
// are collected in v first, so out stays untouched on failure; it may be null when just the count
// is wanted. For example, [0.5] returns 1 and sets (0.5, 0, 0, 0), while an array of two numbers
// returns 0.
Int32 ColorEntry(SDF::Obj* dict, const SDF::Name& key, ColorPt* out) {
  SDF::Obj* a = Entry(dict, key);
  if (!a || !a->IsArray()) return 0;
  const UInt32 n = a->Size();
  if (n != 1 && n != 3 && n != 4) return 0;
  double v[4] = {0, 0, 0, 0};
  for (UInt32 i = 0; i < n; ++i) {
    SDF::Obj* e = Live(a->GetAt(i));
    if (!e || !e->IsNumber() || !std::isfinite(e->GetNumber())) return 0;
    v[i] = e->GetNumber();
  }
  if (out) out->Set(v[0], v[1], v[2], v[3]);
  return static_cast<Int32>(n);
}
}  // namespace

double Annot::NumberAt(const char* key, double fallback) const { return NumberEntry(mp_obj, SDF::Name(key), fallback); }

Annot::Type Annot::TypeFromName(const char* subtype) noexcept {
  if (!subtype) return e_Unknown;
  // A text of the predefined-name table (as an interned name gives it) is
  // told by its address; any other by its bytes.
  if (SDF::IsPredefinedNamePointer(subtype)) {
    // Filled on first use. A table text that is no subtype matches none of these addresses and
    // goes on to the look-up by text below.
    static const InternedTypeNames kInterned;
    for (Int32 i = 0; i < kTypeCount; ++i)
      if (kInterned.text[i] == subtype) return static_cast<Type>(i);
  }
  return static_cast<Type>(AnnotTypes().GetType(subtype));
}

const char* Annot::NameOfType(Type type) noexcept { return AnnotTypes().GetName(type); }

Annot::Type Annot::GetType() const {
  Check("GetType");
  SDF::Obj* st = Entry(mp_obj, SDF::kNameSubtype);
  // A missing Subtype, or one that is not a name, is e_Unknown rather than an error.
  if (!st || !st->IsName()) return e_Unknown;
  return TypeFromName(static_cast<SDF::Name*>(st)->Text());
}

Common::Rect Annot::GetUnnormalizedRect() const {
  Check("GetUnnormalizedRect");
  double v[4];
  // An unreadable Rect is reported as four times -1, not as an error, and GetRect passes that on.
  if (!ReadNumbers(Entry(mp_obj, SDF::kNameRect), v, 4)) return Common::Rect(-1, -1, -1, -1);
  return Common::Rect(v[0], v[1], v[2], v[3]);
}

Common::Rect Annot::GetRect() const {
  Common::Rect r = GetUnnormalizedRect();
  r.Normalize();
  return r;
}

void Annot::SetRect(const Common::Rect& rect) {
  Check("SetRect");
  Common::Rect r = rect;
  // Corners may come in any order; [100 200 50 80] is stored as [50 80 100 200].
  r.Normalize();
  const double v[4] = {r.x1, r.y1, r.x2, r.y2};
  mp_obj->Put("Rect", NewNumberArray(v, 4));
}

// The flag is a bit position, not a mask: with F = 4, flag 2 gives (4 >> 2) & 1 = 1, so true. A
// missing F reads as no flags set.
bool Annot::GetFlag(Int32 flag) const {
  Check("GetFlag");
  ZEL_VERIFY_AT(flag >= e_invisible && flag <= e_locked_contents, __LINE__, "PDF/Annot", "GetFlag",
                "Enum value out of range");
  SDF::Obj* f = Entry(mp_obj, SDF::kNameF);
  if (!f || !f->IsNumber()) return false;
  const double d = f->GetNumber();
  // Converting a double that does not fit the integer type is undefined, so the range is tested
  // first. The negated form also turns away NaN, for which both comparisons are false.
  if (!(d > -2147483648.0 && d < 2147483648.0)) return false;
  return (static_cast<Int64>(d) >> flag) & 1;
}

void Annot::SetFlag(Int32 flag, bool value) {
  Check("SetFlag");
  ZEL_VERIFY_AT(flag >= e_invisible && flag <= e_locked_contents, __LINE__, "PDF/Annot", "SetFlag",
                "Enum value out of range");
  SDF::Obj* f = Entry(mp_obj, SDF::kNameF);
  // The other bits are kept: F = 4 with bit 1 set becomes 4 | 2 = 6. An F that is missing, not a
  // number or out of range starts from 0.
  Int64 bits = f && f->IsNumber() && std::fabs(f->GetNumber()) < 2147483648.0 ? static_cast<Int64>(f->GetNumber()) : 0;
  if (value) bits |= (Int64{1} << flag);
  else bits &= ~(Int64{1} << flag);
  mp_obj->PutNew<SDF::Number>("F", static_cast<double>(bits));
}

Int32 Annot::ReadColor(const char* key, ColorPt* out) const { return ColorEntry(mp_obj, SDF::Name(key), out); }

namespace {
// Whether the subtype is Redact, as GetType would tell, from its text alone.
bool IsRedaction(const Annot& a) {
  SDF::Obj* st = Entry(a.GetSDFObj(), SDF::kNameSubtype);
  return st && st->IsName() &&
         std::strcmp(static_cast<SDF::Name*>(st)->Text(), Annot::NameOfType(Annot::e_Redact)) == 0;
}

// A redaction takes its colour from OC if that is an array. Otherwise, for instance when OC is an
// optional-content dictionary, C is used, as for other types.
SDF::PredefinedNameKey ColorKey(const Annot& a) {
  if (IsRedaction(a)) {
    SDF::Obj* oc = Entry(a.GetSDFObj(), SDF::kNameOC);
    if (oc && oc->IsArray()) return SDF::kNameOC;
  }
  return SDF::kNameC;
}
}  // namespace

ColorPt Annot::GetColor() const {
  Check("GetColor");
  // This value is returned when the entry holds no usable colour. GetColorCompNum is then 0, which
  // tells the fallback from a stored colour.
  ColorPt c(0, 0, 0, 1);
  ColorPt read;
  if (ColorEntry(mp_obj, SDF::Name(ColorKey(*this)), &read) > 0) c = read;
  return c;
}

Int32 Annot::GetColorCompNum() const {
  Check("GetColorCompNum");
  return ColorEntry(mp_obj, SDF::Name(ColorKey(*this)), nullptr);
}

void Annot::SetColor(const ColorPt& c) {
  Check("SetColor");
  // Three components are written whatever the old array held, so GetColorCompNum gives 3
  // afterwards, even for a former gray or four-component colour.
  const double v[3] = {c.Get(0), c.Get(1), c.Get(2)};
  mp_obj->Put(GetType() == e_Redact ? "OC" : "C", NewNumberArray(v, 3));
}

double Annot::GetStrokeOpacity() const {
  Check("GetStrokeOpacity");
  return NumberEntry(mp_obj, SDF::Name(SDF::kNameCA), 1.0);
}

void Annot::SetStrokeOpacity(double v) {
  Check("SetStrokeOpacity");
  mp_obj->PutNew<SDF::Number>("CA", v);
}

double Annot::GetFillOpacity() const {
  Check("GetFillOpacity");
  // The fill opacity falls back to CA and then to 1. With CA 0.5 and no ca the result is 0.5, so
  // SetStrokeOpacity changes the fill too until ca is written.
  return NumberEntry(mp_obj, SDF::Name(SDF::kNameca), NumberEntry(mp_obj, SDF::Name(SDF::kNameCA), 1.0));
}

void Annot::SetFillOpacity(double v) {
  Check("SetFillOpacity");
  mp_obj->PutNew<SDF::Number>("ca", v);
}

UString Annot::GetContents() const {
  Check("GetContents");
  SDF::Obj* at = ContentsHolder(mp_obj);
  SDF::Obj* contents = Entry(at, "Contents");
  UString out;
  // A Contents string wins even when it is empty; the rich text in RC is used only without one.
  if (contents && contents->IsString()) {
    contents->GetAsPDFText(out);
    return out;
  }
  SDF::Obj* rc = Entry(at, "RC");
  if (rc && rc->IsString()) {
    // The text between markup tags, in order.
    const std::string bytes(reinterpret_cast<const char*>(rc->GetBuffer()), rc->Size());
    std::string text;
    size_t pos = 0;
    // Each turn takes the bytes up to the next '>' and keeps what stands before a '<' in them. For
    // <p>Hi</p> the first piece is "<p", which adds nothing, and the second is "Hi</p", which adds
    // "Hi".
    while (pos < bytes.size()) {
      size_t gt = bytes.find('>', pos);
      std::string piece = bytes.substr(pos, gt == std::string::npos ? std::string::npos : gt - pos);
      pos = gt == std::string::npos ? bytes.size() : gt + 1;
      text += piece.substr(0, piece.find('<'));
    }
    // The reference decoder reads only the letter behind '&', which would
    // make &apos; an ampersand: that one is taken first.
    for (size_t at = text.find("&apos;"); at != std::string::npos; at = text.find("&apos;", at + 1))
      text.replace(at, 6, "'");
    // Entities are decoded after the tags are gone; done earlier, an escaped &lt; would be cut off
    // as the start of a tag.
    const std::string decoded = XmlUnescape(text);
    return UString(StringRef(decoded));
  }
  return out;
}

void Annot::SetContents(const UString& text) {
  Check("SetContents");
  // The text goes where GetContents looks for it: setting it on a pop-up with a valid parent
  // changes the parent's Contents.
  SDF::Obj* at = ContentsHolder(mp_obj);
  at->PutNew<SDF::Str>("Contents", text);
}

SDF::Obj* Annot::GetPage() const {
  Check("GetPage");
  return Entry(mp_obj, "P");
}

// Unlike GetPage this does not call Check, so an annotation without an object gives false instead
// of an error.
bool Annot::HasPageDict() const {
  SDF::Obj* p = mp_obj ? Entry(mp_obj, "P") : nullptr;
  p = p ? p->Resolve() : nullptr;
  return p && p->IsDict();
}

SDF::Obj* Annot::GetOptionalContent() const {
  Check("GetOptionalContent");
  return Entry(mp_obj, "OC");
}

std::optional<std::string> Annot::GetActiveAppearanceState() const {
  Check("GetActiveAppearanceState");
  SDF::Obj* as = Entry(mp_obj, "AS");
  // No value means that no state is selected, and GetAppearance then picks one itself.
  if (!as || !as->IsName()) return std::nullopt;
  return std::string(as->GetName());
}

double Annot::GetRotationInternal() const {
  Check("GetRotationInternal");
  const Type t = GetType();
  // Widgets and screens keep their rotation as R in the MK dictionary, other types as Rotate in
  // the annotation. SetRotation has to make the same choice, or the value written would not be
  // read back.
  if (t == e_Widget || t == e_Screen) {
    SDF::Obj* r = Entry(Entry(mp_obj, "MK"), "R");
    return r && r->IsNumber() ? r->GetNumber() : 0.0;
  }
  return NumberAt("Rotate", 0.0);
}

void Annot::SetRotation(double degrees) {
  Check("SetRotation");
  const Type t = GetType();
  SDF::Obj* dict = mp_obj->Resolve();
  if (t == e_Widget || t == e_Screen) dict = GetMKDict(mp_obj, true);
  const char* key = (t == e_Widget || t == e_Screen) ? "R" : "Rotate";
  // Zero is stored by removing the key, since the getter reads a missing one as 0.
  if (Common::NearlyEqual(degrees, 0.0))
    dict->Erase(key);
  else
    dict->PutNew<SDF::Number>(key, degrees);
}

Int32 Annot::GetRotation() const {
  const double r = std::nearbyint(GetRotationInternal());
  // The test comes before the cast because an oversized value cannot be converted; in its negated
  // form it also catches NaN.
  if (!(std::fabs(r) < 2147483647.0)) return 0;
  const Int32 i = static_cast<Int32>(r);
  // Rounding comes first, so 89.6 counts as 90, while 45 trips the soft assertion and gives 0.
  // Multiples are not reduced to one turn: -90 and 450 are returned unchanged.
  if (i % 90 == 0) return i;
  ZEL_SOFT_ASSERT(false, "Rotation is not a multiple of 90");
  return 0;
}

// The custom data is one string entry holding a JSON object with a member for each key. A missing
// entry, text that is no JSON object and an absent key all give an empty string, so callers cannot
// tell these from an empty value.
UString Annot::GetCustomData(const Annot& annot, const UString& key) {
  annot.Check("GetCustomData");
  SDF::Obj* data = Entry(annot.mp_obj, "ZelCustomData");
  if (!data || !data->IsString()) return UString();
  const std::string text = data->GetAsPDFText();
  Common::JsonReader reader{StringRef(text)};
  if (!reader.IsRootObject()) return UString();
  const std::string name = key.ConvertToUtf8();
  StringRef value;
  if (!reader.GetString(StringRef(name), value)) return UString();
  return UString(value);
}

// An invalid annotation is ignored here, whereas GetCustomData fails on it. The annotation is
// passed as const, yet its dictionary is changed.
void Annot::DeleteCustomData(const Annot& annot, const UString& key) {
  if (!annot.IsValid()) return;
  SDF::Obj* data = Entry(annot.mp_obj, "ZelCustomData");
  if (!data || !data->IsString()) return;
  const std::string text = data->GetAsPDFText();
  Common::WorkerVar value = Common::WorkerVar::FromJson(StringRef(text));
  if (!value.AsDict()) return;
  const std::string name = key.ConvertToUtf8();
  value.RemoveKey(StringRef(name));
  // Removing the last key drops the whole entry instead of leaving an empty object behind.
  if (value.GetDictSize() == 0) {
    annot.mp_obj->Erase("ZelCustomData");
    return;
  }
  StdStringStream out;
  const StringRef json = value.ToJson(out);
  annot.mp_obj->PutNew<SDF::Str>("ZelCustomData", UString(json));
}

void Annot::LinkToStructElement(SDF::SDFDoc& doc, SDF::Obj* dict) {
  Annot annot(dict ? dict->Resolve() : nullptr);
  if (!annot.IsValid()) return;
  const UString key(StringRef("StructNodeID"));
  const UString id = GetCustomData(annot, key);
  if (id.Empty()) return;
  // The id is used up before the structure tree is searched. It is gone even if no element
  // matches, and a second call returns early at the empty id.
  DeleteCustomData(annot, key);
  SDF::Obj* root = GetStructTreeRoot(doc);
  if (!root || !root->IsDict()) return;
  const std::string bytes = id.ConvertToAscii(true);
  SDF::Obj* element = SDF::FindStructElementByID(root, reinterpret_cast<const Byte*>(bytes.data()),
                                                 static_cast<UInt32>(bytes.size()));
  element = Live(element ? element->Resolve() : nullptr);
  SDF::Obj* type = element && element->IsDict() ? Entry(element, "S") : nullptr;
  if (!type || !type->IsName()) return;
  // The parent tree refers to the element's indirect object.
  SDF::Obj* entry = element->GetOwnerIndirect() ? static_cast<SDF::Obj*>(element->GetOwnerIndirect()) : element;
  SDF::AddParentTreeEntry(root, annot.mp_obj, entry);
}

Date Annot::Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  Date d;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  d.year = static_cast<UInt16>(tm.tm_year + 1900);
  d.month = static_cast<Byte>(tm.tm_mon + 1);
  d.day = static_cast<Byte>(tm.tm_mday);
  d.hour = static_cast<Byte>(tm.tm_hour);
  d.minute = static_cast<Byte>(tm.tm_min);
  // tm_sec can be 60 in a leap second, so it is held at 59.
  d.second = static_cast<Byte>(std::min(tm.tm_sec, 59));
  d.ut = 'Z';
  return d;
}

// Writes M and keeps a counter for changes that leave the date text the same, such as two within
// one second. If M is rewritten with equal text, __zelVersion goes from missing to 1, then to 2,
// and so on; a different text erases it. A first date leaves the counter alone.
void Annot::SetDate(Date& date) {
  Check("SetDate");
  SDF::Obj* old = Entry(mp_obj, "M");
  const bool had_old = old != nullptr;
  std::string old_text;
  // The old bytes are copied now because PutEmptyString replaces the entry they are compared with
  // later.
  if (old && old->IsString()) old_text.assign(reinterpret_cast<const char*>(old->GetBuffer()), old->Size());
  SDF::Obj* fresh = SDF::PutEmptyString(mp_obj, "M");
  date.WriteToObj(fresh);
  if (!had_old) return;
  const std::string new_text(reinterpret_cast<const char*>(fresh->GetBuffer()), fresh->Size());
  if (new_text != old_text) {
    mp_obj->Erase("__zelVersion");
    return;
  }
  SDF::Obj* version = Entry(mp_obj, "__zelVersion");
  const double next = version && version->IsNumber() ? std::floor(version->GetNumber()) + 1 : 1;
  mp_obj->PutNew<SDF::Number>("__zelVersion", next);
}

void Annot::SetCreationDates(Date& date) {
  Check("SetCreationDates");
  date.WriteToObj(SDF::PutEmptyString(mp_obj, "CreationDate"));
}

// Makes the dictionary with its type, normalised box, print flag and dates. It is not entered in a
// page here; that is left to the caller.
Annot Annot::Create(SDF::SDFDoc& doc, Type type, const Common::Rect& rect) {
  SDF::Obj* a = doc.CreateIndirectDict();
  ZEL_VERIFY_AT(a && !a->IsFree(), __LINE__, "PDF/Annot", "Create", "%s", "");
  SDF::Obj* d = a->Resolve();
  d->PutNew<SDF::Name>("Type", "Annot");
  d->PutNew<SDF::Name>("Subtype", NameOfType(type));
  Common::Rect r = rect;
  r.Normalize();
  const double v[4] = {r.x1, r.y1, r.x2, r.y2};
  d->Put("Rect", NewNumberArray(v, 4));
  Annot annot(a);
  annot.SetFlag(e_print, true);
  Date now = Now();
  annot.SetDate(now);
  // The types listed get M alone. The others also get a CreationDate, from the same Now value, so
  // that both dates agree.
  switch (type) {
    case e_Link: case e_Popup: case e_Movie: case e_Widget: case e_Screen: case e_Watermark: case e_3D:
    case e_RichMedia: case e_Unknown:
      break;
    default: annot.SetCreationDates(now);
  }
  return annot;
}

// The corner radii come from the Border array. Width, dashes and style come from the BS dictionary
// if there is one, and the rest of Border is then ignored; without BS, width and dashes are taken
// from Border.
BorderStyle Annot::GetBorderStyle() const {
  Check("GetBorderStyle");
  BorderStyle bs;
  SDF::Obj* border = Entry(mp_obj, "Border");
  if (border && border->IsArray() && border->Size() >= 1) {
    SDF::Obj* h = Live(border->GetAt(0));
    bs.horizontal_radius = h && h->IsNumber() ? h->GetNumber() : 0;
    SDF::Obj* v = border->Size() >= 2 ? Live(border->GetAt(1)) : nullptr;
    bs.vertical_radius = v && v->IsNumber() ? v->GetNumber() : 0;
  }
  SDF::Obj* dict = Entry(mp_obj, "BS");
  if (dict && dict->IsDict()) {
    SDF::Obj* w = Entry(dict, "W");
    bs.width = w && w->IsNumber() ? w->GetNumber() : 1;
    SDF::Obj* d = Entry(dict, "D");
    if (d && d->IsArray())
      for (UInt32 i = 0; i < d->Size(); ++i) {
        SDF::Obj* e = Live(d->GetAt(i));
        if (e && e->IsNumber()) bs.dash.push_back(e->GetNumber());
      }
    SDF::Obj* s = Entry(dict, "S");
    if (s && s->IsName()) {
      const std::string n = s->GetName();
      // The numbers are the positions in kLetters of SetBorderStyle, so both must change together.
      // An unknown letter counts as 0, solid.
      bs.style = n == "D" ? 1 : n == "B" ? 2 : n == "I" ? 3 : n == "U" ? 4 : 0;
    }
    bs.from_dict = true;
    return bs;
  }
  if (border && border->IsArray() && border->Size() >= 3) {
    SDF::Obj* w = Live(border->GetAt(2));
    bs.width = w && w->IsNumber() ? w->GetNumber() : 1;
    if (border->Size() >= 4) {
      SDF::Obj* d = Live(border->GetAt(3));
      if (d && d->IsArray()) {
        for (UInt32 i = 0; i < d->Size(); ++i) {
          SDF::Obj* e = Live(d->GetAt(i));
          if (e && e->IsNumber() && e->GetNumber() > 0) bs.dash.push_back(e->GetNumber());
        }
        // A dash array with entries but no positive one makes the border invisible: [0 0 2 [0]]
        // gives width 0, whereas the empty array in [0 0 2 []] leaves the width at 2.
        if (d->Size() > 0 && bs.dash.empty()) bs.width = 0;
      } else {
        bs.width = 0;
      }
    }
  }
  return bs;
}

// Writes the style both as Border and as BS, so a reader of either form finds the same width and
// dashes. The radii go into Border alone and the style letter into BS alone.
void Annot::SetBorderStyle(const BorderStyle& bs) {
  Check("SetBorderStyle");
  const double head[3] = {bs.horizontal_radius, bs.vertical_radius, bs.width};
  SDF::Array* border = NewNumberArray(head, 3);
  if (!bs.dash.empty()) border->PushBack(NewNumberArray(bs.dash.data(), static_cast<int>(bs.dash.size())));
  mp_obj->Put("Border", border);
  auto* dict = new SDF::Dict();
  mp_obj->Put("BS", dict);
  dict->PutNew<SDF::Name>("Type", "Border");
  dict->PutNew<SDF::Number>("W", bs.width);
  static const char* const kLetters[] = {"S", "D", "B", "I", "U"};
  // A style outside 0 to 4 is written as solid, which also keeps the index within the table.
  dict->PutNew<SDF::Name>("S", bs.style >= 0 && bs.style <= 4 ? kLetters[bs.style] : "S");
  if (!bs.dash.empty()) dict->Put("D", NewNumberArray(bs.dash.data(), static_cast<int>(bs.dash.size())));
}

// If the kind holds a dictionary of states, the state asked for comes first, then the one named by
// AS, and with neither the first live entry. A state that is named but missing gives null; no
// other one stands in for it.
SDF::Obj* Annot::GetAppearance(Int32 kind, const char* state) const {
  Check("GetAppearance");
  SDF::Obj* ap = Entry(mp_obj, SDF::kNameAP);
  if (!ap || !ap->IsDict()) return nullptr;
  SDF::Obj* k = Entry(ap, KindKey(kind));
  if (!k) return nullptr;
  k = k->Resolve();
  if (k->IsDict()) {
    if (state) return Entry(k, state);
    if (auto current = GetActiveAppearanceState()) return Entry(k, current->c_str());
    for (auto it = k->DictBegin(); it != k->DictEnd(); ++it)
      if (SDF::Obj* v = Live(it->second)) return v->Resolve();
    return nullptr;
  }
  // A single stream has no states, so asking for one finds nothing.
  return state ? nullptr : k;
}

void Annot::SetAppearance(SDF::Obj* stream, Int32 kind, const char* state) {
  Check("SetAppearance");
  // A stream that is an indirect object goes in by reference.
  if (stream && !stream->IsIndirect() && stream->GetOwnerIndirect()) stream = stream->GetOwnerIndirect();
  SDF::Obj* ap = Entry(mp_obj, SDF::kNameAP);
  if (!ap || !ap->IsDict()) ap = mp_obj->PutNew<SDF::Dict>("AP");
  ap = ap->Resolve();
  SDF::Obj* k = Entry(ap, KindKey(kind));
  // The state counts only if the kind already holds a dictionary of states. Otherwise the stream
  // becomes the whole entry of that kind, and without a state it replaces such a dictionary.
  if (state && k && k->Resolve()->IsDict()) {
    k->Resolve()->Put(state, stream);
    return;
  }
  ap->Put(SDF::Name(KindKey(kind)), stream);
}

std::vector<std::string> Annot::GetAppearanceStateList(Int32 kind) const {
  Check("GetAppearanceStateList");
  std::vector<std::string> out;
  SDF::Obj* k = Entry(Entry(mp_obj, SDF::kNameAP), KindKey(kind));
  if (!k || !k->Resolve()->IsDict()) return out;
  k = k->Resolve();
  for (auto it = k->DictBegin(); it != k->DictEnd(); ++it) {
    const std::string key = it->first->GetName();
    SDF::Obj* v = Live(it->second);
    // Off is listed in any letter case even when its value is no stream, since a state that shows
    // nothing may have none. Other states need a stream to be listed.
    bool off = key.size() == 3 && std::tolower(key[0]) == 'o' && std::tolower(key[1]) == 'f' &&
               std::tolower(key[2]) == 'f';
    if ((v && v->Resolve()->IsStream()) || off) out.push_back(key);
  }
  return out;
}

// Marks the stream as a form XObject with the given box, written as it is without normalising. The
// stream is not attached to an annotation here; SetAppearance does that.
void Annot::AddDefaultApp(SDF::Obj* stream, const Common::Rect& box) {
  ZEL_VERIFY_AT(stream, __LINE__, "PDF/Annot", "AddDefaultApp", " Annot::AddDefaultApp(): argument is a 0 pointer.");
  SDF::Obj* s = stream->Resolve();
  s->PutNew<SDF::Name>(SDF::Name(SDF::kNameSubtype), SDF::kNameForm);
  s->PutNew<SDF::Number>(SDF::Name(SDF::kNameFormType), 1.0);
  s->PutNew<SDF::Name>(SDF::Name(SDF::kNameType), SDF::kNameXObject);
  const double v[4] = {box.x1, box.y1, box.x2, box.y2};
  s->Put(SDF::Name(SDF::kNameBBox), NewNumberArray(v, 4));
}

Common::Matrix2D Annot::GetAppearanceMatrix(const Annot& annot) {
  return SDF::ReadMatrixEntry(Live(annot.GetAppearance()));
}

Common::Rect Annot::GetAppearanceBBox(const Annot& annot, SDF::Obj* target) {
  double b[4];
  if (ReadNumbers(Entry(annot.GetAppearance(), "BBox"), b, 4)) {
    Common::Rect r(b[0], b[1], b[2], b[3]);
    r.Normalize();
    return r;
  }
  // Without a readable BBox the annotation's own box stands in, which for a foreign target is the
  // one recorded there.
  return annot.GetAnnotBBox(target);
}

bool Annot::HasValidRect() const {
  SDF::Obj* r = Entry(mp_obj, SDF::kNameRect);
  // Looks at the count of entries, not at their values, and gives false for an annotation without
  // an object.
  return r && r->IsArray() && r->Size() > 3;
}

void Annot::UnionRect(const Common::Rect& other) {
  Common::Rect cur = GetRect();
  Common::Rect add = other;
  add.Normalize();
  // Growing [0 0 10 10] by [5 5 20 8] gives [0 0 20 10]. fmin and fmax take the other operand if
  // one is NaN, so a bad coordinate does not spread.
  Common::Rect u(std::fmin(cur.x1, add.x1), std::fmin(cur.y1, add.y1), std::fmax(cur.x2, add.x2),
                 std::fmax(cur.y2, add.y2));
  // Rect is rewritten only if the box really grew.
  if (!Common::AlmostEqual(u, cur)) SetRect(u);
}

void Annot::IncludePoint(double x, double y) {
  Common::Rect r = GetRect();
  // A NaN coordinate fails these comparisons and leaves the box as it was.
  if (x > r.x2) r.x2 = x;
  if (y > r.y2) r.y2 = y;
  if (x < r.x1) r.x1 = x;
  if (y < r.y1) r.y1 = y;
  SetRect(r);
}

// A box for a target in another document is recorded on the target, leaving the annotation's Rect
// alone. One that equals Rect is not recorded, as the getters fall back to Rect.
void Annot::SetAnnotBBox(const Common::Rect& r, SDF::Obj* target) {
  if (IsForeignTarget(*this, target)) {
    if (!Common::AlmostEqual(r, GetRect())) {
      const double v[4] = {r.x1, r.y1, r.x2, r.y2};
      target->Resolve()->Put(AnnotBBoxKey(), NewNumberArray(v, 4));
    }
    return;
  }
  SetRect(r);
}

// Differs from GetAnnotBBox only in the fallback, which here keeps the corner order of Rect. A box
// recorded on a foreign target is returned as stored by both.
Common::Rect Annot::GetUnnormalizedAnnotBBox(SDF::Obj* target) const {
  if (IsForeignTarget(*this, target)) {
    double v[4];
    if (ReadNumbers(Entry(target, AnnotBBoxKey()), v, 4)) return Common::Rect(v[0], v[1], v[2], v[3]);
  }
  return GetUnnormalizedRect();
}

Common::Rect Annot::GetAnnotBBox(SDF::Obj* target) const {
  if (IsForeignTarget(*this, target)) {
    double v[4];
    if (ReadNumbers(Entry(target, AnnotBBoxKey()), v, 4)) return Common::Rect(v[0], v[1], v[2], v[3]);
  }
  return GetRect();
}

void Annot::ApplyOpacity(GState& gs) const {
  // With CA alone, both alphas get the same value, because the fill opacity falls back to it.
  gs.SetStrokeAlpha(GetStrokeOpacity());
  gs.SetFillAlpha(GetFillOpacity());
}

}  // namespace PDF
}  // namespace zel
