#include "Layout/FlowDocument/impl/SimpleListManager.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_set>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/CssStyleHelpers.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/TrackChanges.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"
#include "Layout/FlowDocument/impl/ListLabels.h"

namespace zel {
namespace Layout {

namespace {

constexpr const char* kFile = "Layout/FlowDocument/impl/SimpleList";
constexpr Int32 kNoList = static_cast<Int32>(0x80000000u);

const iParagraphStyle* ParagraphStyleOf(const iContentElement* owner) {
  const auto* paragraph = dynamic_cast<const iParagraph*>(owner);
  if (!paragraph) return nullptr;
  const StyleHandle& h = paragraph->ParagraphStyleLink();
  return h.IsEmpty() ? nullptr : h.manager->GetParagraphStyle(h.index);
}

}  // namespace

std::vector<UInt32> DocumentPosition(const iContentElement& element) {
  std::vector<UInt32> path;
  const iContentElement* e = &element;
  while (e) {
    const iContentNodeBase* parent = e->Parent();
    if (!parent) break;
    UInt32 index = 0;
    for (const iContentElement* c = parent->ConstFirstChild(); c && c != e; c = c->NextElement()) ++index;
    path.push_back(index);
    e = dynamic_cast<const iContentElement*>(parent);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

namespace {

// The element and its ancestors, the element first.
void AncestorChain(const iContentElement& element, std::vector<const iContentElement*>& chain) {
  chain.clear();
  for (const iContentElement* e = &element; e != nullptr;) {
    chain.push_back(e);
    const iContentNodeBase* parent = e->Parent();
    e = parent != nullptr ? dynamic_cast<const iContentElement*>(parent) : nullptr;
  }
}

// Two different children of one parent: walks on from both at once, so
// the cost is their distance.
bool SiblingPrecedes(const iContentElement& a, const iContentElement& b) {
  for (const iContentElement *x = &a, *y = &b; x != nullptr || y != nullptr;) {
    if (x != nullptr) {
      x = x->NextElement();
      if (x == &b) return true;
    }
    if (y != nullptr) {
      y = y->NextElement();
      if (y == &a) return false;
    }
  }
  return DocumentPosition(a) < DocumentPosition(b);
}

}  // namespace

bool PrecedesInDocument(const iContentElement& a, const iContentElement& b) {
  if (&a == &b) return false;
  // Siblings (list items mostly are) need no ancestor chains.
  if (a.Parent() != nullptr && a.Parent() == b.Parent()) return SiblingPrecedes(a, b);
  std::vector<const iContentElement*> up_a, up_b;
  AncestorChain(a, up_a);
  AncestorChain(b, up_b);
  // Drop the shared ancestors, from the top down.
  std::size_t i = up_a.size(), j = up_b.size();
  while (i > 0 && j > 0 && up_a[i - 1] == up_b[j - 1]) --i, --j;
  if (i == 0) return true;   // a holds b: its position is a prefix of b's
  if (j == 0) return false;  // b holds a
  const iContentElement* ca = up_a[i - 1];
  const iContentElement* cb = up_b[j - 1];
  if (ca->Parent() == nullptr || ca->Parent() != cb->Parent()) {
    // Different roots: compare as the positions do.
    return DocumentPosition(a) < DocumentPosition(b);
  }
  return SiblingPrecedes(*ca, *cb);
}

// ---------------------------------------------------------------------------
// Items

SimpleListItemInfo::SimpleListItemInfo(SimpleListManager& manager, iContentElement* paragraph)
    : m_manager(manager), m_owner(paragraph) {}

SimpleListItemInfo::~SimpleListItemInfo() {
  if (m_list) m_list->RemoveItem(*this);
  if (!m_override.IsEmpty()) m_override.manager->ReleaseListStyle(m_override.index);
}

iStyleManager* SimpleListItemInfo::Styles() const { return &m_manager.Styles(); }

Int32 SimpleListItemInfo::ListId() const { return m_list ? m_list->GetNumber() : kNoList; }

bool SimpleListItemInfo::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  if (key == Key::ListId) {
    if (SimpleList* list = m_manager.FindList(value.AsInt32())) SetList(list);
    return true;
  }
  if (key == Key::IndentationLevel) {
    SetIndentLevel(value.AsInt32());
    return true;
  }
  return false;
}

const SimpleListStyle* SimpleListItemInfo::EffectiveStyle() const {
  if (!m_override.IsEmpty()) return dynamic_cast<SimpleListStyle*>(m_override.manager->GetListStyle(m_override.index));
  return m_list ? m_list->Style() : nullptr;
}

void SimpleListItemInfo::SetIndentLevel(Int32 level) {
  const UInt32 l = static_cast<UInt32>(std::clamp<Int32>(level, 0, SimpleListStyle::kMaxLevels - 1));
  if (l == m_level && EffectiveStyle() && l < EffectiveStyle()->GetLevelCount()) return;
  if (auto* style = const_cast<SimpleListStyle*>(EffectiveStyle())) EnsureLevels(*style, l, Styles());
  m_level = l;
  if (m_list) m_list->MarkDirty();
  for (StyleHandle& h : m_label_styles) h = StyleHandle{};
  for (StyleHandle& h : m_marker_copies) h = StyleHandle{};
}

const SimpleListStyle* SimpleListItemInfo::SetListStyleOverride(const StyleHandle& handle) {
  if (handle == m_override) return EffectiveStyle();
  if (!handle.IsEmpty()) handle.manager->AddRefListStyle(handle.index);
  if (!m_override.IsEmpty()) m_override.manager->ReleaseListStyle(m_override.index);
  m_override = handle;
  // The new style gets every level up to the item's, so no read passes its end.
  if (auto* style = const_cast<SimpleListStyle*>(EffectiveStyle())) EnsureLevels(*style, m_level, Styles());
  if (m_list) m_list->MarkDirty();
  for (StyleHandle& h : m_label_styles) h = StyleHandle{};
  for (StyleHandle& h : m_marker_copies) h = StyleHandle{};
  return handle.IsEmpty() ? nullptr : EffectiveStyle();
}

bool SimpleListItemInfo::IsOrdered() const {
  const SimpleListStyle* style = EffectiveStyle();
  return style && m_level < style->GetLevelCount() && style->GetLevel(m_level).IsOrdered();
}

bool SimpleListItemInfo::HasNoLabel() const {
  const SimpleListStyle* style = EffectiveStyle();
  if (m_level > 8 || !style || m_level >= style->GetLevelCount()) return true;
  return style->GetLevel(m_level).GetParts().empty();
}

StringRef SimpleListItemInfo::LabelText() {
  if (m_list) m_list->Renumber();
  return StringRef(m_label.data(), Size(m_label));
}

StringRef SimpleListItemInfo::EarlierLabelText() const {
  if (m_list) m_list->Renumber();
  return StringRef(m_previous_label.data(), Size(m_previous_label));
}

UInt8 SimpleListItemInfo::LabelRevision() const {
  if (m_list) m_list->Renumber();
  return m_change_mark;
}

StringRef SimpleListItemInfo::SuffixText() const {
  const SimpleListStyle* style = EffectiveStyle();
  if (!style || m_level >= style->GetLevelCount()) return StringRef();
  const std::string& s = style->GetLevel(m_level).GetSeparator();
  return StringRef(s.data(), Size(s));
}

std::string SimpleListItemInfo::GetDisplayLabel() {
  const StringRef label = LabelText();
  std::string out;
  const char* mark = "";
  if (!m_previous_label.empty()) {
    out += "~" + m_previous_label + "~";
    mark = "_";
  } else if (m_change_mark == 1) {
    mark = "_";
  } else if (m_change_mark == 2) {
    mark = "~";
  }
  const StringRef separator = SuffixText();
  out += mark;
  out.append(label.Data() != nullptr ? label.Data() : "", label.size());
  out.append(separator.Data() != nullptr ? separator.Data() : "", separator.size());
  out += mark;
  return out;
}

void SimpleListItemInfo::MakeMarkerStyle(std::size_t k) {
  iStyleManager& sm = *Styles();
  StyleHandle& link = m_label_styles[k];
  if (!link.IsEmpty()) return;
  if (k != 0) MakeMarkerStyle(0);
  link = sm.CreateTextStyle();
  iTextStyle* made = sm.GetTextStyle(link.index);
  if (k == 0) {
    const iParagraphStyle* own = ParagraphStyleOf(m_owner);
    if (own != nullptr) made->AddParentStyle(*own, 1, 0);
    const SimpleListStyle* style = EffectiveStyle();
    if (style && m_level < style->GetLevelCount()) {
      const StyleHandle label = style->GetLevel(m_level).GetLabelStyleHandle();
      if (!label.IsEmpty())
        if (const iParagraphStyle* ls = label.manager->GetParagraphStyle(label.index)) made->AddParentStyle(*ls, 1, 0);
    }
    // The marker of a right-to-left paragraph reads right to left as well.
    if (own != nullptr && own->GetDisplayRtl()) made->SetRightToLeft(true);
    return;
  }
  // The label of an inserted paragraph mark is underlined, that of a
  // deleted one struck through, both over the plain marker style and in
  // the colour of the mark's author.
  if (const iTextStyle* plain = sm.GetTextStyle(m_label_styles[0].index)) made->AddParentStyle(*plain, 1, 0);
  const iAuthor* author = m_owner != nullptr ? RevisionMarkAuthor(*m_owner, m_anonymous_mark_author) : nullptr;
  MarkRevisionLabelStyle(static_cast<UInt8>(k), author, *made);
}

const iTextStyle* SimpleListItemInfo::LabelStyle(Int32 kind) {
  iStyleManager& sm = *Styles();
  const std::size_t k = kind == 0 ? 0 : (kind == 1 ? 1 : 2);
  // Every style is made before any is fetched: making one may move the
  // style store.
  MakeMarkerStyle(k);
  const iTextStyle* markers[3] = {nullptr, nullptr, nullptr};
  for (std::size_t i : {std::size_t{0}, k}) markers[i] = sm.GetTextStyle(m_label_styles[i].index);
  return ListMarkerTextStyle(static_cast<Int32>(k), markers, sm, m_marker_copies);
}

void SimpleListItemInfo::DestroyNumbering() {
  if (m_list) m_list->MarkDirty();
}

void SimpleListItemInfo::CopySettingsFrom(const iListItemInfo& other) {
  SetIndentLevel(other.IndentLevel());
  if (const auto* simple = dynamic_cast<const SimpleListItemInfo*>(&other)) SetRestart(simple->m_restart);
}

void SimpleListItemInfo::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  const bool complete = (flags & SerializeFlags::kDefaults) != 0;
  serializer.PutInt32(static_cast<Int32>(Key::ListId), ListId());
  if (m_level != 0 || complete) serializer.PutUInt32(static_cast<Int32>(Key::IndentationLevel), m_level);
  if (m_restart || complete) serializer.PutBool(static_cast<Int32>(Key::RestartNumberingOverride), m_restart);
  if (const SimpleListStyle* style = EffectiveStyle()) {
    serializer.BeginNode("LStyle", static_cast<Int32>(Key::Style));
    style->Serialize(serializer, flags & ~SerializeFlags::kDefaults);
    serializer.EndNode();
  }
}

void SimpleListItemInfo::SetRestart(bool restart) {
  if (restart == m_restart) return;
  m_restart = restart;
  if (m_list) m_list->MarkDirty();
}

void SimpleListItemInfo::SetExcluded(bool excluded) {
  if (excluded == m_excluded) return;
  m_excluded = excluded;
  if (m_list) m_list->MarkDirty();
}

void SimpleListItemInfo::SetList(SimpleList* list) {
  if (list == m_list) return;
  if (m_list) m_list->RemoveItem(*this);
  m_list = list;
  if (m_list) {
    m_list->AddItem(*this);
    if (SimpleListStyle* style = m_list->Style()) EnsureLevels(*style, m_level, Styles());
  }
  for (StyleHandle& h : m_label_styles) h = StyleHandle{};
  for (StyleHandle& h : m_marker_copies) h = StyleHandle{};
}

// ---------------------------------------------------------------------------
// Lists

SimpleList::SimpleList(SimpleListManager& manager, Int32 number, const StyleHandle& style)
    : m_manager(manager), m_number(number), m_style(style) {
  if (!m_style.IsEmpty()) m_style.manager->AddRefListStyle(m_style.index);
}

SimpleList::~SimpleList() {
  // The items leave a list that no longer holds them.
  std::vector<SimpleListItemInfo*> items;
  items.swap(m_items);
  for (auto it = items.rbegin(); it != items.rend(); ++it) (*it)->SetList(nullptr);
  if (!m_style.IsEmpty()) m_style.manager->ReleaseListStyle(m_style.index);
}

SimpleListStyle* SimpleList::Style() const {
  if (m_style.IsEmpty()) return nullptr;
  iListStyle* style = m_style.manager->GetListStyle(m_style.index);
  // The exact (final) class first: far cheaper than the cast.
  if (style != nullptr && typeid(*style) == typeid(SimpleListStyle)) return static_cast<SimpleListStyle*>(style);
  return dynamic_cast<SimpleListStyle*>(style);
}

void SimpleList::AddItem(SimpleListItemInfo& item) {
  if (item.IsListed()) return;
  item.SetListed(true);
  m_dirty = true;
  // Most lists are short: room for their first items at once.
  if (m_items.capacity() == 0) m_items.reserve(4);
  // A paragraph that is not (yet) linked under one of the document's roots
  // is listed all the same: nothing adds an item again once its paragraph
  // is linked in (a paragraph made or copied into a group that is inserted
  // afterwards), so leaving it out would lose its number for good.
  // Items mostly arrive in document order: the search from the back
  // usually stops at the first comparison. An item without an owner sorts
  // first, as its position is empty.
  std::size_t pos = m_items.size();
  while (pos > 0) {
    const SimpleListItemInfo* before = m_items[pos - 1];
    if (before->Owner() == nullptr) break;
    if (item.Owner() != nullptr && !PrecedesInDocument(*item.Owner(), *before->Owner())) break;
    --pos;
  }
  m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(pos), &item);
}

void SimpleList::RemoveItem(SimpleListItemInfo& item) {
  // A document is taken down first paragraph first: try the front.
  if (!item.IsListed()) return;
  item.SetListed(false);
  if (!m_items.empty() && m_items.front() == &item) {
    m_items.erase(m_items.begin());
    m_dirty = true;
    return;
  }
  for (std::size_t i = m_items.size(); i-- > 0;) {
    if (m_items[i] == &item) {
      m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
      m_dirty = true;
      return;
    }
  }
}

void SimpleList::Renumber() {
  if (!m_dirty) return;
  // A document that tracks changes numbers before and after its changes.
  const iTrackChangesManager* changes =
      !m_items.empty() && m_items.front()->Owner() != nullptr ? m_items.front()->Owner()->ChangeManager() : nullptr;
  ListCounter counter;
  TrackedChangesListCounter tracked;
  std::unordered_set<const iContentElement*> changed_owners;
  for (SimpleListItemInfo* item : m_items) {
    if (item->IsExcluded()) continue;
    if (item->Owner() && (item->Owner()->Flags() & ElementFlags::kHidden)) continue;
    const SimpleListStyle* style = item->EffectiveStyle();
    if (!style) {
      item->SetLabel(std::string());
      continue;
    }
    const iParagraphStyle* ps = ParagraphStyleOf(item->Owner());
    const StringRef locale = ps ? ps->GetLocale() : StringRef();
    if (changes == nullptr) {
      // A style without levels labels nothing and counts nothing.
      item->SetLabel(NumberListItem(counter, *style, item->IndentLevel(), item->GetRestart(), locale));
      item->SetPreviousLabel(std::string());
      item->SetChangeMark(0);
      continue;
    }
    const Int32 clamped = ClampListLevel(item->IndentLevel(), style->GetLevelCount());
    if (clamped < 0) {
      item->SetLabel(std::string());
      item->SetPreviousLabel(std::string());
      item->SetChangeMark(0);
      continue;
    }
    const UInt32 level = static_cast<UInt32>(clamped);
    const iChangeRecord* record = item->Owner() != nullptr ? changes->GetChange(item->Owner()) : nullptr;
    const auto* props = record == nullptr && item->Owner() != nullptr
                            ? dynamic_cast<const ModifiedProps*>(changes->GetChangeOfKind(item->Owner(), kChangeProperties))
                            : nullptr;
    if (props != nullptr) {
      CountChangedMembership(*item, *props, tracked, locale, changed_owners);
      continue;
    }
    TrackedChangesListCounter::Label label =
        tracked.CountAndLabel(*style, level, item->GetRestart(), locale, record != nullptr ? record->Kind() : 0);
    item->SetLabel(std::move(label.text));
    item->SetPreviousLabel(std::move(label.previous));
    item->SetChangeMark(label.mark);
  }
  m_dirty = false;
}

void SimpleList::CountChangedMembership(SimpleListItemInfo& item, const ModifiedProps& props,
                                        TrackedChangesListCounter& tracked, StringRef locale,
                                        std::unordered_set<const iContentElement*>& done) {
  // Both items of the paragraph (its own and the one its change record
  // kept) are counted when the first of them is met.
  if (!done.insert(item.Owner()).second) return;
  const auto* paragraph = dynamic_cast<const iParagraph*>(item.Owner());
  auto* own = paragraph != nullptr ? dynamic_cast<SimpleListItemInfo*>(const_cast<iListItemInfo*>(paragraph->ListItem()))
                                   : nullptr;
  auto* kept = dynamic_cast<SimpleListItemInfo*>(props.ListItem());
  auto side_of = [this](SimpleListItemInfo* info, TrackedChangesListCounter::ItemSide& side) {
    if (info == nullptr || info->GetList() != this || info->IsExcluded()) return false;
    const SimpleListStyle* style = info->EffectiveStyle();
    if (style == nullptr) return false;
    const Int32 level = ClampListLevel(info->IndentLevel(), style->GetLevelCount());
    if (level < 0) return false;
    side = {style, static_cast<UInt32>(level), info->GetRestart()};
    return true;
  };
  TrackedChangesListCounter::ItemSide before, after;
  const bool has_before = side_of(kept, before);
  const bool has_after = side_of(own, after);
  const auto [old_label, new_label] =
      tracked.CountChangedMembership(has_before ? &before : nullptr, has_after ? &after : nullptr, locale);
  // The paragraph joined the list in the change: its label is marked as
  // inserted. It left it: the item it had shows the old label, marked as
  // deleted. Otherwise an old label that differs is kept as the previous one.
  if (has_after) {
    own->SetLabel(new_label);
    own->SetPreviousLabel(std::string());
    own->SetChangeMark(0);
    if (kept == nullptr) own->SetChangeMark(1);
    else if (old_label != new_label) own->SetPreviousLabel(old_label);
  }
  if (has_before) {
    kept->SetLabel(old_label);
    kept->SetPreviousLabel(std::string());
    kept->SetChangeMark(0);
    // Left the list: the label is marked as deleted and keeps no earlier
    // text, so the view with the changes made shows none.
    if (own == nullptr) kept->SetChangeMark(2);
    else if (old_label != new_label) kept->SetPreviousLabel(old_label);
  }
}

void SimpleList::ApplyDefaultBullets() {
  SimpleListStyle* style = Style();
  if (!style) return;
  const iParagraphStyle* first = m_items.empty() ? nullptr : ParagraphStyleOf(m_items.front()->Owner());
  Layout::ApplyDefaultBullets(*style, &m_manager.Styles(), first);
  m_dirty = true;
}

// ---------------------------------------------------------------------------
// Manager

SimpleListManager::~SimpleListManager() {
  m_lists.clear();
  m_items.clear();
  m_item_slots.clear();
}

SimpleList* SimpleListManager::FindList(Int32 number) const {
  // Items mostly join the list found last, and new lists take a number
  // above every other: neither needs a search of the map.
  if (m_found != nullptr && m_found_number == number) return m_found;
  if (m_lists.empty() || number > m_lists.rbegin()->first) return nullptr;
  const auto it = m_lists.find(number);
  if (it == m_lists.end()) return nullptr;
  m_found = it->second.get();
  m_found_number = number;
  return m_found;
}

SimpleList* SimpleListManager::GetOrCreateList(Int32 number, const StyleHandle& style) {
  if (SimpleList* found = FindList(number)) return found;
  const StyleHandle handle = style.IsEmpty() ? m_styles.CreateListStyle() : style;
  auto made = std::make_unique<SimpleList>(*this, number, handle);
  SimpleList* list = made.get();
  // A number above the highest goes in at the end without a search.
  if (m_lists.empty() || number > m_lists.rbegin()->first) m_lists.emplace_hint(m_lists.end(), number, std::move(made));
  else m_lists.emplace(number, std::move(made));
  m_found = list;
  m_found_number = number;
  return list;
}

SimpleList* SimpleListManager::NewList(const StyleHandle& style) {
  const Int32 highest = HighestListId();
  ZEL_LAYOUT_CHECK(highest < INT32_MAX, kFile, "NewList");
  return GetOrCreateList(highest < 1 ? 1 : highest + 1, style);
}

void SimpleListManager::RemoveList(SimpleList* list) {
  if (list == nullptr) return;
  if (m_found != nullptr && m_found_number == list->GetNumber()) m_found = nullptr;
  m_lists.erase(list->GetNumber());
}

iListItemInfo* SimpleListManager::MakeListItem(iContentElement* paragraph, Int32 list_id, const StyleHandle& style) {
  SimpleList* list = GetOrCreateList(list_id, style);
  SimpleListItemInfo* item = AdoptItem(std::make_unique<SimpleListItemInfo>(*this, paragraph));
  item->SetList(list);
  return item;
}

iListItemInfo* SimpleListManager::NewListItem(iContentElement* paragraph) {
  return AdoptItem(std::make_unique<SimpleListItemInfo>(*this, paragraph));
}

SimpleListItemInfo* SimpleListManager::AdoptItem(std::unique_ptr<SimpleListItemInfo> item) {
  SimpleListItemInfo* raw = item.get();
  if (m_slots_built) m_item_slots[raw] = m_items.size();
  m_items.push_back(std::move(item));
  return raw;
}

void SimpleListManager::DestroyListItem(iListItemInfo* item) {
  // The slots are indexed when an item is first destroyed: a document
  // being read only adds items, and pays for no index until then. The
  // lookup is by address, so a pointer the manager does not hold (or no
  // longer holds) is never followed.
  if (!m_slots_built) {
    m_item_slots.reserve(m_items.size());
    for (std::size_t i = 0; i < m_items.size(); ++i) m_item_slots[m_items[i].get()] = i;
    m_slots_built = true;
  }
  const auto it = m_item_slots.find(item);
  if (it == m_item_slots.end()) return;
  const std::size_t slot = it->second;
  m_item_slots.erase(it);
  // The last item takes the freed slot, so that removal costs the same
  // wherever the item is.
  if (slot + 1 != m_items.size()) {
    m_items[slot] = std::move(m_items.back());
    m_item_slots[m_items[slot].get()] = slot;
  }
  m_items.pop_back();
}

void SimpleListManager::Unregister(iListItemInfo& item) {
  auto* simple = dynamic_cast<SimpleListItemInfo*>(&item);
  if (simple && simple->GetList()) simple->GetList()->RemoveItem(*simple);
}

void SimpleListManager::Register(iListItemInfo& item) {
  auto* simple = dynamic_cast<SimpleListItemInfo*>(&item);
  if (simple && simple->GetList()) simple->GetList()->AddItem(*simple);
}

}  // namespace Layout
}  // namespace zel
