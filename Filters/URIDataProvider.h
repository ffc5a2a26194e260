// The process-wide provider of the bytes that a URI names: file, data,
// http, https and blob URIs become input filters; FetchURL downloads one
// URL into memory.
//
// Document content names these URIs, so the provider keeps a policy that
// its callers share: remote fetches stay off until switched on, and file
// URIs are served only inside one configured folder (none at start).
#pragma once

#include <memory>
#include <string>

#include "Common/StringRef.h"
#include "Filters/iDataProvider.h"

namespace zel {

class AlignedBuffer;

namespace Filters {
class Filter;
}

// A new input filter over a copy of `bytes`; the filter keeps the copy alive.
std::unique_ptr<Filters::Filter> MakeBufferFilter(StringRef bytes);

class URIDataProvider : public Filters::iDataProvider {
 public:
  // A new input filter with the bytes of the URI. Throws Common::Exception
  // for a missing or unknown scheme, a file URI of another host, outside
  // the permitted folder or that cannot be opened, and a malformed data
  // URI. A web fetch that fails, or is not permitted, gives an empty stream;
  // so does a blob URI.
  std::unique_ptr<Filters::Filter> GetDataForPath(StringRef path) override;

  // Fills `out` with the body of a GET of `url` (a text without "://" is
  // fetched as https). Throws std::runtime_error "HTTP error <status>" for
  // any status but 200 and "Resource is empty" for an empty body; the
  // request's own failures pass through.
  static void FetchURL(StringRef url, AlignedBuffer& out);

  // The global instance, built at start-up.
  static const std::shared_ptr<URIDataProvider>& Global();

  // The policy. Thread-safe.
  static void SetRemoteFetchesAllowed(bool allowed) noexcept;
  static bool RemoteFetchesAllowed() noexcept;
  // The folder whose files (after links are resolved) file URIs may name;
  // empty refuses every file URI.
  static void SetFileRoot(const std::string& folder);
  static std::string FileRoot();
  // The real path of `path` when the policy lets a file URI name it, else
  // empty.
  static std::string PermittedFilePath(const std::string& path);
};

}  // namespace zel
