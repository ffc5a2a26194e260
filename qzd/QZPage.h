// Engine documents over library documents and their page records. A page
// record owns its visual objects (in `object_pool`), the insertion point at
// which the reader links new objects, the deleted-index list and the
// text-object ranges of its content.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "global/VokGeometry.h"
#include "qzd/QZVis.h"

namespace zel {

// The graphics state of a content read: what the reader captures from the
// library's state per element, the clip in force and the ExtGState stack.
// Copied by value on save and restore.
struct QZGState {
  QZMatrix ctm;
  // The path or text object clipping what follows, or null.
  QZVis* clip;
  void* save_hook;
  // The ExtGState dictionaries in force, oldest first; top -1 when none.
  SDF::Obj* ext_gstates[256];
  Int32 ext_gstate_top;
  Int32 ext_gstate_changed;
  QZColour fill, stroke;
  float line_width;
  Byte line_style[3];
  float miter_limit;
  UInt64 snapshot_word;  // copied into every object that takes a snapshot
  float dash_phase;
  SDF::Obj* dash_array;
  Byte path_flags[2];  // the second: the last clip was a single line
  float char_spacing, word_spacing, horizontal_scaling, text_leading, text_rise, font_size;
  float effective_font_size;
  PDF::VokFont* font;
  Int32 render_mode;
  QZMatrix text_matrix;
  QZMatrix text_line_matrix;
  QZMatrix text_position_matrix;
  // The library applies ExtGState dictionaries as it reads: the reader
  // keeps one dictionary of its own on the stack above, holding the
  // opacities and blend mode in force, replaced when they change.
  SDF::Obj* read_transparency;
  float read_fill_alpha, read_stroke_alpha;
  Int32 read_blend_mode;
};

// The page's current path: head link, last segment, pending close.
struct QZCurrentPath {
  struct QZPathSegment* first;
  struct QZPathSegment* last;
  Byte pending_close;
};

class ElementInjector;

struct QZPage {
  SDF::Obj* pdf_page;
  Int32 element_index;
  ElementInjector* injector;
  VOKBuffer* deleted_indices;  // Int32 values
  std::vector<std::pair<Int32, Int32>>* text_ranges;
  Int32 page_index;
  QZDoc* doc;
  // The page's rotation in quarter turns, and its frame as displayed
  // (width and height exchange at a quarter turn) for mapping between the
  // rotated and the unrotated page.
  Byte rotation_code;
  VOKOrientation frame;
  QZGState gstate;
  QZGState gstate_slots[256];
  Int32 gstate_depth;
  // Text clips dropped from the current state at a save.
  Int32 dropped_text_clips;
  // The path being read and the clip flags: an empty clip is pending (the
  // next code-10 path becomes the clip), the last clip was refused.
  QZCurrentPath path;
  Byte clip_pending;
  Byte single_line_clip;
  UInt16 flagged_path_count;
  // What a content read keeps besides the page (marked content, caches).
  struct QZParseContext* parse;
  // Temporary files of the page (512-byte paths), deleted at release.
  VOKBuffer* temp_files;
  UInt32 temp_file_count;
  // Open groups with the save depth whose restore ends them; entries
  // beyond the last slot are counted in group_top but not recorded.
  struct {
    QZVis* group;
    Int32 depth;
  } group_stack[1024];
  Int32 group_top;
  QZMatrix initial_matrix;
  Byte content_loaded;
  UInt32 edit_count;
  QZVis root;
  QZVis* insertion_point;
  VOKChain* object_pool;
  // The page's text galleys, chained through their next-galley link.
  QZVis* first_galley;
  QZVis* last_galley;  // the list's tail, so that adding stays constant-time
  Byte galleys_built;
  Int32 ref_count;
  // Buffer of spacing-mark insertion, at most kQZSpacingRecords records.
  QZCharRecord* spacing_buffer;
  // The engine's private marks read since the last text object: flag bits
  // the next text object takes, break and tab counts, the current text
  // attributes, the marked font size and the CID value of new texts.
  UInt32 pending_text_flags;
  UInt16 break_count;
  UInt16 tab_count;
  SDF::Obj* text_attributes;
  float markup_font_size;
  UInt16 cid;
  // Styles met in the content: whether any was, the current galley number
  // and paragraph style.
  Byte has_styles;
  Int32 current_galley;
  SDF::Obj* current_para_style;
};

// The state of a content read that the page's objects do not keep: open
// marked content, the ExtGState snapshot and hidden-test caches, and the
// pool a caller may install for what the read makes. Made with the page,
// freed with it.
struct QZParseContext {
  QZPage* page;
  QZDoc* doc;
  // The object number marked content gives new objects (0 none).
  UInt32 mc_object_number;
  // Open marked content, innermost last: tag names or property
  // dictionaries (entries past the slots are counted, not kept).
  SDF::Obj* mc_stack[1000];
  Int32 mc_top;
  // What each open level makes of the levels up to it, set when the level
  // opens, so that every new object reads its marks without walking the
  // stack: the innermost tag or properties, whether a lock is open, and
  // the innermost optional-content dictionary.
  SDF::Obj* mc_marked[1000];
  SDF::Obj* mc_oc[1000];
  Byte mc_locked[1000];
  // The read's own copies of those entries (an element's tag and
  // properties go with the element) and of the transparency dictionaries
  // it makes, kept until the next read.
  std::vector<SDF::ObjPtr>* mc_copies;
  // The last ExtGState snapshot handed out and the top it was built for.
  SDF::Obj** snapshot_cache;
  Int32 snapshot_top;
  // The hidden test's last optional-content object and its answer.
  SDF::Obj* hidden_cache_oc;
  Byte hidden_cache_answer;
  VOKChain* pool;
};

inline constexpr UInt32 kQZSpacingRecords = 9356;
// Forms nested deeper than this are not entered.
inline constexpr Int32 kQZMaxFormDepth = 32;

// An entry of the document's table of fonts the engine embedded: the
// font's name, the engine font, what the entry owns (a buffer and three
// blocks, freed with it) and the temporary font file deleted with it.
struct QZEmbeddedFont {
  char name[128];
  PDF::VokFont* font;
  VOKBuffer* buffer;
  void* blocks[3];
  char temp_path[512];
};

// An entry of a document's font-substitution table.
struct QZFontSubstitution {
  Int32 state;  // 1 active
  char name[128];
  PDF::VokFont* replacement;
};

// A file the document's release deletes: a 512-byte path and the next.
struct QZFileToDelete {
  char path[512];
  QZFileToDelete* next;
};

struct QZDoc {
  PDF::PDFDoc* pdf;  // borrowed
  std::vector<QZPage*> pages;
  // Bytes of cached picture data held by the document's images.
  UInt64 picture_memory = 0;
  std::unordered_map<SDF::Obj*, std::unique_ptr<PDF::VokFont>> fonts;
  VOKChain* object_pool;
  char file_path[512];  // the document's file, empty when unknown
  UInt32 counter;
  Byte modified;
  Byte modify_lock;
  Int32 keep_unavailable_chars;
  Int32 valid_structure;
  Int32 structure_invalidated;
  Int32 option_a;
  Int32 hidden_text;
  UInt32 selection_changes;
  QZFileToDelete* files_to_delete;  // from object_pool, newest first
  char identifier[20];              // 19 characters naming the document in font references
  UInt64 font_ref_counter;          // last opaque font number handed out
  // Styles: derived paragraph styles and other derived styles (library
  // dictionaries), the highest galley number seen, whether galley numbers
  // read from content are always renumbered, the paragraph-name counter.
  std::vector<SDF::Obj*> derived_para_styles;
  std::vector<SDF::Obj*> derived_styles;
  Int32 highest_galley;
  Byte renumber_galleys;
  // Registered galley styles by the magnitude of their ID, each the last of
  // its number in the "Galley" list, as positions in that list. The list is
  // indexed as it grows, and indexed anew if it is replaced or shrinks.
  struct GalleyIndex {
    SDF::Obj* list = nullptr;
    UInt32 indexed = 0;
    std::unordered_map<UInt32, UInt32> by_id;
  } galley_index;
  Int32 para_name_counter;
  VOKBuffer* colour_table;  // distinct text colours (QZColour*), heap
  struct QZUndoStore* undo;
  // The edit-control font that structural characters are drawn in, made
  // on first use; the batch flag (edits not recorded, lines laid out at
  // once).
  std::unique_ptr<PDF::VokFont> edit_font;
  Byte batch;
  // Fonts replaced when content names them, scanned in order.
  std::vector<QZFontSubstitution> font_substitutions;
  // Fonts the engine embedded from found faces (heap table).
  QZEmbeddedFont* embedded_fonts;
  UInt32 embedded_font_count;
};

UInt32 qzDocNextCount(QZDoc* doc);
Int32 qzDocGetValidStructure(const QZDoc* doc);
// Clearing a set flag also marks the structure invalidated.
void qzDocSetValidStructure(QZDoc* doc, Int32 value);
Int32 qzDocGetHiddenText(const QZDoc* doc);
Int32 qzDocGetOptionA(const QZDoc* doc);
Int32 qzDocKeepsUnavailableChars(const QZDoc* doc);
Byte qzDocIsModifyLocked(const QZDoc* doc);
void qzDocMarkModified(QZDoc* doc);
// Lists a file for deletion at release: 0, or the allocator's error.
UInt32 qzDocAddFileToDelete(QZDoc* doc, const char* path);
// The document's autosave name: "<folder>/<stem>(autosave).<ext>", moved
// into `temp_folder` when one is given. The release does not delete it:
// the engine never writes such a file, and only listed files are removed.
void qzDocAutosavePathIn(const char* path, const char* temp_folder, char* out, std::size_t room);
// The same with the temporary folder found by the probe.
void qzDocAutosavePath(const char* path, char* out, std::size_t room);
// Deletes the listed files that exist (done by qzDocFree).
void qzDocDeleteListedFiles(QZDoc* doc);
void qzPageNoOp(QZPage* page);

// An engine document over a library document (which must outlive it);
// null with error 2 when allocation fails.
QZDoc* qzDocCreate(PDF::PDFDoc* pdf);
void qzDocFree(QZDoc* doc);
Int32 qzDocGetPageCount(const QZDoc* doc);

// The page record of a zero-based page number, made on first use; each call
// takes one reference. Error 19 out of range, error 3 for a released page.
QZPage* qzDocGetPage(QZDoc* doc, Int32 n);
// Drops one reference; frees what the page owns when none is left and no
// edits are pending. 1 when the page was released.
Int32 qzPageRelease(QZPage* page);

// Release and then, when the page went, nothing more is owned: the same
// as qzPageRelease here.
Int32 qzPageFree(QZPage* page);
QZDoc* qzPageGetDoc(const QZPage* page);
UInt32 qzPageGetEditCount(const QZPage* page);
void qzPageClearEditCount(QZPage* page);
// Counts an edit and marks the document modified, unless it is locked.
void qzPageNoteEdit(QZPage* page);
void qzPageCountFlaggedPath(QZPage* page);
Int32 qzPageGetRefCount(const QZPage* page);
Int32 qzPageGetElementIndex(const QZPage* page);
void qzPageSetElementIndex(QZPage* page, Int32 index);
// The page's number in its library document, else the record's number.
Int32 qzPageGetIndex(const QZPage* page);
// Lists a temporary file (at most 511 bytes of path) the page's release
// deletes: 0 or the allocator's error.
UInt32 qzPageAddTempFile(QZPage* page, const char* path);
// Deletes the listed temporary files and frees the list.
void qzPageRemoveTempFiles(QZPage* page);
// Releases the galleys' text lines (committing edited characters into the
// page's pool first); after edits, drops placeholder characters from texts
// and removes texts left empty or in the edit-control font. 0 or the
// commit's error.
UInt32 qzPageReleaseLines(QZPage* page);
// A page's parse context, and its release (with the copies it holds).
QZParseContext* qzParseCreate(QZPage* page);
void qzParseFree(QZParseContext* parse);
QZPage* qzParseGetPage(const QZParseContext* parse);
// Installs a pool for what the read makes; the previous one is returned.
VOKChain* qzParseSetPool(QZParseContext* parse, VOKChain* pool);
// Marked content the reader keeps open (begin pushes, end pops).
void qzParsePushMarkedContent(QZParseContext* parse, SDF::Obj* tag_or_props);
void qzParsePopMarkedContent(QZParseContext* parse);
// The innermost marked content that is not a SelvoLock or Redact tag,
// nor an optional-content dictionary; *locked set when a SelvoLock tag is
// open.
SDF::Obj* qzParseGetMarkedContent(const QZParseContext* parse, Byte* locked, float* out_value);
// The innermost open optional-content dictionary (OCG or OCMD), which
// objects made now take; none outside optional content.
SDF::Obj* qzParseGetCurrentOC(const QZParseContext* parse);
// A replacement for a font, unless the font's dictionary has an integer
// OffDisc or no active entry of the document's table names it.
PDF::VokFont* qzDocSubstituteFont(PDF::VokFont* font, QZDoc* doc, Int32* substituted);

// Prepares a read: fresh state; with `full` also an emptied object pool and
// the insertion point at the root with nothing after it.
// The first resets the reader's element marker and the ExtGState snapshot
// cache, the second also every stack top (groups, marked content,
// snapshots).
void qzParseResetMarkers(QZParseContext* parse);
void qzParseResetAll(QZParseContext* parse);
UInt32 qzPageResetContent(QZPage* page, bool full);
QZVis* qzPageFirstVis(QZPage* page, UInt32* load_result);
void qzPageAppendVis(QZPage* page, QZVis* v);
void qzPageSetInsertionAtEnd(QZPage* page);
// The same from the given object: the last sibling of its outermost group.
void qzPageSetInsertionAtEndOf(QZPage* page, QZVis* v);
QZVis* qzPageGetInsertionPoint(const QZPage* page);
void qzPageAddDeletedIndex(QZPage* page, Int32 index);
// The deleted indices in order.
std::vector<Int32> qzPageDeletedIndices(const QZPage* page);
Int32 qzPageLastTextRangeFirst(const QZPage* page);
// The page's galley list: a galley joins it once, at its end.
void qzPageAddGalley(QZPage* page, QZVis* galley);
bool qzPageHasGalleys(const QZPage* page);
bool qzPageListsGalley(const QZPage* page, const QZVis* galley);

inline constexpr Int32 kQZGStateSlots = 256;

// A fresh state: line width 1, miter limit 10, scaling 100, identity text
// matrices, no clip, no ExtGState; `initial` becomes the matrix unless it is
// null or all six values are 0.
void qzGStateInit(QZGState* gs, const QZMatrix* initial);
// A state owns nothing: releasing it does nothing.
void qzGStateRelease(QZGState* gs);
// The state's fill colour; for null, a shared default colour set afresh
// on every such call.
QZColour* qzGStateFillColour(QZGState* gs);
// Clears clips of the current and saved states that point into the live
// part of `pool`, which the caller empties next.
void qzGStateCheckDanglingClips(QZPage* page, VOKChain* pool);
inline constexpr Int32 kQZGroupSlots = 1024;

// Saves the current state (q): error 20 "QZGState stack" past 256 saves.
UInt32 qzGStatePush(QZPage* page);
// Restores the last saved state (Q) and ends the recorded groups opened at
// that depth; a restore with nothing saved does nothing.
UInt32 qzGStatePop(QZPage* page);
// Opens a group after the insertion point; with `push` it takes the state's
// ExtGState snapshot and is recorded on the group stack (when a slot is
// left) with the given sub-kind. Properties, when given, are kept as the
// document's own copy without "SelvoGroup", and their Type Arrow, Border
// or Signature makes a recorded group's sub-kind 8, 9 or 10.
UInt32 qzGroupBegin(QZPage* page, bool push, Byte subkind, SDF::Obj* properties = nullptr);
// Makes the objects linked after the group its children and pops the
// group stack. A group whose first child is no clip (and that is no
// text-clip or annotation group) gets a unit-square clip path first; a
// clip group holding one image and nothing else visible after it goes
// into a wrapper group (sub-kind 1, `wrapper` set).
UInt32 qzGroupEnd(QZPage* page, QZVis* group);
// Wraps the run from `first` up to (not including) `stop` into a new form
// group; without a first object the group is linked after the insertion
// point when `attach` is set. Without `attach` the group is taken off the
// page for the caller to place. Null when the run never meets its stop.
QZVis* qzGroupCreateFormGroup(QZPage* page, QZVis* first, QZVis* stop, bool attach);
// Puts the run of objects, in array order, where `v` stood, and takes `v`
// out; nothing for an empty run or one that is `v` alone.
void qzPageReplaceWithRun(QZPage* page, QZVis* v, QZVis* const* run, UInt32 count);
// Appends an ExtGState dictionary to the current state's stack (what a
// gs operator does): 0, or error 19 "ExtGStack Overflow" past 256.
UInt32 qzGStateAppendExtGState(QZPage* page, SDF::Obj* ext_gstate);
// Gives the object the snapshot of the current ExtGState stack, shared
// with the previous object while the stack is unchanged.
UInt32 qzGStateSnapshotExtGStates(QZPage* page, QZVis* v);
// The object's alpha from its snapshot, newest entry first, with its blend
// mode; a zero fill or stroke alpha switches that paint off.
float qzVisResolveTransparency(QZVis* v);
bool qzVisAlphaDiffers(const QZVis* a, const QZVis* b);
// Engine blend-mode code of a blend-mode name, -1 for one it lacks.
Int32 qzBlendModeCode(const char* name);

// The group's quad and bounds from its counting children: a sub-kind 3
// group (and a clip group unless `keep`) takes its first child's box;
// children turned alike (within 0.05 degrees) are united in their own
// frame, so rotated content keeps a tight quad.
void qzGroupComputeQuad(QZVis* group, Int32 keep = 0);

// Conversions between the library's geometry (doubles) and the engine's
// (floats); a library rectangle (x1, y1, x2, y2) becomes top y2, left x1,
// bottom y1, right x2 as it stands.
void qzMatrixFromLibrary(QZMatrix* m, const Common::Matrix2D& l);
void qzMatrixToLibrary(Common::Matrix2D* l, const QZMatrix* m);
void qzRectFromLibrary(QZRect* r, const Common::Rect& l);
// Page count - 1 for more than one page, else 0.
Int32 qzDocLastPageIndex(PDF::PDFDoc* pdf);
// The object under the name in the category of the page's resources.
SDF::Obj* qzPageFindResource(SDF::Obj* page, const char* category, const char* name);

// Reads the page's content into visual objects once; 0, or 1 when the
// library failed (its text printed), or the engine's error code.
UInt32 qzPageAnalyse(QZPage* page);

// Where the reader's failure texts go: standard output unless an embedding
// redirects them.
using QZMessageSink = void (*)(const char* text);
void qzSetMessageSink(QZMessageSink sink);
void qzMessage(const char* text);

}  // namespace zel
