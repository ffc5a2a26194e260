/*
 * Encrypts and decrypts streams and strings with RC4 (V2), AES-128 (AESV2) or AES-256 (AESV3).
 * Initialize ties a handler to its security handler and reads the key length, then Authorize
 * checks the passwords and fills m_key, unless a constructor was given the key. After that, the
 * Create methods wrap a source in a cipher filter, and the string methods change a byte vector in
 * place. V2 and AESV2 derive a key for each object from m_key, while AESV3 uses m_key directly.
 * Permission questions are passed on to the owner.
 */
#include "SDF/CryptHandler.h"

#include <cmath>
#include <cstring>

#include "Crypto/AESKeySchedule.h"
#include "Common/RC4.h"
#include "Crypto/AES.h"
#include "Filters/AESDecryptFilter.h"
#include "Filters/AESEncryptFilter.h"
#include "Filters/CryptoFilter.h"
#include "SDF/Objects.h"

namespace zel {
namespace SDF {
namespace {

constexpr const char* kSource = "SDF/CryptHandler";

void ExpandKey(const Byte* key, UInt32 key_length, bool encrypt, Crypto::AESSchedule& s) {
  Crypto::AESInit();
  // Any length other than 16 is treated as 32, so the key must really hold that many bytes.
  // Encryption and decryption need different schedules, and the flag has to match the CBC call
  // that follows.
  if (key_length == 16)
    encrypt ? Crypto::AESEncryptKey128(key, s) : Crypto::AESDecryptKey128(key, s);
  else
    encrypt ? Crypto::AESEncryptKey256(key, s) : Crypto::AESDecryptKey256(key, s);
}

// The owner checks of revisions 2 to 4 shared by the V2 and AESV2 handlers:
// owner password first, then the user password against U's first 16 bytes.
bool AuthorizeR4(StdSecurityHandler* owner, Int32 key_length, Byte* key, std::size_t key_size) {
  // The password checks need the standard security handler; with another kind of owner, or none,
  // authorization fails.
  if (!owner) return false;
  const auto ctx = owner->MakeContext(4, key_length);
  Byte candidate[32] = {};
  if (StdSecurityHandler::CheckOwnerPassword(ctx, owner->GetOwnerPasswordBytes(), candidate)) {
    // The whole key array is filled, not just key_length bytes, which is why the candidate starts
    // out zeroed.
    std::memcpy(key, candidate, key_size);
    WipeBytes(candidate, sizeof candidate);
    owner->SetOwnerRights(true);
    return true;
  }
  owner->SetOwnerRights(false);
  const bool ok =
      StdSecurityHandler::CheckUserPassword(ctx, owner->GetUserPasswordBytes(), candidate);
  // The copy is made whatever the result of the check, so the key has a meaning only when the
  // function answers true.
  std::memcpy(key, candidate, key_size);
  WipeBytes(candidate, sizeof candidate);
  return ok;
}

}  // namespace

// ---- CryptHandler ----

void CryptHandler::OnAuthorizationFailed() {
  if (mp_owner) mp_owner->OnAuthorizationFailed();
}

bool CryptHandler::RequestAuthorizationData(Permission p) {
  // Without an owner the answer is false, which denies the request.
  return mp_owner && mp_owner->RequestAuthorizationData(p);
}

bool CryptHandler::CustomQuery(Int32 query) { return mp_owner && mp_owner->CustomQuery(query); }

Obj* CryptHandler::BuildEncryptDict(SDFDoc& doc) {
  return mp_owner ? mp_owner->BuildEncryptDict(doc) : nullptr;
}

bool CryptHandler::GetPermission(Permission p) { return mp_owner && mp_owner->GetPermission(p); }

void CryptHandler::Initialize(SDFDoc& doc, Obj* encrypt_dict, void* custom_data) {
  // custom_data must have been a SecurityHandler pointer when it was turned into void*, because
  // this cast neither checks nor adjusts the address.
  mp_owner = static_cast<SecurityHandler*>(custom_data);
}

StdSecurityHandler* CryptHandler::StdOwner() const noexcept {
  // Null when there is no owner or it is not the standard handler; both Authorize paths test for
  // that.
  return dynamic_cast<StdSecurityHandler*>(mp_owner);
}

void CryptHandler::ReadKeyLength(Obj* encrypt_dict, Int32 min_bytes, Int32 max_bytes) {
  Obj* len = encrypt_dict ? encrypt_dict->FindObj("Length") : nullptr;
  if (len) len = len->Resolve();
  // A missing or non-numeric Length keeps the key length that was set before.
  if (!len || !len->IsNumber()) return;
  // Length counts bits and is rounded up to whole bytes: 40 gives 5, 128 gives 16, and 129 gives
  // 17, which is too long for V2 and AESV2.
  const double bits = len->GetNumber();
  // The key arrays hold 16 or 32 bytes; a length beyond them is refused
  // before any algorithm could read or write past them.
  const double bytes = std::floor((bits + 7) * 0.125);
  // The test is written as a negated range so that a NaN is refused as well.
  if (!(bytes >= min_bytes && bytes <= max_bytes))
    throw Common::Exception("key_len >= min && key_len <= max", __LINE__, kSource, "Initialize",
                            "Invalid crypt filter key length");
  m_key_length = static_cast<Int32>(bytes);
}

// ---- V2CryptHandler ----

V2CryptHandler::V2CryptHandler(const V2CryptHandler& other) : CryptHandler(other) {
  std::memcpy(m_key, other.m_key, sizeof m_key);
}

V2CryptHandler::~V2CryptHandler() { WipeBytes(m_key, sizeof m_key); }

void V2CryptHandler::Initialize(SDFDoc& doc, Obj* encrypt_dict, void* custom_data) {
  CryptHandler::Initialize(doc, encrypt_dict, custom_data);
  // Allows keys of 40 to 128 bits.
  ReadKeyLength(encrypt_dict, 5, 16);
}

bool V2CryptHandler::Authorize(Permission) {
  return AuthorizeR4(StdOwner(), m_key_length, m_key, sizeof m_key);
}

Filters::Filter::Ptr V2CryptHandler::CreateEncryptFilter(Filters::Filter::Ptr source,
                                                         UInt32 obj_num, UInt16 gen_num) {
  Byte key[16];
  // n is the length of the object key, and RC4 must be given exactly that many bytes. The same
  // object and generation numbers are needed again to decrypt.
  const UInt32 n = ComputeObjectKey(m_key, m_key_length, obj_num, gen_num, false, key);
  auto f = std::make_unique<Filters::CryptoFilter>(std::move(source), key, static_cast<Int32>(n),
                                                   1024);
  WipeBytes(key, sizeof key);
  return f;
}

Filters::Filter::Ptr V2CryptHandler::CreateDecryptFilter(Filters::Filter::Ptr source,
                                                         UInt32 obj_num, UInt16 gen_num) {
  // RC4 combines the data with a key stream by XOR, so applying it a second time restores the
  // input.
  return CreateEncryptFilter(std::move(source), obj_num, gen_num);
}

void V2CryptHandler::EncryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) {
  Byte key[16];
  const UInt32 n = ComputeObjectKey(m_key, m_key_length, obj_num, gen_num, false, key);
  Common::RC4 rc4;
  rc4.SetKey(key, static_cast<Int32>(n));
  // A stream cipher keeps the length, so the work is done in place and an empty string stays
  // empty.
  rc4.Process(bytes.data(), bytes.data(), bytes.size());
  WipeBytes(key, sizeof key);
  // The cipher state is derived from the key and is wiped along with it.
  WipeBytes(&rc4, sizeof rc4);
}

void V2CryptHandler::DecryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) {
  EncryptString(bytes, obj_num, gen_num);
}

