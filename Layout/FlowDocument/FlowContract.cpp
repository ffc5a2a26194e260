/*
 * Supplies the shared behaviour beneath the flow layout: readers of tagged property values,
 * neutral defaults for the element, style and handler interfaces, the links between laid-out
 * elements, and the pools that hold those elements. A laid-out element links itself behind its
 * predecessor when constructed and gives its place back to its pool through DestroySelf. Its
 * forward link may lead to a document element not yet laid out, while back links exist only
 * between laid-out ones. The pool managers keep a search range so that finding a free place stays
 * cheap as pools pile up.
 */
#include "Layout/FlowDocument/FlowContract.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Common/AlignedBufferStorage.h"
#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/Util/OutputHelpers.h"
#include "Layout/Util/PaginationSupport.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kMutableSource = "Layout/FlowDocument/impl/MutableElement";
}  // namespace

// ---------------------------------------------------------------------------
// Values

bool PropertyValue::AsBool() const noexcept {
  // Only a boolean value can be true here: a number or text gives false whatever it holds, and so
  // does a missing data pointer.
  return tag == kBool && data != nullptr && *static_cast<const UInt8*>(data) != 0;
}

double PropertyValue::AsDouble() const noexcept {
  if (tag != kNumber || data == nullptr) return 0.0;
  double d;
  // Copying the bytes puts no alignment demand on the data pointer, which a cast to double would.
  std::memcpy(&d, data, sizeof d);
  return d;
}

// Rounds toward zero and then saturates: 3.9 gives 3, -3.9 gives -3 and 3000000000.0 gives
// 2147483647. A value that is no number reads as 0 through AsDouble.
Int32 PropertyValue::AsInt32() const noexcept {
  const double d = std::trunc(AsDouble());
  // Only NaN differs from itself. It must leave here, since it would pass both range tests and
  // converting it to an integer is undefined.
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return static_cast<Int32>(-2147483647 - 1);
  return static_cast<Int32>(d);
}

