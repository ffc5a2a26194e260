// Conversions of XFDF attribute texts into PDF values: list splitting,
// annotation and field flags, the font of a default-appearance string, the
// signature-field lock, action entries and integer attributes. Attribute
// lists are the parser's form: name and value texts in pairs, ended by a
// null name.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace FDF {

// The pieces between separators, in order: two separators in a row give an
// empty piece, a separator at the very end no empty last piece, an empty
// text no pieces.
std::vector<std::string> SplitText(const std::string& text, char separator);

// `flags` with the bit of every space-separated field-flag name set
// ("ReadOnly" bit 1 ... "CommitOnSelChange" bit 27); unknown names add
// nothing.
UInt32 ParseFieldFlags(const std::string& text, UInt32 flags);

// /F of the annotation from space-separated flag names, starting at 4
// (print): "NoPrint" clears it, the others set their bit.
void SetAnnotFlags(SDF::Obj* annot, const std::string& text);

// The font resource name of a default-appearance string (the text after its
// first "/" up to the size before the first "Tf" that is not its first
// word), with the size read into `size`; empty, the size untouched, when
// the object is no string or has no such "Tf".
std::string GetDAFont(SDF::Obj* da, double& size);

// The field's /Lock dictionary (made when missing) from the attributes
// "type", "action", "fields" (split at commas) and "permission".
void SetLock(SDF::Obj* field, const char* const* attributes);

// Entries of an action dictionary from the attributes "Hide", "Fields" (the
// hidden fields' /T for a Hide action, else /Fields, which an empty list
// leaves out), "URL" and "Flags".
void SetActionEntries(SDF::Obj* action, const char* const* attributes, const std::string& action_type);

// A signed decimal integer as the standard conversion reads it (leading
// white space, trailing text ignored) into `target`; no digits or a value
// beyond 32 bits leave it as it was.
void ParseIntAttribute(Int32& target, const std::string& text);

}  // namespace FDF
}  // namespace zel
