// Paragraphs over text lines: paragraph ends and their styles, the font
// and attribute source of a new character, paragraph values, line bounds
// and marks, the commit of edited characters and galley counters.
#include <cmath>
#include <cstring>

#include "SDF/Obj.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "global/VokError.h"
#include "global/VokGeometry.h"
#include "qzd/ElementInjector.h"
#include "qzd/QZBridge.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZStyle.h"
#include "qzd/QZText.h"
#include "qzd/QZTextColour.h"
#include "qzd/QZTextEdit.h"
#include "qzd/QZTextLine.h"
#include "qzd/QZUndo.h"
#include "qzd/QZVis.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

// Characters carrying this bit are stepped over by qzTLNextVisible and by both walks of
// qzTLAttributeSourceAt.
constexpr UInt32 kSkipFlag = 0x800;
// Tested in the backward walk of qzTLAttributeSourceAt alone: a character with this bit is no
// source there, though the forward look still accepts it.
constexpr UInt32 kUnicodeFlag = 0x200;
// A bit of render_mode above the low four bits that hold the mode itself, so mode and mark can be
// changed independently.
constexpr Byte kInvisibleMark = 0x10;
// Chains longer than this are taken as looping.
constexpr int kChainGuard = 1000000;

// Reads the first record only. A missing character or one without records gives 0, so callers can
// compare codes without a null test.
UInt16 CodeOf(const QZVis* c) { return c && c->chars && c->chars->count ? c->chars->chars[0].value : 0; }
bool Structural(const QZVis* c) { return c && c->font && c->font->IsEditFont(); }
// Both marks close a paragraph, but 10 is also a hard stop for font and leading lookups, which is
// why some callers test it alone.
bool EndsParagraph(const QZVis* c) { return qzTLIsStructural(c, 1) || qzTLIsStructural(c, 10); }
// rendered_size counts only when it is not 0; otherwise the nominal font_size stands in.
float DrawnSize(const QZVis* c) { return c ? (c->rendered_size != 0 ? c->rendered_size : c->font_size) : 0; }
QZDoc* DocOf(const QZTextLine* l) { return l && l->page ? l->page->doc : nullptr; }
// Keeps three decimals, so 1.23456 becomes 1.235. qzTLSetParagraphFloat compares and stores the
// rounded number, which lets a repeated set of the same value be recognised.
float Round3(float v) { return static_cast<float>(std::round(static_cast<double>(v) * 1000.0) / 1000.0); }

bool LastEndsParagraph(const QZTextLine* l) { return l->count > 0 && EndsParagraph(l->chars[l->count - 1]); }

// The line that ends the paragraph holding `line`: the first from it on
// whose last character is a structural 1 or 10.
QZTextLine* ParagraphLastLine(QZTextLine* line) {
  int guard = 0;
  for (QZTextLine* l = line; l && guard < kChainGuard; l = l->next, ++guard)
    if (LastEndsParagraph(l)) return l;
  // Null means the chain ran out before any paragraph end. Callers take this as a paragraph
  // without an end and so without a style.
  return nullptr;
}

QZTextLine* FirstNonEmptyFrom(QZTextLine* l) {
  for (int guard = 0; l && guard < kChainGuard; l = l->next, ++guard)
    if (l->count > 0) return l;
  return nullptr;
}

// Starts at the head of the chain, so the answer doesn't depend on which of its lines is passed
// in.
QZTextLine* LastNonEmptyOfChain(QZTextLine* line) {
  QZTextLine* found = nullptr;
  int guard = 0;
  for (QZTextLine* l = qzTLFirst(line); l && guard < kChainGuard; l = l->next, ++guard)
    if (l->count > 0) found = l;
  return found;
}

// The type test is made on the resolved object, but the object as stored is returned, so an
// indirect reference stays a reference when it is derived from or attached elsewhere.
SDF::Obj* StyleDict(const QZVis* c) {
  auto* s = static_cast<SDF::Obj*>(c ? c->props : nullptr);
  SDF::Obj* r = s ? s->Resolve() : nullptr;
  return r && r->IsDict() ? s : nullptr;
}

// Compares pointers, not character codes, so two equal letters are kept apart. The outputs are
// written only on a hit.
bool Locate(QZTextLine* from, const QZVis* c, QZTextLine** line, Int32* index) {
  int guard = 0;
  for (QZTextLine* l = qzTLFirst(from); l && guard < kChainGuard; l = l->next, ++guard)
    for (Int32 i = 0; i < l->count; ++i)
      if (l->chars[i] == c) {
        *line = l;
        *index = i;
        return true;
      }
  return false;
}

}  // namespace

bool qzTLEndsWithLineFeed(const QZTextLine* line) {
  return line && line->count > 0 && qzTLIsStructural(line->chars[line->count - 1], 10);
}

