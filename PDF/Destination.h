// A destination: a page and a view of it. The object is an explicit
// destination array [page /Fit ...] or a dictionary whose /D holds one; a
// name or a string names a destination of the document's /Dests.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Page;

class Destination {
 public:
  Destination() noexcept = default;
  explicit Destination(SDF::Obj* dest) noexcept : mp_obj(dest) {}

  SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
  // The explicit destination array; throws "The Destination is not valid"
  // for a null destination.
  SDF::Obj* GetExplicitDestObj() const;
  bool IsValid() const;
  // Makes element 0 of the explicit array refer to the page.
  void SetPage(const Page& page);
  // A new indirect [page /XYZ left top zoom] in the page's document.
  static Destination CreateXYZ(const Page& page, double left, double top, double zoom);

  SDF::Obj* mp_obj = nullptr;
};

SDF::Obj* IMPL_ZEL_DestinationGetExplicitDestObj(const Destination& dest);
// The library exception met while testing is reported and answers false.
bool IMPL_ZEL_DestinationIsValid(SDF::Obj* dest);
void IMPL_ZEL_DestinationSetPage(Destination& dest, SDF::Obj* page);
Destination IMPL_ZEL_DestinationCreateXYZ(SDF::Obj* page, double left, double top, double zoom);

// The destination an action object refers to, with named destinations
// looked up in the document: an array or dictionary, or null.
SDF::Obj* ResolveNamedDestination(SDF::SDFDoc* doc, SDF::Obj* dest);
// The value of a string key in a name tree, or null (also for a damaged
// tree: odd leaf arrays, keys that are not strings).
SDF::Obj* FindInNameTree(SDF::Obj* tree, const char* key, UInt32 key_length);

}  // namespace PDF
}  // namespace zel
