/*
 * Moves bytes between a filter's buffer and a C stream, and builds the whole-file load and save
 * helpers on top of that. Process refills the buffer through DataRead or drains it through
 * DataWrite, while WriteThrough sends data to the file right behind the pending bytes. Two
 * positions are kept: m_pos follows the bytes consumed or produced through the filter, m_write_pos
 * is where the next drained byte lands. Several views may share one stream, so a transfer first
 * brings the stream to the place it needs. Pending output has to be flushed before the filter is
 * destroyed.
 */
#include "Filters/StdFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "Common/Exception.h"
#include "Common/StringHelpers.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"

// 64-bit positioning whatever the build's off_t.
#define ZEL_SEEK(stream, offset, origin) fseeko64((stream), (offset), (origin))
#define ZEL_TELL(stream) ftello64(stream)

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/StdFile";

// Throws with a condition text that names the check as the callers know it.
[[noreturn]] void Fail(const char* condition, Int32 line, const char* function,
                       const char* message) {
  // The message goes through "%s", so a percent sign in it is printed as text and not taken as a
  // format.
  throw Common::Exception(condition, line, kSource, function, "%s", message);
}

// Modes with a plus can both read and write on one stream, which SetReadMode relies on. Anything
// not listed opens for reading.
const char* ModeText(Int32 mode) {
  switch (mode) {
    case StdFile::e_write_mode: return "w+b";
    case StdFile::e_append_mode: return "a+b";
    case StdFile::e_rw_mode: return "r+b";
    default: return "rb";
  }
}
}  // namespace

OwnedFileStream::~OwnedFileStream() {
  // The holder may be empty, and fclose must not be given a null stream.
  if (m_stream != nullptr) std::fclose(m_stream);
}

// m_stream_open_mode tells the current direction (0 is reading), while m_original_stream_open_mode
// keeps the mode of the opening, so that SetReadMode can go back to it.
StdFile::StdFile(const char* fname, OpenMode mode, UInt64 buf_size)
    : BufFilter(nullptr, buf_size, mode == e_read_mode),
      m_opened_by_name(true),
      m_stream_open_mode(mode == e_read_mode ? 0 : mode),
      m_original_stream_open_mode(mode) {
  InitL(fname);
}

// m_owner stays empty, so destroying the filter leaves the stream open. Both positions start at 0
// wherever the stream stands, so the first transfer goes to byte 0 unless the mode is append.
StdFile::StdFile(std::FILE* stream, const UString& name, OpenMode mode, UInt64 buf_size)
    : BufFilter(nullptr, buf_size, mode == e_read_mode),
      m_stream(stream),
      m_stream_open_mode(mode == e_read_mode ? 0 : mode),
      m_original_stream_open_mode(mode),
      m_fname(name),
      m_fname_utf8(name.ConvertToUtf8()) {}

StdFile::StdFile(std::FILE* stream, const std::string& name, OpenMode mode, UInt64 buf_size)
    : BufFilter(nullptr, buf_size, mode == e_read_mode),
      m_stream(stream),
      m_stream_open_mode(mode == e_read_mode ? 0 : mode),
      m_original_stream_open_mode(mode),
      m_fname(Common::FileNameText(name)),
      m_fname_utf8(name) {}

// Shares the stream and its owner, but neither the position nor the buffered bytes: the copy
// starts at 0, and CreateInputIterator then seeks it. The read limit is copied as it stands and
// counts down separately from there.
StdFile::StdFile(const StdFile& other)
    : BufFilter(nullptr, other.m_buf_size, other.m_is_input),
      m_stream(other.m_stream),
      m_owner(other.m_owner),
      m_remaining(other.m_remaining),
      m_stream_open_mode(other.m_stream_open_mode),
      m_original_stream_open_mode(other.m_original_stream_open_mode),
      m_fname(other.m_fname),
      m_fname_utf8(other.m_fname_utf8) {}

// A stream opened by name closes when the last filter sharing m_owner lets go of it.
StdFile::~StdFile() {
  m_stream = nullptr;
  m_owner.reset();
}

