// JSON text from a sequence of SAX-style calls, into a growable buffer.
//
// Three behaviours share one polymorphic interface: Writer (compact, no
// whitespace), PrettyWriter (one object member per line, indented by four
// spaces; arrays stay on one line except that an object inside an array
// starts a line of its own) and CompatibleWriter (compact, with doubles in
// printf style). The writers do not check the structure they are given: the
// caller balances its starts and ends and puts keys only in objects.
#pragma once

#include <cstddef>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {
namespace Json {

// Bytes on the C heap that grow by half their size (256 bytes at first).
// Allocation failure throws Common::BadAllocException.
class ByteStack {
 public:
  explicit ByteStack(std::size_t initial_capacity) noexcept : m_initial_capacity(initial_capacity) {}
  ByteStack(const ByteStack&) = delete;
  ByteStack& operator=(const ByteStack&) = delete;
  ~ByteStack();

  // n more bytes at the top, uninitialised; valid until the next growth.
  char* Push(std::size_t n) {
    if (static_cast<std::size_t>(m_end - m_top) < n) Grow(n);
    char* p = m_top;
    m_top += n;
    return p;
  }
  void PutChar(char c) {
    if (m_top == m_end) Grow(1);
    *m_top++ = c;
  }
  // Drops the top n bytes; n must not exceed the size.
  void Pop(std::size_t n) noexcept { m_top -= n; }

  char* Begin() const noexcept { return m_begin; }
  char* Top() const noexcept { return m_top; }
  std::size_t Size() const noexcept { return static_cast<std::size_t>(m_top - m_begin); }
  std::size_t Capacity() const noexcept { return static_cast<std::size_t>(m_end - m_begin); }

 private:
  void Grow(std::size_t n);

  std::size_t m_initial_capacity;
  char* m_begin = nullptr;
  char* m_top = nullptr;
  char* m_end = nullptr;
};

// The output buffer of the writers.
class GenericStringBuffer {
 public:
  static constexpr std::size_t kInitialCapacity = 256;

  GenericStringBuffer() noexcept : m_stack(kInitialCapacity) {}

  void Put(char c) { m_stack.PutChar(c); }
  char* Push(std::size_t n) { return m_stack.Push(n); }
  void Pop(std::size_t n) noexcept { m_stack.Pop(n); }
  void Append(const char* text, std::size_t n);

  // The text written so far; null before the first byte.
  const char* GetBegin() const noexcept { return m_stack.Begin(); }
  std::size_t GetSize() const noexcept { return m_stack.Size(); }

 private:
  ByteStack m_stack;
};

class Writer {
 public:
  // Room for 32 open levels before the level stack grows.
  static constexpr std::size_t kInitialLevelBytes = 512;

  explicit Writer(GenericStringBuffer& output) noexcept;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  virtual ~Writer();

  // Each returns true; nothing is validated.
  virtual bool Null();
  virtual bool Bool(bool b);
  virtual bool Int(Int32 i);
  virtual bool Uint(UInt32 u);
  virtual bool Int64(zel::Int64 i);
  virtual bool Uint64(zel::UInt64 u);
  // Shortest digits by Grisu2; zero as "0.0"; NaN and infinities, which
  // JSON cannot hold, as null.
  virtual bool Double(double d);
  // Escapes control bytes, the quote and the backslash; the length, not a
  // terminator, ends the text. The copy flag has no effect.
  virtual bool String(const char* text, UInt32 length, bool copy);
  virtual bool StartObject();
  virtual bool Key(const char* text, UInt32 length, bool copy);
  virtual bool EndObject(UInt32 member_count = 0);
  virtual bool StartArray();
  virtual bool EndArray(UInt32 element_count = 0);
  virtual bool String(const char* text);
  virtual bool Key(const char* text);

  // Open objects and arrays.
  std::size_t GetLevelCount() const noexcept;

 protected:
  struct Level {
    zel::UInt64 value_count;  // values written at this level, keys included
    bool in_array;
  };

  // Writes what separates the coming value from the one before and counts
  // it; object_start tells that the value is the opening of an object.
  virtual void Prefix(bool object_start);
  Level* TopLevel() noexcept;
  void PushLevel(bool in_array);
  // Pops a level and returns it; an empty stack gives a level with no values.
  Level PopLevel() noexcept;

  void WriteString(const char* text, UInt32 length);
  void WriteShortestDouble(double d);

  GenericStringBuffer* m_output;

 private:
  ByteStack m_levels;
};

class PrettyWriter : public Writer {
 public:
  explicit PrettyWriter(GenericStringBuffer& output) noexcept : Writer(output) {}

  bool EndObject(UInt32 member_count = 0) override;

 protected:
  void Prefix(bool object_start) override;

 private:
  void WriteIndent(std::size_t levels);

  char m_indent_char = ' ';
  UInt32 m_indent_count = 4;
};

class CompatibleWriter : public Writer {
 public:
  explicit CompatibleWriter(GenericStringBuffer& output) noexcept : Writer(output) {}

  // Integral values as "%lld", others as "%g" (printf's nan and inf too).
  bool Double(double d) override;
};

// The shortest-digit text of a finite non-zero double as the writers print
// it, without sign handling; writes at most 24 bytes and returns the count.
UInt32 FormatJsonDouble(double magnitude, char* out) noexcept;

// A double as Writer prints it (null for NaN and infinities, "0.0" for
// zero, else the sign and the shortest digits); at most 32 bytes.
UInt32 WriteWriterDouble(double d, char* out) noexcept;
// A double as CompatibleWriter prints it; at most 23 bytes and a
// terminator, so `out` needs 24.
UInt32 WriteCompatibleDouble(double d, char* out) noexcept;

// Appends text[from, length) with JSON's escapes and the closing quote; the
// opening quote and any plain text before `from` are the caller's.
void AppendEscapedJsonTail(GenericStringBuffer& out, const char* text, UInt32 from, UInt32 length);

}  // namespace Json
}  // namespace Common
}  // namespace zel
