/*
 * Keeps the operands of text-showing operators as flat items and bytes in a store, and turns them
 * into ordinary object-model members only when someone needs those. TextArrayStore copies the
 * lexer's entries into its chunks and hands out arrays and strings that point into them, so the
 * store must outlive both. Replay goes through LoadInto, which reads the items directly. The
 * object-model overrides first call MakeMembers, which runs once per object even with several
 * threads, and then defer to the base class.
 */
#include "PDF/DispCache/TextArray.h"

#include <algorithm>
#include <cstring>

#include "PDF/ElementBuilderImpl.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/Str.h"

namespace zel {
namespace PDF {

namespace {

using Stack = SDF::OperandStack;

// Accepts a number held in the entry itself or a direct number object; a reference to a number is
// refused.
bool IsNumberEntry(const Stack::Entry& e) {
  return e.m_type == Stack::eNumber || (e.m_type == Stack::eObject && e.obj && !e.obj->IsIndirect() && e.obj->IsNumber());
}

double NumberOfEntry(const Stack::Entry& e) { return e.m_type == Stack::eNumber ? e.num : e.obj->GetNumber(); }

bool IsNumberObj(const SDF::Obj* o) { return o && o->IsNumber(); }

}  // namespace

// Reads the items, not the members, so changes made through Insert or Replace do not show here.
// The third number of a placement is not passed on; it is kept for the object-model view.
void TextArray::LoadInto(ElementBuilderImpl& e) const {
  e.ClearTextOperand(true);
  for (UInt32 i = 0; i < m_count; ++i) {
    const Item& it = mp_items[i];
    switch (it.kind) {
      case e_string: e.AddTextString(it.bytes, it.length); break;
      case e_number: e.AddTextNumber(it.x); break;
      case e_placement: e.AddTextPlacement(it.x, it.y); break;
      case e_other_array: e.AddTextOtherArray(); break;
      default: e.AddTextBadItem(); break;
    }
  }
}

void TextArray::MakeMembers() const {
  std::call_once(m_members_once, [this] {
    auto* self = const_cast<TextArray*>(this);
    // Members go in through the plain array's Insert: the overrides would
    // wait for this very call.
    for (UInt32 i = 0; i < m_count; ++i) {
      const Item& it = mp_items[i];
      SDF::Obj* member = nullptr;
      switch (it.kind) {
        case e_string: member = new SDF::Str(it.bytes, it.length); break;
        case e_number: member = new SDF::Number(it.x); break;
        case e_placement: {
          auto* place = new SDF::Array();
          self->Array::Insert(0xFFFFFFFFu, place);
          place->PushBackNew<SDF::Number>(it.x);
          place->PushBackNew<SDF::Number>(it.y);
          if (it.length == 3) place->PushBackNew<SDF::Number>(it.z);
          // The placement is already in the array, so the shared Insert below must be skipped or
          // it would go in twice.
          continue;
        }
        case e_other_array: member = new SDF::Array(); break;
        default: member = new SDF::Null(); break;
      }
      self->Array::Insert(0xFFFFFFFFu, member);
    }
    // Set only after the last member is in: Size answers m_count until then, and its acquire load
    // then sees the finished array.
    m_members_made.store(true, std::memory_order_release);
  });
}

SDF::Obj* TextArray::GetAt(UInt32 index) const {
  MakeMembers();
  return Array::GetAt(index);
}

// Members must exist before any change. With three items, inserting into the still empty plain
// array would put the new object first and the three items after it, whatever position was asked
// for.
SDF::Obj* TextArray::Insert(UInt32 pos, SDF::Obj* obj) {
  MakeMembers();
  return Array::Insert(pos, obj);
}

SDF::Obj* TextArray::PushBack(SDF::Obj* obj) {
  MakeMembers();
  return Array::PushBack(obj);
}

SDF::Obj* TextArray::PushFront(SDF::Obj* obj) {
  MakeMembers();
  return Array::PushFront(obj);
}

// Afterwards Size and Count differ: erasing one of three items leaves Size at 2, while Count and
// the items still say 3.
void TextArray::EraseAt(UInt32 pos) {
  MakeMembers();
  Array::EraseAt(pos);
}

void TextArray::Replace(UInt32 pos, SDF::Obj* obj) {
  MakeMembers();
  Array::Replace(pos, obj);
}

void TextArray::ExportXML(Filters::XmlWriter& writer, const char* key, SDF::ObjInProgressSet& in_progress) {
  MakeMembers();
  Array::ExportXML(writer, key, in_progress);
}

void TextArray::Accept(SDF::ObjVisitor& visitor) {
  MakeMembers();
  Array::Accept(visitor);
}

SDF::Obj* TextArray::Clone() const {
  MakeMembers();
  return Array::Clone();
}

void TextArray::Write(Filters::FilterWriter& writer, SDF::WriteContext* ctx) {
  MakeMembers();
  Array::Write(writer, ctx);
}

void TextArray::HashFeed(SDF::ObjHasher& hasher) {
  MakeMembers();
  Array::HashFeed(hasher);
}

void TextArray::HashFeedShallow(SDF::ObjHasher& hasher) {
  MakeMembers();
  Array::HashFeedShallow(hasher);
}

UInt32 TextArray::GetObjIndex(const SDF::Obj* obj) const {
  MakeMembers();
  return Array::GetObjIndex(obj);
}

bool TextArray::IsDeepEqual(const SDF::Obj* other, const SDF::DeepCompareOptions* options) const {
  MakeMembers();
  // The other side is filled too, so that the plain comparison does not meet a text array whose
  // members are still unmade.
  if (const auto* t = dynamic_cast<const TextArray*>(other)) t->MakeMembers();
  return Array::IsDeepEqual(other, options);
}

bool TextArray::IsEquivalent(const SDF::Obj* other, const SDF::ObjExclusionSet* excluded, bool resolve_refs,
                             SDF::ObjCompareOptions* options) const {
  MakeMembers();
  if (const auto* t = dynamic_cast<const TextArray*>(other)) t->MakeMembers();
  return Array::IsEquivalent(other, excluded, resolve_refs, options);
}

void TextString::MakeMembers() const {
  std::call_once(m_members_once, [this] {
    auto* self = const_cast<TextString*>(this);
    self->assign(mp_bytes, mp_bytes + m_length);
    m_members_made.store(true, std::memory_order_release);
  });
}

// Until the members are made this points into the store, afterwards into the plain string's own
// buffer, so the address can change between calls. An empty string gives null before that point.
const Byte* TextString::GetBuffer() const {
  if (m_members_made.load(std::memory_order_acquire)) return Str::GetBuffer();
  return m_length ? mp_bytes : nullptr;
}

UInt32 TextString::Size() const {
  return m_members_made.load(std::memory_order_acquire) ? Str::Size() : m_length;
}

void TextString::Accept(SDF::ObjVisitor& visitor) {
  MakeMembers();
  Str::Accept(visitor);
}

SDF::Obj* TextString::Clone() const {
  MakeMembers();
  return Str::Clone();
}

void TextString::Write(Filters::FilterWriter& writer, SDF::WriteContext* ctx) {
  MakeMembers();
  Str::Write(writer, ctx);
}

AlignedBuffer TextString::GetRawBuffer() const {
  MakeMembers();
  return Str::GetRawBuffer();
}

void TextString::GetAsPDFText(UString& out) const {
  MakeMembers();
  Str::GetAsPDFText(out);
}

std::string TextString::GetAsPDFText() const {
  MakeMembers();
  return Str::GetAsPDFText();
}

// Making the members first also sets the flag that GetBuffer and Size check. Without it they would
// go on answering the old bytes, and a later MakeMembers would overwrite the new text.
void TextString::SetString(const Byte* bytes, UInt32 count) {
  MakeMembers();
  Str::SetString(bytes, count);
}

void TextString::SetString(const UString& text) {
  MakeMembers();
  Str::SetString(text);
}

void TextString::HashFeed(SDF::ObjHasher& hasher) {
  MakeMembers();
  Str::HashFeed(hasher);
}

void TextString::HashFeedShallow(SDF::ObjHasher& hasher) {
  MakeMembers();
  Str::HashFeedShallow(hasher);
}

void TextString::ExportXML(Filters::XmlWriter& writer, const char* key, SDF::ObjInProgressSet& in_progress) {
  MakeMembers();
  Str::ExportXML(writer, key, in_progress);
}

bool TextString::IsDeepEqual(const SDF::Obj* other, const SDF::DeepCompareOptions* options) const {
  MakeMembers();
  if (const auto* t = dynamic_cast<const TextString*>(other)) t->MakeMembers();
  return Str::IsDeepEqual(other, options);
}

bool TextString::IsEquivalent(const SDF::Obj* other, const SDF::ObjExclusionSet* excluded, bool resolve_refs,
                              SDF::ObjCompareOptions* options) const {
  MakeMembers();
  if (const auto* t = dynamic_cast<const TextString*>(other)) t->MakeMembers();
  return Str::IsEquivalent(other, excluded, resolve_refs, options);
}

// The bytes are copied, so the caller's buffer may go afterwards; for length 0 it is not read at
// all. The store owns the returned string, and growing the deque at its end does not move it.
TextString* TextArrayStore::AddString(const Byte* bytes, UInt32 length) {
  Byte* copy = length ? Allocate(length) : nullptr;
  if (length) std::memcpy(copy, bytes, length);
  return &m_strings.emplace_back(copy, length);
}

Byte* TextArrayStore::Allocate(size_t bytes) {
  // Items hold doubles and pointers: every block starts 8-aligned.
  bytes = (bytes + 7) & ~static_cast<size_t>(7);
  if (bytes > m_left) {
    // Chunks start small and double: most pages show little text, and
    // every fresh page of memory costs a fault on first touch.
    if (bytes > m_chunk_size / 4) {
      m_chunks.emplace_back(new Byte[bytes]);
      return m_chunks.back().get();  // a large block of its own; the open chunk stays
    }
    m_chunks.emplace_back(new Byte[m_chunk_size]);
    mp_next = m_chunks.back().get();
    m_left = m_chunk_size;
    m_chunk_size = std::min(m_chunk_size * 2, kChunk);
  }
  Byte* out = mp_next;
  mp_next += bytes;
  m_left -= bytes;
  return out;
}

TextArray* TextArrayStore::Add(const Stack& stack, const Stack::Entry& array) {
  const UInt32 n = array.m_len;
  const Stack::Entry* entries = n ? stack.ItemsOf(array) : nullptr;
  // One block: the items, then the bytes of their strings.
  size_t text = 0;
  // This pass must count exactly the strings that the second pass copies, both lexed strings and
  // string objects, or the copies would run past the block.
  for (UInt32 i = 0; i < n; ++i) {
    const Stack::Entry& e = entries[i];
    if (e.m_type == Stack::eString) text += e.m_len;
    else if (e.m_type == Stack::eObject && e.obj && e.obj->IsString()) text += e.obj->Size();
  }
  // Items come first because they need the alignment; string bytes need none. With 40-byte items,
  // a string of 2 bytes, a number and a string of 1 byte need 3 * 40 + 3 = 123 bytes, rounded to
  // 128, with the strings at offsets 120 and 122.
  Byte* block = Allocate(sizeof(TextArray::Item) * n + text);
  auto* items = reinterpret_cast<TextArray::Item*>(block);
  Byte* bytes = block + sizeof(TextArray::Item) * n;
  for (UInt32 i = 0; i < n; ++i) {
    const Stack::Entry& e = entries[i];
    // The block is raw memory, so each item is constructed in place. Items own nothing and need no
    // destruction when the chunks are freed.
    TextArray::Item* it = new (items + i) TextArray::Item();
    auto take_bytes = [&](const Byte* from, UInt32 len) {
      it->kind = TextArray::e_string;
      it->bytes = bytes;
      it->length = len;
      if (len) std::memcpy(bytes, from, len);
      bytes += len;
    };
    auto take_place = [&](double x, double y, bool three, double z) {
      it->kind = TextArray::e_placement;
      it->x = x;
      it->y = y;
      it->z = z;
      it->length = three ? 3 : 2;
    };
    switch (e.m_type) {
      case Stack::eString:
        take_bytes(e.bytes, e.m_len);
        break;
      case Stack::eNumber:
        it->kind = TextArray::e_number;
        it->x = e.num;
        break;
      case Stack::eArray: {
        const Stack::Entry* parts = stack.ItemsOf(e);
        // The length test comes first, so parts is read only when it has at least two entries. A
        // third entry that is not a number is dropped and the item becomes a two-number placement.
        if ((e.m_len == 2 || e.m_len == 3) && IsNumberEntry(parts[0]) && IsNumberEntry(parts[1])) {
          const bool three = e.m_len == 3 && IsNumberEntry(parts[2]);
          take_place(NumberOfEntry(parts[0]), NumberOfEntry(parts[1]), three, three ? NumberOfEntry(parts[2]) : 0);
        } else {
          it->kind = TextArray::e_other_array;
        }
        break;
      }
      case Stack::eObject: {
        const SDF::Obj* o = e.obj;
        if (o && o->IsString()) {
          take_bytes(o->GetBuffer(), o->Size());
        } else if (o && o->IsNumber()) {
          it->kind = TextArray::e_number;
          it->x = o->GetNumber();
        } else if (o && o->IsArray() && (o->Size() == 2 || o->Size() == 3) && IsNumberObj(o->GetAt(0)) &&
                   IsNumberObj(o->GetAt(1))) {
          const bool three = o->Size() == 3 && IsNumberObj(o->GetAt(2));
          take_place(o->GetAt(0)->GetNumber(), o->GetAt(1)->GetNumber(), three,
                     three ? o->GetAt(2)->GetNumber() : 0);
        } else if (o && o->IsArray()) {
          it->kind = TextArray::e_other_array;
        } else {
          // A null object lands here as well; replay reports it as a bad item and the object-model
          // view shows it as Null.
          it->kind = TextArray::e_bad;
        }
        break;
      }
      default:
        it->kind = TextArray::e_bad;
        break;
    }
  }
  return &m_arrays.emplace_back(items, n);
}

}  // namespace PDF
}  // namespace zel
