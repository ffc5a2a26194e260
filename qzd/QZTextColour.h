// Colours of text objects shared through a document-wide table of distinct
// colours, with a private copy made only when one text's colour changes;
// and the copy-fit settings of a galley style.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}

struct QZDoc;
struct QZColour;

struct QZTextColour {
  QZColour* shared;
  QZColour* priv;  // the object's own copy, or null
  QZDoc* doc;
};

// Points the reference at the table's equal colour (within 5e-4), adding a
// heap copy when none is equal; the private copy is dropped. 0 or the
// allocator's error.
UInt32 qzTextColourSet(QZTextColour* ref, QZDoc* doc, const QZColour* colour);
const QZColour* qzTextColourGet(const QZTextColour* ref);
// The private copy, made from the colour in force on first use.
QZColour* qzTextColourMakePrivate(QZTextColour* ref);
void qzDocFreeColourTable(QZDoc* doc);
UInt32 qzDocColourCount(const QZDoc* doc);

struct QZCopyFit {
  Int32 do_shrink, shrink_fonts, shrink_leading;
  Int32 do_stretch, stretch_fonts, stretch_leading;
  Int32 fitting, only_fit_if_overset, alignment;
  Int32 do_leading, do_font_size, do_word_space, do_char_space, do_para_space;
  Int32 spare_a;
  float min_para_space, max_para_space;
  Int32 spare_b;
  float min_font_size, max_font_size, min_leading, max_leading;
  Int32 min_word_space, max_word_space, min_char_space, max_char_space;
};

void qzCopyFitInit(QZCopyFit* fit);
// Overwrites the settings with the keys the style itself holds (values
// read along its chain); without shrinking or stretching the absent
// limits take their fixed defaults.
void qzCopyFitRead(QZCopyFit* fit, SDF::Obj* galley_style);
// 3 when the style asks for shrinking or stretching, else 0.
Int32 qzCopyFitModeOfStyle(SDF::Obj* galley_style);

}  // namespace zel
