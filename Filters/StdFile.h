// The filter over a file of the operating system, through C standard I/O
// with 64-bit offsets, and the whole-file helpers beside it.
//
// A StdFile is buffered: reads refill the buffer from the file, writes are
// drained into it when the buffer is full and on Flush. Destruction never
// flushes. Input iterators of a reading file share its C stream; each view
// repositions the stream before it reads.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "Common/AlignedBuffer.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "Filters/BufFilter.h"

namespace zel {
namespace Filters {

// Holds one C stream and closes it when destroyed; shared by the filters
// that use the stream.
class OwnedFileStream {
 public:
  explicit OwnedFileStream(std::FILE* stream) noexcept : m_stream(stream) {}
  OwnedFileStream(const OwnedFileStream&) = delete;
  OwnedFileStream& operator=(const OwnedFileStream&) = delete;
  ~OwnedFileStream();
  std::FILE* Get() const noexcept { return m_stream; }

 private:
  std::FILE* m_stream;
};

class StdFile : public BufFilter {
 public:
  enum OpenMode : Int32 {
    e_read_mode = 0,    // "rb", input
    e_write_mode = 1,   // "w+b", creates or empties the file
    e_append_mode = 2,  // "a+b", every write goes to the end
    e_rw_mode = 3,      // "r+b", may switch to reading and back
  };

  // Opens the file named by a UTF-8 path; a relative name is made absolute
  // against the current folder.
  StdFile(const char* fname, OpenMode mode, UInt64 buf_size);
  StdFile(const std::string& fname, OpenMode mode, UInt64 buf_size)
      : StdFile(fname.c_str(), mode, buf_size) {}
  StdFile(const UString& fname, OpenMode mode, UInt64 buf_size)
      : StdFile(fname.ConvertToUtf8(), mode, buf_size) {}
  // Wraps a stream that the caller owns and closes; the name only labels it.
  StdFile(std::FILE* stream, const UString& name, OpenMode mode, UInt64 buf_size);
  // The same with the name's bytes, kept as given (any bytes, UTF-8 or not).
  StdFile(std::FILE* stream, const std::string& name, OpenMode mode, UInt64 buf_size);
  // A second view sharing other's stream (what input iterators are made of).
  StdFile(const StdFile& other);
  ~StdFile() override;

  const char* GetName() const override;
  void Consume(UInt64 n) override;
  void SetStreamLength(UInt64 n) override;
  void Flush() override;
  bool CanSeek() const override;
  void Seek(Int64 offset, SeekOrigin origin) override;
  Int64 Tell() override;
  Ptr CreateInputIterator() override;
  const UString& GetFilePath() const override;
  UInt64 Truncate(UInt64 new_size) override;
  bool CanSetReadMode() const override;
  void SetReadMode(bool reading) override;
  UInt64 Process() override;

  // Writes n bytes of an output file at its position straight from `data`,
  // after what its buffer holds, without copying them into the buffer; they
  // count as written through the filter. Throws when not all are written.
  void WriteThrough(const Byte* data, UInt64 n);

  // The absolute file name as UTF-8; empty for a wrapped stream without one.
  const std::string& GetFileName() const noexcept { return m_fname_utf8; }

 private:
  void InitL(const char* fname);
  UInt64 DataRead();
  UInt64 DataWrite();
  void WriteOut(const Byte* data, std::size_t n);
  // Output window back to the whole buffer, keeping the count.
  void RestartOutputWindow() noexcept;

  std::FILE* m_stream = nullptr;
  std::shared_ptr<OwnedFileStream> m_owner;
  Int64 m_pos = 0;
  Int64 m_write_pos = 0;
  [[maybe_unused]] bool m_opened_by_name = false;
  UInt64 m_remaining = ~UInt64(0);
  Int32 m_stream_open_mode;
  Int32 m_original_stream_open_mode;
  UString m_fname;
  std::string m_fname_utf8;  // the same, for the C library and messages
};

// Replaces the buffer's content with the whole file. Throws when the file is
// missing, unreadable or larger than a buffer may be (0xFFFFF000 bytes).
void FileIntoBufferChecked(const char* fname, AlignedBuffer& buffer);
void FileIntoBufferChecked(const UString& fname, AlignedBuffer& buffer);
// The same, false instead of an exception.
bool TryFileIntoBuffer(const char* fname, AlignedBuffer& buffer) noexcept;
bool TryFileIntoBuffer(const UString& fname, AlignedBuffer& buffer) noexcept;
// Creates or empties the file and writes the bytes; false on any failure.
bool WriteBufferToFile(const char* fname, StringRef bytes) noexcept;
bool WriteBufferToFile(const UString& fname, StringRef bytes) noexcept;

}  // namespace Filters
}  // namespace zel
