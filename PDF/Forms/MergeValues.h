// Small stateless helpers of the annotation merge: objects as plain or
// XML-escaped UTF-8, emptiness tests where a missing value is not empty,
// rounded numbers, rectangle offsets and tolerant tests of border styles,
// line endings and colours. A value of an unexpected type gives the "not
// equal" or "not empty" answer; nothing here throws for missing values.
#pragma once

#include <string>
#include <utility>

#include "Common/BasicTypes.h"
#include "Common/UString.h"

namespace zel {
class ColorPt;
namespace SDF {
class Obj;
}
namespace PDF {
class ColorSpace;

// A string's text as UTF-8; a name's characters; else empty.
std::string ObjectToUTF8(SDF::Obj* obj);
// A string's text as XML-escaped UTF-8; else empty.
std::string StringToEscapedText(SDF::Obj* obj);
// As StringToEscapedText; a name gives its characters unescaped.
std::string ObjectToEscapedText(SDF::Obj* obj);
UString StringToUString(SDF::Obj* obj);
// Two values compared as names ("IT", "Name"): both absent, or names or
// strings of the same UTF-8 text.
bool AnnotationValueNameEqual(SDF::Obj* a, SDF::Obj* b);
UString GetPDFXVersionText(SDF::Obj* dict);

bool IsEmptyValue(SDF::Obj* obj);
bool IsEmptyString(SDF::Obj* obj);
bool IsEmptyArray(SDF::Obj* obj);

// The integer part of x + 0.5 for a number, else 0.
UInt32 RoundedNumber(SDF::Obj* obj);
// b's Rect corner minus a's, as the arrays stand; (0, 0) without both.
std::pair<double, double> RectOffset(SDF::Obj* a, SDF::Obj* b);
// Four numbers each within 1e-6 of 0.
bool IsZeroRectDifferences(SDF::Obj* obj);

// "B", "I", "U" or "D" from S of a border style; "S" for anything else.
std::string BorderStyleLetter(SDF::Obj* bs);
bool IsSolidBorderStyle(SDF::Obj* obj);
bool IsDefaultBorderArray(SDF::Obj* obj);
bool BorderWidthsAgree(SDF::Obj* border, SDF::Obj* bs);
bool AreLineEndingsNone(SDF::Obj* obj);
bool HasLineEndings(SDF::Obj* annot, Int32 type);

// Deep equality of two present objects with the merge's tolerance 0.006.
bool MergeDeepEqual(SDF::Obj* a, SDF::Obj* b);
// A text escaped for the comparison: XML escaping in which a CR LF becomes
// "&#13;" and a LF, then every remaining CR turned into a LF.
std::string ComparableEscapedText(const UString& text);

// The colour converted to RGB is within 0.006 of `rgb` in each component.
bool ColorMatchesRGB(const ColorPt& color, const ColorSpace& space, const ColorPt& rgb);

}  // namespace PDF
}  // namespace zel
