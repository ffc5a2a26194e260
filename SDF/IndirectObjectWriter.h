// The text of one indirect object as saving writes it: "num gen obj", CR,
// the value in PDF syntax, CR, "endobj", CR. Saving writes its
// cross-reference stream objects (full, incremental and linearized)
// through it.
#pragma once

namespace zel {
namespace Filters {
class FilterWriter;
}
namespace SDF {

class Obj;

// `indirect` is a table entry; its value is written when it is in memory,
// else "null" (the value is not loaded for this). Values are written
// without a write context: no encryption, no renumbering.
void WriteIndirectObject(Filters::FilterWriter& writer, Obj* indirect);

}  // namespace SDF
}  // namespace zel
