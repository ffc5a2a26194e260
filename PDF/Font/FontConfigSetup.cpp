/*
 * Sets fontconfig up once per process, publishes the sorted font set with an index of its family
 * names, and tears both down at shutdown. StartFontConfigSetup runs the set-up through StartTask,
 * while MakeFontConfigStartupTask only records it for the first caller of WaitForFontConfigSetup.
 * Progress is kept in the flags of FontConfigState: `started` is claimed once, `finished` releases
 * the waiters, and `ready` or `failed` tells the outcome. The flags and the published pointers are
 * guarded by one mutex that is not recursive, so code holding it must not call a function that
 * takes it. The last part turns font patterns into requests and list entries.
 */
#include "PDF/Font/FontConfigSetup.h"

#include <fontconfig/fontconfig.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Common/Exception.h"
#include "Common/FilePath.h"
#include "Common/FontSetupHooks.h"
#include "Common/XMLUtils.h"
#include "Filters/AtomicFileWriter.h"
#include "Filters/FilterWriter.h"

namespace zel {
namespace PDF {

namespace {

// Byte order, with the shorter name first when one begins the other: "Arial" comes before "Arial
// Black". The length test keeps memcmp away from the null pointer an empty view may hold.
bool NameLess(StringRef a, StringRef b) noexcept {
  const size_t n = std::min(a.size(), b.size());
  const int c = n ? std::memcmp(a.Data(), b.Data(), n) : 0;
  if (c != 0) return c < 0;
  return a.size() < b.size();
}

// Font numbers are not compared, because Record keeps every name unique in the index.
bool EntryLess(const FamilyIndex::Entry& a, const FamilyIndex::Entry& b) noexcept {
  return NameLess(a.Name(), b.Name());
}

// Closes the fontconfig element, so it has to be the last part of the text. The rules put "Serif"
// ahead of Times New Roman and "Mono" ahead of a family containing Courier; if that family came
// first, the new name is the one fonts are then scored against.
constexpr const char* kMatchRules =
    "<match target=\"pattern\">\n"
    "\t\t<test name=\"family\" mode=\"eq\">\n"
    "\t\t\t<string>Times New Roman</string>\n"
    "\t\t</test>\n"
    "\t\t<edit name=\"family\" mode=\"prepend\" binding=\"same\">\n"
    "\t\t\t<string>Serif</string>\n"
    "\t\t</edit>\n"
    " </match>\n"
    " <match target=\"pattern\">\n"
    "\t\t<test name=\"family\" compare=\"contains\">\n"
    "\t\t\t<string>Courier</string>\n"
    "\t\t</test>\n"
    "\t\t<edit name=\"family\" mode=\"prepend\" binding=\"same\">\n"
    "\t\t\t<string>Mono</string>\n"
    "\t\t</edit>\n"
    " </match>\n"
    "</fontconfig>\n";

std::string ToUtf8(const UString& s) { return s.ConvertToUtf8(); }

// Writes the text to a new temporary file in the folder, then renames it
// over "font.conf" so that readers never see a half-written file.
void WriteFontConfigFile(const std::filesystem::path& folder, const std::string& text) {
  Filters::AtomicFileWriter out((folder / "font.conf").string());
  try {
    Filters::FilterWriter w(out.File());
    w.WriteBuffer(text.data(), text.size());
    w.Flush();
  } catch (const Common::Exception&) {
    out.Discard();
    ZEL_THROW("Failed to write FontConfig config file");
  }
  // A failed rename leaves no file; loading it then reports the failure.
  out.Close();
}

// Releases fontconfig's state in a fixed order; the caller holds nothing
// that a lookup could be using.
void ReleaseGlobalState(FontConfigState& s) {
  // The index holds pointers to names inside the font set, so it goes before the set does. The
  // null tests let this run after a set-up that stopped half way, and clearing each pointer makes
  // a second call harmless.
  delete s.family_index;
  s.family_index = nullptr;
  if (s.font_set) FcFontSetDestroy(s.font_set);
  s.font_set = nullptr;
  if (s.config) FcConfigDestroy(s.config);
  s.config = nullptr;
}

// Subset prefix "ABCDEF+".
StringRef StripSubsetPrefix(StringRef name) {
  // At least one character must follow the plus sign, so a bare "ABCDEF+" is kept rather than
  // reduced to an empty name.
  if (name.size() > 7 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    return name.SubStr(7);
  return name;
}

// `word` must be given in lower case, since only the text is lowered. It is found inside longer
// words too: "SemiBold" contains "bold".
bool ContainsWordIgnoringCase(StringRef text, const char* word) {
  const size_t n = std::strlen(word);
  if (text.size() < n) return false;
  for (size_t i = 0; i + n <= text.size(); ++i) {
    size_t k = 0;
    while (k < n && std::tolower(static_cast<unsigned char>(text[i + k])) == word[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

}  // namespace

// --- FamilyIndex -------------------------------------------------------------

void FamilyIndex::Flush() {
  // Merging needs no search for duplicates, because Record adds a name to the pending list only
  // when neither list has it.
  if (m_pending.empty()) return;
  m_sorted.insert(m_sorted.end(), m_pending.begin(), m_pending.end());
  m_pending.clear();
  std::sort(m_sorted.begin(), m_sorted.end(), EntryLess);
}

// New names collect in a short unsorted list that is searched one by one, and move to the sorted
// list in batches, which saves a sort for each name. A name recorded again takes the new font
// number. Only the pointer to the name is stored, so the text must outlive the index.
void FamilyIndex::Record(StringRef name, UInt32 font) {
  if (m_pending.size() > kPendingLimit) Flush();
  for (Entry& e : m_pending) {
    if (e.Name() == name) {
      e.font = font;
      return;
    }
  }
  Entry probe{0, name.Data(), static_cast<UInt32>(name.size())};
  auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), probe, EntryLess);
  if (it != m_sorted.end() && it->Name() == name) {
    it->font = font;
    return;
  }
  probe.font = font;
  m_pending.push_back(probe);
}

// Looks in both lists, so the answer is right even before a Flush; -1 means that the name is
// unknown.
Int32 FamilyIndex::Find(StringRef name) const {
  Entry probe{0, name.Data(), static_cast<UInt32>(name.size())};
  auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), probe, EntryLess);
  if (it != m_sorted.end() && it->Name() == name) return static_cast<Int32>(it->font);
  for (const Entry& e : m_pending)
    if (e.Name() == name) return static_cast<Int32>(e.font);
  return -1;
}

FamilyIndex BuildFamilyIndex(const _FcFontSet* set) {
  FamilyIndex index;
  if (!set || set->nfont <= 0) return index;
  index.Reserve(static_cast<UInt32>(set->nfont));
  // Runs backwards because Record lets the last number win: if fonts 3 and 7 share a family, 7 is
  // recorded first and then replaced by 3. Each name thus leads to the first font in the set that
  // carries it.
  for (int i = set->nfont - 1; i >= 0; --i) {
    FcPattern* font = set->fonts[i];
    if (!font) continue;
    FcChar8* family = nullptr;
    for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &family) == FcResultMatch; ++k) {
      if (!family) continue;
      const char* text = reinterpret_cast<const char*>(family);
      index.Record(StringRef(text, std::strlen(text)), static_cast<UInt32>(i));
    }
  }
  index.Flush();
  return index;
}

// --- Configuration text --------------------------------------------------------

std::string BuildFontConfigText(const UString& config_folder, std::span<const UString> font_folders) {
  std::string text = "<?xml version=\"1.0\"?><fontconfig>\n";
  for (const UString& folder : font_folders) {
    // Leaves out folders of at most two characters, such as an empty string, "/" or "C:".
    if (folder.GetLength() <= 2) continue;
    const Common::FilePath path{UStringRef(folder)};
    text += "<dir>";
    text += XmlEscape(path.View());
    text += "</dir>\n";
  }
  // The folder "C:\conf" becomes "C:/conf/fontcache". This must stay the same folder that Setup
  // creates next to font.conf.
  std::string cache = ToUtf8(config_folder);
  std::replace(cache.begin(), cache.end(), '\\', '/');
  if (!cache.empty() && cache.back() != '/') cache += '/';
  cache += "fontcache";
  text += "<cachedir>";
  text += XmlEscape(cache);
  text += "</cachedir>\n";
  text += kMatchRules;
  return text;
}

// --- State ---------------------------------------------------------------------

FontConfigState& GetFontConfigState() {
  // Never destroyed: a detached set-up thread may still use it at exit.
  static FontConfigState* state = new FontConfigState;
  return *state;
}

// This and the two getters below read the state without locking. The caller must hold the mutex
// for as long as it uses the pointer, because a shutdown frees what it points to.
_FcFontSet* GetGlobalFontSet() { return GetFontConfigState().font_set; }
const FamilyIndex* GetFamilyIndex() { return GetFontConfigState().family_index; }
_FcConfig* GetPrivateFontConfig() { return GetFontConfigState().config; }

namespace fc_impl {

// Returns a configuration that the caller owns, or null if any step failed; a half-loaded one is
// destroyed here.
_FcConfig* LoadSystemFontConfig() {
  FcConfig* config = FcConfigCreate();
  if (!config) return nullptr;
  bool ok = FcConfigParseAndLoad(config, nullptr, FcTrue) == FcTrue;
  if (ok) {
    // Without a cache folder fontconfig picks fallbacks of its own (and
    // warns): leave that case to it.
    FcStrList* caches = FcConfigGetCacheDirs(config);
    ok = caches != nullptr && FcStrListNext(caches) != nullptr;
    if (caches) FcStrListDone(caches);
  }
  if (ok) ok = FcConfigBuildFonts(config) == FcTrue;
  if (!ok) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

// The folders are copied because the task may run long after the caller's span is gone.
FontConfigInitTask::FontConfigInitTask(const UString& config_folder, std::span<const UString> font_folders)
    : m_config_folder(config_folder), m_font_folders(font_folders.begin(), font_folders.end()) {}

// A task dropped without running would leave waiters blocked for good, so it reports a failed
// set-up here. This takes the mutex, so the last reference to a task that has not run must not be
// released by a thread holding it.
FontConfigInitTask::~FontConfigInitTask() {
  if (m_ran) return;
  FontConfigState& s = GetFontConfigState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.finished) {
    s.finished = true;
    s.failed = true;
    s.done.notify_all();
  }
}

namespace {
// fontconfig links the parts of a loaded configuration through offsets that
// the leak checker cannot follow. When fontconfig stays loaded past the
// shutdown (KeepFontConfigLoaded), the configuration set up here is still in
// use at exit, so its loading is not watched.
struct LeakCheckPause {
  LeakCheckPause() noexcept {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
  }
  ~LeakCheckPause() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  LeakCheckPause(const LeakCheckPause&) = delete;
  LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};
}  // namespace

// Runs with the mutex held and reports failure by throwing; Run then releases whatever was already
// stored in the state. With a configuration folder a private configuration is written and loaded.
// Without one the system's is used and s.config stays null, which fontconfig takes to mean the
// current configuration.
void FontConfigInitTask::Setup() {
  FontConfigState& s = GetFontConfigState();
  if (!m_config_folder.Empty()) {
    s.config = FcConfigCreate();
    ZEL_VERIFY(s.config != nullptr, "Failed to create fontconfig instance");
    if (m_font_folders.empty()) {
      FcStrList* dirs = FcConfigGetFontDirs(s.config);
      FcChar8* first = dirs ? FcStrListNext(dirs) : nullptr;
      // The string is copied before the list that owns it is closed.
      std::string dir = first ? reinterpret_cast<const char*>(first) : "";
      if (dirs) FcStrListDone(dirs);
      ZEL_VERIFY(!dir.empty(), "Failed to load default font dir");
      m_font_folders.push_back(UString::FromUtf8StdString(dir));
    }
    const std::filesystem::path folder(ToUtf8(m_config_folder));
    WriteFontConfigFile(folder, BuildFontConfigText(m_config_folder, m_font_folders));
    // The configuration is on disk under its final name before its cache
    // folder is made; one level only, in the folder that holds the file.
    const std::filesystem::path cache = folder / "fontcache";
    std::error_code ec;
    if (!std::filesystem::exists(cache, ec)) {
      // If another process makes the folder after the test above, create_directory still reports
      // no error.
      std::filesystem::create_directory(cache, ec);
      ZEL_VERIFY(!ec, "Failed to create the fontconfig cache folder");
    }
    const std::string conf = (folder / "font.conf").string();
    const LeakCheckPause pause;
    ZEL_VERIFY(FcConfigParseAndLoad(s.config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue),
               "Failed to load FontConfig config file");
    ZEL_VERIFY(FcConfigSetCurrent(s.config), "Failed to set the current fontconfig instance");
    ZEL_VERIFY(FcConfigBuildFonts(s.config), "Failed to build fontconfig fonts");
  }
  if (m_config_folder.Empty()) {
    const LeakCheckPause pause;
    if (FcConfig* system = LoadSystemFontConfig()) {
      // The current configuration takes its own reference.
      FcConfigSetCurrent(system);
      FcConfigDestroy(system);
    }
  }
  {
    // Loads the system configuration itself when none is current yet.
    const LeakCheckPause pause;
    ZEL_VERIFY(FcInit(), "Failed call to FcInit");
  }
  FcPattern* empty = FcPatternCreate();
  ZEL_VERIFY(empty != nullptr, "Failed to create global font set");
  FcResult result = FcResultMatch;
  // Sorting against an empty pattern without trimming keeps fonts that add no new characters, so
  // the set can stand for all the installed fonts. The result belongs to the state and is freed by
  // ReleaseGlobalState.
  s.font_set = FcFontSort(s.config, empty, FcFalse, nullptr, &result);
  FcPatternDestroy(empty);
  ZEL_VERIFY(s.font_set != nullptr, "Failed to create global font set");
  // Built last, since its entries point at names inside the font set just stored.
  s.family_index = new FamilyIndex(BuildFamilyIndex(s.font_set));
}

bool FontConfigInitTask::Run() {
  // Set before anything can fail, so that the destructor leaves the outcome recorded below alone.
  m_ran = true;
  FontConfigState& s = GetFontConfigState();
  // The mutex is held for the whole set-up. Readiness tests and lookups made meanwhile block here,
  // and Setup itself must call nothing that takes it.
  std::unique_lock<std::mutex> lock(s.mutex);
  bool ok = false;
  // After a shutdown has begun the set-up is skipped but still marked finished, because
  // ShutdownFontConfig may be waiting for exactly that.
  if (!s.shut_down) {
    try {
      Setup();
      ok = true;
    } catch (...) {
      // Library errors and memory exhaustion alike leave fontconfig unused.
      ReleaseGlobalState(s);
    }
  }
  // The flags change together under the mutex before the waiters wake, so none of them sees
  // `finished` without its outcome. The return value is the same either way; the result is in the
  // state.
  s.ready = ok;
  s.failed = !ok;
  s.finished = true;
  s.done.notify_all();
  return false;
}

}  // namespace fc_impl

void StartFontConfigSetup(const UString& config_folder, std::span<const UString> font_folders) {
  FontConfigState& s = GetFontConfigState();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The first caller's folders count, and later calls do nothing. `started` is never cleared, so
    // a failed set-up is not tried again.
    if (s.started) return;
    s.started = true;
  }
  // Made after the mutex is released: if the start fails, the task is destroyed and its destructor
  // takes the mutex.
  auto task = std::make_shared<fc_impl::FontConfigInitTask>(config_folder, font_folders);
  try {
    StartTask(std::move(task), Common::kFontConfigTaskName);
  } catch (...) {
    // No thread: the task was dropped and marked the set-up failed.
  }
}

