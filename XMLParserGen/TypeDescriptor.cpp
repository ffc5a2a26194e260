/*
 * Converts values between text and the raw holder memory inside element objects, choosing the
 * holder's type from the descriptor's kind. ParseValue fills a holder, IsValueSet tells whether
 * that worked, and WriteValue and CopyValue read the result. Holders carry no type of their own,
 * so these four switches must agree on the holder type and width of each kind. Unions recurse into
 * the same functions with the holder of a member. String holders are only views, so the text
 * behind them has to live elsewhere, normally in the root's string storage.
 */
#include "XMLParserGen/TypeDescriptor.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/HexDigit.h"
#include "Filters/FilterWriter.h"
#include "XMLParserGen/ParserRootBase.h"

namespace zel {
namespace XML {

// StringHolder recognises an unset string by this address, not by its content, so there must be
// exactly one such object.
const char kEmptyDefaultText[1] = {0};

namespace {

// Views the memory at a byte offset as a T. Nothing checks the type, so the caller must pick the
// one that belongs to the descriptor's kind.
template <typename T>
T& At(void* base, UInt32 place = 0) {
  return *reinterpret_cast<T*>(static_cast<char*>(base) + place);
}
template <typename T>
const T& At(const void* base, UInt32 place = 0) {
  return *reinterpret_cast<const T*>(static_cast<const char*>(base) + place);
}

template <typename T>
void ParseUnsigned(void* holder, StringRef text) {
  auto& h = At<NumberHolder<T>>(holder);
  // The flag is cleared before parsing, so a holder that is parsed again with bad text ends up
  // unset instead of keeping its earlier value.
  h.valid = 0;
  UInt32 v = 0;
  if (!text.empty() && text.ToUInt(v)) h.Set(static_cast<T>(v));
}

template <typename T>
void ParseSigned(void* holder, StringRef text) {
  auto& h = At<NumberHolder<T>>(holder);
  h.valid = 0;
  int v = 0;
  if (!text.empty() && text.ToInt(v)) h.Set(static_cast<T>(static_cast<UInt32>(v)));
}

// 64-bit integers are read as real numbers; values the integer cannot hold
// (and NaN) leave the holder unset rather than converting out of range.
template <typename T>
void ParseWide(void* holder, StringRef text) {
  auto& h = At<NumberHolder<T>>(holder);
  h.valid = 0;
  double d = 0;
  if (text.empty() || !text.ToDouble(d)) return;
  // The fraction is dropped before the range test: "3.9" gives 3, and "-0.5" becomes negative
  // zero, which still passes the unsigned lower bound.
  const double t = std::trunc(d);
  const double lo = std::is_signed_v<T> ? -9223372036854775808.0 : 0.0;
  // The upper bounds are 2^63 and 2^64, one more than the types can hold, hence the strict
  // comparison. NaN fails both comparisons, and the negated test then rejects it.
  const double hi = std::is_signed_v<T> ? 9223372036854775808.0 : 18446744073709551616.0;
  if (!(t >= lo && t < hi)) return;
  h.Set(static_cast<T>(t));
}

// A leading '#' is optional. The number is read as 32 bits even when the holder is 64 bits wide.
template <typename T>
void ParseHex(void* holder, StringRef text) {
  auto& h = At<NumberHolder<T>>(holder);
  h.valid = 0;
  text.Consume('#');
  UInt32 v = 0;
  if (text.ToUIntFromHex(v)) h.Set(static_cast<T>(v));
}

// Reads two digits per byte, so "4A6F" gives the bytes 74 and 111. A bad digit or a missing second
// one clears ok for good: later bytes become 0 and the holder is left unset. Empty text gives a
// set holder without bytes.
void ParseHexBinary(BinaryHolder& h, StringRef text) {
  FlexVector<Byte, 128> bytes;
  bool ok = true;
  for (UInt32 i = 0; i < text.size(); i += 2) {
    const int hi = Common::HexDigitValue(text[i]);
    const int lo = i + 1 < text.size() ? Common::HexDigitValue(text[i + 1]) : -1;
    if (hi < 0 || lo < 0) ok = false;
    bytes.PushBack(static_cast<Byte>(ok ? hi * 16 + lo : 0));
  }
  h.bytes = std::move(bytes);
  h.set = ok ? 1 : 0;
}

// Bad input makes the decoder throw; the exception is caught here, and the holder ends up empty
// and unset. The bytes are copied out while the decoding stream is still alive.
void ParseBase64(BinaryHolder& h, StringRef text) {
  FlexVector<Byte, 128> bytes;
  UInt8 set = 0;
  try {
    FlexStringStream<128> decoded;
    const StringRef out = text.Base64Decoded(decoded);
    bytes.Resize(out.size());
    if (!out.empty()) std::memcpy(bytes.Data(), out.Data(), out.size());
    set = 1;
  } catch (const Common::Exception&) {
    bytes.Clear();
  }
  h.bytes = std::move(bytes);
  h.set = set;
}

template <typename T>
void CopyNumber(void* dest, const void* source) {
  At<NumberHolder<T>>(dest) = At<NumberHolder<T>>(source);
}

// Writes the low `count` bytes of v, most significant first.
void WriteHexValue(Filters::FilterWriter& w, UInt64 v, int count) {
  // The buffer limits count to 4. For v = 0x1A2B3C and count 3 the shifts are 16, 8 and 0, giving
  // 1A, 2B, 3C.
  Byte b[4];
  for (int i = 0; i < count; ++i) b[i] = static_cast<Byte>(v >> (8 * (count - 1 - i)));
  w.WriteHex(b, static_cast<std::size_t>(count));
}

}  // namespace

const TypeDescriptor& StringType() {
  static const TypeDescriptor t{kKindString};
  return t;
}

// The table is indexed by the kind's number, so its rows must stay in the order of TypeKind, and a
// new kind needs both a row and a higher bound below. A kind out of range gets the descriptor of
// kKindNone.
const TypeDescriptor& PlainType(TypeKind kind) {
  static const TypeDescriptor types[] = {
      {kKindNone},        {kKindUnion},        {kKindEnumeration}, {kKindString},       {kKindBoolean},
      {kKindUnsignedByte}, {kKindUnsignedShort}, {kKindUnsignedInt}, {kKindUnsignedLong}, {kKindByte},
      {kKindShort},       {kKindInt},          {kKindLong},        {kKindDouble},       {kKindHex8},
      {kKindHex16},       {kKindHex24},        {kKindHex32},       {kKindHexBinary},    {kKindBase64Binary},
  };
  return types[kind < 20 ? kind : 0];
}

void ParseValue(void* holder, const TypeDescriptor& type, StringRef text, ParserRootBase* root) {
  switch (type.kind) {
    case kKindUnion: {
      UInt8& chosen = At<UInt8>(holder);
      chosen = kNoMember;
      // Every member is parsed, even after one has been chosen, so none keeps a value from an
      // earlier parse. The first member that accepts the text wins: with an integer before a
      // string, "12" selects member 0 and "abc" selects member 1.
      for (UInt32 i = 0; i < type.member_count; ++i) {
        const UnionMember& m = type.members[i];
        void* member = static_cast<char*>(holder) + m.place;
        ParseValue(member, *m.type, text, root);
        if (chosen == kNoMember && IsValueSet(member, *m.type)) chosen = static_cast<UInt8>(i);
      }
      break;
    }
    case kKindEnumeration:
      At<EnumHolder>(holder) = type.lookup ? type.lookup(text) : 0;
      break;
    case kKindString: {
      StringHolder& h = At<StringHolder>(holder);
      // Without a root the holder points straight at the caller's characters, which must then
      // outlive it, and the transform is not applied.
      if (!root) {
        h.Set(text);
        break;
      }
      if (type.transform) {
        // The transformed text may lie in scratch, so it has to be interned before scratch goes
        // out of scope.
        FlexStringStream<512> scratch;
        h.Set(root->Intern(type.transform(text, scratch)));
      } else {
        h.Set(root->Intern(text));
      }
      break;
    }
    case kKindBoolean: {
      // Text that matches none of the listed spellings, such as "TRUE", leaves the boolean unset.
      UInt8 v = kUnsetBool;
      if (text == "true" || text == "True" || text == "1" || text == "On" || text == "on") v = 1;
      if (text == "false" || text == "False" || text == "0" || text == "Off" || text == "off") v = 0;
      At<BooleanHolder>(holder) = v;
      break;
    }
    case kKindUnsignedByte: ParseUnsigned<UInt8>(holder, text); break;
    case kKindUnsignedShort: ParseUnsigned<UInt16>(holder, text); break;
    case kKindUnsignedInt: ParseUnsigned<UInt32>(holder, text); break;
    case kKindUnsignedLong: ParseWide<UInt64>(holder, text); break;
    case kKindByte: ParseSigned<Int8>(holder, text); break;
    case kKindShort: ParseSigned<Int16>(holder, text); break;
    case kKindInt: ParseSigned<Int32>(holder, text); break;
    case kKindLong: ParseWide<Int64>(holder, text); break;
    case kKindDouble: {
      auto& h = At<NumberHolder<double>>(holder);
      h.valid = 0;
      double d = 0;
      if (!text.empty() && text.ToDouble(d)) h.Set(d);
      break;
    }
    case kKindHex8: ParseHex<UInt8>(holder, text); break;
    case kKindHex16: ParseHex<UInt16>(holder, text); break;
    // Both kinds use a 64-bit holder, and the cases in the other functions must read it at that
    // width.
    case kKindHex24:
    case kKindHex32: ParseHex<UInt64>(holder, text); break;
    case kKindHexBinary: ParseHexBinary(At<BinaryHolder>(holder), text); break;
    case kKindBase64Binary: ParseBase64(At<BinaryHolder>(holder), text); break;
    default: break;
  }
}

// Signed and unsigned kinds of one width share a case, because only the valid flag is read and it
// sits at the same offset in both holders.
bool IsValueSet(const void* holder, const TypeDescriptor& type) {
  switch (type.kind) {
    case kKindUnion: return At<UInt8>(holder) != kNoMember;
    case kKindEnumeration: return At<EnumHolder>(holder) != 0;
    case kKindString: return At<StringHolder>(holder).IsSet();
    case kKindBoolean: return At<BooleanHolder>(holder) != kUnsetBool;
    case kKindUnsignedByte:
    case kKindByte:
    case kKindHex8: return At<NumberHolder<UInt8>>(holder).valid != 0;
    case kKindUnsignedShort:
    case kKindShort:
    case kKindHex16: return At<NumberHolder<UInt16>>(holder).valid != 0;
    case kKindUnsignedInt:
    case kKindInt: return At<NumberHolder<UInt32>>(holder).valid != 0;
    case kKindUnsignedLong:
    case kKindLong:
    case kKindHex24:
    case kKindHex32: return At<NumberHolder<UInt64>>(holder).valid != 0;
    case kKindDouble: return At<NumberHolder<double>>(holder).valid != 0;
    case kKindHexBinary:
    case kKindBase64Binary: return At<BinaryHolder>(holder).set != 0;
    default: return false;
  }
}

// Numbers are written without a look at their valid flag, so callers check that the value is set
// first. A union without a chosen member writes nothing, since kNoMember lies beyond the member
// count.
void WriteValue(const void* holder, const TypeDescriptor& type, Filters::FilterWriter& w,
                bool attribute_mode) {
  switch (type.kind) {
    case kKindUnion: {
      const UInt8 chosen = At<UInt8>(holder);
      if (chosen < type.member_count) {
        const UnionMember& m = type.members[chosen];
        WriteValue(static_cast<const char*>(holder) + m.place, *m.type, w, attribute_mode);
      }
      break;
    }
    case kKindEnumeration: {
      const EnumHolder v = At<EnumHolder>(holder);
      // A value past the token table, or one whose entry is null, writes nothing.
      if (type.tokens && v < type.token_count && type.tokens[v]) w.WriteString(type.tokens[v]);
      break;
    }
    case kKindString: WriteEscaped(w, At<StringHolder>(holder).View(), attribute_mode); break;
    case kKindBoolean: {
      const bool v = At<BooleanHolder>(holder) == 1;
      // Attributes get the short form 1 or 0, element content the words true or false.
      w.WriteString(attribute_mode ? (v ? "1" : "0") : (v ? "true" : "false"));
      break;
    }
    case kKindUnsignedByte: w.WriteInt(At<NumberHolder<UInt8>>(holder).value); break;
    // The stored byte is turned back into a signed one before it is widened, so 255 is written as
    // -1.
    case kKindByte: w.WriteInt(static_cast<Int8>(At<NumberHolder<UInt8>>(holder).value)); break;
    case kKindUnsignedShort: w.WriteUShort(At<NumberHolder<UInt16>>(holder).value); break;
    case kKindShort: w.WriteShort(At<NumberHolder<Int16>>(holder).value); break;
    case kKindUnsignedInt: w.WriteUInt(At<NumberHolder<UInt32>>(holder).value); break;
    case kKindInt: w.WriteInt(At<NumberHolder<Int32>>(holder).value); break;
    case kKindUnsignedLong: w.WriteULong(At<NumberHolder<UInt64>>(holder).value); break;
    case kKindLong: w.WriteLong(At<NumberHolder<Int64>>(holder).value); break;
    case kKindDouble: w.WriteDouble(At<NumberHolder<double>>(holder).value); break;
    case kKindHex8: WriteHexValue(w, At<NumberHolder<UInt8>>(holder).value, 1); break;
    case kKindHex16: WriteHexValue(w, At<NumberHolder<UInt16>>(holder).value, 2); break;
    case kKindHex24: WriteHexValue(w, At<NumberHolder<UInt64>>(holder).value, 3); break;
    case kKindHex32: WriteHexValue(w, At<NumberHolder<UInt64>>(holder).value, 4); break;
    case kKindHexBinary: {
      const BinaryHolder& h = At<BinaryHolder>(holder);
      w.WriteHex(h.bytes.Data(), h.bytes.Size());
      break;
    }
    case kKindBase64Binary: {
      const BinaryHolder& h = At<BinaryHolder>(holder);
      w.WriteBase64(h.bytes.Data(), h.bytes.Size());
      break;
    }
    default: break;
  }
}

// An unset source leaves the destination as it was; it does not clear it. For a union only the
// chosen member is copied, along with its index.
void CopyValue(void* dest, const TypeDescriptor& type, const void* source, ParserRootBase* root) {
  if (!IsValueSet(source, type)) return;
  switch (type.kind) {
    case kKindUnion: {
      const UInt8 chosen = At<UInt8>(source);
      At<UInt8>(dest) = chosen;
      if (chosen < type.member_count) {
        const UnionMember& m = type.members[chosen];
        CopyValue(static_cast<char*>(dest) + m.place, *m.type, static_cast<const char*>(source) + m.place,
                  root);
      }
      break;
    }
    case kKindEnumeration: At<EnumHolder>(dest) = At<EnumHolder>(source); break;
    case kKindString: {
      const StringRef v = At<StringHolder>(source).View();
      // With a root the text is interned there, so the copy no longer depends on the source
      // document's storage. Without one both holders view the same characters.
      At<StringHolder>(dest).Set(root ? root->Intern(v) : v);
      break;
    }
    case kKindBoolean: At<BooleanHolder>(dest) = At<BooleanHolder>(source); break;
    case kKindUnsignedByte:
    case kKindByte:
    case kKindHex8: CopyNumber<UInt8>(dest, source); break;
    case kKindUnsignedShort:
    case kKindShort:
    case kKindHex16: CopyNumber<UInt16>(dest, source); break;
    case kKindUnsignedInt:
    case kKindInt: CopyNumber<UInt32>(dest, source); break;
    case kKindUnsignedLong:
    case kKindLong:
    case kKindHex24:
    case kKindHex32: CopyNumber<UInt64>(dest, source); break;
    case kKindDouble: CopyNumber<double>(dest, source); break;
    case kKindHexBinary:
    case kKindBase64Binary: {
      BinaryHolder& d = At<BinaryHolder>(dest);
      const BinaryHolder& s = At<BinaryHolder>(source);
      d.bytes = s.bytes;
      d.set = s.set;
      d.encoding = s.encoding;
      break;
    }
    default: break;
  }
}

// Passes unescaped stretches on in one piece and breaks them only at an entity. In text mode "a<b"
// is written as "a", "&lt;" and then "b".
void WriteEscaped(Filters::FilterWriter& w, StringRef text, bool attribute_mode) {
  const char* run = text.Data();
  const char* end = text.End();
  for (const char* p = run; p != end; ++p) {
    const char* entity = nullptr;
    switch (*p) {
      case '<': entity = "&lt;"; break;
      case '&': entity = "&amp;"; break;
      case '>': entity = attribute_mode ? nullptr : "&gt;"; break;
      case '"': entity = attribute_mode ? "&quot;" : nullptr; break;
      // A parser turns a literal line feed or tab in an attribute value into a space, so these are
      // written as character references to survive reading.
      case '\n': entity = attribute_mode ? "&#xA;" : nullptr; break;
      case '\t': entity = attribute_mode ? "&#x9;" : nullptr; break;
      default: break;
    }
    if (!entity) continue;
    if (p != run) w.WriteBuffer(run, static_cast<std::size_t>(p - run));
    w.WriteString(entity);
    run = p + 1;
  }
  // Writes what follows the last entity, or the whole text when nothing needed escaping.
  if (run != end) w.WriteBuffer(run, static_cast<std::size_t>(end - run));
}

}  // namespace XML
}  // namespace zel
