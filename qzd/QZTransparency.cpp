// ExtGState snapshots of visual objects and the resolution of their alpha
// and blend mode from them.
#include <cmath>
#include <cstring>

#include "SDF/Obj.h"
#include "global/VokError.h"
#include "qzd/QZBridge.h"
#include "qzd/QZPage.h"
#include "qzd/QZText.h"

namespace zel {
namespace {

// The alpha under the key as a number; false when absent.
bool ReadAlpha(SDF::Obj* dict, const char* key, float* out) {
  SDF::Obj* v = qzObjFind(dict, key);
  // An entry that is not a number counts as absent, and the output is then left untouched.
  if (!v || !v->IsNumber()) return false;
  *out = static_cast<float>(v->GetNumber());
  return true;
}

void FillOff(QZVis* v) {
  if (v->kind == kQZVisText) {
    // Indexed by the low three bits, the text render mode: filling 0 becomes invisible 3, fill and
    // stroke 2 becomes stroke 1, and 4 to 7 change likewise while still adding to the clip. The
    // upper four bits are kept.
    static const Byte kNoFill[8] = {3, 1, 1, 3, 7, 5, 5, 7};
    v->render_mode = static_cast<Byte>((v->render_mode & 0xF0) | kNoFill[v->render_mode & 7]);
  } else if (v->kind == kQZVisPath) {
    // Paints 1 and 3 fill and stroke, 5 and 6 only fill, and 15 only strokes. Dropping both parts
    // ends at 0 in either order: 1 to 15 to 0 here first, or 1 to 5 to 0 with the stroke first.
    switch (v->paint) {
      case 1: case 3:
        v->paint = 15;
        break;
      case 5: case 6:
        v->paint = 0;
        break;
      default:
        break;
    }
  }
}

void StrokeOff(QZVis* v) {
  if (v->kind == kQZVisText) {
    static const Byte kNoStroke[8] = {0, 3, 0, 3, 4, 7, 4, 7};
    v->render_mode = static_cast<Byte>((v->render_mode & 0xF0) | kNoStroke[v->render_mode & 7]);
  } else if (v->kind == kQZVisPath) {
    switch (v->paint) {
      case 1:
        v->paint = 5;
        break;
      case 3:
        v->paint = 6;
        break;
      case 15:
        v->paint = 0;
        break;
      default:
        break;
    }
  }
}

bool IsGroupOf(const QZVis* v, Byte subkind) {
  return (v->kind == kQZVisGroup || v->kind == kQZVisFormStart) && v->subkind == subkind;
}

void ReadBlendMode(QZVis* v, SDF::Obj* dict) {
  SDF::Obj* bm = qzObjFind(dict, "BM");
  // The entry may be an array of names; its first element alone is considered.
  if (bm && bm->IsArray() && bm->Size() > 0) bm = bm->GetAt(0) ? bm->GetAt(0)->Resolve() : nullptr;
  const Int32 code = bm && bm->IsName() ? qzBlendModeCode(bm->GetName()) : -1;
  if (code < 0) qzTrace("Unimplemeted blend mode: %s\n", bm && bm->IsName() ? bm->GetName() : "");
  // An unknown or unreadable mode is traced and then treated as Normal.
  v->blend_mode = static_cast<Byte>(code < 0 ? 0 : code);
}

}  // namespace

// Names must match exactly, case included. An unknown name gives -1, since 0 is already the code
// of Normal.
Int32 qzBlendModeCode(const char* name) {
  struct Mode {
    const char* name;
    Int32 code;
  };
  // ColorBurn takes 9, a code nothing else uses.
  static const Mode kModes[] = {
      {"Normal", 0},     {"Compatible", 0}, {"Multiply", 1},   {"Darken", 2},     {"Screen", 3},
      {"Lighten", 4},    {"Overlay", 5},    {"SoftLight", 6},  {"HardLight", 7},  {"ColorDodge", 8},
      {"ColorBurn", 9},  {"Color", 11},     {"Hue", 12},       {"Saturation", 13}, {"Luminosity", 14},
  };
  if (!name) return -1;
  for (const Mode& m : kModes)
    if (std::strcmp(m.name, name) == 0) return m.code;
  return -1;
}

UInt32 qzGStateAppendExtGState(QZPage* page, SDF::Obj* ext_gstate) {
  if (!page || !ext_gstate) return 0;
  QZGState& gs = page->gstate;
  // The top is the index of the last entry, -1 when the stack is empty. A top of 254 still allows
  // a push into slot 255; a top of 255 is refused and the stack stays as it was.
  if (gs.ext_gstate_top + 1 >= 256) {
    VOK_SET_ERROR(kVokErrRange, "ExtGStack Overflow");
    return vokGetError();
  }
  gs.ext_gstates[++gs.ext_gstate_top] = ext_gstate;
  return 0;
}

UInt32 qzGStateSnapshotExtGStates(QZPage* page, QZVis* v) {
  if (!page || !v) return 0;
  const QZGState& gs = page->gstate;
  v->gstate_word = gs.snapshot_word;
  if (gs.ext_gstate_top < 0) {
    // Null with -1 marks an object made under no ExtGState; the resolution then leaves its alpha
    // at 1.
    v->ext_gstates = nullptr;
    v->ext_gstate_top = -1;
    return 0;
  }
  const Int32 top = gs.ext_gstate_top;
  // Objects made under an unchanged stack share one array, so a snapshot must not be altered
  // through a single object. The comparison covers the pointers, not the dictionaries' contents; a
  // top of 2 compares three of them.
  if (page->parse && page->parse->snapshot_cache && page->parse->snapshot_top == top &&
      std::memcmp(page->parse->snapshot_cache, gs.ext_gstates, sizeof(SDF::Obj*) * static_cast<size_t>(top + 1)) == 0) {
    v->ext_gstates = page->parse->snapshot_cache;
    v->ext_gstate_top = static_cast<Int16>(top);
    return 0;
  }
  if (top >= 256) {
    VOK_SET_ERROR(kVokErrRange, "ExtGStack Overflow");
    return vokGetError();
  }
  // The copy belongs to the page's object pool and must not be freed on its own.
  auto** copy = static_cast<SDF::Obj**>(vokChainAllocr(page->object_pool, sizeof(SDF::Obj*) * (top + 1)));
  if (!copy) return vokGetError();
  std::memcpy(copy, gs.ext_gstates, sizeof(SDF::Obj*) * static_cast<size_t>(top + 1));
  v->ext_gstates = copy;
  v->ext_gstate_top = static_cast<Int16>(top);
  if (page->parse) {
    page->parse->snapshot_cache = copy;
    page->parse->snapshot_top = top;
  }
  return 0;
}

// Besides returning the alpha it stores it in the object, and may change the blend mode, render
// mode or paint, so it is more than a query.
float qzVisResolveTransparency(QZVis* v) {
  if (!v) return 1.0f;
  // A fixed alpha is final: the snapshot is not looked at and nothing in the object changes.
  if (v->transparency_fixed) return v->alpha;
  float result = 1.0f;
  if (v->ext_gstates && v->ext_gstate_top >= 0) {
    float fill_alpha = -1, stroke_alpha = -1;
    bool blend_found = false;
    const bool paintable = v->kind == kQZVisText || v->kind == kQZVisPath;
    // The search runs from the newest state to the oldest and stops at the first that supplies an
    // alpha this object uses. A state holding only "ca" is passed over for a path that only
    // strokes.
    for (Int32 i = v->ext_gstate_top; i >= 0; --i) {
      SDF::Obj* dict = v->ext_gstates[i];
      bool supplied = false;
      const bool fills = (qzVisFills(v) && !IsGroupOf(v, kQZGroupClip)) || v->kind == kQZVisImage ||
                         v->kind == kQZVisInlineImage || IsGroupOf(v, kQZGroupForm);
      float a;
      if (fills && ReadAlpha(dict, "ca", &a)) {
        supplied = true;
        fill_alpha = a;
        // Text or a path with fill alpha 0 stops filling instead, so text of mode 0 becomes mode 3
        // with the fill alpha set to 1. Images and groups have no such switch and keep the 0.
        if (a == 0 && paintable) {
          FillOff(v);
          fill_alpha = 1.0f;
        }
      }
      if (qzVisStrokes(v) && !IsGroupOf(v, kQZGroupClip) && ReadAlpha(dict, "CA", &a)) {
        supplied = true;
        stroke_alpha = a;
        if (a == 0 && paintable) {
          StrokeOff(v);
          stroke_alpha = 1.0f;
        }
      }
      if (supplied) {
        // When one state gives both, the larger counts: 0.3 for the fill and 0.8 for the stroke
        // give 0.8. The -1 start values mark an alpha not supplied.
        result = fill_alpha >= 0 && stroke_alpha >= 0 ? std::fmax(fill_alpha, stroke_alpha)
                                                     : (fill_alpha >= 0 ? fill_alpha : stroke_alpha);
        if (!blend_found && qzObjFind(dict, "BM")) ReadBlendMode(v, dict);
        break;
      }
      // The blend mode may come from a newer state than the alpha. Once found it is kept, and the
      // search goes on for the alpha alone.
      if (!blend_found && qzObjFind(dict, "BM")) {
        ReadBlendMode(v, dict);
        blend_found = true;
      }
    }
  }
  v->alpha = result;
  return result;
}

bool qzVisAlphaDiffers(const QZVis* a, const QZVis* b) {
  // A missing object counts as opaque. The stored alphas are compared, so both objects need to
  // have been resolved before.
  const float x = a ? a->alpha : 1.0f, y = b ? b->alpha : 1.0f;
  return std::fabs(static_cast<double>(x) - y) >= kQZTolerance;
}

}  // namespace zel
