/*
 * Moves through the pages of a page tree by keeping the path of nodes and Kids indexes that leads
 * to the current leaf. Find builds that path from the root, skipping whole subtrees by their
 * Count, and the two step functions then shift it leaf by leaf without searching again. GetKid is
 * virtual, so the repairing walker can replace a bad element while the shared walk runs. While a
 * document is still downloading, the factory functions that take a root choose a walker that asks
 * for pages by number instead. Page number 0 marks the end in both kinds, and stepping forward
 * from there throws.
 */
#include "PDF/PageIteratorImpl.h"

#include <algorithm>

#include "Common/Exception.h"
#include "SDF/Objects.h"
#include "SDF/PredefinedNames.h"
#include "SDF/NumberConvert.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

bool IsUsableDict(const SDF::Obj* obj) { return obj && !obj->IsFree() && obj->IsDict(); }

// The keys read on every level of every walk, made once: a key built from
// its text costs a table lookup per use.
template <SDF::NameKey kKey>
const SDF::Name& KeyName() {
  // There is one static per template argument, built on the first call; C++ makes that first
  // initialization thread-safe.
  static const SDF::Name name(kKey);
  return name;
}
const SDF::Name& TypeKey() { return KeyName<SDF::kNameType>(); }
const SDF::Name& KidsKey() { return KeyName<SDF::kNameKids>(); }
const SDF::Name& CountKey() { return KeyName<SDF::kNameCount>(); }
const SDF::Name& ContentsKey() { return KeyName<SDF::kNameContents>(); }
const SDF::Name& ResourcesKey() { return KeyName<SDF::kNameResources>(); }

bool HasTypePage(SDF::Obj* node) {
  SDF::Obj* type = node->FindObj(TypeKey());
  return type && type->IsName() && std::string_view(type->GetName()) == "Page";
}

// The identity of a node: references and their loaded targets are one.
const SDF::Obj* Identity(SDF::Obj* node) { return node ? node->Resolve() : nullptr; }

// A missing or non-array Kids counts as empty, so a bounds check against this result also covers a
// null `kids`.
UInt32 KidCount(SDF::Obj* kids) { return kids && kids->IsArray() ? kids->Size() : 0; }

// How many kids a single step may look at before it gives up: enough for
// every object of the document several times over.
UInt64 StepBudget(SDF::Obj* root) {
  UInt64 objects = 0;
  if (root)
    if (SDF::SDFDoc* doc = root->GetDoc()) objects = doc->XRefSize();
  // The floor is 65536 visits: a document of 100 objects gets 65536, one of 100000 objects gets
  // 400000. Without a root or document the floor alone applies.
  return std::max<UInt64>(UInt64(1) << 16, objects * 4);
}

void ReportSkippedNode(const char* function) {
  Common::OnSoftAssertion("false", __LINE__, __FILE__, function,
                          "Page tree node skipped: it repeats its own path or lies too deep");
}

}  // namespace

namespace {

// A page leaf; otherwise `kids` is the node's Kids entry (null without one),
// so a walk that goes on into the node does not look it up again.
bool IsPageLeaf(SDF::Obj* node, SDF::Obj*& kids) {
  kids = nullptr;
  // An explicit Type of Page wins even if the node also has Kids; in that case `kids` stays null.
  if (HasTypePage(node)) return true;
  if ((kids = node->FindObj(KidsKey())) != nullptr) return false;
  // With neither a Page type nor Kids, a Contents or Resources entry is enough to pass for a page,
  // so leaves with a missing or wrong Type are still counted.
  return node->FindObj(ContentsKey()) || node->FindObj(ResourcesKey());
}

}  // namespace

bool IsPageLeaf(SDF::Obj* node) {
  SDF::Obj* kids = nullptr;
  return IsPageLeaf(node, kids);
}

// Stricter than IsPageLeaf about nodes that are not pages: one whose Kids is empty or not an array
// gets 0, so a class of 2 promises at least one kid and a step may enter at index 0.
Int32 GetPageNodeClass(SDF::Obj* node) {
  if (HasTypePage(node)) return 1;
  if (SDF::Obj* kids = node->FindObj(KidsKey())) return KidCount(kids) > 0 ? 2 : 0;
  return (node->FindObj(ContentsKey()) || node->FindObj(ResourcesKey())) ? 1 : 0;
}

