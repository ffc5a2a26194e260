/*
 * Keeps a boolean as 0 or 1, writes it as a keyword and hashes it as its type followed by that
 * number.
 */
#include "SDF/Bool.h"

#include "Filters/FilterWriter.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace zel {
namespace SDF {

void Bool::Accept(ObjVisitor& visitor) { visitor.VisitBool(*this); }
Obj* Bool::Clone() const { return new Bool(m_value != 0); }
void Bool::Write(Filters::FilterWriter& writer, WriteContext*) { writer.WriteString(m_value ? "true" : "false"); }

void Bool::SetBool(bool value) {
  if ((m_value != 0) == value) return;
  // Runs before the store, so a throw here leaves the old value.
  SetDirty(true, nullptr);
  m_value = value ? 1 : 0;
}

void Bool::HashFeed(ObjHasher& hasher) {
  hasher.FeedUInt32(e_bool);
  hasher.FeedUInt32(m_value);
}

}  // namespace SDF
}  // namespace zel
