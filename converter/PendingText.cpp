// Stand-in for the text writer until it lands: text objects are skipped.
#include "converter/ElementWriters.h"

namespace zel {
namespace dravik {

void ConvertTextObject(ConverterState&, PDF::Element&) {}

}  // namespace dravik
}  // namespace zel
