/*
 * Recognises signature fields and walks a field iterator so that it stops only at those. The
 * iterator filters with the same check the constructor makes, then builds the handle, so a field
 * that fails either step is passed over instead of ending the walk.
 */
#include "PDF/DigitalSignatureField.h"

#include "Common/Exception.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {

namespace {
constexpr const char* kFile = "PDF/DigitalSignatureField";

// A field whose data makes the queries throw counts as no signature field, so callers need no
// handler of their own.
bool IsSignatureField(const Field& f) {
  try {
    return f.GetSDFObj() && f.IsValid() && f.GetType() == Field::e_signature;
  } catch (const Common::Exception&) {
    return false;
  }
}
}  // namespace

DigitalSignatureField::DigitalSignatureField(const Field& field) {
  if (!IsSignatureField(field))
    throw Common::Exception("in_field.IsValid() && in_field.GetType() == Field::e_signature", __LINE__, kFile,
                            "DigitalSignatureField",
                            "Field argument to DigitalSignatureField constructor is not valid or not a Signature field");
  // The dictionary comes from the field GetActualField answers, not from the argument itself, so
  // it is checked again below.
  mp_field_dict_obj = GetActualField(field).GetSDFObj();
  if (!(mp_field_dict_obj && IsUsableObj(mp_field_dict_obj) && mp_field_dict_obj->IsDict()))
    throw Common::Exception("mp_field_dict_obj && mp_field_dict_obj->IsDict()", __LINE__, kFile,
                            "DigitalSignatureField", "Field dictionary is invalid");
}

bool DigitalSignatureField::HasCryptographicSignature() const {
  if (!mp_field_dict_obj)
    throw Common::Exception("mp_field_dict_obj", __LINE__, kFile, "HasCryptographicSignature",
                            "Digital signature field is invalid");
  SDF::Obj* v = mp_field_dict_obj->FindObj("V");
  if (!IsUsableObj(v) || !v->IsDict()) return false;
  SDF::Obj* contents = v->FindObj("Contents");
  return IsUsableObj(contents) && !contents->IsNull();
}

DigitalSignatureFieldIterator::DigitalSignatureFieldIterator(const FieldIterator& fields)
    : m_fields(fields) {
  Settle();
}

// Leaves m_fields on the accepted field; Next must therefore advance it before settling again, or
// the same field would come back.
void DigitalSignatureFieldIterator::Settle() {
  m_has_current = false;
  for (; !m_fields.AtEnd(); m_fields.Next()) {
    Field f(m_fields.Current());
    if (!IsSignatureField(f)) continue;
    try {
      m_current = DigitalSignatureField(f);
      m_has_current = true;
      return;
    } catch (const Common::Exception&) {
    }
  }
}

void DigitalSignatureFieldIterator::Next() {
  if (m_fields.AtEnd()) {
    m_has_current = false;
    return;
  }
  m_fields.Next();
  Settle();
}

}  // namespace PDF
}  // namespace zel
