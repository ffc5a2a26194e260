#include "PDF/Render/RasterOutput.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <unistd.h>

#include "Common/Exception.h"
#include "PDF/Render/Scanline/RasterMath.h"
#include "PDF/Render/Scanline/SeparationPlates.h"

namespace zel {
namespace PDF {

namespace {

inline UInt32 Mul(UInt32 x, UInt32 y) noexcept {
  const UInt32 t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}
inline UInt32 Union(UInt32 a, UInt32 c) noexcept { return a + c - Mul(a, c); }
inline UInt32 Unpre(UInt32 x, UInt32 a) noexcept { return std::min<UInt32>(255, x * 255 / a); }
inline bool Stopped(const Byte* cancel, const Byte* abort) noexcept {
  return (cancel && *cancel) || (abort && *abort);
}

// The paper bytes B, G, R under pixel (column, row).
inline void PaperAt(const Paper& paper, Int32 column, Int32 row, UInt32* p) noexcept {
  if (paper.mode == kPaperCheckerboard) {
    p[0] = p[1] = p[2] = CheckerGray(column, row, paper.ox, paper.oy);
  } else {
    p[0] = paper.b, p[1] = paper.g, p[2] = paper.r;
  }
}

// One page pixel s over the output pixel d (B, G, R, A) and the paper.
inline void CompositePixel(Byte* d, const Byte* s, const UInt32* p, bool unpremultiply) noexcept {
  const UInt32 a = s[3], c = d[3];
  for (int i = 0; i < 3; ++i) d[i] = static_cast<Byte>(c != 0 ? std::min<UInt32>(255, s[i] + Mul(p[i], 255 - a)) : s[i]);
  const UInt32 alpha = c == 255 || a == 255 ? 255 : Union(a, c);
  d[3] = static_cast<Byte>(alpha);
  if (unpremultiply && alpha > 0 && alpha < 255)
    for (int i = 0; i < 3; ++i) d[i] = static_cast<Byte>(Unpre(d[i], alpha));
}

}  // namespace

Byte CheckerGray(Int32 column, Int32 row, Int32 ox, Int32 oy) noexcept {
  const auto mod14 = [](Int64 v) { return static_cast<Int32>(((v % 14) + 14) % 14); };
  return (mod14(Int64{row} - oy) >= 7) == (mod14(Int64{column} - ox) >= 7) ? 204 : 253;
}

Paper Paper::Make(Byte r, Byte g, Byte b, Byte a, bool checkerboard, Int32 ox, Int32 oy) noexcept {
  Paper p;
  p.ox = ox;
  p.oy = oy;
  p.r = r, p.g = g, p.b = b, p.a = a;
  if (checkerboard) {
    p.mode = kPaperCheckerboard;
  } else if (a == 255 && r == 255 && g == 255 && b == 255) {
    p.mode = kPaperWhite;
  } else {
    p.mode = kPaperColor;
    if (a < 255) {
      p.r = static_cast<Byte>(Mul(r, a));
      p.g = static_cast<Byte>(Mul(g, a));
      p.b = static_cast<Byte>(Mul(b, a));
    }
  }
  return p;
}

RasterOutputStreamRGBA::RasterOutputStreamRGBA(const std::string& path, UInt32 width, UInt32 height, bool swap)
    : m_height(height), m_width(width), m_swap(swap) {
  m_file = std::fopen(path.c_str(), "r+b");
  if (!m_file) m_file = std::fopen(path.c_str(), "w+b");
  if (!m_file)
    throw Common::Exception("fstream", 167, "RasterOutputStream", "PlatformFileOpen",
                            "Unable to open file for raster output");
}

RasterOutputStreamRGBA::~RasterOutputStreamRGBA() {
  if (m_file) std::fclose(m_file);
}

void RasterOutputStreamRGBA::LoadRow() {
  // Offsets in 64 bits: rows of a large page pass 4 GB.
  const UInt64 row_bytes = UInt64{m_width} * 4;
  const UInt64 at = UInt64{m_row} * row_bytes;
  if (m_file_size < at + row_bytes) {
    std::memset(m_buffer.get(), 255, static_cast<size_t>(row_bytes));
    return;
  }
  if (fseeko(m_file, static_cast<off_t>(at), SEEK_SET) != 0 ||
      std::fread(m_buffer.get(), 1, static_cast<size_t>(row_bytes), m_file) != row_bytes)
    std::memset(m_buffer.get(), 255, static_cast<size_t>(row_bytes));
  fseeko(m_file, static_cast<off_t>(at), SEEK_SET);
}

bool RasterOutputStreamRGBA::Begin() {
  m_row = 0;
  if (fseeko(m_file, 0, SEEK_END) != 0) return false;
  const off_t size = ftello(m_file);
  m_file_size = size < 0 ? 0 : static_cast<UInt64>(size);
  m_buffer.reset(new (std::nothrow) Byte[size_t{m_width} * 4 + 1]);
  if (!m_buffer)
    throw Common::Exception("allocated_array == 0", 223, "RasterOutputStream", "Allocate(UInt32 num_bytes)",
                            "Bad Allocation");
  if (!IsEnd()) LoadRow();
  return !IsEnd();
}

bool RasterOutputStreamRGBA::Next() {
  if (!IsEnd()) {
    ++m_row;
    if (!IsEnd()) LoadRow();
  }
  return !IsEnd();
}

void RasterOutputStreamRGBA::SetHighlight(const Byte* mask, Int32 width, Int32 height, Int64 stride, Int32 x,
                                          Int32 y, const Byte colour[3], Byte alpha) noexcept {
  m_highlight.mask = mask;
  m_highlight.width = width;
  m_highlight.height = height;
  m_highlight.stride = stride;
  m_highlight.x = x;
  m_highlight.y = y;
  std::memcpy(m_highlight.colour, colour, 3);
  m_highlight.alpha = mask ? alpha : 0;
}

void RasterOutputStreamRGBA::FlushRow() {
  // Offsets in 64 bits: rows of a large page pass 4 GB.
  const UInt64 row_bytes = UInt64{m_width} * 4;
  const UInt64 at = UInt64{m_row} * row_bytes;
  const UInt64 needed = at + row_bytes;
  if (m_file_size < needed) {
    std::fflush(m_file);
    if (ftruncate(fileno(m_file), static_cast<off_t>(needed)) == 0) m_file_size = needed;
  }
  Byte* p = m_buffer.get();
  if (m_swap)
    for (UInt32 x = 0; x < m_width; ++x) std::swap(p[4 * x], p[4 * x + 2]);
  const Highlight& h = m_highlight;
  if (h.alpha != 0 && h.mask) {
    const Int64 x0 = std::max<Int64>(h.x, 0);
    const Int64 n = std::max<Int64>(0, std::min<Int64>(m_width, Int64{h.x} + h.width) - x0);
    const Int64 y0 = std::max<Int64>(m_row, h.y);
    const Int64 m = std::max<Int64>(0, std::min<Int64>(Int64{m_row} + 1, Int64{h.y} + h.height) - y0);
    if (n > 0 && m > 0) {
      const Int64 stride = h.stride != 0 ? h.stride : h.width;
      const Byte* o = h.mask + (x0 - h.x) + stride * (y0 - h.y);
      const auto div = [](UInt32 v) { return (v + v / 256) >> 8; };
      for (Int64 i = 0; i < n; ++i) {
        const UInt32 u = UInt32{h.alpha} * o[i];
        const UInt32 b = (u + ((u + 128) >> 8) + 128) >> 8, w = 255 - b;
        Byte* px = p + 4 * (x0 + i);
        for (int k = 0; k < 3; ++k)
          px[k] = static_cast<Byte>(std::min<UInt32>(255, div(h.colour[k] * b + 128) + div(w * px[k] + 128)));
      }
    }
  }
  fseeko(m_file, static_cast<off_t>(at), SEEK_SET);
  const size_t written = std::fwrite(p, 1, static_cast<size_t>(row_bytes), m_file);
  std::fflush(m_file);
  if (written != row_bytes)
    throw Common::Exception("actually_written == m_width", 149, "RasterOutputStream", "FlushRow",
                            "Write of %u bytes to raster file failed", static_cast<unsigned>(row_bytes));
  if (needed > m_file_size) m_file_size = needed;
  fseeko(m_file, static_cast<off_t>(at), SEEK_SET);
}

Int32 BlendPageToOutput(Byte* out, Int32 out_width, Int32 out_height, Int32 out_stride, Int32 out_kind,
                        const Paper& paper, const Byte* page, Int32 page_width, Int32 page_height, bool composite,
                        bool unpremultiply, const Byte* cancel, const Byte* abort) {
  if (!out || !page || out == page || out_height == 0 || out_stride == 0) return 0;
  if (out_width != page_width || out_height != page_height || out_width <= 0) return 0;
  if (out_kind != 2 && out_kind != 4) return 0;
  const Int64 page_stride = Int64{page_width} * 4;
  // Row 0 is the top row; a bottom-up output has it last in memory.
  const auto out_row = [&](Int32 y) {
    return out_stride > 0 ? out + Int64{y} * out_stride : out + Int64{out_height - 1 - y} * -Int64{out_stride};
  };
  if (out_kind == 4 && !composite) {
    // Row by row: the output stride need not be 4 x width, nor positive.
    for (Int32 y = 0; y < page_height; ++y)
      std::memcpy(out_row(y), page + y * page_stride, static_cast<size_t>(page_stride));
    return 1;
  }
  if (!composite) return 1;  // gray without compositing writes nothing
  for (Int32 y = 0; y < page_height; ++y) {
    if (out_kind == 2 && Stopped(nullptr, abort)) break;
    const Byte* s = page + y * page_stride;
    Byte* d = out_row(y);
    for (Int32 x = 0; x < page_width; ++x, s += 4) {
      if (s[3] == 0) {
        d += out_kind;
        continue;
      }
      UInt32 p[3];
      PaperAt(paper, x, y, p);
      if (out_kind == 4) {
        CompositePixel(d, s, p, unpremultiply);
        d += 4;
      } else {
        Byte px[4] = {0, 0, 0, d[1]};
        CompositePixel(px, s, p, false);
        UInt32 gray = Mul(px[2], 76) + Mul(px[1], 150) + Mul(px[0], 29);
        const UInt32 alpha = px[3];
        if (unpremultiply && alpha > 0 && alpha < 255) gray = Unpre(gray, alpha);
        d[0] = static_cast<Byte>(std::min<UInt32>(255, gray));
        d[1] = static_cast<Byte>(alpha);
        d += 2;
      }
    }
  }
  return 1;
}

void PutBGRAOnBGRABlendRow(iRGBAPixRowIterator& stream, const Byte* page, Int32 page_height, const Paper& paper,
                           bool unpremultiply, const Byte* cancel, const Byte* abort, SeparationPlates* plates) {
  if (!stream.Begin())
    throw Common::Exception("dest.Begin()", 626, "RenderPage", "PutBGRAOnBGRABlendRow",
                            "Unable to initialize file for raster output");
  UInt32 w = 0;
  stream.GetRow(w);
  if (plates != nullptr && !plates->PreparePlates(SeparationPlate::kModeRGB)) plates = nullptr;
  for (Int32 y = 0; y < page_height && !stream.IsEnd(); ++y) {
    const Byte* s = page + Int64{y} * w * 4;
    UInt32 row_width = 0;
    Byte* d = stream.GetMutableRow(row_width);
    if (row_width != w) break;
    // The file holds R, G, B, A: swapped into B, G, R, A for the composite
    // and back by the flush.
    for (UInt32 x = 0; x < w; ++x) std::swap(d[4 * x], d[4 * x + 2]);
    for (UInt32 x = 0; x < w; ++x, s += 4, d += 4) {
      if (s[3] == 0) continue;
      UInt32 p[3];
      PaperAt(paper, static_cast<Int32>(x), y, p);
      Byte pc[5];
      if (plates != nullptr && plates->GetPlateColor(pc, UInt64(y) * w + x, s[3])) {
        // The plates colour the composite before its alpha is divided out.
        CompositePixel(d, s, p, false);
        d[0] = static_cast<Byte>(Mul(d[0], pc[2]));
        d[1] = static_cast<Byte>(Mul(d[1], pc[1]));
        d[2] = static_cast<Byte>(Mul(d[2], pc[0]));
        const UInt32 alpha = d[3];
        if (unpremultiply && alpha > 0 && alpha < 255)
          for (int i = 0; i < 3; ++i) d[i] = static_cast<Byte>(Unpre(d[i], alpha));
        continue;
      }
      CompositePixel(d, s, p, unpremultiply);
    }
    if (Stopped(cancel, abort)) break;
    stream.FlushRow();
    stream.Next();
  }
}

void LayRowsOnPaper(Byte* src, Int64 src_stride, Byte* dst, Int64 dst_stride, Int32 w, Int32 h, const Byte paper[4],
                    bool clear_src) noexcept {
  const bool copy = src != dst;
  clear_src = clear_src && copy;
  const auto one = [paper, clear_src](Byte* s, Byte* d) {
    Byte out[4];
    const UInt32 rest = 255u - s[3];
    if (rest == 0)
      std::memcpy(out, s, 4);
    else if (rest == 255)
      std::memcpy(out, paper, 4);
    else
      for (int i = 0; i < 4; ++i) out[i] = static_cast<Byte>(std::min<UInt32>(255, s[i] + AGG::Mul8(paper[i], rest)));
    if (clear_src) std::memset(s, 0, 4);
    std::memcpy(d, out, 4);
  };
  UInt32 paper_word;
  std::memcpy(&paper_word, paper, 4);
  [[maybe_unused]] const bool white = paper_word == 0xFFFFFFFFu;
#if defined(__x86_64__)
  // Four pixels a step with the same arithmetic in 16-bit lanes: each byte
  // becomes min(255, p + paper x (255 - alpha) / 255), and untouched pixels
  // (alpha 0) take the paper as it is.
  const __m128i paper4 = _mm_set1_epi32(static_cast<int>(paper_word));
  const __m128i zero = _mm_setzero_si128();
  const __m128i paper16 = _mm_unpacklo_epi8(paper4, zero);
  const __m128i alpha_bits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const auto over = [&](__m128i rest16) { return AGG::Div255Lanes(_mm_mullo_epi16(paper16, rest16)); };
  const auto load = [](const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const auto store = [](Byte* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  // Each pixel's alpha in its four bytes: the alpha word's high byte moved
  // down, that word copied over the pixel's other word, times 257.
  const auto alpha_of = [&](__m128i v) {
    __m128i a = _mm_srli_epi16(v, 8);
    a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
    return _mm_mullo_epi16(a, _mm_set1_epi16(0x0101));
  };
  // 255 - alpha in every byte of its pixel.
  const auto rest_of = [&](__m128i v) {
    return _mm_xor_si128(alpha_of(v), _mm_set1_epi8(static_cast<char>(0xFF)));
  };
  // White paper: min(255, p + 255 - alpha) is 255 - max(0, alpha - p).
  const auto on_white = [&](__m128i v) {
    return _mm_xor_si128(_mm_subs_epu8(alpha_of(v), v), _mm_set1_epi8(static_cast<char>(0xFF)));
  };
  // One group of four pixels.
  const auto four = [&](Byte* s, Byte* d) {
    const __m128i v = load(s);
    if (clear_src) store(s, zero);
    if (white) {
      store(d, on_white(v));
      return;
    }
    const __m128i a = _mm_and_si128(v, alpha_bits);
    const __m128i none = _mm_cmpeq_epi32(a, zero);
    if (_mm_movemask_epi8(none) == 0xFFFF) {
      store(d, paper4);
      return;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha_bits)) == 0xFFFF) {
      if (copy) store(d, v);
      return;
    }
    const __m128i rest = rest_of(v);
    const __m128i add = _mm_packus_epi16(over(_mm_unpacklo_epi8(rest, zero)), over(_mm_unpackhi_epi8(rest, zero)));
    const __m128i out = _mm_adds_epu8(v, add);
    store(d, _mm_or_si128(_mm_and_si128(none, paper4), _mm_andnot_si128(none, out)));
  };
  // Sixteen pixels that are all opaque stay as they are (copied when the
  // destination is another buffer): true when they were.
  const auto kept_opaque = [&](Byte* s, Byte* d, __m128i v0, __m128i v1, __m128i v2, __m128i v3) {
    const __m128i all = _mm_and_si128(_mm_and_si128(v0, v1), _mm_and_si128(v2, v3));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alpha_bits), alpha_bits)) != 0xFFFF) return false;
    if (copy) store(d, v0), store(d + 16, v1), store(d + 32, v2), store(d + 48, v3);
    if (clear_src)
      for (int k = 0; k < 64; k += 16) store(s + k, zero);
    return true;
  };
