// The ordered list of folders in which the library looks for its resource
// files (bundle, plug-ins, CMaps, fonts, hyphenation patterns). Each folder
// is kept once, in the order of first addition, with a count of additions.
// The list lives in the library environment and is guarded by the
// environment's mutex; readers work on copies.
#pragma once

#include <map>
#include <mutex>

#include "Common/BasicTypes.h"
#include "Common/StackBackedStorage.h"
#include "Common/UString.h"

namespace zel {
namespace Common {

using ResourceFolderList = StackBackedStorage<UString, 16>;

// System font folder appended to the folders handed to the font machinery.
inline constexpr char kSystemFontFolder[] = "/usr/share/fonts/";

class ResourceSearchPaths {
 public:
  explicit ResourceSearchPaths(std::mutex& lock) noexcept : m_lock(lock) {}
  ResourceSearchPaths(const ResourceSearchPaths&) = delete;
  ResourceSearchPaths& operator=(const ResourceSearchPaths&) = delete;

  // Normalises the folder as a FilePath and adds it when new; a folder
  // added again only raises its count.
  void Add(const UString& folder);
  // Lowers the count of the normalised folder; at zero the folder leaves
  // the list and later folders move up. Unknown folders are ignored.
  void Remove(const UString& folder);
  // A snapshot of the folders in order of first addition.
  ResourceFolderList CopyList() const;
  // How often the normalised folder was added (0 when never).
  UInt32 GetCount(const UString& folder) const;

  // A snapshot of the environment's list; empty when the environment does
  // not exist.
  static ResourceFolderList Copy();

 private:
  struct Less {
    bool operator()(const UString& a, const UString& b) const { return a.Compare(b) < 0; }
  };
  static UString Normalise(const UString& folder);

  std::mutex& m_lock;
  std::map<UString, UInt32, Less> m_counts;
  ResourceFolderList m_list;
};

// At library initialisation: hands the search paths and the system font
// folder to the fontconfig start-up task (started once per process).
void StartFontConfigWithSearchPaths();
// At library initialisation: configures the global font provider with the
// search paths and the system font folder when that provider exists.
// Never lets a std::exception escape.
void ConfigureFontProviderSearchPaths();

}  // namespace Common
}  // namespace zel
