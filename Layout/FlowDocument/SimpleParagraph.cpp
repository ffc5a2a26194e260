/*
 * Implements the paragraph node of a document tree: filling it, checking, saving and copying it,
 * and turning it into laid-out elements. Much of its state lives elsewhere, in a style entry
 * reached through m_style and in a list item that the owner's list manager makes and destroys;
 * either can be absent. Layout starts at CreateMutable, which gets its first element from
 * MutableFirstChild, where BuildListLabel adds the list label, and goes on into following
 * paragraphs while the current mark is hidden by a tracked change. Laid-out elements form sibling
 * chains, and the label's part is built from its end to its front. The functions at the end create
 * paragraphs and runs through the parent's AddChild.
 */
#include "Layout/FlowDocument/SimpleParagraph.h"

#include <cmath>
#include <vector>

#include "Common/StartupTables.h"
#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/ParagraphStyleHelpers.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/TextRunLayout.h"

namespace zel {
namespace Layout {

namespace {

// Laid-out elements with mask bits 0, 3 and 51: what a list label follows.
constexpr TypeMaskBits kLeadingBeforeLabel = 0x0008000000000009ull;
// The label's laid-out elements carry this flag.
constexpr UInt32 kLabelFlag = 0x8;

// Null gives false, so a sibling or first child can be passed in untested.
bool IsParagraph(const iConstElement* e) { return e != nullptr && IsOfKind(e->TypeMask(), TypeMask::kParagraph); }

const SimpleParagraph* AsParagraph(const iConstElement* e) {
  return IsParagraph(e) ? dynamic_cast<const SimpleParagraph*>(e) : nullptr;
}

// The paragraph that continues `p` when its mark is deleted: its next
// sibling, or for the last child of a section the first child of the next
// section.
const SimpleParagraph* FollowingParagraph(const SimpleParagraph* p) {
  const iConstElement* next = p->Sibling();
  // A next sibling of another kind ends the search with null; the next section is tried only when
  // there is no sibling at all.
  if (next != nullptr) return AsParagraph(next);
  const auto* section = dynamic_cast<const iContentNode*>(p->Parent());
  if (section == nullptr || !IsOfKind(section->TypeMask(), TypeMask::kSectionKind)) return nullptr;
  const iConstElement* after = section->Sibling();
  const auto* next_section = after != nullptr ? after->AsConstNode() : nullptr;
  if (next_section == nullptr || !IsOfKind(next_section->TypeMask(), TypeMask::kSectionKind)) return nullptr;
  return AsParagraph(next_section->ConstFirstChild());
}

// Whether a run of the paragraph, or of a paragraph nested in it, holds a tab.
bool HoldsTab(const iContentNode& paragraph) {
  // A stack of sibling chains still to be scanned takes the place of recursion. A null head, from
  // a paragraph without children, is harmless because the inner loop then does nothing.
  std::vector<const iContentElement*> chains{paragraph.ConstFirstChild()};
  while (!chains.empty()) {
    const iContentElement* e = chains.back();
    chains.pop_back();
    for (; e != nullptr; e = e->NextElement()) {
      if (IsOfKind(e->TypeMask(), TypeMask::kTextRun)) {
        if (const auto* run = dynamic_cast<const iTextRun*>(e)) {
          const StringRef text = run->Text();
          for (UInt32 i = 0; i < text.size(); ++i)
            if (text.Data()[i] == '\t') return true;
        }
      } else if (IsParagraph(e)) {
        // The nested chain is scanned after the rest of the current one. Order does not matter
        // here, since one tab anywhere settles the answer.
        chains.push_back(e->AsConstNode()->ConstFirstChild());
      }
    }
  }
  return false;
}

// Appends `text` with signals 2 to 5 as spaces and byte-order marks dropped.
void AppendPlain(std::string& out, const StringRef& text) {
  UInt32 i = 0;
  while (i < text.size()) {
    const TextSignal s = GetTextSignal(text.SubStr(static_cast<Int32>(i)));
    // Code 1 is an ordinary byte and is copied singly, so multi-byte characters pass through byte
    // by byte. Other codes are stepped over by their full length, which keeps the scan from
    // resuming inside a signal.
    if (s.code == 1) {
      out.push_back(text.Data()[i]);
      ++i;
      continue;
    }
    if (s.code >= 2 && s.code <= 5) out.push_back(' ');
    i += s.bytes;
  }
}

}  // namespace

iParagraph::~iParagraph() = default;

// The reference taken on the style here is the one the destructor gives back. The id is drawn from
// the owner; without an owner it stays 0.
SimpleParagraph::SimpleParagraph(iContentNodeBase* container, const StyleHandle& style)
    : iParagraph(container), m_style(style) {
  if (!m_style.IsEmpty()) m_style.manager->AddRefParagraphStyle(m_style.index);
  if (iResourceProvider* owner = Owner()) m_id = owner->NextIdFromOne();
}

// The tracked change and the list item are dropped while the paragraph is still intact, as both
// are reached through the owner and refer to this object. The style reference goes last.
SimpleParagraph::~SimpleParagraph() {
  if (iResourceProvider* owner = Owner()) {
    if (iTrackChangesManager* changes = owner->GetTrackChangesManager()) changes->RemoveChange(this, 0);
  }
  RemoveListItem();
  if (!m_style.IsEmpty()) m_style.manager->ReleaseParagraphStyle(m_style.index);
}

// Null stands for an empty style handle. Code that goes on to use m_style.manager relies on a
// non-null result here to know that the handle has a manager.
const iParagraphStyle* SimpleParagraph::ParagraphStyle() const {
  return m_style.IsEmpty() ? nullptr : m_style.manager->GetParagraphStyle(m_style.index);
}

const iParagraphStyle* SimpleParagraph::ChildParagraphStyle() const { return ParagraphStyle(); }

iListManager* SimpleParagraph::ListManager() const {
  iResourceProvider* owner = Owner();
  return owner != nullptr ? owner->GetListManager() : nullptr;
}

// ---------------------------------------------------------------------------
// Runs and nested paragraphs

StyleHandle SimpleParagraph::NewTextStyleLink() {
  // Without a paragraph style the handle comes back empty, and AppendText then adds a run with no
  // style of its own.
  const iParagraphStyle* style = ParagraphStyle();
  if (style == nullptr) return StyleHandle();
  return m_style.manager->CreateTextStyleFrom(*style);
}

iTextRun* SimpleParagraph::AppendText(const StringRef& text) {
  return AddTextRun(*this, text, NewTextStyleLink(), kInsertAtPosition, PositionRef(-1));
}

// The copied style is made in this paragraph's style manager, not in that of `run`, so the new run
// does not depend on where the source run lives. If the source has no style or there is no
// manager, the new run gets an empty handle.
iTextRun* SimpleParagraph::AppendRunCopy(const iTextRun& run) {
  StyleHandle style;
  if (const iTextStyle* own = run.TextStyle()) {
    if (iStyleManager* manager = StyleManager()) style = manager->CreateTextStyleFrom(*own);
  }
  return AddTextRun(*this, run.Text(), style, kInsertAtPosition, PositionRef(-1));
}

// The nested paragraph gets a style entry of its own, so a later change to one of the two styles
// does not reach the other.
iParagraph* SimpleParagraph::AddNestedParagraph() {
  StyleHandle style;
  if (const iParagraphStyle* own = ParagraphStyle()) style = m_style.manager->CreateParagraphStyleFrom(*own);
  return AddParagraph(*this, style, kInsertAtPosition, PositionRef(-1));
}

// The run goes under the content root, which need not be this paragraph. Null means there is no
// style manager or the run could not be made.
SimpleTextRun* SimpleParagraph::AppendDefaultStyledRun(const StringRef* text) {
  iContentNode* root = ContentRoot();
  iStyleManager* manager = root->StyleManager();
  if (manager == nullptr) return nullptr;
  const StyleHandle style = manager->CreateTextStyle();
  SimpleTextRun* run = AddTextRun(*root, StringRef(), style, kInsertAtPosition, PositionRef(-1));
  if (run == nullptr) return nullptr;
  // The style is filled in after the run exists, through the index that the run's handle also
  // names. The text follows last, so it is set on a run whose style is complete.
  if (const iParagraphStyle* paragraph_style = root->ChildParagraphStyle()) {
    if (iTextStyle* run_style = manager->GetTextStyle(style.index)) run_style->CopyFrom(*paragraph_style);
  }
  if (text != nullptr) run->SetText(*text);
  return run;
}

// ---------------------------------------------------------------------------
// Lists

iListItemInfo* SimpleParagraph::MakeListItem(Int32 list_id, const StyleHandle& list_style) {
  iListManager* lists = ListManager();
  if (lists == nullptr) return nullptr;
  // The old item is destroyed before the new one is made, so the paragraph never stands in two
  // lists and pointers to the old item are dead after this call. Without a list manager the method
  // has already returned and the old item stays.
  RemoveListItem();
  m_list_item = lists->MakeListItem(this, list_id, list_style);
  return m_list_item;
}

// List ids made here start at 1: a highest id of 0 or less gives 1, a highest id of 4 gives 5.
iListItemInfo* SimpleParagraph::MakeListItemInNewList(const StyleHandle& list_style) {
  iListManager* lists = ListManager();
  if (lists == nullptr) return nullptr;
  const Int32 highest = lists->HighestListId();
  return MakeListItem(highest < 1 ? 1 : highest + 1, list_style);
}

void SimpleParagraph::RemoveListItem() {
  if (m_list_item == nullptr) return;
  iListItemInfo* item = m_list_item;
  // The member is cleared before the manager destroys the item, so the paragraph does not point at
  // an item that is going away. Without a manager the paragraph just forgets it.
  m_list_item = nullptr;
  if (iListManager* lists = ListManager()) lists->DestroyListItem(item);
}

// Takes the item out of the manager's records but keeps m_list_item, so that Register can later
// put the same item back. RemoveListItem, in contrast, destroys it.
void SimpleParagraph::Unregister() {
  if (m_list_item == nullptr) return;
  if (iListManager* lists = ListManager()) lists->Unregister(*m_list_item);
}

void SimpleParagraph::Register() {
  if (m_list_item == nullptr) return;
  if (iListManager* lists = ListManager()) lists->Register(*m_list_item);
}

// ---------------------------------------------------------------------------
// Border, properties, flags

iBoxBorder* SimpleParagraph::Border() {
  // Gives a border only when the style already has one, so asking does not add a border.
  // EditBorder is the way to get one regardless.
  if (m_style.IsEmpty()) return nullptr;
  iParagraphStyle* style = m_style.manager->GetParagraphStyle(m_style.index);
  return style != nullptr && style->HasBorders() ? &style->GetBordersForEdit() : nullptr;
}

const iBoxBorder* SimpleParagraph::ConstBorder() const {
  const iParagraphStyle* style = ParagraphStyle();
  return style != nullptr && style->HasBorders() ? &style->GetBorders() : nullptr;
}

// A null source leaves the border as it is; it does not remove it.
iElementBorders& SimpleParagraph::SetBorder(const iBoxBorder* source) {
  if (source != nullptr) EditBorder(source);
  return *this;
}

// The border lives in the style, so an empty style handle leaves nothing to edit and throws.
// Changes show in whatever else uses the same style entry, such as copies made with kShareStyles.
iBoxBorder& SimpleParagraph::EditBorder(const iBoxBorder* source) {
  if (m_style.IsEmpty())
    throw LayoutAssertException("(m_style.manager)", __LINE__, "Layout/FlowDocument/SimpleParagraph", "EditBorder",
                                "m_style.manager");
  iBoxBorder& border = m_style.manager->GetParagraphStyle(m_style.index)->GetBordersForEdit();
  // Copying is skipped when the source is this very border, which a caller may have got from
  // Border().
  if (source != nullptr && source != &border) border.CopyFrom(*source);
  return border;
}

// A value that is not a number sets the id to 0. Setting ListInfo removes the list item whatever
// the value is; a new one comes from GetPropertySet or MakeListItem.
bool SimpleParagraph::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  if (key == Key::Id) {
    m_id = value.tag == PropertyValue::kNumber ? value.AsUInt32Bits() : 0;
    return true;
  }
  if (key == Key::ListInfo) {
    RemoveListItem();
    return true;
  }
  return iContentElement::SetProperty(key, value, index);
}

iSettableProperties* SimpleParagraph::GetPropertySet(PropertyKey key, UInt32 index) {
  switch (key) {
    case Key::Style:
      return m_style.IsEmpty() ? nullptr : m_style.manager->GetParagraphStyle(m_style.index);
    case Key::ListInfo:
      // Asking for the list properties makes the paragraph a list item if it was none, so the
      // caller has something to write into. Use ListItem() to look without this effect. The result
      // is still null when there is no list manager.
      if (m_list_item == nullptr) {
        if (iListManager* lists = ListManager()) m_list_item = lists->NewListItem(this);
      }
      return m_list_item;
    case Key::Borders:
      return Border();
    default:
      return iContentElement::GetPropertySet(key, index);
  }
}

// Numbering is discarded only when the paragraph goes from shown to hidden, since that changes
// which items count. The old flags must be compared before the base class changes them; afterwards
// the transition could not be seen.
UInt16 SimpleParagraph::SetFlags(UInt16 bits) {
  if (m_list_item != nullptr && (bits & ElementFlags::kHidden) != 0 && (Flags() & ElementFlags::kHidden) == 0)
    m_list_item->DestroyNumbering();
  return iContentNode::SetFlags(bits);
}

// The mirror of SetFlags: numbering is discarded only when a hidden paragraph becomes shown, again
// judged on the flags before the change.
UInt16 SimpleParagraph::ClearFlags(UInt16 bits) {
  if (m_list_item != nullptr && (bits & ElementFlags::kHidden) != 0 && (Flags() & ElementFlags::kHidden) != 0)
    m_list_item->DestroyNumbering();
  return iContentNode::ClearFlags(bits);
}

// The exchange is left to the base class; nothing is added here for the style, the id or the list
// item.
void SimpleParagraph::SwapContents(iContentNode* other) { iContentNode::SwapContents(other); }

// ---------------------------------------------------------------------------
// Checks, serialization, copies

bool SimpleParagraph::CheckElement(ValidationMessages* errors) const {
  bool ok = iContentNode::CheckElement(errors);
  bool nested = false;
  for (const iContentElement* e = ConstFirstChild(); e != nullptr && !nested; e = e->NextElement())
    nested = IsParagraph(e);
  // Nested paragraphs are accepted only together with a tab, which may sit in a run at any
  // paragraph depth below this one.
  if (nested && !HoldsTab(*this)) {
    // The message is left out when the last one recorded is the same, so a row of malformed
    // paragraphs reports once. The result is false either way.
    if (errors != nullptr && (errors->Count() == 0 || !(errors->At(errors->Count() - 1) == StringRef(kNestedWithoutTab))))
      errors->Add(kNestedWithoutTab);
    ok = false;
  }
  return ok;
}

// A missing style or list item is written as an explicit null only under kDefaults; otherwise its
// key is left out. The id is written in both cases.
void SimpleParagraph::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  if (const iParagraphStyle* style = ParagraphStyle()) {
    SerializeStyleNode(serializer, "PStyle", static_cast<Int32>(Key::Style), *style);
  } else if ((flags & SerializeFlags::kDefaults) != 0) {
    serializer.PutNull(static_cast<Int32>(Key::Style));
  }
  if (m_list_item != nullptr) {
    serializer.StartObject(static_cast<Int32>(Key::ListInfo));
    m_list_item->Serialize(serializer, flags);
    serializer.EndObject();
  } else if ((flags & SerializeFlags::kDefaults) != 0) {
    serializer.PutNull(static_cast<Int32>(Key::ListInfo));
  }
  serializer.PutUInt32(static_cast<Int32>(Key::Id), m_id);
  // Borders are held back from the node's own output because a paragraph's border belongs to its
  // style, which has its own entry above.
  SerializeNode(serializer, flags | SerializeFlags::kNoBorders);
  SerializeTrackedChanges(serializer, flags | SerializeFlags::kNoBorders);
}

