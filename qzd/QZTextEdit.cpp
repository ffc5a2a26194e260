// Typing characters into text lines, smart quotes, superscript scaling
// and decoration records.
#include "qzd/QZTextEdit.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Common/UString.h"
#include "global/Istr.h"
#include "global/VokUtil.h"
#include "global/VokError.h"
#include "SDF/Obj.h"
#include "qzd/QZBridge.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZMarkup.h"
#include "qzd/QZPage.h"
#include "qzd/QZStyle.h"
#include "qzd/QZText.h"
#include "qzd/QZTextLine.h"
#include "qzd/QZUndo.h"
#include "qzd/QZVis.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

constexpr float kSuperScript = 0.625f;

float Round2(float v) { return std::round(v * 100.0f) / 100.0f; }

// The font's code for a Unicode value, or -1.
Int32 CodeFor(PDF::VokFont* font, UInt32 value) {
  if (!font || !font->IsValid()) return -1;
  try {
    UInt32 code = 0;
    if (font->MapToCharcode(value, code) && code != 0xE501) return static_cast<Int32>(code);
    // The fonts the engine makes from installed faces are coded by Unicode.
    SDF::Obj* mark = qzObjFind(font->GetSDFObj(), "ZelFont");
    if (mark && mark->IsBool() && mark->GetBool() && qzFontGetKind(font) == kQZFontCIDType2)
      return static_cast<Int32>(value);
  } catch (const std::exception&) {
  }
  return -1;
}

bool HasGlyph(PDF::VokFont* font, Int32 code) {
  return font && code >= 0 && qzFontCharState(font, static_cast<UInt32>(code)) == 1;
}

// The character whose attributes a new one at the position copies: the
// attribute source, else the last ordinary character of a previous line,
// else the first character of the chain.
QZVis* SourceAt(QZTextLine* line, Int32 index) {
  if (QZVis* c = qzTLAttributeSourceAt(line, index, nullptr)) return c;
  for (QZTextLine* l = line->prev; l; l = l->prev)
    for (Int32 i = l->count; i-- > 0;)
      if (!qzFontIsEditFont(l->chars[i]->font)) return l->chars[i];
  if (index < line->count && !qzFontIsEditFont(line->chars[index]->font)) return line->chars[index];
  for (QZTextLine* l = qzTLFirst(line); l; l = l->next)
    if (l->count > 0) return l->chars[0];
  return nullptr;
}

bool IsStructuralCode(UInt16 stored, bool unicode) {
  return (stored < 32 && !unicode) || stored == 0x200E || stored == 0x200F || stored == 0xE501;
}

// Structural characters are drawn in the edit-control font, invisible
// but for the placeholder and space, without extra spacing; paragraph
// ends and line feeds carry a copy of the paragraph style.
void MakeStructural(QZTextLine* line, QZVis* c, UInt16 stored) {
  QZDoc* doc = line->page ? line->page->doc : nullptr;
  c->font = qzDocGetEditFont(doc);
  if (stored == 1 || stored == 10) {
    if (SDF::Obj* style = qzTLParagraphEnd(line, nullptr)) c->props = qzStyleCloneForEdit(doc, style);
  }
  if (stored != 0xE501 && stored != 0x20 && qzdGetGlobal())
    if (const QZColour* invisible = qzdGetInvisibleTextColour()) c->fill = *invisible;
  c->char_spacing = c->word_spacing = 0;
}

UInt16 CharBefore(QZTextLine* line, Int32 index) {
  QZTextLine* l = nullptr;
  Int32 i = 0;
  if (!qzTLStepBack(&l, &i, line, index)) return 0x20;
  return qzTLGetUnicodeAt(l, i);
}

// Places the character at the end of the one before it (or at its own
// start): its matrix's translation, then its box along the matrix.
void Place(QZVis* c, const QZVis* before) {
  if (before) qzTextEndPosition(before, &c->matrix.e, &c->matrix.f);
  QZMatrix end = c->matrix;
  qzTextRelayout(c, &end);
}

// A font found for the character by the document's face search, under the
// requested font's name; none when it has no glyph for it either.
PDF::VokFont* FontWithChar(QZTextLine* line, PDF::VokFont* requested, UInt16 value) {
  QZDoc* doc = line->page ? line->page->doc : nullptr;
  if (!doc) return nullptr;
  PDF::VokFont* found = qzDocFontForChar(doc, requested, value);
  if (!found || found == requested) return nullptr;
  return HasGlyph(found, CodeFor(found, value)) ? found : nullptr;
}

