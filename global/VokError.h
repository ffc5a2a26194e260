// The text engine's global helpers, part one: the last-error record, the
// tagged allocator, the engine log and the trace. Every helper reports
// failure by a 32-bit status code (0 for success) and leaves the reason in
// the error record of the calling thread; no exception leaves this code.
#pragma once

#include <cstddef>
#include <cstdio>

#include "Common/BasicTypes.h"

namespace zel {

// Error codes shared by the whole engine.
enum VokErrorCode : UInt32 {
  kVokOk = 0,
  kVokErrNoRoom = 1,         // caller's buffer or array too small
  kVokErrNotFound = 3,       // a named thing cannot be found or used
  kVokErrNoMemory = 4,
  kVokErrFile = 5,           // a file cannot be opened or read
  kVokErrParse = 14,         // parse error in an input file
  kVokErrTempFile = 16,      // a temporary file cannot be created
  kVokErrRange = 19,         // address or index outside the valid range
  kVokErrNameTooLong = 28,
  kVokErrCancelled = 31,     // the user cancelled the operation
  kVokErrEncodingCallback = 32,
};

// The last error of the calling thread.
struct VOKError {
  char message[1024];  // at most 1022 characters, always terminated
  UInt32 time;         // seconds since the epoch when it was set
  UInt32 code;         // 0 when there is no error
};

// An engine log: an append-only file with a size limit; after a cut it
// keeps at most limit - margin bytes, starting at a line.
struct VOKLog {
  char* path;      // owned
  std::FILE* file; // open for appending
  Int64 limit;
  Int64 margin;
  Byte stamp;      // when set, each line starts with the local date and time
};

struct VOKHyphenDict;

// The process-wide state of the helpers. Nothing in the library installs
// a log, a default dictionary or a trace file; an embedding may.
struct VOKGlobal {
  VOKLog* log;
  VOKHyphenDict* default_dict;
  char* default_dict_name;
  void* default_dict_extra;
  void* alloc_list;  // blocks linked through their second pointer-sized word
  UInt32 alloc_count;
  bool trace_on;
  std::FILE* trace_file;
  char trace_path[512];
};

VOKGlobal& vokGlobal();

// Allocates size bytes with the system allocator (released with free).
// Size 0 gives null and records nothing; a failure records error 4 with
// the tag as its message.
void* vokMalloc(std::size_t size, const char* tag);
// Test seam: the n-th allocation from now (1 = the next) fails; 0 never.
void vokSetAllocFailCountdown(UInt32 n);

// Records an error; file and line are accepted for the call sites' sake.
// Codes 5, 11, 16 and 22 get the working folder appended when it fits.
void vokSetError(const char* file, int line, UInt32 code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
UInt32 vokClearError();
UInt32 vokGetError();
const char* vokGetErrorText();
UInt32 vokGetErrorTime();

// Formats into the calling thread's 2048-byte log text and, with a log,
// appends it as a line (cutting the file first when it passed its limit).
// Returns the text, valid until the next call; null when a cut failed.
const char* vokLog(VOKLog* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vokLogClose(VOKLog* log);
void vokFClose(std::FILE* file);

// One trace line when tracing is on, else nothing visible.
void vokTrace(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Switches tracing on (with a file path) or off (null).
void vokSetTrace(const char* path);
// The engine core's debug trace: formats nothing and writes nothing.
inline void qzTrace(const char*, ...) {}

// Frees the helpers' allocation list and clears the error record.
void vokGlobalRelease();

// The calling thread's 2000-byte debug text buffer.
char* vokDebugTextBuffer();

#define VOK_SET_ERROR(code, ...) ::zel::vokSetError(__FILE__, __LINE__, (code), __VA_ARGS__)

}  // namespace zel
