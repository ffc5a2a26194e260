// Paths for the hinter tests, built as operator bytes and coordinates.
#pragma once

#include <initializer_list>
#include <vector>

#include "PDF/Render/LegacyPathHinter.h"

namespace zel {
namespace PDF {
namespace test {

// The builders append through Op and return the object itself, so calls chain. Nothing checks that
// the coordinates fit the operator, which lets tests build malformed paths too.
struct Path {
  std::vector<Byte> ops;
  std::vector<double> coords;
  bool clip = false;
  bool nonzero = true;

  Path& M(double x, double y) { return Op(1, {x, y}); }
  Path& L(double x, double y) { return Op(2, {x, y}); }
  Path& C(double x1, double y1, double x2, double y2, double x3, double y3) {
    return Op(3, {x1, y1, x2, y2, x3, y3});
  }
  Path& H() { return Op(6, {}); }
  // A closed rectangle as move-to and three line-tos.
  Path& Rect(double x1, double y1, double x2, double y2) { return M(x1, y1).L(x2, y1).L(x2, y2).L(x1, y2).H(); }
  Path& Op(Byte op, std::initializer_list<double> c) {
    ops.push_back(op);
    coords.insert(coords.end(), c);
    return *this;
  }
  // The result borrows both vectors: it holds only while this object lives and gains no more
  // operators. A temporary path lasts to the end of the full expression, long enough for one call.
  HintInput Input() const {
    HintInput in;
    in.ops = ops.data();
    in.op_count = static_cast<UInt32>(ops.size());
    in.coords = coords.data();
    in.coord_count = static_cast<UInt32>(coords.size());
    in.is_clip = clip;
    in.nonzero = nonzero;
    return in;
  }
};

inline const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

// Copies the values, so they can be compared after the hinter is gone or reused.
inline std::vector<double> Points(HintView<double> v) { return std::vector<double>(v.data, v.data + v.count); }
inline std::vector<Byte> Ops(HintView<Byte> v) { return std::vector<Byte>(v.data, v.data + v.count); }

}  // namespace test
}  // namespace PDF
}  // namespace zel
