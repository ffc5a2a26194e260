/*
 * Parks a stream in a file through a write filter that the first Store opens and OpenForReading
 * closes. Whether that filter is set is the only record of a round in progress: it decides if
 * Store truncates or appends, and if a reader is given.
 */
#include "Filters/DiskFilterStorage.h"

#include <string>

#include "Common/FilePath.h"
#include "Common/FileSystem.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/StdFile.h"

namespace zel {
namespace Filters {

iFilterStore::~iFilterStore() = default;

DiskFilterStorage::DiskFilterStorage(const UString& path) {
  std::string text = path.ConvertToUtf8();
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  m_path.Assign(StringRef(text));
}

DiskFilterStorage::~DiskFilterStorage() {
  try {
    CloseWriteFilter();
  } catch (...) {
    // A destructor must not throw; the bytes were flushed after each Store.
  }
}

void DiskFilterStorage::CloseWriteFilter() {
  if (!m_write_filter) return;
  // Unset first, so that a failed flush does not leave a half-closed file.
  Filter::Ptr f = std::move(m_write_filter);
  f->Flush();
}

bool DiskFilterStorage::SetUpWriteFilter() {
  if (m_write_filter) return true;
  if (m_path.empty()) return false;
  const StringRef folder = Common::GetDirName(m_path.View());
  if (!Common::CreateDirectories(folder)) return false;
  const std::string path = m_path.View().ToStdString();
  {
    // Append mode alone would keep the bytes of an earlier round, so the file is cut to zero here
    // and closed by the end of this block before it is opened again.
    StdFile fresh(path, StdFile::e_write_mode, kFileBufferSize);
    fresh.Truncate(0);
  }
  m_write_filter = std::make_unique<StdFile>(path, StdFile::e_append_mode, kFileBufferSize);
  return true;
}

UInt64 DiskFilterStorage::Store(Filter& source) {
  if (!SetUpWriteFilter()) return 0;
  FilterWriter writer(*m_write_filter);
  FilterReader reader(source);
  const UInt64 n = writer.WriteFilter(reader);
  writer.Flush();
  return n;
}

Filter::Ptr DiskFilterStorage::OpenForReading() {
  if (!m_write_filter) return nullptr;
  // Buffered bytes must reach the file before the reader opens it. The next Store truncates this
  // same path, so finish reading first.
  CloseWriteFilter();
  return std::make_unique<StdFile>(m_path.View().ToStdString(), StdFile::e_read_mode, kFileBufferSize);
}

}  // namespace Filters
}  // namespace zel