iContentElement* SimpleParagraph::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                           const void* reference) const {
  NestingGuard guard("CopyInto");
  StyleHandle style;
  if (!m_style.IsEmpty()) {
    // With kShareStyles the copy names the same style entry and its constructor adds a reference;
    // otherwise it gets a separate entry. A paragraph with an empty handle gives a copy with an
    // empty handle.
    if ((copy_flags & CopyFlags::kShareStyles) != 0) {
      style = m_style;
    } else if (const iParagraphStyle* own = ParagraphStyle()) {
      style = m_style.manager->CreateParagraphStyleFrom(*own);
    }
  }
  // The constructor draws a fresh id for the copy from its owner, and m_id is not carried over
  // here.
  SimpleParagraph* copy = AddParagraph(*target, style, mode, reference);
  if (copy == nullptr) return nullptr;
  if (m_line_builder_flag != 0) copy->SetLineBuilderFlag();
  copy->m_ignores_floats = m_ignores_floats;
  copy->m_lines_distributed = m_lines_distributed;
  copy->m_forces_space_before = m_forces_space_before;
  CopyNodeProperties(this, copy, copy_flags);
  if (m_list_item != nullptr) {
    // The copy joins the list with the same id in its own list manager, so items copied from one
    // list stay together. No list style is passed; the item's settings are taken over afterwards.
    // Without a list manager the copy is a plain paragraph.
    if (iListItemInfo* item = copy->MakeListItem(m_list_item->ListId(), StyleHandle()))
      item->CopySettingsFrom(*m_list_item);
  }
  copy->SetFlagsWord(Flags());
  return copy;
}