// A copy of a text's attribute dictionary made for the document, or none.
SDF::Obj* CopyAttributes(QZDoc* doc, SDF::Obj* attributes) {
  SDF::Obj* resolved = attributes ? attributes->Resolve() : nullptr;
  return resolved && resolved->IsDict() ? qzDocAnonCopy(doc, resolved) : nullptr;
}

}  // namespace

UInt16 qzSmartQuote(UInt16 value, UInt16 before, bool has_context) {
  if (value != '\'' && value != '"') return value;
  const bool opens = has_context && vokIsSpace(before);
  if (value == '\'') return opens ? 0x2018 : 0x2019;
  return opens ? 0x201C : 0x201D;
}

bool qzTLChainHasRightToLeft(QZTextLine* line) {
  QZTextLine* first = qzTLFirst(line);
  if (vokParaHasRightToLeft(first)) return true;
  // Text typed or read without the flag counts by its characters.
  for (QZTextLine* l = first; l; l = l->next)
    for (Int32 i = 0; i < l->count; ++i)
      if (vokIsRTLChar(qzTLGetUnicodeAt(l, i))) return true;
  return false;
}

static_assert(offsetof(QZDecorationBlock, first) == 8 && offsetof(QZDecorationBlock, colour) == 120 &&
                  sizeof(QZDecorationBlock) == 424,
              "decoration blocks keep their layout");

std::size_t qzDecorationSize() { return sizeof(QZDecoration); }

QZVis* qzTLCloneChar(QZTextLine* line, const QZVis* source, Int32 code, PDF::VokFont* font, const QZColour* fill,
                     const QZColour* stroke, UInt16 stored, bool unicode) {
  QZPage* page = line ? line->page : nullptr;
  if (!page || !page->object_pool) return nullptr;
  QZDoc* doc = page->doc;
  QZVis* c = qzVisCreateText(doc, page->object_pool, nullptr);
  if (!c) return nullptr;
  if (source) {
    *c = *source;
    c->next = c->prev = c->parent = c->continuation = nullptr;
    c->first_child = nullptr;
  }
  c->glyphs = nullptr;
  c->font = font;
  c->object_id = qzdNextObjectId();
  c->first_index = c->last_index = -1;  // new: not from the content
  // Leaving a Type 3 font, the drawn size is the text matrix's x scale.
  if (source && qzVokFontKind(source->font) == 4 && qzVokFontKind(font) != 4) {
    const float old = c->rendered_size;
    const float scale = std::sqrt(c->matrix.a * c->matrix.a + c->matrix.b * c->matrix.b);
    if (scale > 0) c->rendered_size = scale;
    if (old > 0 && scale > 0) qzTextScale(c, old);
  }
  // A tab, or a character stepped over, takes no attributes.
  const bool tab = code == 9 || (stored == 9 && !unicode);
  c->text_attributes = tab || (c->flags & 0x800) ? nullptr : CopyAttributes(doc, c->text_attributes);
  c->tab_count = 0;
  if (qzDocGetHiddenText(doc)) c->render_mode = static_cast<Byte>((c->render_mode & 0xF0) | 3);
  else if ((c->render_mode & 0x0F) == 3) c->render_mode = static_cast<Byte>(c->render_mode & 0xF0);
  c->selected = 0;
  if (c->font_size == 0) c->font_size = c->rendered_size = 12;
  if (IsStructuralCode(stored, unicode)) {
    MakeStructural(line, c, stored);
  } else {
    if (SDF::Obj* style = static_cast<SDF::Obj*>(c->props); style && style->Resolve()->IsDict())
      c->props = qzStyleCloneForEdit(doc, style);
    // Out of a structural character into an ordinary font: the
    // structural fill is not kept.
    const bool from_structural = source && qzFontIsEditFont(source->font) && source->chars && source->chars->count &&
                                 source->chars->chars[0].value != 0x20;
    if (from_structural && font && !qzFontIsEditFont(font)) qzColourInit(&c->fill);
    if (qzFontIsEditFont(font) && stored != 1 && stored != 10 && stored != 13 && stored != 0xE501) {
      auto* style = static_cast<SDF::Obj*>(source ? source->props : nullptr);
      if (const QZColour* f = style ? qzStyleGetColour(doc, style, "Fill") : nullptr) c->fill = *f;
      else qzColourInit(&c->fill);
      if (PDF::VokFont* styled = style ? qzStyleGetFontResolved(doc, style) : nullptr) c->font = styled;
    }
    // Given colours set the render mode: both 2, fill 0, stroke 1.
    if (fill || stroke) {
      Byte mode = 2;
      if (fill) c->fill = *fill;
      if (stroke) c->stroke = *stroke;
      if (fill && !stroke) mode = 0;
      if (stroke && !fill) mode = 1;
      c->render_mode = static_cast<Byte>((c->render_mode & 0xF0) | mode);
    }
    if (qzdGetGlobal() && qzdGetShowInvisibleText()) c->render_mode |= 0x10;
  }
  c->chars = qzCharsCreate(page->object_pool, 1);
  if (!c->chars) return nullptr;
  c->chars->count = 1;
  std::memset(&c->chars->chars[0], 0, sizeof(QZCharRecord));
  c->chars->chars[0].value = c->chars->chars[0].raw = stored;
  // A style that marks a soft hyphen gives way to its parent.
  if (qzTextIsSoftHyphen(c)) c->props = qzObjFind(static_cast<SDF::Obj*>(c->props), "Parent");
  // The source's decoration is copied, not shared: the pool keeps the copy.
  c->decoration = source ? qzDecorationCopy(page->object_pool, source->decoration) : nullptr;
  c->flags &= ~0x800u;  // the skip flag is not copied
  return c;
}

