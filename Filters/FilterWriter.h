// Byte-by-byte writing into a filter chain through a window into the
// filter's free space; the filter is called only when the window is full.
// Neither the writer nor the filter flushes on destruction: call Flush or
// FlushAll before letting the chain go.
#pragma once

#include <cstddef>
#include <cstring>

#include "Common/StringRef.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

class FilterWriter : public FilterRWBase {
 public:
  using FilterRWBase::FilterRWBase;

  // Throws "Output stream is corrupt" when the filter offers no space.
  void WriteUChar(Byte b) {
    if (mp_cur == mp_win_end) NextWindow();
    *mp_cur++ = b;
  }
  std::size_t WriteBuffer(const void* src, std::size_t n);
  std::size_t WriteBytes(StringRef bytes) { return WriteBuffer(bytes.Data(), bytes.size()); }
  // A zero-terminated text; a null pointer writes nothing.
  void WriteString(const char* text);
  // n bytes of text and then the byte b, copied straight into the window
  // when it holds them all (a constant n, as from a literal's length,
  // makes the copy a few moves).
  void WriteTextAndByte(const char* text, std::size_t n, Byte b) {
    if (static_cast<std::size_t>(mp_win_end - mp_cur) > n) {
      std::memcpy(mp_cur, text, n);
      mp_cur[n] = b;
      mp_cur += n + 1;
      return;
    }
    WriteBuffer(text, n);
    WriteUChar(b);
  }
  void WriteStringAndChar(const char* text, char c);

  // The free bytes of the current window, for a writer that fills them in
  // place and then commits a prefix with AdvanceTo (nothing else may write
  // in between). FetchWindow moves to the next window when this one is
  // full or not yet fetched; it may leave it empty when the filter offers
  // no space.
  Byte* WindowCursor() const noexcept { return mp_cur; }
  Byte* WindowEnd() const noexcept { return mp_win_end; }
  void AdvanceTo(Byte* p) noexcept { mp_cur = p; }
  void FetchWindow() {
    if (mp_cur == mp_win_end && m_filter) FillBuffer();
  }

  // Each byte as two uppercase hexadecimal digits, high nibble first.
  void WriteHex(const void* bytes, std::size_t n);
  void WriteHex(StringRef bytes) { WriteHex(bytes.Data(), bytes.size()); }
  // Standard base64 with '=' padding; nothing for no bytes.
  void WriteBase64(const void* bytes, std::size_t n);
  void WriteBase64(StringRef bytes) { WriteBase64(bytes.Data(), bytes.size()); }

  // Decimal text, '-' for negatives, no leading zeros or spaces.
  void WriteShort(Int16 v) { WriteLong(v); }
  void WriteUShort(UInt16 v) { WriteULong(v); }
  void WriteInt(Int32 v) { WriteLong(v); }
  void WriteUInt(UInt32 v) { WriteULong(v); }
  void WriteLong(Int64 v);
  void WriteULong(UInt64 v);
  // The real-number text of FormatRealNumber, or "0" when it fails.
  void WriteDouble(double v);

  // Copies what the reader yields straight into the window: everything, or
  // at most n bytes when n is not 0. Returns the byte count.
  UInt64 WriteFilter(FilterReader& reader, UInt64 n = 0);

  // Commit, then flush the bound filter (Flush) or the whole chain below it
  // (FlushAll).
  void Flush();
  void FlushAll();

 private:
  // Fetches a new window or throws when the filter offers no space.
  void NextWindow(const char* function = "WriteUChar");
};

// Copies n bytes (all when n is 0) from source to dest and flushes dest;
// returns the byte count. The source's last window is not handed back.
UInt64 CopyFilter(Filter& source, Filter& dest, UInt64 n = 0);

// Writes the real-number text of v at the end of buf and returns its first
// character, or null when buf is too small or v is not finite. Integral
// values in [-2^51, 2^51 - 1) print without a decimal point; others print
// six significant digits; magnitudes beyond the text's range print "0.0".
char* FormatRealNumber(char* buf, std::size_t size, double v);

}  // namespace Filters
}  // namespace zel