Int32 qzTLNextVisible(QZTextLine** out_line, Int32* out_index, QZTextLine* line, Int32 index) {
  QZTextLine* l = line;
  Int32 i = index;
  for (int guard = 0; guard < kChainGuard; ++guard) {
    // The step comes before the test, on local copies: the caller's outputs stay as they were when
    // the chain ends without a visible character.
    if (!qzTLStepForward(&l, &i, l, i)) return 0;
    // A slot whose character could not be committed shows nothing.
    if (l->chars[i] && !(l->chars[i]->flags & kSkipFlag)) {
      *out_line = l;
      *out_index = i;
      return 1;
    }
  }
  return 0;
}

// Clears both directions of a link wherever the galley changes. A line that is alone in its galley
// between two others ends up in a chain of its own.
void qzTLCutAtGalleys(QZTextLine* line) {
  if (!line) return;
  if (line->prev && line->prev->galley != line->galley) {
    line->prev->next = nullptr;
    line->prev = nullptr;
  }
  if (line->next && line->next->galley != line->galley) {
    line->next->prev = nullptr;
    line->next = nullptr;
  }
}

QZTextLine* qzTLParagraphStart(QZTextLine* line) {
  if (!line) return nullptr;
  QZTextLine* l = line;
  // An empty line doesn't end a paragraph, so the walk passes over it and stops behind a line that
  // closes with 1 or 10.
  for (int guard = 0; l->prev && !LastEndsParagraph(l->prev) && guard < kChainGuard; ++guard) l = l->prev;
  // The walk may have stopped on empty lines in front of the text; these are skipped forwards. If
  // only empty lines follow, the line passed in is the answer, so the result is null only for null
  // input.
  QZTextLine* first = FirstNonEmptyFrom(l);
  return first ? first : line;
}

QZTextLine* qzTLNextParagraph(QZTextLine* line) {
  QZTextLine* last = ParagraphLastLine(line);
  // Null both when this paragraph has no end and when nothing but empty lines follow it.
  return last ? FirstNonEmptyFrom(last->next) : nullptr;
}

SDF::Obj* qzTLParagraphEnd(QZTextLine* line, QZVis** out_char) {
  if (out_char) *out_char = nullptr;
  QZTextLine* last = ParagraphLastLine(line);
  if (!last) return nullptr;
  // Several end marks may close one line. The first of that run carries the style: with 6
  // characters where 4 and 5 are both marks, i goes from 5 to 4 and the style is read from
  // character 4.
  Int32 i = last->count - 1;
  while (i > 0 && EndsParagraph(last->chars[i - 1])) --i;
  QZVis* end = last->chars[i];
  // Handed out before the style is checked, so a caller can receive an end character together with
  // a null style. qzTLSetParagraphStyle relies on this to give a style to a mark that has none.
  if (out_char) *out_char = end;
  return StyleDict(end);
}

// Turns a position into one on a line with characters where the chain has one. An index equal to
// count is valid and means the place after the last character, so only larger ones are stepped
// back. An empty line moves to the start of the next line with characters, otherwise to the end of
// the nearest one before it.
QZTextLine* qzTLNormalizePosition(QZTextLine* line, Int32* index) {
  if (!line || !index) return line;
  if (line->count > 0) {
    if (*index > line->count) {
      QZTextLine* l = line;
      Int32 i = *index;
      if (qzTLStepBack(&l, &i, line, *index)) {
        *index = i;
        return l;
      }
    }
    return line;
  }
  if (QZTextLine* next = FirstNonEmptyFrom(line->next)) {
    *index = 0;
    return next;
  }
  for (QZTextLine* l = line->prev; l; l = l->prev)
    if (l->count > 0) {
      *index = l->count;
      // Goes one level deep only: the line has characters and the index equals its count, so the
      // first branch returns at once.
      return qzTLNormalizePosition(l, index);
    }
  // A chain without characters: its line gets a paragraph of the
  // document's paragraph styles (the last one stays) ended by a line feed.
  if (QZDoc* doc = DocOf(line)) {
    // Without a "Para" category n stays 0 and the line gets just its line feed.
    SDF::Obj* list = qzStyleCategory(doc, "Para");
    const UInt32 n = list ? list->Size() : 0;
    for (UInt32 k = 0; k < n; ++k) {
      SDF::Obj* s = list->GetAt(k);
      if (s) qzTLSetParagraphStyle(line, s);
    }
    // Setting the first style may already have turned the new end mark into a line feed; the test
    // prevents a second one.
    if (!qzTLEndsWithLineFeed(line)) qzTLSetEnd(line, 10);
  }
  *index = 0;
  return line;
}

