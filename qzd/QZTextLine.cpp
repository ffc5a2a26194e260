// Text lines: positions, leading and range counts.
#include "qzd/QZTextLine.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "global/VokError.h"
#include "global/VokGeometry.h"
#include "qzd/QZMarkup.h"
#include "qzd/QZText.h"
#include "qzd/QZVis.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

constexpr UInt16 kSoftHyphen = 0x00AD;

// Gives 0 for a null object, for one without text and for an empty text, so callers can pass a
// character without testing it first.
UInt16 CodeOf(const QZVis* c) { return c && c->chars && c->chars->count ? c->chars->chars[0].value : 0; }

bool Ordinary(const QZVis* c) { return c && !(c->font && c->font->IsEditFont()); }

// A rendered size of 0 means none was set, and the font size stands in for it.
float DrawnSize(const QZVis* c) { return c ? (c->rendered_size != 0 ? c->rendered_size : c->font_size) : 0; }

}  // namespace

// Both the font and the code must match: an ordinary character whose stored code happens to be 10
// or 13 does not count as a line end.
bool qzTLIsStructural(const QZVis* c, UInt16 code) {
  return c && c->font && c->font->IsEditFont() && CodeOf(c) == code;
}

QZVis* qzTLGetChar(const QZTextLine* line, Int32 index) {
  if (!line || line->count <= 0 || !line->chars || index < 0) {
    VOK_SET_ERROR(kVokErrRange, "qzTLGetChar");
    return nullptr;
  }
  return line->chars[index < line->count ? index : line->count - 1];
}

UInt16 qzTLGetUnicodeAt(const QZTextLine* line, Int32 index) {
  if (!line || index < 0 || index >= line->count) return 0;
  const QZVis* c = line->chars[index];
  const UInt16 u = qzTextGetUnicodeAt(c, 0);
  // A character without a Unicode value reads as 0xE501, so 0 comes back only for a null line or
  // an index out of range.
  return u ? u : 0xE501;
}

bool qzTLIsSoftHyphenAt(const QZTextLine* line, Int32 index) {
  if (!line || index < 0 || line->count <= 0) return false;
  return qzTLGetUnicodeAt(line, index < line->count ? index : line->count - 1) == kSoftHyphen;
}

Int32 qzTLStepBack(QZTextLine** out_line, Int32* out_index, QZTextLine* line, Int32 index) {
  if (!line) return 0;
  // An index past the end is first pulled back onto this line, landing before a trailing line end
  // or soft hyphen. With 5 characters ending in a structural 10, index 9 gives 4; ending in a
  // plain letter it gives 5. Index 5 itself takes the ordinary path below and gives 4.
  if (index > line->count) {
    Int32 at = line->count;
    if (line->count > 0) {
      QZVis* last = line->chars[line->count - 1];
      if (qzTLIsStructural(last, 10) || qzTLIsStructural(last, 13) || qzTLIsSoftHyphenAt(line, line->count - 1))
        at = line->count - 1;
    }
    *out_line = line;
    *out_index = at;
    return 1;
  }
  Int32 i = index - 1;
  QZTextLine* l = line;
  while (i < 0) {
    l = l->prev;
    if (!l) return 0;
    i = l->count - 1;  // empty lines are passed over
  }
  *out_line = l;
  *out_index = i;
  return 1;
}

Int32 qzTLStepForward(QZTextLine** out_line, Int32* out_index, QZTextLine* line, Int32 index) {
  if (!line) return 0;
  // The position after the last character is never returned; from there the step goes to index 0
  // of the next line that has characters. When the result is 0 the outputs are left unwritten.
  if (index + 1 < line->count) {
    *out_line = line;
    *out_index = index + 1;
    return 1;
  }
  for (QZTextLine* l = line->next; l; l = l->next)
    if (l->count > 0) {
      *out_line = l;
      *out_index = 0;
      return 1;
    }
  return 0;
}

QZTextLine* qzTLFirst(QZTextLine* line) {
  // Bounded against a chain that loops back.
  for (int guard = 0; line && line->prev && guard < 1000000; ++guard) line = line->prev;
  return line;
}

void qzTLLink(QZTextLine* a, QZTextLine* b) {
  // Linking a line to itself would make every walk over the chain endless. A null on either side
  // ends the chain there; the former neighbours keep their own pointers.
  if (a == b) return;
  if (a) a->next = b;
  if (b) b->prev = a;
}

