// Lists of a flow document: the manager owns its lists by number and the
// items it makes; a list keeps its paragraphs in document order and
// numbers them lazily, per level, when a label is asked for.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/SimpleListStyle.h"

namespace zel {
namespace Layout {

class SimpleList;
class SimpleListManager;
class ModifiedProps;

class SimpleListItemInfo final : public iListItemInfo {
 public:
  SimpleListItemInfo(SimpleListManager& manager, iContentElement* paragraph);
  ~SimpleListItemInfo() override;

  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  Int32 ListId() const override;
  Int32 IndentLevel() const override { return static_cast<Int32>(m_level); }
  // Levels are capped below the style's maximum; negative ones read as 0.
  void SetIndentLevel(Int32 level) override;
  bool IsOrdered() const override;
  bool HasNoLabel() const override;
  StringRef LabelText() override;
  // Like the label, the earlier label and the mark are numbered first.
  StringRef EarlierLabelText() const override;
  UInt8 LabelRevision() const override;
  StringRef SuffixText() const override;
  const iContentElement* Picture() const override { return nullptr; }
  const iTextStyle* LabelStyle(Int32 kind) override;
  const iTextStyle* SuffixStyle(Int32 kind) override { return LabelStyle(kind); }
  void DestroyNumbering() override;
  void CopySettingsFrom(const iListItemInfo& other) override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

  // The label as dumps show it: the current label and its separator, an
  // inserted item's between "_" marks, a deleted one's between "~" marks,
  // and an earlier label that differs first, between "~".
  std::string GetDisplayLabel();

  void SetRestart(bool restart);
  bool GetRestart() const noexcept { return m_restart; }
  void SetExcluded(bool excluded);
  bool IsExcluded() const noexcept { return m_excluded; }
  // Answers the new style (null for an empty handle); the item then has
  // every level up to its own.
  const SimpleListStyle* SetListStyleOverride(const StyleHandle& handle);
  // The override when set, else the list's style; null without either.
  const SimpleListStyle* EffectiveStyle() const;
  void SetList(SimpleList* list);
  SimpleList* GetList() const noexcept { return m_list; }
  // Whether the item is among its list's items (the list keeps this).
  bool IsListed() const noexcept { return m_listed; }
  void SetListed(bool listed) noexcept { m_listed = listed; }
  iContentElement* Owner() const noexcept { return m_owner; }
  void SetLabel(std::string label) { m_label = std::move(label); }
  void SetPreviousLabel(std::string label) { m_previous_label = std::move(label); }
  void SetChangeMark(UInt8 mark) { m_change_mark = mark; }
  // The mark's label takes the anonymous author's colour, not its record's.
  void SetAnonymousMarkAuthor(bool on) noexcept { m_anonymous_mark_author = on; }

 private:
  // Makes the marker style of kind `k` (and the plain one it rests on).
  void MakeMarkerStyle(std::size_t k);
  static UInt32 Size(const std::string& s) { return static_cast<UInt32>(s.size()); }
  iStyleManager* Styles() const;

  SimpleListManager& m_manager;
  SimpleList* m_list = nullptr;
  iContentElement* m_owner;
  std::string m_label;
  std::string m_previous_label;
  StyleHandle m_label_styles[3];
  // Marker styles without the plain marker's underline, made on first use.
  StyleHandle m_marker_copies[3];
  StyleHandle m_override;
  UInt32 m_level = 0;
  bool m_restart = false;
  bool m_excluded = false;
  UInt8 m_change_mark = 0;
  bool m_anonymous_mark_author = false;
  bool m_listed = false;
};

class SimpleList {
 public:
  SimpleList(SimpleListManager& manager, Int32 number, const StyleHandle& style);
  ~SimpleList();
  SimpleList(const SimpleList&) = delete;
  SimpleList& operator=(const SimpleList&) = delete;

  Int32 GetNumber() const noexcept { return m_number; }
  const std::vector<SimpleListItemInfo*>& GetItems() const noexcept { return m_items; }
  const StyleHandle& GetStyleHandle() const noexcept { return m_style; }
  SimpleListStyle* Style() const;
  void MarkDirty() noexcept { m_dirty = true; }
  bool IsDirty() const noexcept { return m_dirty; }
  // Keeps the items in document order; an item already in stays.
  void AddItem(SimpleListItemInfo& item);
  void RemoveItem(SimpleListItemInfo& item);
  void Renumber();
  void ApplyDefaultBullets();

 private:
  // Numbers a paragraph with a tracked property change: the item its
  // change record kept counts in the numbering before the changes, its own
  // item in the numbering after them (each when it is of this list).
  void CountChangedMembership(SimpleListItemInfo& item, const ModifiedProps& props,
                              TrackedChangesListCounter& tracked, StringRef locale,
                              std::unordered_set<const iContentElement*>& done);

  SimpleListManager& m_manager;
  std::vector<SimpleListItemInfo*> m_items;
  Int32 m_number;
  StyleHandle m_style;
  bool m_dirty = false;
};

class SimpleListManager final : public iListManager {
 public:
  explicit SimpleListManager(iStyleManager& styles) : m_styles(styles) {}
  ~SimpleListManager() override;

  iListItemInfo* MakeListItem(iContentElement* paragraph, Int32 list_id, const StyleHandle& list_style) override;
  iListItemInfo* NewListItem(iContentElement* paragraph) override;
  Int32 HighestListId() const override { return m_lists.empty() ? 0 : m_lists.rbegin()->first; }
  void DestroyListItem(iListItemInfo* item) override;
  void Unregister(iListItemInfo& item) override;
  void Register(iListItemInfo& item) override;

  SimpleList* FindList(Int32 number) const;
  // A list with the next number (1 for the first).
  SimpleList* NewList(const StyleHandle& style);
  SimpleList* GetOrCreateList(Int32 number, const StyleHandle& style);
  void RemoveList(SimpleList* list);
  iStyleManager& Styles() const noexcept { return m_styles; }

 private:
  SimpleListItemInfo* AdoptItem(std::unique_ptr<SimpleListItemInfo> item);

  iStyleManager& m_styles;
  std::map<Int32, std::unique_ptr<SimpleList>> m_lists;
  std::vector<std::unique_ptr<SimpleListItemInfo>> m_items;
  // Where each item sits in m_items, once an item has been destroyed (see
  // DestroyListItem).
  std::unordered_map<const iListItemInfo*, std::size_t> m_item_slots;
  bool m_slots_built = false;
  // The list FindList found last, while it is in m_lists.
  mutable SimpleList* m_found = nullptr;
  mutable Int32 m_found_number = 0;
};

// The place of an element in its document: the child index at every level
// from the root down; orders items by plain comparison.
std::vector<UInt32> DocumentPosition(const iContentElement& element);

// Whether `a` comes before `b` in document order, as their positions
// compare: an element comes before the elements it holds. Costs the depth
// of both and, for siblings, the distance between them.
bool PrecedesInDocument(const iContentElement& a, const iContentElement& b);

}  // namespace Layout
}  // namespace zel
