// Engine documents over library documents and their page records. A page
// record owns its visual objects (in `object_pool`), the insertion point at
// which the reader links new objects, the deleted-index list and the
// text-object ranges of its content.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/PDFDoc.h"
#include "qzd/QZVis.h"

namespace zel {

// The per-element graphics state the reader captures.
struct QZGState {
  QZColour fill, stroke;
  Int32 render_mode;
  QZMatrix ctm;
  QZMatrix text_matrix;
  QZMatrix text_position_matrix;
  float line_width;
  Byte line_style[3];
  float char_spacing, word_spacing, horizontal_scaling, text_rise, font_size;
  PDF::VokFont* font;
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
  QZGState gstate;
  QZGState gstate_slots[256];
  Int32 gstate_depth;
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
  Byte galleys_built;
  Int32 ref_count;
  // Buffer of spacing-mark insertion, at most kQZSpacingRecords records.
  QZCharRecord* spacing_buffer;
};

inline constexpr UInt32 kQZSpacingRecords = 9356;
// Forms nested deeper than this are not entered.
inline constexpr Int32 kQZMaxFormDepth = 32;

struct QZDoc {
  PDF::PDFDoc* pdf;  // borrowed
  std::vector<QZPage*> pages;
  std::unordered_map<SDF::Obj*, std::unique_ptr<PDF::VokFont>> fonts;
  VOKChain* object_pool;
};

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

// Prepares a read: fresh state; with `full` also an emptied object pool and
// the insertion point at the root with nothing after it.
UInt32 qzPageResetContent(QZPage* page, bool full);
QZVis* qzPageFirstVis(QZPage* page, UInt32* load_result);
void qzPageAppendVis(QZPage* page, QZVis* v);
void qzPageSetInsertionAtEnd(QZPage* page);
QZVis* qzPageGetInsertionPoint(const QZPage* page);
void qzPageAddDeletedIndex(QZPage* page, Int32 index);
// The deleted indices in order.
std::vector<Int32> qzPageDeletedIndices(const QZPage* page);
Int32 qzPageLastTextRangeFirst(const QZPage* page);

inline constexpr Int32 kQZGStateSlots = 256;
inline constexpr Int32 kQZGroupSlots = 1024;

// Saves the current state (q): error 20 "QZGState stack" past 256 saves.
UInt32 qzGStatePush(QZPage* page);
// Restores the last saved state (Q) and ends the recorded groups opened at
// that depth; a restore with nothing saved does nothing.
UInt32 qzGStatePop(QZPage* page);
// Opens a group after the insertion point; with `push` it is recorded on
// the group stack (when a slot is left) with the given sub-kind.
UInt32 qzGroupBegin(QZPage* page, bool push, Byte subkind);
// Makes the objects linked after the group its children and pops the
// group stack.
UInt32 qzGroupEnd(QZPage* page, QZVis* group);
// The group's quad and bounds from its painting children.
void qzGroupComputeQuad(QZVis* group);

// Reads the page's content into visual objects once; 0, or 1 when the
// library failed (its text printed), or the engine's error code.
UInt32 qzPageAnalyse(QZPage* page);

// Where the reader's failure texts go: standard output unless an embedding
// redirects them.
using QZMessageSink = void (*)(const char* text);
void qzSetMessageSink(QZMessageSink sink);
void qzMessage(const char* text);

}  // namespace zel
