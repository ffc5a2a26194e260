// The writers that the SVG content writer hands page content to. Each
// writes SVG text through the converter state's writer; failures are
// thrown to the page writer unless a writer says it reports them itself.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"

namespace zel {
class ColorPt;
namespace Filters {
class FilterWriter;
}
namespace SDF {
class Obj;
}
namespace PDF {
class ColorSpace;
class Element;
class GState;
class Shading;
}  // namespace PDF
namespace dravik {

class ConverterState;

// Paths: the `d` attribute alone, and a whole path element (or its clip).
// Data longer than kMaxXmlValueBytes goes into several attributes, cut
// where a subpath starts when it can (a subpath cut in its middle goes on
// from its current point); `between` ends one element and starts the tag
// of the next.
void WritePathData(ConverterState& state, PDF::Element& path, const std::function<void()>& between);
void WritePath(ConverterState& state, PDF::Element& path, bool in_pattern_cell, const ColorPt* uncolored_color);

// Patterns and shadings.
void WritePattern(ConverterState& state, PDF::GState& gs, bool fill, Int32 pattern_number,
                  const Common::Matrix2D* extra_matrix, const ColorPt* uncolored_color,
                  const Common::Matrix2D* element_matrix);
void WriteShading(ConverterState& state, PDF::Shading& shading, Int32 pattern_number,
                  const Common::Matrix2D* gradient_matrix, const Common::Matrix2D* page_transform);

// The page's definitions and style section (fonts and the class rules of
// the fill, stroke and text class maps), written into the emptied style
// buffer.
void WriteStyleSection(ConverterState& state);

// Images: reports its own failures through the state.
void WriteImageElement(ConverterState& state, PDF::Element& image);
std::string ColorToCss(ConverterState& state, PDF::ColorSpace& cs, const ColorPt& color, bool fill_pattern_valid);

// The heads of SVG files (pages and font files): the SVG 1.1 document type
// line, and the namespace declarations and white-space mode that end the
// start tag of the root element.
void WriteSvgDoctype(Filters::FilterWriter& w);
void WriteSvgRootNamespaces(Filters::FilterWriter& w);

}  // namespace dravik
}  // namespace zel
