// Entry comparators for telling two versions of an annotation apart (the
// difference count of imported form data): flags, colours, strings and
// widget appearance characteristics. Absent entries are passed as null.
#pragma once

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

// The object behind a reference unless either is free; null otherwise.
SDF::Obj* LiveObj(SDF::Obj* obj);
// A dictionary's entry, both taken as LiveObj does.
SDF::Obj* LiveEntry(SDF::Obj* dict, const char* key);

// MK R when it is exactly 90, 180 or 270; else 0.
double GetMKRotation(SDF::Obj* widget);

// Deep equality within 0.006, else both taken as RGB (the second must hold
// three numbers; the first converts by its length) within 0.005.
bool ColorsEqual(SDF::Obj* first, SDF::Obj* second);
// As ColorsEqual; one side absent equals an empty array on the other.
bool OptionalColorsEqual(SDF::Obj* first, SDF::Obj* second);
// The entries `key` of two dictionaries; one absent equals an empty string.
bool StringEntriesEqual(SDF::Obj* first, SDF::Obj* second, const char* key);
// Rotation, border and background colours and the three captions; equal
// when either dictionary is absent.
bool MKEqual(SDF::Obj* first, SDF::Obj* second);

// F of text notes: the Invisible, Hidden and Print bits do not count.
bool TextAnnotFlagsEqual(SDF::Obj* first, SDF::Obj* second);
// F of widgets: the ReadOnly bit does not count.
bool WidgetFlagsEqual(SDF::Obj* first, SDF::Obj* second);
// F of other annotations: exactly.
bool AnnotFlagsEqual(SDF::Obj* first, SDF::Obj* second);

}  // namespace PDF
}  // namespace zel
