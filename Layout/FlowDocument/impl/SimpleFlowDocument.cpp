/*
 * Keeps the state of one flow document and hands it to layout: a root group of sections, the
 * styles and lists, embedded fonts, notes, comments and numbered elements. New paragraphs and
 * tables go to the current section unless an anchor places them elsewhere. Track changes,
 * comments, note contents, run information and the measuring context are made at first use.
 * Validation, the font report and the measuring context share one list of content roots, so they
 * cover the same content. A pagination is made only after validation passes and is then driven
 * page by page; text and elements can also be measured without one.
 */
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"

#include "Layout/FlowDocument/RunContext.h"

#include <algorithm>
#include <cassert>
#include <set>

#include "Common/TreeSerializerHooks.h"
#include "Common/XorShift128.h"
#include "Layout/FlowDocument/Comments.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/TrackChanges.h"
#include "Layout/FlowDocument/impl/BuiltInData.h"
#include "Layout/FlowDocument/impl/EmbeddedFontTable.h"
#include "Layout/FlowDocument/impl/LineBuilder.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/impl/SimpleListManager.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kDocumentSource = "Layout/FlowDocument/impl/SimpleFlowDocument";
}

// A null description is replaced by a default one, so m_description can be dereferenced without a
// check. The list manager is built on the style manager, which therefore has to be constructed
// first.
SimpleFlowDocument::SimpleFlowDocument(std::unique_ptr<PaginationDescription> description)
    : m_allocator(Mallocator::GetInstance()),
      m_style_manager(std::make_unique<FrugalStyleManager>()),
      m_list_manager(std::make_unique<SimpleListManager>(*m_style_manager)),
      m_description(description ? std::move(description) : std::make_unique<PaginationDescription>()),
      m_embedded_fonts(std::make_unique<EmbeddedFontTable>()),
      m_packed_fonts(BuiltInPackedFontData()),
      m_box_fonts(BuiltInBoxFontData()),
      m_layout_resources(BuiltInLayoutResourceData()) {
  // The same two font data go into GetDefaultPaginationOptions, so paginations with the stored
  // options and the document's own measuring context start from the same fonts.
  m_options.SetPackedFontData(m_packed_fonts);
  m_options.SetBoxFontData(m_box_fonts);
  m_spare = std::make_unique<SimpleGroup>(static_cast<iResourceProvider*>(this));
  m_root = std::make_unique<SimpleGroup>(static_cast<iResourceProvider*>(this));
  // Needs m_root, and sets m_current: from here on AddParagraph and AddTable have a section to add
  // to.
  AddSection();
}

// The pointer must really be a ResourceRecord, as the cast from void* checks nothing. Null is
// ignored, which lets FindRecord read the records without a null test.
void SimpleFlowDocument::AddResourceRecord(void* record) {
  if (record != nullptr) m_resource_records.push_back(static_cast<ResourceRecord*>(record));
}

void* SimpleFlowDocument::FindRecord(const void* key, bool marked) const {
  if (key == nullptr) return nullptr;
  // Keys match by address, not by content, and the mark has to match too. With two records for the
  // same key and mark, the one added first is found.
  for (ResourceRecord* record : m_resource_records)
    if (record->key == key && record->marked == marked) return record;
  return nullptr;
}

SimpleParagraph* SimpleFlowDocument::AddParagraph(const iParagraphStyle* style) {
  return InsertParagraph(nullptr, style);
}

SimpleParagraph* SimpleFlowDocument::InsertParagraph(iContentElement* anchor, const iParagraphStyle* style) {
  // The paragraph gets a style made from the given one, or from the default paragraph style when
  // none is given.
  const StyleHandle handle =
      m_style_manager->CreateParagraphStyleFrom(style != nullptr ? *style : m_style_manager->GetDefaultParagraphStyle());
  // Without an anchor, or with one whose parent is missing or is no content node, the paragraph
  // goes to the current section. Otherwise it goes into the anchor's parent, right before the
  // anchor, whichever section is current.
  iContentNode* parent = anchor != nullptr ? dynamic_cast<iContentNode*>(anchor->Parent()) : nullptr;
  if (parent != nullptr) return Layout::AddParagraph(*parent, handle, kInsertBefore, anchor);
  return Layout::AddParagraph(*m_current, handle, kInsertAtPosition, PositionRef(-1));
}

