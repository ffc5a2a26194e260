// One positioned glyph of a shaped or laid-out run.
#pragma once

#include "Common/BasicTypes.h"

namespace zel::FontSupport {

struct ShapedGlyph {
  // Position in output units (26.6 pixels for the face's own runs), origin
  // included; y grows downwards.
  Int32 x = 0;
  Int32 y = 0;
  // The glyph id; -1 for a placeholder that carries an extra character of a cluster.
  Int32 glyph = 0;
  Int32 advance = 0;
  // The character the record stands for; 0 when none is left for it.
  Int32 unicode = 0;
  // For a cluster's first glyph its length in bytes (or, when groups are
  // counted, its record count); 0 otherwise.
  Int32 count = 0;
};

}  // namespace zel::FontSupport
