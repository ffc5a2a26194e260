// Typed values of the XML element framework. Every attribute and every
// text-only element keeps its value in a holder inside the element object;
// a TypeDescriptor says which kind of holder it is, and the functions below
// parse text into a holder, write it back, copy it between elements and
// tell whether it is set (only set holders are written and copied).
#pragma once

#include "Common/BasicTypes.h"
#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/StringStream.h"

namespace zel {
namespace Filters {
class FilterWriter;
}

namespace XML {

class ParserRootBase;

enum TypeKind : UInt8 {
  kKindNone = 0,
  kKindUnion = 1,
  kKindEnumeration = 2,
  kKindString = 3,
  kKindBoolean = 4,
  kKindUnsignedByte = 5,
  kKindUnsignedShort = 6,
  kKindUnsignedInt = 7,
  kKindUnsignedLong = 8,
  kKindByte = 9,
  kKindShort = 10,
  kKindInt = 11,
  kKindLong = 12,
  kKindDouble = 13,
  kKindHex8 = 14,
  kKindHex16 = 15,
  kKindHex24 = 16,
  kKindHex32 = 17,
  kKindHexBinary = 18,
  kKindBase64Binary = 19,
};

// The one fixed place of the shared empty default of string holders.
extern const char kEmptyDefaultText[1];

// A view into the document's string storage. Unset while it is the shared
// empty default; an interned empty text has no pointer and so counts as set.
struct StringHolder {
  const char* data = kEmptyDefaultText;
  UInt32 size = 0;

  bool IsSet() const noexcept { return data != kEmptyDefaultText || size != 0; }
  StringRef View() const noexcept { return StringRef(data, size); }
  void Set(StringRef v) noexcept {
    data = v.Data();
    size = v.size();
  }
  void Reset() noexcept {
    data = kEmptyDefaultText;
    size = 0;
  }
};

// Value and valid flag of the numeric and hexadecimal kinds.
template <typename T>
struct NumberHolder {
  T value{};
  UInt8 valid = 0;

  void Set(T v) noexcept {
    value = v;
    valid = 1;
  }
};

// 1 true, 0 false, kUnsetBool unset.
using BooleanHolder = UInt8;
constexpr UInt8 kUnsetBool = 255;
// Token value; 0 means unset.
using EnumHolder = UInt16;
// Chosen member of a union holder; the members follow at their places.
constexpr UInt8 kNoMember = 255;

// Bytes of hexBinary (encoding 0) and base64Binary (encoding 1) values.
struct BinaryHolder {
  FlexVector<Byte, 128> bytes;
  UInt8 set = 0;
  UInt8 encoding = 0;
};

struct TypeDescriptor;

struct UnionMember {
  const TypeDescriptor* type;
  // Offset of the member's holder inside the union holder.
  UInt32 place;
};

struct TypeDescriptor {
  using EnumLookup = UInt16 (*)(StringRef text);
  using StringTransform = StringRef (*)(StringRef text, FlexStringStream<512>& scratch);

  UInt8 kind = kKindNone;
  // Union members, in parse order.
  const UnionMember* members = nullptr;
  UInt32 member_count = 0;
  // Enumerations: text to value (0 for no token) and token texts by value.
  EnumLookup lookup = nullptr;
  const char* const* tokens = nullptr;
  UInt32 token_count = 0;
  // Strings: an optional rewrite applied before the text is stored.
  StringTransform transform = nullptr;
};

// Shared descriptors of the plain kinds.
const TypeDescriptor& StringType();
const TypeDescriptor& PlainType(TypeKind kind);

// Sets the holder from text; never throws for bad text (the holder is left
// unset). With a root, strings are interned into its string storage.
void ParseValue(void* holder, const TypeDescriptor& type, StringRef text, ParserRootBase* root);
// Writes the value text, escaped for an attribute value or element content.
void WriteValue(const void* holder, const TypeDescriptor& type, Filters::FilterWriter& w,
                bool attribute_mode);
// Copies a set value; strings are interned into root when one is given.
void CopyValue(void* dest, const TypeDescriptor& type, const void* source, ParserRootBase* root);
bool IsValueSet(const void* holder, const TypeDescriptor& type);
// Attribute mode escapes < & " line feed and tab; text mode < & and >.
void WriteEscaped(Filters::FilterWriter& w, StringRef text, bool attribute_mode);

}  // namespace XML
}  // namespace zel
