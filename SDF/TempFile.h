// Scratch files of documents and the per-process folder that holds them.
//
// Scratch data lives in <temporary folder>/<sub-folder> (TMPDIR or "/tmp/",
// sub-folder "vornial"). Names carry the process tag ("Zel-<pid>-<start>-
// <uuid>"), so a later process can remove what a crashed one left behind.
// The folder is private to its user (mode 0700, never a link) and files are
// created exclusively with mode 0600, because they hold stream data in the
// clear.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"

namespace zel {
namespace Filters {
class MappedFile;
}
namespace SDF {

// The temporary folder (TMPDIR, else "/tmp/"). The first call in the
// process removes the stale entries of processes that no longer run.
std::string GetTempFolder();
// The process-wide sub-folder name (default "vornial"); a name that is
// not one path component ("a/b", "..") is refused and the old one kept.
std::string GetTempSubfolderName();
void SetTempSubfolderName(const std::string& name);
// The scratch folder: temporary folder / sub-folder, created when missing.
// When the sub-folder name is taken by something that is not a private
// folder of this user, the next free name ("vornial1", "vornial2" ...) is
// used and becomes the process-wide sub-folder name.
std::string GetScratchFolder();

// Removes entries "<prefix>-<pid>-<number>-..." of processes that are not
// running from the scratch folder; links and entries of other users stay.
void RemoveAllWithPrefix(const char* prefix);
// RemoveAllWithPrefix for "Vornial", then for "Zel".
void RemoveStaleTempEntries();

// A new random (version 4) UUID in its 36-character lower-case text.
std::string NewUuidText();

class TempFile {
 public:
  TempFile();
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // The file's path, named on first call; a later call keeps the name
  // whatever extension it passes. An extension with a character of
  // * / \ ? < > : " is ignored (soft check).
  const std::string& GetTempFilePath(const char* extension = nullptr);
  // Opens the file for update, creating it (exclusively, mode 0600).
  void OpenTempFile();
  // A new reader from the start of the file; the caller owns it.
  Filters::Filter::Ptr OpenReadFilter();
  // A new writer over the file's stream (65536-byte buffer); the caller owns
  // it and it borrows the stream.
  Filters::Filter::Ptr OpenWriteFilter();
  // Closes and deletes the file; true on success.
  bool Remove();
  bool IsOpen() const noexcept { return m_stream != nullptr; }
  // Copies the file over `destination` (replacing it); false on failure,
  // with the reason in GetErrorText.
  bool CopyTo(const std::string& destination);
  const std::string& GetErrorText() const noexcept { return m_error; }
  // The path named so far (empty before the first GetTempFilePath).
  const std::string& GetPath() const noexcept { return m_path; }
  void SetRemoveOnDestruction(bool on) noexcept { m_remove_on_destruction = on; }

 private:
  std::mutex m_mutex;
  std::unique_ptr<Filters::MappedFile> m_read_filter;
  std::FILE* m_stream = nullptr;
  std::string m_path;
  std::string m_error;
  bool m_remove_on_destruction = true;
};

}  // namespace SDF
}  // namespace zel
