// The library's own security handler: a revision 6 standard handler with a
// 32-bit seed, filter name "ZEL_Custom" followed by the seed. Its crypt
// handler adds an RC4 stage and the keyed scrambling stage (seeded with the
// object number XOR the seed) to the AES-256 encryption of all data.
#pragma once

#include <string>

#include "SDF/CryptHandler.h"

namespace zel {
namespace SDF {

// "ZEL_Custom" followed by the seed in decimal.
std::string CustomFilterName(UInt32 seed);
constexpr const char* kCustomFilterPrefix = "ZEL_Custom";

class VornialCustomCryptHandler : public AESV3CryptHandler {
 public:
  // With a 32-byte key, or none (zeros) until authorisation recovers it.
  VornialCustomCryptHandler(const Byte* key, UInt32 seed);

  Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32 obj_num,
                                           UInt16 gen_num) override;
  Filters::Filter::Ptr CreateDecryptFilter(Filters::Filter::Ptr source, UInt32 obj_num,
                                           UInt16 gen_num) override;
  void EncryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) override;
  void DecryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) override;
  SecurityHandler* Clone() const override { return new VornialCustomCryptHandler(*this); }

  UInt32 GetSeed() const noexcept { return m_seed; }

 private:
  UInt32 m_seed;
};

class VornialCustomSecurityHandler : public StdSecurityHandler {
 public:
  VornialCustomSecurityHandler(UInt32 seed, const UString& password);
  VornialCustomSecurityHandler(const VornialCustomSecurityHandler& other) = default;

  bool RequestAuthorizationData(Permission p) override;
  Obj* BuildEncryptDict(SDFDoc& doc) override;
  SecurityHandler* Clone() const override { return new VornialCustomSecurityHandler(*this); }
  bool IsCustomHandler() const override { return true; }
  std::unique_ptr<SecurityHandler> CreateCustomCryptHandler(const Byte* key) override;

  UInt32 GetSeed() const noexcept { return m_seed; }

  // A registry factory for custom filter names: the seed is V, the
  // password a `const UString*` in the custom data (empty when null).
  static SecurityHandler* Create(const char* name, Int32 key_length_bits, Int32 version,
                                 void* custom_data);

 private:
  UInt32 m_seed;
  UString m_password;
};

}  // namespace SDF
}  // namespace zel