// Returns an empty pointer in both cases. The work is parked in `deferred`, so a process that
// never looks up a font does not pay for the set-up.
std::shared_ptr<iTask> MakeFontConfigStartupTask(std::span<const UString> font_folders) {
  FontConfigState& s = GetFontConfigState();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.started) return {};
    s.started = true;
    s.deferred = std::make_shared<fc_impl::FontConfigInitTask>(UString(), font_folders);
  }
  return {};
}

bool WaitForFontConfigSetup() {
  FontConfigState& s = GetFontConfigState();
  std::unique_lock<std::mutex> lock(s.mutex);
  // If no set-up was started, nothing would ever signal `done`, so the call returns at once.
  if (!s.started || s.shut_down) return false;
  if (s.deferred) {
    // The first caller runs the recorded set-up; the task takes the mutex
    // itself, and others wait for it below.
    const std::shared_ptr<iTask> task = std::move(s.deferred);
    lock.unlock();
    try {
      task->Run();
    } catch (...) {
      // Run records every failure itself.
    }
    // The task may be destroyed at the end of this block while the mutex is held. That does not
    // deadlock, because Run has set m_ran and the destructor returns before locking.
    lock.lock();
  }
  s.done.wait(lock, [&s] { return s.finished; });
  // A shutdown may have come during the wait, so both flags are tested.
  return s.ready && !s.shut_down;
}

