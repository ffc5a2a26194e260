// A process-wide cache of files, one per document, in a private folder
// with a record file listing the entries from most to least recently used.
// It bounds itself by bytes, by entries and by a share of the free disk
// space, evicting from the least recently used end, and holds an exclusive
// lock on a file beside its folder for its whole life, so two processes
// never share a folder: a second one waits. Nothing in the converter makes
// it, so parallel runs never wait on each other.
//
// Entry files are named by the document's file key (its flat path, or the
// 16-digit hash of a long one; a path with white space or control bytes is
// not cached), the folder must be this user's (mode 0700, no link), and only regular files
// directly inside it are ever deleted.
#pragma once

#include <list>
#include <mutex>
#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class iFileMoveListener;
}
namespace PDF {

class RecentlyUsedCache {
 public:
  struct Entry {
    std::string key;
    UInt32 values[3] = {0, 0, 0};
    UInt32 size = 0;
  };

  static constexpr UInt32 kMaxEntries = 25;
  static constexpr Int64 kByteLimit = 157286400;
  static constexpr double kMaxDiskShare = 0.05;

  // The process-wide cache, made on first use.
  static RecentlyUsedCache& GetInstance();
  // Carries the entry of `old_path` over to `new_path`; nothing when the
  // cache was never made. Never throws.
  static void RenameEntry(const std::string& old_path, const std::string& new_path);
  static bool Exists();
  // The document's file-move hook into RenameEntry; the library installs it
  // at start-up.
  static SDF::iFileMoveListener& FileMoveListener();
  // The folder below which the cache is made (default: the temporary folder).
  static void SetBaseFolder(const std::string& folder);

  // The file key of a document path: its canonical (else absolute) form
  // with the file-name specials folded to '_', or the 16-digit hash of that
  // when it is longer than 100 units.
  static std::string MakeCacheKey(const std::string& path);

  void Touch(const std::string& path);
  void WriteListToDisk();
  const std::list<Entry>& GetEntries() const noexcept { return m_entries; }
  const std::string& GetFolder() const noexcept { return m_folder; }
  std::string EntryFile(const std::string& key) const;
  UInt64 GetTotalSize() const noexcept { return m_total; }

  // Made by GetInstance; public for tests that point it at a folder.
  explicit RecentlyUsedCache(const std::string& base_folder);
  ~RecentlyUsedCache();
  RecentlyUsedCache(const RecentlyUsedCache&) = delete;
  RecentlyUsedCache& operator=(const RecentlyUsedCache&) = delete;

 private:
  void ReadRecord();
  void Reconcile();
  bool Evict();
  bool OverLimits() const;
  // Deletes a regular file directly inside the folder; links and others stay.
  void RemoveEntryFile(const std::string& key);

  std::string m_folder;
  std::string m_record;
  std::string m_lock_path;
  std::list<Entry> m_entries;
  UInt32 m_max_entries = kMaxEntries;
  Int64 m_byte_limit = kByteLimit;
  double m_max_disk_share = kMaxDiskShare;
  std::string m_extension = ".png";
  int m_lock_fd = -1;
  UInt64 m_total = 0;
};

}  // namespace PDF
}  // namespace zel
