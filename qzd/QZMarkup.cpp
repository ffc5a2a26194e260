// Private markup read back from content, and the text array of export.
#include "qzd/QZMarkup.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "SDF/Obj.h"
#include "global/VokError.h"
#include "qzd/QZBridge.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZName.h"
#include "qzd/QZObj.h"
#include "qzd/QZPage.h"
#include "qzd/QZStyle.h"
#include "qzd/QZText.h"
#include "qzd/QZTextEdit.h"
#include "qzd/QZTextLine.h"
#include "qzd/QZUnicodeTables.h"
#include "qzd/VokFont.h"
#include "global/VokGeometry.h"
#include "qzd/QZColour.h"

namespace zel {
namespace {

constexpr float kClamp = 32767.0f;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// How a code is written into a text string of the font.
struct CodeWriting {
  bool two_bytes_low = false;  // codes below 256 as (0, code)
  bool marks = false;          // such a string is flagged
  // A composite font whose code space comes from an embedded CMap: each
  // code below 256 takes the byte count that the CMap reads for it.
  PDF::VokFont* cmap_font = nullptr;
};

// True when the font's CMap reads the two bytes (0, code) as that code, so
// the code must be written as two bytes; false when it is a one-byte code.
bool CMapReadsTwoBytes(PDF::VokFont* font, UInt16 code) {
  const Byte bytes[2] = {0, static_cast<Byte>(code)};
  UInt32 read = 0;
  try {
    return font->MapToCID(bytes, 2, read) == 2 && read == code;
  } catch (const std::exception&) {
    return false;
  }
}

CodeWriting WritingOf(PDF::VokFont* font) {
  CodeWriting w;
  if (!font) return w;
  SDF::Obj* dict = font->GetSDFObj();
  SDF::Obj* enc = qzObjFind(dict, "Encoding");
  if (enc && enc->IsName()) {
    if (qzFontIsIdentityEncoded(dict) && qzFontGetKind(font) != kQZFontTrueType) {
      w.two_bytes_low = true;
      w.marks = true;
    }
    return w;
  }
  bool simple = true;
  try {
    simple = font->IsSimple();
  } catch (const std::exception&) {
  }
  if (!enc) w.two_bytes_low = !simple;
  else if (!simple) w.cmap_font = font;
  return w;
}

// Appends the run's codes as one string; false when the array refused it.
bool CloseRun(QZArray* array, VOKChain* pool, const QZChars* chars, UInt64 first, UInt64 end,
              const CodeWriting& w) {
  const UInt64 n = end - first;
  auto* bytes = static_cast<Byte*>(vokMalloc(static_cast<std::size_t>(2 * n + 2), "qzCharStringTIPPrivateString"));
  if (!bytes) return false;
  UInt64 len = 0;
  bool marked = false;
  for (UInt64 i = first; i < end; ++i) {
    const QZCharRecord& c = chars->chars[i];
    if (qzCharIsSplitMarker(&c)) continue;
    const UInt16 code = c.raw;
    if (code < 256) {
      if (w.two_bytes_low || (w.cmap_font && CMapReadsTwoBytes(w.cmap_font, code))) {
        bytes[len++] = 0;
        bytes[len++] = static_cast<Byte>(code);
        marked = marked || w.marks;
      } else {
        bytes[len++] = static_cast<Byte>(code);
      }
    } else {
      bytes[len++] = static_cast<Byte>(code >> 8);
      bytes[len++] = static_cast<Byte>(code & 0xFF);
      marked = true;
    }
  }
  QZSTRING* s = qzStringCreate(pool, bytes, len);
  std::free(bytes);
  if (!s) return false;
  if (marked) qzStringSetFlag(s, 1);
  QZObj v;
  return qzArrayAppend(array, qzObjMakeString(s, &v)) == 0;
}

bool AppendAdjustment(QZArray* array, float value) {
  QZObj v;
  if (qzdGetClampCoordinates()) {
    while (value < -kClamp) {
      if (qzArrayAppend(array, qzObjMakeReal(&v, -kClamp))) return false;
      value += kClamp;
    }
    while (value > kClamp) {
      if (qzArrayAppend(array, qzObjMakeReal(&v, kClamp))) return false;
      value -= kClamp;
    }
  }
  return qzArrayAppend(array, qzObjMakeReal(&v, value)) == 0;
}

const QZMarkupTag kMarks[] = {
    {"LineBreak", kQZTextLineBreak, 1}, {"ParaBreak", kQZTextParaBreak, 1}, {"TabTrailers", kQZTextTabTrailers, 0},
    {"LineWrap", kQZTextLineWrap, 0},   {"Space", kQZTextSpace, 0},         {"LineHyphen", kQZTextLineHyphen, 0},
    {"Tab", kQZTextTab, 2},             {"LTR", kQZTextLTR, 0},             {"RTL", kQZTextRTL, 0},
    {"LC", kQZTextLC, 0},               {"TextAttribsEnd", 0, 0},           {"LineForceReflow", kQZTextForceReflow, 0},
};

}  // namespace

const QZMarkupTag* qzMarkupTags(UInt32* count) {
  if (count) *count = sizeof kMarks / sizeof kMarks[0];
  return kMarks;
}

Int32 qzPageHasValidStructure(const QZPage* page) {
  if (!page) return 1;
  if (!page->doc || !page->doc->valid_structure) return 0;
  SDF::Obj* v = qzObjFind(page->pdf_page, "VOKValidStructure");
  return v && v->IsNumber() ? qzObjGetInt(v) : 1;
}

bool qzParseMarkupProperties(QZPage* page, SDF::Obj* tag, SDF::Obj* properties) {
  if (!page || !tag) return false;
  tag = tag->Resolve();
  if (!tag || !tag->IsName()) return false;
  const char* name = tag->GetName();
  SDF::Obj* props = properties ? properties->Resolve() : nullptr;
  if (Is(name, "SelvoObject")) {
    if (!props || !props->IsDict()) return true;
    if (qzPageHasValidStructure(page)) {
      qzStyleRegister(page, props);
      return true;
    }
    SDF::Obj* type = qzObjFindName(props, "Type");
    if (!type) return false;
    // The properties of a marked-content point go with it: the attributes
    // are kept as the document's own copy.
    if (Is(type->GetName(), "TextAttribs")) page->text_attributes = qzDocAnonCopy(page->doc, props);
    return true;
  }
  if (Is(name, "SelvoTw")) {
    SDF::Obj* tw = qzObjGetTyped(props, "Tw", 6);
    if (!tw) return false;
    page->gstate.word_spacing = qzObjGetReal(tw);
    return true;
  }
  if (Is(name, "SelvoCID")) {
    SDF::Obj* ci = qzObjGetTyped(props, "CI", 5);
    if (!ci) return false;
    page->cid = static_cast<UInt16>(qzObjGetInt(ci));
    return true;
  }
  if (Is(name, "SelvoFontSize")) {
    if (SDF::Obj* v = qzObjGetTyped(props, "v", 6)) page->markup_font_size = qzObjGetReal(v);
    return true;
  }
  return false;
}

bool qzParseMarkupTag(QZPage* page, SDF::Obj* tag) {
  if (!tag) return vokGetError() != 0;
  tag = tag->Resolve();
  if (!page || !tag || !tag->IsName()) return false;
  if (!qzPageHasValidStructure(page)) {
    page->text_attributes = nullptr;
    return true;
  }
  const char* name = tag->GetName();
  for (const QZMarkupTag& m : kMarks) {
    if (!Is(name, m.name)) continue;
    if (!m.flag) {
      page->text_attributes = nullptr;
      return true;
    }
    page->pending_text_flags |= m.flag;
    if (m.count == 1) ++page->break_count;
    if (m.count == 2) ++page->tab_count;
    return true;
  }
  return false;
}

namespace {

bool Counts(const QZVis* v) {
  if (v->kind == kQZVisGroup && v->subkind == kQZGroupGalley) return qzGalleyGetModified(v) != 0;
  return (v->kind == kQZVisImage || v->kind == kQZVisPath) && v->modified != 0;
}

bool RangeModified(QZVis* first, QZVis* last, int depth) {
  if (!first || depth > 64) return false;
  bool counted = false;
  for (QZVis* v = first; v; v = qzVisNextInOrder(v)) {
    if (!qzVisIsSelected(v)) {
      if (v->kind == kQZVisGroup && v->subkind == kQZGroupForm && v->modified) return true;
      bool here = Counts(v);
      if (!here && v->kind == kQZVisGroup && v->first_child)
        here = RangeModified(v->first_child, qzGroupLastChild(v), depth + 1);
      if (here) {
        counted = true;
        break;
      }
    }
    if (v == last) break;
  }
  if (counted && first->kind == kQZVisGroup && first->subkind == kQZGroupForm) first->modified = 1;
  return counted;
}

bool SameMatrix(const QZMatrix& a, const QZMatrix& b) {
  return std::fabs(a.a - b.a) < 5e-4f && std::fabs(a.b - b.b) < 5e-4f && std::fabs(a.c - b.c) < 5e-4f &&
         std::fabs(a.d - b.d) < 5e-4f;
}

UInt16 FirstCode(const QZVis* t) { return t->chars && t->chars->count ? t->chars->chars[0].raw : 0; }

// Optional content: the same object, or dictionaries with the same entries.
bool SameOptionalContent(const QZVis* a, const QZVis* b) {
  SDF::Obj* x = static_cast<SDF::Obj*>(a->oc);
  SDF::Obj* y = static_cast<SDF::Obj*>(b->oc);
  if (x == y || qzObjEqual(x, y)) return true;
  x = x ? x->Resolve() : nullptr;
  y = y ? y->Resolve() : nullptr;
  return x && y && x->IsDict() && y->IsDict() && !qzDictDiffers(x, y);
}

enum class Merge { kJoin, kPassOver, kStop };

// Whether `b` can be written in one text with `a` by every rule of the
// merge but the first (invisible text shown); a split marker that passes
// the first tests is passed over.
Merge Joinable(QZDoc* doc, const QZVis* a, const QZVis* b) {
  if (!a || !b || a->kind != kQZVisText || !a->chars || !a->chars->count) return Merge::kStop;
  if (b->kind != kQZVisText || !b->chars || !b->chars->count) return Merge::kStop;
  // A space the font cannot show goes alone unless it has company, so that
  // it can be written as a gap.
  if (!qzDocKeepsUnavailableChars(doc) && qzFontCharState(b->font, FirstCode(b)) != 1) {
    const UInt16 u = qzTextGetUnicodeAt(b, 0);
    if ((u == 0xA0 || (u == 0x20 && FirstCode(b) == 0xA0)) && b->chars->count <= 1) return Merge::kStop;
  }
  if (a->flags != b->flags) return Merge::kStop;
  if (qzDictDiffers(static_cast<SDF::Obj*>(a->props), static_cast<SDF::Obj*>(b->props))) return Merge::kStop;
  if (qzExtGStatesDiffer(a->ext_gstates, a->ext_gstate_top, b->ext_gstates, b->ext_gstate_top)) return Merge::kStop;
  if (qzVisAlphaDiffers(a, b)) return Merge::kStop;
  if (FirstCode(b) == 0xE501 || qzTextGetMarkByte(b) != 0) return Merge::kStop;
  if (qzCharIsSplitMarker(&b->chars->chars[0])) return Merge::kPassOver;
  if (qzTextIsUnicode(a) || qzTextIsUnicode(b) || (a->flags & 0x200) || (b->flags & 0x200)) return Merge::kStop;
  if (a->cid != b->cid || !SameOptionalContent(a, b)) return Merge::kStop;
  if (qzVisIsLocked(a->parent) != qzVisIsLocked(b->parent)) return Merge::kStop;
  if (std::fabs(a->rendered_size - b->rendered_size) >= 5e-4f) return Merge::kStop;
  // The first glyph's baseline: the glyph list when the text has one, else
  // the start of its first character.
  const float ya = a->glyphs ? qzTextFirstGlyphY(a) : a->chars->chars[0].y0;
  const float yb = b->glyphs ? qzTextFirstGlyphY(b) : b->chars->chars[0].y0;
  if (std::fabs(ya - yb) >= 5e-4f) {
    qzTrace("Finished combining on cluser rise, char: %s\n", "");
    return Merge::kStop;
  }
  if (a->font != b->font || !SameMatrix(a->matrix, b->matrix)) return Merge::kStop;
  if (!qzDecorationEqual(a->decoration, b->decoration)) return Merge::kStop;
  const double angle_a = vokQuadAngle(&a->quad), angle_b = vokQuadAngle(&b->quad);
  if (std::fabs(angle_a - angle_b) > 0.025) return Merge::kStop;
  QZQuad qa = a->quad, qb = b->quad;
  qzQuadRotate(&qa, -angle_a, 0, 0);
  qzQuadRotate(&qb, -angle_b, 0, 0);
  if (std::fabs(qa.p[0].y - qb.p[0].y) > 0.41f) return Merge::kStop;
  if (a->markup_font_size != b->markup_font_size) return Merge::kStop;
  if (a->render_mode != b->render_mode) return Merge::kStop;
  const Byte mode = a->render_mode & 7;
  if ((mode == 0 || mode == 2 || mode == 6) && qzColourDiffers(&a->fill, &b->fill)) return Merge::kStop;
  if ((mode == 1 || mode == 2 || mode == 6) && qzColourDiffers(&a->stroke, &b->stroke)) return Merge::kStop;
  if (qzFontGetKind(a->font) == kQZFontType3 || qzFontGetKind(b->font) == kQZFontType3) return Merge::kStop;
  return Merge::kJoin;
}

// The merge stops at once while the engine shows invisible text: each
// text then stays an object of its own, drawn in its own style.
Merge Mergeable(QZDoc* doc, const QZVis* a, const QZVis* b) {
  if (qzdGetGlobal() && qzdGetShowInvisibleText()) return Merge::kStop;
  return Joinable(doc, a, b);
}

}  // namespace

Int32 qzTextJoinsForExport(QZDoc* doc, const QZVis* first, const QZVis* next) {
  switch (Joinable(doc, first, next)) {
    case Merge::kJoin: return 1;
    case Merge::kPassOver: return 2;
    default: return 0;
  }
}

bool qzVisRangeIsModified(QZVis* first, QZVis* last) { return RangeModified(first, last, 0); }

QZVis* qzTextCombineForExport(QZDoc* doc, QZVis* first, QZChars** out, VOKChain* pool) {
  if (!first || first->kind != kQZVisText) return qzVisGetNext(first);
  QZChars* merged = out ? qzCharsClone(first->chars, pool) : nullptr;
  QZVis* v = qzVisGetNext(first);
  while (v) {
    const Merge m = Mergeable(doc, first, v);
    if (m == Merge::kStop) break;
    if (m == Merge::kPassOver) {
      v = qzVisGetNext(v);
      continue;
    }
    if (merged) {
      QZChars* both = qzCharsCreate(pool, merged->count + v->chars->count);
      if (!both) break;
      both->count = merged->count + v->chars->count;
      qzCharsCopyRecords(both->chars, merged->chars, merged->count);
      qzCharsCopyRecords(both->chars + merged->count, v->chars->chars, v->chars->count);
      qzCharsFree(merged);
      merged = both;
    }
    v = qzVisGetNext(v);
  }
  if (merged) {
    UInt64 n = 0;
    for (UInt64 i = 0; i < merged->count; ++i)
      if (merged->chars[i].raw != 0xE501) merged->chars[n++] = merged->chars[i];
    merged->count = n;
    *out = merged;
  }
  return v;
}

QZVis* qzTextCombineForExport(QZVis* first, QZChars** out, VOKChain* pool) {
  QZDoc* doc = nullptr;
  try {
    if (first && first->font) doc = qzObjGetEngineDoc(first->font->GetSDFObj());
  } catch (const std::exception&) {
    doc = nullptr;
  }
  return qzTextCombineForExport(doc, first, out, pool);
}

Int32 qzExtGStatesDiffer(SDF::Obj* const* a, Int32 top_a, SDF::Obj* const* b, Int32 top_b) {
  if (!a && !b) return 0;
  if (!a || !b || top_a != top_b) return 1;
  for (Int32 i = 0; i <= top_a; ++i)
    if (a[i] != b[i]) return 1;
  return 0;
}

namespace {

// The gap from the end of `before` to the start of `at` through the
// matrix, along x or y, in font sizes; `spacing` gets the character
// spacing in font sizes.
float Gap(const QZVis* text, const QZCharRecord* before, const QZCharRecord* at, float* spacing,
          const QZMatrix* matrix, bool vertical) {
  const float size = text && std::fabs(text->font_size) > 1e-6f ? text->font_size : 1.0f;
  if (spacing) *spacing = text ? text->char_spacing / size : 0.0f;
  if (!before || !at) return 0;
  QZMatrix id;
  qzMatrixSetIdentity(&id);
  const QZMatrix* m = matrix ? matrix : &id;
  float ex, ey, sx, sy;
  qzPointTransform(m, before->x1, before->y1, &ex, &ey);
  qzPointTransform(m, at->x0, at->y0, &sx, &sy);
  return (vertical ? sy - ey : sx - ex) / size;
}

}  // namespace

float qzTextGapHorizontal(const QZVis* text, const QZCharRecord* before, const QZCharRecord* at, float* spacing,
                          const QZMatrix* matrix) {
  return Gap(text, before, at, spacing, matrix, false);
}

float qzTextGapVertical(const QZVis* text, const QZCharRecord* before, const QZCharRecord* at, float* spacing,
                        const QZMatrix* matrix) {
  return Gap(text, before, at, spacing, matrix, true);
}

namespace {

QZArray* BuildTJArray(QZVis* text, VOKChain* pool, const QZChars* chars, const QZMatrix* matrix) {
  QZArray* array = qzArrayCreateInChain(nullptr, pool, 15);
  if (!array) return nullptr;
  qzArraySetCount(array, 0);
  if (chars->count == 0) return array;
  const CodeWriting w = WritingOf(text->font);
  // Along the column for a font written downwards, else along the line.
  const bool vertical = text->font && text->font->IsVertical();
  const auto measure = vertical ? &qzTextGapVertical : &qzTextGapHorizontal;
  UInt64 run = 0;
  for (UInt64 t = 1; t < chars->count; ++t) {
    float s = 0;
    const float gap = measure(text, &chars->chars[t - 1], &chars->chars[t], &s, matrix);
    if (std::fabs(gap - s) < 0.01f) continue;
    if (!CloseRun(array, pool, chars, run, t, w)) return array;
    if (std::fabs(gap - s) >= 5e-4f && !AppendAdjustment(array, s - gap)) return array;
    run = t;
  }
  CloseRun(array, pool, chars, run, chars->count, w);
  return array;
}

}  // namespace

QZArray* qzTextToTJArray(QZParseContext* parse, QZVis* text, VOKChain* pool, const QZChars* chars,
                         const QZMatrix* matrix) {
  if (!text || !chars) return nullptr;
  // The array is the read's pool's for the while, the caller's pool back
  // afterwards.
  VOKChain* const was = qzParseSetPool(parse, pool);
  QZArray* array = BuildTJArray(text, pool, chars, matrix);
  qzParseSetPool(parse, was);
  return array;
}

}  // namespace zel