PageIteratorImpl::PageIteratorImpl(SDF::Obj* root, Int32 n) { SetUp(root, n); }

void PageIteratorImpl::SetUp(SDF::Obj* root, Int32 n) {
  m_page_pos.reserve(4);
  mp_root = root;
  // Find fills the path as it searches, so the page and the path are set together; a null root
  // goes straight to the end position.
  SDF::Obj* page = root ? Find(root, n) : nullptr;
  if (page) {
    m_page = Page(page);
    m_page_number = n;
  } else {
    m_page = Page(root);
    m_page_number = 0;
  }
}

void PageIteratorImpl::SetEnd(SDF::Obj* root) {
  m_page_pos.clear();
  mp_root = root;
  m_page = Page(root);
  m_page_number = 0;
}

bool PageIteratorImpl::IsOnPath(const SDF::Obj* node) const {
  // Both sides are resolved first, so a loop is noticed even when the same node is reached once by
  // reference and once by its loaded target.
  const SDF::Obj* id = Identity(const_cast<SDF::Obj*>(node));
  for (const Entry& e : m_page_pos)
    if (Identity(e.node) == id) return true;
  return false;
}

// The node being walked must already have its entry on the path when this is called; otherwise a
// kid that points back to it would not be recognised.
bool PageIteratorImpl::CanDescendInto(const SDF::Obj* kid) const {
  return m_page_pos.size() < kMaxPageTreeDepth && !IsOnPath(kid);
}

// An index past the end of Kids also yields the placeholder, and null comes back when no document
// can be reached to supply one.
SDF::Obj* PageIteratorImpl::GetKid(UInt32 index, SDF::Obj* parent, SDF::Obj* kids) {
  try {
    if (index < KidCount(kids)) {
      SDF::Obj* kid = kids->GetAt(index);
      if (IsUsableDict(kid)) return kid;
    }
  } catch (const Common::Exception&) {
    // An element that cannot be read counts as a placeholder page.
  }
  // The filled placeholder: a blank page with its own resources, so that
  // it converts like any other empty page.
  SDF::SDFDoc* doc = parent ? parent->GetDoc() : nullptr;
  return doc ? doc->GetDummyPage() : nullptr;
}

SDF::Obj* PageIteratorImpl::Find(SDF::Obj* root, Int32 n) {
  m_page_pos.clear();
  if (n == 0) return nullptr;
  SDF::Obj* kids = root->FindObj(KidsKey());
  if (!kids) {
    // A root that is itself the single page is found with an empty path, so increment goes from it
    // to the end and RemoveEntry has nothing to remove.
    if (HasTypePage(root) && n == 1) return root;
    throw Common::Exception("false", __LINE__, __FILE__, "Find", "Page root is not valid.");
  }
  UInt32 k = KidCount(kids);
  // A flat tree whose /Count matches its /Kids is indexed directly.
  if (SDF::Obj* count = root->FindObj(CountKey())) {
    const double c = count->GetNumber();
    // The shortcut is tried above 1000 kids. With 5000 kids and a Count of 5000, page 1200 is
    // looked up at index 1199; if that kid is not a leaf, the counting walk below takes over. A
    // number above 5000 is answered with null at once.
    if (std::trunc(c) == static_cast<double>(k) && k > 1000) {
      if (n > 0 && static_cast<UInt32>(n) <= k) {
        SDF::Obj* kid = GetKid(static_cast<UInt32>(n - 1), root, kids);
        if (IsUsableDict(kid) && IsPageLeaf(kid)) {
          m_page_pos.push_back({n - 1, root});
          return kid;
        }
      } else if (n > 0) {
        return nullptr;
      }
    }
  }
  // Pages passed so far, in document order. Looking for page 8 among a leaf, a node of Count 5 and
  // a node of Count 3: the leaf makes 1, the first node would end at 6 and is skipped, the second
  // would end at 9 and is entered with 6 counted, so its second leaf is page 8.
  Int64 counted = 0;
  SDF::Obj* node = root;
  for (UInt32 j = 0; j < k; ++j) {
    SDF::Obj* kid = GetKid(j, node, kids);
    if (!kid) continue;
    SDF::Obj* sub_kids = nullptr;
    if (IsPageLeaf(kid, sub_kids)) {
      if (++counted == n) {
        m_page_pos.push_back({static_cast<Int32>(j), node});
        return kid;
      }
      continue;
    }
    SDF::Obj* sub_count = kid->FindObj(CountKey());
    // A node without a numeric Count or an array of Kids adds nothing to the numbering here and is
    // passed over.
    if (!sub_count || !sub_count->IsNumber() || !sub_kids || !sub_kids->IsArray()) continue;
    // A negative Count is taken as 0 and a huge one is saturated; the 64-bit sum then cannot
    // overflow when several large Counts add up.
    const Int64 total = counted + std::max<Int32>(0, SDF::SaturateToInt32(sub_count->GetNumber()));
    if (total < n) {
      counted = total;
      continue;
    }
    if (Identity(kid) == Identity(node)) continue;
    // The entry goes on before the check so that `node` itself is among the nodes compared; a
    // refused kid takes its entry off again.
    m_page_pos.push_back({static_cast<Int32>(j), node});
    if (!CanDescendInto(kid)) {
      m_page_pos.pop_back();
      ReportSkippedNode("Find");
      continue;
    }
    // The descent is one way: the Count has placed page n below this kid, so the remaining kids of
    // the parent are not visited afterwards.
    node = kid;
    kids = sub_kids;
    k = KidCount(kids);
    j = UInt32(-1);  // the loop's increment starts the new node at 0
  }
  return nullptr;
}

