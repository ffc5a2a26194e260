/*
 * Stores text and paragraph styles as light handles that share interned contents, so styles with
 * equal values cost one content. Each store lets one handle at a time edit a scratch copy;
 * starting an edit on another handle commits the first, which either interns the scratch or drops
 * it for an equal content. On top of that the manager caches copies by the address of a content
 * that cannot be edited, and uses the same address to find font usage records. The root style
 * supplies the defaults and is changed in place, so replacing its values must clear these caches
 * and raise the root version.
 */
#include "Layout/FlowDocument/FrugalStyleManager.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

#include "Common/TreeSerializerHooks.h"
#include "Common/Utf8.h"
#include "Layout/FlowDocument/impl/SimpleListStyle.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"

namespace zel {
namespace Layout {
namespace {

[[noreturn]] void ThrowBadIndex(const char* function, Int32 index) {
  const std::string message = "style index " + std::to_string(index) + " out of range";
  throw LayoutAssertException("index >= 0 && index < count", __LINE__, "Layout/FlowDocument/FrugalStyleManager",
                              function, message.c_str());
}

[[noreturn]] void ThrowListIndex() { throw std::runtime_error("Out of bounds access in FlexVector"); }

}  // namespace

// Orders by the common prefix first and by length when that is equal, so "Body" sorts before "Body
// 2". The named style maps are written out in this order.
bool StyleNameLess::operator()(const std::string& a, const std::string& b) const noexcept {
  const size_t n = std::min(a.size(), b.size());
  const int c = std::strncmp(a.c_str(), b.c_str(), n);
  if (c != 0) return c < 0;
  return a.size() < b.size();
}

namespace {

// The interning hash and equality of a kind: text contents compare their own
// values directly (equal to Equals, far cheaper than the serializing hash
// and the resolving getters); paragraph contents likewise, their paragraph
// values added.
UInt32 InternHashOf(const InheritableTextStyle& c) noexcept { return c.InternHash(); }
// Hash and equality must cover the same values: if two contents compared equal but hashed
// differently, they would land in different buckets and never be shared.
UInt32 InternHashOf(const InheritableParagraphStyle& c) noexcept { return c.ParagraphInternHash(); }
bool InternEquals(const InheritableTextStyle& a, const InheritableTextStyle& b) { return a.EqualsOwnValues(b); }
bool InternEquals(const InheritableParagraphStyle& a, const InheritableParagraphStyle& b) {
  return a.EqualsOwnParagraphValues(b);
}

}  // namespace

// Prototype and scratch start out equal but must be separate objects: edits overwrite the scratch,
// while the prototype stays the empty content that new handles begin with.
template <typename Content, typename Handle>
FrugalStore<Content, Handle>::FrugalStore(FrugalStyleManager* owner)
    : m_owner(owner),
      m_prototype(std::make_shared<Content>(owner)),
      m_scratch(std::make_shared<Content>(owner)) {
  m_table.reserve(11);
}

// The sign is tested before the cast, since a negative index would turn into a huge size_t.
template <typename Content, typename Handle>
Handle& FrugalStore<Content, Handle>::At(Int32 index) {
  if (index < 0 || static_cast<size_t>(index) >= m_styles.size()) ThrowBadIndex("GetStyle", index);
  return m_styles[static_cast<size_t>(index)];
}

template <typename Content, typename Handle>
const Handle& FrugalStore<Content, Handle>::At(Int32 index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_styles.size()) ThrowBadIndex("GetStyle", index);
  return m_styles[static_cast<size_t>(index)];
}

// Returns the stored content equal to the given one, or stores the given one and returns it.
// Callers tell the two outcomes apart by comparing pointers. A bucket can hold unequal contents
// whose hashes collide, so the full comparison decides.
template <typename Content, typename Handle>
std::shared_ptr<Content> FrugalStore<Content, Handle>::Intern(std::shared_ptr<Content> content, UInt32 hash) {
  std::vector<std::shared_ptr<Content>>& bucket = m_table[hash];
  for (const std::shared_ptr<Content>& c : bucket)
    if (InternEquals(*c, *content)) return c;
  bucket.push_back(content);
  return content;
}

// Ends the edit of a handle that currently points at the scratch. If no equal content exists, the
// scratch itself is interned and the handle already points at it. Otherwise the handle moves to
// the existing content and the scratch object is kept for the next edit.
template <typename Content, typename Handle>
void FrugalStore<Content, Handle>::Commit(Handle& handle) {
  std::shared_ptr<Content> interned = Intern(m_scratch, InternHashOf(*m_scratch));
  if (interned == m_scratch) {
    // The scratch became an interned content; edits need a new one.
    m_scratch = std::make_shared<Content>(m_owner);
  } else {
    handle.SetContent(std::move(interned));
  }
}

// Makes the handle's content writable by copying it into the scratch. Suppose style 0 is being
// edited and style 1 is written to: style 0 is committed first, then the content of style 1 is
// copied and style 1 points at the scratch. Further writes to style 1 return at once.
template <typename Content, typename Handle>
void FrugalStore<Content, Handle>::BeginEdit(Handle& handle) {
  if (m_in_edit == &handle) return;
  if (m_in_edit != nullptr) {
    Handle* previous = m_in_edit;
    m_in_edit = nullptr;
    // The commit has to come before the scratch is overwritten below, or the previous handle's
    // changes would be lost.
    Commit(*previous);
  }
  *m_scratch = handle.GetContent();
  ++m_copies;
  // From here until the commit the handle shares the scratch, so what is written to it does not
  // touch the interned content other handles use.
  handle.SetContent(m_scratch);
  m_in_edit = &handle;
}

// Changes the name without opening an edit. An interned content is renamed in place, so every
// handle sharing it shows the new name. The result is true only in that case and tells the caller
// that cached copies may be out of date.
template <typename Content, typename Handle>
bool FrugalStore<Content, Handle>::Rename(Handle& handle, const StringRef& name) {
  if (m_in_edit == &handle) {
    // The scratch is not in the table yet, so there is nothing to refile; the later commit hashes
    // it with the new name.
    m_scratch->SetName(name);
    return false;
  }
  std::shared_ptr<Content> content = handle.SharedContent();
  if (content == m_prototype) {
    // The empty content every new handle starts from stays unnamed.
    auto own = std::make_shared<Content>(m_owner);
    *own = *m_prototype;
    handle.SetContent(std::move(own));
    content = handle.SharedContent();
  }
  // The content must leave its bucket before the name changes, because afterwards its hash may
  // differ and the old entry could no longer be found.
  auto it = m_table.find(InternHashOf(*content));
  if (it != m_table.end()) {
    std::vector<std::shared_ptr<Content>>& bucket = it->second;
    for (size_t i = 0; i < bucket.size(); ++i) {
      if (bucket[i] != content) continue;
      bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(i));
      // Erasing the map entry destroys the bucket as well, so the loop must stop right after it.
      if (bucket.empty()) m_table.erase(it);
      break;
    }
  }
  content->SetName(name);
  m_table[InternHashOf(*content)].push_back(content);
  return true;
}

