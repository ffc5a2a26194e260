/*
 * Checks the calling process's pid, start time and tag, and the queries that tell whether some pid
 * is alive and when it started. The first tests look at the test process itself, including the
 * tag's storage when several threads ask for it together. The last one spawns a real child under
 * an awkward command name, then kills and reaps it, so that one pid is seen both alive and dead.
 * It relies on Linux's /proc and on /bin/sleep.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Common/ProcessIdentity.h"

// POSIX leaves this declaration to the program. The child spawned below is given the same
// environment.
extern char** environ;

namespace zel {
namespace Common {
namespace {

// A pid that no process can have: ids stay below pid_max.
Int32 UnusedPid() {
  std::ifstream in("/proc/sys/kernel/pid_max");
  long pid_max = 0;
  in >> pid_max;
  // When the file cannot be read, pid_max stays 0 and the fixed large number is used instead.
  return pid_max > 0 ? static_cast<Int32>(pid_max) : 0x3FFFFFFF;
}

TEST(ProcessIdentity, RecordIsStableAndWellFormed) {
  EXPECT_EQ(static_cast<Int32>(::getpid()), GetProcessId());
  const std::string tag = GetProcessTag();
  EXPECT_EQ(std::to_string(GetProcessId()) + "-" + std::to_string(GetProcessStartTime()), tag);
  // A tag such as 123-1700000000 must start with the pid's first digit, so neither a zero nor a
  // minus sign may lead.
  EXPECT_NE('0', tag[0]);
  EXPECT_NE('-', tag[0]);
  EXPECT_EQ(GetProcessTag(), GetProcessTag());  // same storage every call
  EXPECT_GT(GetProcessStartTime(), 1600000000);
}

TEST(ProcessIdentity, RecordIsMadeOnceAcrossThreads) {
  std::vector<std::thread> threads;
  std::vector<const char*> tags(8);
  // Every thread writes only its own slot and the vector is never resized, so no lock is needed.
  // The pointers are compared after the joins, as addresses and not as text.
  for (size_t i = 0; i < tags.size(); ++i)
    threads.emplace_back([&tags, i] { tags[i] = GetProcessTag(); });
  for (auto& t : threads) t.join();
  for (const char* t : tags) EXPECT_EQ(GetProcessTag(), t);
}

TEST(ProcessIdentity, AliveAndDead) {
  EXPECT_TRUE(IsProcessAlive(GetProcessId()));
  EXPECT_NE(0u, ReadProcessStartTicks(GetProcessId()));
  EXPECT_FALSE(IsProcessAlive(UnusedPid()));
  EXPECT_FALSE(IsProcessAlive(-1));
  EXPECT_EQ(0u, ReadProcessStartTicks(0));
}

TEST(ProcessIdentity, RepeatedChecksDoNotLeakDescriptors) {
  // 5000 rounds go well past the common limit of 1024 open files, so a descriptor leaked per call
  // would run out. ASSERT stops at the first failure.
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(IsProcessAlive(GetProcessId()));
  // A descriptor is still available afterwards.
  FILE* f = std::fopen("/proc/self/stat", "r");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
}

// A command name with blanks and a ')' must not shift the fields that follow.
TEST(ProcessIdentity, CommandNameWithBlanksAndParenthesis) {
  // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
  // pointer to a literal.
  char dir_template[] = "/tmp/zel-proc-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(dir_template));
  const std::filesystem::path dir(dir_template);
  const std::filesystem::path exe = dir / "a b) c";
  std::filesystem::copy_file("/bin/sleep", exe);
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);

  const std::string exe_text = exe.string();
  // The argument list must end with a null pointer. The casts only satisfy the parameter type, and
  // exe_text has to outlive the call.
  std::vector<char*> argv = {const_cast<char*>(exe_text.c_str()), const_cast<char*>("30"),
                             nullptr};
  pid_t child = 0;
  ASSERT_EQ(0, ::posix_spawn(&child, exe_text.c_str(), nullptr, nullptr, argv.data(), environ));

  // Wait until the kernel reports the new command name.
  std::string comm;
  // At most 200 waits of 5 ms, about a second in all, so a child that never shows the name fails
  // the check below instead of hanging.
  for (int i = 0; i < 200 && comm != "a b) c"; ++i) {
    std::ifstream in("/proc/" + std::to_string(child) + "/comm");
    std::getline(in, comm);
    if (comm != "a b) c") std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ("a b) c", comm);

  const UInt64 child_ticks = ReadProcessStartTicks(static_cast<Int32>(child));
  EXPECT_TRUE(IsProcessAlive(static_cast<Int32>(child)));
  // The child started after this process.
  EXPECT_GE(child_ticks, ReadProcessStartTicks(GetProcessId()));

  ::kill(child, SIGKILL);
  // A killed child stays a zombie, with its pid still taken, until it is waited for; hence the
  // liveness check comes after waitpid.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(IsProcessAlive(static_cast<Int32>(child)));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Common
}  // namespace zel
