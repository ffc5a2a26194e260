/*
 * Reads a whole GIF into memory and draws its first frame with giflib onto a zeroed RGBA canvas.
 * The constructor does all the decoding: it loads the bytes, walks the records up to the first
 * image, paints the rows, then packs the canvas to RGB if every pixel turned out opaque. The
 * getters only hand out the file bytes and the finished samples.
 */
#include "Image/GIFImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Img {

namespace {
[[noreturn]] void Fail(Int32 line) {
  throw Common::Exception("result == GIF_OK", line, "Image/GIFImage", "InitData", "GIF decoding failed!");
}

struct Source {
  const Byte* data;
  UInt64 size;
  UInt64 pos;
};

// Read callback of giflib over the bytes in memory. At the end of the data it returns fewer bytes
// than asked for, or 0, which giflib takes as a read error.
int ReadGif(GifFileType* gif, GifByteType* dest, int n) {
  auto* s = static_cast<Source*>(gif->UserData);
  if (n <= 0) return 0;
  const UInt64 take = std::min<UInt64>(static_cast<UInt64>(n), s->size - s->pos);
  std::memcpy(dest, s->data + s->pos, static_cast<std::size_t>(take));
  s->pos += take;
  return static_cast<int>(take);
}

struct GifCloser {
  void operator()(GifFileType* g) const noexcept {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};
}  // namespace

GIFImage::GIFImage(Filters::Filter::Ptr source) {
  {
    Filters::FilterReader reader(*source);
    ReadAllBytes(reader, m_file_buf, 2048);
  }
  source.reset();
  InitData();
}

GIFImage::~GIFImage() = default;

void GIFImage::InitData() {
  Source src{m_file_buf.Data(), m_file_buf.Size(), 0};
  int err = 0;
  // The handle closes itself on every Fail below. It keeps a pointer to src, so src has to be
  // declared before it.
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&src, &ReadGif, &err));
  if (!gif) Fail(__LINE__);
  const UInt64 width = static_cast<UInt64>(std::max(gif->SWidth, 0));
  const UInt64 height = static_cast<UInt64>(std::max(gif->SHeight, 0));
  const UInt64 canvas = MulSat(width, height, 4);
  // Bounded before anything of this size is allocated; the limit counts four bytes per pixel even
  // if the result shrinks to RGB.
  if (canvas > GetMaxDecodedBytes()) Fail(__LINE__);

  // Find the first image, noting the transparent index of a graphic
  // control extension before it.
  int transparent = -1;
  bool found = false;
  while (!found) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) Fail(__LINE__);
    if (type == TERMINATE_RECORD_TYPE) Fail(__LINE__);
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) Fail(__LINE__);
      found = true;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) Fail(__LINE__);
      while (ext) {
        // ext[0] is the length of the block, ext[1] holds the flags with transparency in bit 0,
        // and ext[4] is the transparent index.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) Fail(__LINE__);
      }
    }
  }

  m_width = static_cast<UInt32>(width);
  m_height = static_cast<UInt32>(height);
  m_bits_per_component = 8;
  m_num_comps = 3;
  m_x_res = m_y_res = 96;
  m_color_kind = e_kind_rgb;
  m_sample_buf.Resize(static_cast<UInt32>(canvas));
  if (canvas) std::memset(m_sample_buf.Data(), 0, static_cast<std::size_t>(canvas));

  const GifImageDesc& d = gif->Image;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  const UInt64 fw = static_cast<UInt64>(std::max(d.Width, 0)), fh = static_cast<UInt64>(std::max(d.Height, 0));
  const UInt64 left = static_cast<UInt64>(std::max(d.Left, 0)), top = static_cast<UInt64>(std::max(d.Top, 0));
  if (fw > 0 && fh > 0) {
    std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
    // Rows in the order they are stored: interlaced frames in four passes.
    std::vector<UInt64> order;
    order.reserve(static_cast<std::size_t>(fh));
    // With 10 rows the passes store 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    if (d.Interlace) {
      static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (UInt64 y = kStart[p]; y < fh; y += kStep[p]) order.push_back(y);
    } else {
      for (UInt64 y = 0; y < fh; ++y) order.push_back(y);
    }
    Byte* px = m_sample_buf.Data();
    for (UInt64 y : order) {
      // A frame cut short keeps the rows it has.
      if (DGifGetLine(gif.get(), line.data(), static_cast<int>(fw)) == GIF_ERROR) break;
      const UInt64 cy = top + y;
      // The row has been read all the same: giflib hands out rows in sequence, so one below the
      // canvas must be consumed, not skipped.
      if (cy >= height) continue;
      Byte* row = px + cy * width * 4;
      for (UInt64 x = 0; x < fw; ++x) {
        const UInt64 cx = left + x;
        if (cx >= width) break;
        const int index = line[static_cast<std::size_t>(x)];
        // The canvas pixel stays 0 with alpha 0. Without a transparent index the value is -1,
        // which no index equals.
        if (index == transparent) continue;
        Byte* p = row + cx * 4;
        if (map && index < map->ColorCount) {
          p[0] = map->Colors[index].Red;
          p[1] = map->Colors[index].Green;
          p[2] = map->Colors[index].Blue;
        }
        // An index outside the colour map still counts as drawn: opaque black.
        p[3] = 255;
      }
    }
  }

  const UInt64 pixels = width * height;
  const Byte* px = m_sample_buf.Data();
  bool opaque = true;
  // An empty canvas counts as opaque and ends as RGB with no samples.
  for (UInt64 i = 0; i < pixels && opaque; ++i) opaque = px[4 * i + 3] == 255;
  if (!opaque) {
    m_has_alpha = 1;
    m_num_comps = 4;
    return;
  }
  // RGB in place: byte k of pixel i moves down from 4i + k to 3i + k, and
  // is read before anything is written there.
  Byte* out = m_sample_buf.Data();
  for (UInt64 i = 0; i < pixels; ++i) {
    out[3 * i] = out[4 * i];
    out[3 * i + 1] = out[4 * i + 1];
    out[3 * i + 2] = out[4 * i + 2];
  }
  m_sample_buf.Resize(static_cast<UInt32>(pixels * 3));
}

Filters::Filter::Ptr GIFImage::GetEncodedData() { return CopyToMemoryFilter(m_file_buf.Data(), m_file_buf.Size()); }

Filters::Filter::Ptr GIFImage::GetDecodedData() {
  // The first call moves the samples out of m_sample_buf; later calls share the same buffer, so
  // nothing else may read m_sample_buf after that.
  if (!m_shared_samples) m_shared_samples = std::make_shared<const ByteBuffer>(std::move(m_sample_buf));
  return SharedBufferFilter(m_shared_samples);
}

}  // namespace Img
}  // namespace zel