// ---------------------------------------------------------------------------
// Structure ids and dumps

std::string SimpleParagraph::PlainText() const {
  std::string out;
  // Tables (bit 15) and floating boxes (bit 27) are visited, not entered.
  ElementIterator it(const_cast<SimpleParagraph*>(this), 0x8000ull | 0x8000000ull);
  // The walk begins at the paragraph itself, which is stepped over so that the loop sees just what
  // lies inside it.
  if (!it.Empty()) it.Advance();
  for (; !it.Empty(); it.Advance()) {
    const iContentElement* e = it.Current();
    if (IsOfKind(e->TypeMask(), TypeMask::kTextRun)) {
      if (const auto* run = dynamic_cast<const iTextRun*>(e)) AppendPlain(out, run->Text());
    } else if (IsOfKind(e->TypeMask(), TypeMask::kSignal)) {
      if (const auto* signal = dynamic_cast<const iSignal*>(e)) {
        const Int32 type = signal->GetSignalType();
        // Signal elements from tab to column break count as one space, like signals embedded in a
        // run's text; other signal types add nothing.
        if (type >= SignalTab && type <= SignalColumnBreak) out.push_back(' ');
      }
    }
  }
  return out;
}

// With an empty prefix, outline level 1, an ordered list item at indent 0 in list 3 and id 12,
// this gives "<<H2:OL|0_3:12>>" followed by a space, the label and the text. A body paragraph with
// the same id and no list gives "<<P::12>>". Levels outside 0 to 8, and a missing style, count as
// body text.
std::string SimpleParagraph::StructureIdText(const StringRef& prefix) const {
  std::string id = "<<";
  id.append(prefix.Data() != nullptr ? prefix.Data() : "", prefix.size());
  const iParagraphStyle* style = ParagraphStyle();
  const Int32 level = style != nullptr ? style->GetOutlineLevel() : -1;
  const bool heading = level >= 0 && level <= 8;
  if (heading) {
    id += "H" + std::to_string(level + 1);
  } else {
    id += "P";
  }
  if (m_list_item != nullptr) {
    id += ":";
    id += m_list_item->IsOrdered() ? "OL" : "UL";
    id += "|" + std::to_string(m_list_item->IndentLevel()) + "_" + std::to_string(m_list_item->ListId()) + ":";
  } else {
    id += "::";
  }
  id += std::to_string(m_id) + ">>";
  if (heading) {
    id += " ";
    if (m_list_item != nullptr) {
      const StringRef label = m_list_item->LabelText();
      id.append(label.Data() != nullptr ? label.Data() : "", label.size());
      const StringRef suffix = m_list_item->SuffixText();
      UInt32 i = 0;
      for (; i < suffix.size(); ++i) {
        const TextSignal s = GetTextSignal(suffix.SubStr(static_cast<Int32>(i)));
        // The suffix is copied up to its first signal. Codes 2 to 5 leave one space there, and
        // whatever follows the signal is dropped.
        if (s.code != 1) {
          if (s.code >= 2 && s.code <= 5) id += " ";
          break;
        }
        id.push_back(suffix.Data()[i]);
      }
    }
    id += PlainText();
  }
  return id;
}