// Adds an empty style and opens it for editing at once, which commits whichever style was being
// edited. The handle is interned only when its own edit ends.
template <typename Content, typename Handle>
Int32 FrugalStore<Content, Handle>::Create() {
  // Indexes are Int32, so the store refuses to grow past 0x7FFFFFFF styles; the last index given
  // out is 0x7FFFFFFE.
  if (m_styles.size() >= 0x7FFFFFFF) ThrowBadIndex("Create", -1);
  m_styles.emplace_back(m_owner, m_prototype);
  BeginEdit(m_styles.back());
  return static_cast<Int32>(m_styles.size() - 1);
}

// Interns a finished content directly, without the scratch, so an edit in progress on another
// handle goes on undisturbed.
template <typename Content, typename Handle>
Int32 FrugalStore<Content, Handle>::CreateFrom(std::unique_ptr<Content> temporary) {
  if (m_styles.size() >= 0x7FFFFFFF) ThrowBadIndex("Create", -1);
  // The hash is taken in its own statement because the next one moves the content out of the
  // pointer.
  const UInt32 hash = InternHashOf(*temporary);
  std::shared_ptr<Content> content = Intern(std::shared_ptr<Content>(std::move(temporary)), hash);
  m_styles.emplace_back(m_owner, std::move(content));
  return static_cast<Int32>(m_styles.size() - 1);
}

// Adds a handle to a content that is already interned, with no hashing or comparing. Passing the
// scratch here would tie two handles to one content that is still changing.
template <typename Content, typename Handle>
Int32 FrugalStore<Content, Handle>::Adopt(std::shared_ptr<Content> interned) {
  if (m_styles.size() >= 0x7FFFFFFF) ThrowBadIndex("Create", -1);
  m_styles.emplace_back(m_owner, std::move(interned));
  return static_cast<Int32>(m_styles.size() - 1);
}

// Gives a second handle to the content of an existing style. If that style is being edited, the
// edit is committed first so that both share a settled content; a later write to either one makes
// its own copy.
template <typename Content, typename Handle>
Int32 FrugalStore<Content, Handle>::Share(Int32 index) {
  Handle& source = At(index);
  if (m_in_edit == &source) {
    m_in_edit = nullptr;
    Commit(source);
  }
  // Handles live in a deque: the source stays put while one is added.
  return Adopt(source.SharedContent());
}

