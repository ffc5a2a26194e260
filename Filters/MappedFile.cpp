/*
 * Gives one view of a file its own position and window, and leaves the actual reading to the
 * shared MappingManager. Process fills the window from m_position, and Consume moves that position
 * on, so the window has to be used up before the next Process. Seek only drops the window and sets
 * the position; the next Process does the reading.
 */
#include "Filters/MappedFile.h"

#include <algorithm>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/MappedFile";
}  // namespace

MappedFile::MappedFile(const std::string& path, Int32 open_mode)
    : BufFilter(nullptr, kWindowSize, true),
      m_manager(std::make_shared<MappingManager>(open_mode)),
      m_window(mp_buf_begin),
      m_path(path),
      m_upath(StringRef(path)) {
  m_manager->Init(path);
  m_file_size = m_manager->GetFileSize();
  Seek(0, e_begin);
}

// Takes over what is left of other's stream limit, but not its position.
MappedFile::MappedFile(const MappedFile& other)
    : BufFilter(nullptr, kWindowSize, true),
      m_manager(other.m_manager),
      m_stream_limit(other.m_stream_limit),
      m_window(mp_buf_begin),
      m_file_size(other.m_file_size),
      m_path(other.m_path),
      m_upath(other.m_upath) {
  Seek(0, e_begin);
}

MappedFile::MappedFile(const UString& path, Int32 open_mode)
    : MappedFile(path.ConvertToUtf8(), open_mode) {}

const UString& MappedFile::GetFilePath() const { return m_upath; }

const char* MappedFile::GetName() const { return "MappedFile"; }

void MappedFile::Consume(UInt64 n) {
  m_position += static_cast<Int64>(n);
  // Starts at -1 for no limit and then just gets more negative; Process casts it to unsigned,
  // where it stays far above the window size.
  m_stream_limit -= static_cast<Int64>(n);
  BufFilter::Consume(n);
}

void MappedFile::SetStreamLength(UInt64 n) {
  m_stream_limit = static_cast<Int64>(n);
  m_avail = std::min(m_avail, n);
}

void MappedFile::Flush() {}

bool MappedFile::CanSeek() const { return true; }

Int64 MappedFile::Tell() { return m_position; }

void MappedFile::Seek(Int64 offset, SeekOrigin origin) {
  if (m_file_size == -1) m_file_size = m_manager->GetFileSize();
  Int64 tmp_offset = m_position;
  switch (origin) {
    case e_begin: tmp_offset = offset; break;
    case e_cur: tmp_offset = m_position + offset; break;
    case e_end: tmp_offset = m_file_size + offset; break;
    default: break;  // an unknown origin keeps the position
  }
  const Int64 m_entire_file_size = m_file_size;
  // The end of the file is itself a valid position; a read there returns nothing.
  ZEL_VERIFY_AT(tmp_offset >= 0 && tmp_offset <= static_cast<Int64>(m_entire_file_size), __LINE__,
                kSource, "Seek", "File seek failed");
  m_position = tmp_offset;
  m_avail = 0;
  m_count = 0;
}

Filter::Ptr MappedFile::CreateInputIterator() {
  ZEL_VERIFY_AT(CanSeek() && IsInputFilter(), __LINE__, kSource, "CreateInputIterator", "%s", "");
  return std::make_unique<MappedFile>(*this);
}

UInt64 MappedFile::Process() {
  mp_buf_begin = m_window;
  if (m_stream_limit == 0) return 0;
  // A limit of 20000 allows a window of 16384 bytes and, once that is consumed, one of 3616.
  const UInt64 n = std::min(static_cast<UInt64>(m_stream_limit), kWindowSize);
  return m_manager->ReadAt(m_window, m_position, n);
}

void MappedFile::SetFileSize(Int64 n) {
  m_manager->SetFileSize(n);
  m_file_size = n;
}

void MappedFile::ReleaseMappings() { m_manager->CloseMappings(); }

}  // namespace Filters
}  // namespace zel
