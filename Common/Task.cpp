#include "Common/Task.h"

#include <cstring>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "Common/Exception.h"

namespace zel {

iTask::~iTask() = default;

void iTask::Cancel() {
  m_state.fetch_or(kCancelRequested);
  OnCancel();
}

void iTask::OnCancel() {}

void iTask::OnFinished() {}

void RunTask(iTask& task) noexcept {
  try {
    for (;;) {
      if (task.m_state.load() & iTask::kCancelRequested) {
        task.m_state.fetch_or(iTask::kFinished);
        return;
      }
      task.m_state.fetch_and(~iTask::kNotStarted);
      task.m_state.fetch_or(iTask::kRunning);
      const bool again = task.Run();
      task.m_state.fetch_and(~iTask::kRunning);
      if (!again) break;
    }
  } catch (...) {
    // A failing step ends the task like a last step; nothing is reported.
    task.m_state.fetch_and(~iTask::kRunning);
  }
  task.m_state.fetch_or(iTask::kFinished);
  try {
    task.OnFinished();
  } catch (...) {
    // Nothing may escape a detached worker thread.
  }
}

const char* WrappedTask::ThreadName() const noexcept {
  return name.empty() ? "Solo iTask" : name.c_str();
}

void WrappedTask::operator()() const noexcept {
  SetCurrentThreadName(ThreadName());
  RunTask(*task);
}

void StartTask(std::shared_ptr<iTask> task, const char* name) {
  ZEL_VERIFY(task != nullptr, "Cannot start a null task");
  std::thread worker(WrappedTask{name ? std::string(name) : std::string(), std::move(task)});
  worker.detach();
}

void SetCurrentThreadName(const char* name) noexcept {
#if defined(__linux__)
  // Linux keeps at most 15 bytes of a thread name; a longer one is refused,
  // so only this call sees the name cut short ("FontConfig Setup" has 16).
  if (name == nullptr) return;
  char cut[16] = {};
  std::strncpy(cut, name, sizeof(cut) - 1);
  pthread_setname_np(pthread_self(), cut);
#else
  (void)name;
#endif
}

}  // namespace zel