SimpleTable* SimpleFlowDocument::AddTable() {
  SimpleTable* table = Layout::AddTable(*m_current, kInsertAtPosition, PositionRef(-1));
  // The table's text starts from the document's default paragraph style. A table that could not be
  // made is passed on as null.
  if (table != nullptr) table->SetTextStyle(GetDocumentStyle());
  return table;
}

const iParagraphStyle& SimpleFlowDocument::GetDocumentStyle() const {
  return m_style_manager->GetDefaultParagraphStyle();
}

SimpleFlowDocument::~SimpleFlowDocument() {
  // Paginations refer to the document: they end first.
  assert(m_live_paginations == 0);
  // The measuring context holds pointers to this document, its description and its font table, and
  // a callback that walks the content, so it ends before any of them.
  m_measuring.reset();
  // Comment bodies and content go while the change manager still hears of
  // their elements; it goes last.
  m_comments.reset();
  for (auto& kind : m_special_notes)
    for (auto& content : kind) content.reset();
  m_spare.reset();
  m_root.reset();
  // These maps refer to elements by address; they are dropped once the content is gone and nothing
  // is looked up in them any more.
  m_resources.clear();
  m_numbers.clear();
  // Unregistering comes before the reset, or m_listeners would keep a pointer to a destroyed
  // manager and a later notification would call it.
  if (m_track_changes) RemoveResourceChangeListener(m_track_changes.get());
  m_track_changes.reset();
}

SimpleTrackChangesManager& SimpleFlowDocument::TrackChanges() {
  // The manager hears of elements only from its first use on; what was copied, unlinked or
  // destroyed before that is unknown to it.
  if (!m_track_changes) {
    m_track_changes = std::make_unique<SimpleTrackChangesManager>();
    AddResourceChangeListener(m_track_changes.get());
  }
  return *m_track_changes;
}

iTrackChangesManager* SimpleFlowDocument::GetTrackChangesManager() { return &TrackChanges(); }

// Creates nothing, unlike the non-const getter: null means that change tracking has not been asked
// for yet.
const iTrackChangesManager* SimpleFlowDocument::GetTrackChangesManager() const { return m_track_changes.get(); }

iCommentManager* SimpleFlowDocument::GetCommentManager() {
  if (!m_comments) m_comments = std::make_unique<SimpleCommentManager>(this);
  return m_comments.get();
}

// Null until the non-const getter has made the manager, so reading a document does not give it a
// comment manager.
const iCommentManager* SimpleFlowDocument::GetCommentManager() const { return m_comments.get(); }

iStyleManager* SimpleFlowDocument::GetStyleManager() { return m_style_manager.get(); }

iListManager* SimpleFlowDocument::GetListManager() { return m_list_manager.get(); }

std::shared_ptr<const std::string> SimpleFlowDocument::RegisterEmbeddedFont(const StringRef& name, bool bold,
                                                                            bool italic,
                                                                            std::shared_ptr<const std::string> data) {
  // A font is a document-wide resource: layouts under way look again.
  BumpChangeCounter();
  return m_embedded_fonts->RegisterEmbeddedFont(name, bold, italic, std::move(data));
}

std::shared_ptr<const std::string> SimpleFlowDocument::FindRegisteredFont(const StringRef& family, bool bold,
                                                                          bool italic) const {
  const EmbeddedFontTable::Entry* entry = m_embedded_fonts->Find(family, bold, italic);
  // The caller shares ownership of the bytes, and null stands for both no entry and an entry
  // without data.
  return entry != nullptr ? entry->data : nullptr;
}

namespace {

// Registration and lookup both reduce the weight with this one test, so they agree on the entry: a
// font registered at weight 800 is found by a request for 700, while 600 counts as not bold.
bool RequestIsBold(const FontSupport::FontRequest& request) { return request.GetWeight() >= 700; }

}  // namespace

std::shared_ptr<const std::string> SimpleFlowDocument::RegisterEmbeddedFontByRequest(
    const FontSupport::FontRequest& request, std::shared_ptr<const std::string> data) {
  return RegisterEmbeddedFont(request.GetFamilyName(), RequestIsBold(request), request.IsItalic(), std::move(data));
}

