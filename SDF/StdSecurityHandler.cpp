#include "SDF/StdSecurityHandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Common/RC4.h"
#include "Common/TextHelpers.h"
#include "Crypto/MD5.h"
#include "Filters/CryptoFilter.h"
#include "SDF/CryptHandler.h"
#include "SDF/Objects.h"
#include "SDF/PasswordHashMemo.h"
#include "SDF/SaslPrep.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {
namespace {

constexpr const char* kSource = "SDF/StdSecurityHandler";

[[noreturn]] void Refuse(const char* condition, const char* function, const char* message) {
  throw Common::Exception(condition, __LINE__, kSource, function, "%s", message);
}

// Number to a 32-bit integer, saturating, so that absurd values in a file
// never reach an undefined conversion.
Int64 ToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<Int64>(v);
}

Obj* Lookup(Obj* dict, const char* key) {
  Obj* v = dict ? dict->FindObj(key) : nullptr;
  return v ? v->Resolve() : nullptr;
}

// The value of a required key (a missing one throws from the dictionary).
Obj* Require(Obj* dict, const char* key) {
  Obj* v = dict->Resolve()->Get(key)->second;
  return v->Resolve();
}

void PadPassword(const std::vector<Byte>& password, Byte* out) {
  const std::size_t n = std::min<std::size_t>(password.size(), 32);
  if (n) std::memcpy(out, password.data(), n);
  std::memcpy(out + n, StdSecurityHandler::kPasswordPadding, 32 - n);
}

// Revisions 2 to 4 use at most 16 key bytes (an MD5 digest).
Int32 ClampKeyLength(Int32 n) { return std::clamp<Int32>(n, 0, 16); }

void RC4Pass(const Byte* key, UInt32 key_len, Byte* data, std::size_t n) {
  if (key_len == 0) return;
  Common::RC4 rc4;
  rc4.SetKey(key, static_cast<Int32>(key_len));
  rc4.Process(data, data, n);
  WipeBytes(&rc4, sizeof rc4);
}

// The 20 passes of revisions 3 and 4, key bytes XORed with i.
void RC4TwentyPasses(const Byte* key, UInt32 key_len, Byte* data, std::size_t n) {
  Byte k[16];
  for (int i = 19; i >= 0; --i) {
    for (UInt32 j = 0; j < key_len; ++j) k[j] = static_cast<Byte>(key[j] ^ i);
    RC4Pass(k, key_len, data, n);
  }
  WipeBytes(k, sizeof k);
}

}  // namespace

const Byte StdSecurityHandler::kPasswordPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

void WipeBytes(void* p, std::size_t n) noexcept {
  volatile Byte* b = static_cast<volatile Byte*>(p);
  for (std::size_t i = 0; i < n; ++i) b[i] = 0;
}

UInt32 ComputeObjectKey(const Byte* file_key, Int32 key_length, UInt32 obj_num, UInt16 gen_num,
                        bool aes, Byte* out) {
  const Int32 n = ClampKeyLength(key_length);
  Byte buf[16 + 5 + 4];
  std::memcpy(buf, file_key, static_cast<std::size_t>(n));
  Byte* p = buf + n;
  *p++ = static_cast<Byte>(obj_num);
  *p++ = static_cast<Byte>(obj_num >> 8);
  *p++ = static_cast<Byte>(obj_num >> 16);
  *p++ = static_cast<Byte>(gen_num);
  *p++ = static_cast<Byte>(gen_num >> 8);
  if (aes) {
    *p++ = 0x73;  // "sAlT"
    *p++ = 0x41;
    *p++ = 0x6C;
    *p++ = 0x54;
  }
  Byte digest[16];
  Crypto::MD5(buf, static_cast<UInt32>(p - buf), digest);
  const UInt32 count = aes ? 16u : static_cast<UInt32>(std::min(n + 5, 16));
  std::memcpy(out, digest, count);
  WipeBytes(buf, sizeof buf);
  WipeBytes(digest, sizeof digest);
  return count;
}

// ---- construction ----