SDF::Obj* PageIteratorImpl::StepForward() {
  if (m_page_pos.empty()) return nullptr;
  // The index is moved off the current page first; the loop then settles the path on the next
  // leaf. An exhausted node is popped and its parent's index advanced, an intermediate node is
  // entered at 0, and whatever is neither page nor usable node is passed over.
  ++m_page_pos.back().index;
  const UInt64 budget = StepBudget(mp_root);
  for (UInt64 visits = 0; !m_page_pos.empty(); ++visits) {
    if (visits > budget) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "StepForward", "Page tree walk abandoned");
      return nullptr;
    }
    // This reference points into the vector, so it must not be used after a push or pop; the code
    // below goes through back() again for that reason.
    Entry& top = m_page_pos.back();
    SDF::Obj* kids = top.node->Get(KidsKey())->second;
    if (top.index < 0 || static_cast<UInt32>(top.index) >= KidCount(kids)) {
      // The root's entry is kept when the tree is exhausted, and null tells increment to go to the
      // end position.
      if (m_page_pos.size() == 1) return nullptr;
      m_page_pos.pop_back();
      ++m_page_pos.back().index;
      continue;
    }
    SDF::Obj* kid = GetKid(static_cast<UInt32>(top.index), top.node, kids);
    const Int32 cls = kid ? GetPageNodeClass(kid) : 0;
    if (cls == 1) return kid;
    if (cls == 2) {
      if (CanDescendInto(kid)) {
        m_page_pos.push_back({0, kid});
        continue;
      }
      ReportSkippedNode("StepForward");
    }
    ++m_page_pos.back().index;
  }
  return nullptr;
}

