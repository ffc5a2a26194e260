/*
 * Hands out element memory from a slab allocator, turning a null result into an exception, and
 * adds level arrays one by one until the requested index exists, so the levels never have a gap.
 */
#include "XMLParserGen/ParserStorage.h"

#include "Common/Exception.h"

namespace zel {
namespace XML {

ParserStorage::ParserStorage(UInt32 block_size) : m_elements(block_size) {}

ParserStorage::~ParserStorage() = default;

void* ParserStorage::AllocateElement(size_t size) {
  void* p = m_elements.Allocate(size);
  ZEL_VERIFY_T(Common::BadAllocException, p != nullptr, "Bad Allocation");
  return p;
}

ParserStorage::LevelArray& ParserStorage::Level(UInt32 level) {
  while (m_levels.Size() <= level) {
    LevelArray fresh;
    fresh.reserve(kLevelReserve);
    m_levels.PushBack(std::move(fresh));
  }
  return m_levels[level];
}

}  // namespace XML
}  // namespace zel
