#include "SDF/ObjVariant.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/HexDigit.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/UString.h"
#include "Common/Utf8.h"
#include "Common/WorkerVar.h"
#include "SDF/NestingGuard.h"
#include "SDF/ObjParser.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string ToHex(const Byte* p, std::size_t n) {
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += kHexDigits[p[i] >> 4];
    out += kHexDigits[p[i] & 15];
  }
  return out;
}

// Digit pairs to bytes; a trailing single digit (or a bad pair) is ignored.
std::string FromHex(StringRef hex) {
  std::string out;
  // Writing i + 1 < size() keeps the test right for an empty text, where size() - 1 would wrap
  // around. "4a2f7" gives the bytes 4a and 2f, and the lone 7 is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = Common::HexDigitValue(hex[i]);
    const int lo = Common::HexDigitValue(hex[i + 1]);
    if (hi < 0 || lo < 0) continue;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// Splits "|tag|value": answers the value and stores the tag.
std::string StripTag(const std::string& text, std::string* tag) {
  // Only the first two bars count: "|S||x" stores the tag "S" and answers "|x", so a value may
  // itself begin with a bar.
  if (text.empty() || text[0] != '|') return text;
  const std::size_t second = text.find('|', 1);
  // Without a second bar there is no tag: "|abc" answers "abc" and leaves the caller's tag as it
  // was.
  if (second == std::string::npos) return text.substr(1);
  if (tag) *tag = text.substr(1, second - 1);
  return text.substr(second + 1);
}

double ReadDouble(const Common::WorkerVar& v, const char* key) { return v.GetDictItem(key).GetNumber(); }

UInt64 RoundToUInt64(double d) {
  // The negated test also sends NaN to 0, which a plain d <= 0 would let through to the cast.
  if (!(d > 0)) return 0;
  // As a double this literal is 2^64, so whatever passes is small enough for the cast below, which
  // would be undefined beyond the range.
  if (d >= 18446744073709551615.0) return ~UInt64(0);
  return static_cast<UInt64>(std::floor(d + 0.5));
}

UInt32 RoundToUInt32(double d) {
  const UInt64 v = RoundToUInt64(d);
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<UInt32>(v);
}

// Sets a value on a direct object without marking its owner dirty.
template <typename Fn>
void WithoutDirty(Obj& obj, Fn fn) {
  // With the link cleared, the setter run by fn finds no owner to mark. The link is put back on
  // both the normal and the throwing path, so fn must not depend on it.
  Obj* owner = obj.GetRefLink();
  obj.SetRefLink(nullptr);
  try {
    fn();
  } catch (...) {
    obj.SetRefLink(owner);
    throw;
  }
  obj.SetRefLink(owner);
}

void PutOffset(Common::WorkerVar& out, UInt64 offset) {
  // The offset is split into 32-bit halves, which a double holds exactly. 4294967301 (2^32 + 5) is
  // written as offset_h 1 and offset 5; smaller offsets get no offset_h.
  if (offset >= (UInt64{1} << 32)) out.SetItem("offset_h", static_cast<double>(offset >> 32));
  out.SetItem("offset", static_cast<double>(offset & 0xFFFFFFFFu));
}

UInt64 ReadOffset(const Common::WorkerVar& v) {
  // Rebuilds the halves written by PutOffset: 1 and 5 give 2^32 + 5. A missing offset_h has to
  // read as 0 for small offsets to come back unchanged.
  return (RoundToUInt64(ReadDouble(v, "offset_h")) << 32) + RoundToUInt64(ReadDouble(v, "offset"));
}

std::string Marker(const Common::WorkerVar& v) { return v.GetDictItem("__|P").GetString(); }

}  // namespace

bool IsPlainUtf8Name(const char* text) {
  if (!text || !*text) return false;
  return Common::IsUtf8(text, std::strlen(text), Common::Utf8Rule::e_lead_bytes);
}

// ---- key/value serialization ----

