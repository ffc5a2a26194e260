#include "Filters/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

#include "Common/Exception.h"
#include "Common/XorShift128.h"
#include "Filters/GZIPEncode.h"

namespace zel {
namespace Filters {

namespace {

constexpr const char* kSource = "Filters/AtomicFileWriter";

// One generator per thread, seeded once from the clock, the process and
// the thread, so that processes started in the same instant draw apart.
Common::XorShift128& NameGenerator() {
  thread_local Common::XorShift128 generator = [] {
    const UInt64 clock = static_cast<UInt64>(std::chrono::steady_clock::now().time_since_epoch().count());
    const UInt64 thread = std::hash<std::thread::id>()(std::this_thread::get_id());
    const UInt32 seed = static_cast<UInt32>(clock ^ (clock >> 32)) ^
                        (static_cast<UInt32>(::getpid()) * 0x9E3779B1u) ^ static_cast<UInt32>(thread ^ (thread >> 32));
    return Common::XorShift128(seed);
  }();
  return generator;
}

// The extension of the path's file name, dot included; empty without one.
std::string ExtensionOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name) return std::string();
  return path.substr(dot);
}

}  // namespace

int CreateUniqueSibling(const std::string& target, std::string& temp_path) noexcept {
  try {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string extension = ExtensionOf(target);
    Common::XorShift128& generator = NameGenerator();
    for (int attempt = 0; attempt < AtomicFileWriter::kMaxNameTries; ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "%x%x%x", generator.Next(), generator.Next(), generator.Next());
      std::string candidate = folder + name + extension;
      int fd;
      do {
        fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      } while (fd < 0 && errno == EINTR);
      if (fd >= 0) {
        temp_path = std::move(candidate);
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
  } catch (const std::exception&) {
    errno = ENOMEM;
  }
  return -1;
}

AtomicFileWriter::AtomicFileWriter(std::string target, bool gzip, Placement placement)
    : m_target(std::move(target)), m_gzip(gzip), m_placement(placement) {}

AtomicFileWriter::~AtomicFileWriter() {
  if (!IsOpen()) return;
  if (std::uncaught_exceptions() > 0) {
    Discard();
    return;
  }
  try {
    Close();
  } catch (...) {
    Discard();
  }
}

void AtomicFileWriter::Open() {
  int fd = -1;
  m_in_place = false;
  if (m_placement == e_create_when_free) {
    do {
      fd = ::open(m_target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
      // Without its identity the file could not be told from one that
      // replaced it later: it goes, and the temporary road is taken.
      ::unlink(m_target.c_str());
      ::close(fd);
      fd = -1;
    }
    if (fd >= 0) {
      m_in_place = true;
      m_device = static_cast<UInt64>(st.st_dev);
      m_inode = static_cast<UInt64>(st.st_ino);
      try {
        m_temp = m_target;
      } catch (...) {
        ::unlink(m_target.c_str());
        ::close(fd);
        m_in_place = false;
        throw;
      }
    }
    // Any failure (a name taken, a missing folder) goes the temporary
    // road, which replaces what is there or reports the failure.
  }
  if (fd < 0) fd = CreateUniqueSibling(m_target, m_temp);
  if (fd < 0) {
    const int err = errno;
    ZEL_VERIFY_AT(false, __LINE__, kSource, "Open", "%s: %s", std::strerror(err), m_target.c_str());
  }
  m_stream = ::fdopen(fd, "w+b");
  if (!m_stream) {
    const int err = errno;
    ::close(fd);
    RemoveOwnFile();
    ZEL_VERIFY_AT(false, __LINE__, kSource, "Open", "%s: %s", std::strerror(err), m_target.c_str());
  }
  // The file filter buffers the bytes itself; a second buffer in the C
  // stream would only copy them again (and cost a status call per file).
  std::setvbuf(m_stream, nullptr, _IONBF, 0);
  try {
    auto file = std::make_unique<StdFile>(m_stream, m_temp, StdFile::e_write_mode, kBufferBytes);
    mp_file = file.get();
    mp_sink = std::move(file);
    if (m_gzip) mp_sink = std::make_unique<GZIPEncode>(std::move(mp_sink));
  } catch (...) {
    Discard();
    throw;
  }
}

Filter& AtomicFileWriter::Sink() {
  if (!IsOpen()) Open();
  return *mp_sink;
}

StdFile& AtomicFileWriter::File() {
  if (!IsOpen()) Open();
  return *mp_file;
}

void AtomicFileWriter::CloseStream(bool* ok) noexcept {
  mp_sink.reset();
  mp_file = nullptr;
  if (!m_stream) return;
  const bool flushed = std::fflush(m_stream) == 0 && !std::ferror(m_stream);
  const bool closed = std::fclose(m_stream) == 0;
  m_stream = nullptr;
  if (ok) *ok = flushed && closed;
}

bool AtomicFileWriter::Close() {
  if (!IsOpen()) return false;
  try {
    // A gzip encoder writes its trailer when it finishes.
    if (auto* gzip = dynamic_cast<GZIPEncode*>(mp_sink.get())) gzip->Finish();
    mp_file->Flush();
  } catch (...) {
    Discard();
    throw;
  }
  bool written = true;
  CloseStream(&written);
  if (!written) {
    RemoveOwnFile();
    ZEL_VERIFY_AT(false, __LINE__, kSource, "Close", "Error writing to the file %s", m_target.c_str());
  }
  if (m_in_place) return true;
  // The file it replaces goes first: renaming onto an existing file makes
  // ext4 write the new one out at once (to keep a replaced file safe across
  // a crash), system time a re-run into a full folder pays per file. A link
  // at the target is removed, not followed; what cannot be removed (a
  // folder) stays, and the rename then fails.
  ::unlink(m_target.c_str());
  if (std::rename(m_temp.c_str(), m_target.c_str()) == 0) return true;
  ::unlink(m_temp.c_str());
  return false;
}

void AtomicFileWriter::Discard() noexcept {
  const bool was_open = IsOpen();
  CloseStream(nullptr);
  if (was_open) RemoveOwnFile();
}

void AtomicFileWriter::RemoveOwnFile() noexcept {
  if (m_in_place) {
    // Another writer may have renamed a whole file of its own onto the
    // name since: that one stays.
    struct stat st;
    if (::lstat(m_temp.c_str(), &st) != 0 || static_cast<UInt64>(st.st_dev) != m_device ||
        static_cast<UInt64>(st.st_ino) != m_inode)
      return;
  }
  ::unlink(m_temp.c_str());
}

}  // namespace Filters
}  // namespace zel