template <typename Content, typename Handle>
std::shared_ptr<Content> FrugalStore<Content, Handle>::CommittedContent(Int32 index) {
  Handle& handle = At(index);
  if (m_in_edit == &handle) {
    // Clearing m_in_edit before the commit makes the next write to this handle start a fresh edit,
    // rather than write into a content that is now interned.
    m_in_edit = nullptr;
    Commit(handle);
  }
  return handle.SharedContent();
}

// Points a style at a content obtained earlier. An edit in progress on that style is dropped
// without a commit, and its values disappear when the next edit overwrites the scratch.
template <typename Content, typename Handle>
void FrugalStore<Content, Handle>::AssignContent(Int32 index, std::shared_ptr<Content> interned) {
  Handle& handle = At(index);
  if (m_in_edit == &handle) m_in_edit = nullptr;
  handle.SetContent(std::move(interned));
}

// The member definitions are in this source file, so a store for another pair of content and
// handle types needs its own instantiation here to link.
template class FrugalStore<InheritableTextStyle, FrugalTextStyle>;
template class FrugalStore<InheritableParagraphStyle, FrugalParagraphStyle>;

FrugalStyleManager::FrugalStyleManager() : m_paragraph(this), m_text(this) {
  m_root = std::make_unique<DefaultInheritableParagraphStyle>(this);
}

FrugalStyleManager::~FrugalStyleManager() = default;

StyleHandle FrugalStyleManager::CreateTextStyle() { return {this, m_text.Create()}; }

// Returns an address that stands for the style's current content, or null when the style may still
// change or belongs elsewhere. Contents under edit and contents with parents get no key. When keep
// is given it receives shared ownership, so the address cannot be reused while the caller holds
// it; for the root it stays empty, since the manager owns the root itself.
const void* FrugalStyleManager::DerivedKey(const iTextStyle& source, std::shared_ptr<const void>* keep) const {
  if (&source == static_cast<const iTextStyle*>(m_root.get())) return m_root.get();
  // The exact types first: a cast through the class hierarchy costs far
  // more than the type comparison, and these are the styles met in practice.
  const FrugalTextStyle* as_text = nullptr;
  const FrugalParagraphStyle* as_paragraph = nullptr;
  // Text styles, by far the most asked, first: a type that differs is
  // told apart by comparing names.
  if (typeid(source) == typeid(FrugalTextStyle)) {
    as_text = static_cast<const FrugalTextStyle*>(&source);
  } else if (typeid(source) == typeid(FrugalParagraphStyle)) {
    as_paragraph = static_cast<const FrugalParagraphStyle*>(&source);
  } else {
    // Plain styles are not inheritable, so no handle of this manager.
    if (InheritableOf(source) == nullptr) return nullptr;
    as_text = dynamic_cast<const FrugalTextStyle*>(&source);
    if (as_text == nullptr) as_paragraph = dynamic_cast<const FrugalParagraphStyle*>(&source);
  }
  if (const auto* h = as_text) {
    const InheritableTextStyle* c = h->SharedContent().get();
    if (h->Owner() != this || c == nullptr || m_text.IsScratch(c) || c->ParentCount() != 0) return nullptr;
    if (keep != nullptr) *keep = h->SharedContent();
    return c;
  }
  if (const auto* h = as_paragraph) {
    const InheritableParagraphStyle* c = h->SharedContent().get();
    if (h->Owner() != this || c == nullptr || m_paragraph.IsScratch(c) || c->ParentCount() != 0) return nullptr;
    if (keep != nullptr) *keep = h->SharedContent();
    return c;
  }
  return nullptr;
}

// Finds the plain style that a content was copied from, but only if the copy was found to match it
// in text properties and color. The pointer leads into the slot list and is good only until that
// slot is overwritten or the list is cleared.
const SimpleTextStyle* FrugalStyleManager::PlainSourceOf(const InheritableTextStyle* content) const noexcept {
  for (const PlainDerived& d : m_plain_derived)
    if (d.text.get() == content) return d.stands_for_copy ? &d.source : nullptr;
  return nullptr;
}

std::shared_ptr<const void> FrugalStyleManager::UnchangingContent(const iTextStyle& style) const {
  std::shared_ptr<const void> keep;
  DerivedKey(style, &keep);
  return keep;  // empty for the root and for styles that may change
}

// The root is left out because its values change while its address stays the same, so the address
// alone would not prove that nothing has changed.
const void* FrugalStyleManager::UnchangingContentKey(const iTextStyle& style) const {
  const void* key = DerivedKey(style);
  return key == static_cast<const void*>(m_root.get()) ? nullptr : key;
}

