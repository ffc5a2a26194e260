// printf-style formatting into a std::string of any length.
#pragma once

#include <cstdarg>
#include <string>

namespace zel {

// Formats `format` with its values (stb_sprintf conventions) into a new string.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StringPrintfV(const char* format, va_list args);

// Bounded in-place formatting with the same conventions: writes at most
// size - 1 bytes and a zero byte, and returns the number of bytes written.
int FormatIntoBuffer(char* buffer, int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The chunk callback of StringPrintf: appends `length` bytes of `chunk` to
// the std::string behind `target` and hands the chunk buffer back for reuse.
char* StringPrintfSink(const char* chunk, void* target, int length);

}  // namespace zel
