// Helpers shared by the codec tests: sources that deliver bytes in windows
// of a chosen size, and reading a decoder to its end.
#pragma once

#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "support/ChunkFilters.h"

namespace zel {
namespace codec_test {

// The bytes cut into pieces of at most `piece` bytes (one piece when 0).
inline std::vector<std::string> Pieces(const std::string& data, size_t piece = 0) {
  std::vector<std::string> out;
  if (piece == 0) piece = data.size() + 1;
  for (size_t i = 0; i < data.size(); i += piece) out.push_back(data.substr(i, piece));
  return out;
}

// An owned source delivering data in windows of at most `piece` bytes.
inline std::unique_ptr<testing_support::ChunkSource> Source(const std::string& data,
                                                            size_t piece = 0) {
  return std::make_unique<testing_support::ChunkSource>(Pieces(data, piece));
}

// Everything the filter yields until the end of data.
inline std::string ReadToEnd(Filters::Filter& f) {
  std::string out;
  while (true) {
    const UInt64 n = f.Size();
    if (n == 0) break;
    out.append(reinterpret_cast<const char*>(f.Begin()), static_cast<size_t>(n));
    f.Consume(n);
  }
  return out;
}

// Writes the data into an output filter in pieces of at most `piece` bytes
// (one piece when 0), committing after each, then flushes the chain.
inline void WriteInPieces(Filters::Filter& f, const std::string& data, size_t piece = 0) {
  Filters::FilterWriter w(f);
  for (const std::string& p : Pieces(data, piece)) {
    w.WriteBuffer(p.data(), p.size());
    w.Commit();
  }
  w.Flush();
}

// Deterministic bytes that compress somewhat: runs and noise mixed.
inline std::string SampleBytes(size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>((i / 64) % 3 == 0 ? 'a' + (i % 7) : (x >> 16) & 0xFF);
  }
  return s;
}

}  // namespace codec_test
}  // namespace zel