// Searches the line's own chain first, since a hit there spares the walk over all pages. On
// failure the result is null and the index 0, so the index alone doesn't tell a miss from a hit on
// the first character.
QZTextLine* qzTLFindChar(QZTextLine* line, const QZVis* c, Int32* out_index) {
  if (out_index) *out_index = 0;
  QZTextLine* l = nullptr;
  Int32 i = 0;
  if (!line || !c) return nullptr;
  if (!Locate(line, c, &l, &i)) {
    // Not on the line's chain: every galley of every open page.
    QZDoc* doc = DocOf(line);
    bool found = false;
    if (doc)
      for (QZPage* p : doc->pages) {
        int guard = 0;
        for (QZVis* g = p ? p->first_galley : nullptr; g && !found && guard < kChainGuard;
             g = g->next_galley, ++guard)
          found = g->first_line && Locate(g->first_line, c, &l, &i);
        if (found) break;
      }
    if (!found) return nullptr;
  }
  l = qzTLNormalizePosition(l, &i);
  if (out_index) *out_index = i;
  return l;
}

// Looks backwards from the position for the font a new character would take. An ordinary character
// gives its own font and drawn size; a mark 1 gives the font of the style it carries; a line feed
// stops the walk, so the paragraph before it has no influence. An index of -1 yields null, and a
// range, if given, replaces line and index by its end.
PDF::VokFont* qzTLFontAt(QZTextLine* line, Int32 index, const QZRange* range, float* out_size) {
  if (out_size) *out_size = 0;
  if (!line || index == -1) return nullptr;
  if (range) qzRangeEnd(range, &line, &index);
  QZTextLine* start = line;
  QZTextLine* l = line;
  Int32 i = index;
  QZDoc* doc = DocOf(line);
  for (int guard = 0; guard < kChainGuard; ++guard) {
    if (!qzTLStepBack(&l, &i, l, i)) break;
    QZVis* c = qzTLGetChar(l, i);
    if (!c) break;
    if (qzTLIsStructural(c, 10)) break;
    // Structural characters other than 1 and 10 fall through both tests and the walk goes on past
    // them, because their edit font is no font for text.
    if (!Structural(c)) {
      if (out_size) *out_size = DrawnSize(c);
      return c->font;
    }
    if (qzTLIsStructural(c, 1)) {
      SDF::Obj* style = StyleDict(c);
      if (out_size) *out_size = qzStyleGetFloat(style, "FontSizeRatio");
      return qzStyleGetFontResolved(doc, style);
    }
  }
  // Uses the line the search began on, not l, which may have moved to an earlier line. The size
  // here is the style's "FontSizeRatio" and not a drawn size.
  SDF::Obj* style = qzTLParagraphEnd(start, nullptr);
  if (!style) return nullptr;
  if (out_size) *out_size = qzStyleGetFloat(style, "FontSizeRatio");
  return qzStyleGetFontResolved(doc, style);
}

// Picks the character whose attributes a new one at this position copies. The one before the
// position wins over the one after it, which is kept as a reserve. out_char is filled only when
// the backward walk settles on a character whose font state is not 0 and which is not a tab; in
// the other cases it stays null.
QZVis* qzTLAttributeSourceAt(QZTextLine* line, Int32 index, QZVis** out_char) {
  if (out_char) *out_char = nullptr;
  if (!line) return nullptr;
  QZVis* candidate = nullptr;
  // Only the first character that isn't skipped is considered, and only on this line. With index
  // equal to count the loop doesn't run and there is no reserve.
  for (Int32 i = index; i >= 0 && i < line->count; ++i) {
    QZVis* c = line->chars[i];
    if (qzTLIsStructural(c, 10)) break;
    if (c->flags & kSkipFlag) continue;
    if (!Structural(c)) candidate = c;
    break;
  }
  QZTextLine* l = line;
  Int32 i = index;
  for (int guard = 0; guard < kChainGuard && qzTLStepBack(&l, &i, l, i); ++guard) {
    QZVis* c = qzTLGetChar(l, i);
    if (!c) break;
    if (Structural(c)) {
      // A line feed ends the walk only if a reserve exists. At the start of a paragraph "B" the
      // reserve B is returned instead of the previous paragraph's last letter; in an empty
      // paragraph there is none, so the walk carries on into the text before it.
      if (qzTLIsStructural(c, 10) && candidate) break;
      continue;
    }
    if (c->flags & (kSkipFlag | kUnicodeFlag)) continue;
    const UInt16 code = CodeOf(c);
    if (qzFontCharState(c->font, code) == 0 || qzTextGetUnicodeAt(c, 0) == '\t') return c;
    candidate = c;
    if (out_char) *out_char = c;
    break;
  }
  return candidate;
}