void StdFile::InitL(const char* fname) {
  if (fname == nullptr || fname[0] == 0)
    Fail("!fname.empty() && fname[0] != 0", __LINE__, "InitL", "Filename was not specified");
  std::string name = fname;
  try {
    // Made absolute now, because CreateInputIterator may open the name again after the current
    // folder has changed.
    name = boost::filesystem::absolute(boost::filesystem::path(name)).string();
  } catch (...) {
    // Keep the name as given.
  }
  m_fname_utf8 = name;
  m_fname = Common::FileNameText(name);

  std::FILE* stream = fopen64(m_fname_utf8.c_str(), ModeText(m_original_stream_open_mode));
  // Saved at once, since the calls below may change errno before the message is made.
  const int err = errno;
  if (stream != nullptr) {
    // Should the shared owner fail to allocate, the holder closes the stream.
    auto holder = std::make_unique<OwnedFileStream>(stream);
    m_owner = std::shared_ptr<OwnedFileStream>(std::move(holder));
  }
  m_stream = stream;

  // Appending starts at the end of the file: with 300 bytes present, m_pos, m_write_pos and the
  // count all begin at 300.
  if (m_original_stream_open_mode == e_append_mode) {
    ZEL_VERIFY_AT(m_stream != NULL, __LINE__, kSource, "InitL", "%s", std::strerror(err));
    ZEL_VERIFY_AT(ZEL_SEEK(m_stream, 0, SEEK_END) == 0, __LINE__, kSource, "InitL",
                  "Seek operation failed in append mode");
    m_pos = ZEL_TELL(m_stream);
    m_write_pos = m_pos;
    SetCount(static_cast<UInt64>(m_pos));
  } else {
    ZEL_VERIFY_AT(m_stream != NULL, __LINE__, kSource, "InitL", "%s: %s", std::strerror(err),
                  m_fname_utf8.c_str());
  }
}

const char* StdFile::GetName() const { return "StdFile"; }

void StdFile::Consume(UInt64 n) {
  m_pos += static_cast<Int64>(n);
  // Only DataRead obeys this limit. It starts at the largest UInt64, which amounts to no limit
  // until SetStreamLength is called.
  m_remaining -= n;
  BufFilter::Consume(n);
}

void StdFile::SetStreamLength(UInt64 n) { m_remaining = n; }

bool StdFile::CanSeek() const { return true; }

Int64 StdFile::Tell() { return m_pos; }

bool StdFile::CanSetReadMode() const {
  return m_original_stream_open_mode == e_append_mode ||
         m_original_stream_open_mode == e_rw_mode;
}

UInt64 StdFile::Process() { return m_is_input ? DataRead() : DataWrite(); }

// Returns 0 at the limit or at the end of the file. With a 4096-byte buffer and 100 bytes
// remaining it asks for 100. m_pos is not moved here; Consume does that as the bytes are used.
UInt64 StdFile::DataRead() {
  if (m_remaining == 0) return 0;
  if (ZEL_TELL(m_stream) != m_pos) {
    // Another view of the shared stream moved it.
    ZEL_VERIFY_AT(ZEL_SEEK(m_stream, m_pos, e_begin) == 0, __LINE__, kSource, "DataRead",
                  "Oparation file seek failed");
  }
  const UInt64 want = std::min(m_buf_size, m_remaining);
  if (want == 0) return 0;
  return std::fread(mp_buf_begin, 1, static_cast<std::size_t>(want), m_stream);
}

// m_pos is left alone, since it counts bytes when they are produced, not when they are drained.
// m_avail is not updated either, so WriteThrough and Flush call RestartOutputWindow afterwards.
UInt64 StdFile::DataWrite() {
  WriteOut(mp_buf_begin, static_cast<std::size_t>(mp_cur - mp_buf_begin));
  // The emptied buffer is free again.
  mp_cur = mp_buf_begin;
  return m_buf_size;
}

void StdFile::WriteThrough(const Byte* data, UInt64 n) {
  ZEL_VERIFY_AT(!m_is_input, __LINE__, kSource, "WriteThrough", "The file is not open for writing");
  ZEL_VERIFY_AT(n <= static_cast<UInt64>(~std::size_t(0)), __LINE__, kSource, "WriteThrough", "Error writing to the file");
  // Pending bytes go first to keep the order. With m_write_pos 100 and 20 bytes pending (m_pos
  // 120), those land at 100 to 119 and 1000 bytes of `data` at 120 to 1119, leaving both positions
  // at 1120.
  DataWrite();
  RestartOutputWindow();
  if (n == 0) return;
  WriteOut(data, static_cast<std::size_t>(n));
  // These bytes bypass Consume, so position, limit and count are moved by hand.
  m_pos += static_cast<Int64>(n);
  m_remaining -= n;
  SetCount(Count() + n);
}

