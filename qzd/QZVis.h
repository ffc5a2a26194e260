// Visual objects: the engine's tree of page content. One record per text
// run, path, image, state marker and group; records are carved from the
// page's object pool and go with it. Groups hold their children as a
// sibling chain whose first `prev` is the group itself.
#pragma once

#include "Common/BasicTypes.h"
#include "global/QZGeometry.h"
#include "global/VokBuffer.h"
#include "global/VokChars.h"
#include "qzd/QZColour.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class VokFont;
}

struct QZPage;
struct QZDoc;

// Private code units of engine text.
inline constexpr UInt16 kQZCharPlaceholder = 0xE501;
inline constexpr UInt16 kQZCharEdgeMarker = 0xE502;
inline constexpr UInt16 kQZCharSplitMarker = 0xFFFC;

enum QZVisKind : Byte {
  kQZVisText = 1,
  kQZVisPath = 2,
  kQZVisImage = 3,
  kQZVisInlineImage = 6,
  kQZVisFormStart = 7,
  kQZVisFormEnd = 8,
  kQZVisBDC = 9,
  kQZVisBMC = 10,
  kQZVisMP = 11,
  kQZVisDP = 12,
  kQZVisEMC = 13,
  kQZVisGroup = 14,
  kQZVisTextGalley = 15,
  kQZVisInteractiveForm = 16,
  kQZVisGSave = 17,
  kQZVisGRestore = 18,
};

// Group sub-kinds the engine tests.
inline constexpr Byte kQZGroupTextClip = 1;
inline constexpr Byte kQZGroupClip = 2;
inline constexpr Byte kQZGroupForm = 4;
inline constexpr Byte kQZGroupGalley = 5;

struct QZVis {
  // Common header.
  Byte kind;
  Byte hidden;
  Byte selected;
  Byte locked;
  Byte blend_mode;
  Byte from_form;  // read from a form's content: its indices are the form's
  void* oc;
  QZRect bounds;
  QZQuad quad;
  void* props;
  UInt32 object_id;
  Int32 first_index, last_index;
  Int16 ext_gstate_top;
  SDF::Obj** ext_gstates;  // snapshot of the ExtGState stack, top entry last
  Byte transparency_fixed;
  UInt64 gstate_word;
  float alpha;
  QZVis* next;
  QZVis* prev;
  QZVis* parent;

  // Group part.
  Byte subkind;
  QZVis* first_child;
  SDF::Obj* form;
  Int32 modified;
  // Text galleys: the first line of their text and whether their layout
  // has been recorded for undo.
  struct QZTextLine* first_line;
  Byte layout_saved;
  Int32 galley_number;
  QZVis* next_galley;  // the page's galley list

  // Text part.
  PDF::VokFont* font;
  QZChars* chars;
  QZMatrix matrix;  // text rendering matrix; path, image and group matrix
  QZColour fill, stroke;
  Byte render_mode;
  UInt32 flags;
  float font_size, rendered_size, char_spacing, word_spacing, horizontal_scaling, text_rise;
  QZVis* continuation;
  QZQuad saved_quad;
  // Underline and strike-through settings the character carries, or none.
  struct QZDecoration* decoration;
  // From the reader's private marks: the CID value and marked font size of
  // new texts, the text attributes in force, the line breaks before the
  // text; the galley and paragraph style it was read in; a tag (-1 unset).
  UInt16 cid;
  float markup_font_size;
  SDF::Obj* text_attributes;
  Byte line_breaks;
  Int32 text_galley;
  SDF::Obj* para_style;
  Int32 tag;
  UInt16 tab_count;
  // The width a tab leader's first character spans, in units of the text
  // space at size 1 (set by whoever lays tab stops out; 0 until then).
  float leader_width;
  Byte mark_byte;
  Byte rtl;
  struct QZGlyph* glyphs;  // glyph positions, or null

