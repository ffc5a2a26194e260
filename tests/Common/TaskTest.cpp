/*
 * Exercises the step loop of tasks, starting them on other threads, the process-wide runner and
 * the clock functions. The task classes defined here count their steps or wait at a gate, so a
 * test can tell how far the loop has come. Where a worker thread is involved, the test polls for
 * the expected state under a time limit, because it has no thread handle to join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "Common/Clock.h"
#include "Common/Exception.h"
#include "Common/Task.h"
#include "Common/TaskRunner.h"

namespace zel {
namespace {

using namespace std::chrono_literals;

// Asks the predicate about once a millisecond and gives up after ten seconds, so a worker that
// hangs becomes a failed check instead of a blocked test run. The steady clock keeps changes of
// the system time out of the limit.
template <class P>
bool Eventually(P pred) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A task that asks for a fixed number of extra steps, optionally throws, and
// counts its steps and hook calls.
class CountingTask : public iTask {
 public:
  // The two throwing kinds differ in what catches them: the int is not derived from
  // std::exception, so only a catch-all handler stops it.
  enum class Throw { kNothing, kStd, kInt };

  explicit CountingTask(int extra_steps, Throw what = Throw::kNothing)
      : m_extra(extra_steps), m_throw(what) {}

  // Returning true asks for another step. With three extra steps the counts 1, 2 and 3 still pass
  // the comparison and 4 does not, which makes four steps. The count rises before the throw, so a
  // throwing step is counted too.
  bool Run() override {
    // Kept for later, because the running state can no longer be seen once the loop has ended.
    m_state_in_run = GetState();
    ++m_steps;
    if (m_throw == Throw::kStd) throw std::runtime_error("step failed");
    if (m_throw == Throw::kInt) throw 42;
    return m_steps <= m_extra;
  }

  // Atomic because the test thread reads these while a worker may be changing them.
  std::atomic<int> m_steps{0}, m_cancels{0}, m_finishes{0};
  std::atomic<UInt32> m_state_in_run{0};

 protected:
  void OnCancel() override { ++m_cancels; }
  void OnFinished() override { ++m_finishes; }

 private:
  int m_extra;
  Throw m_throw;
};

TEST(Task, RunLoopSteps) {
  struct Case {
    const char* name;
    int extra_steps;
    CountingTask::Throw what;
    int steps;
  } cases[] = {
      {"done at once", 0, CountingTask::Throw::kNothing, 1},
      {"three more steps", 3, CountingTask::Throw::kNothing, 4},
      {"standard exception", 3, CountingTask::Throw::kStd, 1},
      {"non-standard exception", 3, CountingTask::Throw::kInt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingTask task(c.extra_steps, c.what);
    EXPECT_EQ(iTask::kNotStarted, task.GetState());
    // Runs the loop on the calling thread, so the counters are final when it returns. An exception
    // does not escape it: the loop ends after that step and the finish hook is still called once.
    RunTask(task);
    EXPECT_EQ(c.steps, task.m_steps);
    EXPECT_EQ(1, task.m_finishes);
    EXPECT_EQ(0, task.m_cancels);
    EXPECT_EQ(iTask::kFinished, task.GetState());
    EXPECT_EQ(iTask::kRunning, task.m_state_in_run.load());
  }
}

TEST(Task, CancelBeforeStart) {
  CountingTask task(5);
  task.Cancel();
  EXPECT_EQ(1, task.m_cancels);
  // The state is a set of bits; cancelling adds its bit and leaves the others alone.
  EXPECT_EQ(iTask::kNotStarted | iTask::kCancelRequested, task.GetState());
  RunTask(task);
  EXPECT_EQ(0, task.m_steps);
  // A task cancelled before its first step gets the finished bit but no finish hook, so the hook
  // cannot stand in for the state here.
  EXPECT_EQ(0, task.m_finishes);
  EXPECT_EQ(iTask::kNotStarted | iTask::kCancelRequested | iTask::kFinished, task.GetState());
}

// Cancels itself from inside a step: the step finishes, no further one starts.
class SelfCancellingTask : public iTask {
 public:
  bool Run() override {
    ++m_steps;
    if (m_steps == 2) Cancel();
    return true;
  }
  // A plain int is enough, as this task runs on the test's own thread.
  int m_steps = 0;
};

TEST(Task, CancelDuringStepTakesEffectAtNextCheck) {
  SelfCancellingTask task;
  RunTask(task);
  EXPECT_EQ(2, task.m_steps);
  // The running bit is gone at the end, while the cancel request stays visible.
  EXPECT_EQ(iTask::kCancelRequested | iTask::kFinished, task.GetState());
}

// Blocks in its step until released, so a cancel from outside lands mid-step.
class GatedTask : public iTask {
 public:
  bool Run() override {
    ++m_steps;
    // Raised after the count, so whoever sees the flag also sees the step counted.
    m_in_step = true;
    while (!m_open) std::this_thread::sleep_for(1ms);
    m_in_step = false;
    return true;  // would run forever without the cancel
  }
  std::atomic<int> m_steps{0};
  std::atomic<bool> m_in_step{false}, m_open{false};
};

TEST(Task, StartTaskRunsOnDetachedThread) {
  auto task = std::make_shared<GatedTask>();
  StartTask(task, "FontConfig Setup");
  ASSERT_TRUE(Eventually([&] { return task->m_in_step.load(); }));
  EXPECT_EQ(iTask::kRunning, task->GetState());
  task->Cancel();
  EXPECT_TRUE(task->GetState() & iTask::kRunning);  // Cancel does not wait
  // The gate opens only after the cancel, so the request is already set when the step returns
  // true. That is why exactly one step is counted.
  task->m_open = true;
  ASSERT_TRUE(Eventually([&] { return (task->GetState() & iTask::kFinished) != 0; }));
  EXPECT_EQ(1, task->m_steps);
  // The worker gives its reference back when it ends.
  EXPECT_TRUE(Eventually([&] { return task.use_count() == 1; }));
}

TEST(Task, WorkerSurvivesThrowingTaskAndReleasesIt) {
  // Both kinds have to be caught on the worker, since an exception leaving a thread function ends
  // the whole process.
  for (auto what : {CountingTask::Throw::kInt, CountingTask::Throw::kStd}) {
    auto task = std::make_shared<CountingTask>(0, what);
    std::weak_ptr<CountingTask> weak = task;
    StartTask(task, nullptr);
    ASSERT_TRUE(Eventually([&] { return task->m_finishes.load() == 1; }));
    EXPECT_EQ(1, task->m_steps);
    // Drops the test's own reference, so the weak pointer can expire only once the worker has let
    // go as well.
    task.reset();
    EXPECT_TRUE(Eventually([&] { return weak.expired(); }));
  }
}

TEST(Task, StartRefusesNullTask) {
  // Written out as try and catch because the message is checked along with the type.
  try {
    StartTask(nullptr, "x");
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ("Cannot start a null task", e.GetMessage());
  }
  TaskRunner runner(4);
  EXPECT_THROW(runner.Start(nullptr), Common::Exception);
}

TEST(Task, WorkerThreadNames) {
  // An empty name falls back to the default one. The outer parentheses keep the macro from
  // splitting its arguments at the comma inside the braces.
  EXPECT_STREQ("Solo iTask", (WrappedTask{"", nullptr}.ThreadName()));
  EXPECT_STREQ("DispCache", (WrappedTask{"DispCache", nullptr}.ThreadName()));
}

TEST(TaskRunner, StartsTasks) {
  TaskRunner runner(4);
  EXPECT_EQ(4u, runner.GetWorkerCount());
  auto task = std::make_shared<CountingTask>(2);
  runner.Start(task);
  ASSERT_TRUE(Eventually([&] { return task->m_finishes.load() == 1; }));
  // The finish hook runs after the last step, so the count is final here: two extra steps and the
  // first.
  EXPECT_EQ(3, task->m_steps);
}

TEST(TaskRunner, ProcessWideRunnerRequests) {
  // Another test in this process may have destroyed the runner already, so
  // start from a create request.
  TaskRunner* first = GetTaskRunner(kTaskRunnerCreate);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, GetTaskRunner(kTaskRunnerGet));
  EXPECT_EQ(4u, first->GetWorkerCount());
  // A create request with a runner in place answers the existing one, and so does the unknown
  // request 7.
  EXPECT_EQ(first, GetTaskRunner(kTaskRunnerCreate));
  EXPECT_EQ(first, GetTaskRunner(7));

  EXPECT_EQ(nullptr, GetTaskRunner(kTaskRunnerDestroy));
  EXPECT_EQ(nullptr, GetTaskRunner(kTaskRunnerGet));  // stays gone
  EXPECT_EQ(nullptr, GetTaskRunner(kTaskRunnerDestroy));

  // Not compared with the first pointer, because a new runner may get the address of the destroyed
  // one.
  TaskRunner* second = GetTaskRunner(kTaskRunnerCreate);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(second, GetTaskRunner(kTaskRunnerGet));
  EXPECT_EQ(second, &AcquireTaskRunner());

  GetTaskRunner(kTaskRunnerDestroy);
  // Creates a runner when none exists, unlike the plain get request, which answers null after a
  // destroy.
  TaskRunner& acquired = AcquireTaskRunner();  // never null
  EXPECT_EQ(&acquired, GetTaskRunner(kTaskRunnerGet));
}

TEST(Clock, Sleep) {
  const Int64 t0 = Common::GetClockNanoseconds(Common::kMonotonicClock);
  Common::SleepMilliseconds(0);
  Common::SleepMilliseconds(-5);
  const Int64 t1 = Common::GetClockNanoseconds(Common::kMonotonicClock);
  EXPECT_LT(t1 - t0, 1000000000);  // returned at once (generous bound)
  Common::SleepMilliseconds(20);
  const Int64 t2 = Common::GetClockNanoseconds(Common::kMonotonicClock);
  EXPECT_GE(t2 - t1, 20000000);
}

TEST(Clock, Kinds) {
  // Kinds other than 1 read the monotonic clock: readings interleave.
  const Int64 a = Common::GetClockNanoseconds(0);
  const Int64 b = Common::GetClockNanoseconds(7);
  const Int64 c = Common::GetClockNanoseconds(-1);
  const Int64 d = Common::GetClockNanoseconds(0);
  EXPECT_LE(a, b);
  EXPECT_LE(b, c);
  EXPECT_LE(c, d);

  // Kind 1 is CPU time: it advances while the process computes and not while
  // it sleeps (a sleep of 30 ms costs far less than 30 ms of CPU).
  const Int64 cpu0 = Common::GetClockNanoseconds(Common::kProcessCpuClock);
  Common::SleepMilliseconds(30);
  const Int64 cpu1 = Common::GetClockNanoseconds(Common::kProcessCpuClock);
  EXPECT_LT(cpu1 - cpu0, 30000000);
  // Volatile keeps the compiler from removing the loop, which has to burn real CPU time until 2 ms
  // have been added.
  volatile double sink = 0;
  ASSERT_TRUE(Eventually([&] {
    for (int i = 0; i < 100000; ++i) sink = sink + i;
    return Common::GetClockNanoseconds(Common::kProcessCpuClock) - cpu1 > 2000000;
  }));

  EXPECT_EQ(1e-9, Common::GetClockResolution());
}

}  // namespace
}  // namespace zel
