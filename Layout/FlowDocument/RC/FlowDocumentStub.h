// A stub flow document for the rich-text reader: until the pagination's
// document class is in the tree, the reader builds into this minimal one.
// It owns an element allocator, the style manager, a root group and one
// main section under it, and answers the resource-provider operations that
// building a document needs (no lists, changes, comments or pagination).
#pragma once

#include <map>
#include <memory>

#include "Common/Allocator.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class DocumentSection;
class FrugalStyleManager;
class SimpleGroup;

class FlowDocumentStub final : public iResourceProvider {
 public:
  FlowDocumentStub();
  ~FlowDocumentStub() override;
  FlowDocumentStub(const FlowDocumentStub&) = delete;
  FlowDocumentStub& operator=(const FlowDocumentStub&) = delete;

  DocumentSection& MainSection() noexcept { return *m_section; }
  SimpleGroup& Root() noexcept { return *m_root; }
  FrugalStyleManager& Styles() noexcept { return *m_styles; }

  void* GetDocument() override { return this; }
  iStyleManager* GetStyleManager() override;
  UInt32 NextIdFromOne() override { return m_counter_a++; }
  UInt32 NextIdFromZero() override { return m_counter_b++; }
  std::shared_ptr<SharedResource> GetSharedResource(iContentElement* element) override;
  std::shared_ptr<SharedResource> GetResourceById(UInt32 number) override;
  Int32 GetResourceId(const iContentElement* element) override;
  BasicAllocator& GetAllocator() override { return m_allocator; }
  void BumpChangeCounter() override { ++m_change_counter; }
  UInt32 GetChangeCounter() const override { return m_change_counter; }
  iListManager* GetListManager() override { return nullptr; }
  iTrackChangesManager* GetTrackChangesManager() override { return nullptr; }
  const iTrackChangesManager* GetTrackChangesManager() const override { return nullptr; }
  iCommentManager* GetCommentManager() override { return nullptr; }
  const iCommentManager* GetCommentManager() const override { return nullptr; }
  PaginationDescription* GetPaginationDescription() override { return nullptr; }
  void NotifyElementDestroyed(iContentElement*) override {}
  void NotifyElementCopied(const iContentElement*, iContentElement*) override {}
  void NotifyElementUnlinked(iContentElement*) override {}
  void* FindResourceRecord(const void*) override { return nullptr; }
  void* FindMarkedResourceRecord(const void*) override { return nullptr; }
  void AddResourceRecord(void*) override {}
  iResourceProvider* GetResourceProvider() override { return this; }

 private:
  Mallocator m_allocator;
  std::unique_ptr<FrugalStyleManager> m_styles;
  std::unique_ptr<SimpleGroup> m_root;
  DocumentSection* m_section = nullptr;
  std::map<UInt32, std::shared_ptr<SharedResource>> m_resources;
  std::map<const iContentElement*, UInt32> m_numbers;
  UInt32 m_counter_a = 1;
  UInt32 m_counter_b = 0;
  UInt32 m_change_counter = 0;
};

}  // namespace Layout
}  // namespace zel
