// The output encoding: an ICU converter per thread with a from-Unicode
// callback that writes numeric escapes for the characters the encoding
// cannot hold.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "global/Istr.h"
#include "icu/IcuLibrary.h"
#include "global/VokError.h"

namespace zel {
namespace {

// Counted in 16-bit units, so the buffer takes 131072 bytes; vokEncodingToIstr passes ICU the same
// count as its limit.
constexpr std::size_t kConversionUnits = 65536;

// The settings of one thread; a thread that ends closes its converter.
struct OutputSettings {
  UInt32 flags = 0;
  // Prefix and suffix hold 19 characters and a terminator; CopyText cuts longer ones.
  char prefix[20] = "";
  char suffix[20] = "";
  UConverter* converter = nullptr;
  // Allocated when the thread first opens a converter, then kept across changes of encoding until
  // Close.
  UInt16* buffer = nullptr;
  ~OutputSettings() { Close(); }
  void Close() {
    if (converter) ICU::Icu().cnv_close(converter);
    converter = nullptr;
    std::free(buffer);
    buffer = nullptr;
  }
};

thread_local OutputSettings t_out;

void CopyText(char (&dest)[20], const char* src) { std::snprintf(dest, sizeof dest, "%s", src ? src : ""); }

}  // namespace

void vokEncodingEscapeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                               int32_t length, UChar32 code_point, UConverterCallbackReason reason,
                               UErrorCode* err);

// Takes effect at once even with a converter open, because the callback reads t_out each time it
// runs.
void vokSetOutputEscapes(UInt32 flags, const char* prefix, const char* suffix) {
  t_out.flags = flags;
  CopyText(t_out.prefix, prefix);
  CopyText(t_out.suffix, suffix);
}

UInt32 vokGetOutputFlags() { return t_out.flags; }
const char* vokGetEscapePrefix() { return t_out.prefix; }
const char* vokGetEscapeSuffix() { return t_out.suffix; }
bool vokHasOutputEncoding() { return t_out.converter != nullptr; }

void vokCloseOutputEncoding() { t_out.Close(); }

// Returns 0 or an error code. The old converter is closed before the new name is tried, so a
// failed change leaves the thread with no output encoding. A null or empty name simply closes it.
UInt32 vokSetOutputEncoding(const char* name) {
  if (t_out.converter) {
    ICU::Icu().cnv_close(t_out.converter);
    t_out.converter = nullptr;
  }
  if (!name || !*name) return 0;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ICU::Icu().cnv_open(name, &status);
  if (U_FAILURE(status) || !conv) {
    if (conv) ICU::Icu().cnv_close(conv);
    // Reached only when ICU does not open the name "UTF8". The flags are then replaced by
    // kVokUtf8Output and the escapes emptied, with no converter set, so vokHasOutputEncoding stays
    // false though the call succeeds.
    if (std::strcmp(name, "UTF8") == 0) {
      vokSetOutputEscapes(kVokUtf8Output, "", "");
      return 0;
    }
    VOK_SET_ERROR(kVokErrNotFound, "Encoding converter '%s' ICU_ERRCODE %d", name, static_cast<int>(status));
    return kVokErrNotFound;
  }
  if (!t_out.buffer) {
    t_out.buffer = static_cast<UInt16*>(vokMalloc(kConversionUnits * 2, "ICU Conv buffer"));
    if (!t_out.buffer) {
      ICU::Icu().cnv_close(conv);
      return kVokErrNoMemory;
    }
  }
  status = U_ZERO_ERROR;
  // conv is stored in t_out only after this succeeds, so until then each failure path has to close
  // it itself.
  ICU::Icu().cnv_set_from_u_callback(conv, &vokEncodingEscapeCallback, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) {
    ICU::Icu().cnv_close(conv);
    VOK_SET_ERROR(kVokErrEncodingCallback, "Error setting encoding callback, ICU_ERRCODE %d",
                  static_cast<int>(status));
    return kVokErrEncodingCallback;
  }
  t_out.converter = conv;
  return 0;
}

// The result is the thread's own buffer: the next call overwrites it and vokCloseOutputEncoding
// frees it. Null means no converter, a failed conversion or one that gave no units.
cistr vokEncodingToIstr(const char* bytes, std::size_t count) {
  if (!t_out.converter || !t_out.buffer || !bytes) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ICU::Icu().cnv_to_uchars(t_out.converter, reinterpret_cast<UChar*>(t_out.buffer),
                                  static_cast<int32_t>(kConversionUnits), bytes,
                                  static_cast<int32_t>(count > 0x7FFFFFFF ? 0x7FFFFFFF : count), &status);
  if (U_FAILURE(status) || n <= 0) return nullptr;
  if (n < static_cast<int32_t>(kConversionUnits)) t_out.buffer[n] = 0;
  return t_out.buffer;
}

// Returns the length in bytes, or -1 without a converter or on failure. Too small a buffer is not
// a failure: ICU then reports the full length needed, so a result above size tells the caller that
// the text was cut. A null s converts as an empty string.
Int64 vokIstrToEncoding(cistr s, char* dest, std::size_t size) {
  if (!t_out.converter) return -1;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ICU::Icu().cnv_from_uchars(t_out.converter, dest, static_cast<int32_t>(size),
                                    s ? reinterpret_cast<const UChar*>(s) : u"",
                                    static_cast<int32_t>(istrlen(s)), &status);
  if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return -1;
  return n;
}

void vokEncodingEscapeCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                               int32_t length, UChar32 code_point, UConverterCallbackReason reason,
                               UErrorCode* err) {
  (void)context;
  (void)units;
  (void)length;
  // The later reasons are ICU's reset, close and clone notices, which carry no character to write.
  // For the others the error is cleared, since ICU would otherwise stop the conversion at this
  // character.
  if (reason > UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  char text[64];
  // With prefix "&#x" and suffix ";" U+20AC becomes "&#x20ac;"; with kVokDecimalEscapes and prefix
  // "&#" it becomes "&#8364;". The longest case, 19 + 7 + 19 characters, fits the 64 bytes.
  std::snprintf(text, sizeof text, (t_out.flags & kVokDecimalEscapes) ? "%s%d%s" : "%s%04x%s", t_out.prefix,
                static_cast<int>(code_point < 0 ? 0 : code_point), t_out.suffix);
  UInt16 escape[64];
  const std::size_t n = istrcpyFromC(escape, text);
  const UChar* from = reinterpret_cast<const UChar*>(escape);
  // Writing through the converter puts the escape itself into the output encoding, which matters
  // when that is not ASCII-based.
  ICU::Icu().cnv_cb_from_u_write_uchars(args, &from, from + n, 0, err);
}

}  // namespace zel
