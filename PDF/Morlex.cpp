#include "PDF/Morlex.h"

#include <openssl/types.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <locale>
#include <mutex>
#include <sstream>
#include <vector>

#include <boost/thread/recursive_mutex.hpp>

#include "Crypto/AESKeySchedule.h"
#include "Common/Crypto/OpenSSLLibrary.h"
#include "Common/Exception.h"
#include "Common/StackBackedString.h"
#include "Common/FileSystem.h"
#include "Common/GlobalMutex.h"
#include "Common/ResourceSearchPaths.h"
#include "Common/SDKEnvironment.h"
#include "Common/TaskRunner.h"
#include "Common/UnicodeUtils.h"
#include "Common/XorShift128.h"
#include "Filters/URIDataProvider.h"
#include "FontSupport/WebFontFetch.h"
#include "PDF/BitmapCache/RecentlyUsedCache.h"
#include "PDF/ClientInfoFetcher.h"
#include "PDF/LibraryHooks.h"
#include "PDF/LibrarySteps.h"
#include "PDF/LinearSavePages.h"
#include "PDF/PDFDoc.h"
#include "PDF/XMPToolkit.h"
#include "SDF/DocHooks.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/TempFile.h"

namespace zel {
namespace PDF {
namespace {

// Serialises whole start-ups and shutdowns. It lives for the process: a
// mutex another thread may be waiting on is never destroyed.
std::recursive_mutex& InitMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// Written under the start-up mutex; atomic so that the standard-font lookup
// can read them without it (see StandardFontsUsable).
std::atomic<bool> g_initialised{false};
std::atomic<bool> g_busy{false};
// Set by the first real start-up and never cleared.
std::atomic<bool> g_started{false};

struct PlatformContext {
  Byte unused = 0;
};
std::unique_ptr<PlatformContext> g_platform_context;

// Web-font downloads go through the URI data provider's fetch; the font
// support's download switch still decides whether any happens.
class ProviderFontFetcher final : public FontSupport::iWebFontFetcher {
 public:
  void FetchURL(StringRef url, AlignedBuffer& out) override { URIDataProvider::FetchURL(url, out); }
};
ProviderFontFetcher g_font_fetcher;

// The providers, loaded on first use and guarded by their own mutex.
std::mutex g_provider_mutex;
OSSL_PROVIDER* g_legacy_provider = nullptr;
OSSL_PROVIDER* g_default_provider = nullptr;

// Add-on module folders, relative to the library's own folder, by the
// package layout that marks where the library was installed.
struct AddOnLocation {
  const char* marker;
  const char* folder;
};
constexpr AddOnLocation kAddOnLocations[] = {
    {"node_modules", "../../vornial-extraction/lib/"},
    {"node_modules", "../../vornial-extraction/lib/structure/"},
    {"node_modules", "../../vornial-extraction/lib/tables/"},
    {"site-packages", "../vornial_extraction/lib/"},
    {"site-packages", "../vornial_extraction/lib/structure/"},
    {"site-packages", "../vornial_extraction/lib/tables/"},
};

constexpr char kLibraryFileName[] = "libMorlexC.so";
// Attempts of the temporary sub-folder probe.
constexpr int kProbeAttempts = 19;

std::string Utf8(const UString& s) { return s.ConvertToUtf8(); }
UString FromUtf8(const std::string& s) { return UString(StringRef(s)); }

// True when the last path component has an extension ("name.ext").
bool HasExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = leaf.find_last_of('.');
  return dot != std::string::npos && dot != 0 && dot + 1 < leaf.size();
}

std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

void CoreStartUp() {
  Common::InstallGlobalMutexIfEmpty();
  Common::GlobalLock lock;
  SDKEnvironment::CreateIfEmpty();
  RunLibraryInit(LibraryHook::kDeviceColorSpaces);
  CreatePlatformInfoIfEmpty();
  // The resource document opens on first use (OpenResourceDocument).
  RunLibraryInit(LibraryHook::kColorManagement);
}

void CoreShutdown() {
  Common::DestroyGlobalMutex([] {
    RunLibraryTerm(LibraryHook::kColorManagement);
    RunLibraryTerm(LibraryHook::kResourceDocument);
    SDKEnvironment::Destroy();
    RunLibraryTerm(LibraryHook::kDeviceColorSpaces);
    DestroyPlatformInfo();
  });
}

// The folders handed to the font machinery: the search folders, then the
// platform's system font folder.
void ConfigureFontFolders() {
  Common::ConfigureFontProviderSearchPaths();
  Common::StartFontConfigWithSearchPaths();
}

}  // namespace

bool IsLibraryReady() {
  std::lock_guard<std::recursive_mutex> lock(InitMutex());
  return g_initialised && !g_busy;
}

bool StandardFontsUsable() {
  // The lookup runs under the global lock, which start-up takes while it
  // holds the start-up mutex: waiting for that mutex here could deadlock, so
  // the flags are read as they stand.
  if (!g_started.load()) return true;
  return g_initialised.load() && !g_busy.load();
}

void InitOpenSSL() {
  std::lock_guard<std::mutex> lock(g_provider_mutex);
  if (g_legacy_provider && g_default_provider) return;
  const Common::OpenSSLFunctions* openssl = Common::GetOpenSSL();
  g_legacy_provider = openssl ? openssl->provider_load(nullptr, "legacy") : nullptr;
  g_default_provider = g_legacy_provider ? openssl->provider_load(nullptr, "default") : nullptr;
  if (!g_default_provider) {
    if (g_legacy_provider) openssl->provider_unload(g_legacy_provider);
    g_legacy_provider = nullptr;
    throw Common::Exception("load_legacy_and_default_provider()", __LINE__, __FILE__, "InitOpenSSL",
                            "Failed to load providers");
  }
}

void UnloadOpenSSLProviders() noexcept {
  std::lock_guard<std::mutex> lock(g_provider_mutex);
  // Providers exist only once the library was loaded.
  const Common::OpenSSLFunctions* openssl = g_legacy_provider ? Common::GetOpenSSL() : nullptr;
  if (openssl && g_default_provider) openssl->provider_unload(g_default_provider);
  if (openssl) openssl->provider_unload(g_legacy_provider);
  g_default_provider = g_legacy_provider = nullptr;
}

void AddResourcePath(const UString& path) {
  SDKEnvironment* env = SDKEnvironment::GetIfExists();
  if (!env || path.Empty()) return;
  const std::string text = Utf8(path);
  env->GetResourceSearchPaths().Add(path);
  if (HasExtension(text)) env->GetResourceSearchPaths().Add(FromUtf8(ParentFolder(text)));
}

void RemoveResourcePath(const UString& path) {
  SDKEnvironment* env = SDKEnvironment::GetIfExists();
  if (!env || path.Empty()) return;
  const std::string text = Utf8(path);
  env->GetResourceSearchPaths().Remove(path);
  if (HasExtension(text)) env->GetResourceSearchPaths().Remove(FromUtf8(ParentFolder(text)));
}

void SetResourcesPath(const UString& path) {
  SDKEnvironment* env = SDKEnvironment::Instance();
  if (!env) return;
  const UString old = env->GetResourcePath().Get();
  env->GetResourcePath().Set(path.Empty() ? UString() : FromUtf8(Common::MakeAbsolutePath(StringRef(Utf8(path))).c_str()));
  AddResourcePath(path);
  RemoveResourcePath(old);
}

bool FillEnvironmentOnce() {
  SDKEnvironment* env = SDKEnvironment::GetIfExists();
  if (!env || env->GetFilledFlag().exchange(true)) return false;
  Common::GlobalLock lock;
  std::unique_ptr<iClientInfoFetcher>& info = GetPlatformInfo();
  if (!info) return true;
  if (env->GetCacheFolder().Get().Empty()) env->GetCacheFolder().Set(info->GetCacheFolder());
  if (env->GetResourcePath().Get().Empty()) {
    const UString folder = info->GetResourcesFolder();
    if (!folder.Empty()) SetResourcesPath(folder);
  }
  if (env->GetTempFolder().Get().Empty()) env->GetTempFolder().Set(info->GetTempPath());
  return true;
}

UString GetEnvironmentCacheFolder() {
  SDKEnvironment* env = SDKEnvironment::GetIfExists();
  return env ? env->GetCacheFolder().Get() : UString();
}

UString GetEnvironmentConfigFolder() {
  SDKEnvironment* env = SDKEnvironment::GetIfExists();
  return env ? env->GetConfigFolder().Get() : UString();
}

UString GetEnvironmentTempFolder() {
  FillEnvironmentOnce();
  SDKEnvironment* env = SDKEnvironment::GetIfExists();
  return env ? env->GetTempFolder().Get() : UString();
}

UString GetEnvironmentResourcePath() {
  SDKEnvironment* env = SDKEnvironment::GetIfExists();
  return env ? env->GetResourcePath().Get() : UString();
}

std::string LibraryFolderFromMaps(const std::string& maps) {
  std::istringstream lines(maps);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(kLibraryFileName) == std::string::npos) continue;
    // address perms offset device inode path: the path is the sixth field
    // and may hold spaces, so it runs to the end of the line.
    std::istringstream fields(line);
    std::string skip;
    for (int i = 0; i < 5 && fields >> skip; ++i) {
    }
    std::string path;
    std::getline(fields >> std::ws, path);
    const size_t name_len = sizeof(kLibraryFileName) - 1;
    if (path.size() < name_len) return std::string();
    return path.substr(0, path.size() - name_len);
  }
  return std::string();
}

