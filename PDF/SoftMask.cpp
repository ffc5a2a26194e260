/*
 * Reads a soft-mask dictionary into borrowed pointers once, in the constructor, and answers later
 * queries by looking entries up in them. Queries on the group or subtype work from those pointers
 * alone, while the transfer function, backdrop and matte need mp_dict, which is set last, after
 * the checks pass.
 */
#include "PDF/SoftMask.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/AnnotShared.h"
#include "PDF/FormXObj.h"

#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {
// A missing or non-numeric entry counts as 0: the matte [0.5 null 1] becomes 0.5, 0, 1.
double Num(SDF::Obj* o) { return o && o->IsNumber() ? o->GetNumber() : 0.0; }
}  // namespace

SoftMask::SoftMask(SDF::Obj* mask_dict) {
  if (!mask_dict || mask_dict->IsFree() || !mask_dict->IsDict()) return;
  mp_subtype = mask_dict->FindObj("S");
  mp_group = mask_dict->FindObj("G");
  mp_group_attrs = mp_group && (mp_group->IsDict() || mp_group->IsStream()) ? mp_group->FindObj("Group") : nullptr;
  // A failed check leaves mp_dict null but keeps the pointers found so far, so IsAlpha or
  // GetGroupBBox can still answer when IsValid is false.
  if (mp_subtype && mp_subtype->IsName() && mp_group && mp_group->IsStream() && mp_group_attrs &&
      mp_group_attrs->IsDict())
    mp_dict = mask_dict;
}

ColorSpace SoftMask::GetGroupColorSpace() const {
  SDF::Obj* cs = mp_group_attrs ? mp_group_attrs->FindObj("CS") : nullptr;
  return cs ? ColorSpace(cs) : ColorSpace();
}

bool SoftMask::GetGroupBBox(Common::Rect& box) const {
  SDF::Obj* bb = mp_group ? mp_group->FindObj("BBox") : nullptr;
  // More than four entries are accepted and the rest ignored; fewer reset `box` and return false.
  if (!bb || !bb->IsArray() || bb->Size() < 4) {
    box = Common::Rect();
    return false;
  }
  box = Common::Rect(Num(bb->GetAt(0)), Num(bb->GetAt(1)), Num(bb->GetAt(2)), Num(bb->GetAt(3)));
  return true;
}

Common::Matrix2D SoftMask::GetGroupMatrix() const { return SDF::ReadMatrixEntry(mp_group); }

SDF::Obj* SoftMask::GetTransferFunction() const { return mp_dict ? mp_dict->FindObj("TR") : nullptr; }

bool SoftMask::IsAlpha() const {
  return mp_subtype && mp_subtype->IsName() && !std::strcmp(mp_subtype->GetName(), "Alpha");
}

bool SoftMask::GetBackdropColor(ColorPt& color) const {
  SDF::Obj* bc = mp_dict ? mp_dict->FindObj("BC") : nullptr;
  if (!bc || !bc->IsArray()) return false;
  const ColorSpace cs = GetGroupColorSpace();  // "NULL ColorSpace" without one
  return ReadColorFromArray(bc, &cs, color);
}

bool SoftMask::GetMatte(std::vector<double>& matte) const {
  SDF::Obj* m = mp_dict ? mp_dict->FindObj("Matte") : nullptr;
  // `matte` keeps its old contents on failure.
  if (!m || !m->IsArray()) return false;
  matte.clear();
  for (UInt32 i = 0; i < m->Size(); ++i) matte.push_back(Num(m->GetAt(i)));
  return true;
}

}  // namespace PDF
}  // namespace zel
