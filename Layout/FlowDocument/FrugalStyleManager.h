// The style manager of a flow document. It owns every text and paragraph
// style and the root style. Styles are handles on shared contents; equal
// contents are interned once per kind (several per hash, equality
// decides), and writes go copy-on-write through one scratch content per
// kind, committed when another style of that kind is edited.
#pragma once

#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/SpecificSlabAllocator.h"
#include "FontSupport/CodepointRangeSet.h"
#include "Layout/FlowDocument/FrugalParagraphStyle.h"
#include "Layout/FlowDocument/FrugalTextStyle.h"
#include "Layout/FlowDocument/impl/FontKeyCharacterTable.h"
#include "Layout/FlowDocument/impl/SimpleListStyle.h"

namespace zel {
namespace Layout {

// Walks the distinct interned text contents; GetTextStyleIterator hands
// one out that the caller deletes.
class FrugalTextStyleIterator {
 public:
  explicit FrugalTextStyleIterator(std::vector<const iTextStyle*> items) : m_items(std::move(items)) {}
  // The next content, or null at the end.
  const iTextStyle* Next() { return m_next < m_items.size() ? m_items[m_next++] : nullptr; }

 private:
  std::vector<const iTextStyle*> m_items;
  size_t m_next = 0;
};

// Byte order that stops at a NUL inside the shorter length, shorter first
// on a tie.
struct StyleNameLess {
  bool operator()(const std::string& a, const std::string& b) const noexcept;
};


// Adds the characters of UTF-8 text to a set (controls below U+0020 and
// the invisible U+200B, U+F8FF and U+FEFF left out; broken bytes as U+FFFD).
void AddTextCodes(FontSupport::CodepointRangeSet& set, const StringRef& text);

// For a style of a FrugalStyleManager whose content cannot change while the
// result is held (an interned content without parents), that content;
// null for any other style. Equal results serialize alike.
std::shared_ptr<const void> UnchangingStyleContent(const iTextStyle& style);
// The address of that content (null likewise), without holding it.
const void* UnchangingStyleContentKey(const iTextStyle& style);
// What the resolved values of a style depend on, for a style of a
// FrugalStyleManager that cannot change until the root does (as for
// UnchangingStyleContent): the content and the root's version. Equal stamps
// with a content resolve alike; an empty stamp says nothing.
struct ResolvedStyleStamp {
  const void* content = nullptr;
  UInt64 root_version = 0;
  bool operator==(const ResolvedStyleStamp&) const noexcept = default;
};
ResolvedStyleStamp ResolvedStamp(const iTextStyle& style);

// Writes a style as a node of `kind` under a key; a serializer that stores
// nodes gets an unchanging content's node once, then references to it.
void SerializeStyleNode(iTreeSerializer& out, const StringRef& kind, Int32 key_id, const iTextStyle& style);

// Items by index, each made in a slab of its kind's allocator: addresses
// stay put as the store grows (parent lists point at handles). The items go
// with the allocator, each slab's from the last to the first.
template <typename T>
class StableIndexStore {
 public:
  StableIndexStore() noexcept = default;
  StableIndexStore(const StableIndexStore&) = delete;
  StableIndexStore& operator=(const StableIndexStore&) = delete;

  size_t size() const noexcept { return m_items.size(); }
  T& operator[](size_t i) noexcept { return *m_items[i]; }
  const T& operator[](size_t i) const noexcept { return *m_items[i]; }
  T& back() noexcept { return *m_items.back(); }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    T* item = m_slabs.New(static_cast<Args&&>(args)...);
    if (item == nullptr) throw std::bad_alloc();
    m_items.push_back(item);
    return *item;
  }

 private:
  SpecificSlabAllocator<T> m_slabs{4096};
  std::vector<T*> m_items;
};

// One kind's store: the handles by index, the interning table, the style
// in edit and the scratch content.
template <typename Content, typename Handle>
class FrugalStore {
 public:
  explicit FrugalStore(FrugalStyleManager* owner);