std::shared_ptr<const void> UnchangingStyleContent(const iTextStyle& style) {
  if (typeid(style) == typeid(FrugalTextStyle))
    return static_cast<const FrugalTextStyle&>(style).Owner()->UnchangingContent(style);
  if (typeid(style) == typeid(FrugalParagraphStyle))
    return static_cast<const FrugalParagraphStyle&>(style).Owner()->UnchangingContent(style);
  return nullptr;
}

const void* UnchangingStyleContentKey(const iTextStyle& style) {
  if (typeid(style) == typeid(FrugalTextStyle))
    return static_cast<const FrugalTextStyle&>(style).Owner()->UnchangingContentKey(style);
  if (typeid(style) == typeid(FrugalParagraphStyle))
    return static_cast<const FrugalParagraphStyle&>(style).Owner()->UnchangingContentKey(style);
  return nullptr;
}

// Resolved values depend on the content and on the root's defaults, so the stamp pairs the content
// address with the root version. Two equal non-empty stamps mean the same content under the same
// defaults, as long as that content is alive. A style that may change gets an empty stamp.
ResolvedStyleStamp ResolvedStamp(const iTextStyle& style) {
  const FrugalStyleManager* owner = nullptr;
  if (typeid(style) == typeid(FrugalTextStyle)) owner = static_cast<const FrugalTextStyle&>(style).Owner();
  else if (typeid(style) == typeid(FrugalParagraphStyle)) owner = static_cast<const FrugalParagraphStyle&>(style).Owner();
  if (owner == nullptr) return {};
  const void* content = owner->UnchangingContentKey(style);
  if (content == nullptr) return {};
  return {content, owner->RootVersion()};
}

// Writes a style once and lets the serializer repeat the finished node for later styles with the
// same content. Styles without a key are written in full each time.
void SerializeStyleNode(iTreeSerializer& out, const StringRef& kind, Int32 key_id, const iTextStyle& style) {
  const void* key = UnchangingStyleContentKey(style);
  if (key != nullptr && out.PutKnownNode(kind, key_id, key)) return;
  out.BeginNode(kind, key_id);
  style.Serialize(out);
  out.EndNode();
  // Shared ownership is passed here instead of the bare key, so the serializer can keep the
  // content alive and its address unique while it remembers the node.
  if (key != nullptr) out.RememberNode(UnchangingStyleContent(style));
}

// Copies a style along one of three paths: by content key through m_derived, by value through the
// small list of recent plain sources, or by building and interning a new content. The first two
// skip construction when the same source has been seen before.
StyleHandle FrugalStyleManager::CreateTextStyleFrom(const iTextStyle& source) {
  // A plain style (the kind the readers intern, run after run) has no key:
  // it is not inheritable, so the key's type tests are skipped for it.
  const bool plain_source = typeid(source) == typeid(SimpleTextStyle);
  const void* key = plain_source ? nullptr : DerivedKey(source);
  if (key != nullptr) {
    auto it = m_derived.find(key);
    // The entry may exist only because a paragraph style was made from the same source, hence the
    // extra test for a text copy.
    if (it != m_derived.end() && it->second.text) return {this, m_text.Adopt(it->second.text)};
  } else if (plain_source) {
    // The copy interns to the content an equal plain source gave before.
    const auto& plain = static_cast<const SimpleTextStyle&>(source);
    for (const PlainDerived& d : m_plain_derived)
      if (d.source.SameValues(plain)) return {this, m_text.Adopt(d.text)};
    const Int32 index = m_text.CreateFrom(std::make_unique<InheritableTextStyle>(this, source));
    const FrugalTextStyle& copy = m_text.At(index);
    PlainDerived made{plain, copy.SharedContent()};
    // Records whether the copy matches its source in text properties and color. Only then may
    // PlainSourceOf offer the plain style in place of the copy.
    made.stands_for_copy = TextPropsEqual(*made.text, plain) && made.text->GetColor() == plain.GetColor();
    if (m_plain_derived.size() < kPlainDerivedSlots) {
      m_plain_derived.push_back(std::move(made));
    } else {
      // Once the list is full it works as a ring: the oldest entry is replaced and the position
      // wraps to 0 after the last slot.
      m_plain_derived[m_plain_next] = std::move(made);
      m_plain_next = (m_plain_next + 1) % kPlainDerivedSlots;
    }
    return {this, index};
  }
  const Int32 index = m_text.CreateFrom(std::make_unique<InheritableTextStyle>(this, source));
  if (key != nullptr) {
    std::shared_ptr<const void> keep;
    // Asking again, this time for ownership, happens only on a miss, so hits pay for no reference
    // counting. The entry keeps the source alive because its address is the map key.
    DerivedKey(source, &keep);
    Derived& d = m_derived[key];
    if (keep) d.source = std::move(keep);
    d.text = m_text.At(index).SharedContent();
  }
  return {this, index};
}

