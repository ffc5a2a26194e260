// Text objects: creation from the reader's text state with character boxes
// and spacing marks, the Unicode of a text, the fill and stroke tests, and
// the split at the markers the reader leaves between words.
#pragma once

#include "qzd/QZPage.h"

namespace zel {

// Turns shown characters into a text object after the page's insertion
// point; `adjust` inserts spacing marks. 0 or the error code.
UInt32 qzTextCreateFromState(QZPage* page, QZChars* chars, bool adjust, bool no_word_spacing);
// The state's text rendering matrix: [size*h/100 0 0 size 0 rise] x Tm x CTM.
void qzTextRenderingMatrix(QZGState* gs);

bool qzCharIsSplitMarker(const QZCharRecord* c);
void qzCharMarkSplit(QZCharRecord* c);

// Sets the text's tag (-1 until set).
void qzTextSetTag(QZVis* text, Int32 value);
// The page's last text takes a copy of its characters from the page's pool.
void qzTextDetachLastChars(QZPage* page);

UInt32 qzPageSplitTexts(QZPage* page);
UInt32 qzTextSplit(QZPage* page, QZVis* text, UInt32 index);

bool qzTextFills(const QZVis* text);
bool qzTextStrokes(const QZVis* text);
UInt32 qzTextCharCount(const QZVis* text);
// A new heap string of the text's Unicode (values at or below 31 become
// spaces); free with qzCharsFree.
QZChars* qzTextGetUnicode(const QZVis* text);
UInt16 qzTextGetUnicodeAt(const QZVis* text, UInt32 index);

}  // namespace zel
