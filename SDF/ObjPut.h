// Convenience operations over dictionaries and arrays: put a new value of a
// given kind under a key in one call, append or insert new values, fill
// rectangles, matrices and form XObject dictionaries, and the setters that
// turn XFDF attribute texts into annotation dictionary entries.
//
// The Put family takes a dictionary or a stream (whose dictionary receives
// the entry) and answers the value now stored; a key may be given as text
// or as a predefined-name key (both convert to Name). The array family
// answers the new element.
#pragma once

#include "Common/BasicTypes.h"
#include "SDF/Name.h"

namespace zel {
class UString;
namespace Common {
class Rect;
class Matrix2D;
}  // namespace Common

namespace SDF {

Obj* PutName(Obj* dict, const Name& key, const char* value);
Obj* PutName(Obj* dict, const Name& key, NameKey value);
Obj* PutName(Obj* dict, const Name& key, const char* bytes, UInt32 length);
Obj* PutArray(Obj* dict, const Name& key);
Obj* PutDict(Obj* dict, const Name& key);
Obj* PutBool(Obj* dict, const Name& key, bool value);
Obj* PutTrue(Obj* dict, const Name& key);
Obj* PutNumber(Obj* dict, const Name& key, double value);
// The bytes of a C text, without its terminating zero.
Obj* PutString(Obj* dict, const Name& key, const char* text);
Obj* PutString(Obj* dict, const Name& key, const Byte* bytes, UInt32 count);
Obj* PutEmptyString(Obj* dict, const Name& key);
// The PDF text encoding of `text`.
Obj* PutText(Obj* dict, const Name& key, const UString& text);
// The document's shared null when the dictionary has a document.
Obj* PutNull(Obj* dict, const Name& key);
// `value`'s Clone: the reference itself for an indirect object, a deep copy
// of a direct one.
Obj* Put(Obj* dict, const Name& key, const Obj* value);
Obj* PutRect(Obj* dict, const Name& key, double x1, double y1, double x2, double y2);
Obj* PutRect(Obj* dict, const Name& key, const Common::Rect& rect);
Obj* PutMatrix(Obj* dict, const Name& key, const Common::Matrix2D& m);

Obj* PushBackName(Obj* array, NameKey value);
Obj* PushBackName(Obj* array, const char* bytes, UInt32 length);
Obj* PushBackArray(Obj* array);
Obj* PushBackDict(Obj* array);
Obj* PushBackBool(Obj* array, bool value);
Obj* PushBackNumber(Obj* array, double value);
// A function's "Domain" (0 1 once per input) and "Range" (0 1 four times
// when there are more than three outputs, else three times), both new.
void PutDomainAndRange(Obj* function, Int32 inputs, Int32 outputs);
Obj* PushBackString(Obj* array, const Byte* bytes, UInt32 count);
Obj* PushBackText(Obj* array, const UString& text);
Obj* PushBackNull(Obj* array);
Obj* InsertArray(Obj* array, UInt32 pos);
Obj* InsertNumber(Obj* array, UInt32 pos, double value);

// A new direct array of four numbers, owned by the caller.
ObjPtr CreateRectArray(double x1, double y1, double x2, double y2);
// The object resolved (loaded) when it is an array, else null.
Obj* ResolveIfArray(Obj* obj);
// Sets a direct numeric "Length", or puts a new number in place of an
// absent or indirect one.
void SetLengthEntry(Obj* stream, UInt64 length);
bool HasKey(Obj* dict, const char* key);
// The first key of the appearance dictionary's "N" that is not "Off", or null.
const Name* GetOnStateName(Obj* appearance);
// The rotation of a page in degrees (0, 90, 180 or 270), inherited through
// "Parent"; cycles in the chain end the search.
Int32 GetPageRotation(Obj* page);
// Fills a form XObject dictionary that shows the page's content upright at
// size w x h; answers its "Matrix" array.
Obj* InitFormXObjectDict(Obj* dict, Obj* page, double w, double h);
// The same for content turned by `rotation` degrees (0, 90, 180 or 270;
// any other value counts as 0).
Obj* InitFormXObjectDict(Obj* dict, Int32 rotation, double w, double h);

// Setters of annotation entries from XFDF attribute texts.
void SetXFDFAppearanceState(Obj* annot, const char* text);
void SetXFDFSymbol(Obj* annot, const char* text);
void SetXFDFReplyType(Obj* annot, const char* text);
void SetXFDFFlags(Obj* annot, const char* text);
// The annotation flag bits an XFDF "flags" text names.
UInt32 ParseXFDFFlags(const char* text);
void SetXFDFJustification(Obj* annot, const char* text);
void SetXFDFPage(Obj* annot, const char* text);
void SetXFDFBorderIntensity(Obj* annot, const char* text);
void SetXFDFHeadLineEnding(Obj* annot, const char* text);
void SetXFDFTailLineEnding(Obj* annot, const char* text);
void SetXFDFCaptionOffsetX(Obj* annot, const char* text);
void SetXFDFCaptionOffsetY(Obj* annot, const char* text);

}  // namespace SDF
}  // namespace zel
