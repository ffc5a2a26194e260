// Reads an object stream (/Type /ObjStm): a header of N pairs (object
// number, offset from /First), then the objects in PDF syntax. The stream
// is read forward once; Restart fetches the decoded data again for an
// object whose offset points backwards.
#pragma once

#include <vector>

#include "Filters/Filter.h"
#include "SDF/Parser.h"

namespace zel {
namespace SDF {

class Indirect;

class ObjStmParser : public Parser {
 public:
  // Reads the header. create_missing: references to numbers without a
  // table entry make placeholder entries (rebuilding).
  ObjStmParser(Indirect& obj_stm, SDFDocImpl* doc, bool create_missing);
  ~ObjStmParser() override;

  bool ContainerOperator(const char* token) override;
  void DecryptString(std::vector<Byte>&) override {}

  // The object of the pair at the cursor, owned by the caller, and the
  // cursor moves on; null (cursor unmoved) when it starts before what was
  // already read.
  Obj* GetNextObj();
  // Fetches the decoded data again and puts the cursor on pair i.
  void Restart(UInt32 i);

  Int64 GetN() const noexcept { return m_n; }
  Int64 GetFirst() const noexcept { return m_first; }
  // Number of header pairs read.
  UInt32 GetPairCount() const noexcept { return static_cast<UInt32>(m_offsets.size() / 2); }
  // Index of the pair at the cursor; GetPairCount() at the end. A pair
  // whose object starts behind the reading position stays at the cursor.
  UInt32 GetCursor() const noexcept { return m_cursor / 2; }
  UInt32 GetObjNumAt(UInt32 pair) const { return m_offsets[2 * pair]; }
  UInt32 GetOffsetAt(UInt32 pair) const { return m_offsets[2 * pair + 1]; }
  // Moves the cursor past the pair at it without reading its object.
  void SkipPair() { m_cursor += 2; }
  // Bytes of decoded data consumed so far.
  UInt64 Consumed() { return m_stream.Count(); }

  // Passes over the data from its start that one load may make for objects
  // behind the reading position. Each costs a full decode; real streams
  // list their objects in order and need none, while a hostile one could
  // otherwise ask for one per object.
  static constexpr UInt32 kMaxRestarts = 16;
  // Object numbers up to which the table grows for an object stream; a
  // larger number fails to grow it.
  static constexpr UInt32 kMaxGrowObjNum = 1048576;
  // Grows the document table for an object number of an object stream.
  static void XRefResize(SDFDocImpl& doc, UInt32 obj_num);

 private:
  void SkipTo(UInt64 pos);

  std::vector<UInt32> m_offsets;
  Int64 m_n = 0;
  Int64 m_first = 0;
  UInt32 m_cursor = 0;  // index into m_offsets of the pair's object number
  Indirect& m_obj_stm;
  Filters::Filter::Ptr m_data;
};

}  // namespace SDF
}  // namespace zel