StdSecurityHandler::StdSecurityHandler(Int32 revision, Int32 version, Int32 key_length_bits,
                                       std::string filter_name)
    : SecurityHandler(std::move(filter_name), 0, version), m_rev(revision) {
  if (version == 1 && key_length_bits != 40)
    Refuse("false", "StdSecurityHandler", "The encryption algorithm V=1 supports only 40 bits keys.");
  if (version == 2 && key_length_bits < 40)
    Refuse("false", "StdSecurityHandler", "Invalid key length for V=2 encryption.");
  if (key_length_bits < 0) Refuse("key_len_bits >= 0", "StdSecurityHandler", "Invalid key length");
  if (revision >= 5) {
    // The summary of a dictionary without /Length reports 40 bits; the
    // AES-256 revisions otherwise take 256 bits only.
    if (key_length_bits != 256 && key_length_bits != 40)
      Refuse("key_len_bits == 256", "StdSecurityHandler",
             "The key length must be 256 bits for revisions 5 and 6.");
    m_key_length = 32;
  } else {
    if (key_length_bits < 40 || key_length_bits > 128)
      Refuse("key_len_bits >= 40 && key_len_bits <= 128", "StdSecurityHandler",
             "The key length must lie between 40 and 128 bits for revisions 2 to 4.");
    m_key_length = (key_length_bits + 7) / 8;
  }
}

StdSecurityHandler::StdSecurityHandler(const StdSecurityHandler& other)
    : SecurityHandler(other),
      mp_encrypt_dict(other.mp_encrypt_dict),
      m_rev(other.m_rev),
      m_p(other.m_p),
      m_u_len(other.m_u_len),
      m_o_len(other.m_o_len),
      m_doc_id(other.m_doc_id),
      m_doc_open_filters(other.m_doc_open_filters),
      m_encrypt_metadata(other.m_encrypt_metadata),
      m_user_password(other.m_user_password),
      m_owner_password(other.m_owner_password),
      m_hash_memo(other.m_hash_memo) {
  std::memcpy(m_u, other.m_u, sizeof m_u);
  std::memcpy(m_o, other.m_o, sizeof m_o);
  std::memcpy(m_oe, other.m_oe, sizeof m_oe);
  std::memcpy(m_ue, other.m_ue, sizeof m_ue);
  std::memcpy(m_perms, other.m_perms, sizeof m_perms);
  std::memcpy(m_file_key, other.m_file_key, sizeof m_file_key);
  // The copies of the crypt handlers belong to this handler: their owner
  // link points here, never at the original, which may die first.
  auto adopt = [this](SecurityHandler* h) {
    if (auto* c = dynamic_cast<CryptHandler*>(h)) c->SetOwner(this);
  };
  if (other.m_identity_handler) {
    m_identity_handler.reset(other.m_identity_handler->Clone());
    adopt(m_identity_handler.get());
  }
  for (const auto& [name, handler] : other.m_crypt_filters) {
    auto& slot = m_crypt_filters[name];
    if (handler) {
      slot.reset(handler->Clone());
      adopt(slot.get());
    }
  }
  auto remap = [&](SecurityHandler* h) -> SecurityHandler* {
    if (!h) return nullptr;
    if (h == other.m_identity_handler.get()) return m_identity_handler.get();
    for (const auto& [name, handler] : other.m_crypt_filters)
      if (handler.get() == h) return m_crypt_filters[name].get();
    return nullptr;
  };
  mp_string_handler = remap(other.mp_string_handler);
  mp_stream_handler = remap(other.mp_stream_handler);
  m_changed = true;
}

StdSecurityHandler::~StdSecurityHandler() {
  WipeBytes(m_file_key, sizeof m_file_key);
  WipeBytes(m_user_password.data(), m_user_password.size());
  WipeBytes(m_owner_password.data(), m_owner_password.size());
}

SecurityHandler* StdSecurityHandler::Clone() const { return new StdSecurityHandler(*this); }

// ---- passwords ----

