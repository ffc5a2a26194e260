/*
 * Reads the objects packed in a PDF object stream: first the table of object numbers and offsets
 * at its head, then the objects in turn. The constructor fills m_offsets from the table and moves
 * to the first object; GetNextObj then parses one object per call. Decoded data is read forward
 * only, with m_stream.Count() as the position, so going back takes Restart, which decodes the
 * stream again. References inside the objects go through ContainerOperator, which can add entries
 * to the document's cross-reference table.
 */
#include "SDF/ObjStmParser.h"

#include <cmath>
#include <cstring>

#include "SDF/ParseSupport.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

// `line` and `func` come from the caller, so the exception points at the failed test and not at
// this helper.
[[noreturn]] void ThrowCorrupt(const char* condition, int line, const char* func) {
  throw Common::Exception(condition, line, __FILE__, func, "Compressed object is corrupt");
}

// True when v is a reference whose object lies in an object stream that
// leads back to `stm_num` (directly or through other object streams).
bool LeadsBackToStream(Obj* v, UInt32 stm_num, SDFDocImpl& doc) {
  if (!v || !v->IsIndirect()) return false;
  Indirect* ind = static_cast<Indirect*>(v);
  for (int steps = 0; steps < 64; ++steps) {
    // The chain ends well at an object that is already loaded or that does not lie in an object
    // stream.
    if (ind->IsLoaded() || ind->GetEntryKind() != Indirect::e_compressed) return false;
    // For a compressed entry the offset field holds the number of the containing stream, which is
    // itself an index into the table.
    const UInt64 holder = ind->GetOffset();
    if (holder == stm_num) return true;
    if (holder >= doc.GetXRef().size()) return false;
    Indirect* next = *doc.GetXRef().GetEntry(holder);
    if (!next || next == ind) return false;
    // The holding stream's own /Length or /N may sit in yet another stream;
    // only the stream entry itself is followed here.
    ind = next;
  }
  // After 64 steps the chain is treated as a loop, which also stops cycles that never pass through
  // `stm_num`.
  return true;
}

// The value stored under `key` in a stream's dictionary, without resolving
// a reference (looking a reference up would load it).
Obj* RawEntry(Indirect& stm, const char* key) {
  Obj* target = stm.GetRefObj();
  if (!target || !target->IsStream()) return nullptr;
  const DictMap& map = static_cast<Stream*>(target)->GetDict().Entries();
  Name k(key);
  auto it = map.find(&k);
  return it == map.end() ? nullptr : it->second;
}

// Casting a double outside the Int64 range is undefined, so such values and NaN become the
// smallest Int64. The upper bound is excluded because 2^63 itself does not fit. As a count or
// start position the negative result means no table entries and no skipping.
Int64 TruncToInt64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
    return std::numeric_limits<Int64>::min();
  return static_cast<Int64>(v);
}

}  // namespace

ObjStmParser::ObjStmParser(Indirect& obj_stm, SDFDocImpl* doc, bool create_missing)
    : Parser(doc), m_obj_stm(obj_stm) {
  m_create_missing = create_missing;
  Obj* n_obj = RawEntry(obj_stm, "N");
  Obj* first_obj = RawEntry(obj_stm, "First");
  const UInt32 stm_num = obj_stm.GetObjNum();
  // The cycle test must come before IsNumber on the same value: asking a reference for its type
  // may load it, and that could need the very stream being opened.
  const bool ok = !LeadsBackToStream(n_obj, stm_num, *doc) && Obj::IsNumber(n_obj) &&
                  !LeadsBackToStream(first_obj, stm_num, *doc) && Obj::IsNumber(first_obj);
  if (!ok)
    throw Common::Exception(
        "!HasObjectStreamCycle(n_obj, compressed_obj, doc, pr) && Obj::IsNumber(n_obj) && "
        "!HasObjectStreamCycle(first_obj, compressed_obj, doc, pr) && Obj::IsNumber(first_obj)",
        __LINE__, __FILE__, "ObjStmParser", "Compressed object stream is corrupt");
  m_n = TruncToInt64(n_obj->GetNumber());
  m_first = TruncToInt64(first_obj->GetNumber());

  m_data = obj_stm.GetDecodedStream();
  m_stream.AttachFilter(m_data.get());
  // The table grows with what the data holds, never with /N.
  for (Int64 i = 0; i < m_n; ++i) {
    // Emptied for each pair, so the size test below sees only this pair's two values.
    m_operand_stack.Clear();
    m_max_nesting = 0;
    if (!Parser::GetObj() || !Parser::GetObj()) ThrowCorrupt("GetObj()", __LINE__, "ObjStmParser");
    if (m_operand_stack.size() != 2) ThrowCorrupt("m_operand_stack.size()==2", __LINE__, "ObjStmParser");
    if (!m_operand_stack.IsNumberAt(0))
      throw Common::Exception("IsNumber(i)", __LINE__, __FILE__, "ObjStmParser",
                              "Identifier required to be a non-negative integer was not a number.");
    const Int32 num = OperandStack::ToNonNegativeInt(m_operand_stack.GetNumberAt(0));
    const Int32 off = m_operand_stack.GetNonNegativeIntAt(1);
    // The table is flat, number then offset: "11 0 12 54" becomes {11, 0, 12, 54}, so pair i
    // starts at index 2 * i.
    m_offsets.push_back(static_cast<UInt32>(num));
    m_offsets.push_back(static_cast<UInt32>(off));
  }
  m_operand_stack.Clear();
  m_cursor = 0;
  if (m_first > 0) SkipTo(static_cast<UInt64>(m_first));
}

