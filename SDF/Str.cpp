/*
 * Holds a PDF string as raw bytes and converts it to and from text at the edges. Setters store the
 * bytes and mark the object dirty, while Write picks the written form from the owning document's
 * state: encrypted hexadecimal, plain hexadecimal or an escaped literal. The bytes in memory stay
 * unencrypted throughout, so GetRawBuffer has to parse the owning object again to obtain the
 * stored form.
 */
#include "SDF/Str.h"

#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "SDF/DirectPath.h"
#include "SDF/Objects.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"
#include "SDF/ParseHooks.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"

namespace zel {
namespace SDF {

namespace {

std::vector<Byte> EncodePDFText(const UString& text) {
  // The view only borrows the encoded buffer, so the buffer needs a name to live until the bytes
  // are copied.
  auto encoded = text.ConvertToPDFText(false);
  StringRef view = encoded.View();
  const Byte* p = reinterpret_cast<const Byte*>(view.Data());
  return std::vector<Byte>(p, p + view.size());
}

}  // namespace

// With a count of zero the pointer is not touched and may be null.
Str::Str(const Byte* bytes, UInt32 count) {
  if (count) assign(bytes, bytes + count);
}

Str::Str(const UString& text) : std::vector<Byte>(EncodePDFText(text)) {}

Str::Str(StringRef bytes) {
  const Byte* p = reinterpret_cast<const Byte*>(bytes.Data());
  if (!bytes.empty()) assign(p, p + bytes.size());
}

void Str::Accept(ObjVisitor& visitor) { visitor.VisitStr(*this); }
Obj* Str::Clone() const { return new Str(data(), static_cast<UInt32>(size())); }

void Str::WriteLiteral(Filters::FilterWriter& writer, const Byte* bytes, std::size_t count) {
  writer.WriteUChar('(');
  for (std::size_t i = 0; i < count; ++i) {
    Byte b = bytes[i];
    // Parentheses are escaped even when balanced, which saves tracking their nesting.
    if (b >= 0x20 && b <= 0x7E && b != '(' && b != ')' && b != '\\') {
      writer.WriteUChar(b);
      continue;
    }
    writer.WriteUChar('\\');
    switch (b) {
      case 0x08: writer.WriteUChar('b'); continue;
      case 0x09: writer.WriteUChar('t'); continue;
      case 0x0A: writer.WriteUChar('n'); continue;
      case 0x0C: writer.WriteUChar('f'); continue;
      case 0x0D: writer.WriteUChar('r'); continue;
      case '(': case ')': case '\\': writer.WriteUChar(b); continue;
      default: break;
    }
    // Octal: three digits when the value needs them or a digit follows
    // (which would otherwise be read as part of the escape).
    bool digit_follows = i + 1 < count && bytes[i + 1] >= '0' && bytes[i + 1] <= '9';
    // Byte 5 before "A" becomes \5, but before "7" it becomes \005, as \57 would read as one
    // character. Byte 27 needs two digits, \33, and values from 64 up need three.
    int digits = (b >= 0x40 || digit_follows) ? 3 : (b >= 8 ? 2 : 1);
    for (int d = digits - 1; d >= 0; --d) writer.WriteUChar(static_cast<Byte>('0' + ((b >> (3 * d)) & 7)));
  }
  writer.WriteUChar(')');
}

// A string with no indirect owner or no document is written as a plain literal, since there is no
// save state to ask.
void Str::Write(Filters::FilterWriter& writer, WriteContext*) {
  const Indirect* owner = GetOwnerIndirect();
  SDFDocImpl* doc = owner ? owner->GetDocImpl() : nullptr;
  if (doc && doc->GetSavingSecurityHandler() && doc->IsStringEncryptionOn()) {
    // Encryption works on a copy, so the object stays readable and can be saved again. The object
    // and generation numbers are handed over because PDF ciphers before AES-256 derive a key per
    // object from them.
    std::vector<Byte> copy(begin(), end());
    doc->GetSavingSecurityHandler()->EncryptString(copy, GetObjNum(), GetGenNum());
    writer.WriteUChar('<');
    writer.WriteHex(copy.data(), copy.size());
    writer.WriteUChar('>');
    return;
  }
  if (doc && doc->GetHexStrings()) {
    writer.WriteUChar('<');
    writer.WriteHex(data(), size());
    writer.WriteUChar('>');
    return;
  }
  WriteLiteral(writer, data(), size());
}

const Byte* Str::GetBuffer() const { return empty() ? nullptr : data(); }

// Records the path from the owning indirect object down to this string, parses that object again
// and follows the same path in the fresh tree. If the path no longer leads to a string there, for
// instance after edits in memory, it throws.
AlignedBuffer Str::GetRawBuffer() const {
  ZEL_VERIFY_AT(mp_ref_obj && mp_ref_obj->IsIndirect(), 131, "SDF/Str", "GetRawBuffer",
                "The parent object is not indirect");
  const auto* owner = static_cast<const Indirect*>(mp_ref_obj);
  DirectPath path;
  FindDirectPath(const_cast<Indirect*>(owner), this, path);
  ObjPtr fresh = ReparseRawObject(*owner);
  Obj* found = FollowDirectPath(path, fresh.get());
  ZEL_VERIFY(found && found->IsString(), "The string is not found in the file");
  const auto* s = static_cast<const Str*>(found);
  AlignedBuffer out;
  if (!s->empty()) {
    // Copied out because the fresh tree is released on return.
    out.Allocate(static_cast<UInt32>(s->size()));
    std::memcpy(out.Data(), s->data(), s->size());
  }
  return out;
}

void Str::GetAsPDFText(UString& out) const {
  if (empty()) {
    out = UString();
    return;
  }
  UString text(reinterpret_cast<const char*>(data()), static_cast<int>(size()), kEncodingPDFText);
  // The text ends at its first zero character.
  const UInt16* units = text.GetBuffer();
  int n = text.GetLength();
  int end = 0;
  while (end < n && units[end] != 0) ++end;
  // The units 'A', 'B', 0, 'C' give "AB"; text without a zero is passed on whole.
  out = end == n ? text : UString(units, end);
}

std::string Str::GetAsPDFText() const {
  UString text;
  GetAsPDFText(text);
  return text.ConvertToUtf8();
}

void Str::SetString(const Byte* bytes, UInt32 count) {
  if (count) {
    assign(bytes, bytes + count);
  } else {
    clear();
  }
  SetDirty(true, nullptr);
}

void Str::SetString(const UString& text) {
  // The new bytes are complete before the swap, so a failed conversion leaves the old value in
  // place.
  std::vector<Byte> encoded = EncodePDFText(text);
  swap(encoded);
  SetDirty(true, nullptr);
}

void Str::HashFeed(ObjHasher& hasher) {
  // The type goes in first, so that another kind of object with the same bytes does not feed the
  // same data.
  hasher.FeedUInt32(e_string);
  hasher.Feed(data(), size());
}

void WriteUTF16Hex(Filters::FilterWriter& writer, const UString& text) {
  static const char kHex[] = "0123456789ABCDEF";
  writer.WriteUChar('<');
  for (int i = 0; i < text.GetLength(); ++i) {
    UInt16 u = text.GetBuffer()[i];
    // Takes the highest four bits first, so 20AC is written as "20AC". No byte order mark is
    // added, and a character outside the basic plane takes eight digits for its two units.
    for (int shift = 12; shift >= 0; shift -= 4) writer.WriteUChar(kHex[(u >> shift) & 15]);
  }
  writer.WriteUChar('>');
}

}  // namespace SDF
}  // namespace zel
