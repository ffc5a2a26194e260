// Helpers of the annotation merge and the form scripts: stable names for
// annotations without NM, name and value comparisons, rich-text
// equivalence and the length of an action's Next chain.
#pragma once

#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

// "%08x%08x-%08x%08x" from the document's file identifier (mode 1: the
// default words alone) and the annotation's object number.
std::string GenerateName(SDF::Obj* annot, Int32 mode);
bool CompareAnnotNames(SDF::Obj* existing, SDF::Obj* imported);
bool EntriesAgree(SDF::Obj* a, SDF::Obj* b, const char* key);
bool TextsEqualIgnoringWhitespace(const std::string& a, const std::string& b);
bool RichTextsEquivalent(const std::string& a, const std::string& b);
void CollapseEmptyElements(std::string& s);
// Next links followed from the action; a chain that comes back ends there.
UInt32 CountNextActions(SDF::Obj* action);

}  // namespace PDF
}  // namespace zel
