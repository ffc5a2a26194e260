/*
 * Implements the section node of a flow document: page settings, columns, notes, line numbering
 * and up to six headers and footers, which are sections themselves. A (kind, page) pair or a
 * property key is turned into one of six slots, each holding a shared handle to another section.
 * Sections made by GetOrCreateHeaderFooter are also listed in m_made, through which the body
 * section destroys them; the slots only refer. SetProperty takes plain values and GetPropertySet
 * opens nested objects, Serialize writes those keys back, and CopyInto adds a new child section
 * and fills it with CopyFrom.
 */
#include "Layout/FlowDocument/DocumentSection.h"

#include <utility>

#include "Layout/FlowDocument/PaginationDescription.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"

#include "Common/TreeSerializerHooks.h"

namespace zel {
namespace Layout {

namespace {

// Ties a property key to its slot. The position in the table below must equal SlotIndex(kind,
// page), since Serialize uses one index for both the table and m_slots: footer even is {2, 2}, so
// (2 - 1) * 3 + (2 - 1) = 4, its place in the table.
struct SlotKey {
  PropertyKey key;
  Int32 kind;
  Int32 page;
};
// In slot order: header first, even, odd; footer first, even, odd.
constexpr SlotKey kSlotKeys[6] = {
    {Key::HeaderFirstPage, 1, 1}, {Key::HeaderEvenPage, 1, 2}, {Key::HeaderOddPage, 1, 3},
    {Key::FooterFirstPage, 2, 1}, {Key::FooterEvenPage, 2, 2}, {Key::FooterOddPage, 2, 3},
};

// A range test on the numeric key values, so it depends on how PropertyKey orders its keys and not
// on the order of the table above.
bool IsHeaderFooterKey(PropertyKey key) noexcept { return key >= Key::HeaderFirstPage && key <= Key::FooterEvenPage; }

}  // namespace

// A key that is not in the table yields 1, 1, the first-page header. SetProperty and
// GetPropertySet therefore call this only after IsHeaderFooterKey has accepted the key.
void HeaderFooterSlotOfKey(PropertyKey key, Int32& kind, Int32& page) noexcept {
  kind = 1;
  page = 1;
  for (const SlotKey& s : kSlotKeys) {
    if (s.key == key) {
      kind = s.kind;
      page = s.page;
    }
  }
}

// Makes a section without a container, as GetOrCreateHeaderFooter needs for headers and footers:
// they are not children of the body section.
DocumentSection::DocumentSection(iResourceProvider* owner, void* document) noexcept
    : iContentNode(owner, nullptr), m_document(document) {}

DocumentSection::DocumentSection(iContentNodeBase* container, void* document)
    : iContentNode(container), m_document(document) {}

DocumentSection::~DocumentSection() {
  if (iResourceProvider* owner = Owner()) {
    // Descriptions are looked up by section pointer, so the entry has to go before this address
    // can be used again.
    if (PaginationDescription* descriptions = owner->GetPaginationDescription()) descriptions->Forget(this);
  }
  m_name = StringRef();
  if (m_page_float != nullptr) iContentNodeBase::DestroyElement(*Owner(), std::exchange(m_page_float, nullptr));
  m_endnotes.reset();
  m_footnotes.reset();
  m_line_numbering.reset();
  m_columns.clear();
  // The slots let go of their handles before the sections made here are destroyed below.
  for (Int32 i = 5; i >= 0; --i) m_slots[i].reset();
  // Newest first. Only sections allocated by GetOrCreateHeaderFooter are listed; one installed
  // through SetHeaderFooter from elsewhere just loses this section's handle.
  for (auto i = m_made.rbegin(); i != m_made.rend(); ++i) {
    // The document's record of the section must not outlive it.
    if (Handle record = Owner()->GetSharedResource(*i)) record->element = nullptr;
    iContentNodeBase::DestroyElement(*Owner(), *i);
  }
}

// Headers take 0 to 2 and footers 3 to 5, so kind 2, page 3 gives 3 + 2 = 5. A result of 6 means
// that there is no such slot, and callers must test for it before indexing m_slots.
UInt32 DocumentSection::SlotIndex(Int32 kind, Int32 page) noexcept {
  if (kind < 1 || kind > 2 || page < 1 || page > 3) return 6;
  return static_cast<UInt32>((kind - 1) * 3 + (page - 1));
}

// Gives null for a bad slot, an empty one, an element that is not a section, and a handle whose
// element has been destroyed, which the destructor above marks by nulling the record's element.
DocumentSection* DocumentSection::HeaderFooterSection(Int32 kind, Int32 page) const {
  const UInt32 i = SlotIndex(kind, page);
  if (i >= 6 || !m_slots[i] || m_slots[i]->element == nullptr) return nullptr;
  iContentElement* e = m_slots[i]->element;
  if (!IsOfKind(e->TypeMask(), TypeMask::kSectionKind)) return nullptr;
  return static_cast<DocumentSection*>(e->AsNode());
}

// Returns the handle as stored, even when its element is gone; use HeaderFooterSection to get a
// live section.
DocumentSection::Handle DocumentSection::GetHeaderFooter(Int32 kind, Int32 page) const {
  const UInt32 i = SlotIndex(kind, page);
  return i < 6 ? m_slots[i] : Handle();
}

// On false the slot keeps what it had.
bool DocumentSection::SetHeaderFooter(Int32 kind, Int32 page, const Handle& handle) {
  const UInt32 i = SlotIndex(kind, page);
  if (i >= 6) return false;
  // An empty handle clears the slot and counts as success, whatever kind of section this is.
  if (!handle) {
    m_slots[i].reset();
    return true;
  }
  // Only a body section shows headers and footers, and only sections of
  // the slot's kind other than itself: no section is its own header, and
  // no chain of headers can loop.
  iContentElement* e = handle->element;
  if (m_header_footer_kind != kBodySection || e == nullptr || e == this ||
      !IsOfKind(e->TypeMask(), TypeMask::kSectionKind))
    return false;
  auto* section = static_cast<DocumentSection*>(e->AsNode());
  if (section == nullptr || section->HeaderFooterKind() != kind) return false;
  m_slots[i] = handle;
  return true;
}

void DocumentSection::ClearHeaderFooter(Int32 kind, Int32 page) {
  const UInt32 i = SlotIndex(kind, page);
  if (i < 6) m_slots[i].reset();
}

bool DocumentSection::SetHeaderFooterByKey(PropertyKey key, const Handle& handle) {
  Int32 kind, page;
  HeaderFooterSlotOfKey(key, kind, page);
  return SetHeaderFooter(kind, page, handle);
}

// Returns null for a bad slot and for a section that is itself a header or footer. A slot whose
// handle has lost its element counts as empty and gets a new section.
DocumentSection* DocumentSection::GetOrCreateHeaderFooter(Int32 kind, Int32 page) {
  if (DocumentSection* existing = HeaderFooterSection(kind, page)) return existing;
  const UInt32 i = SlotIndex(kind, page);
  if (i >= 6 || m_header_footer_kind != kBodySection) return nullptr;
  BasicAllocator& allocator = Owner()->GetAllocator();
  void* memory = allocator.Allocate(sizeof(DocumentSection));
  if (memory == nullptr) throw LayoutException("(memory)", __LINE__, "Layout/FlowDocument/DocumentSection",
                                               "GetOrCreateHeaderFooter", "Bad Allocation");
  auto* section = new (memory) DocumentSection(Owner(), m_document);
  iContentElement* element = section;
  // Records how far the iContentElement base lies from the start of the block: 0 when they
  // coincide, 16 if the base sits 16 bytes in. A pointer to the base need not be the address that
  // Allocate returned.
  element->SetAllocationOffset(static_cast<Int16>(reinterpret_cast<Byte*>(element) - static_cast<Byte*>(memory)));
  section->SetHeaderFooterKind(kind);
  // Listed before the shared handle is requested, so the destructor still finds the section if
  // that request throws. Clearing the slot later does not destroy the section; it lives as long as
  // this body section.
  m_made.push_back(section);
  m_slots[i] = Owner()->GetSharedResource(section);
  return section;
}

SimpleFloatingBox& DocumentSection::GetOrCreatePageFloatingBox() {
  if (m_page_float != nullptr) return *m_page_float;
  BasicAllocator& allocator = Owner()->GetAllocator();
  void* memory = allocator.Allocate(sizeof(SimpleFloatingBox));
  if (memory == nullptr) throw LayoutException("(memory)", __LINE__, "Layout/FlowDocument/DocumentSection",
                                               "GetOrCreatePageFloatingBox", "Bad Allocation");
  SimpleFloatingBox* box;
  try {
    box = new (memory) SimpleFloatingBox(this);
  } catch (...) {
    // Placement new does not give the block back when the constructor throws, so it is freed here;
    // m_page_float is still null and a later call can try again.
    allocator.Free(memory);
    throw;
  }
  iContentElement* element = box;
  element->SetAllocationOffset(static_cast<Int16>(reinterpret_cast<Byte*>(element) - static_cast<Byte*>(memory)));
  m_page_float = box;
  return *box;
}

// The caller takes over the box: the destructor no longer destroys it, and the next
// GetOrCreatePageFloatingBox makes a new one.
SimpleFloatingBox* DocumentSection::ReleasePageFloatingBox() noexcept { return std::exchange(m_page_float, nullptr); }

// Copies the settings only; child nodes and the floating box are not touched here.
void DocumentSection::CopyFrom(const DocumentSection& source) {
  if (&source == this) return;
  SetFlagsWord(source.Flags());
  if (m_header_footer_kind == kBodySection) {
    for (Int32 page = 1; page <= 3; ++page) {
      for (Int32 kind = 1; kind <= 2; ++kind) {
        // Headers and footers are shared, not cloned: both sections then name the same header
        // section. It still belongs to the section that made it, and once that one is destroyed
        // the shared record has no element.
        const Handle h = source.GetHeaderFooter(kind, page);
        // A slot that is empty in the source, or whose handle is refused here, is cleared, so no
        // earlier header of this section survives the copy.
        if (!h || !SetHeaderFooter(kind, page, h)) ClearHeaderFooter(kind, page);
      }
    }
  }
  // Numbering and note records are copied only where the source has them; otherwise this section
  // keeps its own.
  if (const LineNumbering* numbering = source.GetLineNumbering()) GetOrCreateLineNumbering().CopyFrom(*numbering);
  if (const FootnoteEndnoteProperties* notes = source.GetFootnoteProperties())
    GetOrCreateFootnoteProperties().CopyFrom(*notes);
  if (const FootnoteEndnoteProperties* notes = source.GetEndnoteProperties())
    GetOrCreateEndnoteProperties().CopyFrom(*notes);
  SetPageBreakType(source.m_page_break_type);
  SetBorderArea(source.m_border_area);
  // The page border goes with the section's other page settings.
  if (const iBoxBorder* border = source.ConstBorder()) {
    if (border != ConstBorder()) EditBorder(border);
  } else {
    RemovePageBorder();
  }
  SetColumns(source.GetColumns());
  SetBorderRule(source.m_border_rule);
  SetDisplayRtl(source.m_display_rtl);
  SetVerticalJustification(source.m_vertical_justification);
  SetName(source.GetName());
}

SimpleBoxBorder& DocumentSection::GetOrCreatePageBorder() {
  // Node borders are made as SimpleBoxBorder.
  return static_cast<SimpleBoxBorder&>(EnsureBorder());
}

LineNumbering& DocumentSection::GetOrCreateLineNumbering() {
  if (!m_line_numbering) {
    // Built in a local and stored last: if making the style or setting the format throws,
    // m_line_numbering stays null and the next call starts afresh.
    auto numbering = std::make_unique<LineNumbering>();
    if (iStyleManager* manager = StyleManager()) {
      // The numbers get a paragraph style created from the section's child paragraph style.
      // Without a manager or such a style, m_style keeps its initial state.
      if (const iParagraphStyle* style = ChildParagraphStyle()) numbering->m_style = manager->CreateParagraphStyleFrom(*style);
    }
    numbering->SetFormat("{{#}}");
    m_line_numbering = std::move(numbering);
  }
  return *m_line_numbering;
}

void DocumentSection::RemoveLineNumbering() { m_line_numbering.reset(); }

// The constructor flag tells the two records apart: false for footnotes here, true for endnotes
// below.
FootnoteEndnoteProperties& DocumentSection::GetOrCreateFootnoteProperties() {
  if (!m_footnotes) m_footnotes = std::make_unique<FootnoteEndnoteProperties>(false);
  return *m_footnotes;
}

FootnoteEndnoteProperties& DocumentSection::GetOrCreateEndnoteProperties() {
  if (!m_endnotes) m_endnotes = std::make_unique<FootnoteEndnoteProperties>(true);
  return *m_endnotes;
}

void DocumentSection::SetColumns(ColumnsView columns) {
  // A view that starts at this section's own first column has nothing to copy.
  if (columns.data == m_columns.data()) return;
  // Copied before the old columns go, so a view into the middle of m_columns is still readable,
  // and a failed allocation leaves the old columns in place.
  std::vector<Column> copy(columns.data, columns.data + columns.count);
  while (!m_columns.empty()) m_columns.pop_back();
  m_columns = std::move(copy);
}

// The reference holds only until the next column is added, since growing the vector may move its
// elements.
Column& DocumentSection::AddColumn() { return m_columns.emplace_back(); }

Column& DocumentSection::AddPercentageColumn(bool separator, double percentage, double space_after) {
  return AddColumn().SetSeparator(separator).SetPercentageWidth(percentage).SetSpaceAfter(space_after);
}

Column& DocumentSection::AddFixedColumn(bool separator, double width, double space_after) {
  return AddColumn().SetSeparator(separator).SetWidth(width).SetSpaceAfter(space_after);
}

bool DocumentSection::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  switch (key) {
    case Key::Name:
      SetName(value.AsText());
      return true;
    case Key::VerticalJustification:
      SetVerticalJustification(static_cast<UInt8>(value.AsInt32()));
      return true;
    case Key::DisplayRtl:
      SetDisplayRtl(value.AsBool());
      return true;
    case Key::PageBreakType:
      SetPageBreakType(value.AsInt32());
      return true;
    case Key::BorderArea:
      SetBorderArea(value.AsInt32());
      return true;
    case Key::BorderRule:
      SetBorderRule(value.AsInt32());
      return true;
    case Key::Columns:
      // For this key and the three below the value is not read: setting them drops what is there,
      // and new content arrives through GetPropertySet.
      m_columns.clear();
      return true;
    case Key::LineNumbering:
      RemoveLineNumbering();
      return true;
    case Key::FootnoteProperties:
      RemoveFootnoteProperties();
      return true;
    case Key::EndnoteProperties:
      RemoveEndnoteProperties();
      return true;
    default:
      break;
  }
  if (IsHeaderFooterKey(key)) {
    Int32 kind, page;
    HeaderFooterSlotOfKey(key, kind, page);
    if (value.tag == PropertyValue::kNone) {
      ClearHeaderFooter(kind, page);
      return true;
    }
    const Int32 id = value.AsInt32();
    // An id the document does not know, or an element that may not be a
    // header here, leaves the slot unchanged.
    if (id > 0) {
      if (Handle h = Owner()->GetResourceById(static_cast<UInt32>(id))) SetHeaderFooter(kind, page, h);
    }
    // The key counts as handled even when the slot was left alone, so the base class is not asked.
    return true;
  }
  return iContentElement::SetProperty(key, value, index);
}

iSettableProperties* DocumentSection::GetPropertySet(PropertyKey key, UInt32 index) {
  switch (key) {
    case Key::Columns:
      // Index 0 starts a new list, and other indexes just append: calls with 0, 1, 2 leave exactly
      // three columns, whatever was there before. Each returned column must be filled before the
      // next is requested.
      if (index == 0) m_columns.clear();
      return &AddColumn();
    case Key::LineNumbering:
      return &GetOrCreateLineNumbering();
    case Key::FootnoteProperties:
      return &GetOrCreateFootnoteProperties();
    case Key::EndnoteProperties:
      return &GetOrCreateEndnoteProperties();
    case Key::SectionDescription: {
      PaginationDescription* descriptions = Owner() != nullptr ? Owner()->GetPaginationDescription() : nullptr;
      // Creates or finds the record in the document's pagination data, not in the section; null
      // when there is no such data.
      return descriptions != nullptr ? &descriptions->EditDescription(this) : nullptr;
    }
    default:
      break;
  }
  if (IsHeaderFooterKey(key)) {
    if (m_header_footer_kind != kBodySection) return nullptr;
    Int32 kind, page;
    HeaderFooterSlotOfKey(key, kind, page);
    // Emptied first so that GetOrCreateHeaderFooter makes a new section. Otherwise the properties
    // would be written into the present one, which other sections may share.
    ClearHeaderFooter(kind, page);
    DocumentSection* made = GetOrCreateHeaderFooter(kind, page);
    return made != nullptr ? static_cast<iContentElement*>(made) : nullptr;
  }
  return iContentNode::GetPropertySet(key, index);
}

iContentElement* DocumentSection::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                           const void* reference) const {
  // A header or footer is not duplicated: the caller gets this same section back and the target
  // gains no child.
  if (m_header_footer_kind != kBodySection) return const_cast<DocumentSection*>(this);
  DocumentSection* copy = target->AddChild<DocumentSection>(mode, reference, m_document);
  if (copy == nullptr) return nullptr;
  copy->CopyFrom(*this);
  copy->m_copied_from = this;
  // Links the copy to its source in the pagination data, so that a description kept for the source
  // can be found for the copy.
  if (PaginationDescription* descriptions = Owner() != nullptr ? Owner()->GetPaginationDescription() : nullptr)
    descriptions->NoteCopy(this, copy);
  CopyNodeProperties(this, copy, copy_flags);
  return copy;
}

