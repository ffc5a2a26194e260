/*
 * Keeps a least-recently-used list of cached files in a private folder, with a text record of the
 * list beside the entries. Construction secures the folder, takes a lock file, reads the record
 * and reconciles it with the files present. After that, Touch moves a path's key to the front,
 * evicts from the back while a limit is exceeded and rewrites the record. The process-wide
 * instance, its base folder and its list are guarded by one recursive mutex in the static
 * functions and in Touch; file moves arrive through a listener that calls RenameEntry.
 */
#include "PDF/BitmapCache/RecentlyUsedCache.h"

#include "SDF/DocHooks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "Common/Exception.h"
#include "Common/FilePath.h"
#include "Common/FileSystem.h"
#include "Common/StartupTables.h"
#include "Common/StringHelpers.h"
#include "Common/UString.h"
#include "SDF/TempFile.h"

namespace zel {
namespace PDF {

namespace {

// Recursive because RenameEntry holds it while calling Touch, which locks it again; a plain mutex
// would deadlock there.
std::recursive_mutex& CacheMutex() {
  static std::recursive_mutex m;
  return m;
}
std::unique_ptr<RecentlyUsedCache>& Instance() {
  static std::unique_ptr<RecentlyUsedCache> p;
  return p;
}
std::string& BaseFolder() {
  static std::string folder;
  return folder;
}

// A path in the cache folder.
std::string InFolder(const std::string& folder, const std::string& name) {
  return Common::FilePath(folder, name).View().ToStdString();
}

[[noreturn]] void Throw(const char* cond, const char* func, const std::string& msg) {
  throw Common::Exception(cond, __LINE__, __FILE__, func, "%s", msg.c_str());
}

// A key the record and the folder can hold: the flat form of a path or its
// hash, with no separator, dot, white space or control byte (the record
// splits its lines at white space, entry files sit directly in the folder).
bool IsRecordKey(const std::string& key) {
  // A key "a b" would be read back as key "a" followed by a bad number, and Reconcile finds a
  // file's key by cutting its name at the last dot. Bytes from 0x80 up pass, so UTF-8 names are
  // possible keys.
  if (key.empty()) return false;
  for (char c : key) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '/' || c == '.') return false;
  }
  return true;
}

// Sizes of regular files only; links are never followed.
bool RegularFileSize(const std::string& path, UInt64& size) {
  struct stat st;
  // On failure `size` is left untouched, so callers set it to 0 first. lstat reports a link as
  // itself, which S_ISREG then rejects.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<UInt64>(st.st_size);
  return true;
}

}  // namespace

std::string RecentlyUsedCache::EntryFile(const std::string& key) const {
  return InFolder(m_folder, key + m_extension);
}

std::string RecentlyUsedCache::MakeCacheKey(const std::string& path) {
  return Common::MakeFileKey(Common::FileNameText(path)).ConvertToUtf8();
}

RecentlyUsedCache::RecentlyUsedCache(const std::string& base_folder) {
  const std::string base = base_folder.empty() ? SDF::GetTempFolder() : base_folder;
  m_folder = InFolder(base, Common::kRecentlyUsedCacheFolder);
  m_record = InFolder(m_folder, Common::kRecentlyUsedRecordFile);
  m_lock_path = m_folder + Common::kRecentlyUsedLockFile;
  // The folder holds document renderings: it must be ours and private.
  if (!Common::EnsurePrivateFolder(m_folder))
    Throw("EnsurePrivateFolder(folder)", "RecentlyUsedCache", "The cache folder is not a private folder: " + m_folder);
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, and the fstat
  // below checks the file actually opened rather than the name.
  const int fd = ::open(m_lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) Throw("fd >= 0", "RecentlyUsedCache", "Could not open the lock file " + m_lock_path);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
    ::close(fd);
    Throw("own lock file", "RecentlyUsedCache", "The lock file is not ours: " + m_lock_path);
  }
  if (st.st_size == 0) {
    const char zero = 0;
    if (::write(fd, &zero, 1) != 1) {
    }
  }
  // A zero length from offset 0 locks the whole file. F_SETLKW waits while another process holds
  // it, so construction can block. Such locks belong to the process, not the descriptor: closing
  // any descriptor of this file in the process gives the lock up.
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLKW, &lk) != 0) {
    ::close(fd);
    Throw("fcntl(F_SETLKW) == 0", "RecentlyUsedCache", "Could not lock " + m_lock_path);
  }
  // Stored only once the lock is held. The failing branches above close fd themselves, because a
  // constructor that throws does not run its destructor.
  m_lock_fd = fd;
  ReadRecord();
}

