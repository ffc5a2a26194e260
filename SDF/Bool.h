// The boolean object.
#pragma once

#include "SDF/Obj.h"

namespace zel {
namespace SDF {

class Bool : public Obj {
 public:
  explicit Bool(bool value) noexcept : m_value(value ? 1 : 0) {}

  Type GetType() const override { return e_bool; }
  void Accept(ObjVisitor& visitor) override;
  Obj* Clone() const override;
  void Write(Filters::FilterWriter& writer, WriteContext* ctx = nullptr) override;
  bool IsBool() const override { return true; }
  bool GetBool() const override { return m_value != 0; }
  // Marks the owner dirty only when the value changes.
  void SetBool(bool value) override;
  void HashFeed(ObjHasher& hasher) override;

 private:
  UInt8 m_value;
};

}  // namespace SDF
}  // namespace zel
