#include "qzd/QZColour.h"

#include <cmath>
#include <cstring>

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

namespace {

bool ComponentsDiffer(const QZColour* a, const QZColour* b) {
  const int n = a->count < 13 ? a->count : 13;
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