void SimpleParagraph::Dump(iTreeSerializer& serializer) const {
  // A paragraph without a text run leaves no object in the dump at all, not an empty one.
  if (!ContainsTextRun(this)) return;
  NestingGuard guard("Dump");
  serializer.StartObject(StringRef());
  serializer.PutText("Type", TypeName());
  // The id needs a named string because the StringRef passed on points into its bytes.
  const std::string id = StructureIdText(StringRef());
  serializer.PutText("StructureID", StringRef(id.data(), static_cast<UInt32>(id.size())));
  serializer.StartArray("Children");
  for (const iContentElement* e = ConstFirstChild(); e != nullptr; e = e->NextElement()) e->Dump(serializer);
  serializer.EndArray();
  serializer.EndObject();
}

// ---------------------------------------------------------------------------
// Layout

bool SimpleParagraph::IsSuppressed(iPaginationContext* context) const {
  // The skipped and hidden flags decide without a context. Otherwise a context is needed: one
  // child that is not suppressed keeps the paragraph, and a paragraph with no children, or with
  // suppressed ones only, goes when its mark is hidden by a change.
  if ((Flags() & (ElementFlags::kSkipped | ElementFlags::kHidden)) != 0) return true;
  if (context == nullptr) return false;
  for (const iContentElement* e = ConstFirstChild(); e != nullptr; e = e->NextElement())
    if (!e->IsSuppressed(context)) return false;
  return IsHiddenByChange(context);
}

