// Private helpers of the parsing side of SDF/: the object kinds the parsers
// build, the document they fill, and the recording of conformance findings.
#pragma once

#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Conformance.h"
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

// Records a conformance finding when the document's level lies in the
// window; recording never changes a result.
inline void RecordFinding(SDFDocImpl* doc, Finding finding, LevelWindow levels) {
  if (!doc) return;
  if (levels.Contains(doc->GetParseState().conformance_level)) doc->GetParseState().findings.MarkOrInsert(FindingCode(finding));
}

// The same for a finding about one object, whose number is listed with it.
inline void RecordObjectFinding(SDFDocImpl* doc, Finding finding, LevelWindow levels, UInt32 obj_num) {
  if (!doc || !levels.Contains(doc->GetParseState().conformance_level)) return;
  Common::IntKeyedRegistry& findings = doc->GetParseState().findings;
  findings.MarkOrInsert(FindingCode(finding));
  findings.Find(FindingCode(finding))->first.insert(obj_num);
}

// The document implementation an object belongs to, or null.
inline SDFDocImpl* DocImplOf(Obj* obj) {
  Indirect* owner = obj ? obj->GetOwnerIndirect() : nullptr;
  return owner ? owner->GetDocImpl() : nullptr;
}

}  // namespace SDF
}  // namespace zel
