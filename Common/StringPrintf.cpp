#include "Common/StringPrintf.h"

#define STB_SPRINTF_IMPLEMENTATION
#define STB_SPRINTF_STATIC
#define STB_SPRINTF_NOUNALIGNED
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_sprintf.h>

namespace zel {

char* StringPrintfSink(const char* chunk, void* target, int length) {
  static_cast<std::string*>(target)->append(chunk, static_cast<size_t>(length));
  return const_cast<char*>(chunk);
}

std::string StringPrintfV(const char* format, va_list args) {
  std::string result;
  char chunk[STB_SPRINTF_MIN];
  stbsp_vsprintfcb(&StringPrintfSink, &result, chunk, format, args);
  return result;
}

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = StringPrintfV(format, args);
  va_end(args);
  return result;
}

int FormatIntoBuffer(char* buffer, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written = stbsp_vsnprintf(buffer, size, format, args);
  va_end(args);
  return written;
}

}  // namespace zel
