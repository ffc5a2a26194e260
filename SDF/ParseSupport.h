// Private helpers of the parsing side of SDF/: the object kinds the parsers
// build, the document they fill, and the recording of conformance findings.
#pragma once

#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"
#include "SDF/Str.h"
#include "SDF/Stream.h"

namespace zel {
namespace SDF {

// Records a conformance finding when the document's level lies in
// [min_level, max_level]; recording never changes a result.
inline void RecordFinding(SDFDocImpl* doc, Int32 code, Int32 min_level, Int32 max_level) {
  if (!doc) return;
  const Int32 level = doc->m_parse.conformance_level;
  if (level >= min_level && level <= max_level) doc->m_parse.findings.insert(code);
}

// The document implementation an object belongs to, or null.
inline SDFDocImpl* DocImplOf(Obj* obj) {
  Indirect* owner = obj ? obj->GetOwnerIndirect() : nullptr;
  return owner ? owner->GetDocImpl() : nullptr;
}

}  // namespace SDF
}  // namespace zel
