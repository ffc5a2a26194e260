// The AES-256 revisions (5 and 6) of the standard handler: salted SHA-2
// password hashes, the file key wrapped under each password (OE, UE), the
// Perms block, and the writing of a new Encrypt dictionary.
#include <algorithm>
#include <cstring>

#include "Crypto/AESKeySchedule.h"
#include "Crypto/AES.h"
#include "Crypto/SHA256.h"
#include "Crypto/SHA512.h"
#include "SDF/CryptHandler.h"
#include "SDF/Objects.h"
#include "SDF/PasswordHashMemo.h"
#include "SDF/SDFDoc.h"
#include "SDF/StdSecurityHandler.h"

namespace zel {
namespace SDF {
namespace {

// Password bytes past the limit are ignored rather than rejected, so two passwords that agree up
// to the limit give the same hash. HashR6 applies the same cut, which keeps both stages working on
// the same prefix.
std::size_t PasswordBytes(const std::vector<Byte>& pw) {
  return std::min<std::size_t>(pw.size(), StdSecurityHandler::kMaxR6PasswordBytes);
}

// SHA-256 of (password, 8-byte salt[, 48-byte U]); revision 6 hardens it.
void PasswordHash(Int32 revision, const std::vector<Byte>& pw, const Byte* salt, const Byte* u,
                  Byte* out, PasswordHashMemo* memo = nullptr) {
  Crypto::SHA256Context ctx;
  Crypto::SHA256Init(ctx);
  Crypto::SHA256Update(ctx, pw.data(), PasswordBytes(pw));
  Crypto::SHA256Update(ctx, salt, 8);
  if (u) Crypto::SHA256Update(ctx, u, 48);
  Byte k[32];
  Crypto::SHA256Final(ctx, k);
  if (revision >= 6 && memo)
    memo->Hash(pw, k, u, out);
  else if (revision >= 6)
    StdSecurityHandler::HashR6(pw, k, u, out);
  else
    std::memcpy(out, k, 32);
  WipeBytes(k, sizeof k);
  WipeBytes(&ctx, sizeof ctx);
}

// AES-256-CBC without padding under a zero vector, over 32 or 16 bytes.
void Wrap(bool encrypt, const Byte* key, const Byte* in, Byte* out, Int32 n) {
  Crypto::AESSchedule s;
  Crypto::AESInit();
  encrypt ? Crypto::AESEncryptKey256(key, s) : Crypto::AESDecryptKey256(key, s);
  Byte chain[16] = {};
  if (encrypt)
    Crypto::AESCBCEncrypt(in, out, n, chain, s);
  else
    Crypto::AESCBCDecrypt(in, out, n, chain, s);
  WipeBytes(&s, sizeof s);
}

ObjPtr NewString(const Byte* p, UInt32 n) { return MakeObj<Str>(p, n); }

}  // namespace

// The hardening loop of revision 6. Each round encrypts 64 copies of (password, K[, U]) with
// AES-128 keyed from K, then hashes the result into the next K. K may grow to 64 bytes between
// rounds, but only its first 32 are returned.
void StdSecurityHandler::HashR6(const std::vector<Byte>& password, const Byte* start,
                                const Byte* u, Byte* out) {
  const std::size_t pw_len = PasswordBytes(password);
  Byte k[64];
  std::size_t k_len = 32;
  std::memcpy(k, start, 32);
  std::vector<Byte> k1;
  std::vector<Byte> e;
  Crypto::AESSchedule s;
  for (UInt32 round = 0;;) {
    k1.assign(password.begin(), password.begin() + static_cast<std::ptrdiff_t>(pw_len));
    k1.insert(k1.end(), k, k + k_len);
    if (u) k1.insert(k1.end(), u, u + 48);
    // Sixty-four copies make the length a multiple of 16 whatever the password length, so CBC
    // needs no padding.
    e.resize(k1.size() * 64);
    for (std::size_t i = 0; i < 64; ++i) std::memcpy(e.data() + i * k1.size(), k1.data(), k1.size());
    Crypto::AESInit();
    // K supplies both halves of the cipher setup: bytes 0 to 15 are the key and bytes 16 to 31 the
    // vector. K is at least 32 bytes in every round, so both halves are always filled.
    Crypto::AESEncryptKey128(k, s);
    Byte chain[16];
    std::memcpy(chain, k + 16, 16);
    Crypto::AESCBCEncrypt(e.data(), e.data(), static_cast<Int32>(e.size()), chain, s);
    // The first 16 bytes as a big number modulo 3 equal their sum modulo 3.
    unsigned sum = 0;
    // This works because 256 leaves 1 when divided by 3, so a byte counts the same at any
    // position. A sum of 1000 leaves 1 and picks SHA-384.
    for (int i = 0; i < 16; ++i) sum += e[i];
    switch (sum % 3) {
      case 0: {
        Crypto::SHA256Context c;
        Crypto::SHA256Init(c);
        Crypto::SHA256Update(c, e.data(), e.size());
        Crypto::SHA256Final(c, k);
        k_len = 32;
        break;
      }
      case 1: {
        Crypto::SHA512Context c;
        Crypto::SHA384Init(c);
        Crypto::SHA512Update(c, e.data(), e.size());
        Crypto::SHA384Final(c, k);
        k_len = 48;
        break;
      }
      default: {
        Crypto::SHA512Context c;
        Crypto::SHA512Init(c);
        Crypto::SHA512Update(c, e.data(), e.size());
        Crypto::SHA512Final(c, k);
        k_len = 64;
        break;
      }
    }
    // Counted before the test below: after 64 rounds a last byte of 0 to 32 ends the loop, after
    // 65 rounds 33 does too, so the bound rises until it is met.
    ++round;
    // At least 64 rounds; at most 288, since the last byte is below 256.
    if (round >= 64 && e.back() <= round - 32) break;
  }
  std::memcpy(out, k, 32);
  WipeBytes(k, sizeof k);
  WipeBytes(k1.data(), k1.size());
  WipeBytes(e.data(), e.size());
  WipeBytes(&s, sizeof s);
}

// /O and /U share a layout: a 32-byte hash, an 8-byte salt for checking at 32 and an 8-byte salt
// for the key at 40. A match on the first salt leads to a second hash with the other, which
// unwraps the file key from OE or UE. `key` is written only when the result is true.
bool StdSecurityHandler::CheckPasswordR6(R6Mode mode, const std::vector<Byte>& password,
                                         const PasswordContext& ctx, Byte* key) {
  // Shorter /O or /U than the hashes read: no password can match.
  if (ctx.o_len < 48 || ctx.u_len < 48) return false;
  Byte hash[32];
  PasswordHash(ctx.revision, password, ctx.o + 32, ctx.u, hash, ctx.hash_memo);
  const bool owner = std::memcmp(hash, ctx.o, 32) == 0;
  // The owner entry is tried first, so a password that fits both entries is handled as the
  // owner's.
  if (owner) {
    // The owner's key is the file key: the user check could add nothing.
    PasswordHash(ctx.revision, password, ctx.o + 40, ctx.u, hash, ctx.hash_memo);
    Wrap(false, hash, ctx.oe, key, 32);
    WipeBytes(hash, sizeof hash);
    return true;
  }
  if (mode == e_owner_only) {
    WipeBytes(hash, sizeof hash);
    return false;
  }
  PasswordHash(ctx.revision, password, ctx.u + 32, nullptr, hash, ctx.hash_memo);
  const bool user = std::memcmp(hash, ctx.u, 32) == 0;
  if (user) {
    PasswordHash(ctx.revision, password, ctx.u + 40, nullptr, hash, ctx.hash_memo);
    Wrap(false, hash, ctx.ue, key, 32);
  }
  WipeBytes(hash, sizeof hash);
  return user;
}

// Fills U from its end: the 16 random bytes are the two salts, and the hash then goes into the
// first 32. The second hash is a temporary key that wraps the file key into UE.
void StdSecurityHandler::ComputeUserEntriesR6(Int32 revision, const std::vector<Byte>& password,
                                              const Byte* key, Byte* u, Byte* ue) {
  Common::FillRandomBytes(u + 32, 16);
  PasswordHash(revision, password, u + 32, nullptr, u);
  Byte ik[32];
  PasswordHash(revision, password, u + 40, nullptr, ik);
  Wrap(true, ik, key, ue, 32);
  WipeBytes(ik, sizeof ik);
}

// Needs a finished U, since all 48 of its bytes go into both hashes. Changing U afterwards would
// make the owner password fail.
void StdSecurityHandler::ComputeOwnerEntriesR6(Int32 revision, const std::vector<Byte>& password,
                                               const Byte* key, const Byte* u, Byte* o,
                                               Byte* oe) {
  Common::FillRandomBytes(o + 32, 16);
  PasswordHash(revision, password, o + 32, u, o);
  Byte ik[32];
  PasswordHash(revision, password, o + 40, u, ik);
  Wrap(true, ik, key, oe, 32);
  WipeBytes(ik, sizeof ik);
}

void StdSecurityHandler::ComputePerms(const Byte* key, Int32 p, bool encrypt_metadata,
                                      Byte* perms) {
  Byte block[16];
  const UInt32 bits = static_cast<UInt32>(p);
  // Low byte first: a `p` of -4 is FFFFFFFC and is stored as FC FF FF FF. The four FF bytes that
  // follow extend it to 64 bits.
  for (int i = 0; i < 4; ++i) block[i] = static_cast<Byte>(bits >> (8 * i));
  std::memset(block + 4, 0xFF, 4);
  block[8] = encrypt_metadata ? 'T' : 'F';
  block[9] = 'a';
  block[10] = 'd';
  block[11] = 'b';
  Common::FillRandomBytes(block + 12, 4);
  Wrap(true, key, block, perms, 16);
  WipeBytes(block, sizeof block);
}

// The order matters: the file key comes first because every entry wraps it or is encrypted with
// it, and U comes before O because O hashes it.
void StdSecurityHandler::BuildR6Entries(Obj* dict) {
  Common::FillRandomBytes(m_file_key, 32);
  ComputeUserEntriesR6(m_rev, m_user_password, m_file_key, m_u, m_ue);
  // An empty owner password is replaced by the user password, which then passes the owner check as
  // well.
  const std::vector<Byte>& owner = m_owner_password.empty() ? m_user_password : m_owner_password;
  ComputeOwnerEntriesR6(m_rev, owner, m_file_key, m_u, m_o, m_oe);
  m_u_len = m_o_len = 48;
  dict->Put("UE", NewString(m_ue, 32));
  dict->Put("OE", NewString(m_oe, 32));
  dict->Put("U", NewString(m_u, 48));
  dict->Put("O", NewString(m_o, 48));
  ComputePerms(m_file_key, m_p, m_encrypt_metadata, m_perms);
  dict->Put("Perms", NewString(m_perms, 16));
}

// Without changes the present dictionary is returned untouched. Otherwise a new one is put in the
// trailer, together with a new file ID, new password entries and, for V 4 and 5, new crypt
// handlers.
Obj* StdSecurityHandler::BuildEncryptDict(SDFDoc& doc) {
  if (!HasChanges()) return mp_encrypt_dict;
  Obj* trailer = doc.GetTrailer()->Resolve();
  Indirect* dict = doc.CreateIndirectDict();
  mp_encrypt_dict = dict;
  trailer->Put("Encrypt", dict);
  dict->PutNew<Number>("P", m_p);

  std::vector<Byte> id;
  doc.GenerateFileID(id);
  Obj* ids = trailer->PutNew<Array>("ID");
  ids->PushBackNew<Str>(id.data(), id.size());
  ids->PushBackNew<Str>(id.data(), id.size());
  // Stored before any password entry is computed, because the PDF standard mixes the first ID
  // string into the file key of revisions 2 to 4.
  m_doc_id = std::move(id);

  // Written only when false, since readers take a missing entry as true.
  if (m_rev >= 4 && !m_encrypt_metadata) dict->PutNew<Bool>("EncryptMetadata", false);

  if (m_rev >= 5) {
    BuildR6Entries(dict);
  } else {
    std::vector<Byte> padded_user(32);
    std::memcpy(padded_user.data(), kPasswordPadding, 32);
    {
      Byte pad[32];
      // A short password is filled up from the start of the padding string: 5 password bytes are
      // followed by its first 27 bytes. Anything past 32 bytes is dropped.
      const std::size_t n = std::min<std::size_t>(m_user_password.size(), 32);
      if (n) std::memcpy(pad, m_user_password.data(), n);
      std::memcpy(pad + n, kPasswordPadding, 32 - n);
      std::memcpy(padded_user.data(), pad, 32);
      WipeBytes(pad, sizeof pad);
    }
    const std::vector<Byte>& owner = m_owner_password.empty() ? m_user_password : m_owner_password;
    const auto ctx_o = MakeContext(m_rev, m_key_length);
    ApplyOwnerKey(ctx_o, owner, padded_user.data(), m_o);
    m_o_len = 32;
    dict->Put("O", NewString(m_o, 32));
    // A second context is made once m_o is filled, because the standard's key derivation for these
    // revisions takes O as input. The O entry must therefore be computed before U.
    const auto ctx_u = MakeContext(m_rev, m_key_length);
    ComputeUserHash(ctx_u, m_user_password, m_u, m_file_key);
    m_u_len = 32;
    dict->Put("U", NewString(m_u, 32));
    WipeBytes(padded_user.data(), padded_user.size());
  }

  dict->PutNew<Name>("Filter", "Standard");
  dict->PutNew<Number>("R", m_rev);
  dict->PutNew<Number>("V", m_v);
  // This Length is in bits, so a 16-byte key gives 128, while the one in the StdCF dictionary
  // below is in bytes.
  if (m_v >= 2 && m_v <= 5) dict->PutNew<Number>("Length", m_key_length * 8);

  if (m_v == 4 || m_v == 5) {
    Obj* cf = dict->PutNew<Dict>("CF");
    Obj* std_cf = cf->PutNew<Dict>("StdCF");
    std_cf->PutNew<Name>("AuthEvent", "DocOpen");
    std_cf->PutNew<Number>("Length", m_v == 4 ? 16 : 32);
    dict->PutNew<Name>("StmF", "StdCF");
    dict->PutNew<Name>("StrF", "StdCF");
    m_crypt_filters.clear();
    m_doc_open_filters = {"StdCF"};
    // Clearing the map destroys the handlers it owned, and these raw pointers may refer to one of
    // them. They stay null until the new handler is stored.
    mp_string_handler = mp_stream_handler = nullptr;
    std::unique_ptr<SecurityHandler> handler;
    if (IsCustomHandler()) {
      handler = CreateCustomCryptHandler(m_file_key);
    } else if (m_v == 4) {
      std_cf->PutNew<Name>("CFM", "AESV2");
      handler = std::make_unique<AESV2CryptHandler>(m_file_key);
    } else {
      std_cf->PutNew<Name>("CFM", "AESV3");
      handler = std::make_unique<AESV3CryptHandler>(m_file_key, 6);
    }
    auto& slot = m_crypt_filters["StdCF"];
    slot = std::move(handler);
    // The map keeps ownership, and strings and streams share the one handler. It is initialized
    // only after it is in place.
    mp_string_handler = mp_stream_handler = slot.get();
    slot->Initialize(doc, dict, this);
  }
  return dict;
}

}  // namespace SDF
}  // namespace zel
