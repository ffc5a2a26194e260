// Private to the JPEG 2000 filters: the box structure of a JPEG 2000 file
// as far as the composited form needs it to find the picture to show.
// - A JP2 or JPX file: its code streams, its compositing layers (each with
//   its code stream, colour description and opacity channel) and the
//   first frame of its composition.
// - A Motion JPEG 2000 file: the first sample of its first video track
//   whose sample description the decoder accepts, shown as one layer.
// Every length and offset is checked against the data; the structure
// refers into the caller's bytes, which must outlive it.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {
namespace jpx {

// A colour description: an enumerated space (codes of jpx::ColourSpace
// and the others of the JP2 family), or an ICC profile.
struct ColourSpec {
  Int32 method = 0;          // 0 none, 1 enumerated, 2 or 3 ICC profile
  UInt32 enumerated = 0;     // the enumerated space's code
  const Byte* icc = nullptr;  // the profile, for methods 2 and 3
  UInt64 icc_size = 0;
  // CIELab parameters: ranges and offsets of L, a, b and the illuminant;
  // `lab_given` when the box carried them.
  bool lab_given = false;
  UInt32 lab[7] = {0, 0, 0, 0, 0, 0, 0};
};

// Enumerated spaces beyond the ones the header reader names.
enum : UInt32 {
  kEnumCIELab = 14,
  kEnumESRGB = 20,
  kEnumROMMRGB = 21,
  kEnumESYCC = 24,
};

struct ByteSpan {
  UInt64 offset = 0;
  UInt64 size = 0;  // 0: not a contiguous code stream (a fragment table)
};

// One channel definition: the component, its kind (0 colour, 1 opacity,
// 2 premultiplied opacity) and its association (0 the whole image, k the
// k-th colour).
struct ChannelDef {
  UInt16 component = 0, kind = 0, association = 0;
};

struct Layer {
  Int32 codestream = 0;  // index into FileLayout::codestreams
  ColourSpec colour;
  std::vector<ChannelDef> channels;
  // From an opacity box: 0 none, 1 the last component is opacity, 2 it is
  // premultiplied opacity.
  Int32 opacity = 0;
};

// Where the first frame draws one layer: the crop of the layer, its size
// on the canvas (0: the crop's size) and its position.
struct Placement {
  UInt32 x = 0, y = 0, width = 0, height = 0;
  bool cropped = false;
  UInt32 crop_x = 0, crop_y = 0, crop_width = 0, crop_height = 0;
};

struct FileLayout {
  enum Kind { kBare, kJP2, kJPX, kMJ2 } kind = kBare;
  std::vector<ByteSpan> codestreams;
  // The layers to draw: layer 0 alone, or the layers of the first frame.
  std::vector<Layer> layers;
  // Set with a composition: the canvas and one placement per layer.
  bool composed = false;
  UInt32 canvas_width = 0, canvas_height = 0;
  std::vector<Placement> placements;
  // The JP2 header's own palette (applied by the decoder of plain JP2
  // files only).
  bool has_palette = false;
};

// Reads the structure of `data`. False when the data is neither a bare
// code stream nor a JP2-family file with a code stream to show.
bool ReadLayout(const Byte* data, UInt64 size, FileLayout& out);

// The first usable colour description among the colour boxes in
// [body, body + n) (a header or colour group box's contents).
ColourSpec ReadColourGroup(const Byte* body, UInt64 n);

}  // namespace jpx
}  // namespace Filters
}  // namespace zel
