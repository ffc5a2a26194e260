// What a document keeps for the deferred JBIG2 encoding of bilevel images:
// the images waiting (by object number, in the order they were created),
// alternative encodings of some of them, and the encoder settings image
// creation recorded last. The save runs the encoding and empties it.
#pragma once

#include <map>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class DocJBIG2State {
 public:
  void Queue(UInt32 obj_num) { m_queue.push_back(obj_num); }
  const std::vector<UInt32>& GetQueue() const noexcept { return m_queue; }
  // Another encoding of queued image `obj_num`; the shorter one is kept.
  void SetAlternate(UInt32 obj_num, UInt32 alternate) { m_alternates[obj_num] = alternate; }
  const std::map<UInt32, UInt32>& GetAlternates() const noexcept { return m_alternates; }
  void Clear() noexcept {
    m_queue.clear();
    m_alternates.clear();
  }

  double GetThreshold() const noexcept { return m_threshold; }
  void SetThreshold(double t) noexcept { m_threshold = t; }
  Int32 GetSharePages() const noexcept { return m_share_pages; }
  void SetSharePages(Int32 n) noexcept { m_share_pages = n; }

 private:
  std::vector<UInt32> m_queue;
  std::map<UInt32, UInt32> m_alternates;
  double m_threshold = 0.85;
  Int32 m_share_pages = 1;
};

}  // namespace SDF
}  // namespace zel
