// The process-wide memory cache of downloaded web-font files. Index files,
// style sheets and small files stay until exit; large font files stay only
// while they are among the two most recently used.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/RefCountedBuffer.h"
#include "Common/StringRef.h"

namespace zel {
namespace FontSupport {

class WebFontMemoryCache {
 public:
  // Files up to this size, and every ".css" or ".json" file, are kept for good.
  static constexpr UInt32 kSmallFileLimit = 204799;
  static constexpr size_t kRecentCount = 2;

  // The cache every web-font provider shares.
  static WebFontMemoryCache& Instance();

  // Copies the bytes stored under the name into `out`; false when none are.
  // A large file that is found moves to the front of the recent list.
  bool Lookup(StringRef name, AlignedBuffer& out);
  // Stores a copy of the bytes. A large file already in the recent list only
  // moves to the front; its earlier bytes stay.
  void Store(StringRef name, StringRef bytes);

  // For tests: whether the name sits in the small-file map or the recent
  // list, and the recent names from the front.
  bool HoldsSmall(StringRef name);
  std::vector<std::string> RecentNames();
  void Clear();

 private:
  struct Recent {
    std::string name;
    AlignedBuffer bytes;
  };

  static bool IsSmall(StringRef name, UInt32 size) noexcept;

  std::mutex m_mutex;
  std::map<std::string, RefCountedPtr<RefCountedBuffer>, std::less<>> m_small;
  std::vector<Recent> m_recent;  // most recent first
};

}  // namespace FontSupport
}  // namespace zel
