// Signature fields: the handle on a signature field's dictionary and the
// walk over a document's signature fields. Recognition only: a field
// counts as signed when its own value is a dictionary with Contents; that
// says nothing about whether the signature is valid, which nothing here
// checks.
#pragma once

#include "PDF/Field.h"
#include "PDF/FieldIterator.h"

namespace zel {
namespace PDF {

class DigitalSignatureField {
 public:
  // Throws unless `field` is a valid signature field.
  explicit DigitalSignatureField(const Field& field);
  bool HasCryptographicSignature() const;
  SDF::Obj* GetSDFObj() const noexcept { return mp_field_dict_obj; }

 private:
  friend class DigitalSignatureFieldIterator;
  DigitalSignatureField() = default;
  SDF::Obj* mp_field_dict_obj = nullptr;
};

class DigitalSignatureFieldIterator {
 public:
  explicit DigitalSignatureFieldIterator(const FieldIterator& fields);
  bool AtEnd() const noexcept { return !m_has_current; }
  const DigitalSignatureField& Current() const { return m_current; }
  void Next();

 private:
  void Settle();
  FieldIterator m_fields;
  DigitalSignatureField m_current;
  bool m_has_current = false;
};

}  // namespace PDF
}  // namespace zel