void StdFile::WriteOut(const Byte* data, std::size_t bytes_to_write) {
  // Nothing to write needs no position either (a flush of an empty buffer
  // then costs no system call).
  if (bytes_to_write == 0) return;
  if (m_original_stream_open_mode == e_append_mode && m_stream_open_mode != 0) {
    ZEL_SEEK(m_stream, 0, SEEK_END);
  } else if (ZEL_TELL(m_stream) != m_write_pos) {
    ZEL_VERIFY_AT(ZEL_SEEK(m_stream, m_write_pos, e_begin) == 0, __LINE__, kSource, "DataWrite",
                  "Operation file seek failed");
  }
  const std::size_t count_bytes = std::fwrite(data, 1, bytes_to_write, m_stream);
  // Advanced by what was really written and before the check, so a short write still leaves
  // m_write_pos behind the last byte written.
  m_write_pos += static_cast<Int64>(count_bytes);
  ZEL_VERIFY_AT(count_bytes == bytes_to_write, __LINE__, kSource, "DataWrite",
                "Error writing to the file");
}

void StdFile::RestartOutputWindow() noexcept {
  mp_cur = mp_buf_begin;
  m_avail = m_buf_size;
}

void StdFile::Flush() {
  if (m_is_input) return;
  DataWrite();
  std::fflush(m_stream);
  RestartOutputWindow();
}

void StdFile::Seek(Int64 offset, SeekOrigin origin) {
  // With m_pos 1000 and m_avail 50, offsets 1000 to 1049 stay in the window, while 1050 or 999
  // goes to the file. Testing m_pos <= offset first keeps the unsigned difference from wrapping.
  if (m_stream_open_mode == 0 && origin == e_begin && m_pos <= offset &&
      static_cast<UInt64>(offset - m_pos) < m_avail) {
    // Inside the buffered window: no system call, and the read limit is not
    // used up by skipping.
    const UInt64 diff = static_cast<UInt64>(offset - m_pos);
    Consume(diff);
    m_remaining += diff;
    m_count = 0;
    m_write_pos = m_pos;
    return;
  }
  // Pending output is written before the position moves, so it is not lost.
  if (!m_is_input && mp_cur != mp_buf_begin) DataWrite();
  // The stream runs ahead of the logical position by what is buffered, so a
  // relative seek is made absolute first.
  Int64 c_offset = offset;
  // The origin reaches fseeko64 unchanged, so the SeekOrigin values have to equal the SEEK_
  // constants.
  int c_origin = origin;
  if (origin == e_cur) {
    // After using 100 bytes of a first 4096-byte refill, the stream stands at 4096; an offset of
    // 10 has to lead to 110, not 4106.
    c_offset = m_pos + offset;
    c_origin = SEEK_SET;
  }
  if (ZEL_SEEK(m_stream, c_offset, c_origin) != 0) {
    std::clearerr(m_stream);
    ZEL_VERIFY_AT(false, __LINE__, kSource, "Seek",
                  "File seek failed. %s, size=%lld, origin=%lld, offset=%lld", m_fname_utf8.c_str(),
                  static_cast<long long>(m_avail), static_cast<long long>(origin),
                  static_cast<long long>(offset));
  }
  // Asked from the stream, because the result of a seek from the end is not known beforehand.
  m_pos = ZEL_TELL(m_stream);
  ResetBuffer();
  m_write_pos = m_pos;
}

UInt64 StdFile::Truncate(UInt64 new_size) {
  ZEL_VERIFY_AT(!m_is_input, __LINE__, kSource, "Truncate", "Cannot truncate a read-only filter");
  // ftruncate64 works on the descriptor, below both the filter's buffer and the stream's. Bytes
  // still pending there could lengthen the file again when written later.
  Flush();
  (void)ftruncate64(fileno(m_stream), static_cast<off64_t>(new_size));
  const Int64 pos = Tell();
  Seek(0, e_end);
  const Int64 size = Tell();
  // Keeps the position where it still exists: when 500 bytes are cut to 200, position 350 becomes
  // 200 and position 50 stays.
  Seek(std::min(pos, size), e_begin);
  return static_cast<UInt64>(size);
}