iMutableElement* SimpleParagraph::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  // A null element, when the base offers one, replaces the whole paragraph, so neither children
  // nor label are laid out.
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  iMutableElement* first = const_cast<SimpleParagraph*>(this)->MutableFirstChild(context);
  const SimpleParagraph* current = this;
  // If the mark of A is hidden and that of B is not, the chain holds A's children and then B's,
  // and the walk stops at B. Children of later paragraphs are taken directly, not through
  // MutableFirstChild, so the merged paragraph shows the list label of the first one only.
  while (current->IsHiddenByChange(context)) {
    const SimpleParagraph* next = FollowingParagraph(current);
    // With no paragraph to merge into, the paragraph is laid out by itself although its mark is
    // hidden.
    if (next == nullptr) break;
    if (const iContentElement* next_first = next->ConstFirstChild()) {
      if (first == nullptr) {
        first = const_cast<iContentElement*>(next_first)->CreateMutable(nullptr, context);
      } else {
        // Lay the chain out to its end, then continue it with the next
        // paragraph's children.
        // `first` is laid out, and with a context so is every element the
        // walk reaches.
        auto* last = const_cast<iMutableElement*>(static_cast<const iMutableElement*>(LastOfChain(first, context)));
        last->SetSibling(next_first);
      }
    }
    current = next;
  }
  LaidOutRequest request;
  request.kind = kPoolParagraph;
  request.previous = previous;
  // The last paragraph reached is the source, and its sibling becomes the next element below.
  // Layout therefore resumes after the merged paragraphs and does not place their content twice.
  request.source = current;
  request.first_child = first;
  iMutableElement* made = context->CreateLaidOut(request);
  if (made != nullptr) made->SetSibling(current->Sibling());
  return made;
}

