// Writes a cross-reference stream object: rows of (kind, offset word,
// second number) in the smallest field widths that hold the largest values,
// PNG Up prediction and Flate compression, and the trailer keys a reader
// needs (Root, Info, ID, Encrypt).
#pragma once


#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {
class FilterWriter;
}
namespace SDF {

class Obj;

struct XRefRow {
  UInt32 num = 0;
  UInt32 kind = 0;     // 0 free, 1 in use, 2 in an object stream
  UInt64 field2 = 0;   // next free number, file offset or object-stream number
  UInt32 field3 = 0;   // generation or index in the object stream
};

struct XRefStreamSpec {
  // Rows in ascending number; runs of consecutive numbers make subsections.
  std::vector<XRefRow> rows;
  // The value of "Size": one more than the largest number of the file.
  UInt32 size = 0;
  // The offset of the previous section ("Prev"), or none.
  bool has_prev = false;
  UInt64 prev = 0;
  // Source of "Root", "Info", "ID" and "Encrypt"; may be null.
  Obj* trailer = nullptr;
  UInt32 obj_num = 0;
  UInt16 gen_num = 0;
};

// The byte width of the offset field for offsets up to `max` (the all-ones
// value of each width stays unused), and of the second field for values up
// to `max` (0 when every value is 0).
UInt32 XRefOffsetWidth(UInt64 max);
UInt32 XRefSecondWidth(UInt32 max);

// "<num> <gen> obj" CR, the stream, CR "endobj" CR.
void WriteXRefStreamObject(Filters::FilterWriter& writer, const XRefStreamSpec& spec);

}  // namespace SDF
}  // namespace zel