  Int32 Create();
  Int32 CreateFrom(std::unique_ptr<Content> temporary);
  // A new handle on an interned content.
  Int32 Adopt(std::shared_ptr<Content> interned);
  // A new handle on the content of the handle at `index`, committed first
  // when that handle is the one in edit.
  Int32 Share(Int32 index);
  // The content of the handle at `index`, committed first when that
  // handle is the one in edit: an interned content, never changed again.
  std::shared_ptr<Content> CommittedContent(Int32 index);
  // The handle at `index` takes `interned` (a content this store interned,
  // as CommittedContent gives), dropping its edit when it is in edit.
  void AssignContent(Int32 index, std::shared_ptr<Content> interned);
  // Whether a content is the one under edit (the only mutable one).
  bool IsScratch(const Content* content) const noexcept { return content == m_scratch.get(); }
  void BeginEdit(Handle& handle);
  template <typename Face>
  void BeginEditOf(Face& face) {
    BeginEdit(static_cast<Handle&>(face));
  }
  UInt32 Count() const noexcept { return static_cast<UInt32>(m_styles.size()); }
  Handle& At(Int32 index);
  const Handle& At(Int32 index) const;
  // Distinct interned contents (the scratch in use counts once edited).
  template <typename F>
  void ForEachInterned(F&& f) const {
    for (const auto& bucket : m_table)
      for (const auto& c : bucket.second) f(*c);
  }
  UInt64 CopyCount() const noexcept { return m_copies; }
  // Renames the handle's content in place (every handle on it sees the
  // name) and files it again under its new hash. Whether a committed
  // content was renamed.
  bool Rename(Handle& handle, const StringRef& name);

 private:
  void Commit(Handle& handle);
  std::shared_ptr<Content> Intern(std::shared_ptr<Content> content, UInt32 hash);

  FrugalStyleManager* m_owner;
  std::unordered_map<UInt32, std::vector<std::shared_ptr<Content>>> m_table;
  std::shared_ptr<Content> m_prototype;
  StableIndexStore<Handle> m_styles;
  Handle* m_in_edit = nullptr;
  std::shared_ptr<Content> m_scratch;
  UInt64 m_copies = 0;
};

class FrugalStyleManager final : public iStyleManager {
 public:
  FrugalStyleManager();
  ~FrugalStyleManager() override;
  FrugalStyleManager(const FrugalStyleManager&) = delete;
  FrugalStyleManager& operator=(const FrugalStyleManager&) = delete;