iListItemInfo* SimpleParagraph::ShownListItem(const iPaginationContext* context) const {
  // The view before the changes shows the list membership a tracked
  // property change replaced; the other views the paragraph's own, else
  // the replaced one (whose numbering then marks it as deleted).
  if (context == nullptr || ChangeManager() == nullptr) return m_list_item;
  return ParagraphListItemInfo(this, context->ChangeDisplayMode() == 0);
}

iMutableElement* SimpleParagraph::MutableFirstChild(iPaginationContext* context) {
  iListItemInfo* item = ShownListItem(context);
  iContentElement* child = FirstChild();
  // A list paragraph without children, or whose children give no laid-out element, still shows its
  // label.
  if (child == nullptr) return item != nullptr ? BuildListLabel(*item, nullptr, context) : nullptr;
  iMutableElement* first = child->CreateMutable(nullptr, context);
  if (item == nullptr) return first;
  if (first == nullptr) return BuildListLabel(*item, nullptr, context);
  // The element the label goes after, or null for the front.
  iMutableElement* after = nullptr;
  // A label normally opens the paragraph, but after a leading break it must land on the new page
  // or column. If nothing but markers follows the break, there is no line for it to label and it
  // is left out.
  if (first->IsPageBreak() || first->IsColumnBreak()) {
    bool only_markers = true;
    for (const iConstElement* e = first->Sibling(); e != nullptr && only_markers; e = e->Sibling())
      only_markers = e->IsMarker();
    if (only_markers) return first;
    after = first;
  } else if (IsOfKind(first->TypeMask(), kLeadingBeforeLabel)) {
    after = first;
    for (;;) {
      const iConstElement* s = after->Sibling();
      // The walk covers elements that are already laid out; the first one that is not, or that has
      // another kind, ends it. `after` is then the last of the leading elements.
      iMutableElement* m = s != nullptr ? const_cast<iConstElement*>(s)->TryMutable() : nullptr;
      if (m == nullptr || !IsOfKind(m->TypeMask(), kLeadingBeforeLabel)) break;
      after = m;
    }
  }
  if (after == nullptr) return BuildListLabel(*item, first, context);
  const iConstElement* following = after->Sibling();
  iMutableElement* following_mutable = following != nullptr ? const_cast<iConstElement*>(following)->TryMutable() : nullptr;
  // What follows may still be an element that is not laid out, so it is laid out now: the label's
  // chain needs a laid-out successor. It is then detached from `after`, because the label is to
  // come between them.
  if (following_mutable == nullptr) following_mutable = after->MutableChildFor(context);
  if (following_mutable != nullptr) following_mutable->DetachFromPrev();
  iMutableElement* label = BuildListLabel(*item, following_mutable, context);
  // When BuildListLabel gives nothing new it returns the element it was handed, and the link that
  // was cut above is restored.
  if (label != nullptr && label != following_mutable) after->SetSibling(label);
  else if (following_mutable != nullptr) after->SetSibling(following_mutable);
  return first;
}