#endif
  for (Int32 y = 0; y < h; ++y) {
    Byte* s = src + y * src_stride;
    Byte* d = dst + y * dst_stride;
    Int32 x = 0;
#if defined(__x86_64__)
    // On white paper the product is 255 - alpha itself, and the saturated
    // form gives untouched pixels the paper and leaves opaque ones: one
    // formula for every pixel, sixteen a step, and a plain store of the
    // paper where the sixteen hold nothing at all.
    if (white) {
      for (; x + 16 <= w; x += 16, s += 64, d += 64) {
        const __m128i v0 = load(s), v1 = load(s + 16), v2 = load(s + 32), v3 = load(s + 48);
        const __m128i bits = _mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bits, zero)) == 0xFFFF) {
          for (int k = 0; k < 64; k += 16) store(d + k, paper4);
          continue;
        }
        // Sixteen opaque pixels (an image) stay as they are; asked only
        // where the first of them is opaque.
        if (s[3] == 255 && kept_opaque(s, d, v0, v1, v2, v3)) continue;
        store(d, on_white(v0));
        store(d + 16, on_white(v1));
        store(d + 32, on_white(v2));
        store(d + 48, on_white(v3));
        if (clear_src)
          for (int k = 0; k < 64; k += 16) store(s + k, zero);
      }
    }
    // Sixteen pixels a step where all are untouched (most of a sparse
    // page) or all opaque; a mixed run goes four by four.
    for (; x + 16 <= w; x += 16, s += 64, d += 64) {
      const __m128i v0 = load(s), v1 = load(s + 16), v2 = load(s + 32), v3 = load(s + 48);
      const __m128i bits = _mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(bits, alpha_bits), zero)) == 0xFFFF) {
        for (int k = 0; k < 64; k += 16) store(d + k, paper4);
        // Untouched pixels mostly hold zeros already.
        if (clear_src && _mm_movemask_epi8(_mm_cmpeq_epi8(bits, zero)) != 0xFFFF)
          for (int k = 0; k < 64; k += 16) store(s + k, zero);
        continue;
      }
      if (kept_opaque(s, d, v0, v1, v2, v3)) continue;
      for (int k = 0; k < 64; k += 16) four(s + k, d + k);
    }
    for (; x + 4 <= w; x += 4, s += 16, d += 16) four(s, d);
#else
    const UInt32 fill[4] = {paper_word, paper_word, paper_word, paper_word};
    // Four pixels at a time where all are untouched (paper alone) or all
    // opaque (left as they are); mixed groups pixel by pixel.
    for (; x + 4 <= w; x += 4, s += 16, d += 16) {
      UInt32 v[4];
      std::memcpy(v, s, 16);
      if (((v[0] | v[1] | v[2] | v[3]) >> 24) == 0) {
        std::memcpy(d, fill, 16);
        if (clear_src) std::memset(s, 0, 16);
      } else if (((v[0] & v[1] & v[2] & v[3]) >> 24) == 255) {
        if (copy) std::memcpy(d, v, 16);
        if (clear_src) std::memset(s, 0, 16);
      } else {
        for (int k = 0; k < 4; ++k) one(s + 4 * k, d + 4 * k);
      }
    }
#endif
    for (; x < w; ++x, s += 4, d += 4) one(s, d);
  }
}

void LayPageOnPaper(Byte* buffer, Int32 w, Int32 h, Int64 stride, const Byte paper[4]) noexcept {
  LayRowsOnPaper(buffer, stride, buffer, stride, w, h, paper, false);
}

}  // namespace PDF
}  // namespace zel
