// Stand-ins for the image writer until it lands: images are skipped.
#include "converter/ElementWriters.h"

namespace zel {
namespace dravik {

void WriteImageElement(ConverterState&, PDF::Element&) {}
std::string ColorToCss(ConverterState&, PDF::ColorSpace&, const ColorPt&, bool) { return "none"; }

}  // namespace dravik
}  // namespace zel
