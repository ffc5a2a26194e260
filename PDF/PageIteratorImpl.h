// The page-tree walkers behind PageIterator.
//
// The position is the path from the root to the current page, one
// (index in /Kids, node) entry per level. A node already on the path, a
// path deeper than kMaxPageTreeDepth and a step that visits more nodes than
// the document could hold are treated as nodes to skip, so walks of
// damaged trees always end.
#pragma once

#include <utility>
#include <vector>

#include "PDF/PageIterator.h"

namespace zel {
namespace PDF {

class PageIteratorImpl : public iPageIteratorImpl {
 public:
  // A freshly made iterator has page number -1 and no root.
  PageIteratorImpl() = default;
  // Placed on page n of the tree under `root` (the end when not found).
  PageIteratorImpl(SDF::Obj* root, Int32 n);

  Int32 GetPageNumber() const override { return m_page_number; }
  Int32 GetKidsIndexStackSize() const override { return static_cast<Int32>(m_page_pos.size()); }
  Int32 GetKidsIndex(Int32 level) const override;
  SDF::Obj* RemoveEntry() override;
  void FixParentLinks() override;
  Page& GetPage() override { return m_page; }
  void increment() override;
  void decrement() override;
  void Advance(Int32 n) override;
  bool Equals(const iPageIteratorImpl& other) const override;
  std::unique_ptr<iPageIteratorImpl> Clone() const override;

  // The /Kids element at index when it is a usable dictionary; otherwise
  // the document's placeholder page.
  virtual SDF::Obj* GetKid(UInt32 index, SDF::Obj* parent, SDF::Obj* kids);

  // Rebuilds the path to page n of the tree; null when there is none.
  SDF::Obj* Find(SDF::Obj* root, Int32 n);
  // Sets the iterator on page n of `root`, or the end.
  void SetUp(SDF::Obj* root, Int32 n);
  // The end position of `root`: no path, page number 0, current page root.
  void SetEnd(SDF::Obj* root);

  struct Entry {
    Int32 index;
    SDF::Obj* node;
  };
  // The path from the root to the current page; its last entry holds the
  // page's parent node and the page's index in that node's /Kids.
  const std::vector<Entry>& GetPath() const { return m_page_pos; }

 protected:
  SDF::Obj* StepForward();
  SDF::Obj* StepBackward();
  bool IsOnPath(const SDF::Obj* node) const;
  bool CanDescendInto(const SDF::Obj* kid) const;

  std::vector<Entry> m_page_pos;
  SDF::Obj* mp_root = nullptr;
  Int32 m_page_number = -1;
  Page m_page;
};

class RepairPageIteratorImpl : public PageIteratorImpl {
 public:
  // Made empty; SetUp places it (the walk needs this class's GetKid).
  RepairPageIteratorImpl() = default;
  // An unusable /Kids element is replaced in place by a new blank page
  // whose /Parent is the node.
  SDF::Obj* GetKid(UInt32 index, SDF::Obj* parent, SDF::Obj* kids) override;
  std::unique_ptr<iPageIteratorImpl> Clone() const override;
};

// The walker of a document whose file is still arriving: by page number,
// without the page tree, each page asked of the document's download. The
// tree operations are refused while the download runs.
class DownloadPageIteratorImpl : public iPageIteratorImpl {
 public:
  // On page max(n, 0) of `doc` (0 is the end).
  DownloadPageIteratorImpl(SDF::SDFDoc& doc, Int32 n);

  Int32 GetPageNumber() const override { return m_page_number; }
  Int32 GetKidsIndexStackSize() const override;
  Int32 GetKidsIndex(Int32 level) const override;
  SDF::Obj* RemoveEntry() override;
  void FixParentLinks() override {}
  Page& GetPage() override { return m_page; }
  // Past the last page arrived the iterator is at the end; at the end it
  // throws.
  void increment() override;
  // From the end to the last page; on page 1 it throws.
  void decrement() override;
  void Advance(Int32 n) override;
  bool Equals(const iPageIteratorImpl& other) const override;
  std::unique_ptr<iPageIteratorImpl> Clone() const override;

 private:
  Page m_page;
  SDF::SDFDoc* mp_doc;
  Int32 m_page_number;
};

// True while `doc`'s file is still arriving through a progressive download.
bool IsDownloading(const SDF::SDFDoc* doc);

// The page test used when counting pages.
bool IsPageLeaf(SDF::Obj* node);
// The node class used when stepping: 1 page, 2 intermediate node, 0 skip.
Int32 GetPageNodeClass(SDF::Obj* node);

}  // namespace PDF
}  // namespace zel
