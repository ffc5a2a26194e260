// Small image files made in code for the import tests: PNG chunks written
// with zlib, TIFF files written with libtiff into memory, JPEG files from
// the library's encoder with their header fields patched, BMP and GIF
// files laid down byte by byte.
#pragma once

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/JPEGCompress.h"
#include "Filters/MemoryFilter.h"
#include "Image/ImportImage.h"

namespace zel {
namespace testing_support {

using Bytes = std::vector<Byte>;

inline void Be32(Bytes& out, UInt32 v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<Byte>(v >> s));
}
inline void Le16(Bytes& out, UInt32 v) {
  out.push_back(static_cast<Byte>(v));
  out.push_back(static_cast<Byte>(v >> 8));
}
inline void Le32(Bytes& out, UInt32 v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

inline void PngChunk(Bytes& out, const char* type, const Bytes& data) {
  Be32(out, static_cast<UInt32>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Be32(out, static_cast<UInt32>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A PNG of `rows` (unfiltered scanlines without the filter byte) with the
// extra chunks given before IDAT.
inline Bytes MakePng(UInt32 w, UInt32 h, int depth, int colour_type, const Bytes& rows,
                     const std::vector<std::pair<std::string, Bytes>>& extra = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  Be32(ihdr, w);
  Be32(ihdr, h);
  ihdr.push_back(static_cast<Byte>(depth));
  ihdr.push_back(static_cast<Byte>(colour_type));
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  PngChunk(png, "IHDR", ihdr);
  for (const auto& [type, data] : extra) PngChunk(png, type.c_str(), data);
  const std::size_t row = h ? rows.size() / h : 0;
  Bytes raw;
  for (UInt32 y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rows.begin() + static_cast<std::ptrdiff_t>(y * row),
               rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(n);
  compress(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
  z.resize(n);
  PngChunk(png, "IDAT", z);
  PngChunk(png, "IEND", {});
  return png;
}

// An 8-bit JPEG of w × h pixels in `kind` (0 grey, 1 RGB, 2 CMYK) with a
// JFIF header stating `dpi` (dots per inch).
inline Bytes MakeJpeg(Int32 w, Int32 h, Int32 kind, double dpi) {
  const Int32 comps = kind == 0 ? 1 : kind == 1 ? 3 : 4;
  Bytes pixels(static_cast<std::size_t>(w) * h * comps);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<Byte>(i * 7);
  Filters::MemoryFilter out(64, false);
  Filters::ExtBufInputFilter in(pixels.data(), pixels.size());
  Filters::FilterReader r(in);
  Filters::JPEGCompress(out, r, h, w, static_cast<UInt32>(w * comps), kind, dpi, 8, 90, false);
  out.SwitchToInput();
  Filters::FilterReader back(out);
  Bytes jpeg;
  back.ReadAll(jpeg);
  return jpeg;
}

// `segment` (marker, length and body) inserted right after the SOI marker.
inline Bytes InsertAfterSOI(const Bytes& jpeg, const Bytes& segment) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// An APP1 EXIF segment with little-endian TIFF data holding the entries
// (tag, type, count, value) and the rationals they point at.
struct ExifEntry {
  UInt16 tag, type;
  UInt32 count, value;
};
inline Bytes ExifSegment(const std::vector<ExifEntry>& entries, const std::vector<std::pair<UInt32, UInt32>>& rationals) {
  Bytes tiff = {'I', 'I', 42, 0};
  Le32(tiff, 8);
  Le16(tiff, static_cast<UInt32>(entries.size()));
  const UInt32 data_at = 8 + 2 + 12 * static_cast<UInt32>(entries.size()) + 4;
  for (const ExifEntry& e : entries) {
    Le16(tiff, e.tag);
    Le16(tiff, e.type);
    Le32(tiff, e.count);
    Le32(tiff, e.type == 5 ? data_at + 8 * e.value : e.value);
  }
  Le32(tiff, 0);
  for (const auto& [num, den] : rationals) {
    Le32(tiff, num);
    Le32(tiff, den);
  }
  Bytes seg = {0xFF, 0xE1};
  const UInt32 len = static_cast<UInt32>(2 + 6 + tiff.size());
  seg.push_back(static_cast<Byte>(len >> 8));
  seg.push_back(static_cast<Byte>(len));
  const char* exif = "Exif\0\0";
  seg.insert(seg.end(), exif, exif + 6);
  seg.insert(seg.end(), tiff.begin(), tiff.end());
  return seg;
}

inline Filters::Filter::Ptr SourceOf(const Bytes& bytes) {
  auto mem = std::make_unique<Filters::MemoryFilter>(bytes.size() + 1, false);
  {
    Filters::FilterWriter w(mem.get());
    w.WriteBuffer(bytes.data(), bytes.size());
    w.Commit();
  }
  mem->SwitchToInput();
  return mem;
}

inline std::unique_ptr<Img::Image> Read(const Bytes& bytes, Int32 page = -1) {
  Img::ImportOptions o;
  o.m_page_number = page;
  return Img::Image::Create(SourceOf(bytes), nullptr, &o);
}

inline Bytes Decoded(Img::Image& image) {
  Filters::Filter::Ptr f = image.GetDecodedData();
  Filters::FilterReader r(*f);
  Bytes out;
  r.ReadAll(out);
  return out;
}

}  // namespace testing_support
}  // namespace zel
