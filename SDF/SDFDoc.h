// The public handle of a low-level document: a reference-counted owner of
// its SDFDocImpl, with the trailer, the catalog and the creation of new
// indirect objects.
#pragma once

#include <memory>

#include "Common/RefCountedObject.h"
#include "SDF/Obj.h"

namespace zel {
namespace SDF {

class SDFDocImpl;

class SDFDoc : public RefCountedObject {
 public:
  // A new, empty document: entry 0 holds the trailer (free, generation
  // 65535), entry 1 the document information dictionary.
  SDFDoc();
  ~SDFDoc() override;
  SDFDoc(const SDFDoc&) = delete;
  SDFDoc& operator=(const SDFDoc&) = delete;

  virtual const char* GetClassName() const { return "SDFDoc"; }
  const char* RefCountedClassName() const noexcept override { return "SDFDoc"; }

  SDFDocImpl& GetImpl() const noexcept { return *mp_impl; }
  // The trailer holder (table entry 0).
  Indirect* GetTrailer() const;
  // The entry in main slot n, or null beyond the table (never the
  // missing-object reference).
  Indirect* FindEntry(UInt32 obj_num) const;
  // Shortcuts over the implementation's table.
  Indirect* GetObj(UInt32 obj_num) const;
  Indirect* AddObj(Obj* obj);
  void FreeObj(Indirect* entry);

  Indirect* CreateIndirectArray(UInt32 capacity = 0);
  Indirect* CreateIndirectDict();
  Indirect* CreateIndirectName(const char* text);
  Indirect* CreateIndirectString(const Byte* bytes, UInt32 length);

 protected:
  std::unique_ptr<SDFDocImpl> mp_impl;
  Obj* mp_replacement_font = nullptr;
};

}  // namespace SDF
}  // namespace zel