// Wraps where AsInt32 saturates, so a bit pattern survives whether it was stored as a signed or an
// unsigned number.
UInt32 PropertyValue::AsUInt32Bits() const noexcept {
  const double d = std::trunc(AsDouble());
  if (!(d == d)) return 0;
  // Beyond the 64-bit range only the low bits would be left: give 0.
  if (d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return 0;
  // The step through the signed 64-bit type keeps negative input defined: -1.0 becomes 4294967295,
  // and 4294967297.0 keeps its low 32 bits, 1.
  return static_cast<UInt32>(static_cast<UInt64>(static_cast<Int64>(d)));
}

StringRef PropertyValue::AsText() const noexcept {
  if (tag != kText || data == nullptr) return StringRef();
  // The stored length bounds the text, so no terminating zero is needed.
  return StringRef(static_cast<const char*>(data), length);
}

// By default no key is known: a property is refused, there is no nested set, and ending the
// properties succeeds.
bool iSettableProperties::SetProperty(PropertyKey, const PropertyValue&, UInt32) { return false; }
iSettableProperties* iSettableProperties::GetPropertySet(PropertyKey, UInt32) { return nullptr; }
bool iSettableProperties::EndProperties() { return true; }

// Puts a line break between messages, not after the last one.
std::string ValidationMessages::Joined() const {
  std::vector<StringRef> texts;
  texts.reserve(m_messages.size());
  for (const std::string& message : m_messages) texts.emplace_back(message);
  std::string out;
  StringTextSink sink(out);
  JoinWithSeparator(sink, StringRef("\n"), texts);
  return out;
}

// When several bits are set, the highest decides: with bits 0 and 4 set the answer is 5. Bits from
// 55 up are masked off first, so they cannot affect the code.
Int32 KindCode(TypeMaskBits mask) noexcept {
  // One more than the highest of the 55 kind bits set; 0 for none.
  return static_cast<Int32>(std::bit_width(mask & ((TypeMaskBits{1} << 55) - 1)));
}

// ---------------------------------------------------------------------------
// Exceptions

const char* LayoutException::GetTypeName() const noexcept { return "LayoutException"; }

LayoutAssertException::LayoutAssertException(const char* condition, Int32 line, const char* file,
                                             const char* function, const char* message)
    : LayoutException(condition, line, file, function, message, Common::Exception::Code(-1)) {}

// Reports SelectOnAxis as the failing function, not itself. It does not return.
void Direction::FailOffAxis() {
  throw LayoutAssertException("(m_val == eDownDir)", __LINE__, "Layout/FlowDocument/FlowContract", "SelectOnAxis",
                              "(m_val == eDownDir)");
}

const char* TemplateException::GetTypeName() const noexcept { return "TemplateException"; }
const char* BadDocumentException::GetTypeName() const noexcept { return "BadDocumentException"; }

// ---------------------------------------------------------------------------
// Element defaults

iConstElement::~iConstElement() = default;
TypeMaskBits iConstElement::TypeMask() const { return TypeMask::kElement; }
bool iConstElement::CheckElement(ValidationMessages*) const { return true; }
const iBoxBorder* iConstElement::BoxBorder() const { return nullptr; }
bool iConstElement::IsSuppressed(iPaginationContext*) const { return false; }
// Belongs with IsMutable: code here casts to iMutableElement once IsMutable answers true, so a
// class may answer true only if it derives from that type.
iMutableElement* iConstElement::TryMutable() { return nullptr; }
void iConstElement::Dump(iTreeSerializer&) const {}
bool iConstElement::IsMutable() const { return false; }
iContentNode* iConstElement::AsNode() { return nullptr; }
const iContentNode* iConstElement::AsConstNode() const { return nullptr; }
bool iConstElement::HasSpecialAnchor() const { return false; }
// Follows IsMarker, so a marker class is out of line without overriding both.
bool iConstElement::IsOutOfLine() const { return IsMarker(); }
bool iConstElement::IsMarker() const { return false; }
bool iConstElement::ContainsFloat() const { return false; }
bool iConstElement::IsTextContent() const { return false; }
bool iConstElement::IsPageBreak() const { return false; }
bool iConstElement::IsColumnBreak() const { return false; }
const iTextStyle* iConstElement::TextStyle() const { return nullptr; }

void iConstElement::SerializeWithType(iTreeSerializer& serializer, UInt32 flags) const {
  // The type code goes out ahead of the element's own properties. It is the number KindCode gives,
  // not the mask itself.
  serializer.PutInt32(static_cast<Int32>(Key::Type), KindCode(TypeMask()));
  Serialize(serializer, flags);
}

void iConstElement::DumpTree(const StringRef& name, Common::KeyValueSerializerBase& output) const {
  TreeSerializer tree(&output);
  tree.PutText("Type", name);
  // Dump runs between the start and the end of the array, so whatever it writes lands among the
  // children. The default Dump writes nothing and leaves the array empty.
  tree.StartArray("Children");
  Dump(tree);
  tree.EndArray();
  tree.Finish();
}

iTextStyledElement::~iTextStyledElement() = default;
iContentPlacementCallback::~iContentPlacementCallback() = default;
iResourceChangeListener::~iResourceChangeListener() = default;
iListItemInfo::~iListItemInfo() = default;
iListStyle::~iListStyle() = default;
iListStyle::iLevel::~iLevel() = default;
iListManager::~iListManager() = default;
iResourceProvider::~iResourceProvider() = default;
iChangeRecord::~iChangeRecord() = default;
iTrackChangesManager::~iTrackChangesManager() = default;
iPaginationContext::~iPaginationContext() = default;

// ---------------------------------------------------------------------------
// Style and border defaults

iDrawableBox::~iDrawableBox() = default;
iBorder::~iBorder() = default;
iBoxBorder::~iBoxBorder() = default;
iTextStyle::~iTextStyle() = default;
iParagraphStyle::~iParagraphStyle() = default;
iStyleManager::~iStyleManager() = default;

// The text background is drawn by the styles' own box drawing; a style
// class that has none draws nothing.
void iTextStyle::Draw(const PaddingX4&, iContentHandler&, iContentHandler&) const {}
// Parent links and clearing are accepted and ignored here; a style class that keeps parents or
// properties has to override these.
void iTextStyle::AddParentStyle(const iTextStyle&, UInt32, UInt32) {}
void iTextStyle::RemoveParentStyle(const iTextStyle&) {}
void iTextStyle::RemovePrimaryParentStyle(UInt32) {}
void iTextStyle::ClearProperty(UInt32) {}
void iTextStyle::ClearProperties(UInt64) {}
iInheritableStyle* iTextStyle::AsInheritable() { return nullptr; }
const iParagraphStyle* iTextStyle::AsParagraphStyle() const { return nullptr; }
// The lowest 22 bits are set.
UInt32 iTextStyle::GetPropertyMask() const { return 0x3FFFFF; }

// ---------------------------------------------------------------------------
// Content handlers

iPathContentHandler::~iPathContentHandler() = default;
iDrawingContentHandler::~iDrawingContentHandler() = default;
iBasicContentHandler::~iBasicContentHandler() = default;
iContentHandler::~iContentHandler() = default;
NullContentStream::~NullContentStream() = default;

// Draws with relative steps and leaves the pen where it was. For x 10, y 20, w 30, h 40 the pen
// moves by (10, 20), the four sides add up to zero, and the last move takes (10, 20) back. Without
// that move, the next relative step would start from the corner.
void iPathContentHandler::Rect(Int32 x, Int32 y, Int32 w, Int32 h) {
  MoveRelative(x, y);
  LineRelative(w, 0);
  LineRelative(0, h);
  LineRelative(-w, 0);
  LineRelative(0, -h);
  ClosePath();
  MoveRelative(-x, -y);
}

void NullContentStream::AddPathElements(ElementListView list) { ReplayPathElements(list, *this); }
void NullContentStream::AddBasicElements(ElementListView list) { ReplayBasicElements(list, *this); }
void NullContentStream::AddElements(ElementListView list) { ReplayElements(list, *this); }

NullContentStream& NullContentStream::Shared() noexcept {
  // Built on the first call and then handed to all callers, so no caller may treat it as its own.
  static NullContentStream shared;
  return shared;
}

// ---------------------------------------------------------------------------
// Laid-out elements

iMutableElement::iMutableElement(ObjectPool* pool, iPaginationContext* context, iMutableElement* previous)
    : m_pool_of_tears(pool) {
  // Checked before the pool counts the element or a serial number is drawn, so a refused
  // predecessor leaves both untouched.
  if (previous != nullptr && previous->TryMutable() == nullptr)
    throw LayoutAssertException("(!prev || prev->TryMutable())", __LINE__, kMutableSource,
                                "iMutableElement", "!prev || prev->TryMutable()");
  if (context != nullptr) m_serial = context->NextSerialNumber();
  if (pool != nullptr) pool->OnElementConstructed();
  // Links both ways through SetSibling. If the predecessor already had a laid-out successor, that
  // one loses its back link and the new element takes its place; the two are not chained together.
  if (previous != nullptr) previous->SetSibling(this);
}

iMutableElement::~iMutableElement() = default;
iResizableLaidOut::~iResizableLaidOut() = default;

// A laid-out element needs no second layout, so it answers itself and ignores both arguments.
iMutableElement* iMutableElement::CreateMutable(iMutableElement*, iPaginationContext*) const {
  return const_cast<iMutableElement*>(this);
}

// Sets the forward link and keeps this rule: if the successor is laid out, its back link names
// this element. Null cuts the chain. A document element can be a successor too, but it has no back
// link to maintain.
void iMutableElement::SetSibling(const iConstElement* sibling) {
  if (!IsValid()) throw LayoutAssertException("(IsValid())", __LINE__, kMutableSource, "SetSibling", "IsValid()");
  if (sibling == this)
    throw LayoutAssertException("(sibling != this)", __LINE__, kMutableSource, "SetSibling", "sibling != this");
  auto laid_out = [](const iConstElement* e) -> iMutableElement* {
    // The cast is valid only after IsMutable; a document element yields null and skips all the
    // back-link work.
    return e != nullptr && e->IsMutable() ? const_cast<iMutableElement*>(static_cast<const iMutableElement*>(e))
                                          : nullptr;
  };
  if (sibling == m_sibling) {
    // Linked already: the back link must agree.
    iMutableElement* next = laid_out(sibling);
    if (next != nullptr && next->m_prev != this)
      throw LayoutAssertException("(!sibling || !sibling->TryMutable() || sibling->TryMutable()->m_prev == this)",
                                  __LINE__, kMutableSource, "SetSibling",
                                  "!sibling || !sibling->TryMutable() || sibling->TryMutable()->m_prev == this");
    return;
  }
  // Both checks come first: a refused link changes nothing.
  iMutableElement* old = laid_out(m_sibling);
  if (old != nullptr && old->m_prev != this)
    throw LayoutAssertException("(next->m_prev == this)", __LINE__, kMutableSource, "SetSibling",
                                "next->m_prev == this");
  iMutableElement* next = laid_out(sibling);
  // A successor that still has another predecessor is refused rather than taken over; detach it
  // from there first.
  if (next != nullptr && next->m_prev != nullptr)
    throw LayoutAssertException("(!next->m_prev)", __LINE__, kMutableSource, "SetSibling", "!next->m_prev");
  // The old successor is released before the new link is written, otherwise it would still name
  // this element as its predecessor.
  if (old != nullptr) old->m_prev = nullptr;
  m_sibling = sibling;
  if (next != nullptr) next->m_prev = this;
}

// Takes the element out without closing the gap: breaking B out of A, B, C leaves A with no
// successor and C with no predecessor. A caller that wants A and C joined must link them itself.
void iMutableElement::BreakBonds() {
  if (!IsValid()) throw LayoutAssertException("(IsValid())", __LINE__, kMutableSource, "BreakBonds", "IsValid()");
  if (m_sibling != nullptr && m_sibling->IsMutable()) {
    auto* next = const_cast<iMutableElement*>(static_cast<const iMutableElement*>(m_sibling));
    if (next->m_prev != this)
      throw LayoutAssertException("(next->m_prev == this)", __LINE__, kMutableSource, "BreakBonds",
                                  "next->m_prev == this");
    next->m_prev = nullptr;
  }
  m_sibling = nullptr;
  if (m_prev != nullptr) {
    if (m_prev->m_sibling != this)
      throw LayoutAssertException("(prev->m_next == this)", __LINE__, kMutableSource, "BreakBonds",
                                  "prev->m_next == this");
    m_prev->m_sibling = nullptr;
  }
  m_prev = nullptr;
}

// Cuts only the link to the predecessor; the element keeps its own successors.
void iMutableElement::DetachFromPrev() {
  if (m_prev == nullptr) return;
  if (m_prev->TryMutable() == nullptr)
    throw LayoutAssertException("(mut->m_prev->TryMutable())", __LINE__, kMutableSource, "DetachFromPrev",
                                "mut->m_prev->TryMutable()");
  // The predecessor may already point elsewhere, and then its forward link is left alone.
  // BreakBonds throws in that case.
  if (m_prev->m_sibling == this) m_prev->m_sibling = nullptr;
  m_prev = nullptr;
}

// With a context this is more than a lookup: it lays out document successors as it goes and so can
// lengthen the chain. Without one it stops at the last laid-out element. Null gives null.
const iConstElement* LastOfChain(const iConstElement* element, iPaginationContext* context) {
  if (element == nullptr) return nullptr;
  const iConstElement* last = element;
  for (;;) {
    const iConstElement* next = last->Sibling();
    if (next == nullptr) return last;
    if (!next->IsMutable()) {
      // A document successor is laid out on the way when there is a
      // context to do it, else the walk ends before it.
      if (context == nullptr || !last->IsMutable()) return last;
      // Layout hangs the new element behind the last laid-out one, which is why that one must be
      // mutable.
      auto* here = const_cast<iMutableElement*>(static_cast<const iMutableElement*>(last));
      iMutableElement* made = here->MutableChildFor(context);
      // Nothing was made for the successor, so the chain ends at the element before it.
      if (made == nullptr) return last;
      next = made;
    }
    last = next;
  }
}

// Destroys the element and the laid-out ones after it, and stops at a document element, which no
// pool owns. Predecessors stay, with their link to the first element cleared.
void DestroyChain(iMutableElement* element) {
  while (element != nullptr && element->IsValid()) {
    // Read before DestroySelf, which clears the link by way of BreakBonds.
    const iConstElement* next = element->Sibling();
    element->DestroySelf();
    if (next == nullptr || !next->IsMutable()) break;
    element = const_cast<iMutableElement*>(static_cast<const iMutableElement*>(next));
  }
}

void iMutableElement::DestroySelf() {
  // An element made without a pool cannot be destroyed this way; this is checked even before
  // validity.
  if (m_pool_of_tears == nullptr)
    throw LayoutAssertException("(m_pool_of_tears != 0)", __LINE__, kMutableSource, "DestroySelf",
                                "m_pool_of_tears != 0");
  if (!IsValid()) return;
  // No neighbour may keep a link into the released place; links that do
  // not point back fail here rather than leave a stale pointer behind.
  BreakBonds();
  m_state |= kDestroyedMark;
  // The keep mark is dropped along with the destruction, so a recycled place does not carry it.
  m_state &= ~kKeepMark;
  m_pool_of_tears->Recycle(this);
}

// Marks this element alone; MarkChangedUpwards also marks the predecessors.
void iMutableElement::KeepSingleAlive() {
  if (!IsValid()) throw LayoutAssertException("(head->IsValid())", __LINE__, kMutableSource, "KeepSingleAlive", "head->IsValid()");
  m_state |= kKeepMark;
}

void iMutableElement::MarkChangedUpwards() noexcept {
  // Follows the back links toward the head of the chain and stops at the first element that is not
  // valid. Successors are not marked.
  for (iMutableElement* e = this; e != nullptr && e->IsValid(); e = e->m_prev) e->m_state |= kKeepMark;
}

// Gives the successor in laid-out form. A document successor is laid out now, with this element as
// its predecessor; null means there is no successor.
iMutableElement* iMutableElement::MutableChildFor(iPaginationContext* context) {
  if (m_sibling == nullptr) return nullptr;
  auto* sibling = const_cast<iConstElement*>(m_sibling);
  if (iMutableElement* m = sibling->TryMutable()) return m;
  return sibling->CreateMutable(this, context);
}

// An element kind that can meet this case has to override the method, and the same holds for
// HandleOOBContent; the defaults fail loudly instead of dropping content.
void iMutableElement::HandleNonPlacement(iPaginationContext*) {
  throw LayoutAssertException("(!\"This element does not handle non placement\")", __LINE__, kMutableSource,
                              "HandleNonPlacement", "!\"This element does not handle non placement\"");
}

iMutableElement* iMutableElement::HandleOOBContent(const PlacementRecord&, ResultBox&) {
  throw LayoutAssertException("(!\"This element does not handle OOB content\")", __LINE__, kMutableSource,
                              "HandleOOBContent", "!\"This element does not handle OOB content\"");
}

// ---------------------------------------------------------------------------
// Pools

ObjectPool::~ObjectPool() = default;
MutableObjectPool::~MutableObjectPool() = default;

ObjectPoolManager::~ObjectPoolManager() { DestroyPools(); }

// Widens the search range to include a pool that has room again. If the range was 5 to 7 and pool
// 2 gets room, the floor falls to 2, and the next search can reach it.
void ObjectPoolManager::NoteRoom(ObjectPool* pool, UInt32 pool_index) noexcept {
  m_cached = pool;
  // The sign is tested first: cast to unsigned, an index of -1 would be larger than every pool
  // index and never be raised.
  if (m_search_index < 0 || pool_index > static_cast<UInt32>(m_search_index))
    m_search_index = static_cast<Int32>(pool_index);
  if (pool_index < m_scan_floor) m_scan_floor = pool_index;
}

// Tries the cached pool, then searches downward from the search index to the floor, and adds a
// pool only when both fail.
ObjectPool* ObjectPoolManager::AvailablePool() {
  if (m_cached != nullptr && m_cached->FreeCount() > 0) return m_cached;
  // Pools below the floor are known to be full, so the search stops there:
  // without it every new pool would look at all the full ones before it,
  // and a long run of elements would cost the square of its length.
  const Int32 floor = static_cast<Int32>(std::min<UInt32>(m_scan_floor, m_count));
  for (Int32 i = m_search_index; i >= floor; --i) {
    ObjectPool* pool = m_pools[i];
    if (pool->FreeCount() > 0) {
      // The pools passed on the way down were full, so the next search starts here.
      m_search_index = i;
      m_cached = pool;
      return pool;
    }
  }
  // All existing pools are full. With three of them, floor and search index both become 3, the
  // index the new pool gets.
  m_scan_floor = m_count;
  m_search_index = static_cast<Int32>(m_count);
  ObjectPool* pool = AddPool();
  m_cached = pool;
  return pool;
}

ObjectPool* ObjectPoolManager::AddPool() {
  if (m_count == m_capacity) {
    // One cell at a time, with the growth rule of item arrays.
    const UInt32 want = m_count + 1;
    // The capacity runs 16, 32, 64 and so on.
    UInt32 cap = m_capacity * 2;
    if (cap < want) cap = want;
    if (cap < 16) cap = 16;
    // Multiplied in 64 bits, so the product cannot wrap and slip under the limit.
    if (static_cast<UInt64>(cap) * sizeof(ObjectPool*) > 0xFFFFF000ull)
      throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                     "Common/AlignedBufferStorage", "GrowHeapArray",
                                     "required buffer exceeds maximum size");
    // The result goes into a local first: when realloc fails the old block is still valid and
    // m_pools must keep pointing to it.
    auto** cells = static_cast<ObjectPool**>(std::realloc(m_pools, cap * sizeof(ObjectPool*)));
    if (cells == nullptr) throw std::bad_alloc();
    m_pools = cells;
    m_capacity = cap;
  }
  m_pools[m_count] = nullptr;
  ++m_count;
  try {
    // The cell is counted before the pool exists, because CreatePool receives its index and
    // address.
    CreatePool(m_count - 1, &m_pools[m_count - 1]);
  } catch (...) {
    // Uncounts the cell again. The loops over the pools dereference each counted cell without a
    // null test, so an empty one must not remain.
    --m_count;
    throw;
  }
  return m_pools[m_count - 1];
}

