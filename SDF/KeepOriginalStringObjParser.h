// Parser variants that turn every number into an OriginalStringNumber
// carrying its token text, so a second read of an object tells how the
// file spelled each number.
#pragma once

#include "SDF/ObjParser.h"
#include "SDF/ObjStmParser.h"

namespace zel {
namespace SDF {

class KeepOriginalStringObjParser : public ObjParser {
 public:
  KeepOriginalStringObjParser(SDFDocImpl* doc, Filters::Filter* input) : ObjParser(doc, input) {
    KeepNumberText();
  }
  void PushNumber(double value) override;
  // Reads only the requested object out of the object stream and gives it
  // to `indirect_obj`; no other entry of the document is touched.
  void LoadCompressedObject(Indirect& indirect_obj, Indirect& obj_stm) override;
};

class KeepOriginalStringObjStmParser : public ObjStmParser {
 public:
  KeepOriginalStringObjStmParser(Indirect& obj_stm, SDFDocImpl* doc, bool create_missing)
      : ObjStmParser(obj_stm, doc, create_missing) {
    KeepNumberText();
  }
  void PushNumber(double value) override;
};

}  // namespace SDF
}  // namespace zel