// Lists the interned contents, not the handles: styles sharing a content appear once, and a style
// still being edited is missing until its commit. The iterator holds bare pointers, so it must not
// outlive the manager.
std::unique_ptr<FrugalTextStyleIterator> FrugalStyleManager::MakeTextStyleIterator() const {
  std::vector<const iTextStyle*> items;
  m_text.ForEachInterned([&](const InheritableTextStyle& c) { items.push_back(&c); });
  return std::make_unique<FrugalTextStyleIterator>(std::move(items));
}

// Ownership passes to the caller, who has to delete the result as a FrugalTextStyleIterator.
void* FrugalStyleManager::GetTextStyleIterator() { return MakeTextStyleIterator().release(); }

StyleHandle FrugalStyleManager::CreateParagraphStyle() { return {this, m_paragraph.Create()}; }

// Works like the keyed path of CreateTextStyleFrom and shares its map; one entry can hold both a
// text and a paragraph copy of the same source.
StyleHandle FrugalStyleManager::CreateParagraphStyleFrom(const iParagraphStyle& source) {
  const void* key = DerivedKey(source);
  if (key != nullptr) {
    auto it = m_derived.find(key);
    if (it != m_derived.end() && it->second.paragraph) return {this, m_paragraph.Adopt(it->second.paragraph)};
  }
  const Int32 index = m_paragraph.CreateFrom(std::make_unique<InheritableParagraphStyle>(this, source));
  if (key != nullptr) {
    std::shared_ptr<const void> keep;
    DerivedKey(source, &keep);
    Derived& d = m_derived[key];
    if (keep) d.source = std::move(keep);
    d.paragraph = m_paragraph.At(index).SharedContent();
  }
  return {this, index};
}

StyleHandle FrugalStyleManager::ShareParagraphStyle(Int32 index) { return {this, m_paragraph.Share(index)}; }

std::shared_ptr<const void> FrugalStyleManager::CommittedParagraphContent(Int32 index) {
  return m_paragraph.CommittedContent(index);
}

// Compares by address, not by value. A style under edit points at the scratch and so matches no
// content that CommittedParagraphContent returned.
bool FrugalStyleManager::HoldsParagraphContent(Int32 index, const std::shared_ptr<const void>& content) {
  return content != nullptr && m_paragraph.At(index).SharedContent().get() == content.get();
}

void FrugalStyleManager::AssignParagraphContent(Int32 index, const std::shared_ptr<const void>& content) {
  // Only contents this store handed out come back here.
  m_paragraph.AssignContent(
      index, std::const_pointer_cast<InheritableParagraphStyle>(
                 std::static_pointer_cast<const InheritableParagraphStyle>(content)));
}

UInt32 FrugalStyleManager::GetParagraphStyleCount() const { return m_paragraph.Count(); }

// Maps "Default" to the root and "Style n" to the paragraph style at index n - 1: "Style 3" gives
// index 2 and "Style 0x10" gives index 15. Anything else, including a number out of range, gives
// null instead of an exception.
const iTextStyle* FrugalStyleManager::GetStyleByReference(const StringRef& reference) const {
  if (reference == StringRef("Default")) return m_root.get();
  const StringRef prefix("Style ");
  if (reference.size() <= prefix.size() || std::memcmp(reference.Data(), prefix.Data(), prefix.size()) != 0)
    return nullptr;
  // The rest is one whole integer as C reads it in base 0 (0x hexadecimal,
  // a leading 0 octal), counted from 1.
  int n = 0;
  if (!reference.SubStr(prefix.size(), reference.size() - prefix.size()).ToInt(n)) return nullptr;
  if (n < 1 || static_cast<UInt32>(n) > GetParagraphStyleCount()) return nullptr;
  return const_cast<FrugalStyleManager*>(this)->ResolveParagraphAsText(
      StyleHandle{const_cast<FrugalStyleManager*>(this), static_cast<Int32>(n - 1)});
}

StyleHandle FrugalStyleManager::FindNamedTextStyle(const StringRef& name) const {
  // A std::string must not be built from a null pointer, so a name without data is looked up as an
  // empty string.
  auto it = m_named_text.find(std::string(name.Data() ? name.Data() : "", name.size()));
  return it != m_named_text.end() ? it->second : StyleHandle{};
}

StyleHandle FrugalStyleManager::FindNamedParagraphStyle(const StringRef& name) const {
  auto it = m_named_paragraph.find(std::string(name.Data() ? name.Data() : "", name.size()));
  return it != m_named_paragraph.end() ? it->second : StyleHandle{};
}