bool StdSecurityHandler::ProcessPassword(Int32 revision, const UString& password,
                                         std::vector<Byte>& out) {
  out.clear();
  if (password.GetLength() == 0) return true;
  if (revision > 6) return false;
  if (revision >= 5) {
    // These revisions hash the SASLprep form of the password; a password
    // the profile refuses is taken as typed.
    std::string utf8 = password.ConvertToUtf8();
    std::string prepared;
    if (SaslPrep(utf8, prepared)) utf8.swap(prepared);
    out.assign(utf8.begin(), utf8.end());
    WipeBytes(utf8.data(), utf8.size());
    WipeBytes(prepared.data(), prepared.size());
    return true;
  }
  // Older revisions store the password in PDFDocEncoding: every character
  // needs a code there.
  if (!CanEncodeText(password.GetBuffer(), static_cast<UInt32>(password.GetLength()), 2)) return false;
  const int n = password.ConvertToPDFText(nullptr, 0, false);
  if (n != password.GetLength()) return false;
  std::vector<char> bytes(static_cast<std::size_t>(n) + 1);
  password.ConvertToPDFText(bytes.data(), n + 1, false);
  out.assign(bytes.begin(), bytes.begin() + std::min(n, 32));
  WipeBytes(bytes.data(), bytes.size());
  return true;
}

void StdSecurityHandler::InitPassword(const UString& password) {
  const bool passwords_ok = ProcessPassword(m_rev, password, m_user_password) &&
                            ProcessPassword(m_rev, password, m_owner_password);
  if (!passwords_ok)
    Refuse("passwords_ok", "InitPassword",
           "Passwords for SecurityHandler v4 or earlier must be compatible with PDFDoc encoding");
}

StdSecurityHandler::PasswordContext StdSecurityHandler::MakeContext(Int32 revision,
                                                                    Int32 key_length) const {
  PasswordContext c;
  c.revision = revision;
  c.key_length = key_length;
  c.p = m_p;
  c.o = m_o;
  c.o_len = m_o_len;
  c.u = m_u;
  c.u_len = m_u_len;
  c.oe = m_oe;
  c.ue = m_ue;
  c.doc_id = &m_doc_id;
  c.encrypt_metadata = m_encrypt_metadata;
  c.hash_memo = m_hash_memo.get();
  return c;
}

// ---- revisions 2 to 4 ----

void StdSecurityHandler::ComputeEncryptionKey(const PasswordContext& ctx,
                                              const std::vector<Byte>& password, Byte* key) {
  const Int32 n = ClampKeyLength(ctx.key_length);
  std::vector<Byte> buf(32);
  PadPassword(password, buf.data());
  Byte o32[32] = {};
  std::memcpy(o32, ctx.o, std::min<UInt32>(ctx.o_len, 32));
  buf.insert(buf.end(), o32, o32 + 32);
  const UInt32 p = static_cast<UInt32>(ctx.p);
  for (int i = 0; i < 4; ++i) buf.push_back(static_cast<Byte>(p >> (8 * i)));
  if (ctx.doc_id) buf.insert(buf.end(), ctx.doc_id->begin(), ctx.doc_id->end());
  if (ctx.revision >= 4 && !ctx.encrypt_metadata)
    for (int i = 0; i < 4; ++i) buf.push_back(0xFF);
  Byte digest[16];
  Crypto::MD5(buf.data(), static_cast<UInt32>(buf.size()), digest);
  if (ctx.revision >= 3)
    for (int i = 0; i < 50; ++i) Crypto::MD5(digest, static_cast<UInt32>(n), digest);
  std::memcpy(key, digest, static_cast<std::size_t>(n));
  WipeBytes(buf.data(), buf.size());
  WipeBytes(digest, sizeof digest);
}

void StdSecurityHandler::ComputeUserHash(const PasswordContext& ctx,
                                         const std::vector<Byte>& password, Byte* u, Byte* key) {
  ComputeEncryptionKey(ctx, password, key);
  const UInt32 n = static_cast<UInt32>(ClampKeyLength(ctx.key_length));
  if (ctx.revision == 2) {
    std::memcpy(u, kPasswordPadding, 32);
    RC4Pass(key, n, u, 32);
    return;
  }
  std::vector<Byte> buf(kPasswordPadding, kPasswordPadding + 32);
  if (ctx.doc_id) buf.insert(buf.end(), ctx.doc_id->begin(), ctx.doc_id->end());
  std::memset(u, 0, 32);
  Crypto::MD5(buf.data(), static_cast<UInt32>(buf.size()), u);
  RC4TwentyPasses(key, n, u, 32);
}

