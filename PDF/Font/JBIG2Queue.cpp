#include "PDF/Font/JBIG2Queue.h"

namespace zel {
namespace PDF {
namespace Fnt {

void CompressQueuedJBIG2Images(SDF::SDFDoc&) {
  // Nothing is ever queued: images are stored with the filters they were
  // created with.
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
