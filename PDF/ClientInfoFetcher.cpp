/*
 * Keeps one process-wide fetcher in a function-local holder; a mutex guards its creation and
 * removal, and a once flag limits the automatic creation to the first request.
 */
#include "PDF/ClientInfoFetcher.h"

#include <cstdlib>
#include <mutex>

#include "Common/ResourceSearchPaths.h"

namespace zel {
namespace PDF {
namespace {

std::mutex g_platform_mutex;
std::once_flag g_platform_once;

std::unique_ptr<iClientInfoFetcher>& Holder() {
  static std::unique_ptr<iClientInfoFetcher> holder;
  return holder;
}

}  // namespace

UString LinuxInfoFetcher::GetTempPath() {
  if (const char* dir = std::getenv("TMPDIR")) return UString(StringRef(dir));
  return UString(StringRef("/tmp/"));
}

UString LinuxInfoFetcher::GetSystemFontFolder() { return UString(StringRef(Common::kSystemFontFolder)); }

std::unique_ptr<iClientInfoFetcher>& GetPlatformInfo() {
  // The flag stays spent after DestroyPlatformInfo, so later calls return the empty holder.
  std::call_once(g_platform_once, [] { CreatePlatformInfoIfEmpty(); });
  return Holder();
}

void CreatePlatformInfoIfEmpty() {
  std::lock_guard<std::mutex> lock(g_platform_mutex);
  if (!Holder()) Holder() = std::make_unique<LinuxInfoFetcher>();
}

void DestroyPlatformInfo() noexcept {
  // Declared before the lock, so it is destroyed after the unlock and the fetcher's destructor
  // runs outside the mutex.
  std::unique_ptr<iClientInfoFetcher> doomed;
  std::lock_guard<std::mutex> lock(g_platform_mutex);
  doomed.swap(Holder());
}

}  // namespace PDF
}  // namespace zel
