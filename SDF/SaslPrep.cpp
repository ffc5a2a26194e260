/*
 * Turns a UTF-8 text into its SASLprep form by way of UTF-16, since ICU's StringPrep works on
 * UTF-16 units. The text is converted, run through the RFC 4013 profile, and converted back. Each
 * ICU step reports through a status that must be reset before the next call, because ICU functions
 * return at once when handed a failed one.
 */
#include "SDF/SaslPrep.h"

#include <memory>
#include <vector>

#include "icu/IcuLibrary.h"

namespace zel {
namespace SDF {
namespace {

// Closes the profile handle that ICU hands out (it keeps its own cache).
struct ProfileCloser {
  void operator()(UStringPrepProfile* p) const noexcept { ICU::Icu().sprep_close(p); }
};

// Runs the conversion twice: a null buffer of size 0 makes ICU report the length, then the real
// pass fills it. The overflow error is thus the expected result of the first pass, and other
// failures, such as malformed UTF-8, end here.
bool ToUtf16(const std::string& utf8, std::vector<UChar>& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  ICU::Icu().str_from_utf8(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  // One unit more than the text leaves room for ICU's terminating NUL; the resize below drops it
  // again.
  out.assign(static_cast<size_t>(length) + 1, 0);
  status = U_ZERO_ERROR;
  ICU::Icu().str_from_utf8(out.data(), length + 1, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<size_t>(length));
  return true;
}

bool ToUtf8(const std::vector<UChar>& text, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  ICU::Icu().str_to_utf8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  std::string bytes(static_cast<size_t>(length) + 1, '\0');
  status = U_ZERO_ERROR;
  ICU::Icu().str_to_utf8(bytes.data(), length + 1, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return false;
  bytes.resize(static_cast<size_t>(length));
  // Swapping only after the last check keeps the caller's string intact on failure.
  out.swap(bytes);
  return true;
}

}  // namespace

bool SaslPrep(const std::string& utf8, std::string& out) {
  if (utf8.empty()) {
    out.clear();
    return true;
  }
  // Keeps the int32_t casts in range: UTF-16 never has more units than UTF-8 has bytes, so even
  // the buffer of four times the size plus 16 stays below 2^31.
  if (utf8.size() > 0x7FFFFFF) return false;
  std::vector<UChar> source;
  if (!ToUtf16(utf8, source)) return false;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UStringPrepProfile, ProfileCloser> profile(ICU::Icu().sprep_open_by_type(USPREP_RFC4013_SASLPREP, &status));
  if (U_FAILURE(status) || !profile) return false;
  // Mapping can lengthen a text (NFKC of a ligature, say): ask for the size.
  std::vector<UChar> prepared(source.size() * 4 + 16);
  status = U_ZERO_ERROR;
  // USPREP_DEFAULT makes unassigned code points an error instead of letting them through.
  int32_t length = ICU::Icu().sprep_prepare(profile.get(), source.data(), static_cast<int32_t>(source.size()),
                                  prepared.data(), static_cast<int32_t>(prepared.size()), USPREP_DEFAULT, nullptr,
                                  &status);
  // Two U+FDFA grow to 18 units each, 36 in all, where the first buffer holds 2 * 4 + 16 = 24;
  // length then carries the needed 36 for the second run.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    prepared.assign(static_cast<size_t>(length) + 1, 0);
    status = U_ZERO_ERROR;
    length = ICU::Icu().sprep_prepare(profile.get(), source.data(), static_cast<int32_t>(source.size()), prepared.data(),
                            static_cast<int32_t>(prepared.size()), USPREP_DEFAULT, nullptr, &status);
  }
  if (U_FAILURE(status) || length < 0) return false;
  prepared.resize(static_cast<size_t>(length));
  return ToUtf8(prepared, out);
}

}  // namespace SDF
}  // namespace zel
