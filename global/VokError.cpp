/*
 * Keeps the last error of each thread, wraps malloc so that a failed allocation lands in that
 * record, and writes the log and trace files. The error record and text buffers are per thread,
 * while the VOKGlobal record and the failure countdown are shared by the whole process. vokLog has
 * TruncateLog shorten an oversized file before it adds a line. vokSetTrace only notes the path,
 * and vokTrace opens the file when it has a line to write.
 */
#include "global/VokError.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "global/VokFile.h"

namespace zel {
namespace {

// The error record and the text buffers belong to the calling thread: the
// library runs the engine's helpers on several threads.
thread_local VOKError t_error;
// vokLog returns this buffer, so its text lasts until the thread's next vokLog call.
thread_local char t_log_text[2048];
thread_local char t_debug_text[2000];

VOKGlobal g_vok;
// 0 means off; n makes the nth vokMalloc call of nonzero size from now fail.
UInt32 g_fail_countdown = 0;

// For these codes vokSetError adds the current working folder to the message.
bool AppendsWorkingFolder(UInt32 code) { return code == 5 || code == 11 || code == 16 || code == 22; }

// Cuts the log file back to at most limit - margin bytes, starting after a
// line feed; false when the copy cannot be made or no line feed follows.
bool TruncateLog(VOKLog* log) {
  // With limit 1000 and margin 200, keep is 800. A file of 1100 bytes is then searched for a line
  // feed from offset 300, and what follows that line feed is kept.
  const Int64 keep = log->limit - log->margin;
  const Int64 size = static_cast<Int64>(vokFileSize(log->path));
  if (keep > size) return true;
  // The stream is closed before the file is rewritten and reopened for appending below, whether or
  // not the cut worked.
  if (log->file) {
    std::fclose(log->file);
    log->file = nullptr;
  }
  bool ok = false;
  char* copy = static_cast<char*>(vokMalloc(static_cast<std::size_t>(size) + 1, "space for truncation store"));
  if (copy) {
    std::size_t got = 0;
    if (std::FILE* in = vokFOpen(log->path, "rb")) {
      got = std::fread(copy, 1, static_cast<std::size_t>(size), in);
      std::fclose(in);
    }
    copy[got] = 0;
    const Int64 from = size - keep < 0 ? 0 : size - keep;
    // A short read can leave got at or below from; the search is then skipped, as it would start
    // beyond the bytes read.
    const char* lf = static_cast<Int64>(got) > from
                         ? static_cast<const char*>(std::memchr(copy + from, '\n', got - static_cast<std::size_t>(from)))
                         : nullptr;
    if (lf) {
      if (std::FILE* out = vokFOpen(log->path, "wb")) {
        // Counts what follows the line feed. If that was the last byte, rest is 0 and the file
        // ends up empty.
        const std::size_t rest = got - static_cast<std::size_t>(lf + 1 - copy);
        if (rest) std::fwrite(lf + 1, 1, rest, out);
        std::fclose(out);
        ok = true;
      }
    }
    std::free(copy);
  }
  log->file = vokFOpen(log->path, "a+");
  return ok;
}

}  // namespace

VOKGlobal& vokGlobal() { return g_vok; }

void vokSetAllocFailCountdown(UInt32 n) { g_fail_countdown = n; }

// A size of 0 gives null without recording an error, so null alone does not prove that memory ran
// out. The result is released with free.
void* vokMalloc(std::size_t size, const char* tag) {
  if (size == 0) return nullptr;
  void* p = nullptr;
  // The countdown reaches 0 on one call only, and 0 switches it off, so a single allocation fails
  // and later ones go through.
  if (g_fail_countdown > 0 && --g_fail_countdown == 0) {
    p = nullptr;
  } else {
    p = std::malloc(size);
  }
  if (!p) vokSetError(__FILE__, __LINE__, kVokErrNoMemory, "%s", tag ? tag : "");
  return p;
}

// Replaces the thread's whole record. The old text is cleared before formatting, so passing
// vokGetErrorText() as an argument would lose it.
void vokSetError(const char* file, int line, UInt32 code, const char* format, ...) {
  (void)file;
  (void)line;
  VOKError& e = t_error;
  e.message[0] = 0;
  if (format) {
    // 1023 bytes of room hold 1022 characters and the terminator.
    va_list args;
    va_start(args, format);
    std::vsnprintf(e.message, 1023, format, args);
    va_end(args);
  }
  if (AppendsWorkingFolder(code)) {
    char cwd[512];
    if (getcwd(cwd, sizeof cwd)) {
      const std::size_t used = std::strlen(e.message);
      // The 10 covers the eight bytes of " [CWD:", "]" and the terminator, with two to spare. A
      // folder that does not fit is left out whole rather than cut.
      if (used + std::strlen(cwd) + 10 <= 1023)
        std::snprintf(e.message + used, sizeof e.message - used, " [CWD:%s]", cwd);
    }
  }
  e.code = code;
  e.time = static_cast<UInt32>(std::time(nullptr));
}

UInt32 vokClearError() {
  // Only the code is reset; the message and time of the last error stay readable.
  t_error.code = 0;
  return 0;
}

UInt32 vokGetError() { return t_error.code; }
const char* vokGetErrorText() { return t_error.message; }
UInt32 vokGetErrorTime() { return t_error.time; }

char* vokDebugTextBuffer() { return t_debug_text; }

// With a null log it only formats and returns the text. Null comes back when an oversized file
// could not be shortened, and the line is then not written.
const char* vokLog(VOKLog* log, const char* format, ...) {
  t_log_text[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(t_log_text, sizeof t_log_text, format, args);
    va_end(args);
  }
  if (!log) return t_log_text;

  // The size is checked before writing, so the last line may carry the file past the limit until
  // the next call.
  if (log->path && static_cast<Int64>(vokFileSize(log->path)) > log->limit) {
    if (!TruncateLog(log)) return nullptr;
  }
  if (!log->file) return t_log_text;
  char date[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(date, sizeof date, "%c", &local);
  if (log->stamp) std::fprintf(log->file, "%s: ", date);
  std::fprintf(log->file, "%s\n", t_log_text);
  std::fflush(log->file);
  return t_log_text;
}

// Frees the path and the log record as well, so both must come from malloc and the pointer is dead
// afterwards.
void vokLogClose(VOKLog* log) {
  if (!log) return;
  std::free(log->path);
  if (log->file) std::fclose(log->file);
  std::free(log);
}

// A null file clears the calling thread's error code.
void vokFClose(std::FILE* file) {
  if (file)
    std::fclose(file);
  else
    vokClearError();
}

// Closes the current trace file, so the next traced line opens the new path with "w" and empties
// whatever was there. Null turns tracing off.
void vokSetTrace(const char* path) {
  VOKGlobal& g = g_vok;
  if (g.trace_file) {
    std::fclose(g.trace_file);
    g.trace_file = nullptr;
  }
  g.trace_on = path != nullptr;
  std::snprintf(g.trace_path, sizeof g.trace_path, "%s", path ? path : "");
}

void vokTrace(const char* file, int line, const char* function, const char* format, ...) {
  VOKGlobal& g = g_vok;
  // A failed open of the trace file traces itself; that line is dropped.
  static thread_local bool t_busy = false;
  if (t_busy) return;
  // The destructor lowers the flag on every way out, including the early return when the
  // allocation fails.
  struct Busy {
    Busy() { t_busy = true; }
    ~Busy() { t_busy = false; }
  } busy;
  char prefix[600] = "";
  if (g.trace_on) {
    char when[16] = "";
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc)) std::strftime(when, sizeof when, "%M:%S", &utc);
    const char* base = file ? std::strrchr(file, '/') : nullptr;
    base = base ? base + 1 : (file ? file : "");
    std::snprintf(prefix, sizeof prefix, "%s [%s:%d:%s] ", when, base, line, function ? function : "");
  }
  va_list args;
  va_start(args, format);
  va_list again;
  // Measuring the text uses up args, so the real formatting needs its own copy.
  va_copy(again, args);
  const int body = format ? std::vsnprintf(nullptr, 0, format, args) : 0;
  va_end(args);
  const std::size_t plen = std::strlen(prefix);
  const std::size_t need = plen + static_cast<std::size_t>(body < 0 ? 0 : body) + 1;
  char* text = static_cast<char*>(vokMalloc(need, ""));
  if (text) {
    std::memcpy(text, prefix, plen);
    text[plen] = 0;
    if (format) std::vsnprintf(text + plen, need - plen, format, again);
  }
  va_end(again);
  if (!text) return;
  if (g.trace_on) {
    if (!g.trace_file && g.trace_path[0]) g.trace_file = vokFOpen(g.trace_path, "w");
    if (g.trace_file) {
      std::fprintf(g.trace_file, "%s\n", text);
      std::fflush(g.trace_file);
    }
  }
  std::free(text);
}

void vokGlobalRelease() {
  VOKGlobal& g = g_vok;
  void* p = g.alloc_list;
  while (p) {
    // The second pointer-sized slot of a block links to the next one and must be read before the
    // block is freed.
    void* next = static_cast<void**>(p)[1];
    std::free(p);
    p = next;
  }
  g.alloc_list = nullptr;
  g.alloc_count = 0;
  vokClearError();
}

}  // namespace zel
