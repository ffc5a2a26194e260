// Comparison of the actions of an existing annotation or widget with
// imported ones: actions the import cannot carry are passed over, supported
// ones compared type by type within 0.006, chains followed through Next
// with a visited set and a depth cap so that a looping chain ends.
#pragma once

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

bool IsUnsupportedActionType(SDF::SDFDoc* doc, SDF::Obj* action);
bool CompareActions(SDF::SDFDoc* doc, SDF::Obj* existing, SDF::Obj* imported, bool follow_next);
// Entry comparators on whole dictionaries (existing, imported).
bool CompareLinkDest(SDF::Obj* a, SDF::Obj* b);
bool CompareLinkAction(SDF::Obj* a, SDF::Obj* b);
bool CompareWidgetAction(SDF::Obj* a, SDF::Obj* b);
bool CompareWidgetAdditionalActions(SDF::Obj* a, SDF::Obj* b);

// Next links followed at most by one comparison.
inline constexpr int kMaxActionChain = 256;

}  // namespace PDF
}  // namespace zel
