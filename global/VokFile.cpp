/*
 * Wraps the C file calls so that a failure to open a file leaves a reason in the error record, and
 * splits path text. The temporary-folder probe uses most of it: it creates a file with mkstemp,
 * cuts the folder out of its name and removes the file again. The only shared state is the folder
 * source, an unlocked process-wide pointer to be set before the probe runs.
 */
#include "global/VokFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "global/VokError.h"

namespace zel {
namespace {

VokTempFolderSource g_temp_source = nullptr;

}  // namespace

std::FILE* vokFOpen(const char* path, const char* mode) {
  std::FILE* f = std::fopen(path ? path : "", mode ? mode : "r");
  if (!f) {
    // Fetched before the recording calls below, since library calls made there may change errno.
    const char* reason = std::strerror(errno);
    VOK_SET_ERROR(kVokErrFile, "%s: %s", reason, path ? path : "");
    vokTrace(__FILE__, __LINE__, "vokFOpen", "(\"%s\", \"%s\") = %s", path ? path : "", mode ? mode : "", reason);
  }
  return f;
}

UInt64 vokFileSize(const char* path) {
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) {
    VOK_SET_ERROR(kVokErrFile, "Open failed on '%s'; reason '%s'", path ? path : "", std::strerror(errno));
    return 0;
  }
  UInt64 size = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long end = std::ftell(f);
    if (end > 0) size = static_cast<UInt64>(end);
  }
  std::fclose(f);
  return size;
}

bool vokFExists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

int vokFDelete(const char* path) {
  if (!vokFExists(path)) return 2;
  return unlink(path);
}

void vokSetTempFolderSource(VokTempFolderSource source) { g_temp_source = source; }

UInt32 vokTempFolder(char* buffer, std::size_t size) {
  if (!buffer || size == 0) return kVokErrTempFile;
  const char* folder = g_temp_source ? g_temp_source() : nullptr;
  if (!folder || !*folder) folder = "/tmp/";
  // mkstemp needs the six X at the end of the name, so a buffer too small to hold them makes the
  // probe fail with error 16.
  std::snprintf(buffer, size, "%sselvo%dXXXXXX", folder, static_cast<int>(getpid()));
  buffer[size - 1] = 0;
  const int fd = mkstemp(buffer);
  if (fd < 0) {
    VOK_SET_ERROR(kVokErrTempFile, "Temporary file %s, %s\n", buffer, std::strerror(errno));
    return kVokErrTempFile;
  }
  close(fd);
  const std::size_t len = std::strlen(buffer);
  char* dir = static_cast<char*>(std::malloc(len + 1));
  if (!dir) {
    unlink(buffer);
    VOK_SET_ERROR(kVokErrNoMemory, "vokTempFolder");
    return kVokErrNoMemory;
  }
  // With the default prefix and process 42 the probe is "/tmp/selvo42" plus six characters, and
  // dir becomes "/tmp". The buffer must keep the probe's name until the file is removed.
  vokSplitPath(dir, nullptr, buffer);
  if (vokFExists(buffer)) vokFDelete(buffer);
  std::memcpy(buffer, dir, std::strlen(dir) + 1);
  std::free(dir);
  return vokClearError();
}

void vokSplitPath(char* folder, char* name, const char* path) {
  if (folder) folder[0] = 0;
  if (name) name[0] = 0;
  if (!path || !*path) return;
  const std::size_t len = std::strlen(path);
  std::size_t k = len - 1;
  // Stops at 1, so a '/' in front is no split point: "/a/b" gives "/a" and "b", while "/a" gives
  // an empty folder and "a".
  for (; k >= 1; --k)
    if (path[k] == '/') break;
  if (k >= 1) {
    if (folder) {
      std::memcpy(folder, path, k);
      folder[k] = 0;
    }
    if (name) std::memcpy(name, path + k + 1, len - k);
    return;
  }
  if (name) {
    const char* from = path[0] == '/' ? path + 1 : path;
    std::memmove(name, from, std::strlen(from) + 1);
  }
}

void vokSplitExtension(char* stem, char* extension, const char* name) {
  if (stem) stem[0] = 0;
  if (extension) extension[0] = 0;
  if (!name || !*name) return;
  const std::size_t len = std::strlen(name);
  std::size_t k = len - 1;
  // A '.' in front belongs to the stem: ".rc" has no extension, and "a.b.c" gives "a.b" and "c".
  for (; k >= 1; --k)
    if (name[k] == '.') break;
  if (k >= 1) {
    if (stem) {
      std::memmove(stem, name, k);
      stem[k] = 0;
    }
    if (extension) std::memmove(extension, name + k + 1, len - k);
    return;
  }
  if (stem) std::memmove(stem, name, len + 1);
}

}  // namespace zel