void StdSecurityHandler::ApplyOwnerKey(const PasswordContext& ctx,
                                       const std::vector<Byte>& owner_password,
                                       const Byte* input, Byte* output) {
  Byte padded[32];
  PadPassword(owner_password, padded);
  Byte digest[16];
  Crypto::MD5(padded, 32, digest);
  if (ctx.revision >= 3)
    for (int i = 0; i < 50; ++i) Crypto::MD5(digest, 16, digest);
  const UInt32 n = static_cast<UInt32>(ClampKeyLength(ctx.key_length));
  std::memmove(output, input, 32);
  if (ctx.revision == 2)
    RC4Pass(digest, n, output, 32);
  else
    RC4TwentyPasses(digest, n, output, 32);
  WipeBytes(padded, sizeof padded);
  WipeBytes(digest, sizeof digest);
}

bool StdSecurityHandler::CheckUserPassword(const PasswordContext& ctx,
                                           const std::vector<Byte>& password, Byte* key) {
  if (ctx.revision >= 5) return CheckPasswordR6(e_owner_then_user, password, ctx, key);
  // Revisions 3 and 4 compare only the 16 significant bytes of U, so a /U
  // cut to them still opens; a /U shorter than the compared part cannot.
  // A short /O is read zero-filled by the key computation.
  const UInt32 compared = ctx.revision == 2 ? 32 : 16;
  if (ctx.u_len < compared) return false;
  Byte u[32];
  ComputeUserHash(ctx, password, u, key);
  const bool ok = std::memcmp(u, ctx.u, compared) == 0;
  WipeBytes(u, sizeof u);
  return ok;
}

bool StdSecurityHandler::CheckOwnerPassword(const PasswordContext& ctx,
                                            const std::vector<Byte>& password, Byte* key) {
  if (ctx.revision >= 5) return CheckPasswordR6(e_owner_only, password, ctx, key);
  Byte o32[32] = {};
  std::memcpy(o32, ctx.o, std::min<UInt32>(ctx.o_len, 32));
  Byte user[32];
  ApplyOwnerKey(ctx, password, o32, user);
  const std::vector<Byte> candidate(user, user + 32);
  const bool ok = CheckUserPassword(ctx, candidate, key);
  WipeBytes(user, sizeof user);
  WipeBytes(const_cast<Byte*>(candidate.data()), candidate.size());
  return ok;
}

// ---- Initialize ----

void StdSecurityHandler::Initialize(SDFDoc& doc, Obj* encrypt_dict, void* custom_data) {
  ZEL_VERIFY_AT(encrypt_dict && encrypt_dict->Resolve()->IsDict(), __LINE__, kSource,
                "Initialize", "The Encrypt entry is not a dictionary");
  Obj* dict = encrypt_dict->Resolve();
  mp_encrypt_dict = dict;
  m_hash_memo = doc.GetImpl().GetPasswordHashMemo();

  Obj* r = Require(dict, "R");
  const Int64 rev = r->IsNumber() ? ToInt64(r->GetNumber()) : 0;
  m_rev = static_cast<Int32>(std::clamp<Int64>(rev, -1, 7));
  if (!(m_rev > 1 && m_rev <= 6)) Refuse("m_rev_num>1 && m_rev_num<=6", "Initialize", "Invalid revision number");

  Obj* o = Require(dict, "O");
  Obj* u = Require(dict, "U");
  m_o_len = std::min<UInt32>(o->Size(), 48);
  m_u_len = std::min<UInt32>(u->Size(), 48);
  std::memset(m_o, 0, sizeof m_o);
  std::memset(m_u, 0, sizeof m_u);
  if (m_o_len) std::memcpy(m_o, o->GetBuffer(), m_o_len);
  if (m_u_len) std::memcpy(m_u, u->GetBuffer(), m_u_len);
  m_p = static_cast<Int32>(static_cast<UInt32>(static_cast<UInt64>(ToInt64(Require(dict, "P")->GetNumber()))));

  if (Obj* trailer = doc.GetTrailer()) {
    Obj* id = Lookup(trailer->Resolve(), "ID");
    if (id && id->IsArray() && id->Size() > 0) {
      Obj* first = id->GetAt(0);
      if (first) first = first->Resolve();
      if (first && first->IsString()) m_doc_id.assign(first->GetBuffer(), first->GetBuffer() + first->Size());
    }
  }

  if (m_rev >= 5) {
    // The AES-256 revisions work with a 32-byte key only.
    Obj* len = Lookup(dict, "Length");
    if (len && len->IsNumber() && len->GetNumber() != 256)
      Refuse("key_len_bits == 256", "Initialize",
             "The key length must be 256 bits for revisions 5 and 6.");
    m_key_length = 32;
  }

  if (m_v != 4 && m_v != 5) return;

  m_encrypt_metadata = true;
  if (m_rev >= 4)
    if (Obj* em = Lookup(dict, "EncryptMetadata"); em && em->IsBool()) m_encrypt_metadata = em->GetBool();

  if (m_rev >= 5) {
    Obj* oe = Require(dict, "OE");
    if (oe->Size() != 32) Refuse("str->Size()==32", "Initialize", "Invalid OE size");
    Obj* ue = Require(dict, "UE");
    if (ue->Size() != 32) Refuse("str->Size()==32", "Initialize", "Invalid UE size");
    Obj* perms = Require(dict, "Perms");
    if (perms->Size() < 16) Refuse("str->Size()>=16", "Initialize", "Invalid Perms size");
    std::memcpy(m_oe, oe->GetBuffer(), 32);
    std::memcpy(m_ue, ue->GetBuffer(), 32);
    std::memcpy(m_perms, perms->GetBuffer(), 16);
  }
  ReadCryptFilters(doc, dict);
}