std::shared_ptr<const std::string> SimpleFlowDocument::FindRegisteredFontByRequest(
    const FontSupport::FontRequest& request) const {
  return FindRegisteredFont(request.GetFamilyName(), RequestIsBold(request), request.IsItalic());
}

StringRef SimpleFlowDocument::FindRegisteredFontHandleByRequest(const FontSupport::FontRequest& request) const {
  return FindRegisteredFontHandle(request.GetFamilyName(), RequestIsBold(request), request.IsItalic());
}

StringRef SimpleFlowDocument::FindRegisteredFontHandle(const StringRef& family, bool bold, bool italic) const {
  const EmbeddedFontTable::Entry* entry = m_embedded_fonts->Find(family, bold, italic);
  if (entry == nullptr || entry->data == nullptr) return StringRef();
  // Carries no share in the ownership of the bytes, unlike FindRegisteredFont, so it must not be
  // used after the font's data is released.
  return StringRef(entry->data->data(), static_cast<UInt32>(entry->data->size()));
}

std::vector<SimpleFlowDocument::RegisteredFont> SimpleFlowDocument::ListRegisteredFonts() const {
  std::vector<RegisteredFont> list;
  for (const auto& [key, entry] : m_embedded_fonts->Entries())
    list.push_back(RegisteredFont{key.first, key.second, entry.names, entry.data});
  return list;
}

void SimpleFlowDocument::SetLanguage(const StringRef& language) {
  // The document style takes values only; styles derived from the old one
  // are forgotten.
  SimpleTextStyle copy(m_style_manager->GetDefaultTextStyle(), 0);
  // The copy holds the other values of the old default style, so only the locale differs when it
  // is set back.
  copy.SetLocale(language);
  m_style_manager->SetDefaultTextStyle(copy);
}

StringRef SimpleFlowDocument::GetLanguage() const { return m_style_manager->GetDefaultTextStyle().GetLocale(); }

bool SimpleFlowDocument::GetVariable(const std::string& key, std::string& value) const {
  auto it = m_variables.find(key);
  // For an unknown key `value` is left as the caller had it, so a default put there beforehand
  // survives.
  if (it == m_variables.end()) return false;
  value = it->second;
  return true;
}

std::shared_ptr<FontReport> SimpleFlowDocument::BuildFontReport(FT::FreeTypeLibrary* faces) {
  std::vector<const iContentElement*> roots = CollectAuxiliaryContent();
  std::vector<iContentElement*> mutable_roots;
  // The report takes mutable elements while the collector, shared with const callers, yields const
  // ones; the cast only bridges the two, on content this non-const document holds.
  for (const iContentElement* r : roots) mutable_roots.push_back(const_cast<iContentElement*>(r));
  return Layout::BuildFontReport(mutable_roots.data(), static_cast<UInt32>(mutable_roots.size()), *m_embedded_fonts,
                                 faces);
}

std::shared_ptr<SharedResource> SimpleFlowDocument::GetSharedResource(iContentElement* element) {
  // The root has no record: GetResourceId answers 0 for it, and 0 is kept out of the numbers given
  // below.
  if (element == nullptr || element == static_cast<iContentElement*>(m_root.get())) return nullptr;
  auto it = m_numbers.find(element);
  if (it != m_numbers.end()) return m_resources[it->second];
  // Numbers start at 1 and go on from the highest in use, the last key of the ordered map: with 1,
  // 2 and 3 taken the next element gets 4.
  const UInt32 number = m_resources.empty() ? 1 : m_resources.rbegin()->first + 1;
  auto record = std::make_shared<SharedResource>(SharedResource{element, number});
  // Both maps have to be filled together: the early return above finds the number in m_numbers and
  // indexes m_resources with it, which would insert and return an empty record if they fell out of
  // step.
  m_resources[number] = record;
  m_numbers[element] = number;
  return record;
}

std::shared_ptr<SharedResource> SimpleFlowDocument::GetResourceById(UInt32 number) {
  if (number == 0) return nullptr;
  auto it = m_resources.find(number);
  return it != m_resources.end() ? it->second : nullptr;
}

// Only looks up and gives no number: 0 for the root, -1 for an element that GetSharedResource has
// not numbered.
Int32 SimpleFlowDocument::GetResourceId(const iContentElement* element) {
  if (element == static_cast<const iContentElement*>(m_root.get())) return 0;
  auto it = m_numbers.find(element);
  return it != m_numbers.end() ? static_cast<Int32>(it->second) : -1;
}

