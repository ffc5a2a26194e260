// Deferred JBIG2 compression of bilevel images, run first when created
// fonts are finalised before a save. Images asked for with JBIG2
// compression would wait in their document and be encoded together here,
// sharing one symbol dictionary. This library has no JBIG2 encoder and its
// image creation queues nothing, so the queue is always empty and the step
// leaves the document unchanged; it is kept so that the save sequence has
// its place.
#pragma once

namespace zel {
namespace SDF {
class SDFDoc;
}
namespace PDF {
namespace Fnt {

// Encodes every image queued for JBIG2 in `doc` (none: see above).
void CompressQueuedJBIG2Images(SDF::SDFDoc& doc);

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
