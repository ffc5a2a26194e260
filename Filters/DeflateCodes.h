// The fixed tables of the deflate format (RFC 1951) and the making of its
// Huffman codes, for the encoders that write deflate blocks themselves.
#pragma once

#include <array>
#include <cstddef>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {
namespace deflate_codes {

constexpr size_t kLitLenSymbols = 286;
constexpr size_t kDistSymbols = 30;
constexpr size_t kCodeLengthSymbols = 19;
// The order in which a dynamic block's header gives the code-length code.
constexpr std::array<Byte, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
// Match lengths 3 to 258: the first length of symbols 257 to 285 and their
// extra bits.
constexpr std::array<UInt16, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<Byte, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distances 1 to 32768: the first distance of codes 0 to 29 and their
// extra bits.
constexpr std::array<UInt16, 30> kDistBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                              33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<Byte, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Code lengths of a Huffman code over the `n` (at most kLitLenSymbols)
// frequencies at `freq` (0 = unused), none longer than `limit`. Fewer than
// two used symbols are joined by unused ones, so that every code is
// complete (decoders refuse incomplete codes).
void HuffmanLengths(const UInt32* freq, size_t n, unsigned limit, Byte* lengths);

// The canonical codes of `n` code lengths, bit-reversed for writers that
// put the least significant bit first.
void CanonicalCodes(const Byte* lengths, size_t n, UInt16* codes);

}  // namespace deflate_codes
}  // namespace Filters
}  // namespace zel
