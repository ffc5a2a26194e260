#include "FontSupport/WebFontFetch.h"

#include <atomic>
#include <exception>

#include "Common/AlignedBuffer.h"
#include "Common/StringStream.h"
#include "Filters/StdFile.h"
#include "Filters/URI.h"
#include "FontSupport/WebFontMemoryCache.h"

namespace zel {
namespace FontSupport {

namespace {

std::atomic<bool> g_downloads_allowed{false};
std::atomic<iWebFontFetcher*> g_fetcher{nullptr};

}  // namespace

bool WebFontDownloadsAllowed() noexcept { return g_downloads_allowed.load(std::memory_order_relaxed); }

void SetWebFontDownloadsAllowed(bool allowed) noexcept {
  g_downloads_allowed.store(allowed, std::memory_order_relaxed);
}

void SetWebFontFetcher(iWebFontFetcher* fetcher) noexcept { g_fetcher.store(fetcher); }

std::string FileUrlToPath(StringRef url) {
  if (!url.StartsWith("file:")) return {};
  // No parse flags: the authority is kept apart, so a host other than this
  // machine names a remote file rather than a relative path, and "/C:/..."
  // stays the absolute path it is here.
  const URI uri(url);
  const StringRef host = uri.Authority();
  if (!host.empty() && !host.EqualsIgnoreCase("localhost")) return {};
  // The path is percent-decoded, without query and fragment; empty after a
  // malformed escape.
  const StringRef path = uri.Path();
  if (!path.StartsWithChar('/')) return {};
  // A decoded NUL would cut the path short behind the caller's back.
  if (path.Contains('\0')) return {};
  return path.ToStdString();
}

bool Fetch(StringRef name, AlignedBuffer& out) {
  if (WebFontMemoryCache::Instance().Lookup(name, out)) return true;

  if (name.StartsWith("file:/")) {
    const std::string path = FileUrlToPath(name);
    if (path.empty()) return false;
    try {
      Filters::FileIntoBufferChecked(path.c_str(), out);
    } catch (const std::exception&) {
      out.Free();
      return false;
    }
    return out.Size() != 0;
  }

  if (!WebFontDownloadsAllowed()) return false;
  iWebFontFetcher* fetcher = g_fetcher.load();
  if (fetcher == nullptr) return false;
  try {
    AlignedBuffer body;
    fetcher->FetchURL(name, body);
    if (body.Size() == 0) return false;
    WebFontMemoryCache::Instance().Store(
        name, StringRef(reinterpret_cast<const char*>(body.Data()), body.Size()));
    out = std::move(body);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace FontSupport
}  // namespace zel
