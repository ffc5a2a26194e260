// Runs a check in a process of its own, for tests whose result would depend
// on what earlier tests of the program left in the process (a started
// library, fontconfig's provider in every font chain).
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace zel {
namespace testing_support {

// Runs `body` and exits, 0 when nothing in it failed. Meant as the statement
// of EXPECT_EXIT: a death test's child reports nothing but its exit code and
// stderr, so each failure is written to stderr, where the parent shows it.
template <class Body>
[[noreturn]] void RunAndExitWithFailures(Body&& body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    body();
  }
  int failed = 0;
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& r = results.GetTestPartResult(i);
    if (!r.failed()) continue;
    ++failed;
    std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
  }
  std::_Exit(failed == 0 ? 0 : 1);
}

}  // namespace testing_support
}  // namespace zel

// Runs the statements in a fresh process of the test program (the
// "threadsafe" death-test style re-runs the program for this test alone).
#define ZEL_EXPECT_IN_OWN_PROCESS(...)                                                  \
  do {                                                                                \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                   \
    EXPECT_EXIT(::zel::testing_support::RunAndExitWithFailures([&] { __VA_ARGS__; }), \
                ::testing::ExitedWithCode(0), "");                                    \
  } while (false)
