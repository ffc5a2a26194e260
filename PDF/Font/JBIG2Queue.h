// Deferred JBIG2 compression of bilevel images, run first when created
// fonts are finalised before a save. Images created with JBIG2 asked for
// are stored Flate-compressed and queued in their document; here each one
// is encoded as a lossless generic region and takes the place of the queued
// object under its object number. The encoder uses no symbol dictionary, so
// no JBIG2Globals stream is written and the recorded threshold and page
// sharing change nothing.
#pragma once

namespace zel {
namespace SDF {
class SDFDoc;
}
namespace PDF {
namespace Fnt {

// Encodes and replaces every image queued for JBIG2 in `doc`, then empties
// the queue; nothing when it is empty. Errors propagate and leave the
// queue as it was.
void CompressQueuedJBIG2Images(SDF::SDFDoc& doc);

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
