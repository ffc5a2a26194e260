// The JPEG thumbnail of a page beside its SVG file: <prefix><suffix>_thumb.jpg
// in the output folder, drawn through the converter state's PDFDraw with
// the longer side of `size` pixels (or size x size), and recorded in the
// state's thumbnail table for the XML wrapper.
#pragma once

#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {
class Page;
class PDFDraw;
}
namespace dravik {

class ConverterState;

// The pixel size of a page of width x height points as shown: each side is
// truncated to whole points, the longer one gets `size` pixels and the
// shorter one its share rounded up; with `keep_proportions` off both are
// `size`. False (sizes 0) when a side would get no pixel.
bool ThumbnailSize(double width_pt, double height_pt, Int32 size, bool keep_proportions, Int32& width,
                   Int32& height);

// Sets a draw up as the thumbnail writer draws: `width` x `height` pixels,
// images reduced on the drawing thread alone (for pages this small the
// worker hand-over costs more than it saves), small glyphs filled from
// cells kept scan-converted (text at thumbnail sizes repeats the same few
// glyph shapes; a glyph lands within 1/8 pixel of its place).
void PrepareThumbnailDraw(PDF::PDFDraw& draw, Int32 width, Int32 height);

// The page a thumbnail draws for `page`: a flattened page whose background
// strips have reduced copies (the state's table) is drawn from those, through
// a page dictionary of the same entries made once per page; other pages are
// drawn as they are.
PDF::Page ReducedBackgroundPage(ConverterState& state, const PDF::Page& page);

// Writes and records the thumbnail; returns the path written, or "" after a
// failure reported through the state's message function ("Error: " and the
// reason), with nothing recorded.
std::string WriteThumbnail(ConverterState& state, const PDF::Page& page, const std::string& suffix, Int32 size,
                           bool keep_proportions);

}  // namespace dravik
}  // namespace zel
