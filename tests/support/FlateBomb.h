// Decompression bombs for tests: zero bytes in a zlib stream, deflated
// again `layers` times, made without compressing all the zeros.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace zel {
namespace testing_support {

// zlib data of `data` at level 9.
inline std::string Deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

// A zlib stream of `mebibytes` MiB of zero bytes, deflated `layers` times in
// all. After a full flush deflate keeps no history, so each MiB of zeros
// compresses to the same block; the Adler-32 of n zeros is
// ((n mod 65521) << 16) | 1.
inline std::string ZeroBomb(unsigned mebibytes, int layers = 3) {
  const std::string zeros(1 << 20, '\0');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string block;
  for (int round = 0; round < 2; ++round) {
    block.assign(deflateBound(&z, zeros.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
  }
  deflateEnd(&z);
  const std::uint64_t total = std::uint64_t{mebibytes} << 20;
  const std::uint32_t adler = static_cast<std::uint32_t>(((total % 65521) << 16) | 1);
  std::string data = "\x78\xda";
  data.reserve(2 + block.size() * mebibytes + 6);
  for (unsigned i = 0; i < mebibytes; ++i) data += block;
  data += std::string("\x03\x00", 2);
  for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<char>((adler >> shift) & 0xFF));
  for (int i = 1; i < layers; ++i) data = Deflate(data);
  return data;
}

// The Filter entry for `layers` Flate layers.
inline std::string FlateFilters(int layers = 3) {
  std::string f = "/Filter [";
  for (int i = 0; i < layers; ++i) f += " /FlateDecode";
  return f + " ]";
}

}  // namespace testing_support
}  // namespace zel
