#include "SDF/TempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <boost/filesystem.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "Common/Exception.h"
#include "Common/FilePath.h"
#include "Common/FileSystem.h"
#include "Common/GlobalMutex.h"
#include "Common/ProcessIdentity.h"
#include "Filters/MappedFile.h"
#include "Filters/StdFile.h"

namespace zel {
namespace SDF {
namespace {

std::mutex& SubfolderMutex() {
  static std::mutex m;
  return m;
}

std::string& SubfolderName() {
  static std::string name = "vornial";
  return name;
}

// The scratch folder once it was checked, so the checks run once per name.
std::string& CheckedFolder() {
  static std::string folder;
  return folder;
}

std::atomic<bool> g_cleanup_claimed{false};

// True when `name` is "<prefix>-<digits>-<digits>-<anything>"; `pid_digits`
// receives the first run of digits. A plain scan: this runs at every start
// of the library, where compiling a pattern cost more than the scan.
bool MatchScratchEntry(const std::string& name, const std::string& prefix, std::string& pid_digits) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  std::size_t at = prefix.size();
  std::size_t digits_at[2] = {0, 0};
  std::size_t digits_len[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    if (at >= name.size() || name[at] != '-') return false;
    ++at;
    digits_at[run] = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    digits_len[run] = at - digits_at[run];
    if (digits_len[run] == 0) return false;
  }
  if (at >= name.size() || name[at] != '-') return false;
  pid_digits.assign(name, digits_at[0], digits_len[0]);
  return true;
}

bool IsPrivateFolder(const std::string& path) { return Common::EnsurePrivateFolder(path); }

// The folder of the scratch entries without creating anything.
std::string ScratchFolderPath() {
  return Common::FilePath(GetTempFolder(), GetTempSubfolderName()).View().ToStdString();
}

bool IsOurEntry(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return false;
  return st.st_uid == ::getuid();
}

}  // namespace

std::string GetTempFolder() {
  if (!g_cleanup_claimed.exchange(true)) {
    Common::GlobalLock lock;
    RemoveStaleTempEntries();
  }
  const char* dir = std::getenv("TMPDIR");
  if (dir && *dir) return dir;
  return "/tmp/";
}

std::string GetTempSubfolderName() {
  std::lock_guard<std::mutex> lock(SubfolderMutex());
  return SubfolderName();
}

void SetTempSubfolderName(const std::string& name) {
  // One path component only: a name that climbs out of the temporary
  // folder or into another folder would put private files there.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." || name == ".." ||
      name.find('\0') != std::string::npos) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, __func__, "The sub-folder name must be one path component");
    return;
  }
  std::lock_guard<std::mutex> lock(SubfolderMutex());
  SubfolderName() = name;
  CheckedFolder().clear();
}

std::string GetScratchFolder() {
  const std::string temp = GetTempFolder();
  std::lock_guard<std::mutex> lock(SubfolderMutex());
  std::string& base = SubfolderName();
  if (base.empty()) return temp;
  std::string& checked = CheckedFolder();
  const std::string wanted = Common::FilePath(temp, base).View().ToStdString();
  if (checked == wanted) return checked;
  Common::CreateDirectories(temp);
  // Probe the name, then numbered variants, for a folder that is ours.
  for (int i = 0; i < 100; ++i) {
    const std::string name = i == 0 ? base : base + std::to_string(i);
    const std::string path = Common::FilePath(temp, name).View().ToStdString();
    if (IsPrivateFolder(path)) {
      base = name;
      checked = path;
      return path;
    }
  }
  // No usable folder: the caller's open reports the failure.
  return wanted;
}

void RemoveAllWithPrefix(const char* prefix) {
  const std::string folder = ScratchFolderPath();
  if (!Common::IsDirectory(folder)) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, __func__,
                            "Not a directory - nothing to remove.");
    return;
  }
  const std::string wanted(prefix);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::string digits;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!MatchScratchEntry(name, wanted, digits)) continue;
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || pid <= 0 || pid > 0x7FFFFFFF) continue;
    if (Common::IsProcessAlive(static_cast<Int32>(pid))) continue;
    const std::string path = Common::FilePath(folder, name).View().ToStdString();
    // Links and entries of other users are never touched.
    if (!IsOurEntry(path)) continue;
    Common::RemovePath(path);
  }
  ::closedir(dir);
}

void RemoveStaleTempEntries() {
  RemoveAllWithPrefix("Vornial");
  RemoveAllWithPrefix("Zel");
}

std::string NewUuidText() {
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  static boost::uuids::random_generator gen;
  return boost::uuids::to_string(gen());
}

TempFile::TempFile() = default;

TempFile::~TempFile() {
  if (m_remove_on_destruction) {
    for (int i = 0; i < 3; ++i)
      if (Remove()) break;
  }
}

const std::string& TempFile::GetTempFilePath(const char* extension) {
  if (!m_path.empty()) return m_path;
  std::string name = std::string("Zel-") + Common::GetProcessTag() + "-" + NewUuidText();
  if (extension) {
    if (std::strpbrk(extension, "*/\\?<>:\"")) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, __func__,
                              "provided extension contained illegal characters, so it will be ignored");
    } else if (*extension) {
      if (*extension != '.') name += '.';
      name += extension;
    }
  }
  m_path = Common::FilePath(GetScratchFolder(), name).View().ToStdString();
  return m_path;
}

void TempFile::OpenTempFile() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_read_filter.reset();
  }
  GetTempFilePath();
  if (m_stream) return;
  // Exclusive creation: a name planted in advance (file or link) makes the
  // open fail instead of writing through it.
  const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    m_stream = ::fdopen(fd, "w+b");
    if (!m_stream) ::close(fd);
  }
  ZEL_VERIFY(m_stream != NULL, "Could not open a temporary file. Make sure to close unused documents.");
}

Filters::Filter::Ptr TempFile::OpenReadFilter() {
  if (!m_stream) OpenTempFile();
  std::fflush(m_stream);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_read_filter) {
    try {
      m_read_filter = std::make_unique<Filters::MappedFile>(m_path, 0);
    } catch (const Common::Exception& e) {
      throw std::runtime_error(
          std::string("Unable to open temporary file. This could be a failure to open additional "
                      "file handles. Detailed ") +
          e.what());
    }
  }
  return m_read_filter->CreateInputIterator();
}

Filters::Filter::Ptr TempFile::OpenWriteFilter() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_read_filter.reset();
  }
  if (!m_stream) OpenTempFile();
  return std::make_unique<Filters::StdFile>(m_stream, m_path, Filters::StdFile::e_rw_mode, 65536);
}

bool TempFile::CopyTo(const std::string& destination) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_read_filter.reset();
    m_error.clear();
  }
  if (m_stream) std::fflush(m_stream);
  try {
    boost::filesystem::copy_file(m_path, destination, boost::filesystem::copy_options::overwrite_existing);
    return true;
  } catch (const std::exception& e) {
    std::string text = e.what();
    // The library's own prefix says nothing to a reader of the message.
    const std::size_t word = text.find("boost::filesystem");
    if (word != std::string::npos) {
      const std::size_t space = text.find(' ', word);
      text.erase(0, space == std::string::npos ? text.size() : space + 1);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = text;
    return false;
  }
}

bool TempFile::Remove() {
  try {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_read_filter.reset();
    }
    if (m_stream) {
      std::fclose(m_stream);
      m_stream = nullptr;
    }
    if (m_path.empty()) return true;
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT) return false;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace SDF
}  // namespace zel
