// The password-based "Standard" security handler, revisions 2 to 6.
//
// It reads the Encrypt dictionary of an opened document, checks the user
// and owner passwords, keeps the file key, answers permission questions
// from /P and encrypts or decrypts strings and streams: itself with RC4 for
// V 1 to 3, through the named crypt handlers of /CF for V 4 and 5. Keys and
// passwords never leave the handler in a message.
#pragma once

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "SDF/SecurityHandler.h"

namespace zel {
namespace SDF {

class NoneCryptHandler;
class PasswordHashMemo;

class StdSecurityHandler : public SecurityHandler {
 public:
  // The 32-byte password padding string of the standard's key algorithms.
  static const Byte kPasswordPadding[32];
  static constexpr UInt32 kMaxR6PasswordBytes = 127;

  // The inputs of the password and key algorithms, so that crypt handlers
  // can run them with their own key length and revision.
  struct PasswordContext {
    Int32 revision = 0;
    Int32 key_length = 0;  // bytes
    Int32 p = -4;
    const Byte* o = nullptr;
    UInt32 o_len = 0;
    const Byte* u = nullptr;
    UInt32 u_len = 0;
    const Byte* oe = nullptr;  // 32 bytes (revisions 5 and 6)
    const Byte* ue = nullptr;  // 32 bytes
    const std::vector<Byte>* doc_id = nullptr;
    bool encrypt_metadata = true;
    // Where the hardened hashes of revision 6 are remembered; none computes
    // each one.
    PasswordHashMemo* hash_memo = nullptr;
  };

  enum R6Mode { e_owner_only, e_owner_then_user };

  using CryptFilterMap = std::map<std::string, std::unique_ptr<SecurityHandler>>;

  StdSecurityHandler(Int32 revision, Int32 version, Int32 key_length_bits,
                     std::string filter_name = "Standard");
  StdSecurityHandler(const StdSecurityHandler& other);
  StdSecurityHandler& operator=(const StdSecurityHandler&) = delete;
  ~StdSecurityHandler() override;

