/*
 * Checks the error record, the log and the trace writer by what they leave behind: return values,
 * the stored code and text, and the bytes in files. The error record outlives a single test, so a
 * test that expects a certain code sets or clears the record first. Log tests build a log by hand,
 * write to it, close it and then read the file back. Trace tests name a file, write, and set the
 * name to null again so that later tests do not trace.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <cstring>
#include <string>

#include "support/TempDir.h"
#include "global/VokError.h"
#include "global/VokFile.h"

namespace zel {
namespace {

using testing_support::TempDir;

std::string Cwd() {
  char buf[512];
  return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(VokMalloc, SizeZeroGivesNullAndKeepsTheError) {
  // The non-zero code is a sentinel: a zero size returns null like a failure does, and the
  // surviving 19 tells the two apart.
  VOK_SET_ERROR(19, "earlier");
  EXPECT_EQ(vokMalloc(0, "nothing"), nullptr);
  EXPECT_EQ(vokGetError(), 19u);
  EXPECT_STREQ(vokGetErrorText(), "earlier");
}

TEST(VokMalloc, FailureRecordsTheTag) {
  vokClearError();
  // A countdown of 1 makes the next vokMalloc fail, so it must be set right before the call under
  // test.
  vokSetAllocFailCountdown(1);
  EXPECT_EQ(vokMalloc(16, "istrdup"), nullptr);
  EXPECT_EQ(vokGetError(), 4u);
  EXPECT_STREQ(vokGetErrorText(), "istrdup");
  void* p = vokMalloc(16, "istrdup");  // the seam fires once
  EXPECT_NE(p, nullptr);
  std::free(p);
}

TEST(VokSetError, WorkingFolderFollowsFileCodesOnly) {
  struct Case {
    UInt32 code;
    bool suffix;
  } cases[] = {{5, true}, {11, true}, {16, true}, {22, true}, {4, false}, {19, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    VOK_SET_ERROR(c.code, "short %d", 1);
    const std::string expect = c.suffix ? "short 1 [CWD:" + Cwd() + "]" : "short 1";
    EXPECT_EQ(vokGetErrorText(), expect);
    EXPECT_EQ(vokGetError(), c.code);
  }
}

TEST(VokSetError, LongMessagesAreCutAndGetNoSuffix) {
  // Code 16 normally gets the working folder suffix. Here 1020 characters leave too little room
  // for it, so the text must come back exactly as given.
  const std::string m1020(1020, 'x');
  VOK_SET_ERROR(16, "%s", m1020.c_str());
  EXPECT_EQ(std::string(vokGetErrorText()), m1020);
  const std::string m2000(2000, 'y');
  VOK_SET_ERROR(4, "%s", m2000.c_str());
  EXPECT_EQ(std::strlen(vokGetErrorText()), 1022u);
  VOK_SET_ERROR(3, nullptr);
  EXPECT_STREQ(vokGetErrorText(), "");
}

TEST(VokSetError, CodeStaysUntilCleared) {
  VOK_SET_ERROR(19, "range");
  EXPECT_EQ(vokGetError(), 19u);
  EXPECT_EQ(vokGetError(), 19u);
  EXPECT_EQ(vokClearError(), 0u);
  EXPECT_EQ(vokGetError(), 0u);
}

TEST(VokSetError, EachThreadHasItsOwnRecord) {
  VOK_SET_ERROR(19, "main");
  UInt32 seen = 99;
  // The join comes before the checks, so reading `seen` is no data race. The thread starts with
  // code 0 although this one holds 19, and its own code 5 does not reach this thread.
  std::thread([&] {
    seen = vokGetError();
    VOK_SET_ERROR(5, "other");
  }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(vokGetError(), 19u);
}

TEST(VokLog, WithoutALogOnlyFormats) {
  EXPECT_STREQ(vokLog(nullptr, "n=%d %s", 7, "x"), "n=7 x");
}

// Mode "a+" creates a missing file and keeps the contents of an existing one, which the limit test
// needs. The tests hand the result to vokLogClose and free nothing themselves.
VOKLog* OpenLog(const std::string& path, Int64 limit, Int64 margin) {
  VOKLog* log = static_cast<VOKLog*>(std::calloc(1, sizeof(VOKLog)));
  log->path = strdup(path.c_str());
  log->file = std::fopen(path.c_str(), "a+");
  log->limit = limit;
  log->margin = margin;
  return log;
}

TEST(VokLog, LinesAreAppended) {
  TempDir dir;
  const std::string path = dir.File("engine.log");
  VOKLog* log = OpenLog(path, 1 << 20, 0);
  EXPECT_STREQ(vokLog(log, "one %d", 1), "one 1");
  vokLog(log, "two");
  vokLogClose(log);
  EXPECT_EQ(TempDir::Read(path), "one 1\ntwo\n");
}

TEST(VokLog, AFileOverItsLimitIsCutAtALine) {
  TempDir dir;
  // 1000 bytes: lines of 9 letters and a line feed; the first line feed at
  // or after 500 is at 509.
  std::string body;
  for (int i = 0; i < 100; ++i) body += std::string(9, static_cast<char>('a' + i % 26)) + "\n";
  ASSERT_EQ(body.size(), 1000u);
  const std::string path = dir.Write("engine.log", body);
  // The 1000 bytes exceed the limit of 800. Bytes 0 to 509, which are 51 whole lines, are dropped;
  // the other 49 lines stay in front of the new one.
  VOKLog* log = OpenLog(path, 800, 300);
  ASSERT_NE(vokLog(log, "new line"), nullptr);
  vokLogClose(log);
  EXPECT_EQ(TempDir::Read(path), body.substr(510) + "new line\n");
}

TEST(VokLog, StampedLinesStartWithTheDate) {
  TempDir dir;
  const std::string path = dir.File("engine.log");
  VOKLog* log = OpenLog(path, 1 << 20, 0);
  log->stamp = 1;
  vokLog(log, "text");
  vokLogClose(log);
  const std::string got = TempDir::Read(path);
  ASSERT_GT(got.size(), 8u);
  // The stamp varies from run to run, so the test compares just the seven bytes ": text\n" after
  // it.
  EXPECT_EQ(got.substr(got.size() - 7), ": text\n");
}

TEST(VokTrace, WritesOnlyWhenSwitchedOn) {
  TempDir dir;
  const std::string path = dir.File("trace.txt");
  vokTrace("/a/b/file.cpp", 12, "Fn", "off %d", 1);
  vokSetTrace(path.c_str());
  vokTrace("/a/b/file.cpp", 12, "Fn", "on %d", 2);
  vokSetTrace(nullptr);
  const std::string got = TempDir::Read(path);
  // The folder part of the source path is gone from the line. A search is used because the text in
  // front of the bracket is not fixed.
  EXPECT_NE(got.find(" [file.cpp:12:Fn] on 2\n"), std::string::npos) << got;
  EXPECT_EQ(got.find("off"), std::string::npos);
}

TEST(VokTrace, AnUnopenableTraceFileDropsTheLine) {
  vokSetTrace("/nonexistent-folder/trace.txt");
  vokClearError();
  vokTrace(__FILE__, __LINE__, "Fn", "lost");
  EXPECT_EQ(vokGetError(), 5u);
  vokSetTrace(nullptr);
}

TEST(VokGlobalRelease, FreesTheAllocationListAndClearsTheError) {
  VOKGlobal& g = vokGlobal();
  for (int i = 0; i < 3; ++i) {
    // A block in this list starts with two pointers, and slot 1 links to the next block. The count
    // has to be raised along with the list, as the release resets both.
    void** block = static_cast<void**>(std::malloc(2 * sizeof(void*)));
    block[1] = g.alloc_list;
    g.alloc_list = block;
    ++g.alloc_count;
  }
  VOK_SET_ERROR(4, "x");
  vokGlobalRelease();
  EXPECT_EQ(g.alloc_list, nullptr);
  EXPECT_EQ(g.alloc_count, 0u);
  EXPECT_EQ(vokGetError(), 0u);
}

}  // namespace
}  // namespace zel
