/*
 * Turns an XML configuration into font substitutions. The parser's element events drive a stack in
 * ConfigReader that tells when a font list is open. A collection entry then sets a slot in the
 * font layer, and a name entry goes to the installed registrar or, without one, to a recorded
 * list. Both kinds take only files that open, directly or under the fallback folder. The global
 * lock guards the slots, and a mutex of its own guards the recorded list.
 */
#include "PDF/ConfigFile.h"

#include <array>
#include <atomic>
#include <cctype>
#include <mutex>

#include "Common/Exception.h"
#include "Common/FileSystem.h"
#include "Common/GlobalMutex.h"
#include "Common/SDKEnvironment.h"
#include "Expat/XMLParser.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Morlex.h"

namespace zel {
namespace PDF {
namespace {

// The position is the slot number handed to the font layer, so the order must not change. Entries
// are lower case because they are compared with lowered keys.
constexpr std::array<const char*, 6> kCollections = {"identity", "japan1", "japan2", "gb1", "cns1", "korea1"};

std::atomic<FontSubstituteRegistrar> g_registrar{nullptr};
std::mutex g_recorded_mutex;
// Built on first use. Callers must hold g_recorded_mutex while they use the reference.
std::vector<FontSubstituteEntry>& Recorded() {
  static std::vector<FontSubstituteEntry> entries;
  return entries;
}

std::string Lower(const char* text) {
  std::string out(text ? text : "");
  // std::tolower is undefined for negative values, which bytes above 127 would be where char is
  // signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// True when the font file opens for reading.
bool CanOpen(const std::string& path) {
  try {
    Filters::StdFile file(path, Filters::StdFile::e_read_mode, 65536);
    return true;
  } catch (const Common::Exception&) {
    return false;
  }
}

// The path as written when the file opens, else the environment's fallback
// folder joined with it; empty when neither opens.
std::string UsablePath(const std::string& path) {
  if (CanOpen(path)) return path;
  std::string joined = SDKEnvironment::GetFallbackFolder().ConvertToUtf8();
  if (joined.empty() || path.empty()) return std::string();
  // "/opt/f" and "a.ttf" give "/opt/f/a.ttf". A path that starts with a slash is joined as it
  // stands, giving a double slash.
  if (joined.back() != '/') joined += '/';
  joined += path;
  return CanOpen(joined) ? joined : std::string();
}

// An unknown collection name matches no slot and has no effect.
void SetCollectionSlot(const std::string& key, const char* value) {
  const std::string collection = Lower(key.c_str());
  for (size_t i = 0; i < kCollections.size(); ++i) {
    if (collection != kCollections[i]) continue;
    Common::GlobalLock lock;
    // The slot is font substitution's own: CID fonts of the collection
    // look there when they are not embedded.
    const std::string path = UsablePath(value);
    // A file that does not open leaves the slot's earlier value in place.
    if (!path.empty()) Fnt::SetCollectionSubstFile(static_cast<Int32>(i), UString(StringRef(path)));
    return;
  }
}

bool RecordSubstitute(const char* font_name, const UString& path) {
  std::lock_guard<std::mutex> lock(g_recorded_mutex);
  Recorded().push_back({font_name, path});
  return true;
}

// Walks the events of the file: the elements inside a font list are read
// as substitution entries, everything else only for the "config" and
// "fonts" names.
class ConfigReader : public XML::XMLParser {
 public:
  using XML::XMLParser::XMLParser;

  // Each element's kind follows from its parent's. Children of a font list are marked skipped,
  // even "subst", so nothing nested inside an entry is read.
  void StartElement(const char* name, const char** attributes) override {
    const std::string lower = Lower(name);
    const Kind parent = m_stack.empty() ? Kind::kNormal : m_stack.back();
    Kind kind = Kind::kSkipped;
    if (parent == Kind::kFontList) {
      if (lower == "subst") ReadEntry(attributes);
    } else if (parent == Kind::kNormal) {
      // The flag stays set once a "config" has started, so "fonts" needs an earlier "config" but
      // not one as its direct parent.
      if (!m_seen_config && lower == "config") m_seen_config = true;
      kind = (m_seen_config && lower == "fonts") ? Kind::kFontList : Kind::kNormal;
    }
    // Pushed for skipped elements too, so that each end event pops its own start.
    m_stack.push_back(kind);
  }

  void EndElement(const char*) override {
    if (!m_stack.empty()) m_stack.pop_back();
  }

 private:
  enum class Kind { kNormal, kFontList, kSkipped };

  // "collection" or "name" must come before "file".
  static void ReadEntry(const char** attributes) {
    enum { kNone, kCollection, kName } state = kNone;
    std::string key;
    // Attributes come as name and value pointers in turn, ended by a null, hence the step of two.
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
      const std::string attr = Lower(a[0]);
      // The first "collection" or "name" fixes the key: a "file" before it is ignored, and so is a
      // second key after it.
      if (state == kNone) {
        if (attr == "collection") {
          key = a[1];
          state = kCollection;
        } else if (attr == "name") {
          key = a[1];
          state = kName;
        }
      } else if (attr == "file") {
        // Runs once per "file" after the key. Two files under a name are two registrations, while
        // for a collection the last one that opens stays in the slot.
        if (state == kCollection)
          SetCollectionSlot(key, a[1]);
        else
          AddFontSubstitute(key.c_str(), UString(StringRef(a[1])));
      }
    }
  }

  std::vector<Kind> m_stack;
  bool m_seen_config = false;
};

}  // namespace

void LoadConfigFile(const char* path) {
  const std::string narrow = UString(StringRef(path ? path : "")).ConvertToUtf8();
  if (!Common::PathExists(narrow))
    throw Common::Exception("boost::filesystem::exists(path)", __LINE__, __FILE__, "LoadConfigFile",
                            "Failed to find specified Morlex configuration file.");
  // The parser reads through the reader and the reader from the file, so they are declared in this
  // order and destroyed in reverse.
  Filters::StdFile file(narrow, Filters::StdFile::e_read_mode, 65536);
  Filters::FilterReader reader(file);
  ConfigReader parser(reader, false);
  parser.ParseToEnd();
}

UString GetCJKCollectionFontPath(const char* collection) {
  const std::string key = Lower(collection);
  for (size_t i = 0; i < kCollections.size(); ++i) {
    if (key != kCollections[i]) continue;
    Common::GlobalLock lock;
    return Fnt::GetCollectionSubstFile(static_cast<Int32>(i));
  }
  return UString();
}

void ClearCJKCollectionFontPaths() {
  Common::GlobalLock lock;
  // An empty path is what GetCJKCollectionFontPath gives for a slot with no font, so storing it
  // clears the slot.
  for (Int32 i = 0; i < static_cast<Int32>(kCollections.size()); ++i) Fnt::SetCollectionSubstFile(i, UString());
}

void SetFontSubstituteRegistrar(FontSubstituteRegistrar registrar) noexcept { g_registrar.store(registrar); }

bool AddFontSubstitute(const char* font_name, const UString& path) {
  // Held across the registrar call as well, so a registrar runs under the global lock.
  Common::GlobalLock lock;
  const std::string usable = UsablePath(path.ConvertToUtf8());
  if (usable.empty()) return false;
  const UString opened{StringRef(usable)};
  // Loaded once, so a change on another thread cannot turn the pointer null between test and call.
  // The registrar gets the path that opened, which may be the one in the fallback folder.
  if (FontSubstituteRegistrar registrar = g_registrar.load()) return registrar(font_name, opened);
  return RecordSubstitute(font_name, opened);
}

std::vector<FontSubstituteEntry> GetRecordedFontSubstitutes() {
  std::lock_guard<std::mutex> lock(g_recorded_mutex);
  // The copy is made under the lock, so later records do not alter the caller's list.
  return Recorded();
}

void ClearRecordedFontSubstitutes() {
  std::lock_guard<std::mutex> lock(g_recorded_mutex);
  Recorded().clear();
}

}  // namespace PDF
}  // namespace zel
