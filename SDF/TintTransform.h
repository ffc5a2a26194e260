// The PostScript calculator function that maps the tints of a DeviceN
// colour space to CMYK: each colorant with a known colour adds its CMYK
// equivalent, scaled by its tint, to four running sums.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class Indirect;
class SDFDoc;

struct TintFunctionRecord {
  // The program text written by CreateTintTransformFunction.
  std::string m_text;
  // Per colorant: null, or three doubles L, a, b.
  std::vector<const double*> m_colorants;
  // The CMYK equivalent of the colorant being written.
  double m_cmyk[4] = {0, 0, 0, 0};
  // From (L / 100, (a + 128) / 256, (b + 128) / 256) to CMYK; may be empty.
  std::function<void(const double lab[3], double cmyk[4])> m_lab_to_cmyk;
  // The operand stack depth of the program; the caller sets it to the
  // number of input tints.
  Int32 m_depth = 0;
};

// A new indirect stream holding the function (FunctionType 4, Domain of N
// pairs 0 1, Range of four pairs 0 1).
Indirect* CreateTintTransformFunction(SDFDoc& doc, TintFunctionRecord& rec);

}  // namespace SDF
}  // namespace zel