QZVis* qzTLMakeChar(QZTextLine* line, const QZVis* source, Int32 code, PDF::VokFont* font, const QZColour* fill,
                    const QZColour* stroke) {
  if (!line) return nullptr;
  QZDoc* doc = line->page ? line->page->doc : nullptr;
  const bool entry_mode = qzdGetGlobal() && qzdGetEditWordC() != 0;
  Int32 stored = code;
  bool unicode = false;
  if (code == 0xE501) {
    stored = 0xE501;
  } else if (code == -1) {
    // Repeats the source: a tab as a tab, else its code (its Unicode
    // value while typing Unicode).
    if (source && qzTextIsTab(source)) {
      stored = 9;
    } else if (source && source->chars && source->chars->count) {
      stored = entry_mode ? qzTextGetUnicodeAt(source, 0) : qzTextGetCode(source, 0);
      unicode = entry_mode;
    } else {
      stored = ' ';
    }
  } else if (code < 32) {
    stored = code;
  } else if (entry_mode) {
    unicode = true;
  } else if (!font || qzFontIsEditFont(font)) {
    SDF::Obj* para = qzTLParagraphEnd(line, nullptr);
    if (PDF::VokFont* f = para ? qzStyleGetFontResolved(doc, para) : nullptr) {
      font = f;
      stored = CodeFor(f, static_cast<UInt32>(code));
    }
  } else {
    stored = CodeFor(font, static_cast<UInt32>(code));
    if (!HasGlyph(font, stored)) qzTrace("Skipping default font for char '%c' [%0x]\n", code, code);
    if (code == ' ' && font->SpecialKind() == 6) stored = 0xE501;  // fonts of this kind show no space of their own
  }
  if (stored < 0) {
    VOK_SET_ERROR(kVokErrRange, "Char not available in font");
    return nullptr;
  }
  QZVis* c = qzTLCloneChar(line, source, code, font, fill, stroke, static_cast<UInt16>(stored), unicode);
  // The mark follows the new character, not the source it was copied from.
  if (c) qzTextSetUnicodeFlag(doc, c, unicode);
  return c;
}