bool FontConfigSetupFailed() {
  FontConfigState& s = GetFontConfigState();
  std::lock_guard<std::mutex> lock(s.mutex);
  // False also means that no set-up was started, so it does not promise that fonts can be looked
  // up.
  return s.failed || s.shut_down;
}

bool FontConfigReady() {
  FontConfigState& s = GetFontConfigState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.ready && !s.shut_down;
}

void ShutdownFontConfig() {
  FontConfigState& s = GetFontConfigState();
  // A recorded set-up that never ran is dropped after the mutex is released
  // (its destructor takes the mutex).
  std::shared_ptr<iTask> never_ran;
  // Declared after never_ran and so destroyed before it, which is what releases the mutex in time
  // for the task's destructor.
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.shut_down) return;
  // Set before the wait below, so that a task which has not begun yet skips its work instead of
  // loading everything only to be freed.
  s.shut_down = true;
  if (!s.started) return;
  if (s.deferred) {
    never_ran = std::move(s.deferred);
    s.finished = true;
    s.failed = true;
    s.done.notify_all();
  }
  // A running set-up is waited for, so that its results can be freed.
  s.done.wait(lock, [&s] { return s.finished; });
  // A failed set-up has already released its parts in Run, so only a successful one is freed here.
  if (s.ready) {
    ReleaseGlobalState(s);
    if (!s.kept_loaded) FcFini();
  }
  s.ready = false;
  s.done.notify_all();
}

