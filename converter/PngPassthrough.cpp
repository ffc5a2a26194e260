/*
 * Wraps the stored, still compressed data of a suitable image in PNG chunks without encoding it
 * again. PassThroughPng first tests the dictionary, then reads the raw stream, has InflatesToRows
 * prove that it holds the expected rows unless the caller vouches for them, and finally writes the
 * signature, header, data and end chunks. A failed test or a standard exception gives an empty
 * vector.
 */
#include "converter/PngPassthrough.h"

#include <zlib.h>

#include <cstring>
#include <exception>
#include <string>

#include "Filters/FilterReader.h"
#include "SDF/Objects.h"

namespace zel {
namespace dravik {

namespace {

bool NameIs(SDF::Obj* o, const char* name) { return o && o->IsName() && std::strcmp(o->GetName(), name) == 0; }

// The only element of a one-element array, or the object itself.
SDF::Obj* Single(SDF::Obj* o) {
  // An array of no or several elements gives null, so a chain of filters fails the name test in
  // PassThroughPng.
  if (o && o->IsArray()) return o->Size() == 1 ? o->GetAt(0) : nullptr;
  return o;
}

// A whole number of the dictionary, `fallback` when absent; -1 when not one.
Int64 Whole(SDF::Obj* dict, const char* key, Int64 fallback) {
  SDF::Obj* v = dict ? dict->FindObj(key) : nullptr;
  if (!v) return fallback;
  if (!v->IsNumber()) return -1;
  const double d = v->GetNumber();
  // The range is tested before the cast, because converting a double that does not fit an Int64 is
  // undefined; the negated form also turns NaN away.
  if (!(d >= 0 && d <= 2147483647.0) || d != static_cast<double>(static_cast<Int64>(d))) return -1;
  return static_cast<Int64>(d);
}

// Whether `data` inflates to exactly `rows` rows of `row` bytes, each
// starting with a PNG filter byte (0 to 4); `used` is the length of the
// compressed stream (bytes after its end are not part of it).
bool InflatesToRows(const std::vector<Byte>& data, UInt64 rows, UInt64 row, UInt64& used) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return false;
  // Releases the zlib state on each of the returns below.
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  // The caller limits `row` to 2^30 and `rows` stays below 2^31, so the product fits 64 bits.
  const UInt64 total = rows * row;
  Byte out[65536];
  UInt64 produced = 0;
  UInt64 next_filter = 0;  // offset of the next row's filter byte
  const Byte* in = data.data();
  UInt64 left = data.size();
  for (;;) {
    // zlib counts input in a 32-bit field, so longer data goes in by pieces of at most 1 GiB.
    const uInt chunk = static_cast<uInt>(std::min<UInt64>(left, 1u << 30));
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = chunk;
    z.next_out = out;
    z.avail_out = sizeof out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const UInt64 consumed = chunk - z.avail_in;
    in += consumed;
    left -= consumed;
    const UInt64 n = sizeof out - z.avail_out;
    // Offsets count from the start of the inflated data, and subtracting `produced` finds the byte
    // in `out`. With rows of 100000 bytes the first block of 65536 holds the filter byte at 0, and
    // the second holds the next one at 100000 - 65536 = 34464.
    for (; next_filter < produced + n; next_filter += row)
      if (next_filter >= total || out[next_filter - produced] > 4) return false;
    produced += n;
    if (produced > total) return false;
    if (rc == Z_STREAM_END) {
      used = data.size() - left;
      return produced == total;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    if (n == 0 && consumed == 0) return false;  // no progress: truncated
  }
}

void PutUInt32(std::vector<Byte>& out, UInt32 v) {
  const Byte b[4] = {static_cast<Byte>(v >> 24), static_cast<Byte>(v >> 16), static_cast<Byte>(v >> 8),
                     static_cast<Byte>(v)};
  out.insert(out.end(), b, b + 4);
}

void PutChunk(std::vector<Byte>& out, const char* type, const Byte* data, UInt32 size) {
  PutUInt32(out, size);
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  // The checksum covers the type and the data but not the length, hence `start` after the length
  // field.
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
  PutUInt32(out, static_cast<UInt32>(crc));
}

}  // namespace

std::vector<Byte> PassThroughPng(SDF::Obj* xobject, bool rows_known) {
  try {
    if (!xobject || !xobject->IsStream()) return {};
    if (!NameIs(Single(xobject->FindObj("Filter")), "FlateDecode")) return {};
    SDF::Obj* parms = Single(xobject->FindObj("DecodeParms"));
    if (!parms || !parms->IsDict()) return {};
    const Int64 predictor = Whole(parms, "Predictor", 1);
    if (predictor < 10 || predictor > 15) return {};
    SDF::Obj* im = xobject->FindObj("ImageMask");
    if ((im && im->IsBool() && im->GetBool()) || xobject->FindObj("Decode")) return {};
    SDF::Obj* cs = xobject->FindObj("ColorSpace");
    const Int64 channels = NameIs(cs, "DeviceRGB") ? 3 : NameIs(cs, "DeviceGray") ? 1 : 0;
    if (channels == 0) return {};
    const Int64 width = Whole(xobject, "Width", -1), height = Whole(xobject, "Height", -1);
    if (width <= 0 || height <= 0 || Whole(xobject, "BitsPerComponent", -1) != 8) return {};
    // The row filters were applied with the layout in the parameters, so it has to equal the
    // image's own; the fallbacks are the PDF defaults.
    if (Whole(parms, "Colors", 1) != channels || Whole(parms, "BitsPerComponent", 8) != 8 ||
        Whole(parms, "Columns", 1) != width)
      return {};
    // One filter byte precedes the samples: 100 RGB pixels make a row of 301 bytes.
    const UInt64 row = 1 + static_cast<UInt64>(width) * static_cast<UInt64>(channels);
    if (row > (UInt64{1} << 31) / 2) return {};

    Filters::Filter::Ptr raw = xobject->GetRawStream(true);
    if (!raw) return {};
    std::vector<Byte> data;
    Filters::FilterReader r(*raw);
    r.ReadAll(data);
    UInt64 used = data.size();
    if (!rows_known && !InflatesToRows(data, static_cast<UInt64>(height), row, used)) return {};

    std::vector<Byte> png;
    // Signature, header and end chunk take 45 bytes and each data chunk adds 12, so this
    // reservation avoids growing the vector.
    png.reserve(used + used / 65536 * 12 + 64);
    static const Byte kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.insert(png.end(), kSignature, kSignature + 8);
    Byte header[13];
    const UInt32 w = static_cast<UInt32>(width), h = static_cast<UInt32>(height);
    const Byte wh[8] = {static_cast<Byte>(w >> 24), static_cast<Byte>(w >> 16), static_cast<Byte>(w >> 8),
                        static_cast<Byte>(w),       static_cast<Byte>(h >> 24), static_cast<Byte>(h >> 16),
                        static_cast<Byte>(h >> 8),  static_cast<Byte>(h)};
    std::memcpy(header, wh, 8);
    header[8] = 8;                           // bits per sample
    header[9] = channels == 3 ? 2 : 0;       // truecolour or grey
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
    PutChunk(png, "IHDR", header, 13);
    constexpr UInt64 kChunk = UInt64{1} << 20;
    // The pieces are one zlib stream cut anywhere, as PNG allows: 2.5 MiB become chunks of 1, 1
    // and 0.5 MiB.
    for (UInt64 at = 0; at < used; at += kChunk)
      PutChunk(png, "IDAT", data.data() + at, static_cast<UInt32>(std::min(kChunk, used - at)));
    PutChunk(png, "IEND", nullptr, 0);
    return png;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace dravik
}  // namespace zel
