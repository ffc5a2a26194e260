// A file of the converter's output. A name that nothing holds yet is
// created exclusively and written in place; a name already taken (an
// earlier run's file, a planted link) is replaced through a new, uniquely
// named temporary file in the same folder that Commit renames onto it
// (Filters/AtomicFileWriter.h), so what was there is replaced only by a
// whole file. A file never committed (a failed write, an exception) is
// removed, so no half-written file is left or listed, and a link planted
// at any name is never written through.
#pragma once

#include <string>

#include "Filters/AtomicFileWriter.h"
#include "Filters/FilterWriter.h"

namespace zel {
namespace dravik {

class OutputFile {
 public:
  static constexpr UInt64 kBufferBytes = Filters::AtomicFileWriter::kBufferBytes;

  // With `gzip` the bytes are written as one gzip member.
  explicit OutputFile(const std::string& path, bool gzip = false);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Filters::FilterWriter& Writer() noexcept { return m_writer; }
  // The filter the writer is bound to (the file, or the gzip encoder over it).
  Filters::Filter& Sink() noexcept { return m_file.Sink(); }
  // Writes n bytes after what the writer holds; a file that is not
  // compressed takes them without a copy into its buffer.
  void WriteBlock(const Byte* data, UInt64 n);
  // Bytes written into the sink so far (before any compression).
  UInt64 BytesWritten();
  // Flushes and closes the file, then moves it to its final name.
  void Commit();
  // Removes what was written; the name keeps what it had.
  void Discard() noexcept;

  const std::string& Path() const noexcept { return m_file.GetTargetPath(); }

 private:
  Filters::AtomicFileWriter m_file;
  Filters::FilterWriter m_writer;
  bool m_done = false;
};

}  // namespace dravik
}  // namespace zel
