// The run context of a flow document, made on first request and kept with
// the document: the run information sink that layout warnings and errors go
// to (its JSON report is taken with GetReport) and a timer started when the
// context was made. A pagination the caller gives no run information of
// its own reports through the context.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

class RunInfoSink;
class PaginationMessageSink;
struct RunInformation;

// A lap timer over the monotonic clock (kind 0) or the process CPU-time
// clock (kind 1), in nanosecond ticks.
struct RunTimer {
  UInt64 counters[2] = {0, 0};
  std::string name;
  double seconds_per_tick = 1e-9;
  Int32 clock = 0;
  UInt64 start = 0;
  UInt64 lap = 0;
  std::vector<Byte> laps;

  RunTimer();
  // The clock's current value in ticks.
  UInt64 Now() const noexcept;
  double SecondsSinceStart() const noexcept;
};

class FlowRunContext {
 public:
  FlowRunContext();
  ~FlowRunContext();
  FlowRunContext(const FlowRunContext&) = delete;
  FlowRunContext& operator=(const FlowRunContext&) = delete;

  RunInfoSink& Sink() noexcept { return *m_sink; }
  RunTimer& Timer() noexcept { return m_timer; }
  // The run information that pagination reports through: its message sink
  // files every message in the run information sink, the level kept.
  RunInformation& Information() noexcept { return *m_information; }

  double scale[2] = {1.0, 1.0};
  Int32 index = -1;
  bool flag = false;

 private:
  std::unique_ptr<RunInfoSink> m_sink;
  RunTimer m_timer;
  std::unique_ptr<PaginationMessageSink> m_messages;
  std::unique_ptr<RunInformation> m_information;
};

}  // namespace Layout
}  // namespace zel
