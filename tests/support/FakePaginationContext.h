// Test doubles of the flow engine's neighbours: a flow document (resource
// provider) with a counting allocator, and a pagination context with the 36
// pools, settable options, a table of unplaceable floating-box ids, a font
// matcher that answers "covered" and stub laid-out elements that record
// what they were built from.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/Allocator.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace test {

// Heap blocks, counted; freeing a block twice or one it never gave fails.
class CountingAllocator : public BasicAllocator {
 public:
  // Releases whatever was never freed, without counting it, so a leak check has to read Live()
  // before this runs.
  ~CountingAllocator() override {
    for (void* p : m_live) std::free(p);
  }
  void* Allocate(size_t size) override {
    // A zero size is raised to one byte because malloc(0) may return null, which a caller could
    // take for a failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) {
      m_live.insert(p);
      ++m_allocations;
    }
    return p;
  }
  void Free(void* p) override {
    if (p == nullptr) return;
    // The erase doubles as the check: it removes nothing for a foreign or already freed pointer,
    // which is then counted and kept away from the heap. Freeing one block twice gives Frees() 1
    // and BadFrees() 1. Null is ignored and counted nowhere.
    if (m_live.erase(p) == 0) {
      ++m_bad_frees;
      return;
    }
    ++m_frees;
    std::free(p);
  }
  size_t Live() const { return m_live.size(); }
  size_t Allocations() const { return m_allocations; }
  size_t Frees() const { return m_frees; }
  size_t BadFrees() const { return m_bad_frees; }

 private:
  std::set<void*> m_live;
  size_t m_allocations = 0;
  size_t m_frees = 0;
  size_t m_bad_frees = 0;
};

// A resource provider whose managers are plain pointers set by the test. They are null until set,
// are not owned, and must outlive their use here.
class FakeFlowDocument : public Layout::iResourceProvider {
 public:
  using Element = Layout::iContentElement;

  void* GetDocument() override { return this; }
  Layout::iStyleManager* GetStyleManager() override { return m_style_manager; }
  // Post-increment returns the value before the step, so this sequence runs 1, 2, 3 while the next
  // one runs 0, 1, 2.
  UInt32 NextIdFromOne() override { return m_counter_a++; }
  UInt32 NextIdFromZero() override { return m_counter_b++; }
  // Returns the same record each time for one element, creating it on first request. Two maps are
  // kept in step: element to number, and number to record. Entries are keyed by address and stay
  // after NotifyElementDestroyed.
  std::shared_ptr<Layout::SharedResource> GetSharedResource(Element* element) override {
    auto it = m_numbers.find(element);
    if (it != m_numbers.end()) return m_resources[it->second];
    // The map is ordered, so its last key is the highest number; the first record gets 1, which
    // leaves 0 free to mean no resource in GetResourceById.
    const UInt32 number = m_resources.empty() ? 1 : m_resources.rbegin()->first + 1;
    auto record = std::make_shared<Layout::SharedResource>(Layout::SharedResource{element, number});
    m_resources[number] = record;
    m_numbers[element] = number;
    return record;
  }
  std::shared_ptr<Layout::SharedResource> GetResourceById(UInt32 number) override {
    if (number == 0) return nullptr;
    auto it = m_resources.find(number);
    return it != m_resources.end() ? it->second : nullptr;
  }
  // A pure lookup: an element that never went through GetSharedResource gives -1 and is not
  // registered.
  Int32 GetResourceId(const Element* element) override {
    auto it = m_numbers.find(element);
    return it != m_numbers.end() ? static_cast<Int32>(it->second) : -1;
  }
  BasicAllocator& GetAllocator() override { return m_allocator; }
  void BumpChangeCounter() override { ++m_change_counter; }
  UInt32 GetChangeCounter() const override { return m_change_counter; }
  UInt32 NextTableNumber() override { return m_table_counter++; }
  Layout::iListManager* GetListManager() override { return m_lists; }
  Layout::iTrackChangesManager* GetTrackChangesManager() override { return m_changes; }
  const Layout::iTrackChangesManager* GetTrackChangesManager() const override { return m_changes; }
  Layout::iCommentManager* GetCommentManager() override { return m_comments; }
  const Layout::iCommentManager* GetCommentManager() const override { return m_comments; }
  Layout::PaginationDescription* GetPaginationDescription() override { return m_descriptions; }
  // The event is logged before the listeners run, and they are called in the order they were
  // added. A listener must not call AddListener from its callback, because growing the vector
  // would invalidate this loop. The copied and unlinked notifications work the same way.
  void NotifyElementDestroyed(Element* element) override {
    m_events.push_back("destroyed");
    for (auto* l : m_listeners) l->OnElementDestroyed(element);
  }
  void NotifyElementCopied(const Element* source, Element* copy) override {
    m_events.push_back("copied");
    for (auto* l : m_listeners) l->OnElementCopied(source, copy);
  }
  void NotifyElementUnlinked(Element* element) override {
    m_events.push_back("unlinked");
    for (auto* l : m_listeners) l->OnElementUnlinked(element);
  }
  // Resource records are not modelled: both lookups find nothing, and adding one discards it.
  void* FindResourceRecord(const void*) override { return nullptr; }
  void* FindMarkedResourceRecord(const void*) override { return nullptr; }
  void AddResourceRecord(void*) override {}
  Layout::iResourceProvider* GetResourceProvider() override { return this; }