void SimpleFlowDocument::NotifyElementDestroyed(iContentElement* element) {
  // The loop walks m_listeners itself, so a listener must not register or remove listeners from
  // within the call; the same holds for the other notifications.
  for (iResourceChangeListener* l : m_listeners) l->OnElementDestroyed(element);
}

void SimpleFlowDocument::NotifyElementCopied(const iContentElement* source, iContentElement* copy) {
  for (iResourceChangeListener* l : m_listeners) l->OnElementCopied(source, copy);
}

void SimpleFlowDocument::NotifyElementUnlinked(iContentElement* element) {
  for (iResourceChangeListener* l : m_listeners) l->OnElementUnlinked(element);
}

void SimpleFlowDocument::RemoveResourceChangeListener(iResourceChangeListener* listener) {
  // Takes out all entries of the listener if it was added more than once; an unknown listener
  // changes nothing.
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

DocumentSection* SimpleFlowDocument::AddSection() {
  DocumentSection* section =
      m_root->AddChild<DocumentSection>(kInsertAtPosition, PositionRef(-1), static_cast<void*>(this));
  // Throwing before m_current is set keeps the previous section current when no new one could be
  // made.
  if (section == nullptr) throw LayoutException("(section)", __LINE__, kDocumentSource, "AddSection", "Bad Allocation");
  m_current = section;
  return section;
}

DocumentSection* SimpleFlowDocument::GetTrailingSection() {
  // Made once and then handed out again, so the settings copied below are those of the section
  // that was current at the first call.
  if (m_trailing != nullptr) return m_trailing;
  // m_current is read but not changed: paragraphs and tables added later still go to the section
  // before the trailing one.
  DocumentSection* current = m_current;
  DocumentSection* section =
      m_root->AddChild<DocumentSection>(kInsertAtPosition, PositionRef(-1), static_cast<void*>(this));
  if (section == nullptr)
    throw LayoutException("(section)", __LINE__, kDocumentSource, "GetTrailingSection", "Bad Allocation");
  section->SetPageBreakType(4);
  if (current != nullptr) {
    section->SetVerticalJustification(current->GetVerticalJustification());
    // Covers first index 1 to 2 with second index 1 to 3, six slots in all, so the trailing
    // section carries the same headers and footers as the current one.
    static const Int32 kOrder[6][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}};
    for (const auto& slot : kOrder)
      section->SetHeaderFooter(slot[0], slot[1], current->GetHeaderFooter(slot[0], slot[1]));
  }
  m_trailing = section;
  return section;
}

void SimpleFlowDocument::SetDocumentPageSize(double width, double height) {
  SimpleSectionDescription d;
  // Starting from the present default keeps its other settings, such as margins, when only the
  // page size changes.
  d.Assign(m_description->GetDefaultDescription());
  // Sizes come in inches and are stored in points, 72 to the inch: 8.5 by 11 becomes 612 by 792.
  d.SetPageSize(width * 72.0, height * 72.0);
  m_description->SetDefaultDescription(d);
}

void SimpleFlowDocument::SetDocumentMargins(double left, double top, double right, double bottom) {
  SimpleSectionDescription d;
  d.Assign(m_description->GetDefaultDescription());
  // Inches to points as for the page size: margins of 1 and 0.5 become 72 and 36. The page size
  // set before is kept by the copy above.
  d.SetMargins(left * 72.0, top * 72.0, right * 72.0, bottom * 72.0);
  m_description->SetDefaultDescription(d);
}

void SimpleFlowDocument::SetPageFill(const Gradient& fill) {
  if (!m_page_fill) {
    m_page_fill = std::make_unique<Gradient>(fill);
    return;
  }
  // A later fill is written into the existing gradient, so its address stays the same for whoever
  // holds a pointer to it.
  m_page_fill->type = fill.type;
  m_page_fill->start_x = fill.start_x;
  m_page_fill->start_y = fill.start_y;
  m_page_fill->direction_x = fill.direction_x;
  m_page_fill->direction_y = fill.direction_y;
  m_page_fill->stops.Clear();
  for (const GradientStop& stop : fill.stops) m_page_fill->stops.PushBack(stop);
}

