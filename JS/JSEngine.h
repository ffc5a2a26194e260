// The embedded script engine, off unless the process-wide switch is turned
// on (no option of the program does; tests do). A holder owns one engine
// heap with a memory cap, a time limit per evaluation, no "Duktape" global
// and a native event bridge that finds its holder through the heap's own
// stash (never through a pointer a script passes). Evaluations are always
// protected; a script that runs past its time, or a fatal engine error,
// leaves the holder unusable and is reported as a soft check. The event
// bridge answers only calls that name the holder's own document.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "Common/BasicTypes.h"

struct duk_hthread;

namespace zel {
namespace JS {

bool JavaScriptEnabled() noexcept;
// For tests and embedders; dravik never calls it.
void SetJavaScriptEnabled(bool enabled) noexcept;

struct JSLimits {
  UInt64 memory_bytes = 64u << 20;
  UInt32 time_ms = 2000;
};

class JSContextHolder {
 public:
  using EventCallback = std::function<void(const std::string& name, const std::string& data)>;

  // Throws when scripts are switched off or the heap cannot be made. `doc`
  // (borrowed, may be null) is the document the engine serves: scripts see
  // it as the opaque pointer "p_doc" and hand it back to the event bridge.
  explicit JSContextHolder(const JSLimits& limits = JSLimits(), const void* doc = nullptr);
  ~JSContextHolder();
  JSContextHolder(const JSContextHolder&) = delete;
  JSContextHolder& operator=(const JSContextHolder&) = delete;

  bool IsUsable() const noexcept;
  const void* Document() const noexcept { return mp_doc; }
  // Evaluates the script in the global scope; `result` receives its value
  // (or the error) as text. False on an error, a time-out or an unusable
  // holder.
  bool Run(const std::string& script, std::string& result);
  // Runs native code inside the guard (tests of the fatal path).
  bool RunNative(void (*fn)(duk_hthread* ctx));
  void SetEventCallback(EventCallback callback);
  // Called by the event bridge.
  void OnEvent(const std::string& name, const std::string& data);

 private:
  struct State;
  State* mp_state;
  duk_hthread* mp_ctx = nullptr;
  const void* mp_doc;
  JSLimits m_limits;
  std::mutex m_mutex;
  EventCallback m_callback;
};

}  // namespace JS
}  // namespace zel
