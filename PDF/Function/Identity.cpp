#include "PDF/Function/Identity.h"

namespace zel {
namespace PDF {
namespace Funct {

Identity::Identity(SDF::Obj* name) : FunctionImpl(name) {
  // No Domain and no Range: nothing is clipped.
  m_input_sz = 1;
  m_output_sz = 1;
}

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
