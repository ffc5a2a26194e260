// The forward half of baseline JPEG coding done by hand: colour conversion,
// 2 x 2 chroma downsampling, the accurate integer forward DCT and
// quantization, each in the exact integer form the encoder library uses, so
// that the quantized coefficients equal the library's own. The encoder then
// only entropy-codes them.
//
// Samples given to the transform are centred (sample - 128) 16-bit values.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {
namespace JPEGBlocks {

// Y, Cb and Cr of one pixel (JFIF equations, 16 fraction bits).
inline void ToYCbCr(int r, int g, int b, int& y, int& cb, int& cr) {
  constexpr int kHalf = 1 << 15;
  constexpr int kOffset = 128 << 16;
  y = (19595 * r + 38470 * g + 7471 * b + kHalf) >> 16;
  cb = (-11059 * r - 21709 * g + 32768 * b + kOffset + kHalf - 1) >> 16;
  cr = (32768 * r - 27439 * g - 5329 * b + kOffset + kHalf - 1) >> 16;
}

// Divisors of one quantization table.
struct Divisors {
  alignas(16) float m_div[64];  // 8 x the table entry (the transform's scale)
  UInt32 m_half[64];
  UInt64 m_recip[64];  // floor(2^32 / divisor) + 1
  // `quant` in natural order, 1 .. 255 each (0 is taken as 1).
  void Set(const UInt16* quant);
  // The quantized DC coefficient of a block whose samples all equal
  // `sample`: such a block transforms to 64 x (sample - 128) at DC and 0
  // elsewhere.
  Int16 FlatDC(int sample) const {
    const Int32 c = 64 * (sample - 128);
    // Rounded to the nearest multiple of the divisor, halves away from zero.
    const UInt64 a = static_cast<UInt64>(c < 0 ? -c : c) + m_half[0];
    const Int32 q = static_cast<Int32>((a * m_recip[0]) >> 32);
    return static_cast<Int16>(c < 0 ? -q : q);
  }
};

// Quantized coefficients, natural order, of the 8 x 8 centred samples whose
// rows start `stride` values apart.
void TransformBlock(const Int16* samples, int stride, const Divisors& div, Int16* out);
// True when those 8 x 8 samples are all equal.
bool FlatBlock(const Int16* samples, int stride);
// Y (centred), Cb and Cr (not centred) of the 16 pixels of each of
// rows[0 .. n), given as blue, green, red and one byte left unread, into
// rows of 16 values at y, cb and cr.
void ConvertRows16(const Byte* const* rows, int n, Int16* y, Int16* cb, Int16* cr);
// True when the 16 pixels at each of rows[0 .. n) (blue, green, red, any)
// are all `colour` (blue + green x 2^8 + red x 2^16).
bool SameColour16(const Byte* const* rows, int n, UInt32 colour);
// Rows of 8 centred chroma samples, one from each pair of the 2 x `pairs`
// rows of 16 at `in`: each the rounded mean of its 2 x 2 values, the
// rounding bias alternating 1, 2 along the row.
void HalveRows(const Int16* in, int pairs, Int16* out);

// Two blocks with the same divisors at once.
void TransformPair(const Int16* a, const Int16* b, int stride, const Divisors& div, Int16* out_a, Int16* out_b);

// The forms of these operations: portable code, 128-bit or 256-bit vector
// instructions. All give the same numbers; the best the processor has is in
// use. UseForm switches (for tests, while no coding runs) and returns false
// when the processor lacks the form.
enum class Form { kPortable, kSSE2, kAVX2 };
bool UseForm(Form form);
Form CurrentForm();

}  // namespace JPEGBlocks
}  // namespace Filters
}  // namespace zel