void StdFile::SetReadMode(bool reading) {
  if (reading != m_is_input) {
    ZEL_VERIFY_AT(m_original_stream_open_mode == e_rw_mode ||
                      m_original_stream_open_mode == e_append_mode,
                  __LINE__, kSource, "SetReadMode",
                  "This file stream cannot switch read/write modes");
    m_is_input = reading;
    m_stream_open_mode = reading ? 0 : m_original_stream_open_mode;
  }
  // Output that was not flushed is dropped; the next read or write seeks
  // back to its own position.
  ResetBuffer();
  std::clearerr(m_stream);
  // C asks for a flush or a reposition when one stream changes between writing and reading; this
  // and the rewind provide it.
  std::fflush(m_stream);
  std::rewind(m_stream);
}

// A reading file gives a view on the same stream. An output file is opened again by name, so the
// label of a wrapped stream must then be a path that opens. Nothing is flushed here: that reader
// sees only what has reached the file.
Filter::Ptr StdFile::CreateInputIterator() {
  std::unique_ptr<StdFile> it;
  if (m_is_input) {
    it = std::make_unique<StdFile>(*this);
  } else {
    if (m_fname.Empty())
      Fail("!m_fname.Empty()", __LINE__, "CreateInputIterator",
           "CreateInputIterator is not supported by this filter");
    it = std::make_unique<StdFile>(m_fname_utf8.c_str(), e_read_mode, m_buf_size);
  }
  it->Seek(Tell(), e_begin);
  return it;
}

const UString& StdFile::GetFilePath() const { return m_fname; }

void FileIntoBufferChecked(const UString& fname, AlignedBuffer& buffer) {
  FileIntoBufferChecked(fname.ConvertToUtf8().c_str(), buffer);
}

bool TryFileIntoBuffer(const UString& fname, AlignedBuffer& buffer) noexcept {
  // Converting the name may throw as well, and an exception leaving a noexcept function would end
  // the program.
  try {
    return TryFileIntoBuffer(fname.ConvertToUtf8().c_str(), buffer);
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteBufferToFile(const UString& fname, StringRef bytes) noexcept {
  try {
    return WriteBufferToFile(fname.ConvertToUtf8().c_str(), bytes);
  } catch (const std::exception&) {
    return false;
  }
}

void FileIntoBufferChecked(const char* fname, AlignedBuffer& buffer) {
  bool exists = false;
  try {
    exists = fname != nullptr && boost::filesystem::exists(boost::filesystem::path(fname));
  } catch (const boost::filesystem::filesystem_error&) {
    // A path that cannot be examined is reported as missing.
    exists = false;
  }
  if (!exists)
    Fail("boost::filesystem::exists(ConvertUStringToPath(filename))", __LINE__,
         "FileIntoBufferChecked", "file does not exist");

  StdFile file(fname, StdFile::e_read_mode, 16384);
  file.Seek(0, e_end);
  const Int64 file_size = file.Tell();
  file.Seek(0, e_begin);
  // Buffers have 32-bit sizes: refuse a file that would not fit rather than
  // read a truncated count of it.
  ZEL_VERIFY_AT(file_size >= 0 && file_size <= static_cast<Int64>(kMaxBufferBytes), __LINE__,
                kSource, "FileIntoBufferChecked", "file is too large to read into a buffer: %lld",
                static_cast<long long>(file_size));

  // Filled apart from `buffer` and swapped in last, so a failed read leaves the caller's bytes as
  // they were.
  AlignedBuffer fresh;
  fresh.Allocate(static_cast<UInt32>(file_size));
  FilterReader reader(file);
  const std::size_t read = file_size != 0 ? reader.Read(fresh.Data(), static_cast<std::size_t>(file_size)) : 0;
  if (read != static_cast<std::size_t>(file_size))
    Fail("read == file_size", __LINE__, "FileIntoBufferChecked",
         "read in an unexpected number of bytes");
  buffer.Swap(fresh);
}

bool TryFileIntoBuffer(const char* fname, AlignedBuffer& buffer) noexcept {
  try {
    FileIntoBufferChecked(fname, buffer);
    return true;
  } catch (const Common::Exception&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteBufferToFile(const char* fname, StringRef bytes) noexcept {
  try {
    StdFile file(fname, StdFile::e_write_mode, 65536);
    FilterWriter writer(file);
    const std::size_t written = writer.WriteBytes(bytes);
    // Commit hands the writer's bytes to the file filter, and the chain flush then drains that
    // filter. Both must happen while `file` still exists.
    writer.Commit();
    FlushFilterChain(file);
    return written == bytes.size();
  } catch (const Common::Exception&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Filters
}  // namespace zel