void StdSecurityHandler::ReadCryptFilters(SDFDoc& doc, Obj* dict) {
  auto name_of = [&](const char* key) -> std::string {
    Obj* v = Lookup(dict, key);
    return v && v->IsName() ? std::string(v->GetName()) : std::string("Identity");
  };
  const std::string str_f = name_of("StrF");
  const std::string stm_f = name_of("StmF");
  auto identity = [&]() -> SecurityHandler* {
    if (!m_identity_handler) {
      m_identity_handler = std::make_unique<NoneCryptHandler>();
      m_identity_handler->Initialize(doc, dict, this);
    }
    return m_identity_handler.get();
  };

  Obj* cf = Lookup(dict, "CF");
  if (cf && cf->IsDict()) {
    for (auto it = cf->DictBegin(); it != cf->DictEnd(); ++it) {
      const std::string name = it->first->GetName();
      if (name == "Identity") continue;
      // One identity handler serves every entry: replacing it per entry
      // would leave the string or stream link pointing at a deleted one.
      if (str_f == "Identity" || stm_f == "Identity") identity();
      auto& slot = m_crypt_filters[name];
      std::unique_ptr<SecurityHandler> handler;
      if (IsCustomHandler()) {
        handler = CreateCustomCryptHandler(nullptr);
      } else {
        Obj* entry = it->second ? it->second->Resolve() : nullptr;
        Obj* cfm = entry && entry->IsDict() ? Lookup(entry, "CFM") : nullptr;
        const std::string method = cfm && cfm->IsName() ? cfm->GetName() : "";
        if (!cfm || !cfm->IsName())
          handler = std::make_unique<NoneCryptHandler>();
        else if (method == "V2" && m_rev == 4)
          handler = std::make_unique<V2CryptHandler>();
        else if (method == "AESV2" && m_rev == 4)
          handler = std::make_unique<AESV2CryptHandler>();
        else if (m_rev == 5 || m_rev == 6 || method == "AESV3")
          handler = std::make_unique<AESV3CryptHandler>(m_rev);
        else
          handler = std::make_unique<NoneCryptHandler>();
      }
      if (!handler) handler = std::make_unique<NoneCryptHandler>();
      slot = std::move(handler);
      slot->Initialize(doc, dict, this);
      {
        Obj* entry = it->second ? it->second->Resolve() : nullptr;
        Obj* event = entry && entry->IsDict() ? Lookup(entry, "AuthEvent") : nullptr;
        if (!event || (event->IsName() && std::strcmp(event->GetName(), "DocOpen") == 0))
          m_doc_open_filters.insert(name);
      }
      if (name == str_f)
        mp_string_handler = slot.get();
      else if (str_f == "Identity")
        mp_string_handler = identity();
      if (name == stm_f)
        mp_stream_handler = slot.get();
      else if (stm_f == "Identity")
        mp_stream_handler = identity();
    }
  }
  // A missing /CF, /StrF or /StmF means Identity.
  const bool no_cf = !cf || !cf->IsDict();
  if (!mp_string_handler && (no_cf || str_f == "Identity")) mp_string_handler = identity();
  if (!mp_stream_handler && (no_cf || stm_f == "Identity")) mp_stream_handler = identity();
}

