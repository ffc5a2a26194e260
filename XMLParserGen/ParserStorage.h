// The element storage of one document: a slab allocator for the element
// objects (released all at once) and one child array per tree level. The
// array of level k holds the children of every element at level k in
// document order; each element's children are one contiguous range of it.
#pragma once

#include <vector>

#include "Common/FlexVector.h"
#include "Common/SlabAllocator.h"

namespace zel {
namespace XML {

class ParserBranchBase;

class ParserStorage {
 public:
  using LevelArray = std::vector<ParserBranchBase*>;
  // Room reserved by a new level array.
  static constexpr UInt32 kLevelReserve = 16;

  explicit ParserStorage(UInt32 block_size);
  ParserStorage(const ParserStorage&) = delete;
  ParserStorage& operator=(const ParserStorage&) = delete;
  ~ParserStorage();

  // Memory for one element object; throws BadAllocException when the slab
  // allocator has none.
  void* AllocateElement(size_t size);

  UInt32 LevelCount() const noexcept { return m_levels.Size(); }
  // The array of a level, made (with the levels before it) when missing.
  LevelArray& Level(UInt32 level);
  // The array of a level, or null when it does not exist yet.
  const LevelArray* FindLevel(UInt32 level) const noexcept {
    return level < m_levels.Size() ? &m_levels[level] : nullptr;
  }

 private:
  SlabAllocator m_elements;
  FlexVector<LevelArray, 16> m_levels;
};

}  // namespace XML
}  // namespace zel
