/*
 * Reads a form XObject's box, matrix and transparency group from its dictionary on each call,
 * keeping no state but the borrowed pointer. The group getters share one lookup, so a null form
 * and a Group entry that is not a dictionary both read as a form without a group. The two box
 * readers differ in order: one attaches the rectangle before checking the array, the other after.
 */
#include "PDF/FormXObj.h"

#include <cstring>

#include "CMS/CMSBase.h"
#include "Common/Exception.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

SDF::Obj* FormXObj::Group() const {
  SDF::Obj* g = mp_form ? mp_form->FindObj("Group") : nullptr;
  return g && g->IsDict() ? g : nullptr;
}

bool FormXObj::GetBBox(Rect& box) const {
  SDF::Obj* bb = mp_form ? mp_form->FindObj("BBox") : nullptr;
  if (!bb) {
    box = Rect();
    return false;
  }
  box.Attach(bb);
  // The count is tested after the attach, so false here, unlike above, does not promise a zero
  // box.
  return bb->IsArray() && bb->Size() == 4;
}

bool FormXObj::ReadBBox(Rect& box) const {
  SDF::Obj* bb = mp_form && (mp_form->IsDict() || mp_form->IsStream()) ? mp_form->FindObj("BBox") : nullptr;
  bool usable = bb && bb->IsArray() && bb->Size() >= 4;
  for (UInt32 i = 0; usable && i < 4; ++i) {
    SDF::Obj* v = bb->GetAt(i);
    usable = v && v->IsNumber();
  }
  if (!usable) {
    box = Rect();
    return false;
  }
  box.Attach(bb);
  return true;
}

bool FormXObj::GetGroupAttributes(bool& isolated, bool& knockout) const {
  SDF::Obj* g = Group();
  if (!g) return false;
  SDF::Obj* s = g->FindObj("S");
  if (!s || !s->IsName() || std::strcmp(s->GetName(), "Transparency")) return false;
  // A missing or non-boolean entry keeps the caller's value, so callers set their defaults first.
  if (SDF::Obj* i = g->FindObj("I"); i && i->IsBool()) isolated = i->GetBool();
  if (SDF::Obj* k = g->FindObj("K"); k && k->IsBool()) knockout = k->GetBool();
  return true;
}

ColorSpace FormXObj::GetGroupColorSpace() const {
  SDF::Obj* g = Group();
  SDF::Obj* cs = g ? g->FindObj("CS") : nullptr;
  return cs ? ColorSpace(cs) : ColorSpace::CreateDeviceCMYK();
}

Int32 FormXObj::GetGroupColorKind(Int32 default_kind) const {
  SDF::Obj* g = Group();
  SDF::Obj* cs = g ? g->FindObj("CS") : nullptr;
  // Without a "CS" the default wins, although GetGroupColorSpace reports DeviceCMYK for the same
  // group.
  if (!cs || !CMS::GetColorManagement()) return default_kind;
  const ColorSpace::Type t = ColorSpace(cs).GetType();
  if (t == ColorSpace::e_device_rgb) return 4;
  if (t == ColorSpace::e_device_cmyk) return 5;
  return default_kind;
}

Common::Matrix2D FormXObj::GetMatrix() const { return SDF::ReadMatrixEntry(mp_form); }

}  // namespace PDF
}  // namespace zel
