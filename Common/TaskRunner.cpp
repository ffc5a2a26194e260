/*
 * Keeps one process-wide task runner in a slot guarded by a mutex, which both access functions
 * lock before they look at or replace it.
 */
#include "Common/TaskRunner.h"

#include <mutex>

#include "Common/Task.h"

namespace zel {

namespace {

constexpr UInt32 kWorkerCount = 4;

struct RunnerSlot {
  std::mutex mutex;
  std::unique_ptr<TaskRunner> runner;
  // Tells a runner that was never made from one that was destroyed: the first request of any kind
  // creates it, but after a destroy a plain get returns null.
  bool used = false;
};

// Built on first use, so that callers from static initialisers find it ready.
RunnerSlot& Slot() {
  static RunnerSlot slot;
  return slot;
}

}  // namespace

void TaskRunner::Start(std::shared_ptr<iTask> task) { StartTask(std::move(task), nullptr); }

TaskRunner* GetTaskRunner(Int32 kind) {
  RunnerSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.used) {
    slot.used = true;
    slot.runner = std::make_unique<TaskRunner>(kWorkerCount);
  }
  if (kind == kTaskRunnerDestroy) {
    slot.runner.reset();
    return nullptr;
  }
  if (kind == kTaskRunnerCreate && !slot.runner)
    slot.runner = std::make_unique<TaskRunner>(kWorkerCount);
  return slot.runner.get();
}

TaskRunner& AcquireTaskRunner() {
  RunnerSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.used = true;
  if (!slot.runner) slot.runner = std::make_unique<TaskRunner>(kWorkerCount);
  return *slot.runner;
}

}  // namespace zel