// ---- AESV2CryptHandler ----

AESV2CryptHandler::AESV2CryptHandler(const Byte* key) : CryptHandler(4, 16) {
  // The caller's key must hold at least as many bytes as m_key.
  std::memcpy(m_key, key, sizeof m_key);
}

AESV2CryptHandler::AESV2CryptHandler(const AESV2CryptHandler& other) : CryptHandler(other) {
  std::memcpy(m_key, other.m_key, sizeof m_key);
}

AESV2CryptHandler::~AESV2CryptHandler() { WipeBytes(m_key, sizeof m_key); }

void AESV2CryptHandler::Initialize(SDFDoc& doc, Obj* encrypt_dict, void* custom_data) {
  CryptHandler::Initialize(doc, encrypt_dict, custom_data);
  ReadKeyLength(encrypt_dict, 5, 16);
}

bool AESV2CryptHandler::Authorize(Permission) {
  return AuthorizeR4(StdOwner(), m_key_length, m_key, sizeof m_key);
}

Filters::Filter::Ptr AESV2CryptHandler::CreateEncryptFilter(Filters::Filter::Ptr source,
                                                            UInt32 obj_num, UInt16 gen_num) {
  Byte key[16];
  // The flag is true here and false in V2, because the PDF standard derives object keys for AES
  // differently from those for RC4.
  ComputeObjectKey(m_key, m_key_length, obj_num, gen_num, true, key);
  auto f = std::make_unique<Filters::AESEncryptFilter>(std::move(source), key, 16, 1024);
  WipeBytes(key, sizeof key);
  return f;
}

