// The progress report a save gives its caller: the number of steps is set
// once, then the save advances one step per cross-reference entry.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class iProgressMonitor {
 public:
  virtual ~iProgressMonitor() = default;
  virtual void SetRange(UInt64 steps) = 0;
  virtual void Advance() = 0;
};

}  // namespace SDF
}  // namespace zel