  void OnAuthorizationFailed() override {}
  bool Authorize(Permission p) override;
  bool RequestAuthorizationData(Permission p) override { return false; }
  bool CustomQuery(Int32 query) override { return false; }
  Obj* BuildEncryptDict(SDFDoc& doc) override;
  void Initialize(SDFDoc& doc, Obj* encrypt_dict, void* custom_data) override;
  Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32 obj_num,
                                           UInt16 gen_num) override;
  Filters::Filter::Ptr CreateDecryptFilter(Filters::Filter::Ptr source, UInt32 obj_num,
                                           UInt16 gen_num) override;
  void EncryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) override;
  void DecryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) override;
  SecurityHandler* Clone() const override;
  bool EncryptsMetadata() const override { return m_encrypt_metadata; }
  virtual bool IsCustomHandler() const { return false; }
  // The crypt handler of a custom scheme, with a 32-byte key or none.
  virtual std::unique_ptr<SecurityHandler> CreateCustomCryptHandler(const Byte* key) {
    return nullptr;
  }

  // Password text to the bytes the algorithms of `revision` take: up to 32
  // PDFDocEncoding bytes below revision 5, UTF-8 for 5 and 6. False when
  // the text cannot be represented or the revision is unknown.
  static bool ProcessPassword(Int32 revision, const UString& password, std::vector<Byte>& out);
  // One password tried both as the user and as the owner password.
  void InitPassword(const UString& password);
  void SetUserPasswordBytes(std::vector<Byte> bytes) { m_user_password = std::move(bytes); }
  void SetOwnerPasswordBytes(std::vector<Byte> bytes) { m_owner_password = std::move(bytes); }
  const std::vector<Byte>& GetUserPasswordBytes() const noexcept { return m_user_password; }
  const std::vector<Byte>& GetOwnerPasswordBytes() const noexcept { return m_owner_password; }

  // Whether streams carry a 16-byte vector and padding (AES crypt filters).
  bool UsesAESStreams() const;

  Int32 GetRevision() const noexcept { return m_rev; }
  Int32 GetPermissionBits() const noexcept { return m_p; }
  void SetPermissionBits(Int32 p) noexcept { m_p = p; }
  void SetEncryptMetadata(bool on) noexcept { m_encrypt_metadata = on; }
  bool HasOwnerRights() const noexcept { return m_owner; }
  void SetOwnerRights(bool on) noexcept { m_owner = on; }
  Obj* GetEncryptDict() const noexcept { return mp_encrypt_dict; }
  const CryptFilterMap& GetCryptFilterMap() const noexcept { return m_crypt_filters; }
  SecurityHandler* GetStringCryptHandler() const noexcept { return mp_string_handler; }
  SecurityHandler* GetStreamCryptHandler() const noexcept { return mp_stream_handler; }
  const std::vector<Byte>& GetDocumentId() const noexcept { return m_doc_id; }
  PasswordContext MakeContext(Int32 revision, Int32 key_length) const;

  // ---- revisions 2 to 4 ----
  static void ComputeEncryptionKey(const PasswordContext& ctx, const std::vector<Byte>& password,
                                   Byte* key);
  // Writes the 32 bytes of U and the key.
  static void ComputeUserHash(const PasswordContext& ctx, const std::vector<Byte>& password,
                              Byte* u, Byte* key);
  static void ApplyOwnerKey(const PasswordContext& ctx, const std::vector<Byte>& owner_password,
                            const Byte* input, Byte* output);
  // On success the key (up to 32 bytes) is written.
  static bool CheckUserPassword(const PasswordContext& ctx, const std::vector<Byte>& password,
                                Byte* key);
  static bool CheckOwnerPassword(const PasswordContext& ctx, const std::vector<Byte>& password,
                                 Byte* key);

  // ---- revisions 5 and 6 ----
  // The hardened hash; `u` (48 bytes) only for owner operations.
  static void HashR6(const std::vector<Byte>& password, const Byte* start, const Byte* u,
                     Byte* out);
  static bool CheckPasswordR6(R6Mode mode, const std::vector<Byte>& password,
                              const PasswordContext& ctx, Byte* key);
  static void ComputeUserEntriesR6(Int32 revision, const std::vector<Byte>& password,
                                   const Byte* key, Byte* u, Byte* ue);
  static void ComputeOwnerEntriesR6(Int32 revision, const std::vector<Byte>& password,
                                    const Byte* key, const Byte* u, Byte* o, Byte* oe);
  static void ComputePerms(const Byte* key, Int32 p, bool encrypt_metadata, Byte* perms);

 protected:
  // The RC4 object key of V 1 to 3 from the file key.
  UInt32 RC4ObjectKey(UInt32 obj_num, UInt16 gen_num, Byte* out) const;
  void ReadCryptFilters(SDFDoc& doc, Obj* encrypt_dict);
  void BuildR6Entries(Obj* dict);

  Obj* mp_encrypt_dict = nullptr;
  Int32 m_rev;
  Int32 m_p = -4;
  Byte m_u[48] = {};
  UInt32 m_u_len = 0;
  Byte m_o[48] = {};
  UInt32 m_o_len = 0;
  Byte m_oe[32] = {};
  Byte m_ue[32] = {};
  Byte m_perms[16] = {};
  std::vector<Byte> m_doc_id;
  SecurityHandler* mp_string_handler = nullptr;
  SecurityHandler* mp_stream_handler = nullptr;
  CryptFilterMap m_crypt_filters;
  // Crypt filters whose /AuthEvent is /DocOpen (or absent), noted when the
  // dictionary is read so that authorisation never goes back to it.
  std::set<std::string> m_doc_open_filters;
  std::unique_ptr<SecurityHandler> m_identity_handler;
  bool m_encrypt_metadata = true;
  std::vector<Byte> m_user_password;
  std::vector<Byte> m_owner_password;
  Byte m_file_key[32] = {};
  // The document's memo of hardened hashes, taken when initialised.
  std::shared_ptr<PasswordHashMemo> m_hash_memo;
};

// The object key of ISO 32000-1 algorithm 1: MD5 over the first n bytes of
// the file key, the low 3 bytes of the object number, the low 2 bytes of
// the generation and, for AES, "sAlT". Writes min(n + 5, 16) bytes (RC4) or
// 16 bytes (AES) and answers the count.
UInt32 ComputeObjectKey(const Byte* file_key, Int32 key_length, UInt32 obj_num, UInt16 gen_num,
                        bool aes, Byte* out);

// Overwrites key material so that it does not linger in freed memory.
void WipeBytes(void* p, std::size_t n) noexcept;

}  // namespace SDF
}  // namespace zel
