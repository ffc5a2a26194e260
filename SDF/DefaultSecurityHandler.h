// The registered "Standard" handler: the standard handler whose behaviour
// an application can replace through a table of callbacks, and which takes
// its passwords from raw bytes, Unicode text or a byte vector.
#pragma once

#include "SDF/StdSecurityHandler.h"

namespace zel {
namespace SDF {

struct DefaultSecurityCallbacks {
  void (*m_release)(void* data) = nullptr;
  void (*m_reserved)(void* data) = nullptr;
  bool (*m_authorize)(void* data, Int32 permission) = nullptr;
  void (*m_on_authorization_failed)(void* data) = nullptr;
  bool (*m_request_authorization_data)(void* data, Int32 permission) = nullptr;
  bool (*m_custom_query)(void* data, Int32 query) = nullptr;
  Obj* (*m_build_encrypt_dict)(void* data, SDFDoc& doc) = nullptr;
};

class DefaultSecurityHandler : public StdSecurityHandler {
 public:
  DefaultSecurityHandler(Int32 revision, Int32 version, Int32 key_length_bits,
                         std::string filter_name = "Standard")
      : StdSecurityHandler(revision, version, key_length_bits, std::move(filter_name)) {}
  ~DefaultSecurityHandler() override;

  // The factory of "Standard": the revision follows V (1 gives 2, 4 gives
  // 4, 5 and above give 6, anything else 3).
  static SecurityHandler* Create(const char* name, Int32 key_length_bits, Int32 version,
                                 void* custom_data);
  static Int32 RevisionForVersion(Int32 version);

  void OnAuthorizationFailed() override;
  bool Authorize(Permission p) override;
  bool RequestAuthorizationData(Permission p) override;
  bool CustomQuery(Int32 query) override;
  Obj* BuildEncryptDict(SDFDoc& doc) override;
  // A plain standard handler: passwords, callbacks and data stay here.
  SecurityHandler* Clone() const override { return StdSecurityHandler::Clone(); }

  // The same bytes into both password slots, so the text is tried as
  // either password; a null pointer changes nothing.
  void SetBothPasswords(const Byte* bytes, std::size_t length);
  void SetRawPassword(std::string bytes) {
    m_raw_password = std::move(bytes);
    m_has_raw_password = true;
  }
  void SetUnicodePassword(const UString& password) { m_unicode_password = password; }
  void SetPasswordVector(std::vector<Byte> bytes) { m_password_vector = std::move(bytes); }
  void SetAppData(void* data) noexcept { mp_app_data = data; }
  void SetCallbacks(const DefaultSecurityCallbacks& callbacks) noexcept { m_callbacks = callbacks; }

 private:
  std::string m_raw_password;
  bool m_has_raw_password = false;
  UString m_unicode_password;
  std::vector<Byte> m_password_vector;
  void* mp_app_data = nullptr;
  DefaultSecurityCallbacks m_callbacks;
};

}  // namespace SDF
}  // namespace zel
