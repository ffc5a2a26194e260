/*
 * Turns a font request into the URL of a font file and has the caching provider load that file
 * through this provider. GetFace asks the caching provider first; on a miss ResolveLocked reads
 * the index once, picks a style sheet or a font-list entry, and completes the URL. The loader then
 * calls back into GetDataForPath, which checks the URL, fetches the bytes and adds a decompressor.
 * The index, the parsed style sheets and the remap of the current request are shared state under
 * m_mutex, and that mutex must be free when the loader calls back.
 */
#include "FontSupport/WebFontProvider.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "Common/FileSystem.h"
#include "Common/RefCountedLargeBuffer.h"
#include "Common/WorkerVar.h"
#include "Filters/BrotliDecode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/LZMADecode.h"
#include "Filters/StdFile.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FontMatcher.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/WebFontFaceSet.h"
#include "FontSupport/WebFontFetch.h"
#include "FontSupport/WebFontIndex.h"

namespace zel {
namespace FontSupport {

using Common::WorkerVar;

namespace {

// The default root has its own mutex, which RootLocked takes while m_mutex is already held. Code
// that holds this one must therefore not go on to take m_mutex, or two threads could block each
// other.
std::mutex& DefaultRootMutex() {
  static std::mutex m;
  return m;
}

std::string& DefaultRoot() {
  static std::string root = "https://fonts.zel.example/webfonts/v2/";
  return root;
}

// An empty folder gives the name alone, and a separator is added only where the folder does not
// already end in one.
std::string JoinFolder(StringRef folder, StringRef name) {
  std::string path = folder.ToStdString();
  if (!path.empty() && path.back() != '/') path += '/';
  path.append(name.Data(), name.size());
  return path;
}

// "scheme://authority", lower-cased, or empty for a URL without one.
std::string OriginOf(StringRef url) {
  const UInt32 sep = url.Find("://");
  if (sep == StringRef::npos || sep == 0) return {};
  StringRef after = url.SubStr(static_cast<int>(sep + 3));
  // The authority ends at the first slash, question mark or hash. A port stays part of it, so the
  // same host with and without a written port counts as two origins.
  const UInt32 end = after.FindAny("/?#");
  const StringRef authority = end == StringRef::npos ? after : after.SubStr(0, end);
  // Text before an "@" is user information and not the host, so such a URL is given no origin at
  // all.
  if (authority.empty() || authority.Contains('@')) return {};
  std::string origin = url.SubStr(0, sep + 3).ToStdString() + authority.ToStdString();
  for (char& c : origin)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return origin;
}

// Whether a path lies inside a folder once both are resolved ("..",
// symbolic links of the parts that exist).
bool IsInsideFolder(const std::string& path, const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  const std::filesystem::path f = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  // The comparison goes by path component, not by characters: the folder /a/web does not contain
  // /a/webfonts/x, although the strings share a prefix.
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // the trailing separator of a folder
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

// A request without wanted code points is covered by any face. Otherwise one missing code point is
// enough to refuse the face.
bool CoversRequest(FT::FreeTypeFace& face, const FontRequest& request) {
  const CodepointRangeSet& wanted = request.GetCoverage();
  if (wanted.Empty()) return true;
  const CodepointRangeSet coverage = face.GetCoverage();
  for (const CodepointRange& r : wanted) {
    const UInt64 end = r.End();
    // End() is exclusive: a start of 0x41 and an end of 0x44 test 0x41 to 0x43. The counter has 64
    // bits so that it cannot wrap at the top of the 32-bit range.
    for (UInt64 c = r.start; c < end; ++c)
      if (!coverage.Contains(static_cast<UInt32>(c))) return false;
  }
  return true;
}

}  // namespace

// The caching provider is held by plain pointer and not owned, so it must outlive this object.
WebFontProvider::WebFontProvider(CachedFontProvider* inner, StringRef cache_folder,
                                 void* task_runner)
    : m_task_runner(task_runner), m_inner(inner) {
  SetCacheFolder(cache_folder);
}

// Defined here because the header only forward-declares the types behind the unique_ptr and map
// members, and destroying them needs the complete types.
WebFontProvider::~WebFontProvider() = default;

std::string WebFontProvider::GetDefaultRootURL() {
  std::lock_guard<std::mutex> lock(DefaultRootMutex());
  return DefaultRoot();
}

void WebFontProvider::SetDefaultRootURL(StringRef url) {
  std::lock_guard<std::mutex> lock(DefaultRootMutex());
  DefaultRoot() = url.ToStdString();
}

// Expects m_mutex to be held, since it reads m_root_url. Code that already holds the lock uses
// this and not GetRootURL, because a std::mutex cannot be taken twice by one thread.
std::string WebFontProvider::RootLocked() const {
  return m_root_url.empty() ? GetDefaultRootURL() : m_root_url;
}

std::string WebFontProvider::GetRootURL() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return RootLocked();
}

void WebFontProvider::SetRootURL(StringRef url) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_root_url = url.ToStdString();
  // Any other root, such as a "file:" one, leaves the earlier scheme in place. ResolveLocked puts
  // this scheme on URLs that come without one.
  if (url.StartsWith("https:")) {
    m_scheme = "https:";
  } else if (url.StartsWith("http:")) {
    m_scheme = "http:";
  }
}

// A path that contains the marker is taken for the cache folder itself and emptied. For any other
// path only the entries that match the marker are to go, so that a folder holding other data is
// not emptied. Errors are swallowed: clearing is a best effort.
void WebFontProvider::ClearCacheFolder(StringRef folder) {
  if (folder.empty()) return;
  try {
    if (folder.Contains(StringRef(kCacheMarker))) {
      Common::RemoveFolderContents(folder);
    } else {
      Common::RemoveMatchingEntries(folder, kCacheMarker);
    }
  } catch (const std::exception&) {
  }
}

// Ends in one of two states: m_cache_folder names a folder with a current version mark, or it is
// empty. An empty argument, a failed write and an exception all lead to the empty state. Moving to
// another folder clears the one used before.
void WebFontProvider::SetCacheFolder(StringRef folder) {
  try {
    if (folder.empty()) {
      ClearCacheFolder(m_cache_folder);
      m_cache_folder.clear();
      return;
    }
    const std::string candidate = JoinFolder(folder, kCacheMarker);
    if (candidate != m_cache_folder) {
      ClearCacheFolder(m_cache_folder);
      m_cache_folder = candidate;
    }
    const std::string version_file = JoinFolder(m_cache_folder, "version.id");
    AlignedBuffer version;
    // The mark must match the version byte for byte; a missing or unreadable file counts as
    // outdated and has the folder cleared below.
    const bool current =
        Filters::TryFileIntoBuffer(version_file.c_str(), version) &&
        StringRef(reinterpret_cast<const char*>(version.Data()), version.Size()) ==
            StringRef(kCacheVersion);
    if (current) {
      // Writing the same mark again at every start costs a file write each
      // time and, while it is written, shows other processes that share the
      // folder an empty mark, which makes them clear the folder. A current
      // folder this process may write into is kept as it is.
      if (::access(m_cache_folder.c_str(), W_OK) == 0) return;
    } else {
      ClearCacheFolder(m_cache_folder);
    }
    // The mark is written after the clearing, which would otherwise remove it again.
    if (Common::CreateDirectories(m_cache_folder) &&
        Filters::WriteBufferToFile(version_file.c_str(), kCacheVersion))
      return;
  } catch (const std::exception&) {
  }
  m_cache_folder.clear();
}

// Reads the root through RootLocked, so the provider's own methods call it with m_mutex held. The
// two kinds of root do not mix: a "file:" root admits only "file:" URLs, and a network root admits
// none of them.
bool WebFontProvider::IsAllowedURL(StringRef url) const {
  const std::string root = RootLocked();
  const StringRef r(root);
  if (r.StartsWith("file:")) {
    if (!url.StartsWith("file:")) return false;
    const std::string path = FileUrlToPath(url);
    const std::string folder = FileUrlToPath(r);
    return !path.empty() && !folder.empty() && IsInsideFolder(path, folder);
  }
  if (url.StartsWith("file:")) return false;
  const std::string origin = OriginOf(r);
  // OriginOf gives an empty string for a URL it cannot split. The root's origin is tested for that
  // first, since two empty results would otherwise compare equal.
  return !origin.empty() && OriginOf(url) == origin;
}

bool WebFontProvider::FetchAllowed(StringRef url, AlignedBuffer& out) const {
  return IsAllowedURL(url) && Fetch(url, out);
}

// The matcher's constructor throws on a font list it does not accept. The exception stops here and
// becomes m_index_failed, so callers of LoadIndex do not have to handle it.
void WebFontProvider::CreateMatchers(const WorkerVar& document) {
  const bool file_root = StringRef(RootLocked()).StartsWith("file:");
  try {
    m_matcher = std::make_unique<FontMatcher>(document);
    m_uncompressed_matcher = std::make_unique<FontMatcher>(document);
    for (const char* kind : {"brotli", "lzma", "flate"}) m_uncompressed_matcher->RemoveExtension(kind);
    if (file_root) {
      for (FontMatcher* m : {m_matcher.get(), m_uncompressed_matcher.get()}) {
        m->PreferExtension("ttf");
        m->PreferExtension("otf");
      }
    }
  } catch (const Common::Exception&) {
    m_index_failed = true;
  }
}

// Called with m_mutex held at the start of each lookup. A failed fetch sets none of the three
// members tested here, so the next call tries again; a document that arrived but has the wrong
// shape is remembered as failed and not fetched again.
void WebFontProvider::LoadIndex() {
  if (m_index || m_matcher || m_index_failed) return;
  const std::string url = RootLocked() + kIndexFileName;
  AlignedBuffer bytes;
  if (!FetchAllowed(url, bytes)) return;

  auto index = std::make_unique<WebFontIndex>();
  const WorkerVar document =
      WorkerVar::FromJson(StringRef(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
  if (document.GetKind() != WorkerVar::kDict) {
    index->SetFailed();
    m_index_failed = true;
  } else {
    // The matchers need both a "fontList" array and a major version of 2 or more. They are built
    // before "fonts" is checked, so a document with only a font list leaves a failed, empty index
    // and is still served by m_matcher.
    if (document.GetDictItem("fontList").GetKind() == WorkerVar::kArray &&
        document.GetDictItem("versionMajor").GetInt() > 1)
      CreateMatchers(document);
    if (document.GetDictItem("fonts").GetKind() != WorkerVar::kArray) {
      index->SetFailed();
      m_index_failed = true;
    } else {
      index->Read(document);
    }
  }
  m_index = std::move(index);
}

bool WebFontProvider::HasFonts() {
  std::lock_guard<std::mutex> lock(m_mutex);
  LoadIndex();
  if (m_index && !m_index->GetEntries().empty()) return true;
  return m_matcher && m_matcher->GetEntryCount() > 0;
}

// SelectFace is reached only when the index has entries, so a failed index at this point is one
// whose reading stopped at a bad element. The fixed style sheet is then used in place of a choice
// from a partial list.
std::string WebFontProvider::SelectStyleSheet(const FontRequest& request) {
  const std::string root = RootLocked();
  if (!m_index || m_index->IsFailed()) return root + "OpenSans.css";
  const WebFontIndexEntry* entry = m_index->Select(request);
  if (entry == nullptr || entry->css.empty()) return {};
  if (!entry->start_text.empty()) m_remap_name = entry->start_text;
  return root + entry->css;
}

std::string WebFontProvider::SelectFace(const FontRequest& request) {
  const std::string sheet = SelectStyleSheet(request);
  if (sheet.empty()) return {};
  // Sheets are kept by URL, so each is parsed successfully at most once. A parse error is
  // remembered in the set, while a failed fetch leaves the set empty, and the next request fetches
  // again.
  WebFontFaceSet& set = m_face_sets.try_emplace(sheet).first->second;
  if (set.IsFailed()) return {};
  if (set.GetText().empty() && set.GetFaces().empty()) {
    AlignedBuffer bytes;
    if (!FetchAllowed(sheet, bytes)) return {};
    if (!set.Parse(StringRef(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()))) {
      set.SetFailed();
      return {};
    }
  }
  // An empty coverage does not rule the sheet out here; the loaded face is still tested by
  // CoversRequest in GetFace.
  if (!set.GetCoverage().Empty() && !set.GetCoverage().Covers(request.GetCoverage())) return {};
  if (set.GetFaces().empty()) return {};
  m_remap = set.GetRemap();
  return set.SelectBest(request).ToStdString();
}

// The caller holds m_mutex and has cleared the remap members, because not every path below sets
// them. Index entries take precedence over the font list.
std::string WebFontProvider::ResolveLocked(const FontRequest& request) {
  LoadIndex();
  std::string url;
  const std::string root = RootLocked();
  if (m_index && !m_index->GetEntries().empty()) {
    url = SelectFace(request);
  } else if (m_matcher) {
    const SubstituteFont* entry = nullptr;
    url = m_matcher->FindFontUrl(request, root, entry);
    if (entry != nullptr) {
      m_remap_name.clear();
      m_remap.clear();
      if (!entry->GetRemappedRanges().empty()) {
        m_remap_name = entry->GetFamilyName().ToStdString();
        for (const RemapRecord& r : entry->GetRemappedRanges())
          m_remap.push_back({static_cast<UInt8>(r.first), static_cast<UInt8>(r.count),
                             static_cast<Int32>(r.target)});
      }
    }
  }
  if (url.empty()) return {};

  StringRef u(url);
  // A relative name is joined to the root with exactly one slash, whichever side already brought
  // one.
  if (!u.StartsWithChar('/') && !u.StartsWith("http") && !u.StartsWith("file:")) {
    url = StringRef(root).TrimRight("/").ToStdString() + "/" + u.TrimLeft("/").ToStdString();
    u = StringRef(url);
  }
  if (u.StartsWithChar('/')) return m_scheme.ToStdString() + url;
  // The five characters of "http:" are replaced by the current scheme, so under an "https:" root
  // such a URL is fetched over https.
  if (u.StartsWith("http:")) return m_scheme.ToStdString() + url.substr(5);
  return url;
}

std::string WebFontProvider::ResolveFontURL(const FontRequest& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_remap_name.clear();
  m_remap.clear();
  return ResolveLocked(request);
}

std::shared_ptr<FT::FreeTypeFace> WebFontProvider::GetFace(const FontRequest& request,
                                                           UInt32 char_size, UInt32 resolution) {
  std::shared_ptr<FT::FreeTypeFace> face = m_inner->GetFace(request, char_size, resolution);
  if (!face) {
    // Resolve under the provider's lock; load the face outside it, since the
    // loader calls back into GetDataForPath.
    std::string source;
    FT::RemapRecord remap;
    {
      // Clearing, resolving and copying the remap happen under one lock. Otherwise another request
      // could replace the members between the steps and this face would get a foreign remap.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_remap_name.clear();
      m_remap.clear();
      source = ResolveLocked(request);
      if (source.empty()) return {};
      if (!m_remap.empty()) {
        // The remap name rides behind a fragment mark, which the fetch drops.
        source += '#';
        source += m_remap_name;
        remap.name = m_remap_name;
        remap.entries = m_remap;
      }
    }
    // shared_from_this throws unless a shared_ptr already owns the provider, hence the rule to
    // create it through std::make_shared.
    std::shared_ptr<Filters::iDataProvider> self = shared_from_this();
    const FontData data(source, self);
    face = m_inner->GetFaceForData(data, request, char_size, resolution, nullptr,
                                   remap.entries.empty() ? nullptr : &remap);
    if (!face) return {};
  }
  // This test also applies to a face the caching provider returned at once. A face that falls
  // short is evicted under the key it was requested with.
  if (CoversRequest(*face, request)) return face;
  m_inner->Evict(request, char_size, resolution);
  return {};
}

std::unique_ptr<Filters::Filter> WebFontProvider::GetDataForPath(StringRef path) {
  const UInt32 fragment = path.FindChar('#');
  // The suffix tests below need the bare path: "a.ttf.brotli#Name" would not end in ".brotli".
  if (fragment != StringRef::npos) path = path.SubStr(0, fragment);
  AlignedBuffer bytes;
  {
    // The lock covers only the check, which reads the root. The fetch runs without it, so a slow
    // download does not hold up other requests.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsAllowedURL(path)) return nullptr;
  }
  if (!Fetch(path, bytes)) return nullptr;

  // The local bytes end with this call, while the returned filter is read later. The copy is
  // reference-counted and the filter holds a reference to it.
  RefCountedPtr<RefCountedLargeBuffer> shared = RefCountedLargeBuffer::Create(bytes.Size());
  if (!shared) return nullptr;
  std::memcpy(shared->Data(), bytes.Data(), bytes.Size());
  const Byte* data = shared->Data();
  std::unique_ptr<Filters::Filter> filter = std::make_unique<Filters::ExtSharedBufInputFilter>(
      RefCountedPtr<RefCountedObject>(shared), data, bytes.Size());
  if (path.EndsWith(".brotli"))
    return std::make_unique<Filters::BrotliDecode>(std::move(filter), 65536);
  if (path.EndsWith(".lzma"))
    return std::make_unique<Filters::LZMADecode>(std::move(filter), 16384, nullptr);
  return filter;
}

void WebFontProvider::Register() {
  WebFontHooks hooks;
  // A lambda without captures converts to the plain function pointer that the hook expects.
  hooks.create = [](CachedFontProvider& cached, StringRef cache_folder,
                    void* task_runner) -> std::shared_ptr<iWebFontProvider> {
    return std::make_shared<WebFontProvider>(&cached, cache_folder, task_runner);
  };
  hooks.downloads_allowed = &WebFontDownloadsAllowed;
  // Building a temporary matcher is the whole check: its constructor throws on an index it does
  // not accept.
  hooks.check_font_index = [](const WorkerVar& index) { FontMatcher check(index); };
  SetWebFontHooks(hooks);
}

}  // namespace FontSupport
}  // namespace zel
