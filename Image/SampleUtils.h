// The sample toolbox of the import readers: reading a whole stream,
// reordering, unpacking, splitting, inverting and scaling samples. Buffers
// are changed in place unless an output vector is named; lengths are byte
// counts; a row is width pixels of samples-per-pixel samples, starting on a
// byte boundary.
#pragma once

#include <memory>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Common/BasicTypes.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Img {

using ByteBuffer = AlignedBufferStorage<Byte>;

// The readers reorder big-endian samples on every target this builds for.
constexpr bool HostIsBigEndian() { return false; }

// The most bytes of decoded samples (and of the working buffers that hold
// them) one imported image may need, process-wide; 1 GiB by default and
// never above the buffer limit 0xFFFFF000. Images that would need more are
// refused before anything that large is allocated.
void SetMaxDecodedBytes(UInt64 bytes) noexcept;
UInt64 GetMaxDecodedBytes() noexcept;
// Throws "Image is too large to import" (function `function`) when `bytes`
// passes that bound.
void CheckDecodedSize(UInt64 bytes, const char* function);
// a × b × c, saturating at the largest value.
UInt64 MulSat(UInt64 a, UInt64 b, UInt64 c = 1);

// Bytes that readers hand out without copying: the filters made over them
// share them, so they stay valid for as long as any filter lives.
using SharedBytes = std::shared_ptr<const std::vector<Byte>>;
// A new input filter over all of `bytes`.
Filters::Filter::Ptr SharedBytesFilter(SharedBytes bytes);
// The same over an aligned buffer.
using SharedBuffer = std::shared_ptr<const ByteBuffer>;
Filters::Filter::Ptr SharedBufferFilter(SharedBuffer buffer);

// A new input filter over a copy of `size` bytes.
Filters::Filter::Ptr CopyToMemoryFilter(const Byte* data, UInt64 size);

// The unread bytes of `reader` when its filter holds them in one piece in
// memory (a memory or external-buffer input filter); false otherwise.
bool InMemoryRest(Filters::FilterReader& reader, const Byte*& data, UInt64& size);

// Reads the rest of `reader` into `buf` (its old contents are replaced) in
// chunks of at least 128 bytes. Throws StorageCapacityException past the
// buffer limit.
void ReadAllBytes(Filters::FilterReader& reader, ByteBuffer& buf, UInt32 chunk);

// Reverses the bytes of every (bits / 8)-byte sample.
void SwapSampleBytes(Byte* buf, UInt64 length, UInt32 bits);

// Samples taken most significant bit first from a byte stream.
struct BitAccumulator {
  UInt64 value = 0;  // the next bits in the top positions
  UInt32 count = 0;  // valid bits
};
// Pulls bytes from src[pos..length) until at least n bits are valid.
void FillBitAccumulator(BitAccumulator& acc, UInt32 n, const Byte* src, UInt64 length, UInt64& pos);
// Drops the top n bits when that many are valid.
void ConsumeBits(BitAccumulator& acc, UInt32 n);
// Writes the top n bits as one byte: their top 8 bits, or shifted up
// without replication below 8 (a 1-bit 1 gives 0x80).
void EmitSample8(const BitAccumulator& acc, UInt32 n, Byte* out, UInt64& count);

// Every sample of `bits` (1 to 32) bits becomes one byte, by the rule of
// EmitSample8; rows of width × spp samples start on byte boundaries. A row
// cut short by the end of the data keeps the samples it has.
void UnpackSamplesTo8Bit(std::vector<Byte>& out, const Byte* src, UInt64 length, UInt32 width, UInt32 bits,
                         UInt32 spp);

// 16-bit big-endian samples become their high bytes.
void KeepHighBytes(Byte* buf, UInt64& length);

// Moves the last `trailing` byte-sized samples of every pixel to `out`.
void SplitTrailingSamples(std::vector<Byte>& out, Byte* buf, UInt64& length, UInt32 bits, UInt32 spp,
                          UInt32 trailing);

// Divides the colour samples of every pixel by its alpha (the last sample).
// With `precheck` nothing changes when some colour exceeds its alpha (the
// data is not premultiplied); without it such results are held to the
// sample maximum.
void UnpremultiplyAlpha(Byte* buf, UInt64 length, UInt32 width, UInt32 height, UInt32 bits, UInt32 spp,
                        bool precheck);

// Complements samples: all (alpha kept with `keep_alpha`), or only the
// listed channels when the list is not empty and samples are whole bytes.
void InvertSamples(Byte* buf, UInt64 length, UInt32 height, UInt32 width, UInt32 bits, UInt32 spp, bool keep_alpha,
                   const std::vector<UInt32>& channels);

// Little-endian fixed-point (16 or 32 bits) and half or single floats to
// bytes, 0 to 1 onto 0 to 255; values outside are held to that range.
void FixedToByte(Byte* buf, UInt64& length, UInt32 bits);
void FloatToByte(Byte* buf, UInt64& length, UInt32 bits);
// R, G, B, E pixels to three bytes, held to 0 to 255.
void RGBEToRGB(Byte* buf, UInt64& length);

// Moves `extra` samples per pixel into `out` (0xFF-filled); with
// `keep_last` the last sample stays with the colours, the extras being the
// ones before it. True when every separated sample has the maximum value.
// Throws "The image is invalid because it does not contain enough data."
bool SeparateES(std::vector<Byte>& out, Byte* buf, UInt64& length, UInt32 width, UInt32 height, UInt32 bits,
                UInt32 spp, UInt32 extra, bool keep_last);

}  // namespace Img
}  // namespace zel
