// The engine's colour record: its initial value, creation from a chain and
// the comparison that decides whether two colours are the same (components
// within 5e-4; names and identities for the pattern and colorant kinds).
#pragma once

#include "Common/BasicTypes.h"
#include "global/VokBuffer.h"

namespace zel {

struct QZColour {
  Byte kind;   // 1 initial colour, 2 RGB; others set by the page reader
  Byte count;  // components in use
  float components[13];
  UInt64 ident_a;
  void* space;
  UInt64 ident_b;
  const char* name;  // colorant or pattern name
};

inline constexpr Byte kQZColourInitial = 1;
inline constexpr Byte kQZColourRGB = 2;
// Kinds of colours read from style arrays of one and four numbers.
inline constexpr Byte kQZColourGray = 3;
inline constexpr Byte kQZColourCMYK = 4;

void qzColourInit(QZColour* c);
// The same; also clears the colour space and the identity before it.
void qzColourInitAll(QZColour* c);
QZColour* qzColourCreate(VOKChain* chain, const QZColour* source);
// 0 when the colours count as the same, 1 otherwise.
int qzColourDiffers(const QZColour* a, const QZColour* b);

}  // namespace zel
