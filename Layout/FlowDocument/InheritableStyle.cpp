#include "Layout/FlowDocument/InheritableStyle.h"

#include <unordered_set>

#include "Common/FlexVector.h"
#include "Layout/FlowDocument/StylePrelude.h"
#include "Layout/FlowDocument/TextStyleBase.h"

namespace zel {
namespace Layout {
namespace {

// Depth-first, pre-order walk over a style and its ancestors, each visited
// once. `visit` answers true to stop; the stopping style is returned.
// Chains deeper than kMaxStyleDepth throw LayoutException.
template <typename Visit>
const iInheritableStyle* WalkAncestors(const iInheritableStyle& start, Visit&& visit,
                                       UInt32 max_depth = kMaxStyleDepth) {
  struct Entry {
    const iInheritableStyle* style;
    UInt32 depth;
  };
  if (visit(start)) return &start;
  iInheritableStyle::Parents first = start.GetParents();
  if (first.count == 0) return nullptr;
  FlexVector<Entry, 32> stack;
  FlexVector<const iInheritableStyle*, 32> seen_small;
  std::unordered_set<const iInheritableStyle*> seen;
  auto first_visit = [&](const iInheritableStyle* s) {
    if (seen.empty()) {
      for (const iInheritableStyle* v : seen_small)
        if (v == s) return false;
      if (seen_small.size() < 32) {
        seen_small.PushBack(s);
        return true;
      }
      seen.insert(seen_small.begin(), seen_small.end());
    }
    return seen.insert(s).second;
  };
  first_visit(&start);
  for (UInt32 i = first.count; i-- > 0;) stack.PushBack({first.data[i], 1});
  while (!stack.empty()) {
    const Entry e = stack.Back();
    stack.PopBack();
    if (e.style == nullptr || !first_visit(e.style)) continue;
    if (e.depth > max_depth) {
      throw LayoutException("depth <= kMaxStyleDepth", __LINE__, "Layout/FlowDocument/InheritableStyle",
                            "WalkAncestors", "style parent chain too deep", Common::Exception::Code(-1));
    }
    if (visit(*e.style)) return e.style;
    const iInheritableStyle::Parents ps = e.style->GetParents();
    for (UInt32 i = ps.count; i-- > 0;) stack.PushBack({ps.data[i], e.depth + 1});
  }
  return nullptr;
}

}  // namespace

bool SameInheritance(const iInheritableStyle& a, const iInheritableStyle& b) {
  if (a.GetSetMask(false) != b.GetSetMask(false)) return false;
  const iInheritableStyle::Parents pa = a.GetParents(), pb = b.GetParents();
  if (pa.count != pb.count) return false;
  for (UInt32 i = 0; i < pa.count; ++i)
    if (pa.data[i] != pb.data[i]) return false;
  return true;
}

iParagraphStyle* AddUnnamedParent(iInheritableStyle& style, UInt32 index) {
  iStyleManager* m = style.GetStyleManager();
  if (m == nullptr) return nullptr;
  const StyleHandle h = m->CreateParagraphStyle();
  iParagraphStyle* parent = h.IsEmpty() ? nullptr : m->GetParagraphStyle(h.index);
  if (parent == nullptr || parent->AsInheritable() == nullptr) return nullptr;
  style.AddParent(parent->AsInheritable(), 1, index);
  return parent;
}

bool IsOrInheritsFrom(const iInheritableStyle& style, const iInheritableStyle& other) {
  // By identity: distinct handles on one shared content are distinct styles.
  return WalkAncestors(style, [&](const iInheritableStyle& s) { return &s == &other; }, kMaxStyleDepth - 1) !=
         nullptr;
}

InheritableStyle::InheritableStyle(const InheritableStyle& other)
    : iInheritableStyle(), m_manager(other.m_manager) {
  TakeInheritanceFrom(other);
  m_set_mask = other.m_set_mask;
}

InheritableStyle& InheritableStyle::operator=(const InheritableStyle& other) {
  if (this != &other) {
    TakeInheritanceFrom(other);
    m_set_mask = other.m_set_mask;
    m_manager = other.m_manager;
  }
  return *this;
}

InheritableStyle::~InheritableStyle() = default;

void InheritableStyle::TakeInheritanceFrom(const InheritableStyle& other) {
  if (this == &other) return;
  m_parents.Clear();
  m_parents.EnsureCapacity(other.m_parents.Size());
  for (UInt32 i = 0; i < other.m_parents.Size(); ++i) m_parents.PushBack(other.m_parents.Data()[i]);
  m_primary = other.m_primary;
}

const iInheritableStyle* InheritableStyle::FindStyleWithProperty(UInt32 set_index) const {
  if (IsSet(set_index)) return this;
  if (m_parents.Size() == 0) return nullptr;
  return WalkAncestors(*this, [&](const iInheritableStyle& s) { return s.IsSet(set_index); });
}

iInheritableStyle::Parents InheritableStyle::GetParents() const {
  return {m_parents.Size() != 0 ? m_parents.Data() : nullptr, m_parents.Size()};
}

StringRef InheritableStyle::GetParentName() const {
  for (UInt32 i = 0; i < m_parents.Size(); ++i) {
    const iTextStyle* t = m_parents.Data()[i]->AsTextStyle();
    if (t != nullptr && !t->GetName().empty()) return t->GetName();
  }
  return StringRef();
}

void InheritableStyle::AddParent(iInheritableStyle* parent, UInt32 flag, UInt32 position) {
  if (parent == nullptr || IsOrInheritsFrom(*parent, *this)) return;
  if (flag == 0) {
    if (m_primary != nullptr) RemoveParent(m_primary);
    m_primary = parent;
  }
  const UInt32 count = m_parents.Size();
  const UInt32 at = position < count ? position : count;
  m_parents.PushBack(parent);
  iInheritableStyle** data = m_parents.Data();
  for (UInt32 i = count; i > at; --i) data[i] = data[i - 1];
  data[at] = parent;
}

void InheritableStyle::RemoveParent(const iInheritableStyle* parent) {
  if (parent == nullptr) return;
  iInheritableStyle** data = m_parents.Data();
  const UInt32 count = m_parents.Size();
  for (UInt32 i = 0; i < count; ++i) {
    if (data[i] == parent) {
      for (UInt32 j = i + 1; j < count; ++j) data[j - 1] = data[j];
      m_parents.PopBack();
      return;
    }
  }
}

void InheritableStyle::RemovePrimaryParent(UInt32 flag) {
  iInheritableStyle* primary = GetPrimaryParent(flag);
  if (primary == nullptr) return;
  RemoveParent(primary);
  m_primary = nullptr;  // no stale link to a parent that left the list
}

UInt64 InheritableStyle::GetSetMask(bool with_parents) const {
  if (!with_parents || m_parents.Size() == 0) return m_set_mask;
  UInt64 mask = 0;
  WalkAncestors(*this, [&](const iInheritableStyle& s) {
    mask |= s.GetSetMask(false);
    return false;
  });
  return mask;
}

void InheritableStyle::TruncateParents(UInt32 count) {
  while (m_parents.Size() > count) m_parents.PopBack();
}

}  // namespace Layout
}  // namespace zel
