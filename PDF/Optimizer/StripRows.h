// The pixels of the flattener's background renders on their way into
// image strips: the band buffer the renders draw into, kept between bands
// and pages, and the step that turns its BGRA rows into the rows of an
// 8-bit RGB image.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

// The `width` BGRA pixels at `src` as R, G, B bytes at `dst`; with `above`
// (the BGRA row before `src`) each byte is the difference to the byte above
// it, modulo 256 (the PNG "up" filter). `dst` must not overlap the sources.
void PackStripRow(const Byte* src, const Byte* above, Byte* dst, UInt32 width) noexcept;

// The `rows` BGRA rows of `width` pixels at `bgra` (packed, 4·width bytes
// a row) as the rows of a Flate strip at `out`: each a PNG filter byte and
// 3·width bytes of R, G, B filtered by it: none for the first row; for the
// others "up" where the row's colours equal the row above's (its zeros are
// not written), else up, or Paeth where it leaves the bytes nearer to zero
// (tried after a row it won and on every 32nd row between). `blank[y]`
// tells whether row y is its filter byte and zeros. `out`
// is either apart from `bgra` or `bgra` itself (packed in place);
// `row_copies` is room for three rows of 3·width bytes. `same_as_above`,
// when given, holds one flag per row, non-zero where the row's BGRA bytes
// equal the row above's (as the reduced copy found them): those rows are
// not compared again.
void PackFilteredStrip(Byte* bgra, UInt32 width, UInt32 rows, Byte* out, Byte* blank, Byte* row_copies,
                       const Byte* same_as_above = nullptr) noexcept;

// Whether `rows` rows of `width` pixels packed in place as above leave the
// pixels of their last `keep` rows as they were.
bool PacksInPlaceKeeping(UInt32 width, UInt32 rows, UInt32 keep) noexcept;

// The `rows` BGRA rows of `width` pixels at `bgra` (packed, 4·width bytes
// a row) reduced by `f` (at least 1) in both directions, as R, G, B bytes:
// rw = ceil(width / f) samples a row, rh = ceil(rows / f) rows; sample
// (x, y) is the rounded mean of the source cell from (x·f, y·f), cut at the
// edges. `same_as_above`, when given, holds one flag per row: non-zero for
// a row (other than the first) whose blue, green and red bytes equal those
// of the row before it; such rows are counted, not read.
std::vector<Byte> ReduceStripRows(const Byte* bgra, UInt32 width, UInt32 rows, UInt32 f, const Byte* same_as_above,
                                  UInt32& rw, UInt32& rh);

// Storage of a background band: allocated without being cleared, and,
// when large, aligned to and advised for the kernel's large pages, so that
// its first touch costs a page fault per 2 MiB instead of per 4 KiB.
struct BandStorageFree {
  void operator()(Byte* p) const noexcept;
};
using BandStorage = std::unique_ptr<Byte[], BandStorageFree>;
// At least `bytes` of storage (nullptr for none); throws std::bad_alloc.
BandStorage AllocateBandStorage(size_t bytes);

// A buffer of bytes that remembers how much of its start is still white
// (every byte 255), so that a band is only cleared where an earlier use
// drew. Its storage grows and is kept until released; nothing is
// zero-filled first.
class PaperBuffer {
 public:
  // The storage, at least `bytes` long, with its first `bytes` bytes 255.
  // What lies after them is undefined.
  Byte* Prepare(size_t bytes);
  // The storage for `rows` rows of `width` four-byte pixels, white except
  // in the pixel rectangle [x0, x1) × [y0, y1), which keeps whatever it
  // held (something opaque is about to cover it); nothing is known white
  // afterwards. An empty rectangle makes it Prepare.
  Byte* PrepareAround(UInt32 width, UInt32 rows, UInt32 x0, UInt32 y0, UInt32 x1, UInt32 y1);
  // Forgets that the start is white (a render or a caller writes into it).
  void Spoil() noexcept { m_white = 0; }
  size_t White() const noexcept { return m_white; }
  Byte* Data() noexcept { return m_data.get(); }
  // Gives the storage back.
  void Release() noexcept {
    m_data.reset();
    m_size = 0;
    m_white = 0;
  }

 private:
  BandStorage m_data;
  size_t m_size = 0;
  size_t m_white = 0;
};

// Scratch bytes that keep their storage between uses until released and
// are never zero-filled: the caller writes every byte it reads.
class ScratchBytes {
 public:
  Byte* Get(size_t bytes);
  // Gives the storage back.
  void Release() noexcept {
    m_data.reset();
    m_size = 0;
  }

 private:
  std::unique_ptr<Byte[]> m_data;
  size_t m_size = 0;
};

}  // namespace PDF
}  // namespace zel