StyleHandle FrugalStyleManager::GetOrCreateNamedTextStyle(const StringRef& name) {
  // The lookup adds an empty slot when the name is new. The reference stays usable across
  // CreateTextStyle because that call does not touch the map of names.
  StyleHandle& slot = m_named_text[std::string(name.Data() ? name.Data() : "", name.size())];
  if (!slot.IsEmpty()) return slot;
  const StyleHandle h = CreateTextStyle();
  slot = h;
  GetTextStyle(h.index)->SetName(name);
  return h;
}

StyleHandle FrugalStyleManager::GetOrCreateNamedParagraphStyle(const StringRef& name) {
  StyleHandle& slot = m_named_paragraph[std::string(name.Data() ? name.Data() : "", name.size())];
  if (!slot.IsEmpty()) return slot;
  const StyleHandle h = CreateParagraphStyle();
  slot = h;
  GetParagraphStyle(h.index)->SetName(name);
  return h;
}

namespace {
// Copies at most capacity entries in map order and returns how many were written. With 5 names and
// a capacity of 3, the first 3 are written and the result is 3.
template <typename Map>
UInt32 FillNamed(const Map& map, NamedStyle* out, UInt32 capacity) {
  UInt32 n = 0;
  for (const auto& [name, handle] : map) {
    if (n >= capacity) break;
    out[n++] = NamedStyle{StringRef(name), handle};
  }
  return n;
}
}  // namespace

UInt32 FrugalStyleManager::GetNamedTextStyles(NamedStyle* out, UInt32 capacity) const {
  return FillNamed(m_named_text, out, capacity);
}

UInt32 FrugalStyleManager::GetNamedParagraphStyles(NamedStyle* out, UInt32 capacity) const {
  return FillNamed(m_named_paragraph, out, capacity);
}

std::vector<std::pair<std::string, StyleHandle>> FrugalStyleManager::NamedTextStyles() const {
  return {m_named_text.begin(), m_named_text.end()};
}

void FrugalStyleManager::Serialize(iTreeSerializer& out) const {
  out.StartObject(StringRef("DefaultTextStyle"));
  GetDefaultTextStyle().Serialize(out);
  out.EndObject();
  out.StartObject(StringRef("DefaultParagraphStyle"));
  GetDefaultParagraphStyle().Serialize(out);
  out.EndObject();
  // Each named style in name order; its name travels in its own record.
  auto named = [&out](const char* key, const auto& names, const auto& store) {
    out.StartArray(StringRef(key));
    for (const auto& [name, handle] : names) {
      out.StartObject(StringRef());
      store.At(handle.index).Serialize(out);
      out.EndObject();
    }
    out.EndArray();
  };
  named("NamedTextStyles", m_named_text, m_text);
  named("NamedParagraphStyles", m_named_paragraph, m_paragraph);
}

// Styles and their counts are two parallel sequences with a common index, so both must grow
// together. The count starts at 0; creating a list style does not count as a reference.
StyleHandle FrugalStyleManager::CreateListStyle() {
  m_list_styles.emplace_back();
  m_list_counts.push_back(0);
  return {this, static_cast<Int32>(m_list_counts.size() - 1)};
}

StyleHandle FrugalStyleManager::CreateListStyleFrom(const iListStyle& source) {
  const StyleHandle h = CreateListStyle();
  m_list_styles.back().CopyFrom(source);
  return h;
}

void FrugalStyleManager::AddRefListStyle(Int32 index) {
  ++m_list_counts[ListSlot(index)];
}

// Only the count changes. The style stays in place even at 0, so the indexes of the others remain
// valid.
void FrugalStyleManager::ReleaseListStyle(Int32 index) {
  --m_list_counts[ListSlot(index)];
}

iListStyle* FrugalStyleManager::GetListStyle(Int32 index) { return &ListStyleAt(index); }

// With 3 list styles, -1 gives slot 2 and -3 gives slot 0, while -4 and 3 both throw. The sum is
// made in 64 bits so that it cannot overflow.
size_t FrugalStyleManager::ListSlot(Int32 index) const {
  // A negative index counts from the end: -1 is the last list style.
  const Int64 slot = index < 0 ? static_cast<Int64>(m_list_counts.size()) + index : index;
  if (slot < 0 || static_cast<UInt64>(slot) >= m_list_counts.size()) ThrowListIndex();
  return static_cast<size_t>(slot);
}

SimpleListStyle& FrugalStyleManager::ListStyleAt(Int32 index) {
  return m_list_styles[ListSlot(index)];
}

UInt32 FrugalStyleManager::GetListStyleCount(Int32 index) const {
  return m_list_counts[ListSlot(index)];
}

const iTextStyle& FrugalStyleManager::GetDefaultTextStyle() const { return *m_root; }

