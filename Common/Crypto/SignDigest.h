// Message digests and detached CMS signatures over OpenSSL's crypto
// library (loaded at run time). A signature is made over a digest the
// caller computed: the signed attributes carry it, so the signed bytes
// never pass through here. Keys and certificates come as PEM text; no text
// of a key ever reaches an error message.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

// Digest algorithm ids of the signing code.
enum DigestAlgorithmId : UInt32 {
  e_digest_sha1 = 0,
  e_digest_sha256 = 1,
  e_digest_sha384 = 2,
  e_digest_sha512 = 3,
  e_digest_ripemd160 = 4,
};

// The OpenSSL name of a digest id ("SHA1", "SHA256", ...); throws for an
// unknown id.
const char* DigestName(UInt32 id);

// One running digest of one algorithm.
class EVPMessageDigestAlgorithmWrapper {
 public:
  // Throws when the crypto library or the algorithm is unavailable.
  explicit EVPMessageDigestAlgorithmWrapper(UInt32 id);
  ~EVPMessageDigestAlgorithmWrapper();
  EVPMessageDigestAlgorithmWrapper(const EVPMessageDigestAlgorithmWrapper&) = delete;
  EVPMessageDigestAlgorithmWrapper& operator=(const EVPMessageDigestAlgorithmWrapper&) = delete;

  UInt32 GetAlgorithmId() const noexcept { return m_id; }
  // Starts (or restarts) a digest.
  void InitDigest();
  void UpdateDigest(const Byte* data, std::size_t size);
  // Ends the digest and answers it; InitDigest starts the next one.
  std::vector<Byte> FinalizeAndGetDigest();

 private:
  UInt32 m_id;
  void* mp_ctx = nullptr;  // EVP_MD_CTX
  bool m_started = false;
};

// The signer's certificate, private key and further certificates to embed.
class SignerCredentials {
 public:
  // From PEM texts; throws "The signing certificate could not be read." or
  // "The signing key could not be read." (never with the key's text).
  SignerCredentials(const std::string& certificate_pem, const std::string& private_key_pem,
                    const std::vector<std::string>& extra_certificates_pem = {});
  ~SignerCredentials();
  SignerCredentials(const SignerCredentials&) = delete;
  SignerCredentials& operator=(const SignerCredentials&) = delete;

  void* GetCertificate() const noexcept { return mp_cert; }  // X509
  void* GetKey() const noexcept { return mp_key; }           // EVP_PKEY
  const std::vector<void*>& GetExtraCertificates() const noexcept { return m_extra; }

 private:
  void Release() noexcept;

  void* mp_cert = nullptr;
  void* mp_key = nullptr;
  std::vector<void*> m_extra;
};

// A DER-encoded detached CMS SignedData whose one signer signs `digest`
// (made with `digest_id`) through the signed attributes content type,
// message digest and signing time; with `cades` also the ESS
// signing-certificate-v2 attribute. SHA-1 and RIPEMD-160 are refused.
std::vector<Byte> GenerateCMSImpl(const std::vector<Byte>& digest, const SignerCredentials& signer, bool cades,
                                  UInt32 digest_id);

}  // namespace Common
}  // namespace zel
