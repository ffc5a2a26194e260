// Text metrics measured into storage the caller keeps: the element builder
// measures every run it makes into its own arrays, which keep their room
// from run to run.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {
class GState;
namespace ElementAlgo {

// What a measure gives besides the positions and code lengths.
struct TextMeasure {
  double end_x = 0, end_y = 0;
  double length = 0;
  UInt32 consumed = 0;
};

// ComputeTextMetrics with the positions (two doubles a character) and the
// byte counts of multi-byte codes written into `positions` and `lengths`,
// which are cleared first.
void MeasureText(GState& gs, const Byte* data, UInt32 size, double x, double y, double adj,
                 std::vector<double>& positions, std::vector<Int32>& lengths, TextMeasure& out);

}  // namespace ElementAlgo
}  // namespace PDF
}  // namespace zel
