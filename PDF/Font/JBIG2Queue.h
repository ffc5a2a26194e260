// Deferred JBIG2 compression of bilevel images, run first when created
// fonts are finalised before a save. Images created with JBIG2 asked for
// are stored Flate-compressed and queued in their document; here they are
// encoded in batches of the document's share count (at least 1) that share
// one symbol dictionary, written once per batch as a JBIG2Globals stream,
// with the document's matching threshold held to 0.4-0.9. Each JBIG2
// stream takes the place of its queued image under its object number,
// unless a shorter alternative encoding was recorded for it.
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
