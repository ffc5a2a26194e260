// File helpers of the text engine: opening with a recorded reason, size,
// existence and removal, the temporary-folder probe, and path splits.
#pragma once

#include <cstddef>
#include <cstdio>

#include "Common/BasicTypes.h"

namespace zel {

// fopen; on failure null with error 5 "<reason>: <path>".
std::FILE* vokFOpen(const char* path, const char* mode);
// Size in bytes (0 for an empty file); 0 and error 5 when it cannot be opened.
UInt64 vokFileSize(const char* path);
bool vokFExists(const char* path);
// 2 when the path is null or does not exist, else unlink's result.
int vokFDelete(const char* path);

// Where vokTempFolder finds the configured folder text (used as a prefix,
// so it ends with '/'); the engine core installs its global record's.
using VokTempFolderSource = const char* (*)();
void vokSetTempFolderSource(VokTempFolderSource source);

// Writes the folder of temporary files (without a trailing '/') into the
// buffer after proving it writable with a probe file; 0, or 16 on failure.
UInt32 vokTempFolder(char* buffer, std::size_t size);

// Splits at the last '/' (searched from the end down to the second
// character); either output may be null; outputs hold the input's length.
void vokSplitPath(char* folder, char* name, const char* path);
// Splits at the last '.' (searched down to the second character).
void vokSplitExtension(char* stem, char* extension, const char* name);

}  // namespace zel