// ---- Authorize ----

bool StdSecurityHandler::Authorize(Permission p) {
  switch (p) {
    case e_owner_rights: return m_owner;
    case e_modify_contents: return (m_p & 8) != 0;
    case e_print: return (m_p & 4) != 0;
    case e_print_high_quality: return (m_p & 2048) != 0;
    case e_extract_content: return (m_p & 16) != 0;
    case e_annotate: return (m_p & 32) != 0;
    case e_fill_forms: return (m_p & 256) != 0;
    case e_extract_accessibility: return (m_p & 512) != 0;
    case e_assemble: return (m_p & 1024) != 0;
    case e_doc_open: break;
    default: return false;
  }
  if (m_v == 4 || m_v == 5) {
    for (auto& [name, handler] : m_crypt_filters) {
      if (!handler || !m_doc_open_filters.count(name)) continue;
      if (!handler->Authorize(e_doc_open)) return false;
    }
    return true;
  }
  if (!(m_key_length > 0)) Refuse("m_key_len > 0", "Authorize", "Invalid key length");
  const auto ctx = MakeContext(m_rev, m_key_length);
  if (CheckOwnerPassword(ctx, m_owner_password, m_file_key)) {
    m_owner = true;
    return true;
  }
  m_owner = false;
  return CheckUserPassword(ctx, m_user_password, m_file_key);
}

// ---- data ----

UInt32 StdSecurityHandler::RC4ObjectKey(UInt32 obj_num, UInt16 gen_num, Byte* out) const {
  return ComputeObjectKey(m_file_key, m_key_length, obj_num, gen_num, false, out);
}

Filters::Filter::Ptr StdSecurityHandler::CreateEncryptFilter(Filters::Filter::Ptr source,
                                                             UInt32 obj_num, UInt16 gen_num) {
  if ((m_v == 4 || m_v == 5) && mp_stream_handler)
    return mp_stream_handler->CreateEncryptFilter(std::move(source), obj_num, gen_num);
  Byte key[16];
  const UInt32 n = RC4ObjectKey(obj_num, gen_num, key);
  auto f = std::make_unique<Filters::CryptoFilter>(std::move(source), key, static_cast<Int32>(n), 1024);
  WipeBytes(key, sizeof key);
  return f;
}

Filters::Filter::Ptr StdSecurityHandler::CreateDecryptFilter(Filters::Filter::Ptr source,
                                                             UInt32 obj_num, UInt16 gen_num) {
  if ((m_v == 4 || m_v == 5) && mp_stream_handler)
    return mp_stream_handler->CreateDecryptFilter(std::move(source), obj_num, gen_num);
  return CreateEncryptFilter(std::move(source), obj_num, gen_num);
}

void StdSecurityHandler::EncryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) {
  if ((m_v == 4 || m_v == 5) && mp_string_handler) {
    mp_string_handler->EncryptString(bytes, obj_num, gen_num);
    return;
  }
  Byte key[16];
  const UInt32 n = RC4ObjectKey(obj_num, gen_num, key);
  RC4Pass(key, n, bytes.data(), bytes.size());
  WipeBytes(key, sizeof key);
}

void StdSecurityHandler::DecryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) {
  if ((m_v == 4 || m_v == 5) && mp_string_handler) {
    mp_string_handler->DecryptString(bytes, obj_num, gen_num);
    return;
  }
  EncryptString(bytes, obj_num, gen_num);
}

bool StdSecurityHandler::UsesAESStreams() const {
  if (m_v != 4 && m_v != 5) return false;
  return dynamic_cast<AESV2CryptHandler*>(mp_stream_handler) != nullptr ||
         dynamic_cast<AESV3CryptHandler*>(mp_stream_handler) != nullptr;
}

}  // namespace SDF
}  // namespace zel