void Obj::SerializeTo(Common::KeyValueSerializerBase& s, StringRef key, SerializeContext& ctx) {
  ++ctx.objects;
  // References are handled before the type switch, so that numbers are written for the reference
  // itself. A free entry, or one already visited in this walk, gets its obj and gen but no
  // "value".
  if (IsIndirect()) {
    ++ctx.references;
    auto* self = static_cast<Indirect*>(this);
    s.StartObject(key);
    s.PutUInt32("obj", self->GetObjNum());
    s.PutUInt32("gen", self->GetGenNum());
    // Each target is written once, which also ends reference cycles.
    if (!self->IsFree() && ctx.visited.insert(this).second) self->GetRefObj()->SerializeTo(s, "value", ctx);
    s.EndObject();
    return;
  }
  switch (GetType()) {
    case e_bool:
      s.PutBool(key, GetBool());
      return;
    case e_number: {
      const double v = GetNumber();
      // The range is tested before the cast, because converting an out-of-range double to Int32 is
      // undefined. NaN fails the test too and is written as a double.
      if (v >= -2147483648.0 && v <= 2147483647.0) {
        const auto r = static_cast<Int32>(std::floor(v + 0.5));
        // Only whole values pass as integers: 3.0 rounds to 3 and matches, while 2.5 rounds to 3,
        // differs and goes to PutDouble.
        if (static_cast<double>(r) == v) {
          s.PutInt32(key, r);
          return;
        }
      }
      s.PutDouble(key, v);
      return;
    }
    case e_name:
      s.PutCString(key, GetName());
      return;
    case e_string: {
      const std::string text = GetAsPDFText();
      s.PutText(key, StringRef(text));
      return;
    }
    case e_array: {
      NestingGuard guard("serialize");
      s.StartArray(key);
      for (UInt32 i = 0; i < Size(); ++i) GetAt(i)->SerializeTo(s, StringRef(), ctx);
      s.EndArray();
      return;
    }
    case e_dict: {
      NestingGuard guard("serialize");
      s.StartObject(key);
      for (auto it = DictBegin(); it != DictEnd(); ++it) {
        it->second->SerializeTo(s, StringRef(it->first->GetName()), ctx);
      }
      s.EndObject();
      return;
    }
    case e_stream: {
      // The dictionary under "stream_dict"; an object stream adds the
      // objects it holds.
      NestingGuard guard("serialize");
      // Two objects are opened here. The inner one is closed after the dictionary, while the outer
      // one stays open so that the members of an object stream land beside "stream_dict".
      s.StartObject(key);
      s.StartObject("stream_dict");
      for (auto it = DictBegin(); it != DictEnd(); ++it) {
        it->second->SerializeTo(s, StringRef(it->first->GetName()), ctx);
      }
      s.EndObject();
      Obj* type = FindObj("Type");
      Indirect* owner = GetOwnerIndirect();
      // The held objects can be written only when the stream has an owning reference that belongs
      // to a document; otherwise the dictionary stands alone.
      if (type && type->IsName() && std::strcmp(type->GetName(), "ObjStm") == 0 && owner && owner->GetDocImpl())
        ObjParser::WriteObjStmObjects(*owner, s);
      s.EndObject();
      return;
    }
    // Kinds without a case above, null among them, are recorded by type number instead of stopping
    // the walk.
    default:
      s.StartObject(key);
      s.PutInt32("type", GetType());
      s.PutCString("status", "unhandled");
      s.EndObject();
      return;
  }
}

void Obj::SerializeTo(Common::KeyValueSerializerBase& s, StringRef key) {
  // Each call through this overload starts with an empty visited set, so a target written by an
  // earlier call is written in full again.
  SerializeContext ctx;
  SerializeTo(s, key, ctx);
}

// ---- variants ----

