/*
 * Computes message digests and builds detached CMS signatures, reaching OpenSSL through a table of
 * function pointers that is filled on first use. SignerCredentials parses the PEM texts and owns
 * the resulting objects; GenerateCMSImpl borrows them, so the credentials must outlive the call.
 * The digest wrapper is independent of signing: its result can be passed to GenerateCMSImpl
 * together with the same algorithm id. Failures surface as exceptions, and Owned releases
 * temporary objects on those paths.
 */
#include "Common/Crypto/SignDigest.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "Common/Exception.h"
#include "Common/LibraryLookup.h"

#ifndef ZEL_LIBCRYPTO_SONAME
#define ZEL_LIBCRYPTO_SONAME "libcrypto.so.3"
#endif

namespace zel {
namespace Common {

namespace {

// The entry points of the crypto library that signing uses.
#define ZEL_SIGN_FUNCTIONS(X)                                                                              \
  X(EVP_get_digestbyname) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_DigestUpdate)   \
  X(EVP_DigestFinal_ex) X(EVP_MD_get_size) X(BIO_new_mem_buf) X(BIO_free) X(PEM_read_bio_X509)           \
  X(PEM_read_bio_PrivateKey) X(X509_free) X(EVP_PKEY_free) X(CMS_sign) X(CMS_add1_signer) X(CMS_add1_cert) \
  X(CMS_signed_add1_attr_by_NID) X(CMS_SignerInfo_sign) X(i2d_CMS_ContentInfo) X(CMS_ContentInfo_free)    \
  X(OBJ_nid2obj) X(OSSL_ESS_signing_cert_v2_new_init) X(ESS_SIGNING_CERT_V2_free)                        \
  X(i2d_ESS_SIGNING_CERT_V2) X(ERR_clear_error)

// Each listed name becomes a pointer whose type is taken from the OpenSSL headers. The same list
// drives the look-ups in Load, so a new entry point needs adding only to the list.
struct SignFunctions {
#define ZEL_DECLARE(name) decltype(&::name) name = nullptr;
  ZEL_SIGN_FUNCTIONS(ZEL_DECLARE)
#undef ZEL_DECLARE
};

const SignFunctions* Load() noexcept {
  static SignFunctions f;
  LibraryLookup library(ZEL_LIBCRYPTO_SONAME);
#define ZEL_RESOLVE(name) library.Get(f.name, #name);
  ZEL_SIGN_FUNCTIONS(ZEL_RESOLVE)
#undef ZEL_RESOLVE
  return library.Found() ? &f : nullptr;
}

// A failed load is remembered as null, so later calls throw again without another attempt.
const SignFunctions& Crypto() {
  static const SignFunctions* f = Load();
  ZEL_VERIFY(f != nullptr, "The crypto library (%s) with its signing functions is not available",
             ZEL_LIBCRYPTO_SONAME);
  return *f;
}

// The result belongs to the crypto library and must not be freed. An unknown id already throws
// inside DigestName.
const EVP_MD* DigestOf(UInt32 id) {
  const EVP_MD* md = Crypto().EVP_get_digestbyname(DigestName(id));
  ZEL_VERIFY(md != nullptr, "The digest %s is not available", DigestName(id));
  return md;
}

// Releases one crypto-library object on every way out.
template <typename T, typename Free>
struct Owned {
  T* p;
  Free free;
  ~Owned() {
    // Skipping null lets a caller wrap a result first and check it afterwards, as GenerateCMSImpl
    // does.
    if (p) free(p);
  }
};

// The BIO reads straight from the string's memory without copying it, so the text must outlive the
// BIO.
BIO* MemoryBio(const std::string& text) {
  BIO* bio = Crypto().BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  ZEL_VERIFY(bio != nullptr, "Out of memory for a certificate");
  return bio;
}

// Reads the first certificate in the text; the caller owns the result and must free it.
X509* ReadCertificate(const std::string& pem) {
  Owned<BIO, int (*)(BIO*)> bio{MemoryBio(pem), Crypto().BIO_free};
  X509* cert = Crypto().PEM_read_bio_X509(bio.p, nullptr, nullptr, nullptr);
  // OpenSSL's error queue belongs to the thread and outlasts the call, so it is emptied before the
  // check can throw.
  Crypto().ERR_clear_error();
  ZEL_VERIFY(cert != nullptr, "The signing certificate could not be read.");
  return cert;
}

}  // namespace

const char* DigestName(UInt32 id) {
  switch (id) {
    case e_digest_sha1: return "SHA1";
    case e_digest_sha256: return "SHA256";
    case e_digest_sha384: return "SHA384";
    case e_digest_sha512: return "SHA512";
    case e_digest_ripemd160: return "RIPEMD160";
    default: ZEL_THROW("Unknown digest algorithm id %u", id);
  }
}

EVPMessageDigestAlgorithmWrapper::EVPMessageDigestAlgorithmWrapper(UInt32 id) : m_id(id) {
  // Called only for its check, before anything is allocated: a constructor that throws does not
  // get its destructor run.
  DigestOf(id);
  mp_ctx = Crypto().EVP_MD_CTX_new();
  ZEL_VERIFY(mp_ctx != nullptr, "Out of memory for a digest");
}

EVPMessageDigestAlgorithmWrapper::~EVPMessageDigestAlgorithmWrapper() {
  if (mp_ctx) Crypto().EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(mp_ctx));
}

