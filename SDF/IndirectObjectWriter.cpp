/*
 * Frames one object's value between its header and trailer, with a carriage return after each
 * part.
 */
#include "SDF/IndirectObjectWriter.h"

#include "Filters/FilterWriter.h"
#include "SDF/Obj.h"

namespace zel {
namespace SDF {

void WriteIndirectObject(Filters::FilterWriter& writer, Obj* indirect) {
  writer.WriteULong(indirect->GetObjNum());
  writer.WriteUChar(' ');
  writer.WriteULong(indirect->GetGenNum());
  writer.WriteString(" obj");
  writer.WriteUChar(13);
  Obj* value = indirect->IsLoaded() ? indirect->Resolve(false) : nullptr;
  // An entry that resolves to itself has no value of its own to print, so it is written as null.
  if (value != nullptr && value != indirect)
    value->Write(writer, nullptr);
  else
    writer.WriteString("null");
  writer.WriteUChar(13);
  writer.WriteString("endobj");
  writer.WriteUChar(13);
}

}  // namespace SDF
}  // namespace zel
