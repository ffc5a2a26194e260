// Path segments, path objects and their bounds, and the paint-code tests.
#include "qzd/QZPath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "global/VokError.h"
#include "global/VokGeometry.h"
#include "qzd/QZGlobal.h"

namespace zel {

namespace {

constexpr double kTol = kQZTolerance;

// A segment of `count` values takes its header, its link and the values,
// and never less than a segment with one value.
std::size_t SegmentBytes(UInt32 count) {
  return std::max<std::size_t>(offsetof(QZPathSegment, values) + 4 * static_cast<std::size_t>(count) + 4, 24);
}

// The global state is tested first because the mode is read from it.
bool OutlineMode() { return qzdGetGlobal() && qzdGetOutlineMode() != 0; }

// The codes that outline mode redraws as a plain stroke. Codes not listed keep their own behaviour
// in that mode too.
bool IsPaintingCode(UInt16 code) {
  switch (code) {
    case 1: case 3: case 5: case 6: case 15: case 17: case 18: case 19: case 20: case 21: case 22: case 23:
      return true;
    default:
      return false;
  }
}

bool IsPath(const QZVis* v) { return v && v->kind == kQZVisPath; }

// The flag any keeps the initial zeros out of the result: the first point sets all four sides, so
// a box far from the origin doesn't stretch to it.
struct Box {
  bool any = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  void Add(float x, float y) {
    if (!any) {
      x0 = x1 = x, y0 = y1 = y;
      any = true;
      return;
    }
    x0 = std::min(x0, x), x1 = std::max(x1, x);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  // The rectangle of a piece's two ends moved by h to either side of it.
  void AddPiece(float ax, float ay, float bx, float by, float h) {
    // The offset is the unit normal times h. From (0,0) to (10,0) with h 1 the corners lie at y -1
    // and 1 and x 0 and 10: the sides widen, the ends don't.
    const double dx = bx - ax, dy = by - ay;
    const double len = std::sqrt(dx * dx + dy * dy);
    // A piece of no length has no normal; a square of h around the point replaces the rectangle.
    if (len <= 0) {
      Add(ax - h, ay - h), Add(ax + h, ay + h);
      return;
    }
    const float nx = static_cast<float>(-dy / len * h), ny = static_cast<float>(dx / len * h);
    Add(ax + nx, ay + ny), Add(ax - nx, ay - ny), Add(bx + nx, by + ny), Add(bx - nx, by - ny);
  }
};

// Bounds of a segment list; stroked with margin h when `stroked`.
void SegmentBounds(const QZPathSegment* s, bool stroked, float h, QZRect* out) {
  Box box;
  // px, py is the current point and sx, sy the start of the subpath, to which a close returns.
  float px = 0, py = 0, sx = 0, sy = 0;
  if (s && qzSegCount(s) >= 2) box.Add(s->values[0], s->values[1]);
  for (; s; s = s->next) {
    const Byte op = qzSegOp(s);
    const UInt32 n = qzSegCount(s);
    const float* v = s->values;
    switch (op) {
      case kQZSegMove:
        if (n < 2) break;
        // A move with nothing after it draws nothing and adds no point, unless it is the path's
        // first segment, whose point was added above.
        if (!s->next) {
          s = nullptr;  // a trailing move ends the walk
          goto done;
        }
        box.Add(v[0], v[1]);
        px = sx = v[0], py = sy = v[1];
        break;
      case kQZSegRect:
        if (n < 4) break;
        // The two stored corners may come in any order, which is why the stroke margin is laid
        // around their minimum and maximum.
        box.Add(v[0], v[1]), box.Add(v[2], v[3]);
        if (stroked)
          box.Add(std::min(v[0], v[2]) - h, std::min(v[1], v[3]) - h), box.Add(std::max(v[0], v[2]) + h, std::max(v[1], v[3]) + h);
        px = sx = v[0], py = sy = v[1];
        break;
      case kQZSegCircle: {
        if (n < 3) break;
        const float r = std::fabs(v[2]) + (stroked ? h : 0);
        // The box starts anew at a circle, so it covers the circle and whatever comes after it.
        // The radius counts by its absolute value.
        box = Box();
        box.Add(v[0] - r, v[1] - r), box.Add(v[0] + r, v[1] + r);
        px = sx = v[0], py = sy = v[1];
        break;
      }
      // Control points of curves are added like end points. A Bézier curve stays within them, so
      // the box holds the curve but can be larger than it. A value left over without its partner
      // is ignored.
      case kQZSegCurve: case kQZSegLine: case kQZSegPoints: case kQZSegPoints2:
        for (UInt32 i = 0; i + 1 < n; i += 2) {
          box.Add(v[i], v[i + 1]);
          if (stroked) box.AddPiece(px, py, v[i], v[i + 1], h);
          px = v[i], py = v[i + 1];
        }
        break;
      case kQZSegClose:
        // Both ends are in the box already; the closing side matters only for its stroke margin.
        if (stroked) box.AddPiece(px, py, sx, sy, h);
        px = sx, py = sy;
        break;
      default:
        break;
    }
  }
done:
  if (!box.any) {
    qzRectClear(out);
    return;
  }
  out->left = box.x0, out->right = box.x1, out->bottom = box.y0, out->top = box.y1;
}

// Corners run bottom left, top left, top right, bottom right. Code that picks corners by index
// depends on this order.
void QuadFromRect(QZQuad* q, const QZRect& r) {
  q->p[0] = {r.left, r.bottom}, q->p[1] = {r.left, r.top};
  q->p[2] = {r.right, r.top}, q->p[3] = {r.right, r.bottom};
}

void CopyColourKind(QZColour* to, const QZColour* from) {
  // Fills in a colour that has no kind yet, with kind and count but not the components. A colour
  // with a kind is left alone.
  if (to->kind != 0) return;
  to->kind = from->kind;
  to->count = from->count;
}

// The path is a move followed by exactly one line.
bool IsSingleLine(const QZPathSegment* s) {
  return s && qzSegOp(s) == kQZSegMove && qzSegCount(s) >= 2 && s->next && qzSegOp(s->next) == kQZSegLine &&
         qzSegCount(s->next) == 2 && !s->next->next;
}

// Move, line, close and nothing more.
bool IsLineClip(const QZPathSegment* s) {
  return s && qzSegOp(s) == kQZSegMove && s->next && qzSegOp(s->next) == kQZSegLine && s->next->next &&
         qzSegOp(s->next->next) == kQZSegClose && !s->next->next->next;
}

QZPathSegment* CopySegmentsToHeap(const QZPathSegment* s) {
  QZPathSegment* first = nullptr;
  QZPathSegment** at = &first;
  for (; s; s = s->next) {
    QZPathSegment* c = qzPathMakeSegment(nullptr, qzSegOp(s), s->values, qzSegCount(s));
    if (!c) {
      qzPathFreeSegments(first);
      // On failure the part copied so far is freed, so the caller has nothing to clean up. Null is
      // also the result for an empty path.
      return nullptr;
    }
    *at = c;
    at = &c->next;
  }
  return first;
}

// Under a strongly skewed matrix a stroked horizontal or vertical line of
// user space is drawn as the filled parallelogram the stroke covers.
bool SkewedStrokeToFill(QZPage* page, UInt16* code) {
  const QZGState& gs = page->gstate;
  // Only code 15 with a width and cap style 0 qualifies: with that cap the stroke ends at the
  // line's end points, and four corners describe it completely.
  if (*code != 15 || gs.line_width == 0 || gs.line_style[2] != 0 || !qzMatrixIsSkewed(&gs.ctm)) return false;
  const QZPathSegment* s = page->path.first;
  if (!IsSingleLine(s)) return false;
  // Only an invertible matrix: the test comes first so that no error is raised.
  const double det = static_cast<double>(gs.ctm.a) * gs.ctm.d - static_cast<double>(gs.ctm.b) * gs.ctm.c;
  QZMatrix inv;
  // Written as a negated comparison so that a determinant that isn't a number is turned down as
  // well.
  if (!(std::fabs(det) >= 3e-8) || calcInverseMatrix(&inv, &gs.ctm) != 0) return false;
  float x1, y1, x2, y2;
  // The segments hold page coordinates; whether the line is horizontal or vertical has to be
  // judged in user space.
  qzPointTransform(&inv, s->values[0], s->values[1], &x1, &y1);
  qzPointTransform(&inv, s->next->values[0], s->next->values[1], &x2, &y2);
  const float h = gs.line_width / 2;
  // A slanted line differs in both coordinates and a line of no length in neither; both are left
  // as strokes. For a line from (0,5) to (10,5) with h 1 the corners are (0,4), (0,6), (10,6) and
  // (10,4), which the matrix then skews.
  const bool same_x = std::fabs(x1 - x2) < kTol, same_y = std::fabs(y1 - y2) < kTol;
  QZPoint p[5];
  if (same_x && !same_y) {
    p[0] = {x1 - h, y1}, p[1] = {x1 + h, y1}, p[2] = {x2 + h, y2}, p[3] = {x2 - h, y2};
  } else if (same_y && !same_x) {
    p[0] = {x1, y1 - h}, p[1] = {x1, y1 + h}, p[2] = {x2, y2 + h}, p[3] = {x2, y2 - h};
  } else {
    return false;
  }
  p[4] = p[0];
  for (QZPoint& q : p) qzPointTransform(&gs.ctm, q.x, q.y, &q.x, &q.y);
  // Replaces the page's current path, so the object made next takes the parallelogram as its
  // segments.
  if (qzPathSetPolyline(page, p, 5, false) != 0) return false;
  *code = 6;
  return true;
}

}  // namespace

// With a page the segment comes from its object pool; without one it comes from the heap and must
// later go through qzPathFreeSegments. Null values give zeros.
QZPathSegment* qzPathMakeSegment(QZPage* page, Byte op, const float* values, UInt32 count) {
  // The header packs op and count into one word, eight bits above twenty-four: op 2 with 6 values
  // is 0x02000006. The mask keeps a large count from spilling into the op.
  count &= 0xFFFFFF;
  const std::size_t bytes = SegmentBytes(count);
  QZPathSegment* s = page ? static_cast<QZPathSegment*>(vokChainAlloc(page->object_pool, bytes, __FILE__, __LINE__))
                          : static_cast<QZPathSegment*>(vokMalloc(bytes, "path segment"));
  if (!s) return nullptr;
  s->header = (static_cast<UInt32>(op) << 24) | count;
  s->next = nullptr;
  if (count && values) std::memcpy(s->values, values, 4 * static_cast<std::size_t>(count));
  else if (count) std::memset(s->values, 0, 4 * static_cast<std::size_t>(count));
  return s;
}

UInt32 qzPathAddSegment(QZPage* page, Byte op, const float* values, UInt32 count) {
  if (!page) return 0;
  QZPathSegment* last = page->path.last;
  // Of several moves in a row only the last has effect: move (1,1) then move (5,5) leaves one
  // segment at (5,5).
  if (op == kQZSegMove && last && qzSegOp(last) == kQZSegMove && qzSegCount(last) == count) {
    if (count && values) std::memcpy(last->values, values, 4 * static_cast<std::size_t>(count));
    return 0;
  }
  QZPathSegment* s = qzPathMakeSegment(page, op, values, count);
  // Falls back to the memory error so that a failure can't be returned as 0.
  if (!s) return vokGetError() ? vokGetError() : kVokErrNoMemory;
  if (last) last->next = s;
  else page->path.first = s;
  page->path.last = s;
  return 0;
}

void qzPathClearCurrent(QZPage* page) {
  if (!page) return;
  // Drops the list without freeing it. The segments belong to the pool, and a path object may have
  // taken them over.
  page->path.first = page->path.last = nullptr;
}

UInt32 qzPathSetPolyline(QZPage* page, const QZPoint* points, UInt32 n, bool close) {
  if (!page || !points || n == 0) return 0;
  qzPathClearCurrent(page);
  for (UInt32 i = 0; i < n; ++i) {
    const float v[2] = {points[i].x, points[i].y};
    if (const UInt32 r = qzPathAddSegment(page, i == 0 ? kQZSegMove : kQZSegLine, v, 2)) return r;
  }
  // A close still pending on the page is carried out here even if the caller didn't ask for one,
  // and the flag is reset only once the close is in the list.
  if (close || page->path.pending_close) {
    if (const UInt32 r = qzPathAddSegment(page, kQZSegClose, nullptr, 0)) return r;
    page->path.pending_close = 0;
  }
  return 0;
}

// Turns the coordinates in place around the origin, counterclockwise for positive degrees.
void qzPathRotate(QZPathSegment* s, double degrees) {
  const double rad = vokDegToRad(degrees);
  const double cs = std::cos(rad), sn = std::sin(rad);
  auto turn = [cs, sn](float* p) {
    // Both coordinates are read before either is written, because the second line needs the old x.
    const double x = p[0], y = p[1];
    p[0] = static_cast<float>(x * cs - y * sn);
    p[1] = static_cast<float>(x * sn + y * cs);
  };
  for (; s; s = s->next) {
    const Byte op = qzSegOp(s);
    const UInt32 n = qzSegCount(s);
    switch (op) {
      case kQZSegCurve: case kQZSegLine: case kQZSegPoints: case kQZSegPoints2:
        for (UInt32 i = 0; i + 1 < n; i += 2) turn(s->values + i);
        break;
      case kQZSegRect:
        if (n >= 4) turn(s->values), turn(s->values + 2);
        break;
      case kQZSegMove: case kQZSegCircle:
        // For a circle only the centre turns; its third value is the radius and stays.
        if (n >= 2) turn(s->values);
        if (!s->next) return;
        break;
      default:
        break;
    }
  }
}

UInt32 qzPathSegmentCount(const QZPathSegment* s) {
  UInt32 n = 0;
  for (; s; s = s->next) ++n;
  return n;
}

void qzPathFreeSegments(QZPathSegment* s) {
  // For heap segments only, as it calls free on each. The link is read before its segment goes.
  while (s) {
    QZPathSegment* next = s->next;
    std::free(s);
    s = next;
  }
}

namespace {

// The path's quad: its bounds, upright or, for a turned path, taken with
// the path turned back and turned forward again as a quad.
void ComputeQuad(const QZVis* path, QZQuad* quad) {
  // In outline mode any painting code counts as stroked, since it is drawn as one. The global
  // switch to ignore line widths takes the margin away in both modes.
  const bool stroked = (OutlineMode() ? IsPaintingCode(path->paint) : qzPathStrokes(path)) &&
                       !(qzdGetGlobal() && qzdGetIgnoreLineWidthInBounds());
  // The margin is never below half a unit, so a hairline of width 0.4 gets 0.5 instead of 0.2.
  const float h = std::max(path->effective_width / 2, 0.5f);
  const double degrees = qzVisGetAngle(path);
  QZRect upright;
  if (degrees == 0) {
    SegmentBounds(path->segments, stroked, h, &upright);
    QuadFromRect(quad, upright);
    return;
  }
  // The segments themselves are turned and turned back around the measurement, although the path
  // is passed as const. The quad then gets the same turn about the same origin.
  qzPathRotate(path->segments, -degrees);
  SegmentBounds(path->segments, stroked, h, &upright);
  qzPathRotate(path->segments, degrees);
  QuadFromRect(quad, upright);
  qzQuadRotate(quad, degrees, 0, 0);
}

}  // namespace

void qzPathComputeBounds(QZRect* out, const QZVis* path) {
  if (!out) return;
  // Cleared before the type test, so anything that isn't a path yields a cleared rectangle.
  qzRectClear(out);
  if (!IsPath(path)) return;
  QZQuad q;
  ComputeQuad(path, &q);
  qzQuadGetBounds(out, &q);
}

// Makes a path object from the page's current path and graphics state. A result of 0 doesn't
// guarantee an object: without a page, or for an empty clip, out stays null. With no_register the
// object and its segments are on the heap and aren't inserted into the page.
UInt32 qzPathCreateObject(QZPage* page, bool no_register, UInt16 code, QZVis** out) {
  if (out) *out = nullptr;
  if (!page) {
    vokSetError(__FILE__, __LINE__, 36, "Bad context for page marking command");
    vokClearError();
    return 0;
  }
  QZVis* p = nullptr;
  if (no_register) {
    p = qzVisCreateOnHeap(kQZVisPath, "path object");
  } else {
    p = qzVisCreate(page->object_pool, kQZVisPath, qzParseGetCurrentOC(page->parse));
  }
  if (!p) return vokGetError() ? vokGetError() : kVokErrNoMemory;
  QZGState& gs = page->gstate;
  const bool swapped = SkewedStrokeToFill(page, &code);
  // The stroke has become a fill, so the stroke colour must be the one that fills. The exchange is
  // made in the graphics state and undone further down, before the first return that follows; an
  // earlier return in between would leave the state swapped.
  if (swapped) std::swap(gs.fill, gs.stroke);
  p->paint = code;
  p->line_width = gs.line_width;
  // A registered object takes over the page's segment list itself, while a heap object needs its
  // own copy that can be freed separately.
  p->segments = no_register ? CopySegmentsToHeap(page->path.first) : page->path.first;
  UInt32 result = 0;
  if (!no_register) {
    result = qzGStateSnapshotExtGStates(page, p);
    Byte locked = 0;
    p->marked_content = qzParseGetMarkedContent(page->parse, &locked, nullptr);
    if (locked) {
      p->locked = 1;
      qzPageCountFlaggedPath(page);
    }
  }
  if (result == 0) {
    p->fill = gs.fill;
    p->stroke = gs.stroke;
    // Done in both directions, so if just one of the two colours has a kind, the other takes it
    // over.
    CopyColourKind(&p->fill, &p->stroke);
    CopyColourKind(&p->stroke, &p->fill);
    p->line_style0 = gs.line_style[0];
    p->line_join = gs.line_style[1];
    p->line_cap = gs.line_style[2];
    p->miter_limit = gs.miter_limit;
    // The effective width follows the matrix's scale where it turns or
    // skews. The captured width is already in page space: the scale goes
    // into the effective width (the stroke margin of the bounds) only, so
    // that a written stroke keeps its width.
    const QZMatrix& m = gs.ctm;
    p->effective_width = p->line_width;
    // Quarter turns count as upright too: either b and c or a and d are about zero.
    const bool upright = (std::fabs(m.b) < kTol && std::fabs(m.c) < kTol) || (std::fabs(m.a) < kTol && std::fabs(m.d) < kTol);
    if (!upright) {
      // The length of the transformed vector (1,1) divided by the root of 2. A turn by 45 degrees
      // with a scale of 2 gives (0, 2.828) and so 2: a width of 3 gets an effective width of 6.
      const double x = m.a + m.c, y = m.b + m.d;
      const double scale = std::sqrt(x * x + y * y) / 1.4142135;
      if (std::fabs(scale - 1) >= kTol) p->effective_width = static_cast<float>(p->line_width * scale);
    }
    p->line_width = std::min(p->line_width, kQZMaxLineWidth);
    p->effective_width = std::min(p->effective_width, kQZMaxLineWidth);
    if (gs.dash_array) {
      p->dash_array = gs.dash_array;
      p->dash_phase = gs.dash_phase;
    }
    p->ctm = m;
    const bool zero = std::fabs(m.a) < kTol && std::fabs(m.b) < kTol && std::fabs(m.c) < kTol &&
                      std::fabs(m.d) < kTol && std::fabs(m.e) < kTol && std::fabs(m.f) < kTol;
    if (zero) p->matrix = m;
    else qzMatrixSetIdentity(&p->matrix);
    // Needs segments, paint and effective width, so it has to come after they are set.
    ComputeQuad(p, &p->quad);
    qzQuadGetBounds(&p->bounds, &p->quad);
  }
  if (swapped) std::swap(gs.fill, gs.stroke);
  if (result != 0) {
    if (no_register) qzPathFreeSegments(p->segments), std::free(p);
    return result;
  }
  // A clip that had come out empty left clip_pending set; the next path with the pending code
  // takes its place as clip 18.
  if (p->paint == kQZPaintPendingClip && page->clip_pending) {
    p->paint = 18;
    page->clip_pending = 0;
  }
  if (p->paint == 18 || p->paint == 19) {
    const QZRect& b = p->bounds;
    // Both dimensions must be about zero. The path then isn't inserted and doesn't become the
    // clip; it only leaves the request pending.
    if (std::fabs(b.top - b.bottom) < kTol && std::fabs(b.left - b.right) < kTol) {
      page->clip_pending = 1;
      page->single_line_clip = 0;
      gs.path_flags[1] = 0;
      qzTrace("*** Empty Clip path!\n");
      if (no_register) qzPathFreeSegments(p->segments), std::free(p);
      return 0;
    }
    // A clip along a single closed line encloses no area. It is reported as 87 and flagged on the
    // page and in the graphics state, and the previous clip stays.
    if (IsLineClip(p->segments)) {
      vokSetError(__FILE__, __LINE__, 87, "single line clip");
      page->single_line_clip = 1;
      gs.path_flags[1] = 1;
      if (no_register) qzPathFreeSegments(p->segments), std::free(p);
      return 87;
    }
    gs.clip = p;
    page->single_line_clip = 0;
    gs.path_flags[1] = 0;
  } else {
    // Only paths that aren't clips clear the current path; after a clip the page still holds the
    // same segments.
    qzPathClearCurrent(page);
  }
  if (!no_register) {
    qzPageInsertVisAfter(page, page->insertion_point, p);
    // Moving the insertion point along keeps objects in the order they are created.
    page->insertion_point = p;
    // An object number of the marked content is used if there is one, and noted globally;
    // otherwise the next running number is drawn.
    if (page->parse && page->parse->mc_object_number) {
      p->object_id = page->parse->mc_object_number;
      qzdNoteObjectId(page->parse->mc_object_number);
    } else {
      p->object_id = qzdNextObjectId();
    }
  }
  if (out) *out = p;
  return 0;
}

QZVis* qzPathFinish(QZPage* page, UInt16 code) {
  QZVis* v = nullptr;
  // Null covers both an error and a call that succeeded without making an object, such as an empty
  // clip.
  return qzPathCreateObject(page, false, code, &v) == 0 ? v : nullptr;
}

// In outline mode the painting codes, clips included, answer as stroke code 15. Anything that
// isn't a path answers 0.
UInt16 qzPathPaintCode(const QZVis* v) {
  if (!IsPath(v)) return 0;
  if (OutlineMode() && IsPaintingCode(v->paint)) return 15;
  return v->paint;
}

bool qzPathStrokesForColour(const QZVis* v) {
  if (!IsPath(v)) return false;
  if (OutlineMode() && IsPaintingCode(v->paint)) return true;
  return v->paint == 1 || v->paint == 3 || v->paint == 15;
}

// The counterpart of the stroke test: in outline mode a painting code strokes and therefore
// doesn't fill. Codes 1 and 3 do both outside that mode.
bool qzPathFillsForColour(const QZVis* v) {
  if (!IsPath(v)) return false;
  if (OutlineMode() && IsPaintingCode(v->paint)) return false;
  switch (v->paint) {
    case 1: case 3: case 5: case 6: case 20: case 21: case 22: case 23:
      return true;
    default:
      return false;
  }
}

// Accepts the fill codes and, beyond them, 17, 18 and 19.
bool qzPathHasFillOrClip(const QZVis* v) {
  if (!IsPath(v)) return false;
  if (OutlineMode() && IsPaintingCode(v->paint)) return false;
  switch (v->paint) {
    case 1: case 3: case 5: case 6: case 17: case 18: case 19: case 20: case 21: case 22: case 23:
      return true;
    default:
      return false;
  }
}

// The fill test and the colour choice's fill test answer alike.
bool qzPathFills(const QZVis* v) { return qzPathFillsForColour(v); }

bool qzPathStrokes(const QZVis* v, Int32 mode) {
  if (!IsPath(v)) return false;
  if (OutlineMode() && IsPaintingCode(v->paint)) return true;
  switch (v->paint) {
    case 1: case 3: case 15:
      return true;
    // These two codes are fills first and count as strokes only if the caller asks with mode 1.
    case 20: case 21:
      return mode == 1;
    default:
      return false;
  }
}

// Gives the path's own colours when forced, outside outline mode or when the path is flagged to
// keep them. Otherwise both outputs get the one outline colour. For anything but a path they
// aren't touched.
void qzPathColours(const QZVis* v, QZColour* fill, QZColour* stroke, bool force) {
  if (!IsPath(v)) return;
  if (force || !OutlineMode() || (v->flags & kQZPathKeepColours)) {
    if (fill) *fill = v->fill;
    if (stroke) *stroke = v->stroke;
    return;
  }
  for (QZColour* c : {fill, stroke}) {
    if (!c) continue;
    qzColourInitAll(c);
    c->kind = kQZColourRGB;
    c->count = 3;
    for (int i = 0; i < 3; ++i) c->components[i] = kQZOutlineColour[i];
  }
}

Int32 qzPathLineEnds(const QZVis* v, QZPoint* first, QZPoint* second) {
  if (!IsPath(v)) return 0;
  const QZPathSegment* a = v->segments;
  // Exactly two segments are required, so a closed line or a longer path yields 0.
  if (!a || !a->next || a->next->next) return 0;
  const QZPathSegment* b = a->next;
  if (qzSegOp(a) != kQZSegMove && qzSegOp(b) != kQZSegLine) return 0;
  if (qzSegCount(a) < 2 || qzSegCount(b) < 2) return 0;
  if (first) *first = {a->values[0], a->values[1]};
  if (second) *second = {b->values[0], b->values[1]};
  return 1;
}

UInt32 qzPathGetMark(const QZVis* v) { return v ? v->mark : 0; }

// Reports the first side by its two ends. A rectangle segment stores opposite corners, so the
// second point combines the second x with the first y; in a drawn outline the two points are those
// of the move and the first line.
bool qzPathIsRectangle(const QZVis* v, QZPoint* first, QZPoint* second) {
  if (!IsPath(v) || !v->segments) return false;
  const QZPathSegment* s = v->segments;
  if (qzSegOp(s) == kQZSegRect && qzSegCount(s) >= 4) {
    if (first) *first = {s->values[0], s->values[1]};
    if (second) *second = {s->values[2], s->values[1]};
    return true;
  }
  // The match goes by the kinds of the segments, in this order. An outline without the final close
  // doesn't match.
  const Byte want[] = {kQZSegMove, kQZSegLine, kQZSegLine, kQZSegLine, kQZSegClose};
  const QZPathSegment* at = s;
  for (Byte op : want) {
    if (!at || qzSegOp(at) != op || (op != kQZSegClose && qzSegCount(at) < 2)) return false;
    at = at->next;
  }
  // Anything after the close means a further subpath, and the path no longer counts as one
  // rectangle.
  if (at) return false;
  if (first) *first = {s->values[0], s->values[1]};
  if (second) *second = {s->next->values[0], s->next->values[1]};
  return true;
}

}  // namespace zel