  // Path part: the segment list (QZPath.h; points in page space), the
  // paint code, the line settings and the matrix in force when the path
  // was made (`matrix` is the path's own, the identity unless that one
  // was all zero).
  UInt16 paint;
  Byte path_flag;
  struct QZPathSegment* segments;
  float line_width, effective_width;
  float line_style0;
  Byte line_join, line_cap;
  float miter_limit;
  float dash_phase;
  SDF::Obj* dash_array;
  QZMatrix ctm;
  UInt32 mark;
  void* marked_content;

  // Image part: the picture record, and the next image that shares its
  // picture.
  SDF::Obj* xobject;
  Int32 width, height;
  struct QZPicInfo* pic_info;
  QZVis* picture_next;

  // Groups: set on the wrapper group of a clipped image; a form group's
  // scale (1) and matrix (the identity).
  Int32 wrapper;
  float form_scale;
  QZMatrix form_matrix;
};

// Kind name as traces print it; "(null)" for none.
const char* qzVisKindName(const QZVis* v);

QZVis* qzVisCreate(VOKChain* pool, Int32 kind, void* oc);
QZVis* qzVisCreateText(QZDoc* doc, VOKChain* pool, void* oc);
// An object of the kind on the heap (freed by its owner), the allocation
// tagged; null with the allocator's error.
QZVis* qzVisCreateOnHeap(Byte kind, const char* tag);

QZVis* qzVisGetNext(const QZVis* v);
QZVis* qzVisGetPrev(const QZVis* v);
void qzVisSetNext(QZVis* v, QZVis* other);
void qzVisSetPrev(QZVis* v, QZVis* other);
void qzVisLinkBetween(QZVis* before, QZVis* v, QZVis* after);
QZVis* qzVisNextInOrder(const QZVis* v);
QZVis* qzVisPrevInOrder(const QZVis* v);
void qzVisClearLinks(QZVis* v);

void qzPageInsertVisAfter(QZPage* page, QZVis* after, QZVis* v);
void qzPageInsertVis(QZPage* page, QZVis* after, QZVis* v, QZVis* before);
void qzPageRemoveVisEx(QZPage* page, QZVis* v, bool record);
void qzPageRemoveVis(QZPage* page, QZVis* v);
void qzPageInsertVisRun(QZPage* page, QZVis* after, QZVis* first, QZVis* last);

Byte qzVisGetKind(const QZVis* v);
const QZRect* qzVisGetBounds(const QZVis* v);
const QZQuad* qzVisGetQuad(const QZVis* v);
QZMatrix* qzVisGetMatrixRef(QZVis* v);
bool qzVisIsSelected(const QZVis* v);
void qzVisSetSelected(QZVis* v, Byte value);
bool qzVisIsImage(const QZVis* v);
bool qzVisIsInlineImage(const QZVis* v);
// An image's modification count (0 for null).
Int32 qzImageGetModified(const QZVis* v);

// What the engine caches of an image's picture: its data and a derived
// picture with their sizes (counted in the document's picture memory), the
// colour a stencil paints, and whether the record is in use.
struct QZPicInfo {
  UInt64 size;
  void* data;
  UInt64 derived_size;
  void* derived;
  QZColour colour;
  Byte in_use;
};
// Gives the image a zeroed picture record from the document's pool; 0 or
// the error code. The record stays with the engine: no reference to it
// goes into the image's dictionary, which is saved with the document.
UInt32 qzImageAttachPicInfo(QZVis* image, QZPage* page);
// Frees the image's cached picture data and derived picture, taking their
// sizes off the document's picture memory.
void qzVisReleasePicture(QZDoc* doc, QZVis* image);
// The same for every image from `from` on in document order, with the
// images that share each one's picture.
void qzVisReleasePictures(QZDoc* doc, QZVis* from);
QZVis* qzVisAsImage(QZVis* v);
bool qzVisIsGroup(const QZVis* v);
bool qzVisIsGalley(const QZVis* v);
QZVis* qzVisAsGalley(QZVis* v);
bool qzVisIsClipPath(const QZVis* v);
bool qzVisIsPathCode10(const QZVis* v);
bool qzVisIsClipText(const QZVis* v);
bool qzVisIsPainting(const QZVis* v);
bool qzVisFills(const QZVis* v);
bool qzVisStrokes(const QZVis* v);
Byte qzVisIsLocked(const QZVis* v);
bool qzVisIsNew(const QZVis* v);
Int32 qzVisGetContentIndex(const QZVis* v);
void qzVisSetContentIndex(QZVis* v, Int32 n);
void qzVisCopyContentRange(QZVis* dest, const QZVis* src);
// Rotation in degrees: a text's matrix; a path's matrix, or the first edge
// of a rectangle (0 within 0.01 of a multiple of 90); the quad's baseline
// for other kinds. Below 0.001 it is 0.
double qzVisGetAngle(const QZVis* v);

