// Shared text colours and copy-fit settings.
#include "qzd/QZTextColour.h"

#include <cstdlib>
#include <cstring>

#include "SDF/Obj.h"
#include "global/VokBuffer.h"
#include "global/VokError.h"
#include "qzd/QZBridge.h"
#include "qzd/QZColour.h"
#include "qzd/QZPage.h"
#include "qzd/QZStyle.h"

namespace zel {
namespace {

// vokBufferAppendPointer gives every pointer an 8-byte slot, also where
// pointers are 4 bytes wide.
constexpr UInt64 kPointerSlot = 8;

// Copies only the pointer's own bytes from the start of slot i, so i must be below Count(table).
// The colour stays owned by the table.
QZColour* ColourAt(const VOKBuffer* table, UInt64 i) {
  QZColour* c;
  std::memcpy(&c, vokBufferData(table) + i * kPointerSlot, sizeof c);
  return c;
}

// A table not yet created counts as empty; a buffer of 24 bytes holds 3 colours.
UInt64 Count(const VOKBuffer* table) { return table ? vokBufferLength(table) / kPointerSlot : 0; }

// Integer settings count only when the style itself holds an integer.
bool IsOwnInt(SDF::Obj* style, const char* key) {
  return qzObjGetTyped(style, key, 5) && qzObjGetType(qzObjFind(style, key)) == 5;
}

}  // namespace

UInt32 qzTextColourSet(QZTextColour* ref, QZDoc* doc, const QZColour* colour) {
  if (!ref || !doc || !colour) return 0;
  ref->doc = doc;
  ref->priv = nullptr;
  // The first table entry that does not differ is taken, so the text gets that entry's exact
  // values rather than those passed in.
  for (UInt64 i = 0; i < Count(doc->colour_table); ++i)
    if (!qzColourDiffers(ColourAt(doc->colour_table, i), colour)) {
      ref->shared = ColourAt(doc->colour_table, i);
      return 0;
    }
  // The table is created with the first colour. If a step from here on fails, ref->shared keeps
  // its earlier pointer.
  if (!doc->colour_table) doc->colour_table = vokBufferCreate();
  if (!doc->colour_table) return vokGetError();
  auto* copy = static_cast<QZColour*>(vokMalloc(sizeof(QZColour), "qzTextColourSet"));
  if (!copy) return vokGetError();
  *copy = *colour;
  // A copy that was not appended is unknown to qzDocFreeColourTable, so it has to be freed here.
  if (const UInt32 r = vokBufferAppendPointer(doc->colour_table, copy)) {
    std::free(copy);
    return r;
  }
  ref->shared = copy;
  return 0;
}

// The private colour wins over the shared one; the result is null when neither is set.
const QZColour* qzTextColourGet(const QZTextColour* ref) {
  if (!ref) return nullptr;
  return ref->priv ? ref->priv : ref->shared;
}

QZColour* qzTextColourMakePrivate(QZTextColour* ref) {
  if (!ref) return nullptr;
  if (ref->priv) return ref->priv;
  // A separate colour is needed because other references may point at the same table entry, and
  // changing it in place would recolour them too.
  QZColour* c = qzColourCreate(ref->doc ? ref->doc->object_pool : nullptr, ref->shared);
  if (!c) return nullptr;
  if (ref->shared) *c = *ref->shared;
  ref->priv = c;
  return c;
}

// Frees the colours themselves, then the buffer of pointers. References keep their shared
// pointers, so those must not be read afterwards. Clearing the table pointer makes a second call
// do nothing and lets qzTextColourSet start a new table.
void qzDocFreeColourTable(QZDoc* doc) {
  if (!doc || !doc->colour_table) return;
  for (UInt64 i = 0; i < Count(doc->colour_table); ++i) std::free(ColourAt(doc->colour_table, i));
  vokBufferFree(doc->colour_table);
  doc->colour_table = nullptr;
}

UInt32 qzDocColourCount(const QZDoc* doc) { return doc ? static_cast<UInt32>(Count(doc->colour_table)) : 0; }

void qzCopyFitInit(QZCopyFit* f) {
  if (!f) return;
  // Settings not assigned below stay zero, among them do_shrink and do_stretch, so fitting is off
  // by default.
  std::memset(f, 0, sizeof *f);
  f->only_fit_if_overset = 1;
  f->alignment = 84;
  f->do_leading = 1;
  f->do_word_space = 1;
  f->do_char_space = 1;
  f->max_para_space = 10.0f;
  // These limits last through qzCopyFitRead only when shrinking or stretching is on and the style
  // lacks the key.
  f->min_font_size = 0.7f;
  f->max_font_size = 5.0f;
  f->min_leading = 0.8f;
  f->max_leading = 1.5f;
  f->max_word_space = 200;
  f->min_char_space = -35;
  f->max_char_space = 50;
}

// Absent keys leave the settings as they were, so qzCopyFitInit has to run first.
void qzCopyFitRead(QZCopyFit* f, SDF::Obj* style) {
  if (!f || !style) return;
  auto own_int = [&](const char* key, Int32* out) {
    if (IsOwnInt(style, key)) *out = qzStyleGetInt(style, key);
  };
  auto own_any_float = [&](const char* key, float* out) {
    // Unlike the integer settings, a float is read whatever type the key's value has.
    if (qzObjFind(style, key)) *out = qzStyleGetFloat(style, key);
  };
  own_int("DoStretch", &f->do_stretch);
  own_int("StretchFonts", &f->stretch_fonts);
  own_int("StretchLeading", &f->stretch_leading);
  own_int("DoShrink", &f->do_shrink);
  own_int("ShrinkFonts", &f->shrink_fonts);
  own_int("ShrinkLeading", &f->shrink_leading);
  own_int("OnlyFitIfOverSet", &f->only_fit_if_overset);
  own_int("Alignment", &f->alignment);
  own_int("DoFontSize", &f->do_font_size);
  own_int("DoParaSpace", &f->do_para_space);
  own_any_float("MinParaSpace", &f->min_para_space);
  own_any_float("MaxParaSpace", &f->max_para_space);
  own_int("DoLeading", &f->do_leading);
  own_int("DoCharSpace", &f->do_char_space);
  own_int("DoWordSpace", &f->do_word_space);
  if (qzObjFind(style, "fitting")) f->fitting = qzStyleGetInt(style, "fitting");
  // The limits: read when present, else fixed values unless fitting is on.
  auto limit_int = [&](const char* key, Int32* out, Int32 fixed) {
    if (IsOwnInt(style, key)) *out = qzStyleGetInt(style, key);
    else if (!f->do_shrink && !f->do_stretch) *out = fixed;
  };
  auto limit_float = [&](const char* key, float* out, float fixed) {
    if (qzObjFind(style, key)) *out = qzStyleGetFloat(style, key);
    else if (!f->do_shrink && !f->do_stretch) *out = fixed;
  };
  // The limits must follow DoShrink and DoStretch, which decide their fallback. After
  // qzCopyFitInit, a style without MaxCharSpace changes max_char_space from 50 to 85, but with
  // DoShrink 1 it stays 50.
  limit_int("MinCharSpace", &f->min_char_space, -35);
  limit_int("MaxCharSpace", &f->max_char_space, 85);
  limit_int("MinWordSpace", &f->min_word_space, -50);
  limit_int("MaxWordSpace", &f->max_word_space, 200);
  limit_float("MinLeading", &f->min_leading, 0.75f);
  limit_float("MaxLeading", &f->max_leading, 2.0f);
  limit_float("MinFontSize", &f->min_font_size, -3.0f);
  limit_float("MaxFontSize", &f->max_font_size, 3.0f);
}

Int32 qzCopyFitModeOfStyle(SDF::Obj* style) {
  QZCopyFit f;
  qzCopyFitInit(&f);
  // A null style is not read, so the zeros from qzCopyFitInit give mode 0.
  qzCopyFitRead(&f, style);
  return f.do_shrink || f.do_stretch ? 3 : 0;
}

}  // namespace zel