UInt32 qzTLInsertAt(QZTextLine* line, Int32 index, QZVis* c) {
  if (!line || !c) return 0;
  if (index < 0) index = 0;
  if (index > line->count) index = line->count;
  const Int32 n = line->count;
  auto* grown = static_cast<QZVis**>(vokMalloc(sizeof(QZVis*) * (static_cast<size_t>(n) + 2), "qzTLInsertAt"));
  if (!grown) return vokGetError();
  for (Int32 i = 0; i < index; ++i) grown[i] = line->chars[i];
  grown[index] = c;
  for (Int32 i = index; i < n; ++i) grown[i + 1] = line->chars[i];
  grown[n + 1] = nullptr;
  if (!line->char_buffer) line->char_buffer = vokBufferCreate();
  if (line->char_buffer) {
    vokBufferReset(line->char_buffer);
    vokBufferAppend(line->char_buffer, grown, sizeof(QZVis*) * (static_cast<size_t>(n) + 1));
    line->chars = reinterpret_cast<QZVis**>(vokBufferData(line->char_buffer));
  }
  std::free(grown);
  if (!line->char_buffer) return vokGetError();
  line->count = n + 1;

  QZVis* before = index > 0 ? line->chars[index - 1] : nullptr;
  Place(c, before);
  for (Int32 i = index + 1; i < line->count; ++i) Place(line->chars[i], line->chars[i - 1]);

  QZPage* page = line->page;
  auto link_before = [c, page](QZVis* old) {
    QZVis* prev = old->prev;
    if (!prev) {
      qzVisLinkBetween(prev, c, old);
    } else if (prev->first_child == old && !qzVisIsGalley(prev)) {
      qzGroupPrependChild(prev, c);
    } else if (prev->first_child != old && qzVisIsGroup(prev) && prev->first_child) {
      qzVisLinkBetween(prev, c, old);  // beside a group, not inside it
    } else {
      // In front of the old character: a galley's first child, or after
      // what precedes it in document order.
      qzPageInsertVis(page, nullptr, c, old);
    }
  };
  // A line that was empty: before the next line's first character, or
  // after the previous line's last one, when those lie on this page.
  const QZTextLine* next_line = line->next;
  const QZTextLine* prev_line = line->prev;
  const bool was_empty = line->count == 1;
  if (before) {
    qzPageInsertVisAfter(page, before, c);
  } else if (!was_empty) {
    link_before(line->chars[index + 1]);
  } else if (next_line && next_line->count > 0 && next_line->page == page) {
    link_before(next_line->chars[0]);
  } else if (prev_line && prev_line->count > 0 && prev_line->page == page) {
    qzPageInsertVisAfter(page, prev_line->chars[prev_line->count - 1], c);
  } else if (line->galley) {
    qzGroupPrependChild(line->galley, c);
  } else if (page) {
    qzPageAppendVis(page, c);
  }
  line->changed = line->dirty = 1;
  qzMarkGroupAncestors(c);
  return 0;
}

UInt32 qzTLInsertChar(QZTextLine* line, Int32 index, Int32 value, PDF::VokFont* font, float size) {
  return qzTLInsertCharColoured(line, index, value, font, nullptr, nullptr, size);
}