RecentlyUsedCache::~RecentlyUsedCache() {
  // Closing the descriptor also releases the lock for waiting processes.
  if (m_lock_fd >= 0) ::close(m_lock_fd);
}

void RecentlyUsedCache::ReadRecord() {
  std::ifstream in(m_record);
  if (!in) return;
  std::string line;
  if (!std::getline(in, line) || line != Common::kRecordFileHeaderLine1) return;
  if (!std::getline(in, line) || line != Common::kRecordFileHeaderLine2) {
    // Another version: the folder's entries are dropped, the folder kept.
    in.close();
    DIR* dir = ::opendir(m_folder.c_str());
    if (dir) {
      // Names are collected before anything is deleted, because POSIX leaves open what readdir
      // returns for entries removed during the walk.
      std::vector<std::string> names;
      while (const dirent* e = ::readdir(dir)) names.push_back(e->d_name);
      ::closedir(dir);
      for (const std::string& n : names) {
        const std::string p = InFolder(m_folder, n);
        UInt64 size = 0;
        if (n != "." && n != ".." && RegularFileSize(p, size)) ::unlink(p.c_str());
      }
    }
    return;
  }
  std::getline(in, line);  // the stored total: recomputed
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Entry e;
    // A line with a missing or unreadable field is skipped, and the rest of the record is still
    // read.
    if (!(words >> e.key >> e.values[0] >> e.values[1] >> e.values[2] >> e.size)) continue;
    if (!IsRecordKey(e.key)) continue;  // only names the folder can hold
    m_entries.push_back(e);
    m_total += e.size;
  }
  Reconcile();
}

// Matches list and folder both ways. Each file found strikes its key from the set; a file whose
// key is not in the set is deleted. Keys left at the end are entries without a file, and they are
// dropped, the total recomputed and the record rewritten. If the folder cannot be opened, the list
// stays as it was read.
void RecentlyUsedCache::Reconcile() {
  std::set<std::string> keys;
  for (const Entry& e : m_entries) keys.insert(e.key);
  DIR* dir = ::opendir(m_folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) names.push_back(e->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    if (name == "." || name == ".." || name == Common::kRecentlyUsedRecordFile || name == "lock.zel") continue;
    const size_t dot = name.rfind('.');
    const std::string key = dot == std::string::npos ? name : name.substr(0, dot);
    if (keys.erase(key)) continue;
    m_entries.remove_if([&](const Entry& e) { return e.key == key; });
    const std::string p = InFolder(m_folder, name);
    UInt64 size = 0;
    if (RegularFileSize(p, size)) ::unlink(p.c_str());
  }
  if (!keys.empty()) {
    m_entries.remove_if([&](const Entry& e) { return keys.count(e.key) != 0; });
    m_total = 0;
    for (const Entry& e : m_entries) m_total += e.size;
    WriteListToDisk();
  }
}

// Three limits apply: bytes including the record file, number of entries, and share of the disk
// space the cache could use. With 100 MB cached and 300 MB free the share is 0.25. If statvfs
// fails, `a` stays 0 and any cached bytes give a share of 1.
bool RecentlyUsedCache::OverLimits() const {
  UInt64 record = 0;
  RegularFileSize(m_record, record);
  const double t = static_cast<double>(m_total + record);
  struct statvfs vfs;
  double a = 0;
  if (::statvfs(m_folder.c_str(), &vfs) == 0) a = static_cast<double>(vfs.f_bavail) * static_cast<double>(vfs.f_frsize);
  // Avoids 0 / 0 when nothing is cached and no space is reported.
  if (t + a <= 0) return true;
  return t > static_cast<double>(m_byte_limit) || m_entries.size() > m_max_entries || t / (t + a) > m_max_disk_share;
}

void RecentlyUsedCache::RemoveEntryFile(const std::string& key) {
  if (!IsRecordKey(key)) return;
  const std::string p = EntryFile(key);
  UInt64 size = 0;
  if (RegularFileSize(p, size)) ::unlink(p.c_str());
}

// First rebuilds the total, looking up the file size of entries recorded with size 0, then drops
// entries from the back until the limits hold or the list is empty. Even the entry just touched
// can go.
bool RecentlyUsedCache::Evict() {
  m_total = 0;
  for (Entry& e : m_entries) {
    if (e.size == 0) {
      UInt64 s = 0;
      if (RegularFileSize(EntryFile(e.key), s)) e.size = static_cast<UInt32>(std::min<UInt64>(s, 0xFFFFFFFFu));
    }
    m_total += e.size;
  }
  bool evicted = false;
  while (!m_entries.empty() && OverLimits()) {
    Entry& last = m_entries.back();
    UInt64 real = 0;
    if (RegularFileSize(EntryFile(last.key), real)) {
      // Swaps the recorded size for the real one before subtracting it. With a total of 500, a
      // recorded 100 and a real 120, it goes to 520 and then to 400.
      m_total = m_total + real - last.size;
      if (real) RemoveEntryFile(last.key);
      m_total -= real;
    } else {
      // The total is unsigned; the min keeps it from wrapping below zero.
      m_total -= std::min<UInt64>(m_total, last.size);
    }
    m_entries.pop_back();
    evicted = true;
  }
  return evicted;
}