// Calling this in the middle of a digest discards the data fed so far. The flag is set only once
// the start has succeeded.
void EVPMessageDigestAlgorithmWrapper::InitDigest() {
  ZEL_VERIFY(Crypto().EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(mp_ctx), DigestOf(m_id), nullptr) == 1,
             "The digest %s could not be started", DigestName(m_id));
  m_started = true;
}

void EVPMessageDigestAlgorithmWrapper::UpdateDigest(const Byte* data, std::size_t size) {
  // Starting on demand makes an explicit InitDigest optional, also for the first update after a
  // finished digest.
  if (!m_started) InitDigest();
  ZEL_VERIFY(Crypto().EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(mp_ctx), data, size) == 1,
             "The digest %s failed", DigestName(m_id));
}

std::vector<Byte> EVPMessageDigestAlgorithmWrapper::FinalizeAndGetDigest() {
  // With no data fed, this gives the digest of empty input.
  if (!m_started) InitDigest();
  // Sized for the largest digest, then cut to the length reported: SHA256 leaves 32 bytes.
  std::vector<Byte> out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  ZEL_VERIFY(Crypto().EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(mp_ctx), out.data(), &size) == 1,
             "The digest %s could not be finished", DigestName(m_id));
  out.resize(size);
  // A finished context takes no more data until it is initialised again, so the next use has to
  // restart it.
  m_started = false;
  return out;
}

SignerCredentials::SignerCredentials(const std::string& certificate_pem, const std::string& private_key_pem,
                                     const std::vector<std::string>& extra_certificates_pem) {
  // Stays outside the try block because nothing is held yet if it throws.
  mp_cert = ReadCertificate(certificate_pem);
  try {
    Owned<BIO, int (*)(BIO*)> bio{MemoryBio(private_key_pem), Crypto().BIO_free};
    mp_key = Crypto().PEM_read_bio_PrivateKey(bio.p, nullptr, nullptr, nullptr);
    Crypto().ERR_clear_error();
    ZEL_VERIFY(mp_key != nullptr, "The signing key could not be read.");
    for (const std::string& pem : extra_certificates_pem) m_extra.push_back(ReadCertificate(pem));
  } catch (...) {
    // The destructor does not run for a half-built object, so whatever was read so far is freed
    // here.
    Release();
    throw;
  }
}

SignerCredentials::~SignerCredentials() { Release(); }

// Crypto() is reached only when there is an object to free, and such an object exists only if the
// library loaded, so it cannot throw from this noexcept function. Clearing the members makes a
// repeated call harmless.
void SignerCredentials::Release() noexcept {
  for (void* c : m_extra) Crypto().X509_free(static_cast<X509*>(c));
  m_extra.clear();
  if (mp_key) Crypto().EVP_PKEY_free(static_cast<EVP_PKEY*>(mp_key));
  if (mp_cert) Crypto().X509_free(static_cast<X509*>(mp_cert));
  mp_key = mp_cert = nullptr;
}

