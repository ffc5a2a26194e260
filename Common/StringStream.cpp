/*
 * Backs the stream interface with a std::string and adds two writers, one for integers into a
 * plain buffer and one for text into any stream. Extend hands out a span inside the string, the
 * caller fills it, and Unwrite cuts off the unused tail. Growing may move the string's bytes, so
 * spans and views taken earlier must not be used afterwards.
 */
#include "Common/StringStream.h"

#include <functional>

namespace zel {

BufferSpan StdStringStream::Grow(UInt32 n) { return Extend(n); }

BufferSpan StdStringStream::Extend(UInt32 n) {
  const size_t old = m_string.size();
  m_string.resize(old + n, '\0');
  return BufferSpan{m_string.data() + old, n};
}

void StdStringStream::Unwrite(UInt32 n) {
  // Asking to remove more than is there empties the string.
  const size_t size = m_string.size();
  m_string.resize(size - (n < size ? n : size));
}

StringRef StdStringStream::GetContents() { return StringRef(m_string); }

void StdStringStream::Clear() { m_string.clear(); }

UInt32 WriteInteger(char* destination, UInt32 capacity, char letter, UInt64 value) noexcept {
  // Digits are produced from the last to the first, so they fill the array from its end. The
  // longest text is 20 characters, either an unsigned 64-bit maximum or a sign with 19 digits.
  char text[24];
  char* p = text + sizeof(text);
  if (letter == 'x') {
    static constexpr char kDigits[] = "0123456789abcdef";
    do {
      *--p = kDigits[value & 15u];
      value >>= 4;
    } while (value != 0);
  } else {
    const bool negative = letter != 'u' && static_cast<Int64>(value) < 0;
    // The magnitude of a negative value, including the most negative one.
    UInt64 magnitude = negative ? UInt64{0} - value : value;
    do {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = '-';
  }
  const UInt32 count = static_cast<UInt32>(text + sizeof(text) - p);
  const UInt32 written = count < capacity ? count : capacity;
  std::memcpy(destination, p, written);
  destination[written] = '\0';
  return written;
}

iStringStream& WriteStringRef(iStringStream& stream, const StringRef& text) {
  if (text.empty()) return stream;
  // The text may be part of the stream's own contents, which a growth can
  // move: remember where it lies and copy from the new place.
  const StringRef contents = stream.GetContents();
  // std::less orders unrelated pointers reliably, which the built-in comparison does not promise.
  const bool own = contents.Data() != nullptr &&
                   std::less_equal<const char*>()(contents.Data(), text.Data()) &&
                   std::less<const char*>()(text.Data(), contents.End());
  const size_t offset = own ? static_cast<size_t>(text.Data() - contents.Data()) : 0;
  BufferSpan span = stream.Extend(text.size());
  const char* src = own ? stream.GetContents().Data() + offset : text.Data();
  std::memmove(span.data, src, text.size());
  return stream;
}

}  // namespace zel
