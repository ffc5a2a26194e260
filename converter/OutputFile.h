// A file of the converter's output that appears under its name only once it
// is complete: the bytes go to "<name>.part" in the same folder, Commit
// flushes, closes and renames it, and a file never committed (a failed
// write, an exception) is removed, so no half-written file is left or
// listed.
#pragma once

#include <memory>
#include <string>

#include "Filters/FilterWriter.h"
#include "Filters/StdFile.h"

namespace zel {
namespace dravik {

class OutputFile {
 public:
  static constexpr UInt64 kBufferBytes = 65536;

  // With `gzip` the bytes are written as one gzip member.
  explicit OutputFile(const std::string& path, bool gzip = false);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  Filters::FilterWriter& Writer() noexcept { return m_writer; }
  // The filter the writer is bound to (the file, or the gzip encoder over it).
  Filters::Filter& Sink() noexcept { return *mp_file; }
  // Flushes and closes the file, then moves it to its final name.
  void Commit();

  const std::string& Path() const noexcept { return m_path; }

 private:
  std::string m_path;
  std::string m_temp_path;
  std::unique_ptr<Filters::Filter> mp_file;
  Filters::FilterWriter m_writer;
  bool m_committed = false;
};

}  // namespace dravik
}  // namespace zel
