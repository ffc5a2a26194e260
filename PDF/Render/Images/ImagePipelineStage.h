// The body of a pipeline filter as oneTBB copies it: only a pointer to the
// stage, which lives on the caller's stack for the whole run. TBB hands its
// copies to worker threads inside its own (uninstrumented) library, so the
// thread checker is told to ignore reads of this pointer alone; everything
// the stage touches is ordered by the stage's own locks and atomics.
#pragma once

#include <utility>

namespace zel {
namespace PDF {

template <class Stage>
struct PipelineStageRef {
  Stage* stage;
  template <class... Args>
  auto operator()(Args&&... args) const {
    return (*stage)(std::forward<Args>(args)...);
  }
};

template <class Stage>
PipelineStageRef<Stage> RefTo(Stage& s) noexcept {
  return PipelineStageRef<Stage>{&s};
}

}  // namespace PDF
}  // namespace zel
