#include "Common/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <exception>
#include <string>

namespace zel {
namespace Common {
namespace fs = boost::filesystem;

namespace {

fs::path ToPath(StringRef text) { return fs::path(text.ToStdString()); }

bool Found(const fs::file_status& st) {
  return st.type() != fs::status_error && st.type() != fs::file_not_found;
}

// Walks the entries of an existing folder and removes those `selected`
// accepts; the results are combined with a logical and, and a failure does
// not stop the walk.
template <typename Filter>
bool RemoveEntries(const fs::path& folder, Filter&& selected) {
  bool all_removed = true;
  for (fs::directory_iterator it(folder), end; it != end; ++it) {
    const fs::path entry = it->path();
    if (!selected(entry)) continue;
    all_removed = RemovePath(StringRef(entry.string())) && all_removed;
  }
  return all_removed;
}

}  // namespace

bool CreateDirectories(StringRef path) {
  if (path.empty()) return false;
  try {
    fs::create_directories(ToPath(path));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool FilePath::CreateDirectories() const { return m_text.CreateDirectories(); }

bool RenamePath(StringRef from, StringRef to) {
  try {
    fs::rename(ToPath(from), ToPath(to));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool PathExists(StringRef path) {
  if (path.empty()) return false;
  try {
    boost::system::error_code ec;
    return Found(fs::status(ToPath(path), ec));
  } catch (const std::exception&) {
    return false;
  }
}

bool IsDirectory(StringRef path) {
  try {
    boost::system::error_code ec;
    return fs::status(ToPath(path), ec).type() == fs::directory_file;
  } catch (const std::exception&) {
    return false;
  }
}

bool PathExists(UStringRef path) {
  if (path.empty()) return false;
  try {
    const std::string utf8 = path.ToUtf8();
    return PathExists(StringRef(utf8));
  } catch (const std::exception&) {
    return false;
  }
}

bool IsDirectory(UStringRef path) {
  try {
    const std::string utf8 = path.ToUtf8();
    return IsDirectory(StringRef(utf8));
  } catch (const std::exception&) {
    return false;
  }
}

UInt64 GetFileSize(StringRef path) { return static_cast<UInt64>(fs::file_size(ToPath(path))); }

FilePath MakeAbsolutePath(StringRef path) {
  const std::string text = fs::system_complete(ToPath(path)).string();
  return FilePath::FromRawText(StringRef(text));
}

bool CreateNewFile(StringRef path) {
  if (path.empty()) return false;
  const std::string text = path.ToStdString();
  int fd;
  do {
    fd = ::open(text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool EnsurePrivateFolder(StringRef path) {
  if (path.empty()) return false;
  const std::string text = path.ToStdString();
  struct stat st;
  if (::lstat(text.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    if (::mkdir(text.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(text.c_str(), &st) != 0) return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 0077) != 0 && ::chmod(text.c_str(), 0700) != 0) return false;
  return true;
}

FilePath MakeAbsolutePath(UStringRef path) {
  const std::string utf8 = path.ToUtf8();
  return MakeAbsolutePath(StringRef(utf8));
}

bool RemovePath(StringRef path) {
  try {
    const fs::path p = ToPath(path);
    boost::system::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    if (!Found(st)) return false;
    if (st.type() != fs::directory_file) return fs::remove(p);
    if (!RemoveFolderContents(path)) return false;
    if (!fs::is_empty(p)) return false;
    return fs::remove(p);
  } catch (const std::exception&) {
    return false;
  }
}

bool RemoveFolderContents(StringRef folder) {
  if (folder.empty() || !PathExists(folder)) return true;
  try {
    return RemoveEntries(ToPath(folder), [](const fs::path&) { return true; });
  } catch (const std::exception&) {
    return false;
  }
}

bool RemoveMatchingEntries(StringRef folder, StringRef pattern) {
  if (folder.empty() || !PathExists(folder)) return true;
  if (pattern.empty()) return RemoveFolderContents(folder);
  try {
    return RemoveEntries(ToPath(folder), [&pattern](const fs::path& entry) {
      const std::string name = entry.filename().string();
      const FilePath cleaned{StringRef(name)};
      return GetFileName(cleaned.View()).Contains(pattern);
    });
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Common
}  // namespace zel
