// Pixels of the small BGRA pages the page-render tests draw: a pixel that
// prints itself, the colours the tests expect, reading a pixel with y up,
// and the collector the render context reports its errors through.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {
namespace test {

struct Pixel {
  int b, g, r, a;
  bool operator==(const Pixel& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.b << ", " << p.g << ", " << p.r << ", " << p.a << ")";
}

inline const Pixel kWhite{255, 255, 255, 255};
inline const Pixel kRed{0, 0, 255, 255};
inline const Pixel kGreen{0, 255, 0, 255};
inline const Pixel kBlue{255, 0, 0, 255};
inline const Pixel kBlack{0, 0, 0, 255};

// The pixel at (x, y) of a square page `size` pixels wide, y counted up
// from the bottom row as in page space.
inline Pixel PixelAt(const std::vector<Byte>& pixels, Int32 size, int x, int y) {
  const Byte* p = pixels.data() + (static_cast<size_t>(size - 1 - y) * size + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// An error callback that appends each message to a vector of strings.
inline void CollectErrors(const char* text, void* data) {
  static_cast<std::vector<std::string>*>(data)->push_back(text);
}

}  // namespace test
}  // namespace PDF
}  // namespace zel