void Obj::ToVariant(Common::WorkerVar& out, const VariantOptions* options) const {
  const VariantOptions none;
  const VariantOptions& o = options ? *options : none;
  if (IsIndirect()) {
    const auto* self = static_cast<const Indirect*>(this);
    out = Common::WorkerVar();
    out.MakeDict();
    if (o.full_references) {
      out.SetItem("__|P", "I");
      out.SetItem("type", static_cast<int>(self->GetEntryKind()));
      PutOffset(out, self->GetOffset());
      out.SetItem("gen_num", static_cast<double>(self->GetGenNum()));
    } else {
      out.SetItem("__|P", "X");
    }
    out.SetItem("obj", static_cast<double>(self->GetObjNum()));
    // Free entries are not expanded, except number 0: a free entry 7 gets no "direct", a free
    // entry 0 is still followed.
    if (o.expand_references && !(self->IsFree() && self->GetObjNum() != 0)) {
      try {
        // The copy has expansion turned off, so references inside the target carry only their own
        // facts. This is what ends the recursion when two objects refer to each other.
        VariantOptions once = o;
        once.expand_references = false;
        Common::WorkerVar direct;
        self->GetRefObj()->ToVariant(direct, &once);
        out.SetItem("direct", direct);
      } catch (const Common::Exception&) {
        // A target that cannot be read is left out.
      }
    }
    return;
  }
  switch (GetType()) {
    case e_null:
      out = Common::WorkerVar::Null();
      return;
    case e_bool:
      out = Common::WorkerVar(GetBool());
      return;
    case e_number:
      out = Common::WorkerVar(GetNumber());
      return;
    case e_string: {
      const std::string t = GetAsPDFText();
      // A string that begins with a bar would be read back as tagged, so it gets a tag of its own:
      // "|x" becomes "|S||x", and StripTag returns "|x".
      out = Common::WorkerVar::FromStdString(!t.empty() && t[0] == '|' ? "|S|" + t : t);
      return;
    }
    case e_name: {
      const char* t = GetName();
      // The name Type is written as "Type" for a key and "|N|Type" elsewhere. An empty name, one
      // that is not UTF-8 or one starting with a bar takes the hexadecimal form, even as a key.
      if (IsPlainUtf8Name(t) && t[0] != '|') {
        out = Common::WorkerVar::FromStdString(o.key ? std::string(t) : "|N|" + std::string(t));
      } else {
        // The name "|A" becomes "|Nh|7c41"; the h in the tag tells FromVariantInDoc to decode the
        // digits.
        out = Common::WorkerVar::FromStdString("|Nh|" + ToHex(reinterpret_cast<const Byte*>(t), std::strlen(t)));
      }
      return;
    }
    case e_array: {
      NestingGuard guard("convert");
      out = Common::WorkerVar(Common::WorkerVar::kArray);
      out.ResizeArray(Size());
      for (UInt32 i = 0; i < Size(); ++i) {
        // Starting from Null keeps a slot without an object in place, so later items hold their
        // index.
        Common::WorkerVar item = Common::WorkerVar::Null();
        if (const Obj* e = GetAt(i)) e->ToVariant(item, &o);
        out.SetArrayItem(i, item);
      }
      return;
    }
    case e_dict: {
      NestingGuard guard("convert");
      out = Common::WorkerVar();
      out.MakeDict();
      VariantOptions as_key = o;
      // The flag is set on a copy used for keys alone; values get the caller's options, so a name
      // used as a value can still be told from a string.
      as_key.key = true;
      for (auto it = DictBegin(); it != DictEnd(); ++it) {
        Common::WorkerVar k;
        Common::WorkerVar v;
        it->first->ToVariant(k, &as_key);
        it->second->ToVariant(v, &o);
        out.SetItem(k, v);
      }
      return;
    }
    case e_stream: {
      const auto* fs = dynamic_cast<const FileStream*>(this);
      out = Common::WorkerVar();
      out.MakeDict();
      Common::WorkerVar dict;
      static_cast<const Stream*>(this)->GetDict().ToVariant(dict, &o);
      out.SetItem("dict", dict);
      // A stream that is not a FileStream has no location to record, so it ends with its
      // dictionary and a bare "F".
      if (!fs) {
        out.SetItem("__|P", "F");
        return;
      }
      // The marker ends as "Fr" for a new stream, "Fb" for one in memory, whose bytes travel as
      // hexadecimal digits, or "F" when only the location is given. Newness is tested first, so a
      // new stream never carries "data".
      std::string marker = "F";
      if (fs->IsNewStream()) {
        marker += "r";
      } else if (fs->IsInMemory()) {
        marker += "b";
        const auto& data = fs->GetMemoryData();
        out.SetItem("data", ToHex(data.data(), data.size()));
      }
      out.SetItem("__|P", marker);
      PutOffset(out, fs->GetDataOffset());
      out.SetItem("gen_num", static_cast<double>(fs->GetCryptGenNum()));
      out.SetItem("obj", static_cast<double>(fs->GetCryptObjNum()));
      return;
    }
    default:
      IllegalFunctionException(this, "ToVariant");
  }
}