  void SetStyleManager(Layout::iStyleManager* manager) { m_style_manager = manager; }
  void SetTrackChangesManager(Layout::iTrackChangesManager* manager) { m_changes = manager; }
  void SetListManager(Layout::iListManager* manager) { m_lists = manager; }
  void SetPaginationDescription(Layout::PaginationDescription* descriptions) { m_descriptions = descriptions; }
  void SetCommentManager(Layout::iCommentManager* manager) { m_comments = manager; }
  void AddListener(Layout::iResourceChangeListener* listener) { m_listeners.push_back(listener); }
  // Gives the concrete type, so a test can read the counters that the BasicAllocator interface
  // from GetAllocator does not show.
  CountingAllocator& Allocator() { return m_allocator; }
  const std::vector<std::string>& Events() const { return m_events; }
  void ClearEvents() { m_events.clear(); }

 private:
  // Declared first and therefore destroyed last, after the resource records below.
  CountingAllocator m_allocator;
  Layout::iStyleManager* m_style_manager = nullptr;
  Layout::iTrackChangesManager* m_changes = nullptr;
  Layout::iListManager* m_lists = nullptr;
  Layout::PaginationDescription* m_descriptions = nullptr;
  Layout::iCommentManager* m_comments = nullptr;
  UInt32 m_counter_a = 1;
  UInt32 m_counter_b = 0;
  UInt32 m_change_counter = 0;
  UInt32 m_table_counter = 0;
  std::map<UInt32, std::shared_ptr<Layout::SharedResource>> m_resources;
  std::map<const Element*, UInt32> m_numbers;
  std::vector<Layout::iResourceChangeListener*> m_listeners;
  std::vector<std::string> m_events;
};

// A laid-out stand-in for every pooled class: it keeps the request it was
// built from.
class StubLaidOut : public Layout::iMutableElement {
 public:
  // Passes the request's previous element to the base and keeps its own copy of the request, so a
  // test can inspect it after the caller's is gone.
  StubLaidOut(Layout::ObjectPool* pool, Layout::iPaginationContext* context, const Layout::LaidOutRequest& request)
      : iMutableElement(pool, context, request.previous), m_request(request) {
    ++s_live;
  }
  ~StubLaidOut() override { --s_live; }
  const Layout::LaidOutRequest& Request() const { return m_request; }
  static int Live() { return s_live; }

 private:
  Layout::LaidOutRequest m_request;
  // Shared by the whole program, not held per context, so stubs from an earlier context that are
  // still alive are included in Live().
  static inline int s_live = 0;
};

// Supplies pagination code with fixed or settable answers and logs every element it is asked to
// build. The document is not owned and may be null.
class FakePaginationContext : public Layout::iPaginationContext {
 public:
  explicit FakePaginationContext(Layout::iResourceProvider* document = nullptr) : m_document(document) {}

  Layout::ObjectPoolSet& Pools() override { return m_pools; }
  UInt32 NextSerialNumber() override { return m_serial++; }
  Layout::iResourceProvider* Document() override { return m_document; }
  UInt8 ChangeDisplayMode() const override { return m_display_mode; }
  // Only options 0 and 1 are stored; a higher index reads as 0.
  UInt8 OptionByte(UInt32 which) const override { return which < 2 ? m_option_bytes[which] : 0; }
  Int32 ModeSetting() const override { return m_mode_setting; }
  bool IsUnplaceableFloat(Int32 id) const override { return m_unplaceable.count(id) != 0; }
  Int32 MatchFont(const Layout::iTextStyle&) override { return 0; }
  bool CoversText(const Layout::iTextStyle&, const StringRef&) override { return true; }
  // Logs the request before building, so Requests() lists them in call order, null elements
  // included. A null-element request gets the real NullElement, which StubLaidOut::Live() does not
  // count; any other kind gets a stub from the pool of that kind.
  Layout::iMutableElement* CreateLaidOut(const Layout::LaidOutRequest& request) override {
    m_requests.push_back(request);
    if (request.kind == Layout::kPoolNullElement)
      return m_pools.Create<Layout::NullElement>(Layout::kPoolNullElement, this, request.previous);
    return m_pools.Create<StubLaidOut>(request.kind, this, request);
  }

  void SetDocument(Layout::iResourceProvider* document) { m_document = document; }
  void SetChangeDisplayMode(UInt8 mode) { m_display_mode = mode; }
  // The index must be 0 or 1, as the array has two entries and, unlike OptionByte, the setter does
  // not check.
  void SetOptionByte(UInt32 which, UInt8 value) { m_option_bytes[which] = value; }
  void SetModeSetting(Int32 mode) { m_mode_setting = mode; }
  void AddUnplaceable(Int32 id) { m_unplaceable.insert(id); }
  // The reference follows later additions, but one to a single request may dangle once another
  // CreateLaidOut grows the vector.
  const std::vector<Layout::LaidOutRequest>& Requests() const { return m_requests; }

 private:
  // Being the first member, the pools are destroyed after the request log and the other settings.
  Layout::ObjectPoolSet m_pools;
  Layout::iResourceProvider* m_document;
  UInt32 m_serial = 1;
  UInt8 m_display_mode = 2;
  UInt8 m_option_bytes[2] = {0, 0};
  Int32 m_mode_setting = 0;
  std::set<Int32> m_unplaceable;
  std::vector<Layout::LaidOutRequest> m_requests;
};

}  // namespace test
}  // namespace zel
