// A scope guard over an object's marks: at its end the object loses its
// visit mark and its changed-since-save bit, unless the owner asked to keep
// them, so that a walk that throws half-way leaves no stale marks behind.
#pragma once

#include "SDF/Indirect.h"
#include "SDF/Obj.h"

namespace zel {
namespace SDF {

class ObjMarkGuard {
 public:
  explicit ObjMarkGuard(Obj* obj, bool keep_mark = false, bool keep_changed = false) noexcept
      : mp_obj(obj), m_keep_mark(keep_mark), m_keep_changed(keep_changed) {}
  ~ObjMarkGuard() {
    if (!mp_obj) return;
    if (!m_keep_mark) mp_obj->SetMark(false);
    if (!m_keep_changed && mp_obj->IsIndirect()) static_cast<Indirect*>(mp_obj)->ClearChanged();
  }
  ObjMarkGuard(const ObjMarkGuard&) = delete;
  ObjMarkGuard& operator=(const ObjMarkGuard&) = delete;

  void KeepMark(bool keep = true) noexcept { m_keep_mark = keep; }
  void KeepChanged(bool keep = true) noexcept { m_keep_changed = keep; }

 private:
  Obj* mp_obj;
  bool m_keep_mark;
  bool m_keep_changed;
};

}  // namespace SDF
}  // namespace zel