void SimpleFlowDocument::RecordPageBackground(iPageBackgroundSource& source) {
  // The buffer is reused but emptied first, so a new recording replaces the old background instead
  // of being drawn over it.
  if (m_page_background) m_page_background->Clear();
  else m_page_background = std::make_unique<BasicContentBuffer>();
  source.RecordInto(*m_page_background);
}

SimplePaginationOptions SimpleFlowDocument::GetDefaultPaginationOptions() const {
  SimplePaginationOptions options;
  options.SetPackedFontData(m_packed_fonts);
  options.SetBoxFontData(m_box_fonts);
  return options;
}

// Flags elements as changed by a seeded draw, so the same seed on the same tree marks the same
// elements. `count` is the number of marks, not of distinct elements: one element can be drawn
// twice, and a count of 5 on three elements still ends.
void SimpleFlowDocument::MutateRandomly(UInt32 seed, UInt32 count) {
  if (count == 0) return;
  // Every element under the root group in document order, walked without
  // recursion (a child chain that meets itself again is cut there).
  std::vector<iContentElement*> elements;
  std::vector<iContentElement*> pending;
  std::set<const iContentElement*> seen;
  auto push_children = [&](iContentNodeBase& node) {
    const size_t mark = pending.size();
    for (iContentElement* e = node.FirstChild(); e != nullptr && seen.insert(e).second; e = e->Next())
      pending.push_back(e);
    // Only the children just pushed are reversed. A, B, C become C, B, A, so A is popped first and
    // its own children land above B, which gives document order.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
  };
  push_children(*m_root);
  while (!pending.empty()) {
    iContentElement* e = pending.back();
    pending.pop_back();
    elements.push_back(e);
    if (iContentNode* node = e->AsNode()) push_children(*node);
  }
  // Also keeps the modulo below from dividing by zero.
  if (elements.empty()) return;
  Common::XorShift128 random(seed + 1);
  const UInt32 n = static_cast<UInt32>(elements.size());
  for (UInt32 marked = 0; marked < count;) {
    iContentElement* e = elements[random.Next() % n];
    // Each try takes two draws, one for the element and one that drops about half of the tries.
    // Another draw in this loop would change which elements a given seed marks.
    if ((random.Next() & 1) != 0) continue;
    e->SetFlags(ElementFlags::kChanged);
    ++marked;
  }
}

std::vector<const iContentElement*> SimpleFlowDocument::CollectHeaderFooterContent() const {
  std::vector<const iContentElement*> roots{m_root.get()};
  std::set<const iContentElement*> seen{m_root.get()};
  // A chain that meets itself again is cut there: each child is visited once.
  std::set<const iContentElement*> walked;
  for (const iContentElement* child = m_root->ConstFirstChild(); child != nullptr && walked.insert(child).second;
       child = child->NextElement()) {
    const auto* section = dynamic_cast<const DocumentSection*>(child);
    if (section == nullptr) continue;
    // The visit starts with the body section itself, which the root holds.
    section->VisitHeaderFooters([&](const DocumentSection& hf) {
      // Sections can share a header or footer, as the trailing section does with its predecessor;
      // the set of addresses lists it once.
      if (&hf != section && seen.insert(&hf).second) roots.push_back(&hf);
    });
  }
  return roots;
}

// The order is root, headers and footers, notes, then comments. Content of a new kind has to be
// added here to be validated, reported for fonts and seen by the measuring context.
std::vector<const iContentElement*> SimpleFlowDocument::CollectAuxiliaryContent() const {
  std::vector<const iContentElement*> roots = CollectHeaderFooterContent();
  // Note slots that were not made yet are null and are passed over; nothing is created here.
  for (const auto& kind : m_special_notes)
    for (const auto& content : kind)
      if (content != nullptr && content->Target() != nullptr) roots.push_back(content->Target());
  if (m_comments)
    for (const iComment* comment : static_cast<const iCommentManager&>(*m_comments).Comments())
      if (comment != nullptr && comment->Content() != nullptr) roots.push_back(comment->Content());
  return roots;
}

