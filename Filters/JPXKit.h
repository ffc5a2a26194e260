// Private to the JPEG 2000 filters: the OpenJPEG codec, stream and image
// behind owning handles, streams over the library's readers, and the
// colour description of a JP2 header.
#pragma once

#include <memory>

#include <openjpeg.h>

#include "Filters/JPXErrorHandler.h"
#include "Filters/JPXInputFilter.h"
#include "Filters/JPXLayout.h"

namespace zel {
namespace Filters {
namespace jpx {

struct CodecDeleter {
  void operator()(opj_codec_t* c) const noexcept { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const noexcept { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const noexcept { opj_image_destroy(i); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// Colour space codes of a JP2 colour description.
enum ColourSpace : Int32 {
  kSpaceCMYK = 12,
  kSpaceSRGB = 16,
  kSpaceSLUM = 17,
  kSpaceSYCC = 18,
  kSpaceICCLUM = 100,
  kSpaceICCRGB = 101,
  kSpaceICCOther = 102,
  kSpaceNone = 200,  // no description, or one the decoder does not name
};

// True when the filter's window starts with a JP2 signature box.
bool HasJP2Signature(Filter& f);

// A decompressor for JP2 files or bare code streams, reporting to `sinks`,
// in resilient mode (truncated data decodes as far as it goes). With
// `raw_components` the code stream's components come out as coded: a
// palette, a component mapping and channel definitions of the JP2 header
// are not applied.
CodecPtr MakeDecoder(bool jp2, JPXMessageSinks& sinks, bool raw_components = false);
// A stream pulling through `in`, which must outlive it.
StreamPtr MakeStream(MorlexJP2SeqInputFilter& in);
// Throws the decoder's error when `ok` is false or an error was reported.
void Check(bool ok, const JPXMessageSinks& sinks);

// Header of the data behind `in`: the image (components, sizes, precision,
// colour description), without samples.
ImagePtr ReadHeader(MorlexJP2SeqInputFilter& in, bool jp2, JPXMessageSinks& sinks,
                    CodecPtr& codec, StreamPtr& stream, bool raw_components = false);
// Decodes the whole image of the data behind `in`; refuses images whose
// samples would pass the decoder's memory bound.
// The most bytes of decoded samples an image may need, process-wide (1 GiB
// by default); larger images are refused before decoding.
void SetMaxDecodedBytes(UInt64 bytes) noexcept;
UInt64 GetMaxDecodedBytes() noexcept;

ImagePtr DecodeImage(MorlexJP2SeqInputFilter& in, bool jp2, JPXMessageSinks& sinks,
                     bool raw_components = false);

// Repairs tile-part lengths that claim more bytes than the data holds (a
// truncated or damaged file): every one is cut to what is there, so that
// the decoder neither reserves memory for data that does not exist nor
// fails on a truncated last tile-part.
void ClampTilePartLengths(Byte* data, UInt64 size);

// The image and tile grid of a code stream's SIZ segment.
struct SizeHeader {
  UInt64 width = 0, height = 0;  // of the image area
  UInt64 tiles = 0;
  UInt32 components = 0;
};
// Reads the SIZ segment of the code stream in `data` (a JP2 file or a bare
// code stream); false when there is none or its sizes are inconsistent.
bool ReadSizeHeader(const Byte* data, UInt64 size, SizeHeader& out);
// What the decoder reserves for its per-tile coding parameters.
UInt64 HeaderBookkeepingBytes(const SizeHeader& h);
// False when reading the header alone would need more memory than the
// image can justify: the tile grid's bookkeeping is bounded by the
// decoded-samples limit and by a multiple of the image's own samples.
bool HeaderFitsMemoryBound(const Byte* data, UInt64 size);

// Colour space code and colour count of an image's JP2 description.
struct Colour {
  Int32 space = kSpaceNone;
  Int32 colours = 0;
};
// The space code and colour count of a colour description; `components`
// stands for the colour count when the description does not name one.
Colour ColourOf(const ColourSpec& spec, Int32 components);

}  // namespace jpx
}  // namespace Filters
}  // namespace zel
