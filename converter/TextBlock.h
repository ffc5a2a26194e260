// A block of output text collected and handed to a writer in one piece:
// the many short pieces of a text run (attribute names, numbers, one or two
// bytes per character) then cost a store each instead of a call into the
// writer. Where the writer's window has room for a whole block the bytes
// go straight into it and Flush only commits them; otherwise they gather
// on the stack and Flush copies them. Between the first piece and the next
// Flush nothing else may write through the writer; after a Flush it may.
// Whatever is still collected when the block goes is lost: call Flush.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"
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
    if (m_at == m_end) Renew();
    *m_at++ = c;
  }
  void Put(const char* bytes, std::size_t n) {
    if (n > Room()) {
      PutAfterRenew(bytes, n);
      return;
    }
    if (n <= 16)
      CopyShort(m_at, bytes, n);
    else
      std::memcpy(m_at, bytes, n);
    m_at += n;
  }
  template <std::size_t N>
  void PutLiteral(const char (&text)[N]) {
    Put(text, N - 1);
  }
  // The number as "%.5g".
  void PutNumber(double value) {
    if (Room() < kGeneralChars) Renew();
    std::size_t n = FormatFiveDigits(m_at, value);
    if (n == 0) n = FormatGeneral(m_at, value, 5);
    m_at += n;
  }
  // The byte, then the number as "%.5g": one entry of a list.
  void PutNumber(char before, double value) {
    if (Room() < kGeneralChars + 1) Renew();
    char* at = m_at;
    *at++ = before;
    std::size_t n = FormatFiveDigits(at, value);
    if (n == 0) n = FormatGeneral(at, value, 5);
    m_at = at + n;
  }
  void Flush() {
    if (m_begin == m_bytes) {
      if (m_at != m_begin) m_writer.WriteBuffer(m_begin, static_cast<std::size_t>(m_at - m_begin));
    } else if (m_begin) {
      ZEL_VERIFY(m_writer.WindowCursor() == reinterpret_cast<Byte*>(m_begin),
                 "The output was written to while a text block was open");
      m_writer.AdvanceTo(reinterpret_cast<Byte*>(m_at));
    }
    m_begin = m_at = m_end = nullptr;
  }

 private:
  // The slow roads stay out of line, so that every piece stays a few
  // inline moves.
  [[gnu::noinline]] void Renew() {
    Flush();
    Claim();
  }
  [[gnu::noinline]] void PutAfterRenew(const char* bytes, std::size_t n) {
    Renew();
    if (n > Room()) {
      Flush();
      m_writer.WriteBuffer(bytes, n);
      return;
    }
    std::memcpy(m_at, bytes, n);
    m_at += n;
  }

  std::size_t Room() const noexcept { return static_cast<std::size_t>(m_end - m_at); }

  // Starts collecting: in the writer's window when it holds a whole
  // block, else on the stack.
  void Claim() {
    m_writer.FetchWindow();
    Byte* cur = m_writer.WindowCursor();
    Byte* end = m_writer.WindowEnd();
    if (cur && static_cast<std::size_t>(end - cur) >= kCapacity) {
      m_begin = m_at = reinterpret_cast<char*>(cur);
      m_end = reinterpret_cast<char*>(end);
    } else {
      m_begin = m_at = m_bytes;
      m_end = m_bytes + kCapacity;
    }
  }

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
  static_assert(kCapacity >= kGeneralChars + 1);
  Filters::FilterWriter& m_writer;
  char* m_begin = nullptr;
  char* m_at = nullptr;
  char* m_end = nullptr;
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