SDF::Obj* PageIteratorImpl::StepBackward() {
  if (m_page_pos.empty()) return nullptr;
  // Mirror of StepForward: an index of -1 means the node is exhausted towards the front.
  --m_page_pos.back().index;
  const UInt64 budget = StepBudget(mp_root);
  for (UInt64 visits = 0;; ++visits) {
    if (visits > budget) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "StepBackward", "Page tree walk abandoned");
      return nullptr;
    }
    while (m_page_pos.back().index < 0) {
      if (m_page_pos.size() == 1) return nullptr;
      m_page_pos.pop_back();
      --m_page_pos.back().index;
    }
    Entry& top = m_page_pos.back();
    SDF::Obj* kids = top.node->Get(KidsKey())->second;
    const UInt32 size = KidCount(kids);
    if (static_cast<UInt32>(top.index) >= size) {
      // The node lost kids since the walk passed it.
      top.index = static_cast<Int32>(size) - 1;
      // A node left with no kids now has index -1, which the loop above pops on the next round.
      continue;
    }
    SDF::Obj* kid = GetKid(static_cast<UInt32>(top.index), top.node, kids);
    const Int32 cls = kid ? GetPageNodeClass(kid) : 0;
    if (cls == 1) return kid;
    if (cls == 2) {
      if (CanDescendInto(kid)) {
        // Going backwards a node is entered at its last kid: 3 kids give index 2. The cap keeps
        // the conversion to Int32 in range.
        const UInt32 sub = KidCount(kid->FindObj(KidsKey()));
        m_page_pos.push_back({static_cast<Int32>(std::min<UInt32>(sub, 0x7FFFFFFF)) - 1, kid});
        continue;
      }
      ReportSkippedNode("StepBackward");
    }
    --m_page_pos.back().index;
  }
}

void PageIteratorImpl::increment() {
  if (!(m_page.mp_leaf_node != 0 && m_page_number > 0))
    throw Common::Exception("m_page.mp_leaf_node != 0 && m_page_number>0", __LINE__, __FILE__, "increment",
                            "Invalid increment operation");
  if (!m_page_pos.empty()) {
    SDF::Obj* next = StepForward();
    // The root's page count limits the walk as well: with a count of 10, stepping on from page 10
    // reaches the end even if StepForward found another leaf.
    if (next && m_page_number < GetPageCountOfRoot(mp_root)) {
      m_page = Page(next);
      ++m_page_number;
      return;
    }
  }
  m_page_number = 0;
  m_page = Page(mp_root);
}

void PageIteratorImpl::decrement() {
  if (!(m_page.mp_leaf_node != 0))
    throw Common::Exception("m_page.mp_leaf_node != 0", __LINE__, __FILE__, "decrement",
                            "Invalid decrement operation");
  // The end position has no usable path to step back along, so the last page is located afresh by
  // its number. The guard above lets this through because at the end the current node is the root.
  if (m_page_number == 0) {
    m_page_number = GetPageCountOfRoot(mp_root);
    m_page = Page(Find(mp_root, m_page_number));
    return;
  }
  SDF::Obj* prev = StepBackward();
  if (prev) {
    m_page = Page(prev);
    --m_page_number;
    return;
  }
  m_page = Page();
  throw Common::Exception("false", __LINE__, __FILE__, "decrement", "Invalid decrement operation");
}

void PageIteratorImpl::Advance(Int32 n) {
  if (n > 0) {
    for (Int32 i = 0; i < n; ++i) increment();
  } else {
    // Negating in 64 bits keeps the smallest Int32 from overflowing. Zero lands in this branch and
    // makes no step.
    for (Int64 i = 0; i < -static_cast<Int64>(n); ++i) decrement();
  }
}

bool PageIteratorImpl::Equals(const iPageIteratorImpl& other) const {
  if (GetPageNumber() != other.GetPageNumber()) return false;
  // Two end positions are equal whatever their roots; other positions need the same number and the
  // same resolved page.
  if (GetPageNumber() == 0) return true;
  auto& that = const_cast<iPageIteratorImpl&>(other);
  return Identity(m_page.mp_leaf_node) == Identity(that.GetPage().mp_leaf_node);
}

std::unique_ptr<iPageIteratorImpl> PageIteratorImpl::Clone() const {
  // The copy takes the path along, so the two iterators move independently afterwards.
  return std::make_unique<PageIteratorImpl>(*this);
}

Int32 PageIteratorImpl::GetKidsIndex(Int32 level) const {
  const Int32 stack_idx = level;
  if (!(stack_idx >= 0 && stack_idx < static_cast<Int32>(m_page_pos.size())))
    throw Common::Exception("stack_idx >= 0 && stack_idx<int(m_page_pos.size())", __LINE__, __FILE__,
                            "GetKidsIndex", "Invalid index in Kids index stack.");
  // Level 0 is the index within the root's Kids; the last level is the page's index in its own
  // parent.
  return m_page_pos[static_cast<size_t>(stack_idx)].index;
}

