// printf-style formatting into a std::string of any length.
#pragma once

#include <cstdarg>
#include <string>

namespace zel {

// Formats `format` with its values (stb_sprintf conventions) into a new string.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringPrintfV(const char* format, va_list args);

// The chunk callback of StringPrintf: appends `length` bytes of `chunk` to
// the std::string behind `target` and hands the chunk buffer back for reuse.
char* StringPrintfSink(const char* chunk, void* target, int length);

}  // namespace zel
