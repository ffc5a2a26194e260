// The input filter through which documents read a file opened by path.
//
// Any number of views of one file may exist (each input iterator is one),
// each with its own position and 16 KiB window, and they may be read from
// different threads; all share one MappingManager that owns the file
// handles. The file is never loaded whole: a window is copied out of the
// handle parked on the 8 MiB chunk that holds it, and never crosses a chunk.
#pragma once

#include <memory>
#include <string>

#include "Common/UString.h"
#include "Filters/BufFilter.h"
#include "Filters/MappingManager.h"

namespace zel {
namespace Filters {

class MappedFile : public BufFilter {
 public:
  static constexpr UInt64 kWindowSize = 16384;

  // Opens a view over the file at a UTF-8 path; open mode 1 opens the
  // handles for update, every other value read-only.
  MappedFile(const std::string& path, Int32 open_mode = 0);
  MappedFile(const UString& path, Int32 open_mode = 0);
  // A further view sharing other's manager, at offset 0.
  MappedFile(const MappedFile& other);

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

  // After the file's length changed: the manager and this view take the new
  // size (the size on disk, capped at n).
  void SetFileSize(Int64 n);
  // Before the file is written over: closes the chunk handles; the next
  // read reopens them and re-measures the size.
  void ReleaseMappings();

  const std::string& GetFileName() const noexcept { return m_path; }
  MappingManager& GetManager() const noexcept { return *m_manager; }

 private:
  std::shared_ptr<MappingManager> m_manager;
  Int64 m_position = 0;
  Int64 m_stream_limit = -1;
  Byte* m_window = nullptr;
  Int64 m_file_size = -1;
  std::string m_path;
  UString m_upath;
};

}  // namespace Filters
}  // namespace zel
