#include "Common/ProcessIdentity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Common/FormatArg.h"
#include "Common/StringPrintf.h"

namespace zel {
namespace Common {
namespace {

struct ProcessRecord {
  Int64 start_time;
  Int32 pid;
  std::string tag;

  ProcessRecord()
      : start_time(0), pid(static_cast<Int32>(::getpid())) {
    start_time = static_cast<Int64>(std::time(nullptr));
    const FormatArg id(pid);
    const FormatArg dash(StringRef("-"), &id);
    const FormatArg time(static_cast<UInt64>(start_time), &dash);
    tag = FormatToStdString(time);
  }
};

const ProcessRecord& Record() {
  static const ProcessRecord record;
  return record;
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

// Fields after the command field, which ends at the last ')': the state
// (field 3) through the interval timer value (field 21) come before the
// start time (field 22).
constexpr int kFieldsBeforeStartTime = 19;

}  // namespace

Int32 GetProcessId() { return Record().pid; }

Int64 GetProcessStartTime() { return Record().start_time; }

const char* GetProcessTag() { return Record().tag.c_str(); }

UInt64 ReadProcessStartTicks(Int32 pid) {
  const std::string path = StringPrintf("/proc/%d/stat", pid);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return 0;

  // The command name is at most 16 bytes; the whole line fits easily.
  char buf[4096];
  size_t used = 0;
  while (used < sizeof(buf) - 1) {
    const ssize_t n = ::read(fd.Get(), buf + used, sizeof(buf) - 1 - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  buf[used] = '\0';

  // The command name may hold blanks and ')' itself, so the fields that
  // follow it are found after the last ')'.
  const char* close_paren = std::strrchr(buf, ')');
  if (close_paren == nullptr) return 0;
  const char* p = close_paren + 1;
  for (int field = 0; field < kFieldsBeforeStartTime; ++field) {
    while (*p == ' ') ++p;
    if (*p == '\0' || *p == '\n') return 0;
    while (*p != ' ' && *p != '\0' && *p != '\n') ++p;
  }
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long ticks = std::strtoull(p, &end, 10);
  if (errno != 0 || end == p) return 0;
  return static_cast<UInt64>(ticks);
}

bool IsProcessAlive(Int32 pid) { return ReadProcessStartTicks(pid) != 0; }

}  // namespace Common
}  // namespace zel
