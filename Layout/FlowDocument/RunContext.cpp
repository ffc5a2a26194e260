/*
 * Builds a document's run context, in which pagination messages pass through an adapter into the
 * run information sink, and provides its timer.
 */
#include "Layout/FlowDocument/RunContext.h"

#include <ctime>

#include "Common/RunInfoSink.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"

namespace zel {
namespace Layout {

namespace {

// Pagination's messages as run information records: the reporting line is
// also the message's code.
class SinkMessages final : public PaginationMessageSink {
 public:
  explicit SinkMessages(RunInfoSink& sink) : m_sink(sink) {}
  void Log(Int32 level, Int32 line, const char* source, const std::string& text) override {
    m_sink.Report(StringRef(text), line, line, StringRef(source != nullptr ? source : ""), level);
  }

 private:
  RunInfoSink& m_sink;
};

}  // namespace

RunTimer::RunTimer() {
  laps.reserve(512);
  // Reads the clock chosen by the default kind 0. After changing `clock`, `start` must be taken
  // again, since the two clocks count from different origins.
  start = lap = Now();
}

UInt64 RunTimer::Now() const noexcept {
  timespec t{};
  clock_gettime(clock == 1 ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &t);
  // For example, 2 s and 5 ns give 2000000005 ticks.
  return static_cast<UInt64>(t.tv_sec) * 1000000000ull + static_cast<UInt64>(t.tv_nsec);
}

double RunTimer::SecondsSinceStart() const noexcept {
  return static_cast<double>(Now() - start) * seconds_per_tick;
}

// The adapter refers to the sink, so the sink must be declared first: it is then built earlier and
// destroyed later.
FlowRunContext::FlowRunContext()
    : m_sink(std::make_unique<RunInfoSink>()),
      m_messages(std::make_unique<SinkMessages>(*m_sink)),
      m_information(std::make_unique<RunInformation>()) {
  m_information->sink = m_messages.get();
}

FlowRunContext::~FlowRunContext() = default;

}  // namespace Layout
}  // namespace zel
