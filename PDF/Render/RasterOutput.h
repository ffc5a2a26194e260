// Carrying a rendered page buffer (premultiplied BGRA) into the caller's
// output: onto a BGRA or gray-with-alpha buffer over a paper (white, a
// colour, or a checkerboard of 7 x 7 squares of grays 204 and 253), or into
// a raster file of R, G, B, A rows that is composited in place.
//
// Bytes arithmetic: mul(x, y) is x * y / 255 rounded; the alpha of a over c
// is a + c - mul(a, c). Rows go from the top; a negative output stride
// stores the rows bottom-up. A set cancel or abort byte stops the routine
// before the next row; rows already written stay.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

class SeparationPlates;

enum PaperMode : Int32 { kPaperWhite = 0, kPaperColor = 1, kPaperCheckerboard = 2 };

// The gray of the checkerboard at (column, row) for an origin (ox, oy).
Byte CheckerGray(Int32 column, Int32 row, Int32 ox, Int32 oy) noexcept;

// The paper of an update: the mode derived from the colour (R, G, B, A)
// and the checkerboard switch; a colour with alpha below 255 premultiplied.
struct Paper {
  Int32 mode = kPaperWhite;
  Byte r = 255, g = 255, b = 255, a = 255;
  Int32 ox = 0, oy = 0;
  static Paper Make(Byte r, Byte g, Byte b, Byte a, bool checkerboard, Int32 ox, Int32 oy) noexcept;
};

// Rows of R, G, B, A pixels visited from the top: Begin and Next load a
// row and say whether one is there; GetRow gives it with its width.
class iConstRGBAPixRowIterator {
 public:
  virtual ~iConstRGBAPixRowIterator() = default;
  virtual bool Begin() = 0;
  virtual bool Next() = 0;
  virtual bool IsEnd() const = 0;
  virtual const Byte* GetRow(UInt32& width) const = 0;
};

// The same rows, changed in place and written back one at a time.
class iRGBAPixRowIterator : public iConstRGBAPixRowIterator {
 public:
  virtual void FlushRow() = 0;
  virtual Byte* GetMutableRow(UInt32& width) = 0;
};

// A raster file of `height` rows of `width` R, G, B, A pixels, read and
// written one row at a time. Rows beyond the file's end read as 255.
class RasterOutputStreamRGBA final : public iRGBAPixRowIterator {
 public:
  // Opens the file for update, creating it when missing. Throws "Unable to
  // open file for raster output".
  RasterOutputStreamRGBA(const std::string& path, UInt32 width, UInt32 height, bool swap);
  ~RasterOutputStreamRGBA() override;
  RasterOutputStreamRGBA(const RasterOutputStreamRGBA&) = delete;
  RasterOutputStreamRGBA& operator=(const RasterOutputStreamRGBA&) = delete;

  bool Begin() override;
  bool Next() override;
  bool IsEnd() const noexcept override { return m_row >= m_height; }
  const Byte* GetRow(UInt32& width) const noexcept override {
    width = m_width;
    return m_buffer.get();
  }
  Byte* GetMutableRow(UInt32& width) noexcept override {
    width = m_width;
    return m_buffer.get();
  }
  Byte* GetMutableRow() noexcept { return m_buffer.get(); }
  UInt32 Width() const noexcept { return m_width; }
  UInt32 Row() const noexcept { return m_row; }
  // Writes the current row back (BGRA swapped to RGBA with the swap flag),
  // first growing the file to hold the rows up to it, with the highlight
  // overlay blended where its mask covers the row. Throws "Write of %u
  // bytes to raster file failed".
  void FlushRow() override;
  // A translucent overlay of colour c0, c1, c2 (bytes in the written order)
  // and `alpha`, through a coverage mask of width x height bytes placed at
  // (x, y) of the raster (`stride` 0: rows of `width` bytes). The mask is
  // borrowed; alpha 0 turns the overlay off.
  void SetHighlight(const Byte* mask, Int32 width, Int32 height, Int64 stride, Int32 x, Int32 y, const Byte colour[3],
                    Byte alpha) noexcept;