void KeepFontConfigLoaded() {
  FontConfigState& s = GetFontConfigState();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Takes effect only if set before the shutdown. The font set, the index and our reference to the
  // configuration are released even so; only FcFini is left out.
  s.kept_loaded = true;
}

// --- Font list -----------------------------------------------------------------

Int32 FontConfigWeightOfClass(UInt32 weight_class) noexcept {
  // Indexed by weight class: 4 gives 100 and 6 gives 200. Class 0 and values above 9 give 80,
  // fontconfig's regular weight.
  static constexpr Int32 kWeights[10] = {80, 0, 40, 50, 100, 180, 200, 205, 210, 215};
  return weight_class >= 1 && weight_class <= 9 ? kWeights[weight_class] : 80;
}

FontSupport::FontRequest RequestFromPattern(const _FcPattern* font) {
  FontSupport::FontRequest request;
  FcPattern* p = const_cast<FcPattern*>(font);
  FcChar8* family = nullptr;
  // A font without a family name gives an untouched default request.
  if (!p || FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch || !family) return request;
  request.SetFamilyName(StringRef(reinterpret_cast<const char*>(family)));
  int slant = 0;
  // Italic (100) and oblique (110) both count as italic.
  if (FcPatternGetInteger(p, FC_SLANT, 0, &slant) == FcResultMatch && (slant == 100 || slant == 110))
    request.SetWeight(FontSupport::FontRequest::kItalic);
  int weight = 0;
  UInt16 cls = 0;
  if (FcPatternGetInteger(p, FC_WEIGHT, 0, &weight) != FcResultMatch) {
    cls = 7;
  } else {
    static constexpr int kWeights[] = {0, 40, 50, 100, 180, 200, 205, 210, 215};
    static constexpr UInt16 kClasses[] = {1, 2, 3, 4, 5, 6, 6, 8, 9};
    // A weight not in the table, such as 80, leaves class 0, which FontConfigWeightOfClass turns
    // back into 80. Both 200 and 205 become class 6.
    for (size_t i = 0; i < std::size(kWeights); ++i)
      if (weight == kWeights[i]) cls = kClasses[i];
  }
  request.SetWeightClass(cls);
  return request;
}

