// A file a cache keeps open on disk: its descriptor and its path. Release
// closes the descriptor once and forgets the path; it does not delete the
// file, which stays the owner's to remove.
#pragma once

#include <string>

namespace zel {
namespace Common {

struct DiskFileRecord {
  int fd = -1;
  std::string path;

  DiskFileRecord() = default;
  DiskFileRecord(const DiskFileRecord&) = delete;
  DiskFileRecord& operator=(const DiskFileRecord&) = delete;
  ~DiskFileRecord() { Release(); }

  void Release() noexcept;
};

}  // namespace Common
}  // namespace zel