SimpleGroup* SimpleFlowDocument::SpecialContent(Int32 kind, Int32 type, bool make) {
  // Only `type` is checked, for 0 to 2; `kind` must already be a valid index into m_special_notes,
  // with 0 for footnotes.
  if (type < 0 || type >= 3)
    throw LayoutAssertException("(type >= 0 && type < 3)", __LINE__, kDocumentSource,
                                kind == 0 ? "SpecialFootnoteContent" : "SpecialEndnoteContent",
                                "type >= 0 && type < 3");
  std::unique_ptr<SimpleReference>& slot = m_special_notes[kind][type];
  if (slot == nullptr) {
    // A caller that only looks passes false and gets null for a slot not yet made, which leaves
    // the document unchanged.
    if (!make) return nullptr;
    // Footnote and endnote contents alike are references of kind 1.
    slot = std::make_unique<SimpleReference>(static_cast<iResourceProvider*>(this), 1);
  }
  return slot->Target();
}

void SimpleFlowDocument::Validate() const {
  for (const iContentElement* root : CollectAuxiliaryContent()) {
    // Messages are gathered anew for each root, and the first broken root ends the check, so the
    // exception describes that root alone.
    ValidationMessages messages;
    if (!root->CheckElement(&messages))
      throw BadDocumentException("broken flow doc", __LINE__, kDocumentSource, "Validate",
                                 messages.Joined().c_str(), Common::Exception::Code(0));
  }
}

void SimpleFlowDocument::DumpDocument(Common::KeyValueSerializerBase& output) const {
  TreeSerializer tree(&output);
  tree.BeginNode("Document", "Document");
  m_root->Serialize(tree, 0);
  tree.EndNode();
  tree.BeginNode("Styles", "Styles");
  m_style_manager->Serialize(tree);
  tree.EndNode();
  // Comes after both top-level nodes, content and styles, have been closed.
  tree.Finish();
}

std::unique_ptr<SimplePagination> SimpleFlowDocument::CreatePagination(const PaginationDescription& description,
                                                                       iContentHandler& output,
                                                                       RunInformation* run_info) {
  return CreatePagination(description, output, run_info, m_options);
}

std::unique_ptr<SimplePagination> SimpleFlowDocument::CreatePagination(const PaginationDescription& description,
                                                                       iContentHandler& output,
                                                                       RunInformation* run_info,
                                                                       const SimplePaginationOptions& options) {
  // A broken document throws here, before a pagination exists or anything has reached `output`.
  Validate();
  // Callers without run information of their own share the document's, so what one such run
  // records there is seen by the next.
  if (run_info == nullptr) run_info = &GetRunInfo();
  auto pagination = std::make_unique<SimplePagination>(*this, description, output, run_info, options);
  pagination->AcceptTracePath(m_trace_path);
  return pagination;
}

void SimpleFlowDocument::SetMeasuringContext(PaginationContext* context) {
  // The context is not owned and has to outlive its use here; null goes back to the document's own
  // context.
  m_measuring_override = context;
  // The remembered extent came from the former context, which may measure differently, so it must
  // not answer for the new one.
  m_measured_style.reset();
  m_measured_text.clear();
}

PaginationContext& SimpleFlowDocument::MeasuringContext() {
  if (m_measuring_override != nullptr) return *m_measuring_override;
  if (!m_measuring) {
    m_measuring = std::make_unique<PaginationContext>(this, m_description.get(), GetDefaultPaginationOptions(), m_mode,
                                                      &GetRunInfo());
    m_measuring->EnableGlyphOutput(m_embedded_fonts.get());
    // The roots are collected when the context asks, not now, so content added later is included.
    // The callback holds `this`, one more reason for the destructor to end the context early.
    m_measuring->SetDocumentRoots([this] { return CollectAuxiliaryContent(); });
  }
  return *m_measuring;
}

