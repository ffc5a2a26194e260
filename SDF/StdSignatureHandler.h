// The standard signature handler: it picks the digest and the signature
// form from a signature field's seed value dictionary, digests the signed
// byte ranges of a saved file and makes a detached CMS signature over the
// digest. Also the byte-range steps of signing: computing the two ranges
// around the Contents placeholder, writing them over the ByteRange
// placeholder and feeding a range of the file to a handler.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Crypto/SignDigest.h"

namespace zel {
namespace SDF {

class Obj;

// Random access to a file that has just been written.
class SignedFileAccess {
 public:
  virtual ~SignedFileAccess();
  virtual UInt64 Size() = 0;
  virtual std::size_t Read(UInt64 at, Byte* out, std::size_t n) = 0;
  virtual void Write(UInt64 at, const Byte* data, std::size_t n) = 0;
};

class SignatureHandler {
 public:
  virtual ~SignatureHandler();
  virtual void AppendData(const Byte* data, std::size_t size) = 0;
  virtual bool Reset() = 0;
  virtual std::vector<Byte> CreateSignature() = 0;
};

// A handler that signs once with a signature of reserved zero bytes, so a
// save leaves a Contents placeholder of that size for a signature made
// elsewhere and written in later. The signing step removes and deletes it
// from its manager once it has signed.
class DummySignatureHandler : public SignatureHandler {
 public:
  explicit DummySignatureHandler(std::size_t reserved_bytes) noexcept : m_reserved(reserved_bytes) {}
  void AppendData(const Byte*, std::size_t) override {}
  bool Reset() override { return true; }
  std::vector<Byte> CreateSignature() override { return std::vector<Byte>(m_reserved, 0); }

 private:
  std::size_t m_reserved;
};

class StdSignatureHandler : public SignatureHandler {
 public:
  // Offers SHA-256, SHA-384 and SHA-512; `seed_value` (may be null) is the
  // field's SV dictionary and must outlive the handler.
  StdSignatureHandler(std::shared_ptr<Common::SignerCredentials> signer, Obj* seed_value = nullptr,
                      bool verify_only = false);

  // The digest to sign with. SHA1 in DigestMethod counts as unsupported:
  // a seed value that requires only weak digests cannot be signed.
  Common::EVPMessageDigestAlgorithmWrapper& GetSigningDigestAlgorithm();
  // True for the CAdES form ("ETSI.CAdES.detached" chosen by SubFilter).
  bool IsPAdESSigningMode() const;
  bool CanSign() const noexcept { return !m_verify_only; }
  // The seed value the next choices read (may be null). Set it before the
  // first AppendData of a signing: a seed value that picks another digest
  // once bytes are digested makes AppendData and CreateSignature throw.
  void SetSeedValue(Obj* seed_value) noexcept { mp_seed_value = seed_value; }

  void AppendData(const Byte* data, std::size_t size) override;
  bool Reset() override;
  std::vector<Byte> CreateSignature() override;
  const std::vector<Byte>& GetDigest() const noexcept { return m_digest; }

 private:
  // The digest choice, checked against the wrapper being fed.
  Common::EVPMessageDigestAlgorithmWrapper& DigestInUse();

  std::vector<Byte> m_digest;
  bool m_verify_only;
  bool m_digest_started = false;
  Common::EVPMessageDigestAlgorithmWrapper* mp_started_digest = nullptr;  // fed since the digest started
  std::vector<std::unique_ptr<Common::EVPMessageDigestAlgorithmWrapper>> m_digests;
  std::shared_ptr<Common::SignerCredentials> m_signer;
  Obj* mp_seed_value;
};

struct SignedRanges {
  UInt64 first_start = 0, first_length = 0, second_start = 0, second_length = 0;
};

// The ranges around a Contents placeholder of `contents_length` bytes
// (angle brackets included) at `contents_start` of a file of `file_size`.
SignedRanges ComputeByteRanges(UInt64 file_size, UInt64 contents_start, UInt64 contents_length);
// "[a b c d]" padded with spaces to `placeholder_length`; throws when the
// text does not fit, so nothing after the placeholder is overwritten.
std::string ByteRangeText(const SignedRanges& ranges, UInt64 placeholder_length);
// Writes the ranges over the placeholder of the saved file in `file` and
// answers them; throws, writing nothing, when they do not fit or the
// placeholders overlap.
SignedRanges WriteByteRange(SignedFileAccess& file, UInt64 placeholder_start, UInt64 placeholder_length,
                            UInt64 contents_start, UInt64 contents_length);
// Feeds [start, start + length) of `source` to `handler` in chunks of at
// most 4096 bytes; a range past the end feeds what there is.
void DigestByteRange(SignedFileAccess& source, SignatureHandler& handler, UInt64 start, UInt64 length);
// The signature as hexadecimal between "<" and ">", filled with "0" to
// `contents_length`; throws when it does not fit.
std::string ContentsText(const std::vector<Byte>& signature, UInt64 contents_length);

}  // namespace SDF
}  // namespace zel
