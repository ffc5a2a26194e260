/*
 * Encrypts data in three layers, RC4, scrambling and AES, for a security handler that is told
 * apart by a numeric seed. The security handler holds the seed and the password, and passes the
 * seed with the file key to the crypt handler it creates. That one builds the filter chains, and
 * strings run through the same chains as other data by being copied, wrapped and drained. The seed
 * travels in the Encrypt dictionary as V, and Create takes it back from its version argument.
 */
#include "SDF/CustomSecurityHandler.h"

#include <cstring>

#include "Filters/AESDecryptFilter.h"
#include "Filters/AESEncryptFilter.h"
#include "Filters/CryptoFilter.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/VornialCustomDecryptFilter.h"
#include "SDF/Objects.h"

namespace zel {
namespace SDF {
namespace {

constexpr UInt32 kScrambleBlock = 4096;

// Reads everything a chain yields.
std::vector<Byte> Drain(Filters::Filter& f) {
  std::vector<Byte> out;
  Filters::FilterReader reader(&f);
  Byte buf[4096];
  for (;;) {
    const std::size_t n = reader.Read(buf, sizeof buf);
    if (n == 0) break;
    // Checked before the insert, so the result never grows past the limit.
    ZEL_VERIFY(out.size() + n <= kMaxBufferBytes, "String is too long");
    out.insert(out.end(), buf, buf + n);
  }
  WipeBytes(buf, sizeof buf);
  return out;
}

}  // namespace

// Seed 42 gives "ZEL_Custom42".
std::string CustomFilterName(UInt32 seed) { return kCustomFilterPrefix + std::to_string(seed); }

// ---- crypt handler ----

VornialCustomCryptHandler::VornialCustomCryptHandler(const Byte* key, UInt32 seed)
    : AESV3CryptHandler(6), m_seed(seed) {
  // Copies 32 bytes, so a key that is not null must point to at least that many.
  if (key) std::memcpy(m_key, key, sizeof m_key);
}

Filters::Filter::Ptr VornialCustomCryptHandler::CreateEncryptFilter(Filters::Filter::Ptr source,
                                                                    UInt32 obj_num, UInt16) {
  // Filters pull from their source, so the data meets RC4 first, then the scrambling, then AES.
  // The generation number plays no part.
  auto rc4 = std::make_unique<Filters::CryptoFilter>(std::move(source), m_key, 32, 1024);
  auto scramble = std::make_unique<Filters::VornialCustomDecryptFilter>(
      std::move(rc4), obj_num ^ m_seed, kScrambleBlock);
  return std::make_unique<Filters::AESEncryptFilter>(std::move(scramble), m_key, 32, 1024);
}

Filters::Filter::Ptr VornialCustomCryptHandler::CreateDecryptFilter(Filters::Filter::Ptr source,
                                                                    UInt32 obj_num, UInt16) {
  // Undoes the layers in reverse order: AES, scrambling, RC4. Key, seed and block size must match
  // those in CreateEncryptFilter.
  auto aes = std::make_unique<Filters::AESDecryptFilter>(std::move(source), m_key, 32, 1024);
  auto scramble = std::make_unique<Filters::VornialCustomDecryptFilter>(
      std::move(aes), obj_num ^ m_seed, kScrambleBlock);
  return std::make_unique<Filters::CryptoFilter>(std::move(scramble), m_key, 32, 1024);
}

void VornialCustomCryptHandler::EncryptString(std::vector<Byte>& bytes, UInt32 obj_num,
                                              UInt16 gen_num) {
  const std::vector<Byte> plain(bytes);
  auto chain = CreateEncryptFilter(
      std::make_unique<Filters::ExtBufInputFilter>(plain.data(), plain.size()), obj_num, gen_num);
  bytes = Drain(*chain);
}

void VornialCustomCryptHandler::DecryptString(std::vector<Byte>& bytes, UInt32 obj_num,
                                              UInt16 gen_num) {
  // The shortest valid input is a 16-byte vector and one 16-byte block. Lengths 16 and 40 are left
  // alone, 48 is decrypted.
  if (bytes.size() < 32 || bytes.size() % 16 != 0) return;
  const std::vector<Byte> cipher(bytes);
  auto chain = CreateDecryptFilter(
      std::make_unique<Filters::ExtBufInputFilter>(cipher.data(), cipher.size()), obj_num, gen_num);
  bytes = Drain(*chain);
}

// ---- security handler ----

VornialCustomSecurityHandler::VornialCustomSecurityHandler(UInt32 seed, const UString& password)
    : StdSecurityHandler(6, 5, 256, "Standard"), m_seed(seed), m_password(password) {
  m_filter_name = CustomFilterName(seed);
  InitPassword(m_password);
}

bool VornialCustomSecurityHandler::RequestAuthorizationData(Permission) {
  // With no stored password there is nothing to offer. True below means the password was set
  // again, not that it was accepted.
  if (m_password.GetLength() == 0) return false;
  InitPassword(m_password);
  return true;
}

Obj* VornialCustomSecurityHandler::BuildEncryptDict(SDFDoc& doc) {
  Obj* dict = StdSecurityHandler::BuildEncryptDict(doc);
  if (dict) {
    // Replaces the V written by the base class. A double holds any 32-bit seed exactly.
    dict->PutNew<Number>("V", static_cast<double>(m_seed));
    dict->Put("Filter", Name::FromString(m_filter_name.data(),
                                         static_cast<UInt32>(m_filter_name.size())));
  }
  return dict;
}

std::unique_ptr<SecurityHandler> VornialCustomSecurityHandler::CreateCustomCryptHandler(
    const Byte* key) {
  return std::make_unique<VornialCustomCryptHandler>(key, m_seed);
}

SecurityHandler* VornialCustomSecurityHandler::Create(const char*, Int32, Int32 version,
                                                      void* custom_data) {
  const UString* password = static_cast<const UString*>(custom_data);
  // The cast restores seeds above the Int32 range: -1 becomes 4294967295. The caller owns the new
  // handler.
  return new VornialCustomSecurityHandler(static_cast<UInt32>(version),
                                          password ? *password : UString());
}

}  // namespace SDF
}  // namespace zel
