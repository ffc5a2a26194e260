// Byte sinks behind one small interface, so that the same formatting code
// can fill a buffer with inline capacity, a heap-only buffer or a
// std::string. Writers ask for a span, fill it, give back what they did not
// use and read the contents as a view.
#pragma once

#include <string>
#include <type_traits>

#include "Common/AlignedBufferStorage.h"
#include "Common/StackBackedStorage.h"
#include "Common/StringRef.h"

namespace zel {

// A writable run of bytes handed out by a stream; valid until the next
// operation on that stream.
struct BufferSpan {
  char* data = nullptr;
  UInt32 length = 0;
};

class iBufferStream {
 public:
  // The contents grow by n zero bytes; the span covers exactly those bytes.
  virtual BufferSpan Grow(UInt32 n) = 0;
  // Removes the last min(n, length) bytes.
  virtual void Unwrite(UInt32 n) = 0;
  virtual StringRef GetContents() = 0;
  virtual void Clear() = 0;

 protected:
  // Streams are never destroyed through the interface.
  ~iBufferStream() = default;
};

class iStringStream : public iBufferStream {
 public:
  // Same contract as Grow; formatters use it to reserve their estimate.
  virtual BufferSpan Extend(UInt32 n) = 0;

 protected:
  ~iStringStream() = default;
};

// A string stream with N bytes inline (none for N = 0) before one heap
// block. The contents are always followed by zero bytes up to the end of
// the backing, so they can be used as a zero-terminated text in place.
template <UInt32 N>
class FlexStringStream final : public iStringStream {
 public:
  using Storage = std::conditional_t<(N > 0), StackBackedStorage<char, (N > 0 ? N : 1)>,
                                     AlignedBufferStorage<char>>;

  explicit FlexStringStream(const StringRef& text = StringRef()) {
    if (!text.empty()) {
      BufferSpan span = Grow(text.size());
      std::memcpy(span.data, text.Data(), text.size());
    }
  }
  FlexStringStream(const FlexStringStream& other) : FlexStringStream(other.View()) {}
  FlexStringStream(FlexStringStream&& other) noexcept : m_storage(std::move(other.m_storage)) {}
  FlexStringStream& operator=(const FlexStringStream& other) {
    if (this != &other) {
      Clear();
      const StringRef text = other.View();
      if (!text.empty()) std::memcpy(Grow(text.size()).data, text.Data(), text.size());
    }
    return *this;
  }
  FlexStringStream& operator=(FlexStringStream&& other) noexcept {
    if (this != &other) m_storage = std::move(other.m_storage);
    return *this;
  }
  ~FlexStringStream() = default;

  BufferSpan Grow(UInt32 n) override { return Extend(n); }
  BufferSpan Extend(UInt32 n) override {
    const UInt32 old = Length();
    Resize(UInt64{old} + n);
    return BufferSpan{m_storage.Data() + old, n};
  }
  void Unwrite(UInt32 n) override {
    const UInt32 len = Length();
    Resize(len - (n < len ? n : len));
  }
  StringRef GetContents() override { return View(); }
  void Clear() override {
    if (m_storage.CapacityBytes() != 0) std::memset(m_storage.Data(), 0, m_storage.CapacityBytes());
    m_storage.SetCount(0);
  }

  // The contents; the pointer is kept even when they are empty.
  StringRef View() const noexcept {
    const char* d = m_storage.Data();
    return StringRef(d, d + Length());
  }
  const char* Data() const noexcept { return m_storage.Data(); }
  UInt32 Length() const noexcept { return m_storage.Size(); }
  UInt32 CapacityBytes() const noexcept { return m_storage.CapacityBytes(); }
  bool UsesHeap() const noexcept { return m_storage.UsesHeap(); }

 private:
  // Sets the length, zeroing dropped bytes or making room (and a zero byte)
  // for new ones. Lengths past 32 bits fail as requests over the maximum.
  void Resize(UInt64 new_length) {
    const UInt32 len = Length();
    if (new_length < len) {
      const UInt32 keep = static_cast<UInt32>(new_length);
      std::memset(m_storage.Data() + keep, 0, size_t{len - keep});
      m_storage.SetCount(keep);
      return;
    }
    const UInt64 required = new_length + 1;
    if (required > m_storage.CapacityBytes()) {
      const UInt32 request = required > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(required);
      m_storage.GrowHeapArray(len, request);
      std::memset(m_storage.Data() + len, 0, m_storage.CapacityBytes() - len);
    }
    m_storage.SetCount(static_cast<UInt32>(new_length));
  }

  Storage m_storage;
};

// A string stream over a std::string.
class StdStringStream final : public iStringStream {
 public:
  StdStringStream() = default;

  BufferSpan Grow(UInt32 n) override;
  BufferSpan Extend(UInt32 n) override;
  void Unwrite(UInt32 n) override;
  StringRef GetContents() override;
  void Clear() override;

  const std::string& GetString() const noexcept { return m_string; }
  std::string TakeString() noexcept { return std::move(m_string); }

 private:
  std::string m_string;
};

// Writes `value` into destination as text: 'u' unsigned decimal, 'x'
// lower-case hexadecimal, anything else signed decimal. At most `capacity`
// characters (the most significant ones) are written, followed by a zero
// byte, so destination must hold capacity + 1 bytes. Returns the count.
UInt32 WriteInteger(char* destination, UInt32 capacity, char letter, UInt64 value) noexcept;

// Appends the bytes of `text` to the stream, which `text` may point into.
iStringStream& WriteStringRef(iStringStream& stream, const StringRef& text);

}  // namespace zel
