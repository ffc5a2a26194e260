// The text engine's process-wide record: created by qzdInit at library
// start-up, released by qzdTerminate. Its settings keep their initial values
// while it lives. Also the document map, the resource lookup on the
// library's resource search path.
#pragma once

#include "Common/BasicTypes.h"
#include "global/Istr.h"
#include "global/VokBuffer.h"
#include "qzd/QZColour.h"

namespace zel {
namespace Filters {
class Filter;
}
namespace PDF {
class VokFont;
}

struct QZDoc;
struct VOKProgress;
struct QZDocMap;

// Scratch of text scaling, kept with the record.
struct QZTextScaleScratch {
  float values[16];
};

struct QZGlobal {
  VOKTree* name_tree;
  char forced_font_name[100];
  VOKBuffer* font_subst_table;  // 200-byte entries: source name, replacement
  PDF::VokFont* fallback_font;
  QZColour* invisible_text_colour;
  VOKChain* chain;
  Byte clamp_coordinates;
  UInt32 next_object_number;
  void* unicode_map_list;
  UInt32 edit_word_a, edit_word_b, edit_word_c;
  Int32 outline_mode;
  Int32 show_invisible_text;
  Int32 smart_quotes;
  istr unicode_tables[256];
  QZTextScaleScratch text_scale_scratch;
  Int32 ignore_line_width_in_bounds;
  Int32 keep_group_marks;
  UInt64 serial_counter;
  char temp_folder[512];
  UInt16 quote_context_char;
  QZDocMap* doc_map;
};

// Creates the record (a second call does nothing): 0, or the recorded
// error, leaving a partly built record that a later call keeps.
UInt32 qzdInit();
void qzdTerminate();
QZGlobal* qzdGetGlobal();

Int32 qzdGetOutlineMode();
Int32 qzdGetShowInvisibleText();
Int32 qzdGetSmartQuotes();
Int32 qzdGetIgnoreLineWidthInBounds();
Int32 qzdGetKeepGroupMarks();
Byte qzdGetClampCoordinates();
UInt16 qzdGetQuoteContextChar();
QZColour* qzdGetInvisibleTextColour();
PDF::VokFont* qzdGetFallbackFont();
void qzdSetFallbackFont(PDF::VokFont* font);
void* qzdGetUnicodeMapList();
istr* qzdGetUnicodeTables();
QZTextScaleScratch* qzdGetTextScaleScratch();
char* qzdGetTempFolder();
void qzdSetEditWordA(UInt32 v);
void qzdSetEditWordB(UInt32 v);
UInt32 qzdGetEditWordB();
void qzdSetEditWordC(UInt32 v);
UInt32 qzdGetEditWordC();
UInt32 qzdNextObjectId();
void qzdNoteObjectId(UInt32 number);
UInt64 qzdNextSerial();
VOKProgress* qzdGetProgress();
void qzdSetProgress(VOKProgress* progress);

// A colour that differs for neighbouring indexes (components 0 to 255).
void qzdMakeIndexColour(QZColour* colour, UInt32 n);

// The engine document of a library document; an absent one is entered as
// none. Remove drops every entry that holds the engine document.
QZDoc* qzdDocMapGet(const void* library_doc);
void qzdDocMapSet(const void* library_doc, QZDoc* doc);
void qzdDocMapRemove(const QZDoc* doc);
UInt32 qzdDocMapSize();

// The full path of the first resource folder holding the name (freed with
// free), or null with error 5.
char* qzdFindResource(const char* name);
// A read filter on the resource, else on the name itself (a path); null
// with error 5 when neither opens. The full path goes to *out_path when
// the search path held it.
Filters::Filter* qzdOpenResource(const char* name, char** out_path);

}  // namespace zel
