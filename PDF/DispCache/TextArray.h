// The operand of a recorded TJ: the items of the text array, taken straight
// from the content lexer's inline array in the form the text element takes
// them (string bytes, adjustments, placements), so that a page's text
// arrays cost no object per item to build, keep or replay.
//
// It is an array of the object model for whoever reads the record
// generically: its members (GetAt, Write, ...) are made on first use, once,
// and hold the items as the text element sees them: strings, numbers,
// placements as arrays of their numbers, other arrays empty and items of
// any other kind null. The list replay reads the items directly.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "SDF/Array.h"
#include "SDF/Str.h"
#include "SDF/Parser.h"

namespace zel {
namespace PDF {

class ElementBuilderImpl;

class TextArray final : public SDF::Array {
 public:
  enum ItemKind : Byte { e_string, e_number, e_placement, e_other_array, e_bad };
  struct Item {
    double x = 0;  // the adjustment of a number, the first number of a placement
    double y = 0;  // the second number of a placement
    double z = 0;  // the third number of a three-number placement
    const Byte* bytes = nullptr;  // a string's bytes (in the store)
    UInt32 length = 0;            // a string's byte count; a placement's number count (2 or 3)
    ItemKind kind = e_bad;
  };

  TextArray(const Item* items, UInt32 count) noexcept : mp_items(items), m_count(count) {}

  // Hands every item to the element's text operand, as the content reader
  // does for the array it lexed.
  void LoadInto(ElementBuilderImpl& e) const;
  const Item* TextItems() const noexcept { return mp_items; }
  UInt32 Count() const noexcept { return m_count; }

  // The object-model view: the plain array's members, made on first use
  // (after which the array is an ordinary one).
  UInt32 Size() const override { return m_members_made.load(std::memory_order_acquire) ? Array::Size() : m_count; }
  SDF::Obj* GetAt(UInt32 index) const override;
  SDF::Obj* Insert(UInt32 pos, SDF::Obj* obj) override;
  SDF::Obj* PushBack(SDF::Obj* obj) override;
  SDF::Obj* PushFront(SDF::Obj* obj) override;
  void EraseAt(UInt32 pos) override;
  void Replace(UInt32 pos, SDF::Obj* obj) override;
  using Array::Insert;
  using Array::PushBack;
  using Array::PushFront;
  using Array::Replace;
  void ExportXML(Filters::XmlWriter& writer, const char* key, SDF::ObjInProgressSet& in_progress) override;
  void Accept(SDF::ObjVisitor& visitor) override;
  SDF::Obj* Clone() const override;
  void Write(Filters::FilterWriter& writer, SDF::WriteContext* ctx = nullptr) override;
  void HashFeed(SDF::ObjHasher& hasher) override;
  void HashFeedShallow(SDF::ObjHasher& hasher) override;
  UInt32 GetObjIndex(const SDF::Obj* obj) const override;
  bool IsDeepEqual(const SDF::Obj* other, const SDF::DeepCompareOptions* options = nullptr) const override;
  bool IsEquivalent(const SDF::Obj* other, const SDF::ObjExclusionSet* excluded, bool resolve_refs,
                    SDF::ObjCompareOptions* options) const override;

 private:
  // Fills the plain array's members from the items, once.
  void MakeMembers() const;

  const Item* mp_items;
  UInt32 m_count;
  mutable std::once_flag m_members_once;
  mutable std::atomic<bool> m_members_made{false};
};

// The string operand of a recorded Tj, ' or ": its bytes lie in the page's
// text store, so that showing a string costs no object of its own. It is a
// string of the object model for whoever reads the record generically:
// the plain string's bytes are filled on first use of a member that reads
// or changes them, once, after which it is an ordinary string.
class TextString final : public SDF::Str {
 public:
  TextString(const Byte* bytes, UInt32 length) noexcept : mp_bytes(bytes), m_length(length) {}

  const Byte* GetBuffer() const override;
  UInt32 Size() const override;
  void Accept(SDF::ObjVisitor& visitor) override;
  SDF::Obj* Clone() const override;
  void Write(Filters::FilterWriter& writer, SDF::WriteContext* ctx = nullptr) override;
  AlignedBuffer GetRawBuffer() const override;
  void GetAsPDFText(UString& out) const override;
  std::string GetAsPDFText() const override;
  void SetString(const Byte* bytes, UInt32 count) override;
  void SetString(const UString& text) override;
  void HashFeed(SDF::ObjHasher& hasher) override;
  void HashFeedShallow(SDF::ObjHasher& hasher) override;
  void ExportXML(Filters::XmlWriter& writer, const char* key, SDF::ObjInProgressSet& in_progress) override;
  bool IsDeepEqual(const SDF::Obj* other, const SDF::DeepCompareOptions* options = nullptr) const override;
  bool IsEquivalent(const SDF::Obj* other, const SDF::ObjExclusionSet* excluded, bool resolve_refs,
                    SDF::ObjCompareOptions* options) const override;

 private:
  void MakeMembers() const;

  const Byte* mp_bytes;
  UInt32 m_length;
  mutable std::once_flag m_members_once;
  mutable std::atomic<bool> m_members_made{false};
};

// The text arrays of one page's lists and the bytes of their items, kept
// until the lists go. Filled by one parse at a time (the page's); the
// arrays stay where they are made.
class TextArrayStore {
 public:
  TextArrayStore() = default;
  TextArrayStore(const TextArrayStore&) = delete;
  TextArrayStore& operator=(const TextArrayStore&) = delete;

  // The text array of the lexer's inline array entry `array` of `stack`.
  TextArray* Add(const SDF::OperandStack& stack, const SDF::OperandStack::Entry& array);
  // A string operand of `length` bytes.
  TextString* AddString(const Byte* bytes, UInt32 length);
  size_t Size() const noexcept { return m_arrays.size(); }
  size_t StringCount() const noexcept { return m_strings.size(); }

 private:
  Byte* Allocate(size_t bytes);

  static constexpr size_t kFirstChunk = 4 * 1024;
  static constexpr size_t kChunk = 64 * 1024;
  std::deque<TextArray> m_arrays;
  std::deque<TextString> m_strings;
  std::vector<std::unique_ptr<Byte[]>> m_chunks;
  Byte* mp_next = nullptr;
  size_t m_left = 0;
  size_t m_chunk_size = kFirstChunk;
};

}  // namespace PDF
}  // namespace zel
