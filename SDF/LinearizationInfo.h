// The record a linearized save fills while it runs: the object order, the
// page groups and the hint data. It lives only during that save.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

struct LinearizationInfo {
  // Object numbers in the order the linearized file holds them.
  std::vector<UInt32> order;
};

}  // namespace SDF
}  // namespace zel
