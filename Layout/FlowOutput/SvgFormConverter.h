// SVG pictures of flow documents as form XObjects. The SVG is drawn by
// librsvg onto a one-page cairo PDF, whose page is then imported into the
// target document as a form scaled to the unit square, so that it is placed
// like an image. The SVG is read from its bytes alone: there is no base
// file, so relative and file references resolve to nothing, and librsvg's
// size and nesting limits stay on. Text finds its fonts through a private
// fontconfig configuration made once per process.
#pragma once

#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

struct SvgFormResult {
  // The form XObject (owned by the target document), or null.
  SDF::Obj* form = nullptr;
  // The picture's own size in points (CSS pixels at 72 per inch), the
  // form's box before the scaling to the unit square.
  double width = 0, height = 0;
  // Why no form was made: unreadable SVG, no usable size, or a failed
  // conversion.
  std::string error;
};

// Never throws: bad SVG and failed conversions leave the form null.
SvgFormResult ConvertSvgToForm(SDF::SDFDoc& target, const Byte* data, UInt32 size);

}  // namespace PDF
}  // namespace zel
