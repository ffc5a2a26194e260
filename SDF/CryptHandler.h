// Crypt handlers: one per named crypt filter of an Encrypt dictionary (V 4
// and 5). Each keeps its own key, checks the passwords for its filter
// through its owning standard handler, and builds the RC4 or AES filters of
// one object's data. The unnamed operations forward to the owner.
#pragma once

#include "SDF/StdSecurityHandler.h"

namespace zel {
namespace SDF {

// The shared part: the owner link and the forwarding operations.
class CryptHandler : public SecurityHandler {
 public:
  CryptHandler(Int32 version, Int32 key_length_bytes)
      : SecurityHandler("Standard", key_length_bytes, version) {}

  void OnAuthorizationFailed() override;
  bool RequestAuthorizationData(Permission p) override;
  bool CustomQuery(Int32 query) override;
  Obj* BuildEncryptDict(SDFDoc& doc) override;
  bool GetPermission(Permission p) override;
  // Stores the owner (`custom_data` is the owning SecurityHandler).
  void Initialize(SDFDoc& doc, Obj* encrypt_dict, void* custom_data) override;
  bool EncryptsMetadata() const override { return true; }

  SecurityHandler* GetOwner() const noexcept { return mp_owner; }
  void SetOwner(SecurityHandler* owner) noexcept { mp_owner = owner; }

 protected:
  StdSecurityHandler* StdOwner() const noexcept;
  // The key length from the Encrypt dictionary's /Length, when present,
  // refused outside [min_bytes, max_bytes].
  void ReadKeyLength(Obj* encrypt_dict, Int32 min_bytes, Int32 max_bytes);

  SecurityHandler* mp_owner = nullptr;
};

// Identity: data passes unchanged.
class NoneCryptHandler : public CryptHandler {
 public:
  NoneCryptHandler() : CryptHandler(2, 0) {}
  bool Authorize(Permission p) override { return true; }
  Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32, UInt16) override {
    return source;
  }
  Filters::Filter::Ptr CreateDecryptFilter(Filters::Filter::Ptr source, UInt32, UInt16) override {
    return source;
  }
  void EncryptString(std::vector<Byte>&, UInt32, UInt16) override {}
  void DecryptString(std::vector<Byte>&, UInt32, UInt16) override {}
  SecurityHandler* Clone() const override { return new NoneCryptHandler(*this); }
};

// /CFM /V2: RC4 with the object key.
class V2CryptHandler : public CryptHandler {
 public:
  V2CryptHandler() : CryptHandler(2, 16) {}
  V2CryptHandler(const V2CryptHandler& other);
  ~V2CryptHandler() override;
  void Initialize(SDFDoc& doc, Obj* encrypt_dict, void* custom_data) override;
  bool Authorize(Permission p) override;
  Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32 obj_num,
                                           UInt16 gen_num) override;
  Filters::Filter::Ptr CreateDecryptFilter(Filters::Filter::Ptr source, UInt32 obj_num,
                                           UInt16 gen_num) override;
  void EncryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) override;
  void DecryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) override;
  SecurityHandler* Clone() const override { return new V2CryptHandler(*this); }

 protected:
  Byte m_key[16] = {};
};

// /CFM /AESV2: AES-128 with the object key.
class AESV2CryptHandler : public CryptHandler {
 public:
  AESV2CryptHandler() : CryptHandler(4, 16) {}
  // A handler for a new encryption, with the 16-byte file key.
  explicit AESV2CryptHandler(const Byte* key);
  AESV2CryptHandler(const AESV2CryptHandler& other);
  ~AESV2CryptHandler() override;
  void Initialize(SDFDoc& doc, Obj* encrypt_dict, void* custom_data) override;
  bool Authorize(Permission p) override;
  Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32 obj_num,
                                           UInt16 gen_num) override;
  Filters::Filter::Ptr CreateDecryptFilter(Filters::Filter::Ptr source, UInt32 obj_num,
                                           UInt16 gen_num) override;
  void EncryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) override;
  void DecryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) override;
  SecurityHandler* Clone() const override { return new AESV2CryptHandler(*this); }

 protected:
  Byte m_key[16] = {};
};

// /CFM /AESV3: AES-256 with the 32-byte file key itself.
class AESV3CryptHandler : public CryptHandler {
 public:
  explicit AESV3CryptHandler(Int32 revision);
  AESV3CryptHandler(const Byte* key, Int32 revision);
  AESV3CryptHandler(const AESV3CryptHandler& other);
  ~AESV3CryptHandler() override;
  void Initialize(SDFDoc& doc, Obj* encrypt_dict, void* custom_data) override;
  bool Authorize(Permission p) override;
  Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32 obj_num,
                                           UInt16 gen_num) override;
  Filters::Filter::Ptr CreateDecryptFilter(Filters::Filter::Ptr source, UInt32 obj_num,
                                           UInt16 gen_num) override;
  void EncryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) override;
  void DecryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) override;
  SecurityHandler* Clone() const override { return new AESV3CryptHandler(*this); }

  Int32 GetRevision() const noexcept { return m_rev; }
  const Byte* GetKey() const noexcept { return m_key; }

 protected:
  Int32 m_rev;
  Byte m_key[32] = {};
};

// AES-CBC string encryption with a fresh random vector and PKCS#7 padding:
// the result is the vector, then the ciphertext (n + pad + 16 bytes).
void AESEncryptStringBytes(std::vector<Byte>& bytes, const Byte* key, UInt32 key_length);
// The inverse; strings shorter than 32 bytes or not a multiple of 16 stay
// unchanged, and a bad pad byte leaves the padding in the result.
void AESDecryptStringBytes(std::vector<Byte>& bytes, const Byte* key, UInt32 key_length);

}  // namespace SDF
}  // namespace zel
