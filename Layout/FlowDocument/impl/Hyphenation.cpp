/*
 * Turns a word and its language into per-character hyphen marks, and those marks into a place to
 * break. HyphenationDictionaries loads and owns the pattern dictionaries, and WordHyphenMarks
 * marks the characters. ChooseHyphenCount then picks a break by the number of characters that fit,
 * PendingHyphenIndex by the width of the glyphs. Glyphs reach their marks through CharacterStarts
 * and CharacterOfCluster, so marks and starts must come from the same bytes.
 */
#include "Layout/FlowDocument/impl/Hyphenation.h"

#include <algorithm>
#include <boost/thread/mutex.hpp>
#include <memory>
#include <mutex>

#include "Common/Utf8.h"
#include "Filters/ChunkedFileContainer.h"
#include "Filters/ExtBufInputFilter.h"
#include "Layout/FlowDocument/impl/BuiltInData.h"
#include "global/VokHyphen.h"

namespace zel {
namespace Layout {

namespace {

// The container is given the address of the lock, so both sit in one heap object that never moves.
struct ResourceHolder {
  boost::mutex lock;
  std::unique_ptr<Filters::ChunkedFileContainer> container;
};

}  // namespace

std::string HyphenationLanguageKey(StringRef tag) {
  // Bytes as they are: "EN" is a key of its own, not the built-in "en".
  return std::string(tag.Data() != nullptr ? tag.Data() : "", std::min<std::size_t>(tag.size(), 2));
}

Filters::ChunkedFileContainer* LayoutResourceContainer() {
  // Made once, thread-safe; deliberately never destroyed, so that no lookup
  // during process exit meets a released lock.
  static std::once_flag once;
  static ResourceHolder* holder = nullptr;
  // An empty block leaves the container null, and that outcome is final too: the block is not
  // asked for again.
  std::call_once(once, [] {
    holder = new ResourceHolder;  // NOLINT: lives for the process
    const StringRef block = BuiltInLayoutResourceData();
    if (!block.empty()) {
      holder->container = std::make_unique<Filters::ChunkedFileContainer>(
          Filters::ChunkedFileContainer::View{reinterpret_cast<const Byte*>(block.Data()), block.size()},
          &holder->lock);
    }
  });
  return holder->container.get();
}

// The cache owns its dictionaries through raw pointers, so a pointer got from ForLanguage must not
// be used after this.
HyphenationDictionaries::~HyphenationDictionaries() {
  for (auto& entry : m_cache) vokHyphenFreeDict(entry.second);
}

const VOKHyphenDict* HyphenationDictionaries::ForLanguage(StringRef tag) {
  const std::string key = HyphenationLanguageKey(tag);
  if (key.empty()) return nullptr;
  auto it = m_cache.find(key);
  if (it != m_cache.end()) return it->second;
  // Counts the requests the cache could not answer; a language without a dictionary adds one each
  // time it is asked for.
  ++m_lookups;
  VOKHyphenDict* dict = nullptr;
  if (key == "en") {
    dict = vokLoadHyphenationDict(nullptr, nullptr);
  } else {
    Filters::ChunkedFileContainer* resources = m_resources != nullptr ? m_resources : LayoutResourceContainer();
    if (resources == nullptr) return nullptr;
    const Filters::ChunkedFileContainer::View chunk = resources->ReadChunk(StringRef(key.data(), static_cast<UInt32>(key.size())));
    if (chunk.empty()) return nullptr;
    Filters::ExtBufInputFilter stream(chunk.data, chunk.size);
    dict = vokLoadHyphenationDict(nullptr, &stream);
  }
  if (dict == nullptr) return nullptr;
  m_cache.emplace(key, dict);
  return dict;
}

std::vector<UInt32> CharacterStarts(StringRef text) {
  std::vector<UInt32> starts;
  const char* p = text.Data();
  const std::size_t n = text.size();
  std::size_t at = 0;
  while (at < n) {
    starts.push_back(static_cast<UInt32>(at));
    UInt32 c = 0;
    const std::size_t used = Common::DecodeUtf8(p + at, n - at, c);
    // A byte that cannot be decoded counts as one character, as in WordHyphenMarks, so index k
    // means the same character in both results.
    at += used == 0 ? 1 : used;
  }
  return starts;
}

std::vector<UInt32> WordHyphenMarks(StringRef word, bool automatic, const VOKHyphenDict* dictionary) {
  std::vector<UInt32> marks;
  const char* p = word.Data();
  const std::size_t n = word.size();
  // Decode once: characters and the UTF-16 form.
  std::vector<UInt16> units;
  UInt32 characters = 0;
  bool soft = false;
  std::size_t at = 0;
  while (at < n) {
    UInt32 c = 0;
    std::size_t used = Common::DecodeUtf8(p + at, n - at, c);
    if (used == 0) used = 1, c = 0xFFFD;
    if (c == 0xAD) {
      // Sized by bytes, since the character count is not known yet and cannot exceed n. For "ab",
      // a soft hyphen and "c" (5 bytes) the marks become 0 1 0 0 0; the soft hyphen itself is
      // character 2.
      if (!soft) marks.assign(n, 0);
      soft = true;
      if (characters > 0) marks[characters - 1] = 1;
    }
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction and becomes the pair 0xD83D, 0xDE00.
      units.push_back(static_cast<UInt16>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<UInt16>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<UInt16>(c));
    }
    ++characters;
    at += used;
  }
  // A word whose only soft hyphen comes first returns all zeros here, and the patterns are still
  // not asked.
  if (soft) return marks;
  if (!automatic || dictionary == nullptr || units.empty() || units.size() > kVokHyphenMaxWord) return marks;
  units.push_back(0);
  UInt32 values[256] = {};
  if (vokHyphenateWord(dictionary, units.data(), values) == 0) return marks;
  const std::size_t unit_count = units.size() - 1;
  marks.assign(characters, 0);
  UInt32 j = 0;
  // The values go by UTF-16 unit, the marks by character: a surrogate pair takes the value at its
  // first unit and the second is skipped.
  for (std::size_t u = 0; u < unit_count && j < characters; ++u, ++j) {
    marks[j] = values[u];
    if (units[u] >= 0xD800 && units[u] <= 0xDBFF) ++u;
  }
  return marks;
}

UInt32 ChooseHyphenCount(const std::vector<UInt32>& marks, UInt32 fitting) noexcept {
  if (fitting < 3) return 0;
  // Stopping at 2 also keeps the unsigned c from wrapping. With fitting 5 and the only odd mark at
  // 2, c = 4 reads marks[3], then c = 3 reads marks[2] and is returned.
  for (UInt32 c = fitting - 1; c >= 2; --c) {
    if (c - 1 < marks.size() && (marks[c - 1] & 1) != 0) return c;
  }
  return 0;
}

Int32 CharacterOfCluster(const std::vector<UInt32>& starts, UInt32 cluster) noexcept {
  if (starts.empty() || cluster < starts.front()) return -1;
  // The last character starting at or before the cluster.
  std::size_t lo = 0, hi = starts.size();
  // Holds starts[lo] <= cluster, with hi at a later start or the end. For starts 0, 1, 3 and
  // cluster 2 the answer is 1; a cluster past the last start gives the last character.
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (starts[mid] <= cluster) lo = mid;
    else hi = mid;
  }
  return static_cast<Int32>(lo);
}

Int32 PendingHyphenIndex(const std::vector<UInt32>& marks, const std::vector<UInt32>& starts, const UInt32* clusters,
                         const Int32* advances, UInt32 count, Int64 available) noexcept {
  if (marks.empty() || clusters == nullptr || advances == nullptr) return -1;
  Int64 sum = 0;
  Int32 best = -1;
  for (UInt32 g = 0; g < count; ++g) {
    sum += advances[g];
    // With advances of 5 and 12 available, the sums 5 and 10 pass and 15 stops the walk; a sum
    // equal to the room stops it too.
    if (sum >= available) break;
    const Int32 k = CharacterOfCluster(starts, clusters[g]);
    if (k < 0 || static_cast<std::size_t>(k) >= marks.size()) continue;
    if ((marks[static_cast<std::size_t>(k)] & 1) != 0) best = k;
  }
  return best;
}

}  // namespace Layout
}  // namespace zel