UInt32 qzTLInsertCharColoured(QZTextLine* line, Int32 index, Int32 value, PDF::VokFont* font, const QZColour* fill,
                              const QZColour* stroke, float size) {
  if (!line || index < 0) return 0;
  if (index > line->count) index = line->count;
  QZVis* neighbour = nullptr;
  qzTLAttributeSourceAt(line, index, &neighbour);
  QZVis* source = SourceAt(line, index);
  // After a structural character, or with none, the paragraph's colours.
  QZColour para_fill, para_stroke;
  if (!fill && !stroke && (!source || qzFontIsEditFont(source->font))) {
    qzTLParagraphColours(line, &para_fill, &para_stroke);
    if (para_fill.kind != 0 && para_fill.count > 0) fill = &para_fill;
    if (para_stroke.kind != 0 && para_stroke.count > 0) stroke = &para_stroke;
  }
  if (!font && source) font = source->font;
  // -1 repeats the neighbouring character (a tab as a tab).
  if (value == -1) value = source && source->chars ? qzTextGetUnicodeAt(source, 0) : ' ';
  UInt16 u = static_cast<UInt16>(value);
  if ((u == '\'' || u == '"') && qzdGetGlobal() && qzdGetSmartQuotes()) {
    if (qzTLChainHasRightToLeft(line)) {
      qzTrace("Ignoring SmartQuote request due to BIDI\n");
    } else {
      const UInt16 ctx = qzdGetQuoteContextChar();
      const UInt16 before = ctx ? ctx : CharBefore(line, index);
      u = qzSmartQuote(u, before, source != nullptr || ctx != 0);
    }
  }
  // The code to make the character with, and whether it is made as a
  // Unicode value (the entry mode set while it is made) or as a code of
  // its font (the mode cleared).
  UInt16 make = u;
  bool unicode = false;
  if (u >= 32 && u != 0xE501) {
    // A font of the same name met in the story that has the character.
    if (PDF::VokFont* fallback = qzTLFindFallbackFont(line, font, u); fallback != font) {
      if (HasGlyph(fallback, CodeFor(fallback, u))) font = fallback;
    } else if (!font || qzFontIsEditFont(font)) {
      if (PDF::VokFont* f = qzTLFontAt(line, index, nullptr, nullptr)) font = f;
    }
    if (!HasGlyph(font, CodeFor(font, u))) {
      // A font of the document's search that has the character.
      if (PDF::VokFont* found = FontWithChar(line, font, u)) font = found;
    }
    if (HasGlyph(font, CodeFor(font, u))) {
      // made as a code of the font
    } else if (u == ' ') {
      make = 0xE501;
    } else if (const char* expansion = vokLigatureText(u)) {
      // Typed as its ASCII expansion, in reading order.
      for (Int32 k = 0; expansion[k]; ++k)
        if (const UInt32 r = qzTLInsertCharColoured(line, index + k, static_cast<unsigned char>(expansion[k]), font,
                                                    fill, stroke, size))
          return r;
      return 0;
    } else {
      if (qzdGetGlobal()) qzdSetEditWordA(1);
      unicode = true;
    }
  }
  const bool global = qzdGetGlobal() != nullptr;
  const UInt32 entry_mode = global ? qzdGetEditWordC() : 0;
  if (global) qzdSetEditWordC(unicode ? 1 : 0);
  QZVis* c = qzTLMakeChar(line, source, make, font, fill, stroke);
  if (global) qzdSetEditWordC(entry_mode);
  if (!c) return vokGetError();
  const UInt16 stored = c->chars->chars[0].value;
  unicode = (c->flags & 0x200) != 0;
  // The character before the position lends its decoration and a copy of
  // its attributes.
  if (neighbour && !IsStructuralCode(stored, unicode)) {
    if (neighbour->decoration) c->decoration = qzDecorationCopy(line->page->object_pool, neighbour->decoration);
    if (SDF::Obj* copy = CopyAttributes(line->page->doc, neighbour->text_attributes)) {
      if (unicode) qzObjPutBool(copy, "TextIsUnicode", true);
      c->text_attributes = copy;
    }
  }
  if (stored == 0xE501 || u == ' ')
    if (source) source->char_spacing = source->word_spacing = 0;
  // The line's start position: x at the line's start only at index 0, the
  // baseline always.
  if (index == 0) c->matrix.e = line->start_x;
  c->matrix.f = line->start_y;
  if (size >= 5e-4f) qzTextScale(c, size);
  if (stored == 10 && !unicode) qzTLMarkDirty(line->next);
  if (const UInt32 r = qzTLInsertAt(line, index, c)) return r;
  if (qzdGetGlobal()) qzdSetEditWordB(qzdGetEditWordB() + 1);
  if (line->page && qzDocIsInteractive(line->page->doc)) return qzTLRecordEdit(3, line, index, c);
  return 0;
}

PDF::VokFont* qzTLFindFallbackFont(QZTextLine* line, PDF::VokFont* font, UInt16 value) {
  if (!font || !line) return font;
  if (SDF::Obj* dict = font->IsEditFont() ? font->EditDict() : font->GetSDFObj())
    if (qzObjFind(dict, "OffDisc")) return font;
  // The document's own substitution of the font wins, itself included.
  Int32 substituted = 0;
  if (PDF::VokFont* sub = qzDocSubstituteFont(font, line->page ? line->page->doc : nullptr, &substituted);
      substituted)
    return sub;
  char wanted[kQZFontNameRoom] = "";
  qzFontGetBaseName(font, wanted, sizeof wanted);
  const std::string name = vokSkipSubsetPrefix(wanted);
  auto matches = [&](QZTextLine* l, Int32 i) -> PDF::VokFont* {
    QZVis* c = l->chars[i];
    if (!c->font || c->font == font || c->font->IsEditFont() || qzTLGetUnicodeAt(l, i) != value) return nullptr;
    char base[kQZFontNameRoom] = "";
    qzFontGetBaseName(c->font, base, sizeof base);
    if (name != vokSkipSubsetPrefix(base)) return nullptr;
    qzMappedUnicodeLutSet(c->font, value, c->chars->chars[0].value);
    return c->font;
  };
  int guard = 0;
  for (QZTextLine* l = line; l && guard < 1000000; l = l->prev, ++guard)
    for (Int32 i = l->count; i-- > 0;)
      if (PDF::VokFont* f = matches(l, i)) return f;
  guard = 0;
  for (QZTextLine* l = line; l && guard < 1000000; l = l->next, ++guard)
    for (Int32 i = 0; i < l->count; ++i)
      if (PDF::VokFont* f = matches(l, i)) return f;
  return font;
}

