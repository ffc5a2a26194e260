// Walking the pages of a page tree. A PageIterator is a value handle that
// owns one implementation: PageIteratorImpl walks the tree with a stack of
// (index in /Kids, node) pairs; RepairPageIteratorImpl also replaces unusable
// /Kids entries by blank pages as it goes. Page numbers are 1-based; 0 is
// the end position.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"
#include "PDF/Page.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class iPageIteratorImpl {
 public:
  virtual ~iPageIteratorImpl() = default;
  // 1-based number of the current page; 0 at the end.
  virtual Int32 GetPageNumber() const = 0;
  virtual Int32 GetKidsIndexStackSize() const = 0;
  virtual Int32 GetKidsIndex(Int32 level) const = 0;
  // Takes the current page out of the tree and moves on; answers the page
  // when it was an indirect object.
  virtual SDF::Obj* RemoveEntry() = 0;
  // Makes every node on the current path name its stack parent in /Parent.
  virtual void FixParentLinks() = 0;
  virtual Page& GetPage() = 0;
  virtual void increment() = 0;
  virtual void decrement() = 0;
  virtual void Advance(Int32 n) = 0;
  virtual bool Equals(const iPageIteratorImpl& other) const = 0;
  virtual std::unique_ptr<iPageIteratorImpl> Clone() const = 0;
};

class PageIterator {
 public:
  explicit PageIterator(std::unique_ptr<iPageIteratorImpl> impl) noexcept : mp_impl(std::move(impl)) {}
  PageIterator(const PageIterator& other) : mp_impl(other.mp_impl->Clone()) {}
  PageIterator(PageIterator&&) noexcept = default;
  PageIterator& operator=(const PageIterator& other) {
    if (this != &other) mp_impl = other.mp_impl->Clone();
    return *this;
  }
  PageIterator& operator=(PageIterator&&) noexcept = default;
  ~PageIterator() = default;

  Int32 GetPageNumber() const { return mp_impl->GetPageNumber(); }
  Page& Current() const { return mp_impl->GetPage(); }
  Page& operator*() const { return mp_impl->GetPage(); }
  Page* operator->() const { return &mp_impl->GetPage(); }
  PageIterator& operator++() {
    mp_impl->increment();
    return *this;
  }
  PageIterator& operator--() {
    mp_impl->decrement();
    return *this;
  }
  void Advance(Int32 n) { mp_impl->Advance(n); }
  bool operator==(const PageIterator& other) const { return mp_impl->Equals(*other.mp_impl); }
  bool operator!=(const PageIterator& other) const { return !mp_impl->Equals(*other.mp_impl); }

  iPageIteratorImpl& GetImpl() const noexcept { return *mp_impl; }

 private:
  std::unique_ptr<iPageIteratorImpl> mp_impl;
};

// An iterator on page n of the tree under `root` (the end when there is no
// such page).
PageIterator CreatePageIterator(SDF::Obj* root, Int32 n);
// The end position of the tree under `root`.
PageIterator CreatePageEndIterator(SDF::Obj* root);
// Page 1 of the document, or its end when it has no pages.
PageIterator CreatePageBeginIterator(SDF::SDFDoc& doc);
PageIterator CreatePageEndIterator(SDF::SDFDoc& doc);
// Page 1 of the document through a repairing iterator (the end when there
// is none or it cannot be found).
PageIterator CreateRepairPageBeginIterator(SDF::SDFDoc& doc);
// An iterator over nothing.
PageIterator CreateEmptyPageIterator();

}  // namespace PDF
}  // namespace zel