// Returns the head of the label's chain, or `next` unchanged when there is nothing to show. The
// chain grows from the back: the suffix is put before `next`, then the label before the suffix.
iMutableElement* SimpleParagraph::BuildListLabel(iListItemInfo& item, iMutableElement* next,
                                                 iPaginationContext* context) const {
  if (context == nullptr || item.HasNoLabel()) return next;
  const UInt8 m = context->ChangeDisplayMode();
  const UInt8 k = item.LabelRevision();
  const StringRef earlier = item.EarlierLabelText();
  // A label with revision 1 does not show in mode 0, the view before the changes, and one with
  // revision 2 does not show in mode 1. This holds just for labels without an earlier text; the
  // others are sorted out below.
  if (k != 0 && earlier.size() == 0 && ((k == 1 && m == 0) || (k == 2 && m == 1))) return next;
  // Only mode 2 styles the label and suffix by their revision; the other modes use the plain style
  // 0.
  const Int32 kind = m == 2 ? k : 0;
  const iParagraphStyle* paragraph_style = ParagraphStyle();
  auto lay_out = [&](const std::string& text, const iTextStyle* style, iMutableElement* chain_next,
                     bool class_split) -> iMutableElement* {
    if (style == nullptr) return chain_next;
    // args.text points into this buffer and args.buffer shares its ownership, so the characters
    // can outlive this call together with whatever keeps the pointer.
    auto buffer = std::make_shared<const std::string>(text);
    TextLayoutArgs args;
    args.text = StringRef(buffer->data(), static_cast<UInt32>(buffer->size()));
    args.buffer = buffer;
    args.context = context;
    args.next = chain_next;
    args.style = style;
    args.paragraph_style = paragraph_style;
    args.extra_flags = kLabelFlag;
    args.class_split = class_split;
    args.source = this;
    iMutableElement* made = LayOutText(args);
    return made != nullptr ? made : chain_next;
  };
  const StringRef suffix = item.SuffixText();
  if (suffix.size() != 0) next = lay_out(suffix.ToStdString(), item.SuffixStyle(kind), next, false);
  // With earlier label "1.", current label "2." and a suffix, mode 0 gives "1." and the suffix,
  // mode 1 gives "2." and the suffix, and mode 2 gives "1.", "2." and the suffix. The current
  // label is laid out first because the earlier one stands before it.
  if (earlier.size() != 0) {
    if (m != 0) {
      next = lay_out(item.LabelText().ToStdString(), item.LabelStyle(1), next, false);
      if (m == 1) return next;
    }
    return lay_out(earlier.ToStdString(), item.LabelStyle(2), next, false);
  }
  // A picture takes the place of the label text, while the suffix built above still follows it. If
  // the picture cannot be laid out, the suffix remains alone.
  if (const iContentElement* picture = item.Picture()) {
    iMutableElement* made = const_cast<iContentElement*>(picture)->CreateMutable(nullptr, context);
    if (made == nullptr) return next;
    if (const iTextStyle* plain = item.LabelStyle(0)) ScaleListLabelPicture(*made, plain->GetFontSize());
    made->SetSibling(next);
    return made;
  }
  const iTextStyle* style = item.LabelStyle(kind);
  if (style == nullptr) return next;
  const TextColor color = style->GetColor();
  // An automatic color is settled against the background behind the paragraph. The result goes
  // into a derived style, so the list's own style stays automatic for labels on other backgrounds.
  // When the resolved color equals the stored one, no style is made.
  if (color.automatic) {
    const UInt32 resolved = ResolveAutomaticColor(BackgroundBehind(this, context));
    if (resolved != color.argb) {
      if (iStyleManager* manager = StyleManager()) {
        const StyleHandle derived = manager->CreateTextStyleFrom(*style);
        if (iTextStyle* s = manager->GetTextStyle(derived.index)) {
          s->SetColor(TextColor{resolved, false});
          style = s;
        }
      }
    }
  }
  std::string text = item.LabelText().ToStdString();
  // Capitals are applied to the text itself before layout, so widths are measured on the letters
  // that are shown.
  if (style->GetAllCaps()) text = UpperCaseForLayout(StringRef(text.data(), static_cast<UInt32>(text.size())), *style, context->ModeSetting());
  return lay_out(text, style, next, true);
}