  StyleHandle CreateTextStyle() override;
  StyleHandle CreateTextStyleFrom(const iTextStyle& source) override;
  // A new FrugalTextStyleIterator; the caller deletes it.
  void* GetTextStyleIterator() override;
  StyleHandle CreateParagraphStyle() override;
  StyleHandle CreateParagraphStyleFrom(const iParagraphStyle& source) override;
  // A new paragraph style holding exactly the content of the style at
  // `index` (its set and unset values alike), so that the two resolve,
  // compare and serialize alike until either is edited. Cheaper than a
  // copy followed by edits when many styles take the same values.
  StyleHandle ShareParagraphStyle(Int32 index);
  // The content of the paragraph style at `index`, committed first when it
  // is the style in edit; handing it to AssignParagraphContent gives a
  // style the very values it has now, as an edit that leads to the same
  // values would (edits never change a content once committed).
  std::shared_ptr<const void> CommittedParagraphContent(Int32 index);
  // Whether the paragraph style at `index` holds `content` (as given by
  // CommittedParagraphContent) itself.
  bool HoldsParagraphContent(Int32 index, const std::shared_ptr<const void>& content);
  void AssignParagraphContent(Int32 index, const std::shared_ptr<const void>& content);
  UInt32 GetParagraphStyleCount() const override;
  // "Default" gives the root; "Style N" (N an integer as C reads it in
  // base 0, from 1) the paragraph style at index N - 1; anything else null.
  const iTextStyle* GetStyleByReference(const StringRef& reference) const override;
  StyleHandle FindNamedTextStyle(const StringRef& name) const override;
  StyleHandle FindNamedParagraphStyle(const StringRef& name) const override;
  StyleHandle GetOrCreateNamedTextStyle(const StringRef& name) override;
  StyleHandle GetOrCreateNamedParagraphStyle(const StringRef& name) override;
  UInt32 GetNamedTextStyles(NamedStyle* out, UInt32 capacity) const override;
  UInt32 GetNamedParagraphStyles(NamedStyle* out, UInt32 capacity) const override;
  // List styles: the manager owns them and counts the lists and items
  // that refer to each.
  StyleHandle CreateListStyle() override;
  StyleHandle CreateListStyleFrom(const iListStyle& source) override;
  const iTextStyle& GetDefaultTextStyle() const override;
  void SetDefaultParagraphStyle(const iParagraphStyle& style) override;
  const iParagraphStyle& GetDefaultParagraphStyle() const override;
  void SetDefaultTextStyle(const iTextStyle& style) override;
  // Records the characters of `text` (UTF-8) under the style's font key.
  void RecordFontUsage(const iTextStyle& style, const StringRef& text) override;
  // The entry of the style's font key, made empty when new.
  const FontUsageEntry* GetFontUsage(const iTextStyle& style) override;
  void AddRefTextStyle(Int32) override {}
  void ReleaseTextStyle(Int32) override {}
  // Out-of-range indexes throw LayoutAssertException.
  iTextStyle* GetTextStyle(Int32 index) override;
  void AddRefParagraphStyle(Int32) override {}
  void ReleaseParagraphStyle(Int32) override {}
  iParagraphStyle* GetParagraphStyle(Int32 index) override;
  void AddRefListStyle(Int32 index) override;
  void ReleaseListStyle(Int32 index) override;
  iListStyle* GetListStyle(Int32 index) override;

  // Typed forms of the above for this manager's callers.
  std::unique_ptr<FrugalTextStyleIterator> MakeTextStyleIterator() const;
  std::vector<std::pair<std::string, StyleHandle>> NamedTextStyles() const;
  // "DefaultTextStyle" and "DefaultParagraphStyle" (the root's records),
  // then the arrays "NamedTextStyles" and "NamedParagraphStyles" of the
  // named styles' records, one unnamed object each.
  void Serialize(iTreeSerializer& out) const;
  // The plain style a text content was last copied from, when that style
  // compares (TextPropsEqual) with anything exactly as the content does.
  const SimpleTextStyle* PlainSourceOf(const InheritableTextStyle* content) const noexcept;
  // UnchangingStyleContent for a style of this manager (the root has none),
  // and the same content's address alone.
  std::shared_ptr<const void> UnchangingContent(const iTextStyle& style) const;
  const void* UnchangingContentKey(const iTextStyle& style) const;
  // Counts the root's changes.
  UInt64 RootVersion() const noexcept { return m_root_version; }
  // The style behind a handle of this manager, or null.
  iTextStyle* ResolveTextStyle(const StyleHandle& handle);
  // A paragraph style's handle, seen as the text style it also is.
  iTextStyle* ResolveParagraphAsText(const StyleHandle& handle);
  UInt32 GetListStyleCount(Int32 index) const;
  // The list style behind an index of this manager (throws out of range).
  SimpleListStyle& ListStyleAt(Int32 index);
  // The slot of a list-style index (negative ones count from the end);
  // outside the list throws "Out of bounds access in FlexVector".
  size_t ListSlot(Int32 index) const;

