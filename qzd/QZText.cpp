// Text objects from the reader's text state: character boxes, spacing
// marks between widely spaced characters, the split at those marks, the
// Unicode of a text and its paint tests.
#include "qzd/QZText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "global/VokError.h"
#include "SDF/Obj.h"
#include "qzd/QZBridge.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZStyle.h"
#include "qzd/VokFont.h"

namespace zel {

namespace {

constexpr float kMarker[4] = {99, 98, 97, 96};

QZChars* PoolChars(VOKChain* pool, UInt64 count) { return qzCharsCreate(pool, count); }

bool IsSpaceLike(UInt16 u) { return u == 32 || u == kQZCharPlaceholder; }

UInt16 FirstUnicode(PDF::VokFont* font, UInt16 code) {
  if (!font) return code;
  const auto& u = font->UnicodeOf(code);
  return u.empty() ? 0 : u[0];
}

// The width of a space in thousandths of the font size: the advance of the
// font's code for U+0020; 270 when it has none, or none with an advance.
double SpaceWidth(PDF::VokFont* font) {
  constexpr double kNoSpace = 270;
  const Int32 code = qzFontCodeForUnicode(font, 32);
  if (code < 0 || code == kQZCharPlaceholder) return kNoSpace;
  Int32 missing = 0;
  const double w = qzFontCharWidth(font, static_cast<UInt32>(code), 32, &missing, nullptr);
  if (missing || w == 0) return kNoSpace;
  return w * font->MatrixA() * 1000;
}

// Inserts a marker after each character whose following gap is wider
// than a space of the font, unless a space stands on either side.
void AdjustText(QZPage* page, QZVis* t) {
  PDF::VokFont* font = t->font;
  QZGState& gs = page->gstate;
  const double e = SpaceWidth(font);
  if (std::fabs(gs.font_size) < 0.0005) gs.font_size = 0.1f;
  if (std::fabs(gs.effective_font_size) < 0.0005) gs.effective_font_size = 0.1f;
  const double s = gs.font_size;
  const double gc = std::floor(gs.char_spacing * 1000 / s);
  const double gw = gc + std::floor(t->word_spacing * 1000 / s);
  QZChars* chars = t->chars;
  if (!page->spacing_buffer) {
    page->spacing_buffer = static_cast<QZCharRecord*>(std::malloc(sizeof(QZCharRecord) * kQZSpacingRecords));
    if (!page->spacing_buffer) return;
  }
  UInt32 n = 0, marks = 0;
  for (UInt32 i = 0; i < chars->count; ++i) {
    if (n >= kQZSpacingRecords) return;  // too long: keep the text as it was
    page->spacing_buffer[n++] = chars->chars[i];
    if (i + 1 == chars->count) break;
    const QZCharRecord& c = chars->chars[i];
    const double gap = c.value == 32 ? gw : gc;
    if (gap <= e) continue;
    if (IsSpaceLike(qzFontUnicodeOfCode(font, c.value)) ||
        IsSpaceLike(qzFontUnicodeOfCode(font, chars->chars[i + 1].value)))
      continue;
    if (n >= kQZSpacingRecords) return;
    QZCharRecord m = c;
    m.value = kQZCharSplitMarker;
    qzCharMarkSplit(&m);
    page->spacing_buffer[n++] = m;
    ++marks;
  }
  if (!marks) return;
  QZChars* out = PoolChars(page->object_pool, n);
  if (!out) return;
  std::memcpy(out->chars, page->spacing_buffer, sizeof(QZCharRecord) * n);
  t->chars = out;
}

void QuadBounds(QZVis* v) { qzQuadGetBounds(&v->bounds, &v->quad); }

// The glyphs as the reader placed them: one node per character, at the
// position the characters carry when handed over, with its code; each
// advance reaches the next glyph (the last one's is set once the run's end
// is known). Glyph numbers are looked up apart (qzTextFillGlyphNumbers):
// the lookup loads the font's program. Null when the pool is exhausted.
QZGlyph* ReaderGlyphs(VOKChain* pool, const QZChars* chars) {
  QZGlyph* first = nullptr;
  QZGlyph** link = &first;
  QZGlyph* prev = nullptr;
  for (UInt64 i = 0; i < chars->count; ++i) {
    const QZCharRecord& c = chars->chars[i];
    auto* g = static_cast<QZGlyph*>(vokChainAlloc(pool, sizeof(QZGlyph), __FILE__, __LINE__));
    if (!g) return nullptr;
    *g = QZGlyph{c.x0, c.y0, 0, 0, 0, c.raw, 0, nullptr};
    if (prev) prev->dx = g->x - prev->x, prev->dy = g->y - prev->y;
    *link = prev = g;
    link = &g->next;
  }
  return first;
}

// Glyph nodes stand for the characters that are not split markers; the
// node of the character at `index` (or the first one after it).
UInt32 GlyphOrdinal(const QZChars* chars, UInt32 index) {
  UInt32 n = 0;
  for (UInt32 i = 0; i < index && i < chars->count; ++i)
    if (!qzCharIsSplitMarker(&chars->chars[i])) ++n;
  return n;
}


// Walks the characters along the rendering matrix: each starts after the
// advances (thousandths, times the font matrix's a) and the spacings (in
// text space, divided by the size) of those before it. A font that writes
// downwards moves the pen down the column instead: each glyph hangs from
// the pen by its position vector, measured from the first one's (where
// the matrix starts), and its box spans its width across from its origin.
struct TextPen {
  const QZMatrix& tm;
  double a, s;
  PDF::VokFont* vertical = nullptr;
  double w_sum = 0, g_sum = 0, extent = 0;
  // The first glyph's position vector, and the glyph origins' range
  // across (x) and down the column (y), in the matrix's units.
  double v0x = 0, v0y = 0;
  double x_low = 0, x_high = 0, y_low = 0, y_high = 0;
  bool any = false;
  // One character of advance w and spacing g after it; its box into c.
  void Step(QZCharRecord* c, double w, double g, UInt32 code = 0) {
    if (vertical) return StepDown(c, w, g, code);
    const float sx = static_cast<float>(a * w_sum + g_sum / s);
    if (c) {
      qzPointTransform(&tm, sx, 0, &c->x0, &c->y0);
      qzPointTransform(&tm, static_cast<float>(sx + a * w), 0, &c->x1, &c->y1);
    }
    extent = sx + a * w;
    w_sum += w;
    g_sum += g;
  }
  void StepDown(QZCharRecord* c, double w, double g, UInt32 code) {
    const PDF::VokFont::VerticalMetrics m = vertical->VerticalMetricsOf(code);
    if (!any) v0x = m.vx, v0y = m.vy;
    const double ox = a * (v0x - m.vx), oy = a * (v0y - m.vy + w_sum) + g_sum / s;
    if (c) {
      qzPointTransform(&tm, static_cast<float>(ox), static_cast<float>(oy), &c->x0, &c->y0);
      qzPointTransform(&tm, static_cast<float>(ox + a * w), static_cast<float>(oy), &c->x1, &c->y1);
    }
    x_low = any ? std::min(x_low, ox) : ox;
    x_high = any ? std::max(x_high, ox + a * w) : ox + a * w;
    y_low = any ? std::min(y_low, oy) : oy;
    y_high = any ? std::max(y_high, oy) : oy;
    any = true;
    w_sum += m.w1;
    g_sum += g;
  }
  // The end position: every advance and spacing, the last one included
  // (for a column, where the next glyph's origin falls).
  void End(float* x, float* y) const {
    if (vertical) {
      qzPointTransform(&tm, 0, static_cast<float>(a * w_sum + g_sum / s), x, y);
      return;
    }
    qzPointTransform(&tm, static_cast<float>(g_sum / s + a * w_sum), 0, x, y);
  }
};

// The font of a text when it writes downwards, else none.
PDF::VokFont* VerticalFont(const QZVis* t) { return t && t->font && t->font->IsVertical() ? t->font : nullptr; }

// The text's quad along the rendering matrix, across x from `x0` to `x1`
// and up from `y_low` to `y_high` (the lowest and highest glyph origins):
// from the font box's bottom up to 1000 thousandths for ordinary fonts, to
// the box's top for fonts with large matrices; with `type3_height`, a
// Type 3 font reaches the box's height instead.
void SetQuadBox(QZVis* t, const QZMatrix& tm, double x0, double x1, double y_low, double y_high,
                bool type3_height) {
  PDF::VokFont* font = t->font;
  const double d = font ? font->MatrixD() : 0.001;
  double top = 1000 * d, bottom = -200 * d;
  if (font && (font->IsValid() || font->IsEditFont())) {
    const Common::Rect box = qzVokFontBBox(font);
    bottom = d * std::min(box.y1, box.y2);
    if (type3_height && qzVokFontKind(font) == 4) {
      // Laid out again, a Type 3 text reaches the height of the font's own
      // box (its FontBBox, or the box its descent gives).
      const double* t3 = qzVokFontType3BBox(font);
      const double height = t3 ? std::fabs(t3[3] - t3[1]) : 0;
      top = height > 1 ? d * height : d;
    } else if (d >= 0.9) {
      top = d * std::max(box.y1, box.y2);
    }
  }
  const float l = static_cast<float>(x0), r = static_cast<float>(x1);
  const float b = static_cast<float>(y_low + bottom), u = static_cast<float>(y_high + top);
  qzPointTransform(&tm, l, b, &t->quad.p[0].x, &t->quad.p[0].y);
  qzPointTransform(&tm, l, u, &t->quad.p[1].x, &t->quad.p[1].y);
  qzPointTransform(&tm, r, u, &t->quad.p[2].x, &t->quad.p[2].y);
  qzPointTransform(&tm, r, b, &t->quad.p[3].x, &t->quad.p[3].y);
}

// The quad of the text the pen laid out.
void SetQuad(QZVis* t, const QZMatrix& tm, const TextPen& pen, bool type3_height) {
  if (pen.vertical) SetQuadBox(t, tm, pen.x_low, pen.x_high, pen.y_low, pen.y_high, type3_height);
  else SetQuadBox(t, tm, 0, pen.extent, 0, 0, type3_height);
}

// A column's quad from its characters' boxes as they stand (after a
// split), through the inverse of its matrix; false when that has none.
bool SetColumnQuad(QZVis* t) {
  QZMatrix inverse;
  if (!t->chars || !t->chars->count || calcInverseMatrix(&inverse, &t->matrix) != 0) return false;
  double x_low = 0, x_high = 0, y_low = 0, y_high = 0;
  bool any = false;
  for (UInt64 i = 0; i < t->chars->count; ++i) {
    const QZCharRecord& c = t->chars->chars[i];
    if (qzCharIsSplitMarker(&c)) continue;
    float ox, oy, rx, ry;
    qzPointTransform(&inverse, c.x0, c.y0, &ox, &oy);
    qzPointTransform(&inverse, c.x1, c.y1, &rx, &ry);
    x_low = any ? std::min<double>(x_low, ox) : ox;
    x_high = any ? std::max<double>(x_high, rx) : rx;
    y_low = any ? std::min<double>(y_low, oy) : oy;
    y_high = any ? std::max<double>(y_high, oy) : oy;
    any = true;
  }
  if (!any) return false;
  // The matrix carries the size: the box comes back in ems, as the pen
  // laid it out.
  SetQuadBox(t, t->matrix, x_low, x_high, y_low, y_high, false);
  return true;
}

}  // namespace

void qzTextRenderingMatrix(QZGState* gs) {
  if (!gs) return;
  QZMatrix m = {gs->font_size * gs->horizontal_scaling / 100.0f, 0, 0, gs->font_size, 0, gs->text_rise};
  qzMatrixConcat(&m, &m, &gs->text_matrix);
  qzMatrixConcat(&m, &m, &gs->ctm);
  gs->text_position_matrix = m;
}

bool qzCharIsSplitMarker(const QZCharRecord* c) {
  return c && c->x0 == kMarker[0] && c->y0 == kMarker[1] && c->x1 == kMarker[2] && c->y1 == kMarker[3];
}

void qzCharMarkSplit(QZCharRecord* c) {
  if (!c) return;
  c->x0 = kMarker[0];
  c->y0 = kMarker[1];
  c->x1 = kMarker[2];
  c->y1 = kMarker[3];
}

UInt32 qzTextCreateFromState(QZPage* page, QZChars* chars, bool adjust, bool no_word_spacing) {
  if (!page || !chars || chars->count == 0) return 0;
  QZGState& gs = page->gstate;
  QZVis* t = qzVisCreateText(page->doc, page->object_pool, qzParseGetCurrentOC(page->parse));
  if (!t) return vokGetError() ? vokGetError() : 2;
  t->font = gs.font;
  t->render_mode = static_cast<Byte>(gs.render_mode & 0x0F);
  if ((gs.render_mode & 0x0F) == 3) adjust = false;
  t->fill = gs.fill;
  t->stroke = gs.stroke;
  if (t->fill.kind == 0) {
    t->fill.kind = t->stroke.kind;
    t->fill.count = t->stroke.count;
  }
  if (t->stroke.kind == 0) {
    t->stroke.kind = t->fill.kind;
    t->stroke.count = t->fill.count;
  }
  // The line settings a stroked text is drawn with (the width in page
  // space).
  t->line_width = gs.line_width;
  t->line_join = gs.line_style[1];
  t->line_cap = gs.line_style[2];
  t->char_spacing = gs.char_spacing;
  t->text_rise = gs.text_rise;
  t->font_size = gs.font_size;
  t->horizontal_scaling = gs.horizontal_scaling;
  t->word_spacing = no_word_spacing ? 0 : gs.word_spacing;
  t->matrix = gs.text_position_matrix;
  t->first_index = t->last_index = page->element_index;
  t->object_id = qzdNextObjectId();
  if (const UInt32 r = qzGStateSnapshotExtGStates(page, t)) return r;
  if (page->break_count > 255) {
    vokSetError(__FILE__, __LINE__, kVokErrNameTooLong, "Parse Info lineBreakCount %u > 255",
                static_cast<unsigned>(page->break_count));
    return kVokErrNameTooLong;
  }
  t->line_breaks = static_cast<Byte>(page->break_count);
  t->tab_count = page->tab_count;
  page->break_count = 0;
  t->cid = page->cid;
  t->markup_font_size = page->markup_font_size;
  t->text_galley = page->current_galley;
  t->para_style = page->current_para_style;
  t->text_attributes = page->text_attributes;
  qzParseGetMarkedContent(page->parse, &t->locked, nullptr);
  if (SDF::Obj* u = qzObjFind(page->text_attributes, "TextIsUnicode"))
    if (u->IsBool() && u->GetBool()) t->flags |= 0x200;
  t->chars = chars;
  t->glyphs = ReaderGlyphs(page->object_pool, chars);

  // Boxes along the baseline of the text rendering matrix.
  const QZMatrix& tm = gs.text_position_matrix;
  const double s = std::fabs(gs.font_size) < 0.0005 ? 0.1 : gs.font_size;
  const double a = t->font ? t->font->MatrixA() : 0.001;
  TextPen pen{tm, a, s, VerticalFont(t)};
  for (UInt32 i = 0; i < chars->count; ++i) {
    QZCharRecord& c = chars->chars[i];
    const double w = t->font ? t->font->AdvanceOf(c.raw) : 0;
    double g = t->char_spacing;
    if (c.raw == 32 && !(t->font && !t->font->IsSimple())) g += t->word_spacing;
    pen.Step(&c, w, g, c.raw);
  }
  float end_x, end_y;
  pen.End(&end_x, &end_y);
  if (QZGlyph* last = t->glyphs) {
    while (last->next) last = last->next;
    last->dx = end_x - last->x, last->dy = end_y - last->y;
  }

  SetQuad(t, tm, pen, false);
  float ox, oy, ux, uy;
  qzPointTransform(&tm, 0, 0, &ox, &oy);
  qzPointTransform(&tm, 1, 0, &ux, &uy);
  t->rendered_size = std::hypot(ux - ox, uy - oy);
  // Text drawn under a matrix that shrinks it below a unit takes its size
  // from the height of the font's box instead, when that gives a sensible
  // one.
  if (t->rendered_size < 1 && t->font && (t->font->IsValid() || t->font->IsEditFont())) {
    const Common::Rect box = qzVokFontBBox(t->font);
    const float height = static_cast<float>(std::fabs(box.y2 - box.y1) * t->font->MatrixD());
    float bx, by;
    qzPointTransform(&tm, 0, height, &bx, &by);
    const float from_box = std::hypot(bx - ox, by - oy);
    if (from_box > 0 && from_box < 40) t->rendered_size = from_box;
  }
  gs.effective_font_size = t->rendered_size;
  t->saved_quad = t->quad;

  if (adjust && t->font && t->rendered_size != 0) AdjustText(page, t);

  // A clipping text clips what follows: it opens a text-clip group unless
  // a text clips already.
  if ((t->render_mode & 0x0F) == 7 && !(gs.clip && gs.clip->kind == kQZVisText)) {
    if (const UInt32 r = qzGroupBegin(page, true, kQZGroupTextClip)) return r;
    gs.clip = t;
  }
  QuadBounds(t);
  QZVis* at = page->insertion_point ? page->insertion_point : &page->root;
  qzPageInsertVisAfter(page, at, t);
  page->insertion_point = t;
  gs.text_position_matrix.e = end_x;
  gs.text_position_matrix.f = end_y;
  return 0;
}

namespace {

// Lays the text out along the rendering matrix, which carries the rise
// already (as the reader's matrices do); with `write` the boxes, quad and
// bounds are stored, else only the end position is found.
void Layout(QZVis* t, QZMatrix* matrix, bool write) {
  QZMatrix tm = *matrix;
  PDF::VokFont* font = t->font;
  const double a = font ? font->MatrixA() : 0.001;
  const double s = t->font_size != 0 ? t->font_size : 1;
  const bool unicode = qzTextIsUnicode(t);
  const bool leader = qzTextIsTabLeader(t);
  TextPen pen{tm, a, s, VerticalFont(t)};
  for (UInt64 i = 0; i < t->chars->count; ++i) {
    QZCharRecord& c = t->chars->chars[i];
    if (qzCharIsSplitMarker(&c)) continue;
    // A tab leader's first character spans the leader's width, with no
    // spacing after it.
    if (leader && i == 0) {
      pen.Step(write ? &c : nullptr, a != 0 ? t->leader_width / a : 0, 0);
      continue;
    }
    // Directional marks take no room.
    const bool mark = c.value == 0x200E || c.value == 0x200F;
    const Int32 code = unicode ? qzFontCodeForUnicode(font, c.value) : c.value;
    const double w = mark ? 0 : qzFontCharAdvance(font, code, nullptr);
    double g = mark ? 0 : t->char_spacing;
    if (c.value == 32 || c.value == kQZCharPlaceholder) g += t->word_spacing;
    pen.Step(write ? &c : nullptr, w, g, code >= 0 ? static_cast<UInt32>(code) : 0);
  }
  pen.End(&matrix->e, &matrix->f);
  if (!write) return;
  SetQuad(t, tm, pen, true);
  QuadBounds(t);
}

}  // namespace

void qzTextRelayout(QZVis* t, QZMatrix* matrix) {
  if (t && matrix && t->chars) Layout(t, matrix, true);
}

void qzTextEndPosition(const QZVis* t, float* x, float* y) {
  if (!t || !x || !y) return;
  QZMatrix m = t->matrix;
  if (t->chars) Layout(const_cast<QZVis*>(t), &m, false);
  *x = m.e;
  *y = m.f;
}

void qzTextSetTag(QZVis* text, Int32 value) {
  if (text) text->tag = value;
}

void qzTextDetachLastChars(QZPage* page) {
  if (!page || !page->insertion_point || page->insertion_point->kind != kQZVisText) return;
  QZVis* t = page->insertion_point;
  if (!t->chars) return;
  QZChars* copy = PoolChars(page->object_pool, static_cast<UInt32>(t->chars->count));
  if (!copy) return;
  std::memcpy(copy->chars, t->chars->chars, sizeof(QZCharRecord) * t->chars->count);
  t->chars = copy;
}

UInt32 qzTextSplit(QZPage* page, QZVis* text, UInt32 index) {
  if (!page || !text || !text->chars) return 0;
  QZChars* chars = text->chars;
  if (index == 0 || index >= chars->count) {
    qzTrace("*** Bogus split text?\n");
    return 0;
  }
  QZVis* piece = qzVisCreate(page->object_pool, kQZVisText, text->oc);
  if (!piece) return vokGetError() ? vokGetError() : 2;
  const QZVis links = *piece;
  *piece = *text;
  piece->next = links.next;
  piece->prev = links.prev;
  piece->parent = nullptr;
  const UInt32 from = qzCharIsSplitMarker(&chars->chars[index]) ? index + 1 : index;
  const UInt32 rest = chars->count - from;
  QZChars* tail = PoolChars(page->object_pool, rest);
  if (!tail) {
    piece->chars = nullptr;
    return vokGetError() ? vokGetError() : 2;
  }
  if (rest) std::memcpy(tail->chars, chars->chars + from, sizeof(QZCharRecord) * rest);
  // The glyphs of the characters kept stay; the piece takes the rest.
  piece->glyphs = nullptr;
  if (text->glyphs) {
    const UInt32 kept = GlyphOrdinal(chars, index);
    QZGlyph* g = kept ? qzTextGlyphAt(text, kept - 1) : nullptr;
    if (kept == 0) {
      piece->glyphs = text->glyphs, text->glyphs = nullptr;
    } else if (g) {
      piece->glyphs = g->next, g->next = nullptr;
    }
  }
  const QZCharRecord old_last = chars->chars[chars->count - 1];
  chars->count = index;
  piece->chars = tail;
  text->continuation = piece->continuation = nullptr;

  // First part: its right edge moves back to its own last character.
  const QZCharRecord& last = chars->chars[index - 1];
  const float dx = old_last.x1 - last.x1, dy = old_last.y1 - last.y1;
  for (int k : {2, 3}) {
    text->quad.p[k].x -= dx;
    text->quad.p[k].y -= dy;
  }
  QuadBounds(text);
  text->matrix.e = chars->chars[0].x0;
  text->matrix.f = chars->chars[0].y0;
  text->saved_quad = text->quad;

  if (rest) {
    const float lx = tail->chars[0].x0 - chars->chars[0].x0, ly = tail->chars[0].y0 - chars->chars[0].y0;
    for (int k : {0, 1}) {
      piece->quad.p[k].x += lx;
      piece->quad.p[k].y += ly;
    }
    piece->matrix.e = tail->chars[0].x0;
    piece->matrix.f = tail->chars[0].y0;
  }
  // A column's pieces take the box of their own glyphs: its edges do not
  // follow the characters' ends.
  if (VerticalFont(text)) {
    SetColumnQuad(text);
    QuadBounds(text);
    text->saved_quad = text->quad;
    SetColumnQuad(piece);
  }
  QuadBounds(piece);
  piece->saved_quad = piece->quad;
  piece->next = nullptr;
  qzPageInsertVisAfter(page, text, piece);
  return 0;
}

UInt32 qzPageSplitTexts(QZPage* page) {
  if (!page) return 0;
  for (QZVis* v = qzVisNextInOrder(&page->root); v; v = qzVisNextInOrder(v)) {
    if (v->kind != kQZVisText || !v->chars || v->chars->count == 0) continue;
    QZChars* c = v->chars;
    if (c->chars[0].value == kQZCharSplitMarker) {
      c->chars[0].value = kQZCharEdgeMarker;
      continue;
    }
    for (UInt32 i = 1; i < c->count; ++i) {
      if (c->chars[i].value != kQZCharSplitMarker || !qzCharIsSplitMarker(&c->chars[i])) continue;
      if (i + 1 == c->count) {
        c->chars[i].value = kQZCharEdgeMarker;
      } else if (const UInt32 r = qzTextSplit(page, v, i)) {
        return r;
      }
      break;
    }
  }
  return 0;
}

bool qzTextFills(const QZVis* t) {
  if (!t) return false;
  if (qzdGetGlobal() && qzdGetOutlineMode()) return true;
  switch (t->render_mode & 0x0F) {
    case 0: case 2: case 4: case 6:
      return true;
    default:
      return false;
  }
}

// Mode 5 (stroke and clip) strokes: the write-back derives the mode it
// writes from this test, and must not turn such text invisible.
bool qzTextStrokes(const QZVis* t) {
  if (!t) return false;
  switch (t->render_mode & 0x0F) {
    case 1: case 2: case 5: case 6:
      return true;
    default:
      return false;
  }
}

UInt32 qzTextCharCount(const QZVis* t) { return t && t->chars ? t->chars->count : 0; }

UInt16 qzTextGetUnicodeAt(const QZVis* t, UInt32 index) {
  if (!t || !t->chars || index >= t->chars->count) return 0;
  const UInt16 code = t->chars->chars[index].value;
  if (!t->font || qzTextIsUnicode(t) || t->font->IsEditFont()) return code;
  return FirstUnicode(t->font, code);
}

QZChars* qzTextGetUnicode(const QZVis* t) {
  if (!t || !t->chars) return nullptr;
  const QZChars* c = t->chars;
  // Unicode text and the edit-control font's structural characters are
  // their own Unicode.
  if (qzTextIsUnicode(t) || (t->font && t->font->IsEditFont())) return qzTextCopyChars(t);
  auto is_private = [](UInt16 v) {
    return v == kQZCharPlaceholder || v == kQZCharEdgeMarker || v == kQZCharSplitMarker || v == 0xE500;
  };
  auto spaced = [](QZChars* u) {
    for (UInt64 i = 0; u && i < u->count; ++i)
      if (u->chars[i].value <= 31) u->chars[i].value = 32;
    return u;
  };
  bool any_private = false;
  for (UInt64 i = 0; i < c->count && !any_private; ++i) any_private = is_private(c->chars[i].value);
  // The font maps the characters; the engine's private codes between them
  // stay as they are.
  if (!any_private) return spaced(qzFontTextToUnicode(t->font, c));
  std::vector<QZCharRecord> items;
  items.reserve(c->count);
  for (UInt64 i = 0; i < c->count;) {
    if (is_private(c->chars[i].value)) {
      items.push_back(c->chars[i++]);
      continue;
    }
    UInt64 end = i;
    while (end < c->count && !is_private(c->chars[end].value)) ++end;
    QZChars* run = qzCharsCreateFrom(nullptr, c->chars + i, end - i);
    QZChars* u = run ? spaced(qzFontTextToUnicode(t->font, run)) : nullptr;
    for (UInt64 k = 0; u && k < u->count; ++k) items.push_back(u->chars[k]);
    qzCharsFree(u);
    qzCharsFree(run);
    i = end;
  }
  return qzCharsCreateFrom(nullptr, items.data(), items.size());
}

bool qzTextIsTabLeader(const QZVis* t) {
  if (!t) return false;
  if (t->font && t->font->IsEditFont() && t->chars && t->chars->count && t->chars->chars[0].value == 9) return true;
  SDF::Obj* leader = qzObjFind(t->text_attributes, "TabLeader");
  return leader && leader->IsNumber() && leader->GetNumber() == static_cast<Int64>(leader->GetNumber());
}

bool qzTextIsTab(const QZVis* t) { return qzTextIsTabLeader(t) || (t && (t->flags & 0x20) && t->tab_count > 0); }

bool qzTextIsUnicode(const QZVis* t) { return t && (t->flags & 0x200) && !(t->font && t->font->IsEditFont()); }

bool qzTextIsSoftHyphen(const QZVis* t) {
  if (!t || !t->props) return false;
  SDF::Obj* style = static_cast<SDF::Obj*>(t->props);
  return style->IsDict() && qzStyleGetInt(style, "SoftHyphen") != 0;
}

UInt16 qzTextGetCode(const QZVis* t, UInt32 index) {
  return t && t->chars && index < t->chars->count ? t->chars->chars[index].value : 0;
}

QZChars* qzTextCopyChars(const QZVis* t) {
  if (!t || !t->chars) return nullptr;
  return qzCharsCreateFrom(nullptr, t->chars->chars, t->chars->count);
}

PDF::VokFont* qzTextGetFont(const QZVis* t) { return t ? t->font : nullptr; }

void qzTextSetRenderMode(QZVis* t, Byte mode) {
  if (t) t->render_mode = static_cast<Byte>((mode & ~0x10) | (t->render_mode & 0x10));
}

void qzTextGetColours(const QZVis* t, QZColour* fill, QZColour* stroke, bool keep) {
  if (!t) return;
  const bool black = !keep && qzdGetGlobal() && qzdGetOutlineMode();
  const QZColour* sources[2] = {&t->fill, &t->stroke};
  QZColour* outs[2] = {fill, stroke};
  for (int i = 0; i < 2; ++i) {
    if (!outs[i]) continue;
    if (!black) {
      *outs[i] = *sources[i];
      continue;
    }
    qzColourInitAll(outs[i]);
    outs[i]->kind = kQZColourGray;
    outs[i]->count = 1;
  }
}

Int32 qzTextGetFieldColour(QZDoc* doc, const QZVis* t, QZColour* out) {
  if (!out) return 0;
  SDF::Obj* fid = t ? qzObjFind(t->text_attributes, "FID") : nullptr;
  if (doc && fid && fid->IsNumber()) {
    if (SDF::Obj* field = qzStyleFind(doc, "Field", "ID", fid)) {
      SDF::Obj* colour = qzObjFind(field, "Colour");
      if (colour && colour->IsArray() && colour->Size() >= 3) {
        qzColourInitAll(out);
        out->kind = kQZColourRGB;
        out->count = 3;
        for (UInt32 i = 0; i < 3; ++i) {
          SDF::Obj* v = colour->GetAt(i) ? colour->GetAt(i)->Resolve() : nullptr;
          out->components[i] = v && v->IsNumber() ? static_cast<float>(v->GetNumber()) : 0;
        }
      } else {
        qzdMakeIndexColour(out, static_cast<UInt32>(fid->GetNumber()));
      }
      return 1;
    }
  }
  qzdMakeIndexColour(out, 0);
  return 0;
}

UInt32 qzPagePostRead(QZPage*) { return 0; }
void qzPageAfterRead(QZPage*) {}

bool qzTextHasReaderFlag(const QZVis* t) { return t && (t->flags & 1); }
Byte qzTextGetMarkByte(const QZVis* t) { return t ? t->mark_byte : 0; }

QZGlyph* qzTextGetGlyphs(const QZVis* t) { return t ? t->glyphs : nullptr; }

QZGlyph* qzTextGlyphAt(const QZVis* t, UInt32 n) {
  QZGlyph* g = qzTextGetGlyphs(t);
  while (g && n--) g = g->next;
  return g;
}

float qzGlyphGetX(const QZGlyph* g) { return g ? g->x : 0; }
float qzGlyphGetY(const QZGlyph* g) { return g ? g->y : 0; }

void qzGlyphSumAdvance(const QZGlyph* g, float* dx, float* dy) {
  float x = 0, y = 0;
  for (; g; g = g->next) x += g->dx, y += g->dy;
  if (dx) *dx = x;
  if (dy) *dy = y;
}

float qzTextFirstGlyphY(const QZVis* t) { return qzGlyphGetY(qzTextGetGlyphs(t)); }

QZChars* qzTextSingleGlyphChars(const QZVis* t, Byte* flag) {
  const QZGlyph* g = qzTextGetGlyphs(t);
  if (!g || g->next || t->rtl != 1 || !t->chars || !t->chars->count) return nullptr;
  QZChars* copy = qzTextCopyChars(t);
  if (!copy) return nullptr;
  copy->chars[0].value = static_cast<UInt16>(g->character);
  copy->chars[0].raw = static_cast<UInt16>(g->glyph);
  if (flag) *flag = g->flag;
  return copy;
}

const char* qzGlyphsDump(const QZGlyph* g) {
  static char buffer[kQZGlyphDumpRoom];
  buffer[0] = 0;
  std::size_t used = 0;
  for (; g; g = g->next) {
    char item[96];
    const int n = std::snprintf(item, sizeof item, "[cid:%04x gid:%04x, x:%d y:%d dx:%d dy:%d] ", g->character, g->glyph,
                                static_cast<int>(g->x), static_cast<int>(g->y), static_cast<int>(g->dx),
                                static_cast<int>(g->dy));
    if (n <= 0 || used + static_cast<std::size_t>(n) >= sizeof buffer) continue;
    std::memcpy(buffer + used, item, static_cast<std::size_t>(n) + 1);
    used += static_cast<std::size_t>(n);
  }
  return buffer;
}

Int32 qzTextGlyphsInUse() { return 0; }

void qzTextFillGlyphNumbers(QZVis* t) {
  if (!t || !t->font) return;
  for (QZGlyph* g = t->glyphs; g; g = g->next) {
    UInt32 glyph = 0;
    g->glyph = qzVokFontGlyphIndex(t->font, g->character, &glyph) ? glyph : 0;
  }
}

}  // namespace zel
