/*
 * Runs scripts in a Duktape heap whose memory and failures are tracked in a small C state. The
 * constructor creates the heap, stores the holder in its stash and installs the globals; Run
 * evaluates a text under a deadline, and events raised by that text reach the callback through
 * NativeEvent and OnEvent while Run is still on the stack. Work inside the guard is split into
 * step functions with plain argument structs, because a fatal engine error leaves by longjmp,
 * which runs no C++ destructors.
 */
#include "JS/JSEngine.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "JS/FieldScripts.h"
#include "JS/JSGuard.h"
#include "duktape.h"

namespace zel {
namespace JS {

namespace {

// Read on every IsUsable call, so switching scripts off also stops holders that already exist.
std::atomic<bool> g_enabled{false};

constexpr const char* kSource = "JS/JSEngine";
// The stash key of the holder: a hidden key (0xFF first) scripts cannot name.
constexpr const char kHolderKey[] = "\xFF" "jscontext";

duk_ret_t NativePrint(duk_context*) { return 0; }

// Native_Event(doc, name, data): the first argument must be a pointer (a
// type error otherwise). The holder comes from the heap's stash, and the
// event reaches it only when the pointer is the holder's own document
// ("p_doc"); the pointer is compared, never followed.
duk_ret_t NativeEvent(duk_context* ctx) {
  const void* doc = duk_require_pointer(ctx, 0);
  const char* name = duk_safe_to_string(ctx, 1);
  const char* data = duk_safe_to_string(ctx, 2);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kHolderKey);
  auto* holder = static_cast<JSContextHolder*>(duk_get_pointer(ctx, -1));
  duk_pop_2(ctx);
  if (holder && doc && doc == holder->Document()) {
    // No C++ exception may cross the engine's C frames.
    try {
      holder->OnEvent(name, data);
    } catch (...) {
      Common::OnSoftAssertion("false", __LINE__, "JS/JSContext", "Native_Event", "the event callback failed");
    }
  }
  return 0;
}

// Carries a script into the guard and its text out. The text is a malloc block that Run copies and
// frees, since longjmp could skip the destructor of a std::string built in the step.
struct EvalArg {
  const char* src;
  size_t len;
  int ok;
  char* out;
  size_t out_len;
};

// Inside the guard: plain C calls only.
int EvalStep(void* vctx, void* varg) {
  auto* ctx = static_cast<duk_context*>(vctx);
  auto* a = static_cast<EvalArg*>(varg);
  a->ok = duk_peval_lstring(ctx, a->src, a->len) == 0;
  duk_size_t n = 0;
  // The stack top is the value on success and the error on failure, so one conversion serves both;
  // the safe form turns a failing toString into text instead of raising.
  const char* s = duk_safe_to_lstring(ctx, -1, &n);
  a->out = static_cast<char*>(std::malloc(n + 1));
  if (a->out) {
    std::memcpy(a->out, s, n);
    a->out[n] = '\0';
    a->out_len = n;
  }
  duk_pop(ctx);
  return 0;
}

struct SetupArg {
  void* holder;
  const void* doc;
};

// Runs under duk_safe_call, so running out of memory here becomes an error code and not a fatal
// error.
duk_ret_t SetupSafe(duk_context* ctx, void* udata) {
  auto* a = static_cast<SetupArg*>(udata);
  duk_push_global_stash(ctx);
  duk_push_pointer(ctx, a->holder);
  duk_put_prop_string(ctx, -2, kHolderKey);
  duk_pop(ctx);
  duk_push_global_object(ctx);
  duk_del_prop_string(ctx, -1, "Duktape");
  duk_push_string(ctx, "print");
  duk_push_c_function(ctx, NativePrint, DUK_VARARGS);
  duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_CONFIGURABLE |
                            DUK_DEFPROP_CLEAR_ENUMERABLE);
  duk_push_pointer(ctx, const_cast<void*>(a->doc));
  duk_put_prop_string(ctx, -2, "p_doc");
  // With a fixed count of 3 the engine fills missing arguments with undefined, so NativeEvent can
  // index 0 to 2 without looking at the count.
  duk_push_c_function(ctx, NativeEvent, 3);
  duk_put_prop_string(ctx, -2, "Native_Event");
  duk_pop(ctx);
  return 0;
}

int SetupStep(void* vctx, void* varg) {
  return duk_safe_call(static_cast<duk_context*>(vctx), SetupSafe, varg, 0, 1) == 0 ? 0 : -1;
}

struct NativeArg {
  void (*fn)(duk_hthread*);
};

// Calls fn unprotected: an error it raises and does not catch is fatal to the heap, and the guard
// then returns -2.
int NativeStep(void* vctx, void* varg) {
  static_cast<NativeArg*>(varg)->fn(static_cast<duk_context*>(vctx));
  return 0;
}

}  // namespace

struct JSContextHolder::State : zel_js_state {};