// Builds a display name with one form of style suffix, whatever the source wrote:
// "ABCDEF+Foo,Bold" becomes "Foo-Bold", and an italic "Foo" becomes "Foo-Italic".
FontConfigFontEntry MakeFontConfigFontEntry(StringRef file, const FontSupport::FontRequest& request) {
  FontConfigFontEntry entry;
  entry.file.assign(file.Data(), file.size());
  entry.request = request;
  const UInt32 cls = request.GetWeightClass();
  // Among the classes 0 to 9 this bit test holds for 6 and 7 only.
  bool bold = (cls & 6) == 6;
  bool italic = request.IsItalic();
  StringRef name = StripSubsetPrefix(request.GetFamilyName());
  // Style words after a comma or hyphen ("Foo,Bold", "Foo-Italic").
  const UInt32 cut = name.FindAny(",-");
  if (cut != StringRef::npos) {
    const StringRef style = name.SubStr(static_cast<int>(cut) + 1);
    const bool b = ContainsWordIgnoringCase(style, "bold");
    const bool i = ContainsWordIgnoringCase(style, "italic") || ContainsWordIgnoringCase(style, "oblique");
    // The tail is cut only when it names a style. "Foo-Regular" stays whole, while
    // "Foo-Condensed-Bold" loses everything after the first hyphen and ends as "Foo-Bold".
    if (b || i) {
      bold = bold || b;
      italic = italic || i;
      name = name.SubStr(0, cut);
    }
  }
  entry.name.assign(name.Data(), name.size());
  if (bold && italic)
    entry.name += "-BoldItalic";
  else if (bold)
    entry.name += "-Bold";
  else if (italic)
    entry.name += "-Italic";
  return entry;
}

void ListFontConfigFonts(std::vector<FontConfigFontEntry>& out) {
  out.clear();
  if (!FontConfigReady() && !WaitForFontConfigSetup()) return;
  FontConfigState& s = GetFontConfigState();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Tested again under the mutex, because a shutdown may have come since the readiness test; the
  // list then stays empty.
  if (!s.ready || s.shut_down || !s.font_set) return;
  out.reserve(static_cast<size_t>(s.font_set->nfont));
  for (int i = 0; i < s.font_set->nfont; ++i) {
    FcPattern* font = s.font_set->fonts[i];
    FcChar8* file = nullptr;
    // Fonts without a file are skipped, so positions in `out` need not match positions in the font
    // set.
    if (!font || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    out.push_back(MakeFontConfigFontEntry(StringRef(reinterpret_cast<const char*>(file)), RequestFromPattern(font)));
  }
}

}  // namespace PDF
}  // namespace zel
