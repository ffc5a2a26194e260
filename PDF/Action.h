// An action: an action dictionary whose /S names its type, or a bare
// destination (array, name or string), which counts as a go-to action.
#pragma once

#include "Common/BasicTypes.h"
#include "PDF/Destination.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Action {
 public:
  enum Type : Int32 {
    e_GoTo = 0,
    e_GoToR,
    e_GoToE,
    e_Launch,
    e_Thread,
    e_URI,
    e_Sound,
    e_Movie,
    e_Hide,
    e_Named,
    e_SubmitForm,
    e_ResetForm,
    e_ImportData,
    e_JavaScript,
    e_SetOCGState,
    e_Rendition,
    e_Trans,
    e_GoTo3DView,
    e_RichMediaExecute,
    e_GoToDp,
    e_Unknown
  };

  Action() noexcept = default;
  explicit Action(SDF::Obj* action) noexcept : mp_obj(action) {}

  SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
  bool IsValid() const;
  // The follow-up action(s) of an action dictionary: its Next entry as
  // stored (one action or an array of them); null otherwise.
  SDF::Obj* GetNext() const;
  // Throws "Invalid Action" for a null action.
  Int32 GetType() const;
  // The destination of a go-to action (GoTo, GoToR, GoToE) or of a bare
  // destination, resolved through the document's named destinations.
  Destination GetDest() const;

  // A new go-to action for a destination (see the .cpp for the forms).
  static Action CreateGoto(const Destination& dest);
  // A new /URI action in `doc`.
  static Action CreateURI(SDF::SDFDoc& doc, const char* uri);

  SDF::Obj* mp_obj = nullptr;
};

Int32 IMPL_ZEL_ActionGetType(const Action& action);
// The value of an action type name (unknown names give e_Unknown).
Int32 GetActionTypeFromName(const char* name);
const char* GetActionTypeName(Int32 type);

}  // namespace PDF
}  // namespace zel