// The integer under the key of the object's properties, else 0.
Int32 qzVisGetDictInt(const QZVis* v, const char* key);
Byte qzVisGetPathFlag(const QZVis* v);
bool qzVisIsGroupSubkind7(const QZVis* v);
// Paint off: a path keeps its stroke (else becomes code 10), a text its
// stroke (mode 1, else 3); the edit-control font's text stays. Form-group
// ancestors are marked changed.
void qzVisRemoveFill(QZVis* v);
void qzVisRemoveStroke(QZVis* v);

// An image's quad is the unit square through its matrix, its bounds the
// quad's.
void qzQuadFromUnitSquare(QZVis* image);
// For a galley, records its layout; for another group, does so for every
// galley among its child groups.
void qzGroupRecomputeGalleys(QZVis* group);
// Hidden: the object's optional content is off (the page caches the last
// answer by its optional-content object), else its hidden byte.
bool qzVisIsHidden(QZPage* page, const QZVis* v);
// Undo recording of a text change: off in this system, so nothing is
// kept; clears the last error and gives 0.
UInt32 qzTLUndoSave(struct QZUndoStore* store, QZVis* v, const void* data, UInt32 length, UInt16 op, Int32 page_number);

// Path tests of the path module.
bool qzPathFills(const QZVis* v);
// Mode 1 also counts the stroking clip codes 20 and 21.
bool qzPathStrokes(const QZVis* v, Int32 mode = 0);

}  // namespace zel

// ---- Group navigation and linking ----

namespace zel {

Byte qzGroupSubkind(const QZVis* v);  // 1 for none
bool qzGroupIsClip(const QZVis* v);
bool qzGroupIsGalley(const QZVis* v);
bool qzVisIsFormGroup(const QZVis* v);
// Sub-kinds 1, 3, 4, 5, 8, 9 and 10.
bool qzGroupIsFramed(const QZVis* v);
QZVis* qzGroupFirstChild(const QZVis* v);
QZVis* qzGroupLastChild(const QZVis* v);
QZVis* qzGroupLastChildOrSelf(QZVis* v);
bool qzGroupAnyChildFills(const QZVis* v);
bool qzGroupAnyChildStrokes(const QZVis* v);
QZVis* qzVisGetParent(const QZVis* v);
// The next sibling of the nearest ancestor that has one.
QZVis* qzVisNextAfterAncestors(const QZVis* v);
QZVis* qzVisFindFormAncestor(const QZVis* v);
// Marks every form-group ancestor modified unless group marks are kept.
void qzMarkGroupAncestors(QZVis* v);
void qzGroupSetFirstChild(QZVis* group, QZVis* child);
void qzGroupPrependChild(QZVis* group, QZVis* child);
void qzGroupPrependRun(QZVis* group, QZVis* first, QZVis* last);
// Takes a removed clip path out of its clip group: what followed it in
// the group stands where the group stood.
void qzGroupDissolveForClip(QZPage* page, QZVis* clip);

}  // namespace zel
