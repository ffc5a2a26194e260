// Resource files of the engine, looked for in the folders of the library's
// resource search path, in order.
#include <cstdlib>
#include <cstring>

#include "Common/ResourceSearchPaths.h"
#include "Filters/StdFile.h"
#include "global/VokError.h"
#include "global/VokFile.h"
#include "qzd/QZGlobal.h"

namespace zel {

char* qzdFindResource(const char* name) {
  if (!name || !*name) {
    VOK_SET_ERROR(kVokErrFile, "Unable to create Filter for '%s'", name ? name : "");
    return nullptr;
  }
  try {
    const Common::ResourceFolderList folders = Common::ResourceSearchPaths::Copy();
    const std::size_t name_len = std::strlen(name);
    for (UInt32 i = 0; i < folders.Size(); ++i) {
      char folder[512];
      folders.Data()[i].ConvertToUtf8(folder, sizeof folder, true);
      const std::size_t len = std::strlen(folder);
      // A folder of a normalised search path has no trailing '/'.
      const bool slash = len > 0 && folder[len - 1] != '/';
      char* path = static_cast<char*>(vokMalloc(len + name_len + 2, "Resource search path"));
      if (!path) return nullptr;
      std::memcpy(path, folder, len);
      if (slash) path[len] = '/';
      std::memcpy(path + len + (slash ? 1 : 0), name, name_len + 1);
      if (vokFExists(path)) return path;
      std::free(path);
    }
  } catch (const std::exception&) {
  }
  VOK_SET_ERROR(kVokErrFile, "Unable to create Filter for '%s'", name);
  return nullptr;
}

Filters::Filter* qzdOpenResource(const char* name, char** out_path) {
  if (out_path) *out_path = nullptr;
  char* full = qzdFindResource(name);
  vokClearError();
  Filters::Filter* file = nullptr;
  try {
    file = new Filters::StdFile(full ? full : (name ? name : ""), Filters::StdFile::e_read_mode, 65536);
  } catch (const std::exception&) {
    file = nullptr;
  }
  if (!file) {
    std::free(full);
    VOK_SET_ERROR(kVokErrFile, "Unable to create Filter for '%s'", name ? name : "");
    return nullptr;
  }
  if (out_path)
    *out_path = full;
  else
    std::free(full);
  return file;
}

}  // namespace zel
