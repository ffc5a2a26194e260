// The string object: arbitrary bytes (text strings, byte strings, dates,
// identifiers) with the PDF text-string conversions and the literal and
// hexadecimal written forms.
#pragma once

#include <vector>

#include "SDF/Obj.h"

namespace zel {
namespace SDF {

class Str : public Obj, public std::vector<Byte> {
 public:
  Str() = default;
  Str(const Byte* bytes, UInt32 count);
  // The PDF text encoding of `text`: PDFDocEncoding when possible, else
  // FE FF and UTF-16BE.
  explicit Str(const UString& text);
  explicit Str(StringRef bytes);

  Type GetType() const override { return e_string; }
  void Accept(ObjVisitor& visitor) override;
  Obj* Clone() const override;
  // Encrypted hexadecimal inside a document saved with encryption, else
  // hexadecimal or literal as the document's save option asks.
  void Write(Filters::FilterWriter& writer, WriteContext* ctx = nullptr) override;
  bool IsString() const override { return true; }
  // Null for an empty string.
  const Byte* GetBuffer() const override;
  // The bytes as the file stores them, before decryption.
  AlignedBuffer GetRawBuffer() const override;
  void GetAsPDFText(UString& out) const override;
  std::string GetAsPDFText() const override;
  void SetString(const Byte* bytes, UInt32 count) override;
  void SetString(const UString& text) override;
  UInt32 Size() const override { return static_cast<UInt32>(size()); }
  void HashFeed(ObjHasher& hasher) override;

  // The literal form "(...)" with the escapes of PDF syntax.
  static void WriteLiteral(Filters::FilterWriter& writer, const Byte* bytes, std::size_t count);
};

// "<", four upper-case hexadecimal digits per UTF-16 code unit, ">".
void WriteUTF16Hex(Filters::FilterWriter& writer, const UString& text);

}  // namespace SDF
}  // namespace zel