void ScaleListLabelPicture(iMutableElement& picture, double font_size) {
  // The whole kMutableBox mask must be present; sharing some of its bits is not enough.
  if ((picture.TypeMask() & TypeMask::kMutableBox) != TypeMask::kMutableBox) return;
  auto* box = dynamic_cast<iResizableLaidOut*>(&picture);
  if (box == nullptr) return;
  const double h = box->LaidOutHeight();
  // No height gives nothing to scale by.
  if (!(h > 0) || !std::isfinite(h) || !std::isfinite(font_size)) return;
  // A picture 37.76 wide and 18.88 high with font size 10 gives t = 9.44 / 18.88 = 0.5, hence
  // 18.88 by 9.44 before conversion to layout units. Smaller pictures are enlarged in the same
  // way.
  const double t = 0.944 * font_size / h;
  box->SetLaidOutSize(PointsToUnits(box->LaidOutWidth() * t), PointsToUnits(h * t));
  box->SetScalingBytes(2, 2);
}

iMutableElement* SimpleParagraph::CreateParagraphMark(iPaginationContext* context, bool state_flag,
                                                     UInt32 placement_states, double float_setting,
                                                     bool after_other_kind) const {
  if (context == nullptr) return nullptr;
  const bool last = Sibling() == nullptr;
  const bool options_clear = (placement_states & 0x424u) == 0;
  // A paragraph that is last of its parent, with first byte 0, `state_flag` false and state 0, is
  // flagged. State 0x4 clears the flag, and the mark is then always requested, without 0x10.
  const bool flagged = last && m_bytes[0] == 0 && !state_flag && options_clear;
  // For a flagged paragraph in mode 1 after another kind of element, a setting of 12 gives null,
  // while 15 gives a run with flag 0x10.
  if (flagged && context->ModeSetting() == 1 && float_setting <= 14 && after_other_kind) return nullptr;
  LaidOutRequest request;
  request.kind = kPoolTextRun;
  request.source = this;
  request.text = StringRef(Common::kUtf8ByteOrderMark, 3);
  // The paragraph style also serves as the text style, so the mark takes its font and size from
  // the paragraph and not from the last run.
  request.text_style = ParagraphStyle();
  request.paragraph_style = ParagraphStyle();
  request.extra_flags = flagged ? 0x10u : 0u;
  return context->CreateLaidOut(request);
}

// ---------------------------------------------------------------------------
// Factories

SimpleParagraph* AddParagraph(iContentNode& node, const StyleHandle& style, Int32 mode, const void* reference) {
  // The arguments after `reference` go to the paragraph's constructor, which takes the style
  // reference itself.
  return node.AddChild<SimpleParagraph>(mode, reference, style);
}

// Falls back to `node` when it has no content root. The new paragraph gets its own copy of the
// root's child style; without a style manager or such a style its handle stays empty.
SimpleParagraph* AddParagraph(iContentNode& node, Int32 mode, const void* reference) {
  iContentNode* root = node.ContentRoot();
  if (root == nullptr) root = &node;
  StyleHandle style;
  if (iStyleManager* manager = root->StyleManager()) {
    if (const iParagraphStyle* own = root->ChildParagraphStyle()) style = manager->CreateParagraphStyleFrom(*own);
  }
  return AddParagraph(*root, style, mode, reference);
}

SimpleTextRun* AddTextRun(iContentNode& node, const StringRef& text, const StyleHandle& style, Int32 mode,
                          const void* reference) {
  return node.AddChild<SimpleTextRun>(mode, reference, text, style);
}

// Differs from AddTextRun in the child type and in passing the link target on to it; placement
// works the same way.
SimpleHyperLinkTextRun* AddHyperLinkTextRun(iContentNode& node, const StringRef& text, const StyleHandle& style,
                                            const StringRef& target, Int32 mode, const void* reference) {
  return node.AddChild<SimpleHyperLinkTextRun>(mode, reference, text, style, target);
}

}  // namespace Layout
}  // namespace zel
