// Tracked changes: revision records of source elements (inserted, deleted,
// moved away, moved here, properties changed), by whom and when, kept by
// the document's manager beside the tree and keyed by element.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/Comments.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class SimpleTrackChangesManager;

enum ChangeKind : Int32 {
  kChangeNone = 0,
  kChangeInsertion = 1,
  kChangeDeletion = 2,
  kChangeMoveSource = 3,
  kChangeMoveDestination = 4,
  kChangeProperties = 5,
};

class TrackedChangeBase : public iChangeRecord {
 public:
  TrackedChangeBase(Int64 date, const iAuthor* author) noexcept : m_date(date), m_author(author) {}
  Int64 Date() const noexcept { return m_date; }
  const iAuthor* Author() const noexcept { return m_author; }
  // Gives a text style the look of the change.
  virtual void ApplyStyle(iTextStyle& style) const = 0;
  bool IsHidden(UInt8 display_mode) const override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

 private:
  Int64 m_date;
  const iAuthor* m_author;
};

// Insertions, deletions, moves and records without effect.
class Indel final : public TrackedChangeBase {
 public:
  Indel(Int32 kind, Int64 date, const iAuthor* author) noexcept : TrackedChangeBase(date, author), m_kind(kind) {}
  Int32 Kind() const override { return m_kind; }
  void ApplyStyle(iTextStyle& style) const override;

 private:
  Int32 m_kind;
};

// The element's state for a property change: its position (child indexes
// from the root) and its own properties in the compact binary form
// (serialization flags 77: every property, referenced elements by id, no
// children, no tracked changes).
struct ElementSnapshot {
  std::vector<Int32> position;
  std::string state;
};
ElementSnapshot MakeElementSnapshot(const iContentElement& element);

class ModifiedProps final : public TrackedChangeBase {
 public:
  ModifiedProps(const iContentElement* element, Int64 date, const iAuthor* author) noexcept
      : TrackedChangeBase(date, author), m_element(element) {}
  ~ModifiedProps() override;
  ModifiedProps(const ModifiedProps&) = delete;
  ModifiedProps& operator=(const ModifiedProps&) = delete;
  // The element's list membership before the change, owned; `lists` frees
  // it. A previous record is freed first.
  void SetListItem(iListItemInfo* item, iListManager* lists);
  iListItemInfo* ListItem() const noexcept { return m_list_item; }
  iListManager* ListManager() const noexcept { return m_lists; }
  // Takes the element's current state as the pre state (and its position).
  void TakeSnapshot();
  const std::vector<Int32>& Position() const noexcept { return m_position; }
  void SetPosition(std::vector<Int32> position) { m_position = std::move(position); }
  Int32 Kind() const override { return kChangeProperties; }
  void ApplyStyle(iTextStyle&) const override {}
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;
  // The element's serialized states before and after the change, as read.
  void SetStates(std::string pre, std::string post) {
    m_pre = std::move(pre);
    m_post = std::move(post);
  }
  const std::string& PreState() const noexcept { return m_pre; }
  const std::string& PostState() const noexcept { return m_post; }
  const iContentElement* Element() const noexcept { return m_element; }

 private:
  const iContentElement* m_element;
  std::string m_pre;
  std::string m_post;
  std::vector<Int32> m_position;
  iListItemInfo* m_list_item = nullptr;
  iListManager* m_lists = nullptr;
};

// Reads one record of an element from properties.
class TrackedChangeDeserializer final : public iSettableProperties {
 public:
  TrackedChangeDeserializer(SimpleTrackChangesManager& manager, iContentElement* element, Int32 kind) noexcept
      : m_manager(manager), m_element(element), m_kind(kind) {}
  virtual ~TrackedChangeDeserializer();
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  bool EndProperties() override;
  const TrackedChangeBase* Made() const noexcept { return m_made; }
  const iContentElement* Element() const noexcept { return m_element; }

 private:
  SimpleTrackChangesManager& m_manager;
  iContentElement* m_element;
  Int32 m_kind;
  const iAuthor* m_author = nullptr;
  Int64 m_date = 0;
  TrackedChangeBase* m_made = nullptr;
  std::string m_states[2];
  bool m_have_states = false;
  std::vector<Int32> m_position;
};

class SimpleTrackChangesManager final : public iTrackChangesManager,
                                        public iAuthorManager,
                                        public iResourceChangeListener {
 public:
  SimpleTrackChangesManager() = default;
  ~SimpleTrackChangesManager() override;

  // The deletion side, else the insertion side.
  const iChangeRecord* GetChange(const iContentElement* element) const override;
  // 1 the insertion side, 2 the deletion side, 5 the property side.
  const iChangeRecord* GetChangeOfKind(const iContentElement* element, Int32 kind) const override;
  // Kind 0 drops every record; sets flag 0x20 on the element.
  void RemoveChange(iContentElement* element, Int32 kind) override;
  iSettableProperties* CreateChangeReader(iContentElement* element, Int32 kind) override;

  TrackedChangeBase* GetInsertion(const iContentElement* element) const;
  TrackedChangeBase* GetDeletion(const iContentElement* element) const;
  TrackedChangeBase* GetStyleChange(const iContentElement* element) const;
  TrackedChangeBase* GetAnyChange(const iContentElement* element) const;
  bool IsOwnInsertion(const iContentElement* element, const iAuthor* author) const;
  TrackedChangeBase* CreateChange(Int32 kind, iContentElement* element, const iAuthor* author, Int64 date);
  TrackedChangeBase* CreateStyleChange(iContentElement* element, const iAuthor* author, Int64 date) {
    return CreateChange(kChangeProperties, element, author, date);
  }
  bool HasChanges() const noexcept { return !m_entries.empty(); }
  // Deletion side, insertion side, property side; empty places left out.
  std::vector<TrackedChangeBase*> GetChanges(const iContentElement* element) const;
  void MoveChanges(iContentElement* target, iContentElement* source);
  void RemoveChanges(iContentElement* element) { RemoveChange(element, 0); }
  void CopyChanges(const iContentElement* source, iContentElement* copy);

  // Listener: a destroyed element's records go (the element is not
  // touched any more); a copy gets the source's records.
  void OnElementDestroyed(iContentElement* element) override;
  void OnElementCopied(const iContentElement* source, iContentElement* copy) override;
  void OnElementUnlinked(iContentElement*) override {}

 private:
  struct Entry {
    std::unique_ptr<TrackedChangeBase> places[3];  // insertion, deletion, properties
    bool Empty() const noexcept { return !places[0] && !places[1] && !places[2]; }
  };
  static int PlaceOf(Int32 kind) noexcept;
  const Entry* Find(const iContentElement* element) const;
  std::unique_ptr<TrackedChangeBase> CopyFor(const TrackedChangeBase& record, const iContentElement* element) const;

  std::map<const iContentElement*, Entry> m_entries;
  std::vector<std::unique_ptr<TrackedChangeDeserializer>> m_readers;
};

// The author whose colour marks a paragraph mark's revision: with
// `anonymous` the empty-named author of the document's manager, else the
// author of the paragraph's record (deletion, insertion, then property
// change). Null without a manager or a record.
const iAuthor* RevisionMarkAuthor(const iContentElement& paragraph, bool anonymous);

}  // namespace Layout
}  // namespace zel
