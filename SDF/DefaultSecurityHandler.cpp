/*
 * Lets application callbacks take over steps of the standard security handler. A callback runs
 * only when both it and the application data are set; otherwise the step falls back to the base
 * class or to the passwords stored here.
 */
#include "SDF/DefaultSecurityHandler.h"

namespace zel {
namespace SDF {

DefaultSecurityHandler::~DefaultSecurityHandler() {
  if (mp_app_data && m_callbacks.m_release) m_callbacks.m_release(mp_app_data);
  // The password bytes are overwritten here, while the buffers still exist; the members free them
  // only after this body ends.
  WipeBytes(m_raw_password.data(), m_raw_password.size());
  WipeBytes(m_password_vector.data(), m_password_vector.size());
}

Int32 DefaultSecurityHandler::RevisionForVersion(Int32 version) {
  if (version == 1) return 2;
  if (version == 4) return 4;
  // Version 5 and above map to revision 6; versions 2 and 3 fall through to revision 3.
  if (version >= 5) return 6;
  return 3;
}

SecurityHandler* DefaultSecurityHandler::Create(const char* name, Int32 key_length_bits,
                                                Int32 version, void*) {
  return new DefaultSecurityHandler(RevisionForVersion(version), version, key_length_bits,
                                    name ? name : "Standard");
}

void DefaultSecurityHandler::OnAuthorizationFailed() {
  if (mp_app_data && m_callbacks.m_on_authorization_failed)
    m_callbacks.m_on_authorization_failed(mp_app_data);
}

bool DefaultSecurityHandler::Authorize(Permission p) {
  if (mp_app_data && m_callbacks.m_authorize) return m_callbacks.m_authorize(mp_app_data, p);
  return StdSecurityHandler::Authorize(p);
}

void DefaultSecurityHandler::SetBothPasswords(const Byte* bytes, std::size_t length) {
  if (!bytes) return;
  // Both setters need the bytes, so the user password gets the copy and the owner password then
  // takes it over by move.
  std::vector<Byte> copy(bytes, bytes + length);
  SetUserPasswordBytes(copy);
  SetOwnerPasswordBytes(std::move(copy));
}

bool DefaultSecurityHandler::RequestAuthorizationData(Permission p) {
  if (mp_app_data && m_callbacks.m_request_authorization_data)
    return m_callbacks.m_request_authorization_data(mp_app_data, p);
  // Only the first source found is used. The raw password has its own flag, so an empty one still
  // counts, while the other two must be non-empty.
  if (m_has_raw_password) {
    SetBothPasswords(reinterpret_cast<const Byte*>(m_raw_password.data()), m_raw_password.size());
    return true;
  }
  if (m_unicode_password.GetLength() != 0) {
    InitPassword(m_unicode_password);
    return true;
  }
  if (!m_password_vector.empty()) {
    SetBothPasswords(m_password_vector.data(), m_password_vector.size());
    return true;
  }
  return false;
}

bool DefaultSecurityHandler::CustomQuery(Int32 query) {
  if (mp_app_data && m_callbacks.m_custom_query) return m_callbacks.m_custom_query(mp_app_data, query);
  return false;
}

Obj* DefaultSecurityHandler::BuildEncryptDict(SDFDoc& doc) {
  if (mp_app_data && m_callbacks.m_build_encrypt_dict)
    return m_callbacks.m_build_encrypt_dict(mp_app_data, doc);
  return StdSecurityHandler::BuildEncryptDict(doc);
}

}  // namespace SDF
}  // namespace zel