// Each colour is read from the dictionary that the lookup reports as owner of the key, or from the
// style itself if none is reported. Without a style or a colour the fill becomes gray 0, which is
// black, and the stroke gets no components at all.
void qzTLParagraphColours(QZTextLine* line, QZColour* fill, QZColour* stroke) {
  SDF::Obj* style = qzTLParagraphEnd(line, nullptr);
  QZDoc* doc = DocOf(line);
  auto colour = [&](const char* key) -> QZColour* {
    SDF::Obj* owner = nullptr;
    if (!style || !qzStyleLookup(style, key, &owner)) return nullptr;
    return qzStyleGetColour(doc, owner ? owner : style, key);
  };
  if (fill) {
    if (QZColour* c = colour("Fill")) {
      *fill = *c;
    } else {
      qzColourInit(fill);
      fill->kind = kQZColourGray;
      fill->count = 1;
      fill->components[0] = 0;
    }
  }
  if (stroke) {
    if (QZColour* c = colour("Stroke")) {
      *stroke = *c;
    } else {
      qzColourInit(stroke);
      stroke->count = 0;
    }
  }
}

// A missing value, a value that is no number and a stored 0 all read as 0. qzTLSetParagraphStyle
// uses this to decide whether a leading still has to be computed.
float qzTLParagraphFloat(QZTextLine* line, const char* key) {
  SDF::Obj* v = qzStyleGetValue(qzTLParagraphEnd(line, nullptr), key);
  return v && v->IsNumber() ? static_cast<float>(v->GetNumber()) : 0.0f;
}

namespace {

// The paragraph style a value is set in: a style without parent is first
// derived and the derived one attached to the paragraph end.
SDF::Obj* StyleToSet(QZTextLine* line, const char* key) {
  QZVis* end = nullptr;
  SDF::Obj* style = qzTLParagraphEnd(line, &end);
  if (!style) {
    VOK_SET_ERROR(kVokErrRange, "qzTLSetParagraph");
    return nullptr;
  }
  // A parentless style may be attached to further paragraph ends, since qzTLSetParagraphStyle
  // stores the pointer it is given. Writing into a derived dictionary leaves those paragraphs as
  // they are.
  if (!qzStyleHasParent(style)) {
    if (SDF::Obj* derived = qzStyleDerive(DocOf(line), style)) {
      end->props = derived;
      style = derived;
    }
  }
  // "EditCount" changes nothing in the layout, so it marks no line. Any other key marks the first
  // lines of this paragraph and of the next one, whose distance may depend on the value.
  if (std::strcmp(key, "EditCount") != 0) {
    qzTLMarkDirty(qzTLParagraphStart(line));
    qzTLMarkDirty(qzTLNextParagraph(line));
  }
  return style;
}

}  // namespace

UInt32 qzTLSetParagraphFloat(QZTextLine* line, const char* key, float value) {
  if (!line || !key) return 0;
  const float v = Round3(value);
  SDF::Obj* current = qzStyleGetValue(qzTLParagraphEnd(line, nullptr), key);
  if (!qzTLParagraphEnd(line, nullptr)) {
    VOK_SET_ERROR(kVokErrRange, "qzTLSetParagraphFloat");
    return vokGetError();
  }
  // An unchanged value returns before StyleToSet, so it neither derives a style nor marks lines
  // dirty.
  if (current && current->IsNumber() && static_cast<float>(current->GetNumber()) == v) return 0;
  SDF::Obj* style = StyleToSet(line, key);
  if (!style) return vokGetError();
  qzObjPutReal(style, key, v);
  return 0;
}

UInt32 qzTLSetParagraphName(QZTextLine* line, const char* key, const char* name) {
  if (!line || !key || !name) return 0;
  SDF::Obj* current = qzStyleGetValue(qzTLParagraphEnd(line, nullptr), key);
  if (!qzTLParagraphEnd(line, nullptr)) {
    VOK_SET_ERROR(kVokErrRange, "qzTLSetParagraphName");
    return vokGetError();
  }
  // Names are compared by their text, and an equal name leaves style and lines untouched. A value
  // of another type under the key is replaced.
  if (current && current->IsName() && std::strcmp(current->GetName(), name) == 0) return 0;
  SDF::Obj* style = StyleToSet(line, key);
  if (!style) return vokGetError();
  qzStyleSetName(style, key, name);
  return 0;
}

// Attaches the caller's style itself, not a copy, and makes sure there is an end mark to hold it.
// A leading computed below is written into that same dictionary, so it shows wherever else the
// style is attached.
UInt32 qzTLSetParagraphStyle(QZTextLine* line, SDF::Obj* style) {
  if (!line || !style) return 0;
  QZVis* end = nullptr;
  qzTLParagraphEnd(line, &end);
  if (!end) {
    if (const UInt32 r = qzTLSetEnd(line, 1)) return r;
    // The chain's last character becomes a line feed, because the paragraph just closed is the
    // last one. Value and raw code are changed together to stay in step; a structural 0xE501 is
    // left alone.
    if (QZTextLine* last = LastNonEmptyOfChain(line)) {
      QZVis* c = last->chars[last->count - 1];
      if (Structural(c) && CodeOf(c) != 0xE501) c->chars->chars[0].value = c->chars->chars[0].raw = 10;
    }
    qzTLParagraphEnd(line, &end);
    if (!end) return 0;
  }
  end->props = style;
  if (QZTextLine* last = ParagraphLastLine(line)) last->changed = last->dirty = 1;
  QZTextLine* first = qzTLParagraphStart(line);
  // Only for a paragraph that follows another line in the same galley and whose style has no
  // leading yet. An existing one is kept.
  if (first && first->prev && first->prev->galley == first->galley && qzTLParagraphFloat(first, "Leading") == 0) {
    const char* mode = nullptr;
    const float leading = qzTLLeadingTo(first->prev, first, &mode);
    if (leading > 0 && mode) {
      qzStyleSetName(style, "LeadingMode", mode);
      qzObjPutReal(style, "Leading", Round3(leading));
    }
  }
  return 0;
}