SDF::Obj* PageIteratorImpl::RemoveEntry() {
  if (m_page_pos.empty()) return nullptr;
  const Entry top = m_page_pos.back();
  SDF::Obj* kids = top.node->Get(KidsKey())->second;
  SDF::Obj* page = top.index >= 0 && static_cast<UInt32>(top.index) < KidCount(kids)
                       ? kids->GetAt(static_cast<UInt32>(top.index))
                       : nullptr;
  // increment rewrites m_page_pos and compares against the root's page count, so the path to the
  // removed page is copied first and the Counts are lowered after the step.
  const std::vector<Entry> path = m_page_pos;
  increment();
  if (page) kids->EraseAt(static_cast<UInt32>(top.index));
  // The page was counted by its parent and by the ancestors up to the root: a parent of 3 under a
  // root of 10 ends at 2 and 9.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    SDF::Obj* count = it->node->Get("Count")->second;
    count->SetNumber(count->GetNumber() - 1);
  }
  return page && page->IsIndirect() ? page : nullptr;
}

void PageIteratorImpl::FixParentLinks() {
  // Goes from the leaf upwards, pairing each child with the entry that holds it. The document's
  // placeholder page is left out, since it may stand for an unusable element in any node.
  SDF::Obj* child = m_page.mp_leaf_node;
  for (auto it = m_page_pos.rbegin(); it != m_page_pos.rend() && child; ++it) {
    SDF::Obj* node = it->node;
    // Only an indirect node can be referred to; a direct one would be
    // handed over to the child as its own value.
    if (IsUsableDict(child) && node->IsIndirect() && !child->IsDummyPage()) {
      SDF::Obj* parent = child->FindObj("Parent");
      // A Parent that already resolves to the right node is not written again.
      if (!parent || Identity(parent) != Identity(node)) child->Put("Parent", node);
    }
    child = node;
  }
}

SDF::Obj* RepairPageIteratorImpl::GetKid(UInt32 index, SDF::Obj* parent, SDF::Obj* kids) {
  try {
    if (index < KidCount(kids)) {
      SDF::Obj* kid = kids->GetAt(index);
      if (IsUsableDict(kid)) return kid;
    }
  } catch (const Common::Exception&) {
    // Replaced below like any other unusable element.
  }
  SDF::SDFDoc* doc = parent ? parent->GetDoc() : nullptr;
  // Replacing needs an existing element, so an index past the end gives null here, unlike in the
  // base class.
  if (!doc || index >= KidCount(kids)) return nullptr;
  // 612 by 792 units is 8.5 by 11 inches at the default 72 units per inch.
  SDF::Obj* page = PageCreate(*doc, Common::Rect(0, 0, 612, 792));
  if (parent->IsIndirect()) page->Put("Parent", parent);
  kids->Replace(index, page);
  return page;
}

std::unique_ptr<iPageIteratorImpl> RepairPageIteratorImpl::Clone() const {
  return std::make_unique<RepairPageIteratorImpl>(*this);
}

namespace {

// Page n of a downloading document, as the download has it.
Page DownloadedPage(SDF::SDFDoc& doc, Int32 n) {
  // Number 0 and a page the download does not supply both give an empty Page, which increment
  // relies on to recognise the end.
  SDF::Obj* page = n > 0 ? doc.GetPageForDownload(static_cast<unsigned>(n)) : nullptr;
  return page ? Page(page) : Page();
}

// Being marked as not returning lets the refused overrides consist of this call alone, without a
// return value.
[[noreturn]] void RefuseWhileDownloading(const char* function) {
  throw Common::Exception("false", __LINE__, __FILE__, function,
                          "This operation is not permitted when downloader is running");
}

}  // namespace

// A null document counts as not downloading, so the factories below fall back to the tree walker
// for a null root.
bool IsDownloading(const SDF::SDFDoc* doc) { return doc && !doc->IsComplete(); }

DownloadPageIteratorImpl::DownloadPageIteratorImpl(SDF::SDFDoc& doc, Int32 n)
    : mp_doc(&doc), m_page_number(std::max(n, 0)) {
  m_page = DownloadedPage(doc, m_page_number);
}