Filters::Filter::Ptr AESV2CryptHandler::CreateDecryptFilter(Filters::Filter::Ptr source,
                                                            UInt32 obj_num, UInt16 gen_num) {
  Byte key[16];
  ComputeObjectKey(m_key, m_key_length, obj_num, gen_num, true, key);
  auto f = std::make_unique<Filters::AESDecryptFilter>(std::move(source), key, 16, 1024);
  WipeBytes(key, sizeof key);
  return f;
}

void AESV2CryptHandler::EncryptString(std::vector<Byte>& bytes, UInt32 obj_num,
                                      UInt16 gen_num) {
  Byte key[16];
  ComputeObjectKey(m_key, m_key_length, obj_num, gen_num, true, key);
  AESEncryptStringBytes(bytes, key, 16);
  WipeBytes(key, sizeof key);
}

void AESV2CryptHandler::DecryptString(std::vector<Byte>& bytes, UInt32 obj_num,
                                      UInt16 gen_num) {
  Byte key[16];
  ComputeObjectKey(m_key, m_key_length, obj_num, gen_num, true, key);
  // The key depends on the object and generation numbers, so a string has to be decrypted under
  // the numbers it was encrypted with.
  AESDecryptStringBytes(bytes, key, 16);
  WipeBytes(key, sizeof key);
}

// ---- AESV3CryptHandler ----

AESV3CryptHandler::AESV3CryptHandler(Int32 revision) : CryptHandler(5, 32), m_rev(revision) {}

AESV3CryptHandler::AESV3CryptHandler(const Byte* key, Int32 revision)
    : CryptHandler(5, 32), m_rev(revision) {
  std::memcpy(m_key, key, sizeof m_key);
}

AESV3CryptHandler::AESV3CryptHandler(const AESV3CryptHandler& other)
    : CryptHandler(other), m_rev(other.m_rev) {
  std::memcpy(m_key, other.m_key, sizeof m_key);
}

AESV3CryptHandler::~AESV3CryptHandler() { WipeBytes(m_key, sizeof m_key); }

void AESV3CryptHandler::Initialize(SDFDoc& doc, Obj* encrypt_dict, void* custom_data) {
  CryptHandler::Initialize(doc, encrypt_dict, custom_data);
  // Only 32 bytes pass. With the rounding in ReadKeyLength, that means a Length of 249 to 256
  // bits.
  ReadKeyLength(encrypt_dict, 32, 32);
}

bool AESV3CryptHandler::Authorize(Permission) {
  StdSecurityHandler* owner = StdOwner();
  if (!owner) return false;
  // Unlike the shared check for V2 and AESV2, the context carries this handler's own revision.
  const auto ctx = owner->MakeContext(m_rev, m_key_length);
  Byte candidate[32] = {};
  if (StdSecurityHandler::CheckOwnerPassword(ctx, owner->GetOwnerPasswordBytes(), candidate)) {
    std::memcpy(m_key, candidate, sizeof m_key);
    WipeBytes(candidate, sizeof candidate);
    owner->SetOwnerRights(true);
    return true;
  }
  owner->SetOwnerRights(false);
  bool ok;
  // From revision 5 on, the user password goes through CheckPasswordR6; lower revisions use the
  // older user check. In both cases the candidate is copied into m_key below, so the result must
  // be tested before the key is used.
  if (m_rev >= 5) {
    ok = StdSecurityHandler::CheckPasswordR6(StdSecurityHandler::e_owner_then_user,
                                             owner->GetUserPasswordBytes(), ctx, candidate);
  } else {
    ok = StdSecurityHandler::CheckUserPassword(ctx, owner->GetUserPasswordBytes(), candidate);
  }
  std::memcpy(m_key, candidate, sizeof m_key);
  WipeBytes(candidate, sizeof candidate);
  return ok;
}