// Groups the characters by baseline and returns the first member of the largest group. Heights of
// 100, 100.4 and 105 at angle 0 form groups of two and one, so index 0 is returned.
Int32 qzTLDominantBaselineChar(QZVis* const* chars, Int32 count, double angle) {
  if (!chars || count <= 0) return 0;
  std::vector<Int32> reps, sizes;
  for (Int32 i = 0; i < count; ++i) {
    const QZPoint p = chars[i]->quad.p[0];
    bool placed = false;
    for (size_t g = 0; g < reps.size(); ++g) {
      QZPoint r = chars[reps[g]]->quad.p[0];
      // Turning the group's first member back by the line's angle about this character makes the
      // baseline distance a plain difference in y, also for slanted text.
      qzPointRotate(&r, -angle, p.x, p.y);
      if (std::fabs(r.y - p.y) < 1) {
        ++sizes[g];
        placed = true;
        break;
      }
    }
    if (!placed) {
      reps.push_back(i);
      sizes.push_back(1);
    }
  }
  if (reps.size() <= 1) return 0;
  size_t best = 0;
  for (size_t g = 1; g < reps.size(); ++g)
    if (sizes[g] > sizes[best]) best = g;
  return reps[best];
}

float qzTLMaxVisibleSize(const QZTextLine* line) {
  const QZTextLine* tried = line;
  // A line holding nothing but spaces or structural characters takes its size from the lines
  // before it; an empty line ends the search with 0.
  for (const QZTextLine* l = line; l; l = l->prev) {
    if (l->count <= 0) return 0;
    float best = 0;
    for (Int32 i = 0; i < l->count; ++i) {
      const QZVis* c = l->chars[i];
      const UInt16 u = qzTLGetUnicodeAt(l, i);
      if (Ordinary(c) && u != 0x20 && u != 0xE501 && DrawnSize(c) > best) best = DrawnSize(c);
    }
    if (best > 0) return best;
    tried = l;
  }
  // No visible character was found up to the head of the chain, so the first character there
  // decides, whatever it is.
  return tried && tried->count > 0 ? DrawnSize(tried->chars[0]) : 0;
}

float qzTLComputeLeading(QZTextLine* line, QZTextLine* following, const char** out_mode) {
  if (out_mode) *out_mode = "Auto";
  if (!line || !following || line->count <= 0 || following->count <= 0) return 1.2f;
  const double angle = vokQuadAngle(&line->quad);
  const Int32 a = qzTLDominantBaselineChar(line->chars, line->count, angle);
  const Int32 b = qzTLDominantBaselineChar(following->chars, following->count, angle);
  const QZPoint here = line->chars[a < 0 ? 0 : a]->quad.p[0];
  QZPoint there = following->chars[b < 0 ? 0 : b]->quad.p[0];
  qzPointRotate(&there, -angle, here.x, here.y);
  const float d = here.y - there.y;
  // Both lines get their size stored as a side effect, though not when the early return above is
  // taken.
  line->line_size = qzTLMaxVisibleSize(line);
  following->line_size = qzTLMaxVisibleSize(following);
  auto mixed = [](const QZTextLine* l) {
    const float first = DrawnSize(l->chars[0]);
    for (Int32 i = 0; i < l->count; ++i)
      if (Ordinary(l->chars[i]) && std::fabs(DrawnSize(l->chars[i]) - first) >= 5e-4f) return true;
    return false;
  };
  // With mixed sizes no single size can serve as the base of a multiple, so the distance itself is
  // returned, unscaled.
  if (mixed(line) || mixed(following)) {
    if (out_mode) *out_mode = "Exactly";
    return d;
  }
  // Lines closer than 2 units, or in reverse order, get the default multiple; the test on the size
  // also prevents a division by zero.
  if (d < 2 || following->line_size == 0) return 1.2f;
  // The size of the following line is the base: a distance of 18 above a line of size 12 gives
  // 1.5.
  return d / following->line_size;
}

Int32 qzRangeCount(const QZRange* range) {
  if (!range || !range->line) return 0;
  QZTextLine *sl = nullptr, *el = nullptr;
  Int32 si = 0, ei = 0;
  sl = qzTLFindChar(range->line, range->start, &si);
  el = qzTLFindChar(range->line, range->end, &ei);
  if (!sl || !el) return 0;
  Int32 n = 0;
  QZTextLine* l = sl;
  Int32 start = si;
  for (; l && l != el; l = l->next) {
    n += l->count - start;
    // A soft hyphen ending a line is not counted, except on the range's last line, which this loop
    // does not reach.
    if (l->count > 0 && qzTLIsSoftHyphenAt(l, l->count - 1)) n -= 1;
    start = 0;
  }
  // The chain ran out before the end line was met, so the end lies before the start.
  if (!l) return 0;
  // Both ends are included. From index 3 of a 10-character line ending in a soft hyphen to index 2
  // of the next: 10 - 3 - 1 = 6, then 6 + 2 - 0 + 1 = 9.
  return n + ei - start + 1;
}

Int32 vokParaHasRightToLeft(const QZTextLine* first) {
  for (const QZTextLine* line = first; line; line = line->next)
    for (Int32 i = 0; i < line->count; ++i) {
      const QZVis* c = line->chars ? line->chars[i] : nullptr;
      if (c && c->kind == kQZVisText && (c->flags & kQZTextRTL)) return 1;
    }
  return 0;
}

}  // namespace zel
