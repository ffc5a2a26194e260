// Small object operations other layers ask for: a copy that drops every
// indirect reference, a new indirect null that reserves an object number,
// a rectangle read from a text of numbers, the PDF/A part of a level and
// the usable-stream test.
#pragma once

#include "Common/Rect.h"
#include "Common/StringRef.h"
#include "SDF/Obj.h"

namespace zel {
namespace SDF {

class Indirect;
class SDFDoc;
class SDFDocImpl;

// A deep direct copy of `obj` (owned by the caller) in which every value
// that is an indirect reference becomes null: `doc`'s shared null, or a new
// null without a document. Of a stream only its dictionary is copied.
ObjPtr CopyWithoutReferences(const Obj* obj, SDFDocImpl* doc = nullptr);

// Reserves an object number: the document's shared null added as a new
// indirect object.
Indirect* CreateIndirectNull(SDFDocImpl& doc);
Indirect* CreateIndirectNull(SDFDoc& doc);

// x1 y1 x2 y2 from the first four numbers of the text, read as a stream
// extraction of doubles reads them, one "," allowed after each. Fewer than
// four numbers throw the array's range exception.
Common::Rect RectFromText(const StringRef& text);

// The number formed by the leading decimal digits of [start, end), at most
// 15 of them (the digits of a header version such as "1" and "7" of
// "%PDF-1.7"); 0 when the range does not start with a digit.
double HeaderVersionDigits(const char* start, const char* end);

// False for null, for a reference to a free (deleted) object and for an
// object held by a free entry; else whether the object is a stream.
bool IsUsableStream(const Obj* obj);

}  // namespace SDF
}  // namespace zel
