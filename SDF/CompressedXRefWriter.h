// Writes the object table, or a range of it, as a cross-reference stream
// object: one row per object number (kind, offset word, second number) of
// the smallest widths that hold the largest values, PNG-Up predicted and
// Flate compressed, with the trailer's Info, ID, Root and Encrypt copied
// into the stream dictionary. Saving writes its cross-reference streams
// through it.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {
class FilterWriter;
}
namespace SDF {

class Indirect;
class SDFDocImpl;

// The byte width of the offset field for offsets up to `max` (the all-ones
// value of each width stays unused), and of the second field for values up
// to `max` (0 when every value is 0).
UInt32 XRefOffsetWidth(UInt64 max);
UInt32 XRefSecondWidth(UInt32 max);

// Full or incremental form. The caller made `xref_stream` (an indirect
// stream of the document), computed the largest offset and second number
// over the entries written and made sure every slot from `first` to
// `last` holds an entry. `position` is where the stream object starts in
// the output; `prev` the previous section's offset (0 for none).
void WriteCompressedXRefImpl(SDFDocImpl& doc, Filters::FilterWriter& out, bool incremental, UInt32 first,
                             UInt32 last, UInt64 max_offset, UInt32 max_second, UInt64 position, UInt64 prev,
                             Indirect& xref_stream);
// Linearized form: always a full range, field 3 one byte wide.
void WriteCompressedXRefImpl(SDFDocImpl& doc, Filters::FilterWriter& out, UInt32 first, UInt32 last,
                             UInt64 max_offset, UInt64 position, UInt64 prev, Indirect& xref_stream);

}  // namespace SDF
}  // namespace zel
