// Style dictionaries of editable text: galley, field, paragraph and list
// styles kept by category in the document's scratch "Styles" dictionary,
// derived through "Parent", with inherited lookups of values, fonts and
// colours, and the paragraph style for a font and size.
#pragma once

#include "Common/BasicTypes.h"
#include "global/Istr.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class VokFont;
}

struct QZDoc;
struct QZPage;
struct QZColour;

// The scratch "Styles" dictionary, made when missing.
SDF::Obj* qzDocGetStylesDict(QZDoc* doc);
// The category's array, made when missing.
SDF::Obj* qzStyleCategory(QZDoc* doc, const char* category);
// A style met in page content: galleys get their number (renumbered when
// another page has it), paragraph styles come from the page's "Para"
// resources, text attributes become current. 0, or error 3 "Name for para".
UInt32 qzStyleRegister(QZPage* page, SDF::Obj* style);
void qzStyleRegisterPara(SDF::Obj** out_current, QZDoc* doc, SDF::Obj* style);
// The style of the category whose own entry under the key equals the
// value, newest first (then the derived paragraph styles).
SDF::Obj* qzStyleFind(QZDoc* doc, const char* category, const char* key, SDF::Obj* value);
bool qzStyleHasParent(SDF::Obj* style);
SDF::Obj* qzStyleGetParent(SDF::Obj* style);
SDF::Obj* qzStyleDerive(QZDoc* doc, SDF::Obj* style);
SDF::Obj* qzStyleCloneForEdit(QZDoc* doc, SDF::Obj* style);
// The value along the Parent chain (keys containing "List" also look into
// "ListStyle" first) and the style that holds it.
SDF::Obj* qzStyleLookup(SDF::Obj* style, const char* key, SDF::Obj** out_owner);
SDF::Obj* qzStyleGetValue(SDF::Obj* style, const char* key);
float qzStyleGetFloat(SDF::Obj* style, const char* key);
Int32 qzStyleGetInt(SDF::Obj* style, const char* key);
PDF::VokFont* qzStyleGetFont(QZDoc* doc, SDF::Obj* style, bool resolve);
PDF::VokFont* qzStyleGetFontResolved(QZDoc* doc, SDF::Obj* style);
// Copies the entry into the target when the target lacks the key ("Parent"
// never): indirect dictionaries shared, other values cloned.
void qzStyleMergeMissing(const char* key, SDF::Obj* value, SDF::Obj* target);
// A colour from the style's own array: 1 number gray, 3 RGB, 4 CMYK.
QZColour* qzStyleGetColour(QZDoc* doc, SDF::Obj* style, const char* key);
// A paragraph style for the font and size: an existing one without a
// parent when no name is given, else a new "PStyle<n>" (or the name).
SDF::Obj* qzStyleFindOrCreatePara(QZDoc* doc, cistr name, PDF::VokFont* font, float size);
void qzStyleSetName(SDF::Obj* style, const char* key, const char* value);
void qzStyleSetInt(SDF::Obj* style, const char* key, Int32 value);
void qzStyleSetValue(SDF::Obj* style, const char* key, SDF::Obj* value);
void qzStyleRelease(QZDoc* doc);

}  // namespace zel
