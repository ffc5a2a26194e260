// Codec throughput: Flate decoding through the filter chain against zlib's
// own inflate on the same buffers (a FlateDecode_Ours/_Theirs pair), and the
// LZW and ASCII85 decoders in MB/s.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <map>
#include <string>
#include <utility>

#include "Filters/ASCII85Decode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FlateDecode.h"
#include "Filters/LZWDecode.h"

namespace {

using zel::Byte;
using zel::UInt32;
using zel::UInt64;

// Page-content-like text: operators, numbers and repeats, 4 MB.
const std::string& Plain() {
  static const std::string s = [] {
    std::string t;
    // The fixed seed gives the same text on each run, so results can be compared between runs.
    // Unsigned overflow in the generator wraps by definition.
    UInt32 x = 7;
    while (t.size() < (4u << 20)) {
      x = x * 1103515245u + 12345u;
      t += std::to_string(x % 612) + " " + std::to_string((x >> 10) % 792) + " m " +
           std::to_string((x >> 4) % 100) + " 0 0 " + std::to_string((x >> 7) % 50) +
           " re f\nBT /F1 12 Tf (text " + std::to_string(x % 97) + ") Tj ET\n";
    }
    return t;
  }();
  return s;
}

const std::string& Compressed() {
  static const std::string z = [] {
    const std::string& p = Plain();
    // compressBound gives the worst-case size. compress2 replaces n with the size really used, and
    // the resize cuts off the rest.
    std::string out(compressBound(p.size()), '\0');
    uLongf n = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(p.data()),
              p.size(), 6);
    out.resize(n);
    return out;
  }();
  return z;
}

// Reads a filter to its end window by window. Each window is consumed whole before the next is
// asked for, and a size of 0 ends the loop.
UInt64 Drain(zel::Filters::Filter& f) {
  UInt64 total = 0;
  while (const UInt64 n = f.Size()) {
    benchmark::DoNotOptimize(f.Begin());
    f.Consume(n);
    total += n;
  }
  return total;
}

void FlateDecode_Ours(benchmark::State& state) {
  // Fetched before the loop, so that generating and compressing the text on first use stays out of
  // the measured time.
  const std::string& z = Compressed();
  for (auto _ : state) {
    zel::Filters::FlateDecode d(std::make_unique<zel::Filters::ExtBufInputFilter>(z.data(), z.size()));
    benchmark::DoNotOptimize(Drain(d));
  }
  // Throughput counts decoded bytes, not compressed ones, here and in the zlib partner.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Plain().size()));
}
BENCHMARK(FlateDecode_Ours);

// zlib inflating the same buffer into a 4096-byte window, as a reader of
// the chain sees it.
void FlateDecode_Theirs(benchmark::State& state) {
  const std::string& z = Compressed();
  Byte out[4096];
  for (auto _ : state) {
    z_stream s{};
    inflateInit(&s);
    // next_in may lack const in zlib's interface, hence the cast; inflate only reads the input.
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    s.avail_in = static_cast<uInt>(z.size());
    int r = Z_OK;
    // Z_STREAM_END or an error ends the loop. Each pass overwrites the same window.
    while (r == Z_OK) {
      s.next_out = out;
      s.avail_out = sizeof out;
      r = inflate(&s, Z_NO_FLUSH);
      benchmark::DoNotOptimize(out);
    }
    inflateEnd(&s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Plain().size()));
}
BENCHMARK(FlateDecode_Theirs);

// A plain PDF LZW encoder (EarlyChange 1) for the decoder's input.
std::string LZWEncode(const std::string& in) {
  std::string out;
  UInt64 acc = 0;
  int bits = 0;
  // Packs codes with the highest bit first; up to 7 bits wait in acc for the next call. The first
  // code, 256 in 9 bits, puts out the byte 0x80 and leaves one zero bit. Bits already written move
  // up and fall out of acc.
  auto put = [&](UInt32 code, int width) {
    acc = (acc << width) | code;
    bits += width;
    while (bits >= 8) {
      out += static_cast<char>((acc >> (bits - 8)) & 0xFF);
      bits -= 8;
    }
  };
  std::map<std::pair<int, Byte>, int> dict;
  // Codes 0 to 255 stand for single bytes, 256 clears the table and 257 ends the data, so new
  // entries start at 258.
  int next = 258, width = 9;
  put(256, width);
  // Needs non-empty input. From here on w is the code of the longest match so far.
  int w = static_cast<Byte>(in[0]);
  for (size_t i = 1; i < in.size(); ++i) {
    const Byte c = static_cast<Byte>(in[i]);
    auto it = dict.find({w, c});
    if (it != dict.end()) {
      w = it->second;
      continue;
    }
    put(static_cast<UInt32>(w), width);
    dict[{w, c}] = next++;
    // Storing entry 511 makes next 512, so the following code already has 10 bits. The decoder is
    // one entry behind the encoder at that point, which is why EarlyChange 1 makes it switch at
    // the same code.
    if (next == (1 << width) && width < 12) ++width;
    if (next == 4095) {
      // The clear code still goes out in the old width, 12 bits; only then do the table and the
      // width start over. The byte in c is carried on as the first code after the clear.
      put(256, width);
      dict.clear();
      next = 258;
      width = 9;
    }
    w = c;
  }
  put(static_cast<UInt32>(w), width);
  put(257, width);
  // Pads the last byte with zero bits on the right.
  if (bits > 0) out += static_cast<char>((acc << (8 - bits)) & 0xFF);
  return out;
}

void LZWDecode_Throughput(benchmark::State& state) {
  static const std::string enc = LZWEncode(Plain());
  for (auto _ : state) {
    zel::Filters::LZWDecode d(std::make_unique<zel::Filters::ExtBufInputFilter>(enc.data(), enc.size()), 1, 4096);
    benchmark::DoNotOptimize(Drain(d));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Plain().size()));
}
BENCHMARK(LZWDecode_Throughput);

void ASCII85Decode_Throughput(benchmark::State& state) {
  static const std::string text = [] {
    const std::string& p = Plain();
    std::string t;
    // Takes whole groups of four only; up to three bytes at the end are left out, which the byte
    // count below allows for by rounding down.
    for (size_t i = 0; i + 4 <= p.size(); i += 4) {
      UInt32 v = 0;
      for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<Byte>(p[i + k]);
      char d[5];
      // Fills the digits from the last to the first, as each remainder is the lowest base-85
      // digit. The bytes "Man " form 1298230816 and become "9jqo^".
      for (int k = 4; k >= 0; --k, v /= 85) d[k] = static_cast<char>('!' + v % 85);
      t.append(d, 5);
      // True for every 16th group, so a line holds 80 characters.
      if (i % 64 == 60) t += '\n';
    }
    return t + "~>";
  }();
  for (auto _ : state) {
    zel::Filters::ASCII85Decode d(std::make_unique<zel::Filters::ExtBufInputFilter>(text.data(), text.size()), 4096);
    benchmark::DoNotOptimize(Drain(d));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (Plain().size() & ~size_t{3})));
}
BENCHMARK(ASCII85Decode_Throughput);

}  // namespace
