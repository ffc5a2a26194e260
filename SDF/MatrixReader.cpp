/*
 * Turns PDF number arrays into matrices, directly or through a dictionary entry.
 */
#include "SDF/MatrixReader.h"

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace SDF {

bool ReadMatrix(const Obj* array, Common::Matrix2D& out) {
  if (!array || !array->IsArray() || array->Size() < 6) return false;
  double v[6];
  for (UInt32 i = 0; i < 6; ++i) {
    const Obj* item = array->GetAt(i);
    v[i] = item && item->IsNumber() ? item->GetNumber() : 0;
  }
  out = Common::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
  return true;
}

Common::Matrix2D ReadMatrixEntry(Obj* dict, const char* key) {
  Common::Matrix2D m;
  // The result can be ignored: on failure ReadMatrix leaves `m` untouched, so the
  // default-constructed identity is returned.
  if (dict && (dict->IsDict() || dict->IsStream())) ReadMatrix(dict->FindObj(key), m);
  return m;
}

}  // namespace SDF
}  // namespace zel
