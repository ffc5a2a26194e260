// Engine objects over library objects.
#include "qzd/QZBridge.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <exception>
#include <utility>

#include "Common/UString.h"
#include "PDF/Page.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "global/VokError.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZName.h"
#include "qzd/QZObj.h"
#include "qzd/QZPage.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

constexpr double kTolerance = 5e-4;
constexpr std::size_t kFontRefMax = 37;
constexpr int kIdentifierLength = 19;

const SDF::Obj* R(const SDF::Obj* o) { return o ? o->Resolve() : nullptr; }
SDF::Obj* R(SDF::Obj* o) { return o ? o->Resolve() : nullptr; }

SDF::Obj* AsDict(SDF::Obj* o) {
  o = R(o);
  return o && (o->IsDict() || o->IsStream()) ? o : nullptr;
}

Int32 Trunc32(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return v > 0 ? 0x7FFFFFFF : (v < 0 ? -0x7FFFFFFF - 1 : 0);
  return static_cast<Int32>(v);
}

bool Integral(double v) { return std::fabs(v - Trunc32(v)) < kTolerance; }

SDF::Obj* Store(SDF::Obj* dict, const char* key, SDF::ObjPtr value) {
  SDF::Obj* d = AsDict(dict);
  if (!d || !key) return nullptr;
  try {
    return d->Put(SDF::Name(key), std::move(value))->second;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The engine document's font whose opaque number is the token.
PDF::VokFont* FontOfToken(QZDoc* doc, UInt64 token) {
  if (!doc || !token) return nullptr;
  for (auto& entry : doc->fonts)
    if (entry.second && entry.second->RefToken() == token) return entry.second.get();
  return nullptr;
}

bool FontInCache(QZDoc* doc, const PDF::VokFont* font) {
  for (auto& entry : doc->fonts)
    if (entry.second.get() == font) return true;
  return false;
}

SDF::Obj* CatalogEntryDict(QZDoc* doc, const char* key, bool with_count) {
  PDF::PDFDoc* pdf = qzDocGetLibraryDoc(doc);
  if (!pdf) return nullptr;
  try {
    SDF::Obj* root = AsDict(pdf->GetSDFDoc().GetRoot());
    if (!root) return nullptr;
    if (SDF::Obj* d = AsDict(qzObjFind(root, key)); d && d->IsDict()) return d;
    SDF::Obj* d = qzObjPutNewDict(root, key);
    if (d && with_count) qzObjPutInt(d, "Count", 0);
    return d;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

Int32 qzObjGetType(const SDF::Obj* obj) {
  obj = R(obj);
  if (!obj) return 0;
  switch (obj->GetType()) {
    case SDF::Obj::e_dict:
      return 1;
    case SDF::Obj::e_name:
      return 2;
    case SDF::Obj::e_string:
      return 3;
    case SDF::Obj::e_bool:
      return 4;
    case SDF::Obj::e_number:
      return Integral(obj->GetNumber()) ? 5 : 6;
    case SDF::Obj::e_array:
      return 7;
    case SDF::Obj::e_stream:
      return kQZTypeStream;
    default:
      return 0;
  }
}

bool qzObjIsType(const SDF::Obj* obj, Int32 code) {
  obj = R(obj);
  const Int32 t = obj ? obj->GetType() : SDF::Obj::e_null;
  switch (code) {
    case 1:
      return t == SDF::Obj::e_dict;
    case 2:
      return t == SDF::Obj::e_name;
    case 3:
      return t == SDF::Obj::e_string;
    case 4:
      return t == SDF::Obj::e_bool;
    case 5:
    case 6:
      return t == SDF::Obj::e_number;
    case 7:
      return t == SDF::Obj::e_array;
    case kQZTypeStream:
      return t == SDF::Obj::e_stream;
    default:
      return t == SDF::Obj::e_null;
  }
}

bool qzObjEqual(const SDF::Obj* a, const SDF::Obj* b) {
  a = R(a);
  b = R(b);
  const bool a_null = !a || a->IsNull();
  const bool b_null = !b || b->IsNull();
  if (a_null || b_null) return a_null == b_null;
  const Int32 ta = qzObjGetType(a), tb = qzObjGetType(b);
  const bool numbers = (ta == 5 || ta == 6) && (tb == 5 || tb == 6);
  if (ta != tb && !numbers) return false;
  if (ta == 4) return a->GetBool() == b->GetBool();
  if (numbers) {
    const double x = a->GetNumber(), y = b->GetNumber();
    const bool ix = Integral(x), iy = Integral(y);
    if (ix && iy) return Trunc32(x) == Trunc32(y);
    if (ix != iy) {
      const float whole = static_cast<float>(Trunc32(ix ? x : y));
      const float other = static_cast<float>(ix ? y : x);
      return std::fabs(static_cast<double>(whole) - other) < kTolerance;
    }
    return std::fabs(static_cast<double>(static_cast<float>(x)) - static_cast<float>(y)) < kTolerance;
  }
  try {
    return a->IsEqual(b) || a->IsDeepEqual(b);
  } catch (const std::exception&) {
    return false;
  }
}

bool qzObjNameIs(const SDF::Obj* obj, const char* text) {
  obj = R(obj);
  return obj && text && obj->IsName() && std::strcmp(obj->GetName(), text) == 0;
}

Int32 qzDictDiffers(SDF::Obj* a, SDF::Obj* b) {
  a = AsDict(a);
  b = AsDict(b);
  if (!a && !b) return 0;
  if (!a || !b) return 1;
  if (a == b) return 0;
  if (a->Size() != b->Size()) return 1;
  for (auto it = a->DictBegin(); it != a->DictEnd(); ++it) {
    SDF::Obj* other = b->FindObj(*it->first);
    if (!other) return 1;
    if (!qzObjEqual(it->second, other)) {
      VOK_SET_ERROR(31, "dicts differ");
      return 1;
    }
  }
  return 0;
}

SDF::Obj* qzObjFind(SDF::Obj* dict, const char* key) {
  SDF::Obj* d = AsDict(dict);
  if (!d || !key) return nullptr;
  try {
    return R(d->FindObj(SDF::Name(key)));
  } catch (const std::exception&) {
    return nullptr;
  }
}

SDF::Obj* qzObjGetTyped(SDF::Obj* dict, const char* key, Int32 code) {
  SDF::Obj* v = qzObjFind(dict, key);
  return v && qzObjIsType(v, code) ? v : nullptr;
}

SDF::Obj* qzObjFindName(SDF::Obj* dict, const char* key) { return qzObjGetTyped(dict, key, 2); }

Int32 qzObjGetInt(const SDF::Obj* number) {
  number = R(number);
  return number && number->IsNumber() ? Trunc32(number->GetNumber()) : 0;
}

float qzObjGetReal(const SDF::Obj* number) {
  number = R(number);
  return number && number->IsNumber() ? static_cast<float>(number->GetNumber()) : 0.0f;
}

UInt32 qzObjToReal(float* out, const SDF::Obj* obj) {
  obj = R(obj);
  if (!obj) {
    VOK_SET_ERROR(3, "Bad real object");
    return vokGetError();
  }
  if (!obj->IsNumber()) {
    VOK_SET_ERROR(35, "Cannot convert to real");
    return vokGetError();
  }
  if (out) *out = static_cast<float>(obj->GetNumber());
  return 0;
}

UInt32 qzObjSize(const SDF::Obj* obj) {
  obj = R(obj);
  if (!obj) return 0;
  if (obj->IsString()) return obj->Size();
  if (obj->IsArray() || obj->IsDict()) return obj->Size();
  return 0;
}

SDF::Obj* qzObjPutNewDict(SDF::Obj* dict, const char* key) { return Store(dict, key, SDF::MakeObj<SDF::Dict>()); }
SDF::Obj* qzObjPutNewArray(SDF::Obj* dict, const char* key) { return Store(dict, key, SDF::MakeObj<SDF::Array>()); }

SDF::Obj* qzObjPutName(SDF::Obj* dict, const char* key, const char* text) {
  return text ? Store(dict, key, SDF::MakeObj<SDF::Name>(text)) : nullptr;
}

SDF::Obj* qzObjPutInt(SDF::Obj* dict, const char* key, Int32 value) {
  return Store(dict, key, SDF::MakeObj<SDF::Number>(value));
}

SDF::Obj* qzObjPutReal(SDF::Obj* dict, const char* key, float value) {
  return Store(dict, key, SDF::MakeObj<SDF::Number>(value));
}

UInt32 qzObjPutBool(SDF::Obj* dict, const char* key, bool value) {
  if (!Store(dict, key, SDF::MakeObj<SDF::Bool>(value))) {
    VOK_SET_ERROR(2, "Bang");
    return vokGetError();
  }
  vokClearError();
  return 0;
}

void qzObjErase(SDF::Obj* dict, const char* key) {
  SDF::Obj* d = AsDict(dict);
  if (!d || !key) return;
  try {
    d->Erase(SDF::Name(key));
  } catch (const std::exception&) {
  }
}

SDF::Obj* qzObjPut(SDF::Obj* dict, const char* key, SDF::Obj* value) {
  if (!value) return nullptr;
  SDF::Obj* d = AsDict(dict);
  if (!d || !key) {
    // A direct value handed over is released when it cannot be stored.
    SDF::DeleteIfDirect(value);
    return nullptr;
  }
  try {
    return d->Put(SDF::Name(key), value)->second;
  } catch (const std::exception&) {
    return nullptr;
  }
}

SDF::Obj* qzObjPutClone(SDF::Obj* dict, const char* key, const SDF::Obj* value) {
  if (!value || !AsDict(dict) || !key) return nullptr;
  try {
    return Store(dict, key, SDF::ObjPtr(value->Clone()));
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The document's shared null is the library's own; a new null stores the
// same value.
SDF::Obj* qzObjPutNull(SDF::Obj* dict, const char* key) { return Store(dict, key, SDF::MakeObj<SDF::Null>()); }

SDF::Obj* qzArrayPush(SDF::Obj* array, SDF::Obj* value) {
  if (!value) return nullptr;
  SDF::Obj* a = R(array);
  if (!a || !a->IsArray()) {
    SDF::DeleteIfDirect(value);
    return nullptr;
  }
  try {
    return a->PushBack(value);
  } catch (const std::exception&) {
    return nullptr;
  }
}

SDF::Obj* qzArrayGet(SDF::Obj* array, UInt32 index) {
  SDF::Obj* a = R(array);
  if (!a || !a->IsArray() || index >= a->Size()) return nullptr;
  try {
    return a->GetAt(index);
  } catch (const std::exception&) {
    return nullptr;
  }
}

float qzArrayGetReal(SDF::Obj* array, UInt32 index) { return qzObjGetReal(qzArrayGet(array, index)); }

UInt32 qzDictEnum(SDF::Obj* dict, QZLibDictCallback callback, void* user) {
  SDF::Obj* d = AsDict(dict);
  if (!d || !callback) return 0;
  char key[kQZDictEnumKeyMax + 1];
  for (auto it = d->DictBegin(); it != d->DictEnd(); ++it) {
    std::snprintf(key, sizeof key, "%s", it->first->GetName());
    if (callback(key, it->second, user) != 0) return vokGetError();
  }
  return 0;
}

SDF::Obj* qzDocNewIndirectDict(QZDoc* doc) {
  PDF::PDFDoc* pdf = qzDocGetLibraryDoc(doc);
  if (!pdf) return nullptr;
  try {
    return pdf->GetSDFDoc().CreateIndirectDict();
  } catch (const std::exception&) {
    return nullptr;
  }
}

SDF::Obj* qzDocImportObj(QZDoc* doc, void*, SDF::Obj* obj) {
  PDF::PDFDoc* pdf = qzDocGetLibraryDoc(doc);
  if (!pdf || !obj) return nullptr;
  try {
    return pdf->GetSDFDoc().ImportObj(obj, true);
  } catch (const std::exception&) {
    return nullptr;
  }
}

Int32 qzDocObjHook(QZDoc*, SDF::Obj*) { return 1; }

namespace {

// A library object for an engine value; none for a value to skip or one
// of no known kind (`known` then false).
SDF::ObjPtr Convert(QZObj* value, bool& known) {
  known = true;
  switch (qzObjKind(value)) {
    case kQZObjDict: {
      SDF::ObjPtr d = SDF::MakeObj<SDF::Dict>();
      qzDictEnumContents(value->u.dict, &qzDictPutEngineValue, d.get());
      return d;
    }
    case kQZObjName:
      return SDF::MakeObj<SDF::Name>(qzNameText(value->u.name));
    case kQZObjString: {
      QZSTRING* s = value->u.string;
      const UInt64 n = qzStringLength(s);
      return SDF::MakeObj<SDF::Str>(qzStringData(s), static_cast<UInt32>(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : n));
    }
    case kQZObjBool:
      return SDF::MakeObj<SDF::Bool>(value->u.integer != 0);
    case kQZObjInt:
      // Through a single-precision value, as the engine keeps its numbers.
      return SDF::MakeObj<SDF::Number>(static_cast<double>(static_cast<float>(value->u.integer)));
    case kQZObjReal:
      return SDF::MakeObj<SDF::Number>(value->u.real);
    case kQZObjArray: {
      SDF::ObjPtr a = SDF::MakeObj<SDF::Array>();
      qzArrayFillFromEngine(a.get(), value->u.array);
      return a;
    }
    case kQZObjInt139:
      return nullptr;
    default:
      known = false;
      return nullptr;
  }
}

}  // namespace

UInt32 qzArrayFillFromEngine(SDF::Obj* array, QZArray* items) {
  SDF::Obj* a = R(array);
  if (!a || !a->IsArray() || !items) return 0;
  UInt32 n = 0;
  for (Int32 i = 0; i < items->count && i < items->capacity; ++i) {
    bool known = true;
    SDF::ObjPtr o = Convert(&items->items[i], known);
    if (!o && !known) o = SDF::MakeObj<SDF::Null>();
    if (o) a->PushBack(std::move(o));
    ++n;
  }
  return n;
}

UInt32 qzDictPutEngineValue(const char* key, QZObj* value, void* dict) {
  bool known = true;
  SDF::ObjPtr o = Convert(value, known);
  if (!o) {
    if (known) {
      vokClearError();
      return 0;
    }
    VOK_SET_ERROR(3, "Dont know how to deal with object\n");
    return vokGetError();
  }
  if (!Store(static_cast<SDF::Obj*>(dict), key, std::move(o))) return vokGetError() ? vokGetError() : kVokErrNotFound;
  vokClearError();
  return 0;
}

SDF::Obj* qzDocPutScratchValue(QZDoc* doc, const char* key, QZObj* value) {
  SDF::Obj* scratch = qzDocGetScratchDict(doc);
  if (!scratch || !key) return nullptr;
  bool known = true;
  SDF::ObjPtr o = Convert(value, known);
  if (!o) {
    if (!known) VOK_SET_ERROR(3, "Dont know how to deal with object\n");
    return nullptr;
  }
  return Store(scratch, key, std::move(o));
}

SDF::Obj* qzDocGetEngineDict(QZDoc* doc) { return CatalogEntryDict(doc, "Tovak", false); }
SDF::Obj* qzDocGetScratchDict(QZDoc* doc) { return CatalogEntryDict(doc, "__SelvoScratch", true); }

SDF::Obj* qzDocAnonDict(QZDoc* doc) {
  SDF::Obj* scratch = qzDocGetScratchDict(doc);
  if (!scratch) return nullptr;
  SDF::Obj* list = qzObjFind(scratch, "Anon Dicts");
  if (!list || !list->IsArray()) list = qzObjPutNewArray(scratch, "Anon Dicts");
  if (!list) return nullptr;
  return list->PushBackNew<SDF::Dict>();
}

SDF::Obj* qzDocAnonCopy(QZDoc* doc, SDF::Obj* dict) {
  SDF::Obj* source = dict ? dict->Resolve() : nullptr;
  if (!doc || !source || !source->IsDict()) return nullptr;
  SDF::Obj* made = nullptr;
  if (dict->IsIndirect()) {
    made = qzDocNewIndirectDict(doc);
  } else {
    made = qzDocAnonDict(doc);
  }
  if (made) qzDictCopyEntries(made, source);
  return made;
}

SDF::Obj* qzDocAnonInt(QZDoc* doc, Int32 value) { return qzObjPutInt(qzDocGetScratchDict(doc), "Anon Int", value); }

SDF::Obj* qzDocAnonReal(QZDoc* doc, float value) {
  return qzObjPutReal(qzDocGetScratchDict(doc), "Anon Float", value);
}

SDF::Obj* qzDocInternName(QZDoc* doc, const char* text) {
  SDF::Obj* scratch = qzDocGetScratchDict(doc);
  if (!scratch || !text) return nullptr;
  SDF::Obj* names = qzObjFind(scratch, "Annon Names");
  if (!names || !names->IsDict()) names = qzObjPutNewDict(scratch, "Annon Names");
  if (!names) return nullptr;
  auto it = names->Find(SDF::Name(text));
  if (it == names->DictEnd()) it = names->Put(SDF::Name(text), SDF::MakeObj<SDF::Bool>(true));
  return it->first;
}

void qzDictCopyEntries(SDF::Obj* dest, SDF::Obj* source) {
  SDF::Obj* d = AsDict(dest);
  if (!d || d == AsDict(source)) return;
  qzDictEnum(source, [](const char* key, SDF::Obj* value, void* user) -> UInt32 {
    if (std::strcmp(key, "VOKUID") != 0) qzObjPutClone(static_cast<SDF::Obj*>(user), key, value);
    vokClearError();
    return 0;
  }, d);
}

void qzPageHandleCopy(PDF::Page* dest, const PDF::Page* source) {
  static const PDF::Page kEmptyPage;
  if (dest) *dest = source ? *source : kEmptyPage;
}

QZDoc* qzObjGetEngineDoc(const SDF::Obj* obj) {
  if (!obj) return nullptr;
  const SDF::SDFDoc* sdf = obj->GetDoc();
  if (!sdf) {
    const SDF::Obj* r = obj->Resolve();
    sdf = r ? r->GetDoc() : nullptr;
  }
  return sdf ? qzdDocMapGet(sdf) : nullptr;
}

SDF::Obj* qzObjSetFontRef(SDF::Obj* dict, const char* key, PDF::VokFont* font) {
  if (!font) {
    qzObjErase(dict, key);
    return nullptr;
  }
  QZDoc* doc = qzObjGetEngineDoc(dict);
  if (!doc || !FontInCache(doc, font)) return nullptr;
  if (!font->RefToken()) font->SetRefToken(++doc->font_ref_counter);
  // The font's number takes the place a pointer would have, so that
  // saved files never carry an address.
  char text[kFontRefMax + 1];
  const int n = std::snprintf(text, sizeof text, "%s%p", doc->identifier,
                              reinterpret_cast<void*>(static_cast<std::uintptr_t>(font->RefToken())));
  if (n <= 0) return nullptr;
  const std::size_t len = std::strlen(text);
  return Store(dict, key, SDF::MakeObj<SDF::Str>(reinterpret_cast<const Byte*>(text), static_cast<UInt32>(len)));
}

PDF::VokFont* qzObjGetFontRef(SDF::Obj* obj) {
  SDF::Obj* s = R(obj);
  if (!s || !s->IsString() || s->IsFree() || s->Size() > kFontRefMax) return nullptr;
  QZDoc* doc = qzObjGetEngineDoc(obj);
  if (!doc) return nullptr;
  char text[kFontRefMax + 1] = {};
  std::memcpy(text, s->GetBuffer(), s->Size());
  char format[16];
  std::snprintf(format, sizeof format, "%%%dc%%p", kIdentifierLength);
  char id[kIdentifierLength + 1] = {};
  void* token = nullptr;
  if (std::sscanf(text, format, id, &token) != 2) return nullptr;
  if (std::strncmp(id, doc->identifier, kIdentifierLength + 1) != 0) return nullptr;
  return FontOfToken(doc, static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(token)));
}

const char* qzObjDescribe(SDF::Obj* obj, char* buffer, std::size_t room) {
  if (!obj) return "null";
  if (!buffer || room == 0) return "<Unknown>";
  buffer[0] = 0;
  try {
    switch (obj->GetType()) {
      case SDF::Obj::e_null: return "null";
      case SDF::Obj::e_bool: return obj->GetBool() ? "true" : "false";
      case SDF::Obj::e_number: std::snprintf(buffer, room, "%.2f", obj->GetNumber()); return buffer;
      case SDF::Obj::e_name: std::snprintf(buffer, room, "/%s", obj->GetName()); return buffer;
      case SDF::Obj::e_string: {
        const Byte* bytes = obj->GetBuffer();
        const UInt32 n = obj->Size();
        UString text;
        obj->GetAsPDFText(text);
        std::string out = "(";
        if (static_cast<UInt32>(text.GetLength()) == n) {
          const std::string utf8 = text.ConvertToUtf8();
          // At most the first 20 characters.
          UInt32 chars = 0;
          for (size_t i = 0; i < utf8.size(); ++i) {
            if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && ++chars > 20) break;
            out += utf8[i];
          }
        } else {
          char hex[3];
          for (UInt32 i = 0; i < n && i < 20; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
            out += hex;
          }
        }
        out += n <= 20 ? ")" : "...)";
        char address[32];
        std::snprintf(address, sizeof address, " %p", static_cast<const void*>(bytes));
        out += address;
        std::snprintf(buffer, room, "%s", out.c_str());
        return buffer;
      }
      case SDF::Obj::e_dict: {
        int at = std::snprintf(buffer, room, "<< %p >>", static_cast<const void*>(obj));
        auto more = [&](const char* format, auto... values) {
          if (at >= 0 && static_cast<std::size_t>(at) < room)
            at += std::snprintf(buffer + at, room - static_cast<std::size_t>(at), format, values...);
        };
        if (obj->IsIndirect())
          more(" (%d %d obj)", static_cast<int>(obj->GetObjNum()), static_cast<int>(obj->GetGenNum()));
        more(" %zu pairs", static_cast<std::size_t>(obj->Size()));
        if (!obj->GetDoc()) more("%s", " *** NO DOC! ***");
        return buffer;
      }
      case SDF::Obj::e_array:
        std::snprintf(buffer, room, "[ %p ] %zu entries", static_cast<const void*>(obj),
                      static_cast<std::size_t>(obj->Size()));
        return buffer;
      case SDF::Obj::e_stream: return "<stream>";
      default: return "<Unknown>";
    }
  } catch (const std::exception&) {
    return "<Unknown>";
  }
}

}  // namespace zel