void ObjectPoolManager::DestroyPools() noexcept {
  ClearOwnedRecords(m_pools, m_count);
  std::free(m_pools);
  m_pools = nullptr;
  m_capacity = 0;
  m_cached = nullptr;
  m_scan_floor = 0;
}

UInt64 ObjectPoolManager::ReleaseUnmarked() {
  if (m_count == 0) {
    // With -1 the downward search ends at once and AvailablePool goes straight to adding a pool.
    m_search_index = -1;
    return 0;
  }
  UInt64 sum = 0;
  for (UInt32 i = 0; i < m_count; ++i) sum += m_pools[i]->Release();
  // Any pool may have gained room, so the whole range is opened again: with three pools the next
  // search looks at 2, 1 and 0.
  m_search_index = static_cast<Int32>(m_count) - 1;
  m_scan_floor = 0;
  return sum;
}

UInt64 ObjectPoolManager::BytesInUse() const noexcept {
  UInt64 sum = 0;
  // Counts occupied places only: elements of 48 bytes in a pool of 100 places with 30 free add 48
  // * 70 = 3360. The first factor is widened so that the product is formed in 64 bits.
  for (UInt32 i = 0; i < m_count; ++i)
    sum += UInt64{m_pools[i]->ElementSize()} * (m_pools[i]->Capacity() - m_pools[i]->FreeCount());
  return sum;
}

