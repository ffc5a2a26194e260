// A file written under a temporary name in the target's folder and renamed
// onto the target when it is closed, so that a reader never sees a part of
// it. Closing after a failed write (Discard) removes the temporary file.
#pragma once

#include <memory>
#include <string>

#include "Filters/StdFile.h"

namespace zel {
namespace Filters {

class AtomicFileWriter {
 public:
  // `temp_path` empty: the target's path followed by ".part".
  explicit AtomicFileWriter(std::string target, std::string temp_path = {});
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // The file, opened on the temporary path when first asked for.
  StdFile& File();
  // Flushes and closes the file, then renames it onto the target; false
  // when the rename failed (the temporary file is then removed).
  bool Close();
  // Closes and removes the temporary file; the target is untouched.
  void Discard() noexcept;

  const std::string& GetTargetPath() const noexcept { return m_target; }
  const std::string& GetTempPath() const noexcept { return m_temp; }

 private:
  std::unique_ptr<StdFile> mp_file;
  std::string m_target;
  std::string m_temp;
};

}  // namespace Filters
}  // namespace zel
