// The script engine's limits: off by default, protected evaluation, the time
// limit and the memory cap, no "Duktape" global, the event bridge finding
// its holder through the stash, and fatal errors that never return into
// the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "JS/JSEngine.h"
#include "support/SoftReports.h"
#include "duktape.h"

namespace zel {
namespace JS {
namespace {

struct Enabled {
  Enabled() { SetJavaScriptEnabled(true); }
  ~Enabled() { SetJavaScriptEnabled(false); }
};

TEST(JSEngine, OffByDefault) {
  EXPECT_FALSE(JavaScriptEnabled());
  EXPECT_THROW(JSContextHolder holder, Common::Exception);
}

TEST(JSEngine, ProtectedEvaluation) {
  Enabled on;
  JSContextHolder holder;
  struct Case {
    const char* script;
    bool ok;
    const char* result;
  };
  const Case cases[] = {
      {"1 + 2", true, "3"},
      {"typeof Duktape", true, "undefined"},
      {"print('x'); 'done'", true, "done"},
      {"throw new Error('no')", false, "Error: no"},
      {"syntax error here(", false, ""},
  };
  for (const Case& c : cases) {
    std::string result;
    EXPECT_EQ(holder.Run(c.script, result), c.ok) << c.script;
    if (*c.result) EXPECT_EQ(result, c.result) << c.script;
  }
  EXPECT_TRUE(holder.IsUsable());
}

TEST(JSEngine, TimeLimitEndsEndlessLoop) {
  Enabled on;
  JSLimits limits;
  limits.time_ms = 200;
  JSContextHolder holder(limits);
  testing_support::SoftReports reports;
  std::string result;
  EXPECT_FALSE(holder.Run("while (1) {}", result));
  EXPECT_FALSE(holder.IsUsable());
  EXPECT_EQ(reports.CountContaining("time limit"), 1u);
  EXPECT_FALSE(holder.Run("1", result));
}

TEST(JSEngine, MemoryCapFailsTheScript) {
  Enabled on;
  JSLimits limits;
  limits.memory_bytes = 4u << 20;
  JSContextHolder holder(limits);
  std::string result;
  EXPECT_FALSE(holder.Run("var a = 'x'; for (;;) a = a + a;", result));
  std::string after;
  EXPECT_TRUE(holder.Run("a = null; 7", after)) << after;
  EXPECT_EQ(after, "7");
}

// The bridge takes the document as its first argument: p_doc reaches the
// callback, anything that is not a pointer is a type error, and a holder
// without a document answers nothing.
TEST(JSEngine, EventBridgeAnswersItsOwnDocument) {
  Enabled on;
  int doc = 0;
  JSContextHolder holder(JSLimits(), &doc);
  std::vector<std::string> events;
  holder.SetEventCallback([&](const std::string& n, const std::string& d) { events.push_back(n + "=" + d); });
  std::string result;
  EXPECT_TRUE(holder.Run("typeof p_doc", result));
  EXPECT_EQ(result, "pointer");
  EXPECT_TRUE(holder.Run("Native_Event(p_doc, 'page', 3); 0", result)) << result;
  EXPECT_FALSE(holder.Run("Native_Event(12345, 'x', 'y')", result));
  EXPECT_NE(result.find("TypeError"), std::string::npos) << result;
  EXPECT_EQ(events, (std::vector<std::string>{"page=3"}));
  // A throwing callback is contained.
  holder.SetEventCallback([](const std::string&, const std::string&) { throw std::runtime_error("cb"); });
  testing_support::SoftReports reports;
  EXPECT_TRUE(holder.Run("Native_Event(p_doc, 'a', 'b'); 1", result));
  EXPECT_EQ(reports.CountContaining("event callback"), 1u);

  JSContextHolder docless;
  bool called = false;
  docless.SetEventCallback([&](const std::string&, const std::string&) { called = true; });
  EXPECT_TRUE(docless.Run("Native_Event(p_doc, 'a', 'b'); 1", result)) << result;
  EXPECT_FALSE(called);
}

TEST(JSEngine, FatalErrorNeverReturnsIntoTheEngine) {
  Enabled on;
  auto* holder = new JSContextHolder();
  testing_support::SoftReports reports;
  EXPECT_FALSE(holder->RunNative([](duk_hthread* ctx) { duk_fatal(ctx, "boom"); }));
  EXPECT_FALSE(holder->IsUsable());
  EXPECT_EQ(reports.Count("Fatal JavaScript error occurred: boom.Shutting down JS engine."), 1u);
  std::string result;
  EXPECT_FALSE(holder->Run("1", result));
  delete holder;
}

}  // namespace
}  // namespace JS
}  // namespace zel