std::string GetLibraryFolder() {
  std::ifstream maps("/proc/self/maps");
  if (!maps) return std::string();
  std::ostringstream text;
  text << maps.rdbuf();
  return LibraryFolderFromMaps(text.str());
}

void AddDefaultSearchFolders(const std::string& library_folder) {
  SDKEnvironment* env = SDKEnvironment::Instance();
  if (!env) return;
  env->GetResourceSearchPaths().Add(UString(StringRef("./")));
  if (library_folder.empty()) return;
  for (const AddOnLocation& loc : kAddOnLocations) {
    if (library_folder.find(loc.marker) == std::string::npos) continue;
    env->GetResourceSearchPaths().Add(FromUtf8(library_folder + loc.folder));
  }
}

namespace {

// Creates `path`, which must not exist yet, and writes `content` through
// the same descriptor. False when it cannot be created; `written` says
// whether all of the content went in. (Reopening the new file to truncate
// it would make some file systems write its blocks out on close, and then
// discard them again when the probe is removed.)
bool WriteNewFile(const std::string& path, const std::string& content, bool& written) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  written = ::close(fd) == 0 && done == content.size();
  return true;
}

}  // namespace

bool ProbeTempFolder() {
  const std::string base = SDF::GetTempSubfolderName();
  if (base.empty()) return false;
  Common::XorShift128 rng(0);  // 0 seeds from the clock
  rng.Next();
  const UInt32 a = rng.Next();
  const UInt32 b = rng.Next();
  const std::string probe_name = "probe" + std::to_string(b) + std::to_string(a) + ".tmp";
  const std::string temp = SDF::GetTempFolder();
  Common::CreateDirectories(temp);
  // One path text serves every attempt: the candidate folder, the probe
  // file inside it (its name stripped again once it is tested), and the
  // next candidate in place of the last component.
  StackBackedString<128> path{StringRef(temp)};
  path.AppendPath(StringRef(base));
  for (int attempt = 1; attempt <= kProbeAttempts; ++attempt) {
    const std::string name = attempt == 1 ? base : base + std::to_string(attempt);
    if (attempt > 1) {
      path.RemoveFileName();
      // A candidate right under the root keeps the root.
      if (path.empty() && !temp.empty() && temp[0] == '/') path.Assign(StringRef("/", 1));
      path.AppendPath(StringRef(name));
    }
    // Only a folder that is ours alone will do: a predictable name in a
    // shared folder could have been made by someone else.
    if (!Common::EnsurePrivateFolder(path.View())) continue;
    path.AppendPath(StringRef(probe_name));
    const std::string probe = path.View().ToStdString();
    path.RemoveFileName();
    bool written = false;
    if (!WriteNewFile(probe, probe_name, written)) continue;
    const bool exists = Common::PathExists(probe);
    Common::RemovePath(probe);
    if (written && exists) {
      SDF::SetTempSubfolderName(name);
      return true;
    }
  }
  return false;
}

