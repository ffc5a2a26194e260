/*
 * Wires up a small document and hands out numbers for shared resources. Two maps work as a pair,
 * one from element to number and one from number to record; GetSharedResource fills both together,
 * and nothing erases from either, so a number found in the first has its record in the second.
 */
#include "Layout/FlowDocument/RC/FlowDocumentStub.h"

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleGroup.h"

namespace zel {
namespace Layout {

FlowDocumentStub::FlowDocumentStub()
    : m_styles(std::make_unique<FrugalStyleManager>()), m_root(std::make_unique<SimpleGroup>(this)) {
  // Done in the body because the maps and counters are declared after m_root and do not exist yet
  // while the root group is constructed.
  m_section = m_root->AddChild<DocumentSection>(kInsertAtPosition, PositionRef(-1), static_cast<void*>(this));
  if (m_section == nullptr) throw std::bad_alloc();
}

FlowDocumentStub::~FlowDocumentStub() {
  // The tree goes before the styles its elements refer to.
  m_root.reset();
}

iStyleManager* FlowDocumentStub::GetStyleManager() { return m_styles.get(); }

std::shared_ptr<SharedResource> FlowDocumentStub::GetSharedResource(iContentElement* element) {
  const auto it = m_numbers.find(element);
  if (it != m_numbers.end()) return m_resources[it->second];
  // Numbers run 1, 2, 3 in order of first request; asking again for an element returns the same
  // record.
  const UInt32 number = m_resources.empty() ? 1 : m_resources.rbegin()->first + 1;
  auto record = std::make_shared<SharedResource>(SharedResource{element, number});
  m_resources[number] = record;
  m_numbers[element] = number;
  return record;
}

std::shared_ptr<SharedResource> FlowDocumentStub::GetResourceById(UInt32 number) {
  const auto it = m_resources.find(number);
  return it != m_resources.end() ? it->second : nullptr;
}

// A pure lookup: an element that has no number yet gets -1 and is not given one.
Int32 FlowDocumentStub::GetResourceId(const iContentElement* element) {
  const auto it = m_numbers.find(element);
  return it != m_numbers.end() ? static_cast<Int32>(it->second) : -1;
}

}  // namespace Layout
}  // namespace zel