  // SetName of a text handle: no edit step; copies made from the old
  // content are forgotten when it was a committed one.
  void RenameTextContent(FrugalTextStyle& style, const StringRef& name);
  // The copy-on-write step of each kind.
  void BeginEdit(FrugalStyleT<InheritableTextStyle, iTextStyle>& style) { m_text.BeginEdit(style); }
  void BeginEdit(FrugalStyleT<InheritableParagraphStyle, iParagraphStyle>& style) { m_paragraph.BeginEditOf(style); }
  UInt64 ParagraphCopyCount() const noexcept { return m_paragraph.CopyCount(); }
  FrugalParagraphStyle& ParagraphStyleAt(Int32 index) { return m_paragraph.At(index); }
  // Content copies made by edits so far (for tests and measurements).
  UInt64 TextCopyCount() const noexcept { return m_text.CopyCount(); }
  FrugalTextStyle& TextStyleAt(Int32 index) { return m_text.At(index); }

 private:
  // An entry and, for each byte value, 1 when a text byte of that value
  // adds nothing to it: control bytes and the ASCII characters its codes
  // hold (every byte 0 when the codes below 128 are not sorted, disjoint
  // ranges, so that every text is added).
  // A key's entry in the font key table and the bytes it is known to
  // cover.
  struct FontUsageRecord {
    explicit FontUsageRecord(FontUsageEntry* e);
    FontUsageEntry* entry;
    UInt8 known[256];
  };
  FontUsageRecord& FindOrInsertUsage(const std::string& key);
  // After the root's values change: forgets the copies and font keys
  // inherited from the old root and starts a new root version.
  void ForgetOldRoot();
  // The record of a style's font key: remembered per content that cannot
  // change (see DerivedKey), else found by the key made afresh.
  FontUsageRecord& UsageOf(const iTextStyle& style);
  // The key under which a copy of `source` can be remembered: a source
  // whose value cannot change while it is remembered (the root, or an
  // interned content of this manager without parents); null otherwise.
  // With `keep`, the content is also handed out to be held.
  const void* DerivedKey(const iTextStyle& source, std::shared_ptr<const void>* keep = nullptr) const;

  FrugalStore<InheritableParagraphStyle, FrugalParagraphStyle> m_paragraph;
  FrugalStore<InheritableTextStyle, FrugalTextStyle> m_text;
  std::unique_ptr<DefaultInheritableParagraphStyle> m_root;
  std::map<std::string, StyleHandle, StyleNameLess> m_named_text;
  std::map<std::string, StyleHandle, StyleNameLess> m_named_paragraph;
  FontKeyCharacterTable m_font_keys;
  std::unordered_map<const FontUsageEntry*, FontUsageRecord> m_font_usage;  // nodes stay put
  struct UsageLink {
    std::shared_ptr<const void> source;
    FontUsageRecord* record;
  };
  // Records by content, as m_derived; emptied when the root changes.
  std::unordered_map<const void*, UsageLink> m_usage_by_content;
  // The entry of m_usage_by_content found last.
  const void* m_last_usage_key = nullptr;
  FontUsageRecord* m_last_usage_record = nullptr;
  std::vector<UInt32> m_list_counts;
  // Copies made from sources that cannot change (see DerivedKey), by
  // source; emptied when the root changes.
  struct Derived {
    std::shared_ptr<const void> source;
    std::shared_ptr<InheritableTextStyle> text;
    std::shared_ptr<InheritableParagraphStyle> paragraph;
  };
  std::unordered_map<const void*, Derived> m_derived;
  // Copies made from plain styles (no parents: a copy depends only on their
  // values and the root), the last few; emptied when the root changes.
  struct PlainDerived {
    SimpleTextStyle source;
    std::shared_ptr<InheritableTextStyle> text;
    // Whether the copy resolves every value TextPropsEqual reads, and the
    // colour exactly, to the source's: then the source may stand for it.
    bool stands_for_copy = false;
  };
  static constexpr size_t kPlainDerivedSlots = 16;
  std::vector<PlainDerived> m_plain_derived;
  size_t m_plain_next = 0;
  UInt64 m_root_version = 0;
  StableIndexStore<SimpleListStyle> m_list_styles;
};

}  // namespace Layout
}  // namespace zel