ObjStmParser::~ObjStmParser() {
  m_operand_stack.Clear();
  // The stream is detached before the data is released, so it never points at a destroyed filter.
  m_stream.AttachFilter(nullptr);
  m_data.reset();
}

// Moves forward only; a position already passed is left as it is. Going from 100 to 5000 asks for
// 4096 bytes and then for the 804 left. Data that ends early is an error.
void ObjStmParser::SkipTo(UInt64 pos) {
  Byte scratch[4096];
  for (UInt64 done = m_stream.Count(); done < pos; done = m_stream.Count()) {
    const UInt64 want = std::min<UInt64>(sizeof scratch, pos - done);
    if (m_stream.Read(scratch, static_cast<size_t>(want)) == 0)
      ThrowCorrupt("m_stream.Count() >= first", __LINE__, "SkipTo");
  }
}

Obj* ObjStmParser::GetNextObj() {
  // Null here means the table is used up.
  if (m_cursor + 1 >= m_offsets.size()) return nullptr;
  const UInt32 offset = m_offsets[m_cursor + 1];
  // Offsets count from m_first: with 20 and an offset of 15 the object starts at byte 35 of the
  // decoded data.
  const Int64 start = m_first + static_cast<Int64>(offset);
  const Int64 consumed = static_cast<Int64>(m_stream.Count());
  // The reader cannot go back, so an object that starts before the current position gives null.
  // The cursor stays put, and further calls give null again until Restart.
  if (start < consumed) {
    Common::OnSoftAssertion("offset >= 0", __LINE__, __FILE__, __func__,
                            "Invalid object offset in compressed object stream");
    return nullptr;
  }
  SkipTo(static_cast<UInt64>(start));
  m_operand_stack.Clear();
  m_max_nesting = 0;
  if (!Parser::GetObj()) ThrowCorrupt("GetObj()", __LINE__, "GetNextObj");
  if (m_operand_stack.size() != 1) ThrowCorrupt("m_operand_stack.size()==1", __LINE__, "GetNextObj");
  // Moves on only after a successful parse, so an exception leaves the cursor at the same pair.
  m_cursor += 2;
  return m_operand_stack.PopObj();
}

// Makes pair `i` the next one read. The offset table is kept; only the data is decoded anew, and
// GetNextObj skips from the first object to the chosen one.
void ObjStmParser::Restart(UInt32 i) {
  m_operand_stack.Clear();
  m_stream.AttachFilter(nullptr);
  m_data.reset();
  m_data = m_obj_stm.GetDecodedStream();
  m_stream.AttachFilter(m_data.get());
  if (m_first > 0) SkipTo(static_cast<UInt64>(m_first));
  m_cursor = 2 * i;
}

void ObjStmParser::XRefResize(SDFDocImpl& doc, UInt32 obj_num) {
  // The table only grows here. With size 10, number 12 reserves room for 1036 entries and sets the
  // size to 13.
  if (obj_num < doc.GetXRef().size()) return;
  if (!(obj_num < kMaxGrowObjNum))
    throw Common::Exception("obj_num<1048576", __LINE__, __FILE__, "XRefResize", "Bad obj num");
  doc.GetXRef().Reserve(UInt64{obj_num} + 1024);
  doc.GetXRef().Resize(UInt64{obj_num} + 1);
}

bool ObjStmParser::ContainerOperator(const char* token) {
  const UInt32 stack_size = m_operand_stack.size();
  // Accepts just "R" with two operands of the current container before it, neither of them already
  // a reference. Anything else is reported and answered with false.
  if (std::strcmp(token, "R") != 0 || ContainerOperandCount() < 2 ||
      (m_operand_stack.EntryAt(stack_size - 1).m_type == OperandStack::eObject &&
       m_operand_stack.EntryAt(stack_size - 1).obj->IsIndirect()) ||
      (m_operand_stack.EntryAt(stack_size - 2).m_type == OperandStack::eObject &&
       m_operand_stack.EntryAt(stack_size - 2).obj->IsIndirect())) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, __func__, "Bad ObjStm");
    return false;
  }
  Int32 num = -1;
  const bool in_range = m_operand_stack.GetReferenceAt(stack_size - 2, num);
  // The generation is read while both operands are still on the stack. For "12 0 R", 12 is one
  // below the top and 0 is on top.
  const Int32 gen = in_range ? m_operand_stack.GetNonNegativeIntAt(stack_size - 1) : 0;
  m_operand_stack.Pop();
  m_operand_stack.Pop();
  if (!in_range || num < 0) {
    // An unusable object number still leaves one value in place of the two operands, so the
    // surrounding array or dictionary keeps its shape.
    m_operand_stack.PushNull();
    return true;
  }
  const UInt32 n = static_cast<UInt32>(num);
  // A reference beyond what the table may grow to reads as the missing
  // object rather than failing the object that holds it.
  if (m_create_missing && n < kMaxGrowObjNum) {
    XRefResize(*mp_doc, n);
    Indirect** slot = mp_doc->GetXRef().GetEntry(n);
    // Only an empty slot gets a new entry; one that exists is never replaced by a mere reference
    // to it.
    if (!*slot) *slot = mp_doc->NewEntry(n, static_cast<UInt16>(gen), ~UInt64(0), Indirect::e_in_use, true);
  }
  m_operand_stack.PushObj(mp_doc->GetObj(n));
  return true;
}

}  // namespace SDF
}  // namespace zel