void qzTextSetUnicodeFlag(QZDoc* doc, QZVis* text, bool flag) {
  if (!text) return;
  SDF::Obj* attributes = text->text_attributes;
  SDF::Obj* resolved = attributes ? attributes->Resolve() : nullptr;
  if (resolved && !resolved->IsDict()) resolved = nullptr;
  if (flag) {
    text->flags |= 0x200;
    SDF::Obj* copy = resolved ? qzDocAnonCopy(doc, resolved) : qzDocAnonDict(doc);
    if (copy) {
      qzObjPutBool(copy, "TextIsUnicode", true);
      text->text_attributes = copy;
    }
    return;
  }
  text->flags &= ~0x200u;
  if (!resolved || !qzObjFind(resolved, "TextIsUnicode")) return;
  SDF::Obj* copy = qzDocAnonCopy(doc, resolved);
  if (!copy) return;
  qzObjErase(copy, "TextIsUnicode");
  text->text_attributes = qzObjSize(copy) > 0 ? copy : nullptr;
}

UInt16* qzTLGetUnicharStr(const QZVis* c) {
  if (!c || !c->chars || c->chars->count == 0) return nullptr;
  const UInt16 code = c->chars->chars[0].value;
  if ((c->flags & 0x200) || !c->font) {
    auto* out = static_cast<UInt16*>(vokMalloc(2 * sizeof(UInt16), "qzTLGetUnicharStr"));
    if (out) out[0] = code, out[1] = 0;
    return out;
  }
  return qzFontUnicodeTextOfCode(c->font, code, true);
}

UInt32 qzTLRecordEdit(Int32 kind, QZTextLine* line, Int32, QZVis*) {
  return qzUndoRecord(line ? line->page : nullptr, static_cast<UInt16>(kind));
}

UInt32 qzTLRecordLink(QZTextLine* line, QZTextLine*) { return qzUndoRecord(line ? line->page : nullptr, 9); }

void qzTLNoOp(QZTextLine*) {}
Int32 qzTLHookTrue(QZTextLine*) { return 1; }

Int32 qzFontCodeOrSelf(PDF::VokFont* font, UInt32 value) {
  if (!font || !font->GetSDFObj()) return static_cast<Int32>(value);
  return CodeFor(font, value);
}

QZVis* qzTLNewChar(QZPage* page, Int32 code, SDF::Obj* style, PDF::VokFont* font, float size, float x, float y) {
  if (!page || !page->object_pool) return nullptr;
  QZVis* c = qzVisCreateText(page->doc, page->object_pool, nullptr);
  if (!c) return nullptr;
  c->font_size = c->rendered_size = size;
  c->horizontal_scaling = 100;
  c->line_width = 1;  // a new graphics state's, should it be stroked
  c->font = font;
  // Upright as the page is shown: turned by the page's rotation.
  QZMatrix turn;
  qzMatrixFromRotationCode(&turn, page->rotation_code);
  c->matrix = {size * turn.a, size * turn.b, size * turn.c, size * turn.d, x, y};
  c->object_id = qzdNextObjectId();
  c->first_index = c->last_index = -1;
  Int32 stored = code;
  const bool edit = qzFontIsEditFont(font) != 0;
  if (code >= 32 || code == -1) {
    if (code >= 32 && font && !edit) {
      const Int32 mapped = qzFontCodeOrSelf(font, static_cast<UInt32>(code));
      if (mapped >= 0) stored = mapped;
    }
    if (stored == 1 || stored == 10 || stored == 13 || stored == 0xE501 || !edit) {
      qzColourInit(&c->fill);
    } else if (QZColour* f = qzStyleGetColour(page->doc, style, "Fill")) {
      c->fill = *f;
    }
    if (qzdGetGlobal() && qzdGetShowInvisibleText()) c->render_mode |= 0x10;
  } else {
    c->font = qzDocGetEditFont(page->doc);
    if ((code == 1 || code == 10) && style) c->props = qzStyleCloneForEdit(page->doc, style);
    if (qzdGetGlobal())
      if (const QZColour* invisible = qzdGetInvisibleTextColour()) c->fill = *invisible;
  }
  c->stroke = c->fill;
  c->chars = qzCharsCreate(page->object_pool, 1);
  if (!c->chars) return nullptr;
  c->chars->count = 1;
  std::memset(&c->chars->chars[0], 0, sizeof(QZCharRecord));
  c->chars->chars[0].value = c->chars->chars[0].raw = static_cast<UInt16>(stored);
  Place(c, nullptr);
  return c;
}