void Obj::FromVariant(const Common::WorkerVar& value) { FromVariantInDoc(*this, value, nullptr); }

Obj* ObjFromVariant(const Common::WorkerVar& value, SDFDoc* doc) {
  using Common::WorkerVar;
  switch (value.GetKind()) {
    case WorkerVar::kNull:
      return new Null();
    case WorkerVar::kBool:
      return new Bool(value.GetBool());
    case WorkerVar::kInt:
    case WorkerVar::kDouble:
      return new Number(value.GetNumber());
    case WorkerVar::kString: {
      const std::string text = value.GetString();
      // The prefix "|N" covers both "|N|" and "|Nh|"; other texts make a string. ObjPtr frees the
      // new object if filling it throws.
      ObjPtr made(text.rfind("|N", 0) == 0 ? static_cast<Obj*>(new Name("")) : new Str());
      FromVariantInDoc(*made, value, doc);
      return made.release();
    }
    case WorkerVar::kDict: {
      const std::string t = Marker(value);
      if (t.find('F') != std::string::npos) {
        // The zero location is a placeholder that FromVariantInDoc replaces from the variant.
        ObjPtr made(new FileStream(nullptr, 0, 0, 0, false));
        FromVariantInDoc(*made, value, doc);
        return made.release();
      }
      if (t.find('I') != std::string::npos || t.find('X') != std::string::npos) {
        // The reference forms create nothing: they look up an entry of the document by number, so
        // without a document, or without such an entry, the answer is null.
        if (!doc) return nullptr;
        const UInt32 num = RoundToUInt32(ReadDouble(value, "obj"));
        Indirect* entry = doc->FindEntry(num);
        if (entry) FromVariantInDoc(*entry, value, doc);
        return entry;
      }
      ObjPtr made(new Dict());
      FromVariantInDoc(*made, value, doc);
      return made.release();
    }
    case WorkerVar::kArray: {
      ObjPtr made(new Array());
      FromVariantInDoc(*made, value, doc);
      return made.release();
    }
    default:
      return nullptr;
  }
}

