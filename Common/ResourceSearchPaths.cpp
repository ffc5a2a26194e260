#include "Common/ResourceSearchPaths.h"

#include <exception>
#include <span>
#include <string>

#include "Common/FilePath.h"
#include "Common/FontSetupHooks.h"
#include "Common/SDKEnvironment.h"

namespace zel {
namespace Common {
namespace {

// The search paths followed by the system font folder.
ResourceFolderList FontFolders() {
  ResourceFolderList folders = ResourceSearchPaths::Copy();
  folders.EmplaceBack(StringRef(kSystemFontFolder));
  return folders;
}

std::span<const UString> AsSpan(const ResourceFolderList& list) {
  return std::span<const UString>(list.Data(), list.Size());
}

}  // namespace

UString ResourceSearchPaths::Normalise(const UString& folder) {
  const FilePath path{UStringRef(folder)};
  return UString(path.View());
}

void ResourceSearchPaths::Add(const UString& folder) {
  UString normalised = Normalise(folder);
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_counts.find(normalised);
  if (it == m_counts.end()) it = m_counts.emplace(normalised, 0u).first;
  if (it->second == 0) {
    try {
      m_list.PushBack(normalised);
    } catch (...) {
      // Keep the invariant: a folder has a count only when it is listed.
      m_counts.erase(it);
      throw;
    }
  }
  ++it->second;
}

void ResourceSearchPaths::Remove(const UString& folder) {
  UString normalised = Normalise(folder);
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_counts.find(normalised);
  if (it == m_counts.end() || it->second == 0) return;
  if (--it->second != 0) return;
  m_counts.erase(it);
  UString* items = m_list.Data();
  const UInt32 count = m_list.Size();
  for (UInt32 i = 0; i < count; ++i) {
    if (items[i] != normalised) continue;
    for (UInt32 j = i + 1; j < count; ++j) items[j - 1] = items[j];
    m_list.PopBack();
    return;
  }
}

ResourceFolderList ResourceSearchPaths::CopyList() const {
  ResourceFolderList copy;
  std::lock_guard<std::mutex> lock(m_lock);
  const UInt32 count = m_list.Size();
  if (count > ResourceFolderList::kInlineItems) copy.EnsureCapacity(count > 32u ? count : 32u);
  const UString* items = m_list.Data();
  for (UInt32 i = 0; i < count; ++i) copy.PushBack(items[i]);
  return copy;
}

UInt32 ResourceSearchPaths::GetCount(const UString& folder) const {
  const UString normalised = Normalise(folder);
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_counts.find(normalised);
  return it == m_counts.end() ? 0u : it->second;
}

ResourceFolderList ResourceSearchPaths::Copy() {
  PDF::SDKEnvironment* env = PDF::SDKEnvironment::GetIfExists();
  if (env == nullptr) return ResourceFolderList();
  return env->GetResourceSearchPaths().CopyList();
}

void StartFontConfigWithSearchPaths() {
  const ResourceFolderList folders = FontFolders();
  StartFontConfigTaskOnce(AsSpan(folders));
}

void ConfigureFontProviderSearchPaths() {
  try {
    iFontFolderConfigurator* configurator = GetFontFolderConfigurator();
    if (configurator == nullptr || !configurator->HasGlobalFontProvider()) return;
    const ResourceFolderList folders = FontFolders();
    configurator->ConfigureFontFolders(AsSpan(folders));
  } catch (const std::exception&) {
    // Font folder configuration is optional at start-up.
  }
}

}  // namespace Common
}  // namespace zel
