// Number objects: one double for PDF integers and reals alike, and a
// variant that remembers the text the number was read from.
#pragma once

#include "SDF/Obj.h"

namespace zel {
namespace SDF {

class Number : public Obj {
 public:
  explicit Number(double value) noexcept : m_value(value) {}

  Type GetType() const override { return e_number; }
  void Accept(ObjVisitor& visitor) override;
  // A plain Number, also for an OriginalStringNumber.
  Obj* Clone() const override;
  // The text the save context remembers for this number, else the PDF
  // real-number form.
  void Write(Filters::FilterWriter& writer, WriteContext* ctx = nullptr) override;
  bool IsNumber() const override { return true; }
  double GetNumber() const override { return m_value; }
  // Stores and marks the owner dirty unless the value compares equal.
  void SetNumber(double value) override;
  void SetNumberNoSetDirty(double value) override { m_value = value; }
  void HashFeed(ObjHasher& hasher) override;

 protected:
  double m_value;
};

class OriginalStringNumber : public Number {
 public:
  OriginalStringNumber(double value, StringRef text);
  // The number's text exactly as the file spelled it.
  StringRef GetOriginalText() const noexcept {
    return StringRef(reinterpret_cast<const char*>(m_text.Data()), m_text.Size());
  }

 private:
  AlignedBuffer m_text;
};

}  // namespace SDF
}  // namespace zel