UInt32 qzTLSetEnd(QZTextLine* line, Int32 code) {
  if (!line) return 0;
  QZVis* last = line->count > 0 ? line->chars[line->count - 1] : nullptr;
  const bool ends = last && (qzTLIsStructural(last, 1) || qzTLIsStructural(last, 10) || qzTLIsStructural(last, 13));
  if ((code == 1 || code == 10) && ends) {
    last->chars->chars[0].value = last->chars->chars[0].raw = static_cast<UInt16>(code);
    if (code == 10 && line->page)
      if (SDF::Obj* style = qzTLParagraphEnd(line, nullptr)) last->props = qzStyleCloneForEdit(line->page->doc, style);
    line->changed = line->dirty = 1;
    return 0;
  }
  if (line->count == 0) return qzTLInsertChar(line, 0, code, nullptr, 0);
  return qzTLInsertChar(line, ends ? line->count - 1 : line->count, code, nullptr, 0);
}

UInt32 qzTLMakeDefaultLine(QZTextLine* line) {
  if (!line || line->count != 0 || !line->char_buffer || !line->page) return 0;
  QZPage* page = line->page;
  QZDoc* doc = page->doc;
  PDF::VokFont* font = qzDocFindFontForText(doc, "Times New Roman", false, false, "a", nullptr);
  SDF::Obj* style = qzStyleFindOrCreatePara(doc, nullptr, font, 12);
  QZVis* c = qzTLNewChar(page, 10, style, font, 12, line->start_x, line->start_y);
  if (!c) return vokGetError();
  vokBufferReset(line->char_buffer);
  if (const UInt32 r = vokBufferAppend(line->char_buffer, &c, sizeof c)) return r;
  line->chars = reinterpret_cast<QZVis**>(vokBufferData(line->char_buffer));
  line->count = 1;
  if (line->galley) qzGroupPrependChild(line->galley, c);
  else qzPageAppendVis(page, c);
  if (style) qzTLSetParagraphStyle(line, style);
  qzTLUpdateBounds(line);
  line->changed = line->dirty = 1;
  if (qzDocIsInteractive(doc)) return qzTLRecordEdit(3, line, 0, c);
  return 0;
}

void qzTextScale(QZVis* text, float size) {
  if (!text) return;
  float s = text->rendered_size;
  float drawn = size;
  auto* style = static_cast<SDF::Obj*>(text->props);
  if (style && qzStyleGetInt(style, "SuperScript")) {
    s /= kSuperScript;
    drawn = kSuperScript * size;
  }
  const float factor = s != 0 ? size / s : size;
  text->char_spacing *= factor;
  text->word_spacing *= factor;
  text->text_rise *= factor;
  text->rendered_size = Round2(drawn);
  text->font_size = Round2(text->font_size * factor);
  text->matrix.a *= factor;
  text->matrix.b *= factor;
  text->matrix.c *= factor;
  text->matrix.d *= factor;
}

QZDecoration* qzDecorationCopy(VOKChain* pool, const QZDecoration* d) {
  if (!d) return nullptr;
  const std::size_t size = qzDecorationSize();
  auto* c = static_cast<QZDecoration*>(pool ? vokChainAllocr(pool, size) : vokMalloc(size, "qzDecorationCopy"));
  if (c) std::memcpy(c, d, size);
  return c;
}

bool qzDecorationEqual(const QZDecoration* a, const QZDecoration* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  for (int i = 0; i < 2; ++i) {
    const QZDecorationBlock& x = a->blocks[i];
    const QZDecorationBlock& y = b->blocks[i];
    if (x.enabled != y.enabled) return false;
    if (!x.enabled) continue;
    if (x.default_second != y.default_second || x.default_first != y.default_first ||
        x.default_colour != y.default_colour)
      return false;
    if (!x.default_second && std::fabs(static_cast<double>(x.second) - y.second) >= 5e-4) return false;
    if (!x.default_first && std::fabs(static_cast<double>(x.first) - y.first) >= 5e-4) return false;
    if (!x.default_colour && qzColourDiffers(&x.colour, &y.colour)) return false;
  }
  return true;
}

}  // namespace zel