// A line feed at the end of the upper line gives 0 without a mode, which callers read as "nothing
// to set". In a copy-fitted galley the answer is a fixed factor of 1.2 with mode "Auto"; otherwise
// it is measured from the two lines.
float qzTLLeadingTo(QZTextLine* line, QZTextLine* following, const char** out_mode) {
  if (out_mode) *out_mode = nullptr;
  if (qzTLEndsWithLineFeed(line)) return 0;
  if (line && line->galley && qzGalleyCopyFitMode(line->galley) != 0) {
    if (out_mode) *out_mode = "Auto";
    return 1.2f;
  }
  return qzTLComputeLeading(line, following, out_mode);
}

// Gives the position just behind the range's last character. The end character decides if it can
// be found; else the start and the count do; if the start is missing too, the position is index 0
// of the range's line. Without a range or line the outputs are left alone.
void qzRangeEnd(const QZRange* range, QZTextLine** out_line, Int32* out_index) {
  if (!range || !range->line) return;
  QZTextLine* l = nullptr;
  Int32 i = 0;
  if (range->end && (l = qzTLFindChar(range->line, range->end, &i)) != nullptr) {
    *out_line = l;
    *out_index = i + 1;
    return;
  }
  if (!range->start || (l = qzTLFindChar(range->line, range->start, &i)) == nullptr) {
    *out_line = range->line;
    *out_index = 0;
    return;
  }
  // With the start at index 3 and a count of 4 this steps three times to index 6, and the result
  // is index 7.
  for (Int32 k = 1; k < range->count; ++k)
    if (!qzTLStepForward(&l, &i, l, i)) break;
  // qzRangeCount may count more than one step did, so the end is moved back until the stretch from
  // the start counts no more than asked for.
  if (range->count != 0) {
    for (int guard = 0; guard < kChainGuard; ++guard) {
      QZRange probe{range->line, range->start, qzTLGetChar(l, i), 0};
      if (qzRangeCount(&probe) <= range->count) break;
      if (!qzTLStepBack(&l, &i, l, i)) break;
    }
  }
  *out_line = l;
  *out_index = i + 1;
}

void qzTLUpdateBounds(QZTextLine* line) {
  if (!line) return;
  // Codes 1 to 32 and 0xE501 take no part in the visible extent. A code of 0 does count as
  // visible.
  auto visible = [&](Int32 i) {
    const UInt16 u = qzTLGetUnicodeAt(line, i);
    return !(u >= 1 && u <= 32) && u != 0xE501;
  };
  QZQuad q;
  if (line->count <= 0) {
    float s = line->line_size;
    // A line without a size gets 12, and it is stored, so later readers see the same size.
    if (s == 0) s = line->line_size = 12;
    // A box of no width at empty_x. With size 12 and baseline 100 it reaches from 112 down to
    // 97.6.
    QZRect r{line->baseline_y + 1.0f * s, line->empty_x, line->baseline_y - 0.2f * s, line->empty_x};
    vokQuadFromRect(&q, &r);
    // The empty line's place is given as the page is shown: its quad lies
    // in the unrotated page like every object's.
    if (line->page) vokOrientationUnmapQuad(&line->page->frame, &q);
    line->quad = q;
    vokQuadBounds(&line->rect, &q);
    // Copied before rect is mapped: full_rect stays in the unrotated page, while rect becomes the
    // one for the page as shown. ink_bounds is united with full_rect and so only grows here.
    line->full_rect = line->rect;
    if (line->page) vokOrientationMapRect(&line->page->frame, &line->rect);
    vokRectUnionNonEmpty(&line->ink_bounds, &line->ink_bounds, &line->full_rect);
    return;
  }
  // Stays -1 if the line holds nothing visible; quad then covers the first character only.
  Int32 last_visible = -1;
  for (Int32 i = 0; i < line->count; ++i)
    if (visible(i)) last_visible = i;
  q = line->chars[0]->quad;
  // Blanks between visible characters belong to the quad, trailing ones don't. They are added
  // below to full_rect alone.
  for (Int32 i = 1; i <= last_visible; ++i) vokQuadUnion(&q, &q, &line->chars[i]->quad);
  // Extended downwards by a tenth of its height, for the descenders.
  const double angle = vokQuadAngle(&q);
  // The quad is turned upright, its two lower corners are lowered and it is turned back, so that
  // text at an angle is extended along its own downward direction. A height of 10 gives a drop of
  // 1.
  QZQuad r = q;
  for (QZPoint& p : r.p) qzPointRotate(&p, -angle, 0, 0);
  const float drop = (r.p[1].y - r.p[0].y) / 10.0f;
  r.p[0].y -= drop;
  r.p[3].y -= drop;
  for (QZPoint& p : r.p) qzPointRotate(&p, angle, 0, 0);
  line->quad = r;
  vokQuadBounds(&line->rect, &r);
  if (line->page) vokOrientationMapRect(&line->page->frame, &line->rect);
  QZQuad full = r;
  for (Int32 i = last_visible + 1; i < line->count; ++i)
    if (i > 0) vokQuadUnion(&full, &full, &line->chars[i]->quad);
  vokQuadBounds(&line->full_rect, &full);
  vokRectUnionNonEmpty(&line->ink_bounds, &line->ink_bounds, &line->full_rect);
  // Bit 0 may stand on the last character only, and there only if its font state is 1. It is
  // cleared on all others since the last position changes when text is edited.
  for (Int32 i = 0; i + 1 < line->count; ++i) line->chars[i]->flags &= ~1u;
  QZVis* last = line->chars[line->count - 1];
  if (!Structural(last) && qzFontCharState(last->font, CodeOf(last)) == 1) last->flags |= 1u;
  else last->flags &= ~1u;
}