// The root copies values only and keeps every group set.
void FrugalStyleManager::SetDefaultTextStyle(const iTextStyle& style) {
  m_root->CopyFrom(style);
  // The root keeps its address when its values change, so entries keyed by or computed from it
  // would otherwise still be found and return old values.
  ForgetOldRoot();
}

void FrugalStyleManager::SetDefaultParagraphStyle(const iParagraphStyle& style) {
  m_root->CopyFrom(style);
  ForgetOldRoot();
}

void FrugalStyleManager::RenameTextContent(FrugalTextStyle& style, const StringRef& name) {
  // A false result means the name went to a style under edit. Such a content has no key, so no
  // cache entry depends on it.
  if (!m_text.Rename(style, name)) return;
  // Copies made from or standing for the renamed content carry the old name.
  m_derived.clear();
  m_plain_derived.clear();
  m_plain_next = 0;
}

// Drops what was derived from the old defaults and raises the version, which makes stamps handed
// out earlier compare unequal. The font usage records themselves are kept, since they belong to
// font keys and not to contents.
void FrugalStyleManager::ForgetOldRoot() {
  m_derived.clear();
  m_plain_derived.clear();
  // The cleared list fills again from the front, so the ring position has to restart at 0, where
  // the oldest entry will be.
  m_plain_next = 0;
  m_usage_by_content.clear();
  m_last_usage_key = nullptr;
  m_last_usage_record = nullptr;
  ++m_root_version;
}

const iParagraphStyle& FrugalStyleManager::GetDefaultParagraphStyle() const { return *m_root; }

iTextStyle* FrugalStyleManager::GetTextStyle(Int32 index) { return &m_text.At(index); }

iParagraphStyle* FrugalStyleManager::GetParagraphStyle(Int32 index) { return &m_paragraph.At(index); }

// Unlike GetTextStyle, which throws on a bad index, this returns null for a handle of another
// manager or an index out of range.
iTextStyle* FrugalStyleManager::ResolveTextStyle(const StyleHandle& handle) {
  if (handle.manager != this || handle.index < 0 || static_cast<UInt32>(handle.index) >= m_text.Count())
    return nullptr;
  return &m_text.At(handle.index);
}

iTextStyle* FrugalStyleManager::ResolveParagraphAsText(const StyleHandle& handle) {
  if (handle.manager != this || handle.index < 0 || static_cast<UInt32>(handle.index) >= m_paragraph.Count())
    return nullptr;
  return &m_paragraph.At(handle.index);
}

// Leads from a font key to its entry and from the entry's address to its record. The record, with
// its table of known bytes, is built only the first time an entry is met.
FrugalStyleManager::FontUsageRecord& FrugalStyleManager::FindOrInsertUsage(const std::string& key) {
  FontUsageEntry& entry = m_font_keys.FindOrAddFontKey(StringRef(key.data(), static_cast<UInt32>(key.size())));
  return m_font_usage.try_emplace(&entry, &entry).first->second;
}

namespace {

// The ASCII members of a set as a bitmap, when the set's ranges below 128
// are sorted and disjoint (as every set built here is), so that a bit says
// what Contains would; false otherwise.
// Marks the bytes of `known` that add nothing to `set`: control bytes
// (never recorded) and the ASCII characters it holds, when its ranges below
// 128 are sorted and disjoint (as every set built here is), so that a mark
// says what Contains would; otherwise no byte at all.
void MarkKnownBytes(const FontSupport::CodepointRangeSet& set, UInt8 (&known)[256]) noexcept {
  std::memset(known, 0, sizeof known);
  UInt64 previous_end = 0;
  for (const FontSupport::CodepointRange& r : set) {
    if (r.start >= 128) break;
    // An overlap or wrong order makes the marks unreliable, so all are cleared and every non-empty
    // text takes the full path through AddTextCodes.
    if (r.start < previous_end) {
      std::memset(known, 0, sizeof known);
      return;
    }
    if (r.length == 0) continue;
    previous_end = r.End();
    // A range may run past ASCII: start 97 with length 100 ends at 197 and is cut to 128, which
    // marks 97 to 127. Bytes from 128 up are parts of longer sequences and are never marked.
    const UInt32 end = static_cast<UInt32>(std::min<UInt64>(previous_end, 128));
    for (UInt32 c = r.start; c < end; ++c) known[c] = 1;
  }
  std::memset(known, 1, 32);
}

}  // namespace

FrugalStyleManager::FontUsageRecord::FontUsageRecord(FontUsageEntry* e) : entry(e) {
  MarkKnownBytes(entry->codes, known);
}

