// Background tasks.
//
// An iTask is a unit of work run in steps on a worker thread of its own: Run
// does one step and says whether it wants another. The task is shared through
// a std::shared_ptr by its creator (who may cancel it) and the worker thread,
// which holds it until it is done. Cancelling takes effect between steps.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "Common/BasicTypes.h"

namespace zel {

class iTask {
 public:
  // Flags of GetState().
  static constexpr UInt32 kNotStarted = 1;       // cleared when the first step starts
  static constexpr UInt32 kRunning = 2;          // set while Run executes
  static constexpr UInt32 kCancelRequested = 4;  // set by Cancel
  static constexpr UInt32 kFinished = 8;         // set when the run loop ends

  iTask() noexcept : m_state(kNotStarted) {}
  virtual ~iTask();
  iTask(const iTask&) = delete;
  iTask& operator=(const iTask&) = delete;

  // Performs one step; true asks for another step, false means done.
  virtual bool Run() = 0;

  // Asks the task to stop: a running step finishes, no further step starts.
  // Does not wait. Calls OnCancel.
  void Cancel();

  UInt32 GetState() const noexcept { return m_state.load(); }

 protected:
  // Called by Cancel after the flag is set.
  virtual void OnCancel();
  // Called once when the task ends after its last step or after a failure
  // (not when it was cancelled before a step).
  virtual void OnFinished();

 private:
  friend void RunTask(iTask& task) noexcept;

  std::atomic<UInt32> m_state;
};

// The run loop, on the calling thread: steps until Run returns false, an
// exception escapes Run (it is swallowed), or a cancel request is seen.
void RunTask(iTask& task) noexcept;

// The body of a worker thread: the thread's name and the task it runs.
struct WrappedTask {
  std::string name;
  std::shared_ptr<iTask> task;

  // The name the worker announces: "Solo iTask" when none was given.
  const char* ThreadName() const noexcept;
  void operator()() const noexcept;
};

// Runs the task on a new detached thread. A null name means no name. Throws
// Common::Exception for a null task, and std::system_error when no thread can
// be created (the task then never runs).
void StartTask(std::shared_ptr<iTask> task, const char* name);

// Names the calling thread for debuggers and process listings, cut to the
// platform's limit (15 bytes on Linux).
void SetCurrentThreadName(const char* name) noexcept;

}  // namespace zel