// Works from the given line to the end of the chain, not from its head. Spaces and 0xE501 keep
// their spacing.
void qzTLClearSpacing(QZTextLine* line) {
  int guard = 0;
  for (QZTextLine* l = line; l && guard < kChainGuard; l = l->next, ++guard)
    for (Int32 i = 0; i < l->count; ++i) {
      const UInt16 u = qzTLGetUnicodeAt(l, i);
      if (u != 0xE501 && u != 0x20) l->chars[i]->char_spacing = l->chars[i]->word_spacing = 0;
    }
}

// Bits are cleared first and then set, so a bit in both masks ends up set. Clearing 0x10 from 0x13
// leaves 0x03 and marks the line dirty; if no byte changes, the line isn't marked.
void qzTLSetCharFlags(QZTextLine* line, Byte clear_mask, Byte set_bits) {
  if (!line) return;
  for (Int32 i = 0; i < line->count; ++i) {
    QZVis* c = line->chars[i];
    const Byte b = static_cast<Byte>(set_bits | (c->render_mode & ~clear_mask));
    if (b != c->render_mode) {
      c->render_mode = b;
      line->dirty = 1;
    }
  }
}

// Replaces the low four bits of structural characters and keeps the invisible mark: 0x10 with mode
// 3 becomes 0x13. Other bits are dropped, and no line is marked dirty.
void qzTLSetStructuralRenderMode(QZTextLine* line, Byte mode) {
  int guard = 0;
  for (QZTextLine* l = qzTLFirst(line); l && guard < kChainGuard; l = l->next, ++guard)
    for (Int32 i = 0; i < l->count; ++i)
      if (Structural(l->chars[i]))
        l->chars[i]->render_mode = static_cast<Byte>((l->chars[i]->render_mode & kInvisibleMark) | (mode & 0x0F));
}

// Both passes begin at the head of the chain, so any of its lines will do as argument.
void qzTLResetMarks(QZTextLine* line) {
  qzTLSetStructuralRenderMode(line, 3);
  int guard = 0;
  for (QZTextLine* l = qzTLFirst(line); l && guard < kChainGuard; l = l->next, ++guard)
    qzTLSetCharFlags(l, kInvisibleMark, 0);
}

void qzTLMarkDirty(QZTextLine* line) {
  if (line) line->dirty = 1;
}