void RecentlyUsedCache::Touch(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(CacheMutex());
  const std::string key = MakeCacheKey(path);
  if (!IsRecordKey(key)) return;  // a path with white space or control bytes is not cached
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    if (it->key == key) {
      m_entries.erase(it);
      // The iterator is invalid after erase, so the loop must end here. The entry is built anew
      // below, without its earlier size or values.
      break;
    }
  Entry e;
  e.key = key;
  m_entries.push_front(e);
  Evict();
  WriteListToDisk();
}

void RecentlyUsedCache::WriteListToDisk() {
  // Written beside the record under a name of its own (created anew, mode
  // 0600, never through a link) and renamed over it: two processes sharing
  // the cache folder never write into each other's list.
  std::string tmp = m_record + ".XXXXXX";
  // mkostemp writes the chosen name into tmp, which the rename and the cleanup then use.
  const int fd = ::mkostemp(&tmp[0], O_CLOEXEC);
  if (fd < 0) Throw("ofs.is_open()", "WriteListToDisk", "Unable to write the record file to disk.");
  std::ostringstream out;
  out << Common::kRecordFileHeaderLine1 << "\n" << Common::kRecordFileHeaderLine2 << "\n" << m_total << "\n";
  for (const Entry& e : m_entries)
    out << e.key << " " << e.values[0] << " " << e.values[1] << " " << e.values[2] << " " << e.size << "\n";
  const std::string text = out.str();
  // A short write counts as failure: the temporary file is removed and the previous record stays
  // in place.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), m_record.c_str()) != 0) {
    ::unlink(tmp.c_str());
    Throw("ofs.is_open()", "WriteListToDisk", "Unable to write the record file to disk.");
  }
}

RecentlyUsedCache& RecentlyUsedCache::GetInstance() {
  std::lock_guard<std::recursive_mutex> lock(CacheMutex());
  if (!Instance()) {
    try {
      // The base folder is read only here, so SetBaseFolder has no effect on an instance that
      // already exists. If construction throws, the pointer stays empty and the next call tries
      // again.
      Instance() = std::make_unique<RecentlyUsedCache>(BaseFolder());
    } catch (const std::exception& e) {
      throw Common::Exception("false", __LINE__, __FILE__, "GetInstance", "Unable to create RecentlyUsedCache Singleton: \n%s",
                              e.what());
    }
  }
  return *Instance();
}

bool RecentlyUsedCache::Exists() {
  std::lock_guard<std::recursive_mutex> lock(CacheMutex());
  return Instance() != nullptr;
}

void RecentlyUsedCache::SetBaseFolder(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> lock(CacheMutex());
  BaseFolder() = folder;
}

// Acts only if an instance exists and the old path is the most recently used entry. The file is
// renamed first, so Touch finds it under its new key. Standard exceptions end here and do not
// reach the code reporting the move.
void RecentlyUsedCache::RenameEntry(const std::string& old_path, const std::string& new_path) {
  try {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    RecentlyUsedCache* cache = Instance().get();
    if (!cache) return;
    const std::string old_key = MakeCacheKey(old_path), new_key = MakeCacheKey(new_path);
    if (cache->m_entries.empty() || cache->m_entries.front().key != old_key || !IsRecordKey(new_key)) return;
    UInt64 size = 0;
    if (RegularFileSize(cache->EntryFile(old_key), size))
      ::rename(cache->EntryFile(old_key).c_str(), cache->EntryFile(new_key).c_str());
    cache->Touch(new_path);
  } catch (const std::exception&) {
  }
}

namespace {

class MoveListener : public SDF::iFileMoveListener {
 public:
  void NotifyFileMoved(const std::string& old_path, const std::string& new_path) override {
    RecentlyUsedCache::RenameEntry(old_path, new_path);
  }
};

}  // namespace

SDF::iFileMoveListener& RecentlyUsedCache::FileMoveListener() {
  // The listener has no state and lives until the program ends, so the returned reference can be
  // kept.
  static MoveListener listener;
  return listener;
}

}  // namespace PDF
}  // namespace zel
