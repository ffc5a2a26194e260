/*
 * Fills colour records, converts the library's colours into them and decides whether two records
 * count as the same. A conversion resets the record first, so nothing of an earlier colour
 * survives, and then stores the RGB value beside the components the colour had in its own space.
 * The comparison reads kind, count and components, plus the name and identities for kinds 9 and
 * 10; the stored source components play no part in it.
 */
#include "qzd/QZColour.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/ColorPt.h"
#include "PDF/ColorSpace.h"

namespace zel {

void qzColourInit(QZColour* c) {
  if (!c) return;
  std::memset(c, 0, sizeof *c);
  c->kind = kQZColourInitial;
  c->count = 1;
}

void qzColourInitAll(QZColour* c) {
  qzColourInit(c);
  if (!c) return;
  c->ident_a = 0;
  c->space = nullptr;
}

QZColour* qzColourCreate(VOKChain* chain, const QZColour* source) {
  QZColour* c = static_cast<QZColour*>(vokChainAllocr(chain, sizeof(QZColour)));
  if (!c) return nullptr;
  qzColourInit(c);
  if (source) c->space = source->space;
  return c;
}

void qzColorFromLibrary(QZColour* c, const PDF::ColorSpace& space, const ColorPt& colour) {
  if (!c) return;
  qzColourInitAll(c);
  const PDF::ColorSpace::Type type = space.GetType();
  if (type == PDF::ColorSpace::e_pattern) {
    c->kind = 14;
    return;
  }
  ColorPt rgb;
  space.Convert2RGB(colour, rgb);
  c->kind = kQZColourRGB;
  c->count = 3;
  for (Int32 i = 0; i < 3; ++i) c->components[i] = static_cast<float>(rgb.Get(i));
  // This relies on the device spaces coming first in the library's enumeration, so that the type's
  // number also serves as the device family.
  if (type <= PDF::ColorSpace::e_device_cmyk) {
    c->device = 1;
    c->device_family = static_cast<Int32>(type);
    c->space = nullptr;
  } else {
    c->device = 0;
    c->space = space.GetSDFObj();
  }
  // As many components as the space has, within what the colour holds;
  // none when they do not fit the record.
  const Int32 held = colour.UsesHeap() ? colour.GetHeapCount() : 4;
  Int32 n = std::min(space.GetComponentNum(), held);
  // A 10-component colour held on the heap leaves 0 here, while a CMYK one keeps its 4.
  if (n < 0 || n > kQZColourSourceMax) n = 0;
  c->source_count = static_cast<Byte>(n);
  for (Int32 i = 0; i < n; ++i) c->source[i] = colour.Get(i);
}

namespace {

bool ComponentsDiffer(const QZColour* a, const QZColour* b) {
  const int n = a->count < 13 ? a->count : 13;
  // The negated less-than makes a NaN component count as different.
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(static_cast<double>(a->components[i]) - static_cast<double>(b->components[i])) < 0.0005))
      return true;
  return false;
}

}  // namespace

int qzColourDiffers(const QZColour* a, const QZColour* b) {
  if (a == b) return 0;
  if (!a || !b) return 1;
  if (a->kind != b->kind || a->count != b->count) return 1;
  if (a->kind >= 1 && a->kind <= 8) return ComponentsDiffer(a, b) ? 1 : 0;
  if (a->kind == 9 || a->kind == 10) {
    if (ComponentsDiffer(a, b)) return 1;
    if ((a->name == nullptr) != (b->name == nullptr)) return 1;
    if (a->name && std::strcmp(a->name, b->name) != 0) return 1;
    if (a->ident_b != b->ident_b || a->ident_a != b->ident_a) return 1;
    return 0;
  }
  return 0;
}

}  // namespace zel