void Morlex::Initialize() {
  try {
    std::locale preferred("");
    (void)preferred;
  } catch (const std::exception& e) {
    throw Common::Exception("localesConfiguredCorrectly", __LINE__, __FILE__, "Initialize", "%s%s%s",
                            "An error was detected with your environment's locale configuration. ",
                            "See the library's installation notes on locale settings (LANG, LC_ALL). ",
                            (std::string("Received exception: ") + e.what()).c_str());
  }
  SDKEnvironment::CreateIfEmpty();
  FillEnvironmentOnce();

  std::lock_guard<std::recursive_mutex> lock(InitMutex());
  InstallDefaultLibrarySteps();
  // A second start-up changes nothing, and does not make the running
  // library read as busy meanwhile.
  if (g_initialised) return;
  const bool was_busy = g_busy;
  g_busy = true;
  g_started = true;
  struct BusyRestore {
    bool value;
    ~BusyRestore() { g_busy = value; }
  } restore{was_busy};

  std::setlocale(LC_ALL, "C");
  Uni::InitUnicodeConverters();
  // Global state is set up under the core mutex.
  CoreStartUp();
  Common::GlobalLock core_lock;
  AddDefaultSearchFolders(GetLibraryFolder());
  // OpenSSL and the XMP toolkit start when they are first used.
  Common::SetRandomGeneratorSetUp(&InitOpenSSL);
  GetTaskRunner(kTaskRunnerCreate);
  if (!g_platform_context) g_platform_context = std::make_unique<PlatformContext>();
  RunLibraryInit(LibraryHook::kFontSupportManager);
  FontSupport::SetWebFontFetcher(&g_font_fetcher);
  // A document saved under a new name takes its recently-used entry along.
  SDF::SetFileMoveListener(&RecentlyUsedCache::FileMoveListener());
  // Linearized saves describe their pages in the viewer prime data.
  SDF::SetPrimePageRunsWriter(
      [](SDF::SDFDoc& doc, Common::KeyValueSerializerBase& serializer) { WritePageGeometry(&doc, serializer); });
  // Linearized saves walk and repair the page tree through the page layer.
  SDF::SetLinearPagePreparation(&PrepareLinearSavePages);
  // Incremental updates of signed documents keep the numbers' spelling.
  SDF::SetSignedDocumentTest([](SDF::SDFDoc& doc) {
    SDF::Obj* catalog = doc.GetRoot();
    return catalog != nullptr && HasCryptographicSignatureFields(catalog->FindObj("AcroForm"));
  });
  RunLibraryInit(LibraryHook::kEncodingTables);
  g_initialised = true;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  ProbeTempFolder();
  // The first look at the temporary folder removes what dead processes
  // left there (the probe above has usually made it already).
  SDF::GetTempFolder();
  ConfigureFontFolders();
  RunLibraryInit(LibraryHook::kColorManagementMode);
  RunLibraryInit(LibraryHook::kSecuritySharedList);
  RunLibraryInit(LibraryHook::kTextEngine);
}

void Morlex::Terminate(Int32 mode) {
  std::lock_guard<std::recursive_mutex> lock(InitMutex());
  if (!g_initialised || mode >= 1) return;
  RunLibraryTerm(LibraryHook::kSecurityRegistry);
  RunLibraryTerm(LibraryHook::kStandardFonts);
  RunLibraryTerm(LibraryHook::kSubstituteFontMap);
  g_platform_context.reset();
  RunLibraryTerm(LibraryHook::kFontSupportManager);
  RunLibraryTerm(LibraryHook::kEncodingTables);
  RunLibraryTerm(LibraryHook::kFontLookupCaches);
  CoreShutdown();
  Common::SetRandomGeneratorSetUp(nullptr);
  UnloadOpenSSLProviders();
  TerminateXMPToolkit();
  RunLibraryTerm(LibraryHook::kFontconfigState);
  GetTaskRunner(kTaskRunnerDestroy);
  g_initialised = false;
}

}  // namespace PDF
}  // namespace zel
