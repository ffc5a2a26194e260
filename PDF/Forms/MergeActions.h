// Action helpers of the annotation merge and of the form's script view:
// whether a trigger applies to a dictionary, the tests that compare the
// field lists, flags and files of hide, reset and submit actions, go-to
// destinations, the repair of imported link destinations whose page came as
// a number, and the JavaScript of a field's four value triggers written into
// a key/value serializer. Action chains are walked with a visited set.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/UString.h"

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {
class Field;
class Page;

// C, K, V and F need a field (T); every other trigger an annotation (Subtype).
bool IsTriggerInapplicable(SDF::Obj* dict, const char* trigger);
// A valid field's full name, a string's text, else empty.
UString FieldNameOf(SDF::Obj* obj);
bool FieldListsAgree(SDF::Obj* existing, SDF::Obj* imported);
bool ResetFormActionsAgree(SDF::Obj* a, SDF::Obj* b);
bool SubmitFormActionsAgree(SDF::Obj* a, SDF::Obj* b);
bool HideActionsAgree(SDF::Obj* a, SDF::Obj* b);
// The entry tests the merge's comparisons share. Strings agree by text,
// tolerant of XML escaping and lone carriage returns (a CR LF stays apart
// from a LF); other objects deeply. File names agree by that test when both
// are present, else when the one present is an empty value. Flags agree
// deeply, or when the one present is a number whose whole part is 0.
bool StringsAgree(SDF::Obj* a, SDF::Obj* b);
bool FileNamesAgree(SDF::Obj* a, SDF::Obj* b);
bool FlagsAgree(SDF::Obj* a, SDF::Obj* b);
bool BooleansAgree(SDF::Obj* a, SDF::Obj* b);

// A destination given directly, or D of a go-to action resolved through the
// document's named destinations; null for other actions.
SDF::Obj* GetGoToDestination(SDF::SDFDoc* doc, SDF::Obj* action);
// The view a go-to action (or a destination given directly) shows of
// `page`, in page space: left and top start from the caller's values in the
// upright view and right and bottom from the view's far corner, all mapped
// into page space; then the destination's fit type sets what it names (XYZ
// left, top and zoom, 0 without one; FitH and FitBH top; FitV and FitBV
// left; FitR left, bottom, right, top). Entries that are no numbers keep
// the value. Without a destination only the mapping happens.
void GetGoToView(SDF::SDFDoc* doc, SDF::Obj* action, const Page& page, double& left, double& top, double& right,
                 double& bottom, double& zoom);
// A link whose go-to destination names its page by index gets the page.
void FixLinkDestinationPage(SDF::SDFDoc& doc, SDF::Obj* annot);
// "actions": {"C": [...], "V": [...], "K": [...], "F": [...]} with one
// {"name": "JavaScript", "javascript": text} per script of each chain.
void WriteFieldActions(Common::KeyValueSerializerBase& out, const Field& field);
// The script text of a JavaScript entry: a string, or a stream's data
// (capped; a longer script is cut).
UString GetJavaScriptText(SDF::Obj* js);

// Bytes of a script stream read at most.
inline constexpr UInt32 kMaxScriptBytes = 4u << 20;

}  // namespace PDF
}  // namespace zel
