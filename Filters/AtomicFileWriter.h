// A file written under a temporary name in the target's folder and renamed
// onto the target when it is closed, so that a reader never sees a part of
// it and two writers of one target never mix their bytes: the last one to
// close wins.
//
// The temporary file gets a new unique name (three random numbers in
// hexadecimal and the target's extension) and is created with
// O_CREAT|O_EXCL|O_NOFOLLOW and mode 0644 less the umask, so a file or a
// symbolic link planted at any name is never written through. On close the
// file at the target name (a link included, never followed) is removed and
// the temporary file renamed there: a reader may miss the name for that
// instant but never sees a part of a file.
//
// A writer made with e_create_when_free writes a target name that nothing
// holds in place: it creates the target itself with O_CREAT|O_EXCL|
// O_NOFOLLOW (which no file or link at the name gets past) and the close
// has nothing to rename. A new file then shows under its name while it is
// written, which saves a directory entry and a rename per file; where the
// name is taken, the temporary file and the rename replace it as above.
//
// Closing after a failed write (Discard) removes the temporary file and
// leaves the target as it was (a target created in place is removed, when
// the name still holds that file). Destruction of a writer still open closes
// it, unless the destructor runs while an exception unwinds the stack: a
// write cut short then never replaces the target.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "Filters/StdFile.h"

namespace zel {
namespace Filters {

class AtomicFileWriter {
 public:
  static constexpr UInt64 kBufferBytes = 65536;
  // Names tried before the creation gives up (each one taken by someone
  // else costs a try; a collision of three random numbers is rare).
  static constexpr int kMaxNameTries = 64;

  enum Placement : UInt8 {
    e_always_replace,   // always a temporary file, renamed onto the target
    e_create_when_free  // the target itself when nothing is at its name
  };

  // `gzip`: the bytes written into Sink() go out as one gzip member.
  explicit AtomicFileWriter(std::string target, bool gzip = false, Placement placement = e_always_replace);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // The filter to write into (the file, or the gzip encoder over it),
  // creating the temporary file when first asked for. Throws when no
  // temporary file can be created in the target's folder.
  Filter& Sink();
  // The file below the sink; the same filter as Sink() without gzip.
  StdFile& File();
  // Flushes and closes the file, then renames it onto the target. Throws
  // when the bytes could not all be written (the temporary file is then
  // removed); false when only the rename failed (removed as well). A
  // writer never opened creates nothing and gives false.
  bool Close();
  // Closes and removes the temporary file; the target is untouched.
  void Discard() noexcept;

  bool IsOpen() const noexcept { return m_stream != nullptr; }
  const std::string& GetTargetPath() const noexcept { return m_target; }
  // Empty until the file was created; the target's own path when it was
  // created in place.
  const std::string& GetTempPath() const noexcept { return m_temp; }
  bool CreatedInPlace() const noexcept { return m_in_place; }

 private:
  void Open();
  void CloseStream(bool* ok) noexcept;
  // Removes what this writer created at m_temp: for a file created in
  // place, only while the name still holds that file.
  void RemoveOwnFile() noexcept;

  std::string m_target;
  std::string m_temp;
  bool m_gzip;
  Placement m_placement;
  bool m_in_place = false;
  // Device and inode of a file created in place.
  UInt64 m_device = 0;
  UInt64 m_inode = 0;
  std::FILE* m_stream = nullptr;
  StdFile* mp_file = nullptr;       // inside mp_sink
  std::unique_ptr<Filter> mp_sink;  // the chain written into; owns the StdFile
};

// Creates a new file beside `target` under a unique name as described
// above and returns its descriptor (open for reading and writing, closed on
// exec); the name goes into `temp_path`. Returns -1 with errno set when no
// name could be created.
int CreateUniqueSibling(const std::string& target, std::string& temp_path) noexcept;

}  // namespace Filters
}  // namespace zel