void FromVariantInDoc(Obj& obj, const Common::WorkerVar& value, SDFDoc* doc) {
  using Common::WorkerVar;
  // The resolved document is passed down to members, which may not be linked to an owner yet and
  // so could not find it themselves.
  SDFDoc* context = doc ? doc : obj.GetDoc();
  if (obj.IsIndirect()) {
    auto& self = static_cast<Indirect&>(obj);
    const std::string t = Marker(value);
    WorkerVar direct;
    if (t.empty()) {
      direct = value;
    } else if (t.find('I') != std::string::npos) {
      self.SetEntryKind(RoundToUInt32(ReadDouble(value, "type")));
      self.SetOffset(ReadOffset(value));
      self.SetGenNum(RoundToUInt32(ReadDouble(value, "gen_num")));
      self.SetObjNum(RoundToUInt32(ReadDouble(value, "obj")));
      direct = value.GetDictItem("direct");
    } else if (t.find('X') != std::string::npos) {
      self.SetObjNum(RoundToUInt32(ReadDouble(value, "obj")));
      direct = value.GetDictItem("direct");
    }
    const auto kind = direct.GetKind();
    // A missing or null "direct" leaves the present target in place.
    if (kind != WorkerVar::kNone && kind != WorkerVar::kNull && context) {
      Obj* made = ObjFromVariant(direct, context);
      // A reference is not installed as a target; it came from the document's own entries, so
      // there is nothing to free here.
      if (made && !made->IsIndirect()) self.SetRefObj(made);
    }
    return;
  }
  switch (obj.GetType()) {
    case Obj::e_null:
      return;
    case Obj::e_bool:
      // A value of another kind sets false, just as the number case below sets 0, rather than
      // raising an error.
      WithoutDirty(obj, [&] { obj.SetBool(value.GetKind() == WorkerVar::kBool && value.GetBool()); });
      return;
    case Obj::e_number: {
      const auto kind = value.GetKind();
      obj.SetNumberNoSetDirty(kind == WorkerVar::kDouble || kind == WorkerVar::kInt ? value.GetNumber() : 0.0);
      return;
    }
    case Obj::e_string: {
      const std::string text = StripTag(value.GetString(), nullptr);
      UString u(text, kEncodingUTF8);
      WithoutDirty(obj, [&] { obj.SetString(u); });
      return;
    }
    case Obj::e_name: {
      std::string tag;
      std::string text = StripTag(value.GetString(), &tag);
      // Undoes the hexadecimal form: "|Nh|7c41" leaves the tag "Nh" and the text "7c41", which
      // decodes to "|A".
      if (tag.find('h') != std::string::npos) text = FromHex(StringRef(text));
      WithoutDirty(obj, [&] { obj.SetName(text.c_str()); });
      return;
    }
    case Obj::e_array: {
      NestingGuard guard("convert");
      auto& arr = static_cast<Array&>(obj);
      // The old items go first, so that index i of the variant is also index i of the array.
      arr.Clear();
      for (UInt32 i = 0; i < value.GetArraySize(); ++i) {
        arr.Insert(i, ObjFromVariant(value.GetArrayItem(i), context));
      }
      return;
    }
    case Obj::e_dict: {
      NestingGuard guard("convert");
      auto& dict = static_cast<Dict&>(obj);
      dict.Clear();
      for (const auto& [k, v] : value.GetDictRange()) {
        Name key("");
        // Reading the key as a name strips its tag, so keys written in hexadecimal regain their
        // bytes.
        key.FromVariant(k);
        dict.Put(key, ObjFromVariant(v, context));
      }
      return;
    }
    case Obj::e_stream: {
      auto* fs = dynamic_cast<FileStream*>(&obj);
      // The dictionary is filled for any kind of stream; the data location that follows applies to
      // a FileStream only.
      FromVariantInDoc(static_cast<Stream&>(obj).GetDict(), value.GetDictItem("dict"), context);
      if (!fs) return;
      const std::string t = Marker(value);
      const UInt64 offset = ReadOffset(value);
      const UInt32 num = RoundToUInt32(ReadDouble(value, "obj"));
      const auto gen = static_cast<UInt16>(RoundToUInt32(ReadDouble(value, "gen_num")));
      if (t.find('b') != std::string::npos) {
        const std::string bytes = FromHex(value.GetDictItem("data").GetStringRef());
        // The bytes come along, but the stream keeps its object number and
        // generation: they key its decryption and name it when written.
        fs->SetFileLocation(offset, num, gen);
        fs->SetMemoryData(std::vector<Byte>(bytes.begin(), bytes.end()));
      } else if (t.find('r') != std::string::npos) {
        fs->SetFileLocation(offset, num, gen);
        fs->SetNewDataOffset(offset);
      } else {
        fs->SetFileLocation(offset, num, gen);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace SDF
}  // namespace zel