Int32 DownloadPageIteratorImpl::GetKidsIndexStackSize() const { RefuseWhileDownloading("GetKidsIndexStackSize"); }

Int32 DownloadPageIteratorImpl::GetKidsIndex(Int32) const { RefuseWhileDownloading("GetKidsIndex"); }

SDF::Obj* DownloadPageIteratorImpl::RemoveEntry() { RefuseWhileDownloading("RemoveEntry"); }

void DownloadPageIteratorImpl::increment() {
  if (!(m_page_number > 0))
    throw Common::Exception("m_page_number > 0", __LINE__, __FILE__, "increment", "Invalid Increment Operation");
  ++m_page_number;
  m_page = DownloadedPage(*mp_doc, m_page_number);
  if (!m_page.IsValid()) m_page_number = 0;
}

void DownloadPageIteratorImpl::decrement() {
  if (m_page_number == 1)
    throw Common::Exception("m_page_number != 1", __LINE__, __FILE__, "decrement", "Invalid Decrement Operation");
  // The end steps back to the page whose number equals the page count; an empty document therefore
  // stays at 0.
  m_page_number = m_page_number == 0 ? static_cast<Int32>(GetPageCount(*mp_doc)) : m_page_number - 1;
  m_page = DownloadedPage(*mp_doc, m_page_number);
}

void DownloadPageIteratorImpl::Advance(Int32 n) {
  if (n > 0) {
    for (Int32 i = 0; i < n; ++i) increment();
  } else {
    for (Int64 i = 0; i < -static_cast<Int64>(n); ++i) decrement();
  }
}

bool DownloadPageIteratorImpl::Equals(const iPageIteratorImpl& other) const {
  if (GetPageNumber() != other.GetPageNumber()) return false;
  if (GetPageNumber() == 0) return true;
  auto& that = const_cast<iPageIteratorImpl&>(other);
  return Identity(m_page.GetSDFObj()) == Identity(that.GetPage().GetSDFObj());
}

std::unique_ptr<iPageIteratorImpl> DownloadPageIteratorImpl::Clone() const {
  return std::make_unique<DownloadPageIteratorImpl>(*this);
}

PageIterator CreatePageIterator(SDF::Obj* root, Int32 n) {
  if (SDF::SDFDoc* doc = root ? root->GetDoc() : nullptr; IsDownloading(doc))
    return PageIterator(std::make_unique<DownloadPageIteratorImpl>(*doc, n));
  return PageIterator(std::make_unique<PageIteratorImpl>(root, n));
}

PageIterator CreatePageEndIterator(SDF::Obj* root) {
  if (SDF::SDFDoc* doc = root ? root->GetDoc() : nullptr; IsDownloading(doc))
    return PageIterator(std::make_unique<DownloadPageIteratorImpl>(*doc, 0));
  auto impl = std::make_unique<PageIteratorImpl>();
  impl->SetEnd(root);
  return PageIterator(std::move(impl));
}

PageIterator CreatePageBeginIterator(SDF::SDFDoc& doc) {
  return CreatePageIterator(GetPagesRoot(doc), GetPageCount(doc) != 0 ? 1 : 0);
}

PageIterator CreatePageEndIterator(SDF::SDFDoc& doc) { return CreatePageEndIterator(GetPagesRoot(doc)); }

PageIterator CreateRepairPageBeginIterator(SDF::SDFDoc& doc) {
  auto impl = std::make_unique<RepairPageIteratorImpl>();
  SDF::Obj* root = GetPagesRoot(doc);
  try {
    impl->SetUp(root, GetPageCount(doc) != 0 ? 1 : 0);
  } catch (const Common::Exception&) {
    // Find throws for a root that has no Kids and is not a page. SetEnd also clears whatever part
    // of the path was built before the exception.
    impl->SetEnd(root);
  }
  return PageIterator(std::move(impl));
}

PageIterator CreateEmptyPageIterator() {
  auto impl = std::make_unique<PageIteratorImpl>();
  // With no root this compares equal to any other end position, and increment throws on it.
  impl->SetEnd(nullptr);
  return PageIterator(std::move(impl));
}

}  // namespace PDF
}  // namespace zel
