// The name object. Texts found in the predefined-name table are interned
// (the name points into the static table and allocates nothing); any other
// text is a heap copy owned by the name.
#pragma once

#include "SDF/Obj.h"

namespace zel {
namespace SDF {

// Index of an entry of the predefined-name table (see PredefinedNames.h).
using NameKey = UInt32;

class Name : public Obj {
 public:
  // Deliberately implicit: Find("Length") builds a temporary key.
  Name(const char* text);  // NOLINT(google-explicit-constructor)
  // The `length` bytes of `text`, none of them zero (no terminator needed).
  Name(const char* text, UInt32 length);
  Name(const Name& other);
  explicit Name(NameKey key) noexcept;
  ~Name() override;
  Name& operator=(const Name&) = delete;
  // A name over `length` bytes of `bytes` (zero bytes end the text).
  static Name* FromString(const char* bytes, UInt32 length);

  Type GetType() const override { return e_name; }
  void Accept(ObjVisitor& visitor) override;
  Obj* Clone() const override;
  void Write(Filters::FilterWriter& writer, WriteContext* ctx = nullptr) override;
  // UTF-8 text; bytes of 0x80 and above are taken as U+0080..U+00FF.
  std::string GetAsPDFText() const override;
  using Obj::GetAsPDFText;
  bool IsName() const override { return true; }
  const char* GetName() const override { return m_text; }
  // The same text without a virtual call.
  const char* Text() const noexcept { return m_text; }
  void SetName(const char* text) override;
  void HashFeed(ObjHasher& hasher) override;

  bool Equals(const Name& other) const noexcept;
  // True when the text points into the predefined-name table.
  bool IsInterned() const noexcept;

 private:
  void AssignText(const char* text, UInt32 length);
  // A heap copy of a text known not to be in the table.
  static const char* CopyText(const char* text, UInt32 length);
  void ReleaseText() noexcept;

  const char* m_text;
};

}  // namespace SDF
}  // namespace zel