UInt64 ObjectPoolManager::FootprintBytes() const noexcept {
  UInt64 bytes = kManagerShare;
  // Takes the first pool's size for all, which holds only while a manager's pools are equally
  // large.
  if (m_count > 0) bytes += UInt64{m_count} * m_pools[0]->PoolBytes();
  return bytes;
}

ObjectPoolSet::~ObjectPoolSet() {
  // Last to first, each slot emptied before its manager goes, so an element
  // torn down with its pool finds its own manager gone and the lower ones
  // still whole.
  for (Int32 i = kPoolCount - 1; i >= 0; --i) {
    ObjectPoolManager* manager = m_managers[i];
    m_managers[i] = nullptr;
    delete manager;
  }
}

UInt64 ObjectPoolSet::ReleaseUnmarked() {
  UInt64 sum = 0;
  for (UInt32 i = 0; i < kPoolCount; ++i)
    if (m_managers[i] != nullptr) sum += m_managers[i]->ReleaseUnmarked();
  return sum;
}

UInt64 ObjectPoolSet::BytesInUse() const noexcept {
  UInt64 sum = 0;
  for (UInt32 i = 0; i < kPoolCount; ++i)
    if (m_managers[i] != nullptr) sum += m_managers[i]->BytesInUse();
  return sum;
}

UInt64 ObjectPoolSet::FootprintBytes() const noexcept {
  UInt64 bytes = kSetShare;
  // A slot without a manager counts the same as a manager without pools, so creating one does not
  // change the footprint until it gets a pool.
  for (UInt32 i = 0; i < kPoolCount; ++i)
    bytes += m_managers[i] != nullptr ? m_managers[i]->FootprintBytes() : ObjectPoolManager::kManagerShare;
  return bytes;
}

// Exchanges the managers and their type entries slot by slot, so each pair stays together. The
// elements do not move, and pointers to them and to their pools remain valid.
void ObjectPoolSet::Swap(ObjectPoolSet& other) noexcept {
  for (UInt32 i = 0; i < kPoolCount; ++i) {
    std::swap(m_managers[i], other.m_managers[i]);
    std::swap(m_types[i], other.m_types[i]);
  }
}

}  // namespace Layout
}  // namespace zel
