/*
 * Turns PDF action objects into types and destinations, and builds new go-to and URI actions. A
 * stored action is either a dictionary, told by its S name, or a bare destination, which counts as
 * GoTo; GetType and GetDest both branch on that. Type names go through one shared mapper, filled
 * on first use. The two Create methods make an indirect dictionary in a document and wrap it in an
 * Action.
 */
#include "PDF/Action.h"

#include <iterator>
#include <mutex>

#include "Common/Exception.h"
#include "Common/SimpleEnumMapper.h"
#include "Common/StringRef.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

// The /S names in the order of Action::Type.
constexpr const char* kActionNames[] = {"GoTo",      "GoToR",        "GoToE",     "Launch",     "Thread",
                                        "URI",       "Sound",        "Movie",     "Hide",       "Named",
                                        "SubmitForm", "ResetForm",   "ImportData", "JavaScript", "SetOCGState",
                                        "Rendition", "Trans",        "GoTo3DView", "RichMediaExecute",
                                        "GoToDp",    "Unknown"};

SimpleEnumMapper g_action_types;
std::once_flag g_action_types_once;

const SimpleEnumMapper& ActionTypes() {
  // Several threads may ask for a type first; call_once lets one fill the mapper while the others
  // wait.
  std::call_once(g_action_types_once, [] {
    g_action_types.InitWithNames(kActionNames, static_cast<Int32>(std::size(kActionNames)));
  });
  return g_action_types;
}

}  // namespace

Int32 GetActionTypeFromName(const char* name) { return ActionTypes().GetType(name); }

const char* GetActionTypeName(Int32 type) { return ActionTypes().GetName(type); }

bool Action::IsValid() const { return mp_obj && !mp_obj->IsFree(); }

SDF::Obj* Action::GetNext() const {
  if (!IsValid()) return nullptr;
  SDF::Obj* dict = mp_obj->Resolve();
  if (!dict || !dict->IsDict()) return nullptr;
  SDF::Obj* next = dict->FindObj("Next");
  // A freed Next entry counts as missing.
  return next && !next->IsFree() ? next : nullptr;
}

Int32 IMPL_ZEL_ActionGetType(const Action& action) {
  SDF::Obj* mp_obj = action.mp_obj;
  ZEL_VERIFY(mp_obj, "Invalid Action");
  if (mp_obj->IsDict()) {
    SDF::Obj* s = mp_obj->FindObj("S");
    // A dictionary without S is e_Unknown, not an error; only a null action fails.
    if (!s) return Action::e_Unknown;
    return GetActionTypeFromName(s->GetName());
  }
  ZEL_SOFT_ASSERT(mp_obj->IsArray() || mp_obj->IsName() || mp_obj->IsString(), "Bad Action");
  return Action::e_GoTo;
}

Int32 Action::GetType() const { return IMPL_ZEL_ActionGetType(*this); }

Destination Action::GetDest() const {
  if (!mp_obj) return Destination();
  SDF::SDFDoc* doc = mp_obj->GetDoc();
  if (mp_obj->IsDict()) {
    const Int32 type = GetType();
    // Other types may lack a destination altogether, so they give an empty Destination before D is
    // looked up.
    if (type != e_GoTo && type != e_GoToR && type != e_GoToE) return Destination();
    SDF::Obj* d = mp_obj->FindObj("D");
    return Destination(d ? ResolveNamedDestination(doc, d) : nullptr);
  }
  return Destination(ResolveNamedDestination(doc, mp_obj));
}

Action Action::CreateGoto(const Destination& dest) {
  SDF::Obj* obj = dest.mp_obj;
  // A named destination stays a name: D receives a copy of the string or name, resolved first so
  // that no reference is cloned. Other destinations go in as their explicit array below.
  if (obj && (obj->IsString() || obj->IsName())) {
    SDF::SDFDoc* doc = obj->GetDoc();
    ZEL_VERIFY(doc != nullptr, "The Destination is not valid");
    SDF::Obj* action = doc->CreateIndirectDict();
    action->PutNew<SDF::Name>("S", "GoTo");
    action->Put("D", obj->Resolve()->Clone());
    return Action(action);
  }
  SDF::Obj* arr = IMPL_ZEL_DestinationGetExplicitDestObj(dest);
  SDF::SDFDoc* doc = arr->GetDoc();
  ZEL_VERIFY(doc != nullptr, "The Destination is not valid");
  SDF::Obj* action = doc->CreateIndirectDict();
  action->PutNew<SDF::Name>("S", "GoTo");
  // An indirect array is referred to; a direct one is copied.
  action->Put("D", arr->IsIndirect() ? arr : arr->Clone());
  return Action(action);
}

Action Action::CreateURI(SDF::SDFDoc& doc, const char* uri) {
  SDF::Obj* action = doc.CreateIndirectDict();
  action->PutNew<SDF::Name>("S", "URI");
  action->PutNew<SDF::Str>("URI", StringRef(uri));
  return Action(action);
}

}  // namespace PDF
}  // namespace zel