bool JavaScriptEnabled() noexcept { return g_enabled.load(); }
void SetJavaScriptEnabled(bool enabled) noexcept {
  g_enabled.store(enabled);
  InstallFieldScriptRunner(enabled);
}

JSContextHolder::JSContextHolder(const JSLimits& limits, const void* doc)
    : mp_state(new State()), mp_doc(doc), m_limits(limits) {
  if (!JavaScriptEnabled()) {
    delete mp_state;
    throw Common::Exception("JavaScriptEnabled()", __LINE__, kSource, "CreateJSContext", "JavaScript is disabled");
  }
  std::memset(static_cast<zel_js_state*>(mp_state), 0, sizeof(zel_js_state));
  mp_state->usable = 1;
  mp_state->cap = static_cast<size_t>(limits.memory_bytes);
  // The callbacks cast the user pointer back to zel_js_state, so the base pointer is passed. The
  // null handler selects the engine's default, which the configuration maps to zel_js_fatal.
  mp_ctx = duk_create_heap(zel_js_alloc, zel_js_realloc, zel_js_free, static_cast<zel_js_state*>(mp_state), nullptr);
  if (!mp_ctx) {
    delete mp_state;
    throw Common::Exception("ctx", __LINE__, kSource, "CreateJSContext", "Failed to create a Duktape heap");
  }
  SetupArg arg{this, doc};
  // A failed setup does not throw; it leaves a holder on which Run and RunNative return false.
  if (zel_js_run_guarded(mp_state, SetupStep, mp_ctx, &arg) != 0) {
    mp_state->usable = 0;
    Common::OnSoftAssertion("false", __LINE__, "JS/JSContext", "CreateJSContext",
                            "the script engine could not be set up");
  }
}

JSContextHolder::~JSContextHolder() {
  // A heap left by a fatal error is never touched again: it stays, with its
  // state, on a list of abandoned heaps until the process ends.
  if (mp_state->fatal) {
    static std::mutex abandoned_mutex;
    static auto* abandoned = new std::vector<std::pair<void*, State*>>();  // never destroyed
    std::lock_guard<std::mutex> lock(abandoned_mutex);
    abandoned->emplace_back(mp_ctx, mp_state);
    return;
  }
  // The heap goes first: destroying it calls zel_js_free for its blocks, and that still updates
  // the state.
  if (mp_ctx) duk_destroy_heap(mp_ctx);
  delete mp_state;
}

bool JSContextHolder::IsUsable() const noexcept { return mp_state->usable != 0 && JavaScriptEnabled(); }

void JSContextHolder::SetEventCallback(EventCallback callback) { m_callback = std::move(callback); }

void JSContextHolder::OnEvent(const std::string& name, const std::string& data) {
  if (m_callback) m_callback(name, data);
}

// The event callback runs inside this call with m_mutex held, so it must not call Run or RunNative
// on the same holder; the mutex is not recursive.
bool JSContextHolder::Run(const std::string& script, std::string& result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  result.clear();
  if (!IsUsable()) return false;
  mp_state->timed_out = 0;
  // Widened before the multiplication: 5000 ms is 5000000000 ns, more than 32 bits hold.
  mp_state->deadline_ns = zel_js_now_ns() + static_cast<long long>(m_limits.time_ms) * 1000000LL;
  EvalArg arg{script.data(), script.size(), 0, nullptr, 0};
  const int r = zel_js_run_guarded(mp_state, EvalStep, mp_ctx, &arg);
  mp_state->deadline_ns = 0;
  if (arg.out) {
    result.assign(arg.out, arg.out_len);
    std::free(arg.out);
  }
  if (r == -2) {
    const std::string msg = std::string("Fatal JavaScript error occurred: ") + mp_state->fatal_message +
                            ".Shutting down JS engine.";
    Common::OnSoftAssertion("false", __LINE__, "JS/JSContext", "fatal_handler", msg.c_str());
    return false;
  }
  // A time-out ends the script as an ordinary error, so usable is cleared here and not by the
  // fatal handler.
  if (mp_state->timed_out) {
    mp_state->usable = 0;
    Common::OnSoftAssertion("false", __LINE__, "JS/JSContext", "Run",
                            "script ran past its time limit; the engine is shut down");
    return false;
  }
  return arg.ok != 0;
}

bool JSContextHolder::RunNative(void (*fn)(duk_hthread* ctx)) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!IsUsable()) return false;
  NativeArg arg{fn};
  if (zel_js_run_guarded(mp_state, NativeStep, mp_ctx, &arg) == -2) {
    const std::string msg = std::string("Fatal JavaScript error occurred: ") + mp_state->fatal_message +
                            ".Shutting down JS engine.";
    Common::OnSoftAssertion("false", __LINE__, "JS/JSContext", "fatal_handler", msg.c_str());
    return false;
  }
  return true;
}

}  // namespace JS
}  // namespace zel
