// The object through which the library starts unnamed background tasks, and
// the process-wide instance of it.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"

namespace zel {

class iTask;

class TaskRunner {
 public:
  // Every started task gets a thread of its own: the worker count is kept
  // for callers but bounds nothing.
  explicit TaskRunner(UInt32 worker_count) noexcept : m_worker_count(worker_count) {}

  // Starts the task on a new detached thread (see StartTask).
  void Start(std::shared_ptr<iTask> task);

  UInt32 GetWorkerCount() const noexcept { return m_worker_count; }

 private:
  UInt32 m_worker_count;
};

// Request kinds of GetTaskRunner.
inline constexpr Int32 kTaskRunnerGet = 0;
inline constexpr Int32 kTaskRunnerDestroy = 1;  // library termination
inline constexpr Int32 kTaskRunnerCreate = 2;   // library initialisation

// The process-wide runner (4 workers). The first call in the process creates
// it; kTaskRunnerDestroy destroys it and returns null; kTaskRunnerCreate
// creates one when none exists; every call returns the current runner, which
// is null after a destroy until the next create.
TaskRunner* GetTaskRunner(Int32 kind);

// The process-wide runner for code about to start a task: creates one when
// none exists, so it never returns null.
TaskRunner& AcquireTaskRunner();

}  // namespace zel
