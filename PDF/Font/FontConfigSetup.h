// fontconfig start-up and the process-wide font set it leaves behind.
//
// fontconfig reads its whole configuration and may scan every installed font
// when it starts, which costs more than converting a simple page. Library
// initialisation therefore only records the set-up; the first lookup that
// needs fontconfig runs it in its own thread while other lookups wait for it.
// An explicit start runs it on a thread of its own at once. The start-up
// task holds the fontconfig mutex for its whole run and every lookup holds it
// too, so lookups run one at a time and never overlap the start-up.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Common/Task.h"
#include "Common/UString.h"
#include "FontSupport/FontRequest.h"

struct _FcConfig;
struct _FcFontSet;
struct _FcPattern;

namespace zel {
namespace PDF {

// Sorted index from family name to the first font of the global font set
// that lists it. Names point into the font set and live as long as it does.
class FamilyIndex {
 public:
  struct Entry {
    UInt32 font = 0;
    const char* name = nullptr;
    UInt32 length = 0;
    StringRef Name() const noexcept { return StringRef(name, length); }
  };
  static constexpr UInt32 kPendingLimit = 8;

  FamilyIndex() { m_pending.reserve(kPendingLimit); }
  // Sets the entry of `name` to `font`, or adds it.
  void Record(StringRef name, UInt32 font);
  // Merges the pending names into the sorted entries.
  void Flush();
  // The font of an exact family name, or -1.
  Int32 Find(StringRef name) const;
  const std::vector<Entry>& Entries() const noexcept { return m_sorted; }
  void Reserve(UInt32 count) { m_sorted.reserve(count); }

 private:
  std::vector<Entry> m_sorted;
  std::vector<Entry> m_pending;
};

// Builds the index over a font set: each family with the lowest index of a
// font that lists it.
FamilyIndex BuildFamilyIndex(const _FcFontSet* set);

// The text of the private configuration file "font.conf": the font folders
// (longer than 2 characters, normalised and XML-escaped), the cache folder
// "fontcache" inside the configuration folder and two match rules.
std::string BuildFontConfigText(const UString& config_folder, std::span<const UString> font_folders);

namespace fc_impl {

// The system configuration (fontconfig's own configuration file and what
// it includes) with its fonts built, as fontconfig's initialisation loads
// it but without the scan it adds of the folder of configuration files that
// are available and not enabled, which only serves to list them and costs
// about a third of the set-up. Null when the files do not load or name no
// cache folder; the caller owns the result.
_FcConfig* LoadSystemFontConfig();

// The start-up task: one step that sets fontconfig up and records the
// outcome in the process-wide state.
class FontConfigInitTask : public iTask {
 public:
  FontConfigInitTask(const UString& config_folder, std::span<const UString> font_folders);
  // A task that never ran marks the set-up failed, so nobody waits for it.
  ~FontConfigInitTask() override;
  bool Run() override;

 private:
  void Setup();

  UString m_config_folder;
  std::vector<UString> m_font_folders;
  bool m_ran = false;
};

}  // namespace fc_impl

// Process-wide fontconfig state. The accessors below read it without the
// mutex: the pointers are only valid between a successful set-up and the
// shutdown, and lookups hold the mutex while they use them.
struct FontConfigState {
  std::mutex mutex;
  std::condition_variable done;
  bool started = false;   // a start-up task exists or has run
  // The set-up that library start-up recorded and no lookup has run yet.
  std::shared_ptr<iTask> deferred;
  bool finished = false;  // the task has ended (or will never run)
  bool ready = false;
  bool failed = false;
  bool shut_down = false;
  // Another part of the process holds fontconfig objects of its own.
  bool kept_loaded = false;
  _FcConfig* config = nullptr;
  _FcFontSet* font_set = nullptr;
  FamilyIndex* family_index = nullptr;
};
FontConfigState& GetFontConfigState();

// Starts the set-up on a new detached thread; only the first call in the
// process does anything (also after a shutdown). Returns at once.
void StartFontConfigSetup(const UString& config_folder, std::span<const UString> font_folders);
// The factory that library start-up uses. It records a set-up with no
// configuration folder, to run on first use, and returns no task (no thread
// is started); it does nothing when the set-up was started already.
std::shared_ptr<iTask> MakeFontConfigStartupTask(std::span<const UString> font_folders);
// Waits for a started set-up to end, running a recorded one in the calling
// thread first; true when fontconfig is ready. Returns false at once before
// any start and after the shutdown.
bool WaitForFontConfigSetup();
bool FontConfigSetupFailed();
bool FontConfigReady();
// Frees the font set, the index and the private configuration and stops
// fontconfig; waits for a running set-up first. Later lookups find nothing.
// fontconfig itself stays loaded once KeepFontConfigLoaded was called.
void ShutdownFontConfig();
// Told by code that keeps fontconfig configurations or fonts of its own for
// the life of the process: stopping fontconfig while they live aborts the
// process, so the shutdown then frees only what the set-up built.
void KeepFontConfigLoaded();

_FcFontSet* GetGlobalFontSet();
const FamilyIndex* GetFamilyIndex();
_FcConfig* GetPrivateFontConfig();

// An installed font file and the name it serves.
struct FontConfigFontEntry {
  std::string file;
  std::string name;
  FontSupport::FontRequest request;
};

// The request a font pattern describes: family, italic and weight.
FontSupport::FontRequest RequestFromPattern(const _FcPattern* font);
FontConfigFontEntry MakeFontConfigFontEntry(StringRef file, const FontSupport::FontRequest& request);
// Every font of the global set that has a file; empty when fontconfig is
// not available.
void ListFontConfigFonts(std::vector<FontConfigFontEntry>& out);

// The fontconfig weight for a request weight class 1..9; 80 otherwise.
Int32 FontConfigWeightOfClass(UInt32 weight_class) noexcept;

}  // namespace PDF
}  // namespace zel