// Adds the characters of a UTF-8 text to the set. New codes are gathered first, then sorted, made
// unique and merged with the old ranges in one pass, so the set is rebuilt at most once per text.
void AddTextCodes(FontSupport::CodepointRangeSet& set, const StringRef& text) {
  std::vector<UInt32> codes;
  const char* p = text.Data();
  size_t left = text.size();
  // ASCII characters met before in this text are passed over.
  UInt64 seen[2] = {0, 0};
  while (left > 0) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (byte < 0x80) {
      ++p;
      --left;
      if (byte < 32) continue;
      // Two 64-bit words cover the 128 ASCII codes: "A" is 65, so it uses word 1 and bit 1.
      const UInt64 bit = UInt64{1} << (byte & 63);
      if ((seen[byte >> 6] & bit) != 0) continue;
      seen[byte >> 6] |= bit;
      if (!set.Contains(byte)) codes.push_back(byte);
      continue;
    }
    UInt32 cp = 0;
    size_t n = Common::DecodeUtf8(p, left, cp);
    if (n == 0) {  // a broken byte counts as U+FFFD and is passed over
      cp = 0xFFFD;
      // Stepping over exactly one byte guarantees progress and lets decoding resume at the next
      // byte.
      n = 1;
    }
    p += n;
    left -= n;
    if (cp < 32 || cp == 0x200B || cp == 0xF8FF || cp == 0xFEFF) continue;
    if (!set.Contains(cp)) codes.push_back(cp);
  }
  if (codes.empty()) return;
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  FontSupport::CodepointRangeSet added;
  added.AppendCodes(codes);
  FontSupport::CodepointRangeSet merged;
  auto a = set.begin(), ae = set.end();
  auto b = added.begin(), be = added.end();
  // Takes the range with the lower start from either side, so ranges reach the result in ascending
  // order: starts 48 and 97 in the set and 65 in the addition arrive as 48, 65, 97. On equal
  // starts the set's own range goes first.
  while (a != ae || b != be) {
    if (b == be || (a != ae && a->start <= b->start)) merged.PushBackMerged(*a++);
    else merged.PushBackMerged(*b++);
  }
  set.Swap(merged);
}

// Finds the usage record of a style, trying the cheapest way first: the content used last, then
// the map by content, then the font key built from the style. A style without a content key builds
// its font key on every call, because its values may have changed since.
FrugalStyleManager::FontUsageRecord& FrugalStyleManager::UsageOf(const iTextStyle& style) {
  const void* key = DerivedKey(style);
  if (key == nullptr) return FindOrInsertUsage(StyleFontKey(style, false));
  // Runs after one another mostly share a content.
  if (key == m_last_usage_key) return *m_last_usage_record;
  auto it = m_usage_by_content.find(key);
  FontUsageRecord* record;
  if (it != m_usage_by_content.end()) {
    record = it->second.record;
  } else {
    std::shared_ptr<const void> keep;
    DerivedKey(style, &keep);
    record = &FindOrInsertUsage(StyleFontKey(style, false));
    // The font key is built once per content; later styles that share the content are answered
    // from this map.
    m_usage_by_content.emplace(key, UsageLink{std::move(keep), record});
  }
  // The map holds the content, so its address is not reused while it is
  // remembered here; both are forgotten together.
  m_last_usage_key = key;
  m_last_usage_record = record;
  return *record;
}

// Adds the characters of a text to the usage of the style's font. The record is looked up before
// the text is examined, so even an empty text creates the entry.
void FrugalStyleManager::RecordFontUsage(const iTextStyle& style, const StringRef& text) {
  FontUsageRecord& record = UsageOf(style);
  // A text whose every byte the entry knows adds nothing: looked up eight
  // bytes at a time, as most texts are words the entry has seen.
  const UInt8* known = record.known;
  const auto* p = reinterpret_cast<const unsigned char*>(text.Data());
  const UInt32 n = text.size();
  UInt32 i = 0;
  bool all_known = true;
  // A text of 19 bytes is tested as two groups of 8 and then 3 single bytes. One unknown byte ends
  // both loops.
  for (; i + 8 <= n && all_known; i += 8)
    all_known = (known[p[i]] & known[p[i + 1]] & known[p[i + 2]] & known[p[i + 3]] & known[p[i + 4]] &
                 known[p[i + 5]] & known[p[i + 6]] & known[p[i + 7]]) != 0;
  for (; i < n && all_known; ++i) all_known = known[p[i]] != 0;
  if (all_known) return;
  AddTextCodes(record.entry->codes, text);
  // The marks must follow the codes just added, or the same text would take the slow path again
  // next time.
  MarkKnownBytes(record.entry->codes, record.known);
}

// Creates the entry when the font has none yet, so the result is not null even for a style no text
// was recorded for.
const FontUsageEntry* FrugalStyleManager::GetFontUsage(const iTextStyle& style) {
  return UsageOf(style).entry;
}

}  // namespace Layout
}  // namespace zel
