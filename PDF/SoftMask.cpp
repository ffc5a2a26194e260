#include "PDF/SoftMask.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/FormXObj.h"

#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {
double Num(SDF::Obj* o) { return o && o->IsNumber() ? o->GetNumber() : 0.0; }
}  // namespace

SoftMask::SoftMask(SDF::Obj* mask_dict) {
  if (!mask_dict || mask_dict->IsFree() || !mask_dict->IsDict()) return;
  mp_subtype = mask_dict->FindObj("S");
  mp_group = mask_dict->FindObj("G");
  mp_group_attrs = mp_group && (mp_group->IsDict() || mp_group->IsStream()) ? mp_group->FindObj("Group") : nullptr;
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
  const Int32 n = GetGroupColorSpace().GetComponentNum();  // "NULL ColorSpace" without one
  const UInt32 len = bc->Size();
  ZEL_VERIFY(len <= static_cast<UInt32>(INT32_MAX), "Backdrop color array too long");
  const Int32 count = static_cast<Int32>(len);
  color.SetColorantNum(count);
  // Writes stay inside the point's storage: four inline slots or the heap count.
  const Int32 room = color.UsesHeap() ? color.GetHeapCount() : 4;
  if (n != count) {
    for (Int32 i = 0; i < std::min({n, count, room}); ++i) color.Set(i, 0.0);
    return true;
  }
  for (Int32 i = 0; i < std::min(count, room); ++i) {
    SDF::Obj* v = bc->GetAt(static_cast<UInt32>(i));
    color.Set(i, v ? v->GetNumber() : 0.0);
  }
  return true;
}

bool SoftMask::GetMatte(std::vector<double>& matte) const {
  SDF::Obj* m = mp_dict ? mp_dict->FindObj("Matte") : nullptr;
  if (!m || !m->IsArray()) return false;
  matte.clear();
  for (UInt32 i = 0; i < m->Size(); ++i) matte.push_back(Num(m->GetAt(i)));
  return true;
}

}  // namespace PDF
}  // namespace zel
