// A file read into memory in one pass and served from there.
//
// Reading a document jumps about its file: every object and stream is a
// seek and a refill of the reader's buffer, and with a buffered file each
// refill rereads a whole buffer. A WholeFile reads the file once; its views
// (input iterators) share the bytes and seek by moving a pointer. It keeps
// the reading behaviour of a read-only StdFile with a buffer of the same
// size: windows of at most that size, seeks past the end allowed (reading
// nothing there), the same failures for a seek before the start.
#pragma once

#include <memory>
#include <string>

#include "Common/UString.h"
#include "Filters/BufFilter.h"

namespace zel {
namespace Filters {

class WholeFile : public BufFilter {
 public:
  // Files above this size are read through a buffer instead: the whole file
  // stays in memory for as long as the document is open.
  static constexpr UInt64 kMaxBytes = sizeof(void*) >= 8 ? UInt64{256} << 20 : UInt64{64} << 20;

  // Opens the file at a UTF-8 path for reading: a regular file of at most
  // kMaxBytes as a WholeFile, anything else as a StdFile with a buffer of
  // `window_bytes`. Failures to open are those of StdFile.
  static Ptr Open(const std::string& path, UInt64 window_bytes);

  // The file's bytes, shared by the views. The storage is left unfilled
  // when allocated: the read fills it, and zeroing 1 MB or more first only
  // costs page faults and a pass over memory.
  struct Bytes {
    explicit Bytes(size_t n) : data(new Byte[n]), size(n) {}
    std::unique_ptr<Byte[]> data;
    size_t size;
  };

  // Over `bytes`, shared with the views made from it; `path` names the file.
  WholeFile(std::shared_ptr<const Bytes> bytes, const UString& path, UInt64 window_bytes);

  const char* GetName() const override;
  void Consume(UInt64 n) override;
  void SetStreamLength(UInt64 n) override;
  void Flush() override;
  bool CanSeek() const override;
  void Seek(Int64 offset, SeekOrigin origin) override;
  Int64 Tell() override;
  Ptr CreateInputIterator() override;
  const UString& GetFilePath() const override;
  UInt64 Process() override;

 private:
  std::shared_ptr<const Bytes> m_bytes;
  UString m_path;
  UInt64 m_window_bytes;
  Int64 m_pos = 0;                   // file offset of the window start plus what was consumed
  UInt64 m_remaining = ~UInt64(0);  // bytes still readable (SetStreamLength)
};

}  // namespace Filters
}  // namespace zel
