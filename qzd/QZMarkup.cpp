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
#include "qzd/VokFont.h"

namespace zel {
namespace {

constexpr float kClamp = 32767.0f;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// How a code is written into a text string of the font.
struct CodeWriting {
  bool two_bytes_low = false;  // codes below 256 as (0, code)
  bool marks = false;          // such a string is flagged
};

CodeWriting WritingOf(PDF::VokFont* font) {
  CodeWriting w;
  if (!font) return w;
  SDF::Obj* dict = font->GetSDFObj();
  SDF::Obj* enc = qzObjFind(dict, "Encoding");
  if (enc && enc->IsName()) {
    if (std::strstr(enc->GetName(), "Identity") && qzFontGetKind(font) != kQZFontTrueType) {
      w.two_bytes_low = true;
      w.marks = true;
    }
    return w;
  }
  if (!enc) {
    bool simple = true;
    try {
      simple = font->IsSimple();
    } catch (const std::exception&) {
    }
    w.two_bytes_low = !simple;
  }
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
      if (w.two_bytes_low) {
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
    if (Is(type->GetName(), "TextAttribs")) page->text_attributes = props;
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

Int32 qzExtGStatesDiffer(SDF::Obj* const* a, Int32 top_a, SDF::Obj* const* b, Int32 top_b) {
  if (!a && !b) return 0;
  if (!a || !b || top_a != top_b) return 1;
  for (Int32 i = 0; i <= top_a; ++i)
    if (a[i] != b[i]) return 1;
  return 0;
}

float qzTextGapHorizontal(const QZVis* text, const QZCharRecord* before, const QZCharRecord* at, float* spacing,
                          const QZMatrix* matrix) {
  const float size = text && std::fabs(text->font_size) > 1e-6f ? text->font_size : 1.0f;
  if (spacing) *spacing = text ? text->char_spacing / size : 0.0f;
  if (!before || !at) return 0;
  QZMatrix id;
  qzMatrixSetIdentity(&id);
  const QZMatrix* m = matrix ? matrix : &id;
  float ex, ey, sx, sy;
  qzPointTransform(m, before->x1, before->y1, &ex, &ey);
  qzPointTransform(m, at->x0, at->y0, &sx, &sy);
  return (sx - ex) / size;
}

QZArray* qzTextToTJArray(QZVis* text, VOKChain* pool, const QZChars* chars, const QZMatrix* matrix) {
  if (!text || !chars) return nullptr;
  QZArray* array = qzArrayCreateInChain(nullptr, pool, 15);
  if (!array) return nullptr;
  qzArraySetCount(array, 0);
  if (chars->count == 0) return array;
  const CodeWriting w = WritingOf(text->font);
  UInt64 run = 0;
  for (UInt64 t = 1; t < chars->count; ++t) {
    float s = 0;
    const float gap = qzTextGapHorizontal(text, &chars->chars[t - 1], &chars->chars[t], &s, matrix);
    if (std::fabs(gap - s) < 0.01f) continue;
    if (!CloseRun(array, pool, chars, run, t, w)) return array;
    if (std::fabs(gap - s) >= 5e-4f && !AppendAdjustment(array, s - gap)) return array;
    run = t;
  }
  CloseRun(array, pool, chars, run, chars->count, w);
  return array;
}

}  // namespace zel