// Replaces characters that aren't live on the page's object pool by copies that are, then resets
// marks and spacing if the page counts as edited. The replacement happens in any case, even when
// the early return below skips the rest.
UInt32 qzTLCommit(QZTextLine* line) {
  if (!line || !line->page) return 0;
  QZPage* page = line->page;
  bool changed = false;
  int guard = 0;
  QZTextLine* first = qzTLFirst(line);
  for (QZTextLine* l = first; l && guard < kChainGuard; l = l->next, ++guard) {
    changed = changed || l->changed;
    for (Int32 i = 0; i < l->count; ++i) {
      QZVis* old = l->chars[i];
      if (!old || vokChainIsLive(page->object_pool, old)) continue;
      auto* copy = static_cast<QZVis*>(vokChainAllocr(page->object_pool, sizeof(QZVis)));
      if (copy) {
        *copy = *old;
        // The assignment copied the old object's list pointers too. They must be cleared before
        // the copy is inserted, or it would claim neighbours it isn't linked to.
        copy->next = copy->prev = copy->parent = nullptr;
        copy->continuation = nullptr;
        copy->glyphs = nullptr;  // the old object's glyph positions stay with it
        // The records get storage of their own in the page's pool, because the old ones live
        // outside it. Room for at least one is reserved even when the count is 0.
        copy->chars = old->chars ? qzCharsCreate(page->object_pool, old->chars->count > 0 ? old->chars->count : 1)
                                 : nullptr;
        if (copy->chars && old->chars) {
          copy->chars->count = old->chars->count;
          std::memcpy(copy->chars->chars, old->chars->chars, sizeof(QZCharRecord) * old->chars->count);
        }
        copy->decoration = qzDecorationCopy(page->object_pool, old->decoration);
        // Must run while the old object is still in place, since that is what fixes the copy's
        // position on the page.
        qzPageInsertVisAfter(page, old, copy);
      }
      // Unlinked without counting its element as deleted: the copy stands
      // for it.
      const Byte kind = old->kind;
      old->kind = kQZVisGSave;
      qzPageRemoveVisEx(page, old, false);
      old->kind = kind;
      qzVisClearLinks(old);
      l->chars[i] = copy;
    }
  }
  if (qzPageGetEditCount(page) == 0 && !changed) return 0;
  // A changed line on a page without edits makes the page count as edited first, before galleys
  // and marks are dealt with.
  if (qzPageGetEditCount(page) == 0) qzPageNoteEdit(page);
  QZVis* seen = nullptr;
  guard = 0;
  for (QZTextLine* l = first; l && guard < kChainGuard; l = l->next, ++guard) {
    // Lines of one galley follow each other in the chain, so remembering the last galley is enough
    // to mark its groups once per run.
    if (l->galley && l->galley != seen) {
      seen = l->galley;
      qzMarkGroupAncestors(l->galley);
    }
  }
  guard = 0;
  for (QZTextLine* l = first; l && guard < kChainGuard; l = l->next, ++guard) {
    qzTLResetMarks(l);
    qzTLClearSpacing(l);
  }
  return 0;
}

// Empties every line of the chain but keeps the lines and their links. Only the slot arrays are
// released, not the character objects they point to.
void qzTLFreeChars(QZTextLine* line) {
  int guard = 0;
  for (QZTextLine* l = qzTLFirst(line); l && guard < kChainGuard; l = l->next, ++guard) {
    if (l->char_buffer) vokBufferFree(l->char_buffer);
    l->char_buffer = nullptr;
    l->chars = nullptr;
    l->count = 0;
  }
}

bool qzDocIsInteractive(const QZDoc* doc) { return doc && !doc->batch; }

void qzGalleyRecordLayout(QZVis* galley) {
  // layout_saved makes this a one-time step per galley. It also makes qzGalleyDetachLines refuse
  // the galley afterwards.
  if (!galley || galley->layout_saved || !galley->first_line) return;
  QZPage* page = galley->first_line->page;
  if (!qzPageListsGalley(page, galley)) return;
  qzUndoRecord(page, 15);
  galley->layout_saved = 1;
}

// A chain can run on through further galleys, so the walk stops where the galley changes and not
// at the chain's end.
QZTextLine* qzGalleyLastLine(QZVis* galley) {
  if (!galley || !galley->first_line) return nullptr;
  QZTextLine* l = galley->first_line;
  for (int guard = 0; l->next && l->next->galley == galley && guard < kChainGuard; ++guard) l = l->next;
  return l;
}

QZTextLine* qzGalleyLastNonEmptyLine(QZVis* galley) {
  if (!galley || !galley->first_line) return nullptr;
  QZTextLine* found = nullptr;
  int guard = 0;
  for (QZTextLine* l = galley->first_line; l && l->galley == galley && guard < kChainGuard; l = l->next, ++guard)
    if (l->count > 0) found = l;
  // Falls back to the first line, so null is returned only for a galley without lines.
  return found ? found : galley->first_line;
}

Int32 qzGalleyGetModified(const QZVis* galley) { return galley ? galley->modified : 0; }

// A value of -1 means one more than now. The rest acts only when the counter crosses between zero
// and positive: from 0 to 1 the page is noted as edited if it wasn't, and injection points are
// rebuilt; from 1 to 2 nothing further happens. Going back to 0 rebuilds them as well.
void qzGalleySetModified(QZVis* galley, Int32 value) {
  if (!galley) return;
  const bool was = galley->modified > 0;
  galley->modified = value == -1 ? galley->modified + 1 : value;
  const bool now = galley->modified > 0;
  if (was == now || !galley->first_line) return;
  QZPage* page = galley->first_line->page;
  if (!page) return;
  if (now && qzPageGetEditCount(page) == 0) qzPageNoteEdit(page);
  if (page->doc && page->doc->pdf) qzPageBuildInjectionPoints(page);
}

