#include "Filters/WholeFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/WholeFile";
}  // namespace

Filter::Ptr WholeFile::Open(const std::string& path, UInt64 window_bytes) {
  // A document must be a file that can be read from start to end and
  // seeked: a named pipe would block the open until some writer comes, and a
  // device such as /dev/zero never ends. Such paths fail here, before they
  // are opened; a path that does not exist fails in the open below.
  struct stat before {};
  ZEL_VERIFY(::stat(path.c_str(), &before) != 0 || S_ISREG(before.st_mode), "Not a regular file: %s", path.c_str());
  auto file = std::make_unique<StdFile>(path, StdFile::e_read_mode, window_bytes);
  struct stat st {};
  if (::stat(file->GetFileName().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<UInt64>(st.st_size) > kMaxBytes)
    return file;
  auto bytes = std::make_shared<Bytes>(static_cast<size_t>(st.st_size));
  size_t got = 0;
  {
    FilterReader reader(*file);
    got = reader.Read(bytes->data.get(), bytes->size);
    // One byte more would mean the file grew while it was read.
    Byte extra = 0;
    if (got == bytes->size && reader.Read(&extra, 1) != 0) got = 0;
  }
  if (got != bytes->size) {
    // The file changed under us: read it as it comes.
    file->Seek(0, e_begin);
    return file;
  }
  return std::make_unique<WholeFile>(std::move(bytes), file->GetFilePath(), window_bytes);
}

WholeFile::WholeFile(std::shared_ptr<const Bytes> bytes, const UString& path, UInt64 window_bytes)
    : BufFilter(true), m_bytes(std::move(bytes)), m_path(path), m_window_bytes(std::max<UInt64>(window_bytes, 1)) {
  Byte* start = m_bytes->data.get();
  SetBuffer(start, 0, 0);
  ResetBuffer();
}

const char* WholeFile::GetName() const { return "WholeFile"; }

void WholeFile::Consume(UInt64 n) {
  m_pos += static_cast<Int64>(n);
  m_remaining -= n;
  BufFilter::Consume(n);
}

void WholeFile::SetStreamLength(UInt64 n) { m_remaining = n; }

void WholeFile::Flush() {}

bool WholeFile::CanSeek() const { return true; }

Int64 WholeFile::Tell() { return m_pos; }

// The bytes are only read; the window type is shared with writable filters.
UInt64 WholeFile::Process() {
  const UInt64 size = m_bytes->size;
  Byte* at = m_bytes->data.get() + std::min<UInt64>(static_cast<UInt64>(m_pos), size);
  mp_buf_begin = at;
  if (m_remaining == 0 || m_pos < 0 || static_cast<UInt64>(m_pos) >= size) {
    mp_buf_end = at;
    m_buf_size = 0;
    return 0;
  }
  const UInt64 n = std::min({m_window_bytes, m_remaining, size - static_cast<UInt64>(m_pos)});
  mp_buf_end = at + n;
  m_buf_size = n;
  return n;
}

void WholeFile::Seek(Int64 offset, SeekOrigin origin) {
  if (origin == e_begin && m_pos <= offset && static_cast<UInt64>(offset - m_pos) < m_avail) {
    // Inside the window: the read limit is not used up by skipping.
    const UInt64 diff = static_cast<UInt64>(offset - m_pos);
    Consume(diff);
    m_remaining += diff;
    m_count = 0;
    return;
  }
  const Int64 size = static_cast<Int64>(m_bytes->size);
  Int64 target = offset;
  if (origin == e_cur) target = m_pos + offset;
  else if (origin == e_end) target = size + offset;
  else if (origin != e_begin) target = -1;
  if (target < 0)
    ZEL_VERIFY_AT(false, __LINE__, kSource, "Seek", "File seek failed. %s, size=%lld, origin=%lld, offset=%lld",
                  m_path.ConvertToUtf8().c_str(), static_cast<long long>(m_avail), static_cast<long long>(origin),
                  static_cast<long long>(offset));
  m_pos = target;
  ResetBuffer();
}

Filter::Ptr WholeFile::CreateInputIterator() {
  auto it = std::make_unique<WholeFile>(m_bytes, m_path, m_window_bytes);
  it->m_remaining = m_remaining;
  it->Seek(Tell(), e_begin);
  return it;
}

const UString& WholeFile::GetFilePath() const { return m_path; }

}  // namespace Filters
}  // namespace zel