 private:
  void LoadRow();

  UInt32 m_row = 0;
  UInt32 m_height;
  UInt32 m_width;
  UInt64 m_file_size = 0;
  std::unique_ptr<Byte[]> m_buffer;
  std::FILE* m_file = nullptr;
  bool m_swap;
  struct Highlight {
    const Byte* mask = nullptr;
    Int32 width = 0, height = 0;
    Int64 stride = 0;
    Int32 x = 0, y = 0;
    Byte colour[3] = {0, 0, 0};
    Byte alpha = 0;
  } m_highlight;
};

// A premultiplied BGRA page (rows `stride` bytes apart) laid in place over
// the premultiplied paper colour `paper` (B, G, R, A): each byte becomes
// min(255, p + mul(paper, 255 - alpha)); pixels of alpha 0 become the paper.
void LayPageOnPaper(Byte* buffer, Int32 w, Int32 h, Int64 stride, const Byte paper[4]) noexcept;
// The same from the rows of `src` into those of `dst` (which may be the
// same rows); with `clear_src` and distinct rows every source pixel read is
// left zero, ready for the next page.
void LayRowsOnPaper(Byte* src, Int64 src_stride, Byte* dst, Int64 dst_stride, Int32 w, Int32 h, const Byte paper[4],
                    bool clear_src) noexcept;

// One update of the output from a BGRA page buffer (4 bytes a pixel, rows
// of 4 x width bytes). Output kinds: 2 gray with alpha, 4 BGRA. Returns 1
// when written, 0 when there is nothing to write to or the sizes differ.
// Without `composite` BGRA is copied row by row and gray is not written.
Int32 BlendPageToOutput(Byte* out, Int32 out_width, Int32 out_height, Int32 out_stride, Int32 out_kind,
                        const Paper& paper, const Byte* page, Int32 page_width, Int32 page_height, bool composite,
                        bool unpremultiply, const Byte* cancel, const Byte* abort);

// The general update: a BGRA (4) or CMYKA (5: paper values 255 - ink,
// premultiplied, then alpha; rows of 5 x width rounded up to 4) page onto a
// gray-with-alpha (2), BGRA (4) or CMYKA (5) output, coloured per pixel by
// the plates when any has data. `page_format` writes a BGRA page into
// CMYKA as premultiplied paper values (without compositing). A CMYKA page
// into CMYKA composites only without un-premultiply. Results as above.
Int32 BlendPageWithPlates(Byte* out, Int32 out_width, Int32 out_height, Int32 out_stride, Int32 out_kind,
                          const Paper& paper, const Byte* page, Int32 page_width, Int32 page_height, Int32 page_kind,
                          bool composite, bool unpremultiply, const Byte* cancel, const Byte* abort,
                          SeparationPlates* plates = nullptr, bool page_format = false);

// The page composited into the raster file over the paper (always
// composited): pixels the page leaves transparent keep the file's. Plates
// with data colour the composited pixels (RGB mode).
void PutBGRAOnBGRABlendRow(iRGBAPixRowIterator& stream, const Byte* page, Int32 page_height, const Paper& paper,
                           bool unpremultiply, const Byte* cancel, const Byte* abort,
                           SeparationPlates* plates = nullptr);
// The same for a CMYKA page (rows of 5 x width rounded up to 4) into a
// stream opened without the swap flag: inks composited over the paper's
// inks, converted to RGB through DeviceCMYK. Where the file pixel is
// transparent the page pixel is un-premultiplied, converted and
// premultiplied again; only those pixels are un-premultiplied on request.
void PutCMYKAOnBGRABlendRow(iRGBAPixRowIterator& stream, const Byte* page, Int32 page_height, const Paper& paper,
                            bool unpremultiply, const Byte* cancel, const Byte* abort,
                            SeparationPlates* plates = nullptr);

}  // namespace PDF
}  // namespace zel
