// The font provider of a web-font service: a folder tree under a root URL
// with a JSON index ("fonts.json"), @font-face style sheets and font files
// (plain, Brotli- or LZMA-compressed). A request is answered through the
// index and a style sheet, or through the font list of the index; the file
// is loaded by the caching provider through this provider's data-provider
// side, and a face is handed out only when it covers the whole request.
//
// Only "file:" roots are served while the process-wide download switch is
// off. Whatever the switch, files are fetched only from inside the root:
// the same scheme and origin for network roots, and for "file:" roots only
// paths that resolve into the root folder.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/EventSource.h"
#include "Filters/iDataProvider.h"
#include "FontSupport/FreeTypeRemap.h"
#include "FontSupport/iWebFontProvider.h"

namespace zel {

class AlignedBuffer;

namespace FontSupport {

class CachedFontProvider;
class FontMatcher;
class WebFontFaceSet;
class WebFontIndex;

class WebFontProvider final : public iWebFontProvider,
                              public iEventSource,
                              public Filters::iDataProvider,
                              public std::enable_shared_from_this<WebFontProvider> {
 public:
  // Names the folder that holds the download cache inside the given folder.
  static constexpr const char* kCacheMarker = "ZelWebFont2Cache";
  static constexpr const char* kCacheVersion = "2.0";
  static constexpr const char* kIndexFileName = "fonts.json";

  // Create through std::make_shared: faces are loaded through a shared
  // reference to the provider itself.
  WebFontProvider(CachedFontProvider* inner, StringRef cache_folder, void* task_runner);
  ~WebFontProvider() override;

  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontRequest& request, UInt32 char_size,
                                            UInt32 resolution) override;
  StringRef GetName() const override { return "WebFontProvider"; }
  std::unique_ptr<Filters::Filter> GetDataForPath(StringRef path) override;

  bool HasFonts() override;
  // The root URL, or the process-wide default when none is set.
  std::string GetRootURL() const override;
  void SetRootURL(StringRef url) override;
  iEventSource* GetEventSource() override { return this; }

  const std::string& GetCacheFolder() const noexcept { return m_cache_folder; }
  void SetCacheFolder(StringRef folder);
  static void ClearCacheFolder(StringRef folder);

  // The URL of the font file for a request, or empty (also sets the remap
  // chosen for it).
  std::string ResolveFontURL(const FontRequest& request);
  // Whether the root allows fetching the URL (see the file comment).
  bool IsAllowedURL(StringRef url) const;

  static bool IsSupported() noexcept { return true; }
  static bool IsEnabled() noexcept { return true; }

  // The default root URL, a process-wide setting.
  static std::string GetDefaultRootURL();
  static void SetDefaultRootURL(StringRef url);

  // Registers this provider's factory with the FreeType library.
  static void Register();

  // For tests: the remap of the last resolved request.
  const std::string& GetRemapName() const noexcept { return m_remap_name; }
  const std::vector<FT::RemapEntry>& GetRemap() const noexcept { return m_remap; }

 private:
  std::string RootLocked() const;
  bool FetchAllowed(StringRef url, AlignedBuffer& out) const;
  void LoadIndex();
  void CreateMatchers(const Common::WorkerVar& document);
  std::string SelectStyleSheet(const FontRequest& request);
  std::string SelectFace(const FontRequest& request);
  std::string ResolveLocked(const FontRequest& request);

  StringRef m_scheme = "https:";
  std::map<std::string, WebFontFaceSet, std::less<>> m_face_sets;
  void* m_task_runner = nullptr;
  mutable std::mutex m_mutex;
  CachedFontProvider* m_inner = nullptr;
  std::string m_cache_folder;
  std::string m_remap_name;
  std::vector<FT::RemapEntry> m_remap;
  std::unique_ptr<WebFontIndex> m_index;
  std::unique_ptr<FontMatcher> m_uncompressed_matcher;
  bool m_index_failed = false;
  std::string m_root_url;
  std::unique_ptr<FontMatcher> m_matcher;
};

}  // namespace FontSupport
}  // namespace zel
