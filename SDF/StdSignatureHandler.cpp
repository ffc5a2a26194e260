/*
 * Turns the bytes around a signature's Contents placeholder into a detached CMS signature and
 * prepares the texts written into the file. WriteByteRange has to come first, because the
 * ByteRange text lies inside the digested bytes; DigestByteRange then feeds each range to the
 * handler, CreateSignature finishes the digest and signs it, and ContentsText formats the result
 * for the placeholder. The seed value is read again at each step, so the handler remembers which
 * digest wrapper was started and refuses to go on with another. CreateSignature and Reset both end
 * that state, after which the handler can start anew.
 */
#include "SDF/StdSignatureHandler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"

namespace zel {
namespace SDF {

namespace {

// The seed value's flags as an integer; a value no 32-bit flag word can
// hold counts as no flags rather than overflowing the conversion.
Int64 FlagsOf(Obj* sv) {
  Obj* ff = sv ? sv->FindObj(Name("Ff")) : nullptr;
  if (!ff || !ff->IsNumber()) return 0;
  const double v = ff->GetNumber();
  // A NaN fails the comparisons and also gives 0. Negative values keep their bit pattern, so -1
  // counts as having every flag set.
  return v >= -2147483648.0 && v <= 4294967295.0 ? static_cast<Int64>(v) : 0;
}

Obj* ArrayOf(Obj* sv, const char* key) { return sv ? ResolveIfArray(sv->FindObj(Name(key))) : nullptr; }

}  // namespace

SignatureHandler::~SignatureHandler() = default;

StdSignatureHandler::StdSignatureHandler(std::shared_ptr<Common::SignerCredentials> signer, Obj* seed_value,
                                         bool verify_only)
    : m_verify_only(verify_only), m_signer(std::move(signer)), mp_seed_value(seed_value) {
  // The wrappers are created once and held by pointer, so their addresses stay fixed. DigestInUse
  // relies on this when it compares addresses.
  for (UInt32 id : {Common::e_digest_sha256, Common::e_digest_sha384, Common::e_digest_sha512})
    m_digests.push_back(std::make_unique<Common::EVPMessageDigestAlgorithmWrapper>(id));
}

// The first supported name in the array's own order wins, not the strongest: [SHA1 SHA384 SHA256]
// gives SHA-384. Entries that are not names are passed over.
Common::EVPMessageDigestAlgorithmWrapper& StdSignatureHandler::GetSigningDigestAlgorithm() {
  UInt32 choice = Common::e_digest_sha256;
  bool chosen = false;
  if (Obj* methods = ArrayOf(mp_seed_value, "DigestMethod")) {
    static const std::pair<const char*, UInt32> kStrong[] = {
        {"SHA256", Common::e_digest_sha256}, {"SHA384", Common::e_digest_sha384}, {"SHA512", Common::e_digest_sha512}};
    for (UInt32 i = 0; i < methods->Size() && !chosen; ++i) {
      Obj* name = methods->GetAt(i);
      if (!name || !name->IsName()) continue;
      for (const auto& [text, id] : kStrong)
        if (std::strcmp(name->GetName(), text) == 0) {
          choice = id;
          chosen = true;
          break;
        }
    }
  }
  // With no supported name the default is SHA-256, unless bit 64 of the flags makes the constraint
  // binding. Flags of 2 fall back, flags of 66 throw.
  if (!chosen) {
    const Int64 ff_num = FlagsOf(mp_seed_value);
    ZEL_VERIFY((ff_num & 64) == 0, "Required DigestMethod constraint for signing is not supported.");
  }
  for (auto& d : m_digests)
    if (d->GetAlgorithmId() == choice) return *d;
  ZEL_THROW("Digest algorithm for signing not found.");
}

// The first of the two known names decides, and unknown ones before it are skipped. If the array
// holds neither, bit 2 of the flags turns the fallback to the plain form into an exception.
// Without an array the flags are not looked at.
bool StdSignatureHandler::IsPAdESSigningMode() const {
  Obj* filters = ArrayOf(mp_seed_value, "SubFilter");
  if (!filters) return false;
  for (UInt32 i = 0; i < filters->Size(); ++i) {
    Obj* name = filters->GetAt(i);
    if (!name || !name->IsName()) continue;
    if (std::strcmp(name->GetName(), "ETSI.CAdES.detached") == 0) return true;
    if (std::strcmp(name->GetName(), "adbe.pkcs7.detached") == 0) return false;
  }
  const bool at_least_one_required_subfilter_supported = (FlagsOf(mp_seed_value) & 2) == 0;
  ZEL_VERIFY(at_least_one_required_subfilter_supported, "Required subfilter constraint for signing is not supported.");
  return false;
}

Common::EVPMessageDigestAlgorithmWrapper& StdSignatureHandler::DigestInUse() {
  Common::EVPMessageDigestAlgorithmWrapper& digest = GetSigningDigestAlgorithm();
  // The bytes already digested went into the wrapper chosen at the start;
  // finishing another one would sign a digest of nothing.
  ZEL_VERIFY(!m_digest_started || &digest == mp_started_digest,
             "The seed value changed the digest method while the signed bytes were digested");
  return digest;
}

void StdSignatureHandler::AppendData(const Byte* data, std::size_t size) {
  // Both checks run before any state changes, so a call that throws leaves a running digest as it
  // was.
  Common::EVPMessageDigestAlgorithmWrapper& digest = DigestInUse();
  ZEL_VERIFY(!m_verify_only, "Signature handler not capable of signing.");
  if (!m_digest_started) {
    m_digest_started = true;
    mp_started_digest = &digest;
    digest.InitDigest();
  }
  digest.UpdateDigest(data, size);
}

// Forgets the running digest without finishing it; the next AppendData initializes its wrapper
// again, which starts a new digest.
bool StdSignatureHandler::Reset() {
  m_digest_started = false;
  mp_started_digest = nullptr;
  m_digest.clear();
  return true;
}

std::vector<Byte> StdSignatureHandler::CreateSignature() {
  ZEL_VERIFY(!m_verify_only, "Signature handler not capable of signing.");
  ZEL_VERIFY(m_signer != nullptr, "The signature handler has no signing key");
  Common::EVPMessageDigestAlgorithmWrapper& digest = DigestInUse();
  // Settled before the digest is finished, because an unsupported required SubFilter throws here
  // and the bytes fed so far are then still usable.
  const bool cades = IsPAdESSigningMode();
  // With no data appended, the signature covers the digest of an empty input.
  if (!m_digest_started) digest.InitDigest();
  m_digest = digest.FinalizeAndGetDigest();
  // Cleared before the signature is made, so if that throws, the next AppendData still begins a
  // new digest. m_digest keeps its value for GetDigest.
  m_digest_started = false;
  mp_started_digest = nullptr;
  return Common::GenerateCMSImpl(m_digest, *m_signer, cades, digest.GetAlgorithmId());
}

SignedRanges ComputeByteRanges(UInt64 file_size, UInt64 contents_start, UInt64 contents_length) {
  // Subtracting instead of adding avoids overflow, and the first comparison keeps the subtraction
  // from wrapping. For a file of 1000 bytes with 200 at 400, the ranges are 0 400 and 600 400.
  ZEL_VERIFY(contents_length <= file_size && contents_start <= file_size - contents_length,
             "The signature's Contents placeholder lies outside the file");
  SignedRanges r;
  r.first_start = 0;
  r.first_length = contents_start;
  r.second_start = contents_start + contents_length;
  r.second_length = file_size - r.second_start;
  return r;
}

std::string ByteRangeText(const SignedRanges& r, UInt64 placeholder_length) {
  std::string text = "[" + std::to_string(r.first_start) + " " + std::to_string(r.first_length) + " " +
                     std::to_string(r.second_start) + " " + std::to_string(r.second_length) + "]";
  ZEL_VERIFY(text.size() <= placeholder_length,
             "The byte range %s does not fit its placeholder of %llu bytes", text.c_str(),
             static_cast<unsigned long long>(placeholder_length));
  // "[0 400 600 400]" has 15 characters, so a placeholder of 20 gets 5 spaces. The exact length
  // keeps every later offset in the file valid.
  text.append(static_cast<std::size_t>(placeholder_length - text.size()), ' ');
  return text;
}

SignedRanges WriteByteRange(SignedFileAccess& file, UInt64 placeholder_start, UInt64 placeholder_length,
                            UInt64 contents_start, UInt64 contents_length) {
  const SignedRanges r = ComputeByteRanges(file.Size(), contents_start, contents_length);
  const std::string text = ByteRangeText(r, placeholder_length);
  // Placeholders that merely touch are accepted. An overlap would let the signature text overwrite
  // the ranges.
  ZEL_VERIFY(placeholder_start + placeholder_length <= contents_start ||
                 placeholder_start >= contents_start + contents_length,
             "The ByteRange placeholder overlaps the Contents placeholder");
  file.Write(placeholder_start, reinterpret_cast<const Byte*>(text.data()), text.size());
  return r;
}

void DigestByteRange(SignedFileAccess& source, SignatureHandler& handler, UInt64 start, UInt64 length) {
  Byte chunk[4096];
  UInt64 done = 0;
  while (done < length) {
    const std::size_t want = static_cast<std::size_t>(std::min<UInt64>(sizeof chunk, length - done));
    const std::size_t got = source.Read(start + done, chunk, want);
    // A read of nothing ends the loop, which would otherwise never finish on a range past the end.
    // A short read just continues from where it stopped.
    if (got == 0) break;
    handler.AppendData(chunk, std::min(got, want));
    done += got;
  }
}

std::string ContentsText(const std::vector<Byte>& signature, UInt64 contents_length) {
  // Room for the hexadecimal digits between the angle brackets.
  ZEL_VERIFY(contents_length >= 2 && signature.size() * 2 <= contents_length - 2,
             "The signature of %zu bytes does not fit its placeholder of %llu bytes", signature.size(),
             static_cast<unsigned long long>(contents_length));
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "<";
  for (Byte b : signature) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  // One place is kept for the closing bracket: 3 signature bytes in a placeholder of 10 give "<",
  // 6 digits, 2 zeros and ">". DER data states its own length, so readers can ignore the zeros.
  text.append(static_cast<std::size_t>(contents_length - 1 - text.size()), '0');
  text += '>';
  return text;
}

}  // namespace SDF
}  // namespace zel