Filters::Filter::Ptr AESV3CryptHandler::CreateEncryptFilter(Filters::Filter::Ptr source,
                                                            UInt32, UInt16) {
  // The object numbers are ignored, because AES-256 encryption in PDF uses the file key itself for
  // each object.
  return std::make_unique<Filters::AESEncryptFilter>(std::move(source), m_key, 32, 1024);
}

Filters::Filter::Ptr AESV3CryptHandler::CreateDecryptFilter(Filters::Filter::Ptr source,
                                                            UInt32, UInt16) {
  return std::make_unique<Filters::AESDecryptFilter>(std::move(source), m_key, 32, 1024);
}

void AESV3CryptHandler::EncryptString(std::vector<Byte>& bytes, UInt32, UInt16) {
  AESEncryptStringBytes(bytes, m_key, 32);
}

void AESV3CryptHandler::DecryptString(std::vector<Byte>& bytes, UInt32, UInt16) {
  AESDecryptStringBytes(bytes, m_key, 32);
}

// ---- string helpers ----

void AESEncryptStringBytes(std::vector<Byte>& bytes, const Byte* key, UInt32 key_length) {
  const std::size_t n = bytes.size();
  // The result grows by a 16-byte initialization vector and up to 16 bytes of padding. The limit
  // keeps it within the size that AESDecryptStringBytes accepts.
  ZEL_VERIFY(n <= kMaxBufferBytes - 32, "String is too long to encrypt");
  // Padding is added even to full blocks: 5 bytes get 11 more and 16 bytes get 16 more. With the
  // vector in front, the results are 32 and 48 bytes long, and an empty string gives 32.
  const std::size_t pad = 16 - n % 16;
  std::vector<Byte> out(16 + n + pad);
  // A fresh random vector makes equal strings encrypt differently. It stays at the front of the
  // output, where decryption looks for it.
  Common::FillRandomBytes(out.data(), 16);
  if (n) std::memcpy(out.data() + 16, bytes.data(), n);
  std::memset(out.data() + 16 + n, static_cast<int>(pad), pad);
  Crypto::AESSchedule s;
  ExpandKey(key, key_length, true, s);
  Byte chain[16];
  // CBC works on a copy of the vector, so the one at the front of the output stays as it was
  // generated.
  std::memcpy(chain, out.data(), 16);
  Crypto::AESCBCEncrypt(out.data() + 16, out.data() + 16, static_cast<Int32>(n + pad), chain, s);
  WipeBytes(&s, sizeof s);
  // After the swap, out holds the caller's plaintext, which is wiped before its memory is
  // released.
  bytes.swap(out);
  WipeBytes(out.data(), out.size());
}

void AESDecryptStringBytes(std::vector<Byte>& bytes, const Byte* key, UInt32 key_length) {
  const std::size_t n = bytes.size();
  // The shortest valid input is the vector plus one block. Other sizes that cannot come from
  // AESEncryptStringBytes leave the bytes unchanged, and the caller gets no sign of it.
  if (n < 32 || n % 16 != 0 || n > kMaxBufferBytes) return;
  Crypto::AESSchedule s;
  ExpandKey(key, key_length, false, s);
  Byte chain[16];
  std::memcpy(chain, bytes.data(), 16);
  const std::size_t m = n - 16;
  Crypto::AESCBCDecrypt(bytes.data() + 16, bytes.data() + 16, static_cast<Int32>(m), chain, s);
  WipeBytes(&s, sizeof s);
  // The plaintext moves to the front; the vector is never part of it.
  std::memmove(bytes.data(), bytes.data() + 16, m);
  const Byte p = bytes[m - 1];
  std::size_t keep = m;
  // The last byte gives the padding length: with m at 16, a value of 11 keeps 5 bytes and 16
  // leaves an empty string. A value outside 1 to 16 is not taken as padding, and all m bytes stay.
  if (p >= 1 && p <= 16 && p <= m) keep = m - p;
  bytes.resize(keep);
}

}  // namespace SDF
}  // namespace zel