iMutableElement* DocumentSection::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  // Tried before the context check, so a null element can be returned even without a context.
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  LaidOutRequest request;
  request.kind = kPoolSection;
  request.previous = previous;
  request.source = this;
  return context->CreateLaidOut(request);
}

// Without kDefaults only values that differ from their defaults are written: a page break type of
// 1 is left out, 2 is written. With it every key appears, and missing objects are written as null.
void DocumentSection::Serialize(iTreeSerializer& s, UInt32 flags) const {
  NestingGuard guard("Serialize");
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  if (all || m_name.Length() != 0) s.PutText(static_cast<Int32>(Key::Name), m_name.View());
  if (!m_columns.empty()) {
    s.StartArray(static_cast<Int32>(Key::Columns));
    for (const Column& c : m_columns) {
      s.StartObject(StringRef());
      // Columns are written with flags 0, so kDefaults does not reach into them.
      c.Serialize(s, 0);
      s.EndObject();
    }
    s.EndArray();
  } else if (all) {
    s.PutNull(static_cast<Int32>(Key::Columns));
  }
  if (all || m_page_break_type != 1) s.PutInt32(static_cast<Int32>(Key::PageBreakType), m_page_break_type);
  if (all || m_border_area != 0) s.PutInt32(static_cast<Int32>(Key::BorderArea), m_border_area);
  if (all || m_border_rule != 3) s.PutInt32(static_cast<Int32>(Key::BorderRule), m_border_rule);
  if (all || m_vertical_justification != 1)
    s.PutInt32(static_cast<Int32>(Key::VerticalJustification), m_vertical_justification);
  if (all || m_display_rtl) s.PutBool(static_cast<Int32>(Key::DisplayRtl), m_display_rtl);
  for (UInt32 i = 0; i < 6; ++i) {
    const Int32 key = static_cast<Int32>(kSlotKeys[i].key);
    // With references by id a slot is written as its record's number, without looking at the
    // element. Otherwise the whole section is nested here, and a slot whose element is gone is
    // treated as empty.
    if ((flags & SerializeFlags::kReferencesById) != 0) {
      if (m_slots[i]) {
        s.PutUInt32(key, m_slots[i]->number);
      } else if (all) {
        s.PutNull(key);
      }
      continue;
    }
    if (const DocumentSection* section = HeaderFooterSection(kSlotKeys[i].kind, kSlotKeys[i].page)) {
      s.BeginNode(i < 3 ? "Header" : "Footer", key);
      section->Serialize(s, flags);
      s.EndNode();
    } else if (all) {
      s.PutNull(key);
    }
  }
  // Writes one optional record as an object under its key; a null record gives null with kDefaults
  // and nothing without it.
  auto nested = [&](Int32 key, auto* record) {
    if (record != nullptr) {
      s.StartObject(key);
      record->Serialize(s, flags);
      s.EndObject();
    } else if (all) {
      s.PutNull(key);
    }
  };
  nested(static_cast<Int32>(Key::LineNumbering), GetLineNumbering());
  nested(static_cast<Int32>(Key::FootnoteProperties), GetFootnoteProperties());
  nested(static_cast<Int32>(Key::EndnoteProperties), GetEndnoteProperties());
  // The description the document keeps for this section (or for the one it
  // was copied from).
  PaginationDescription* descriptions = Owner() != nullptr ? Owner()->GetPaginationDescription() : nullptr;
  if (const SectionDescriptionRecord* description =
          descriptions != nullptr ? descriptions->FindDescription(this) : nullptr) {
    s.BeginNode("SStyle", static_cast<Int32>(Key::SectionDescription));
    description->Serialize(s, flags);
    s.EndNode();
  } else if (all) {
    s.PutNull(static_cast<Int32>(Key::SectionDescription));
  }
  SerializeNode(s, flags);
  SerializeTrackedChanges(s, flags);
}

}  // namespace Layout
}  // namespace zel
