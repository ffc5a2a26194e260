// Fetching the files of the web-font service: the memory cache of earlier
// downloads first, then local "file:" names, then (only while the
// process-wide download switch is on) the registered HTTP fetcher.
#pragma once

#include <string>

#include "Common/StringRef.h"

namespace zel {

class AlignedBuffer;

namespace FontSupport {

// Downloads a URL. The HTTP client implements it and registers it with
// SetWebFontFetcher; a fetch throws std::exception on failure (a status
// other than 200, an empty body, a connection error).
class iWebFontFetcher {
 public:
  virtual ~iWebFontFetcher() = default;
  virtual void FetchURL(StringRef url, AlignedBuffer& out) = 0;
};

// The process-wide download switch, off at start. While it is off only
// cached names and "file:" names are served.
bool WebFontDownloadsAllowed() noexcept;
void SetWebFontDownloadsAllowed(bool allowed) noexcept;

// The fetcher used for downloads; null (the default) means none. The
// fetcher must outlive its registration.
void SetWebFontFetcher(iWebFontFetcher* fetcher) noexcept;

// The local path of a "file:" URL ("file:///a/b", "file:/a/b" or
// "file://localhost/a/b", with %xx escapes decoded); empty when the text is
// no file URL of this machine.
std::string FileUrlToPath(StringRef url);

// Fills `out` with the bytes of the name; false when they cannot be had.
// Downloads are stored in the memory cache; local files never are.
bool Fetch(StringRef name, AlignedBuffer& out);

}  // namespace FontSupport
}  // namespace zel