bool qzGalleyIsLocked(const QZVis* galley) {
  // A galley whose first line has no characters reports unlocked whatever its flag says.
  if (!galley || !galley->first_line || galley->first_line->count <= 0) return false;
  return galley->locked != 0;
}

// Created on first request and kept in props, so later calls return the same dictionary. Without
// lines, page or PDF document there is nothing to create it in and the result is null.
SDF::Obj* qzGalleyGetStyle(QZVis* galley) {
  if (!galley) return nullptr;
  if (galley->props) return static_cast<SDF::Obj*>(galley->props);
  QZTextLine* first = galley->first_line;
  QZPage* page = first ? first->page : nullptr;
  if (!page || !page->doc || !page->doc->pdf) return nullptr;
  SDF::Obj* style = qzDocNewIndirectDict(page->doc);
  if (!style) return nullptr;
  qzStyleSetName(style, "Type", "Galley");
  qzStyleSetInt(style, "ID", galley->galley_number);
  qzStyleRegister(page, style);
  galley->props = style;
  return style;
}

Int32 qzGalleyCopyFitMode(QZVis* galley) {
  if (!galley || !galley->first_line) return 0;
  QZTextLine* first = qzTLFirst(galley->first_line);
  // The first galley of the chain decides for all linked ones. Asking for the mode can create that
  // galley's style dictionary.
  QZVis* g = first && first->galley ? first->galley : galley;
  if (g->galley_number == 0) return 0;
  return qzCopyFitModeOfStyle(qzGalleyGetStyle(g));
}

namespace {

// A line feed at the end of a line that has characters and does not end
// with one already.
void EndWithLineFeed(QZTextLine* line) {
  if (line && line->count > 0 && !qzTLEndsWithLineFeed(line)) qzTLInsertChar(line, line->count, 10, nullptr, 0);
}

void UniteScratch(const QZRect& r) {
  QZTextScaleScratch* scratch = qzdGetGlobal() ? qzdGetTextScaleScratch() : nullptr;
  if (!scratch) return;
  // The scratch values are kept in the order top, left, bottom, right; reading and writing back
  // must agree on it.
  QZRect have{scratch->values[0], scratch->values[1], scratch->values[2], scratch->values[3]};
  vokRectUnionNonEmpty(&have, &have, &r);
  scratch->values[0] = have.top, scratch->values[1] = have.left;
  scratch->values[2] = have.bottom, scratch->values[3] = have.right;
}

}  // namespace

// Takes a galley's lines out of their chain and returns the chain that remains, or null if the
// galley was alone in it. With galleys A, B and C linked, detaching B joins A to C and returns A's
// first line; detaching A returns C's or B's side, the first line after it.
QZTextLine* qzGalleyDetachLines(QZVis* galley) {
  if (!galley || galley->layout_saved) return nullptr;
  QZTextLine* first = galley->first_line;
  QZTextLine* last = qzGalleyLastLine(galley);
  if (!first || !last) return nullptr;
  if (first->count == 0) qzTLMakeDefaultLine(first);
  QZTextLine* before = first->prev && first->prev->galley != galley ? first->prev : nullptr;
  QZTextLine* after = last->next && last->next->galley != galley ? last->next : nullptr;
  QZTextLine* rest = nullptr;
  if (before) {
    // The text before the gap gets a line feed so that its last paragraph doesn't run on into the
    // lines that now follow it.
    EndWithLineFeed(before);
    first->prev = nullptr;
    last->next = nullptr;
    before->next = nullptr;
    if (after) after->prev = nullptr;
    qzTLLink(before, after);
    rest = qzTLFirst(before);
  } else if (after) {
    // Here nothing precedes, so it is the detached text that needs closing before its continuation
    // is cut off.
    EndWithLineFeed(last);
    after->prev = nullptr;
    last->next = nullptr;
    first->prev = nullptr;
    rest = after;
  } else {
    first->prev = nullptr;
    last->next = nullptr;
  }
  QZVis* seen = nullptr;
  int guard = 0;
  for (QZTextLine* l = rest; l && guard < kChainGuard; l = l->next, ++guard)
    if (l->galley && l->galley != seen) {
      seen = l->galley;
      UniteScratch(l->galley->bounds);
    }
  qzTLSetStructuralRenderMode(first, 3);
  guard = 0;
  for (QZTextLine* l = first; l && guard < kChainGuard; l = l->next, ++guard) {
    bool marked = false;
    // Has to be read before the next call clears the marks. A line that carried one is set to
    // changed, which qzTLCommit looks at.
    for (Int32 i = 0; i < l->count; ++i) marked = marked || (l->chars[i]->render_mode & kInvisibleMark);
    qzTLSetCharFlags(l, kInvisibleMark, 0);
    if (marked) l->changed = 1;
  }
  return rest;
}

}  // namespace zel
