// A block of output text collected on the stack and handed to a writer in
// one piece: the many short pieces of a text run (attribute names, numbers,
// one or two bytes per character) then cost a store each instead of a call
// into the writer. Whatever is still collected when the block goes is lost:
// call Flush.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#include "Common/BasicTypes.h"
#include "Filters/FilterWriter.h"
#include "converter/FastFormat.h"

namespace zel {
namespace dravik {

class TextBlock {
 public:
  explicit TextBlock(Filters::FilterWriter& writer) noexcept : m_writer(writer) {}
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  void Put(char c) {
    if (m_size == kCapacity) Flush();
    m_bytes[m_size++] = c;
  }
  void Put(const char* bytes, std::size_t n) {
    if (n > kCapacity - m_size) {
      Flush();
      if (n > kCapacity) {
        m_writer.WriteBuffer(bytes, n);
        return;
      }
    }
    char* to = m_bytes + m_size;
    if (n <= 16)
      CopyShort(to, bytes, n);
    else
      std::memcpy(to, bytes, n);
    m_size += n;
  }
  template <std::size_t N>
  void PutLiteral(const char (&text)[N]) {
    Put(text, N - 1);
  }
  // The number as "%.5g".
  void PutNumber(double value) {
    if (kCapacity - m_size < kGeneralChars) Flush();
    char* at = m_bytes + m_size;
    std::size_t n = FormatFiveDigits(at, value);
    if (n == 0) n = FormatGeneral(at, value, 5);
    m_size += n;
  }
  // The byte, then the number as "%.5g": one entry of a list.
  void PutNumber(char before, double value) {
    if (kCapacity - m_size < kGeneralChars + 1) Flush();
    char* at = m_bytes + m_size;
    *at++ = before;
    std::size_t n = FormatFiveDigits(at, value);
    if (n == 0) n = FormatGeneral(at, value, 5);
    m_size += n + 1;
  }
  void Flush() {
    if (m_size) m_writer.WriteBuffer(m_bytes, m_size);
    m_size = 0;
  }

 private:
  // Up to 16 bytes (class names, a character's text) in a few moves, with
  // no call: two copies of a word or half word that may overlap.
  static void CopyShort(char* to, const char* from, std::size_t n) {
    if (n >= 8) {
      UInt64 head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
      UInt32 head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

  static constexpr std::size_t kCapacity = 2048;
  static_assert(kCapacity >= kGeneralChars);
  Filters::FilterWriter& m_writer;
  std::size_t m_size = 0;
  char m_bytes[kCapacity];
};

// The text of the number last written through it, kept for the next: a
// baseline that run after run shares is formatted once.
class NumberMemo {
 public:
  void Put(TextBlock& out, double value) {
    const UInt64 bits = std::bit_cast<UInt64>(value);
    if (!m_valid || bits != m_bits) {
      m_size = FormatGeneral(m_text, value, 5);
      m_bits = bits;
      m_valid = true;
    }
    out.Put(m_text, m_size);
  }

 private:
  bool m_valid = false;
  UInt64 m_bits = 0;
  std::size_t m_size = 0;
  char m_text[kGeneralChars];
};

}  // namespace dravik
}  // namespace zel
