/*
 * Pushes each number together with its token text, and picks single objects out of object streams.
 * The document-level parser hands object streams to the second class, so numbers inside them keep
 * their text too.
 */
#include "SDF/KeepOriginalStringObjParser.h"

#include "Common/Exception.h"
#include "SDF/Objects.h"

namespace zel {
namespace SDF {

namespace {
void PushKeepingText(Parser& parser, double value) {
  ObjPtr number(new OriginalStringNumber(value, StringRef(parser.Token(), parser.TokenLength())));
  // Release comes after the push, so `number` still owns the object if PushObj throws.
  parser.GetOperandStack().PushObj(number.get());
  number.release();
}
}  // namespace

void KeepOriginalStringObjParser::PushNumber(double value) { PushKeepingText(*this, value); }
void KeepOriginalStringObjStmParser::PushNumber(double value) { PushKeepingText(*this, value); }

void KeepOriginalStringObjParser::LoadCompressedObject(Indirect& indirect_obj, Indirect& obj_stm) {
  KeepOriginalStringObjStmParser p(obj_stm, GetDocImpl(), false);
  const UInt32 n = indirect_obj.GetObjNum();
  while (p.GetCursor() < p.GetPairCount()) {
    if (p.GetObjNumAt(p.GetCursor()) != n) {
      p.SkipPair();
      continue;
    }
    ObjPtr obj(p.GetNextObj());
    if (!obj) {
      // The object would start inside what was already read.
      indirect_obj.SetEntryKind(Indirect::e_free);
      p.SkipPair();
      continue;
    }
    indirect_obj.SetRefObj(obj.release());
    return;
  }
  // Reached when the pairs run out, also after a matching pair gave no object and the entry was
  // marked free.
  throw Common::Exception("false", __LINE__, "SDF/KeepOriginalStringObjParser", "LoadCompressedObject",
                          "Could not locate expected object in object stream");
}

}  // namespace SDF
}  // namespace zel
