/*
 * Implements the null object, written as the keyword null and hashed by its type alone.
 */
#include "SDF/Null.h"

#include "Filters/FilterWriter.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace zel {
namespace SDF {

Null* Null::Create() { return new Null(false); }
void Null::Accept(ObjVisitor& visitor) { visitor.VisitNull(*this); }
// A clone is unshared even when made from the shared null.
Obj* Null::Clone() const { return new Null(false); }
void Null::Write(Filters::FilterWriter& writer, WriteContext*) { writer.WriteString("null"); }
void Null::HashFeed(ObjHasher& hasher) { hasher.FeedUInt32(e_null); }

}  // namespace SDF
}  // namespace zel