std::vector<Byte> GenerateCMSImpl(const std::vector<Byte>& digest, const SignerCredentials& signer, bool cades,
                                  UInt32 digest_id) {
  ZEL_VERIFY(digest_id == e_digest_sha256 || digest_id == e_digest_sha384 || digest_id == e_digest_sha512,
             "Signing with %s is not supported; use SHA256, SHA384 or SHA512", DigestName(digest_id));
  const SignFunctions& f = Crypto();
  const EVP_MD* md = DigestOf(digest_id);
  // The digest is embedded as given, so its length is the one property that can be checked here:
  // with SHA256, 32 bytes pass and 64 are refused.
  ZEL_VERIFY(digest.size() == static_cast<std::size_t>(f.EVP_MD_get_size(md)),
             "A %s digest of %zu bytes", DigestName(digest_id), digest.size());
  auto* cert = static_cast<X509*>(signer.GetCertificate());
  auto* key = static_cast<EVP_PKEY*>(signer.GetKey());
  // CMS_PARTIAL keeps the structure open for the signer and attributes added below, CMS_DETACHED
  // leaves the content out, and CMS_NOSMIMECAP omits the S/MIME capabilities attribute.
  const unsigned int flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
  Owned<CMS_ContentInfo, void (*)(CMS_ContentInfo*)> cms{f.CMS_sign(nullptr, nullptr, nullptr, nullptr, flags),
                                                        f.CMS_ContentInfo_free};
  ZEL_VERIFY(cms.p != nullptr, "The signature could not be started");
  // The signer info belongs to the CMS structure and is freed with it. This call also embeds the
  // signer's certificate.
  CMS_SignerInfo* si = f.CMS_add1_signer(cms.p, cert, key, md, flags);
  f.ERR_clear_error();
  ZEL_VERIFY(si != nullptr, "The signing key does not fit the certificate or the digest");
  for (void* extra : signer.GetExtraCertificates())
    ZEL_VERIFY(f.CMS_add1_cert(cms.p, static_cast<X509*>(extra)) == 1, "A certificate could not be embedded");
  // CMS_final, which would hash the content and set these attributes, is not called, so they are
  // added by hand. They must be in place before CMS_SignerInfo_sign, whose signature covers the
  // encoded signed attributes.
  ZEL_VERIFY(f.CMS_signed_add1_attr_by_NID(si, NID_pkcs9_contentType, V_ASN1_OBJECT, f.OBJ_nid2obj(NID_pkcs7_data),
                                           -1) == 1,
             "The content type attribute could not be added");
  ZEL_VERIFY(f.CMS_signed_add1_attr_by_NID(si, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, digest.data(),
                                           static_cast<int>(digest.size())) == 1,
             "The message digest attribute could not be added");
  if (cades) {
    // The signing certificate, named by its digest, binds the signature to
    // this very certificate.
    Owned<ESS_SIGNING_CERT_V2, void (*)(ESS_SIGNING_CERT_V2*)> ess{
        f.OSSL_ESS_signing_cert_v2_new_init(md, cert, nullptr, 0), f.ESS_SIGNING_CERT_V2_free};
    ZEL_VERIFY(ess.p != nullptr, "The signing certificate attribute could not be made");
    // A null output pointer asks only for the encoded length; the second call writes the bytes.
    const int len = f.i2d_ESS_SIGNING_CERT_V2(ess.p, nullptr);
    ZEL_VERIFY(len > 0, "The signing certificate attribute could not be encoded");
    std::vector<unsigned char> der(static_cast<std::size_t>(len));
    // The encoder advances the pointer it is given, so it gets a copy and der still marks the
    // start.
    unsigned char* p = der.data();
    f.i2d_ESS_SIGNING_CERT_V2(ess.p, &p);
    ZEL_VERIFY(f.CMS_signed_add1_attr_by_NID(si, NID_id_smime_aa_signingCertificateV2, V_ASN1_SEQUENCE, der.data(),
                                             len) == 1,
               "The signing certificate attribute could not be added");
  }
  // Adds the signing time when that attribute is absent, then signs the set. A signed attribute
  // added after this point would not be covered by the signature.
  const int signed_ok = f.CMS_SignerInfo_sign(si);
  f.ERR_clear_error();
  ZEL_VERIFY(signed_ok == 1, "The signature could not be made");
  // Encoded in two passes like the certificate attribute: measure first, then write through a
  // pointer that moves.
  const int size = f.i2d_CMS_ContentInfo(cms.p, nullptr);
  ZEL_VERIFY(size > 0, "The signature could not be encoded");
  std::vector<Byte> out(static_cast<std::size_t>(size));
  unsigned char* p = out.data();
  f.i2d_CMS_ContentInfo(cms.p, &p);
  return out;
}

}  // namespace Common
}  // namespace zel
