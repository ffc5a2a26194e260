// The engine's colour record: its initial value, creation from a chain and
// the comparison that decides whether two colours are the same (components
// within 5e-4; names and identities for the pattern and colorant kinds).
#pragma once

#include "Common/BasicTypes.h"
#include "global/VokBuffer.h"

namespace zel {

class ColorPt;
namespace PDF {
class ColorSpace;
}

// Source components kept per colour. Every object and each of the 256
// saved states holds two colours, so the room is kept small: eight covers
// the device, calibrated, Lab, ICC and indexed spaces and DeviceN with up
// to eight colorants; a colour with more keeps none (count 0).
inline constexpr Byte kQZColourSourceMax = 8;

struct QZColour {
  Byte kind;   // 1 initial colour, 2 RGB; others set by the page reader
  Byte count;  // components in use
  float components[13];
  UInt64 ident_a;
  void* space;
  UInt64 ident_b;
  const char* name;  // colorant or pattern name
  // Set by the page reader: the device flag with the device family (0
  // gray, 1 RGB, 2 CMYK) for the device spaces, and the components of the
  // colour in its own space (`space` holds that space for the others).
  Byte device;
  Int32 device_family;
  Byte source_count;
  double source[kQZColourSourceMax];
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
// A colour of the library in its colour space: a pattern space gives kind
// 14 and nothing else; any other gives its RGB value (kind 2, three
// components), the device flag and family or the source space, and the
// source components.
void qzColorFromLibrary(QZColour* c, const PDF::ColorSpace& space, const ColorPt& colour);
// 0 when the colours count as the same, 1 otherwise.
int qzColourDiffers(const QZColour* a, const QZColour* b);

}  // namespace zel