SimpleFlowDocument::TextExtent SimpleFlowDocument::MeasureText(StringRef text, const iTextStyle& style) {
  auto flat = std::make_unique<SimpleTextStyle>();
  // A copy of its own lets the style be compared by value and kept after the call, whatever
  // becomes of the caller's style.
  flat->AssignFrom(style);
  // Only the last measurement is remembered; the same text in an equal style gets it back without
  // shaping and without raising m_measure_count.
  if (m_measured_style && text == StringRef(m_measured_text.data(), static_cast<UInt32>(m_measured_text.size())) && m_measured_style->Equals(*flat)) return m_measured;
  iLineTextMeasurer& measurer = MeasuringContext().LineMeasurer();
  std::vector<Int32> advances;
  measurer.MeasureCharacters(text, flat.get(), advances);
  Int64 width = 0;
  for (Int32 a : advances) width += a;
  const std::pair<Int32, Int32> box = measurer.LineBox(flat.get());
  TextExtent extent;
  extent.above = std::max<Int32>(0, box.first);
  extent.below = std::max<Int32>(0, box.second);
  // The sum is 64-bit and is cut to the 32-bit range only here: two advances of 2,000,000,000 give
  // 4,000,000,000, which is answered as 2,147,483,647; a negative sum becomes 0.
  extent.width = static_cast<Int32>(std::clamp<Int64>(width, 0, INT32_MAX));
  ++m_measure_count;
  // Text, style and extent are stored together after measuring is done, so a measurement that
  // throws leaves the previous entry whole.
  m_measured_text = text.ToStdString();
  m_measured_style = std::move(flat);
  m_measured = extent;
  return extent;
}

PaddingX4 SimpleFlowDocument::MeasureElement(const iContentElement& element, Int32 width, Int32 height) {
  PaginationContext& context = MeasuringContext();
  width = std::max<Int32>(0, width);
  height = std::max<Int32>(0, height);
  // Clears floats left by an earlier measurement, which could otherwise affect the room this
  // element gets.
  context.Floats().ResetForPage(width, height);
  // A trial layout must not use up numbers: the counters are put back below, so measuring an
  // element twice starts from the same values.
  const PaginationContext::Counters counters = context.SaveCounters();
  PageContentBuffer out;
  PlacementRecord record;
  record.width = width;
  record.height = height;
  record.flags = PlacementRecord::kMayForce;
  record.out = &out;
  {
    iMutableElement* laid_out = element.CreateMutable(nullptr, &context);
    // Holds the laid-out element while it is being placed. The inner block ends the pin before
    // Collect runs at the end of the method.
    PinGuard pin(context, laid_out);
    ResultBox placed;
    PlaceChild(laid_out, record, placed);
  }
  Int32 left = 0, right = 0;
  // An element that puts nothing into the buffer has no horizontal extent and is reported with
  // both edges at 0.
  if (!out.HorizontalExtent(0, left, right)) left = right = 0;
  context.RestoreCounters(counters);
  context.Floats().ResetForPage(width, height);
  context.Collect();
  // Carries edges and height rather than paddings: content reaching from 100 to 500 with a height
  // of 240 gives (100, 0, 500, 240).
  return PaddingX4(left, 0, right, std::max<Int32>(0, record.used));
}

RunInformation& SimpleFlowDocument::GetRunInfo() { return GetRunContext().Information(); }

FlowRunContext& SimpleFlowDocument::GetRunContext() {
  if (!m_run_context) m_run_context = std::make_unique<FlowRunContext>();
  return *m_run_context;
}

bool SimpleFlowDocument::PaginateAll(const PaginationDescription& description, iContentHandler& output,
                                     RunInformation* run_info) {
  std::unique_ptr<SimplePagination> pagination = CreatePagination(description, output, run_info);
  // The first page is asked for before IsFinished is looked at, so there is at least one call even
  // for an empty document. Failures arrive as exceptions; the result is true whenever the method
  // returns.
  pagination->PaginateNextPage();
  while (!pagination->IsFinished()) pagination->PaginateNextPage();
  return true;
}

bool SimpleFlowDocument::PaginateWithSection(const SimpleSectionDescription& section, iContentHandler& output,
                                             RunInformation* run_info) {
  PaginationDescription description;
  // The section settings apply to this run alone; the document's own description stays as it is.
  description.SetDefaultDescription(section);
  std::unique_ptr<SimplePagination> pagination = CreatePagination(description, output, run_info);
  do {
    pagination->PaginateNextPage();
  } while (!pagination->IsFinished());
  // The pagination was given the local description by reference, so it ends while that is still
  // alive.
  pagination.reset();
  return true;
}

// A null description is allowed and gives the defaults, and the new document already has its first
// section.
std::unique_ptr<SimpleFlowDocument> CreateFlowDocument(std::unique_ptr<PaginationDescription> description) {
  return std::make_unique<SimpleFlowDocument>(std::move(description));
}

}  // namespace Layout
}  // namespace zel
