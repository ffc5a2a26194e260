/*
 * Replaces queued bilevel images by JBIG2 streams, one batch at a time. For each batch, AddImage
 * feeds the decoded pictures to a fresh encoder, the encoder then gives the symbol dictionary, and
 * PageStream wraps each coded page with a reference to it. Each result is swapped into the image's
 * object number, so existing references stay valid. The order is fixed: the dictionary is asked
 * for after the batch's last picture is added and before its pages are produced.
 */
#include "PDF/Font/JBIG2Queue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/JBIG2SymbolEncode.h"
#include "SDF/DocJBIG2State.h"
#include "SDF/Name.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {
constexpr const char* kSource = "PDF/Font/JBIG2Queue";
// The range of the symbol-matching threshold: below 0.4 unlike shapes
// would merge, above 0.9 hardly any near-repeats would.
constexpr float kMinThreshold = 0.4f;
constexpr float kMaxThreshold = 0.9f;

// Answers 0 for a missing, non-numeric, non-positive or too large entry, which the caller takes as
// unusable. Fractions are cut, so 12.7 gives 12.
Int64 Dimension(SDF::Obj* dict, const char* key) {
  SDF::Obj* v = dict->FindObj(key);
  if (!v || !v->IsNumber()) return 0;
  const double d = std::trunc(v->GetNumber());
  return d > 0 && d < 2147483648.0 ? static_cast<Int64>(d) : 0;
}

// Adds the picture of one queued image to the batch's encoder.
void AddImage(Filters::JBIG2SymbolEncoder& encoder, SDF::Obj* image, std::vector<Byte>& picture) {
  const Int64 width = Dimension(image, "Width"), height = Dimension(image, "Height");
  ZEL_VERIFY_AT(width > 0 && height > 0, __LINE__, kSource, "CompressQueuedJBIG2Images",
                "A queued JBIG2 image has no usable size");
  // The decoded data packs rows to whole bytes, while the encoder gets rows padded to 32 bits: a
  // width of 33 has a row of 5 bytes and a stride of 8. With both sides below 2^31 the product
  // below cannot overflow 64 bits.
  const UInt64 row = (UInt64(width) + 7) / 8;
  const UInt64 stride = (UInt64(width) + 31) / 32 * 4;
  ZEL_VERIFY_AT(stride * UInt64(height) <= kMaxBufferBytes, __LINE__, kSource, "CompressQueuedJBIG2Images",
                "A queued JBIG2 image is too large");
  // The buffer is shared between images, so this also wipes the previous picture.
  picture.assign(static_cast<std::size_t>(stride * UInt64(height)), 0);
  {
    Filters::Filter::Ptr data = image->GetDecodedStream();
    Filters::FilterReader reader(*data);
    // Each row is read to the start of its own stride, which leaves the padding bytes between
    // rows.
    for (Int64 y = 0; y < height; ++y) reader.Read(picture.data() + UInt64(y) * stride, static_cast<std::size_t>(row));
  }
  // The samples hold 0 for black; JBIG2 pixels 1. The whole stride turns,
  // padding included: the padding is outside the page and never coded.
  for (Byte& b : picture) b = static_cast<Byte>(~b);
  encoder.AddPage(picture.data(), static_cast<UInt32>(width), static_cast<UInt32>(height), stride);
}

// The JBIG2 stream of one page, with the image's other entries and its
// batch's globals.
SDF::Indirect* PageStream(SDF::SDFDoc& doc, SDF::Obj* image, const std::vector<Byte>& page, SDF::Obj* globals) {
  SDF::Indirect* n = doc.CreateIndirectStream(page.data(), page.size());
  for (auto it = image->DictBegin(); it != image->DictEnd(); ++it) {
    const char* key = it->first->GetName();
    // These three entries describe the old encoding of the data and would be wrong for the new
    // bytes.
    if (!std::strcmp(key, "Length") || !std::strcmp(key, "Filter") || !std::strcmp(key, "DecodeParms")) continue;
    SDF::Put(n, SDF::Name(key), it->second);
  }
  SDF::PutName(n, SDF::Name("Filter"), "JBIG2Decode");
  SDF::Put(SDF::PutDict(n, SDF::Name("DecodeParms")), SDF::Name("JBIG2Globals"), globals);
  return n;
}
}  // namespace

void CompressQueuedJBIG2Images(SDF::SDFDoc& doc) {
  SDF::DocJBIG2State& state = doc.GetJBIG2State();
  if (state.GetQueue().empty()) return;
  // Both lists are copied, so the loop runs over fixed contents while it creates, swaps and frees
  // objects.
  const std::vector<UInt32> queue = state.GetQueue();
  const std::map<UInt32, UInt32> alternates = state.GetAlternates();
  // The lower bound of 1 keeps the loop moving: a step of 0 would never end. Five images with a
  // share of 2 make batches of 2, 2 and 1.
  const std::size_t share = static_cast<std::size_t>(std::max<Int32>(state.GetSharePages(), 1));
  const float threshold = std::clamp(static_cast<float>(state.GetThreshold()), kMinThreshold, kMaxThreshold);
  std::vector<Byte> picture;  // one buffer for every picture
  for (std::size_t first = 0; first < queue.size(); first += share) {
    const std::size_t last = std::min(queue.size(), first + share);
    Filters::JBIG2SymbolEncoder encoder(threshold);
    std::vector<std::pair<UInt32, SDF::Obj*>> batch;
    for (std::size_t i = first; i < last; ++i) {
      SDF::Obj* image = doc.GetObj(queue[i])->Resolve();
      // A skipped entry goes neither to the encoder nor to the batch, so index i in batch is
      // always the encoder's page i.
      if (!image || !image->IsStream()) continue;
      AddImage(encoder, image, picture);
      batch.emplace_back(queue[i], image);
    }
    if (batch.empty()) continue;
    const std::vector<Byte> dictionary = encoder.PagesComplete();
    SDF::Indirect* globals = doc.CreateIndirectStream(dictionary.data(), dictionary.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const UInt32 num = batch[i].first;
      SDF::Indirect* jbig2 = PageStream(doc, batch[i].second, encoder.ProducePage(i), globals);
      const UInt32 other = jbig2->GetObjNum();
      // After the swap the new stream has the image's number and the old image has the new
      // stream's, which is why freeing `other` removes the old image.
      doc.Swap(static_cast<Int32>(num), static_cast<Int32>(other));
      doc.FreeObj(doc.GetObj(other));
      if (auto it = alternates.find(num); it != alternates.end()) {
        SDF::Obj* alt = doc.GetObj(it->second)->Resolve();
        SDF::Obj* mine = doc.GetObj(num)->Resolve();
        // The alternative wins only when strictly shorter: 700 bytes against 900 swaps, equal
        // lengths keep JBIG2. Either way the loser ends up under the alternative's number and is
        // freed below.
        if (alt && alt->IsStream() && mine && mine->IsStream() && alt->GetRawStreamLength() < mine->GetRawStreamLength())
          doc.Swap(static_cast<Int32>(num), static_cast<Int32>(it->second));
        doc.FreeObj(doc.GetObj(it->second));
      }
    }
  }
  state.Clear();
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
