/*
 * Checks the process-wide list of resource folders and the two ways it reaches the font setup: a
 * registered configurator and a task started once. Folders are added to the ResourceSearchPaths
 * held by the SDKEnvironment, while the static Copy returns a snapshot, which is empty if there is
 * no environment. Both font paths hand over that list with the system font folder appended. The
 * environment and the registered hooks are global state, so the fixture clears them around each
 * test. The single task start cannot be reset that way, which is why one test covers it from
 * beginning to end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Common/FontSetupHooks.h"
#include "Common/ResourceSearchPaths.h"
#include "Common/SDKEnvironment.h"
#include "Common/Task.h"
#include "Common/UString.h"

namespace zel {
namespace Common {
namespace {

// Both overloads turn folders into UTF-8 strings in list order, so that a plain vector comparison
// checks content and order together.
std::vector<std::string> Texts(const ResourceFolderList& list) {
  std::vector<std::string> out;
  for (UInt32 i = 0; i < list.Size(); ++i) out.push_back(list.Data()[i].ConvertToUtf8());
  return out;
}

std::vector<std::string> Texts(std::span<const UString> folders) {
  std::vector<std::string> out;
  for (const UString& f : folders) out.push_back(f.ConvertToUtf8());
  return out;
}

UString U(const char* utf8) { return UString(StringRef(utf8)); }

// Each test starts without an environment and leaves none behind.
class ResourceSearchPathsTest : public ::testing::Test {
 protected:
  void SetUp() override { PDF::SDKEnvironment::Destroy(); }
  // The hooks are cleared as well, because a configurator registered by a test is a local object
  // that is gone once the test body returns.
  void TearDown() override {
    PDF::SDKEnvironment::Destroy();
    SetFontFolderConfigurator(nullptr);
    SetFontConfigTaskFactory(nullptr);
  }
  // Creates the environment on first use. The reference belongs to that environment, so it must be
  // fetched again after Destroy.
  ResourceSearchPaths& Paths() { return PDF::SDKEnvironment::CreateIfEmpty()->GetResourceSearchPaths(); }
};

TEST_F(ResourceSearchPathsTest, CopyWithoutEnvironmentIsEmpty) {
  EXPECT_EQ(nullptr, PDF::SDKEnvironment::GetIfExists());
  EXPECT_EQ(0u, ResourceSearchPaths::Copy().Size());
  EXPECT_EQ(nullptr, PDF::SDKEnvironment::GetIfExists());  // Copy does not create it
}

TEST_F(ResourceSearchPathsTest, SpellingsOfOneFolderShareAnEntry) {
  ResourceSearchPaths& paths = Paths();
  // Dot segments, doubled slashes and backslashes all reduce to /opt/res/cmaps, so these three
  // calls give one entry with a count of 3.
  paths.Add(U("/opt/res/fonts/../cmaps"));
  paths.Add(U("/opt//res/./cmaps"));
  paths.Add(U("/opt\\res\\cmaps"));
  paths.Add(U("/srv/caf\xC3\xA9 ressources"));
  EXPECT_EQ((std::vector<std::string>{"/opt/res/cmaps", "/srv/caf\xC3\xA9 ressources"}),
            Texts(ResourceSearchPaths::Copy()));
  EXPECT_EQ(3u, paths.GetCount(U("/opt/res/cmaps")));
  EXPECT_EQ(1u, paths.GetCount(U("/srv/caf\xC3\xA9 ressources")));
  EXPECT_EQ(0u, paths.GetCount(U("/never")));
}

TEST_F(ResourceSearchPathsTest, SeventeenFoldersMoveToTheHeapInOrder) {
  ResourceSearchPaths& paths = Paths();
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    // Names run downwards from /res/39 to /res/0, so a list that sorted its entries instead of
    // keeping the order of arrival would fail.
    expected.push_back("/res/" + std::to_string(39 - i));
    paths.Add(U(expected.back().c_str()));
    if (i % 3 == 0) paths.Add(U(expected.front().c_str()));  // repeats keep the first place
    // At i = 16 the 17th distinct folder has just been added, and the repeats must not count
    // towards that number. The list is expected to be on the heap from here, with its order
    // unchanged.
    if (i == 16) {
      const ResourceFolderList copy = ResourceSearchPaths::Copy();
      EXPECT_EQ(17u, copy.Size());
      EXPECT_TRUE(copy.UsesHeap());
      EXPECT_EQ(std::vector<std::string>(expected.begin(), expected.end()), Texts(copy));
    }
  }
  EXPECT_EQ(expected, Texts(ResourceSearchPaths::Copy()));
}

TEST_F(ResourceSearchPathsTest, CopiesAreSnapshots) {
  ResourceSearchPaths& paths = Paths();
  paths.Add(U("/a"));
  const ResourceFolderList before = ResourceSearchPaths::Copy();
  paths.Add(U("/b"));
  EXPECT_EQ(std::vector<std::string>{"/a"}, Texts(before));
  EXPECT_EQ((std::vector<std::string>{"/a", "/b"}), Texts(ResourceSearchPaths::Copy()));
}

TEST_F(ResourceSearchPathsTest, ConcurrentAddsKeepEachFolderOnce) {
  ResourceSearchPaths& paths = Paths();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&paths] {
      // All four threads add the same 50 names, so the list must end with 50 entries, each counted
      // 4 times. A lost update would show in either number.
      for (int i = 0; i < 50; ++i) paths.Add(U(("/shared/" + std::to_string(i)).c_str()));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(50u, ResourceSearchPaths::Copy().Size());
  EXPECT_EQ(4u, paths.GetCount(U("/shared/7")));
}

class RecordingConfigurator : public iFontFolderConfigurator {
 public:
  bool has_provider = true;
  bool throw_on_configure = false;
  int calls = 0;
  std::vector<std::string> folders;

  bool HasGlobalFontProvider() override { return has_provider; }
  void ConfigureFontFolders(std::span<const UString> list) override {
    // Counted before the throw, so a call that fails is still seen, while folders keeps the result
    // of the last call that succeeded.
    ++calls;
    if (throw_on_configure) throw std::runtime_error("provider failed");
    folders = Texts(list);
  }
};

TEST_F(ResourceSearchPathsTest, FontProviderGetsFoldersThenSystemFolder) {
  ConfigureFontProviderSearchPaths();  // nothing registered: nothing happens

  RecordingConfigurator configurator;
  SetFontFolderConfigurator(&configurator);
  Paths().Add(U("/res/one"));
  Paths().Add(U("/res/two/"));
  ConfigureFontProviderSearchPaths();
  // The trailing slash of the second folder survives: the text is handed over as it was added,
  // with the system folder last.
  EXPECT_EQ((std::vector<std::string>{"/res/one", "/res/two/", "/usr/share/fonts/"}), configurator.folders);

  configurator.has_provider = false;
  ConfigureFontProviderSearchPaths();
  // Without a global font provider the configurator is not asked to configure anything, so the
  // count stays at 1.
  EXPECT_EQ(1, configurator.calls);

  configurator.has_provider = true;
  configurator.throw_on_configure = true;
  // An exception from the configurator must not reach the caller. The count of 2 below shows that
  // the call was really made.
  EXPECT_NO_THROW(ConfigureFontProviderSearchPaths());
  EXPECT_EQ(2, configurator.calls);

  // Without an environment only the system folder is handed over.
  PDF::SDKEnvironment::Destroy();
  configurator.throw_on_configure = false;
  ConfigureFontProviderSearchPaths();
  EXPECT_EQ(std::vector<std::string>{"/usr/share/fonts/"}, configurator.folders);
}

// Records the folders it was made with and signals when it ran.
class FolderTask : public iTask {
 public:
  // Keeps its own copy of the texts, so the task does not depend on the span after construction.
  FolderTask(std::span<const UString> list, std::atomic<int>* runs) : m_folders(Texts(list)), m_runs(runs) {}
  bool Run() override {
    m_runs->fetch_add(1);
    return false;
  }
  std::vector<std::string> m_folders;

 private:
  std::atomic<int>* m_runs;
};

// The factory is a plain function and cannot capture test locals, so what it sees goes into
// globals. They are atomic where the task or factory may run on another thread. Nothing resets
// them, and the expected counts of 1 rely on their starting at 0.
std::atomic<int> g_task_runs{0};
std::atomic<int> g_factory_calls{0};
std::vector<std::string> g_task_folders;

std::shared_ptr<iTask> MakeFolderTask(std::span<const UString> folders) {
  g_factory_calls.fetch_add(1);
  auto task = std::make_shared<FolderTask>(folders, &g_task_runs);
  // Recorded when the task is made and not when it runs, so the test can compare the folders
  // without waiting for Run.
  g_task_folders = task->m_folders;
  return task;
}

std::shared_ptr<iTask> MakeNoTask(std::span<const UString>) { return nullptr; }

TEST_F(ResourceSearchPathsTest, FontConfigTaskStartsOncePerProcess) {
  // Without a factory, or with one that makes no task, the one start stays
  // available.
  StartFontConfigWithSearchPaths();
  SetFontConfigTaskFactory(&MakeNoTask);
  // A null task must not use up the one start, otherwise the factory set next would never be
  // called.
  EXPECT_FALSE(StartFontConfigTaskOnce({}));

  SetFontConfigTaskFactory(&MakeFolderTask);
  Paths().Add(U("/res/cmap"));
  StartFontConfigWithSearchPaths();
  StartFontConfigWithSearchPaths();
  // The second start returns without even asking the factory.
  EXPECT_EQ(1, g_factory_calls.load());
  EXPECT_EQ((std::vector<std::string>{"/res/cmap", "/usr/share/fonts/"}), g_task_folders);
  // The task may run later on another thread, so this polls for up to 400 times 5 ms, about 2
  // seconds, and leaves as soon as it has run.
  for (int i = 0; i < 400 && g_task_runs.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(1, g_task_runs.load());
}

TEST_F(ResourceSearchPathsTest, EnvironmentSlot) {
  // The pointer is only taken to make sure a slot was filled; it must not be used after Destroy.
  PDF::SDKEnvironment* first = PDF::SDKEnvironment::Instance();
  // After termination the slot stays empty until initialisation refills it.
  PDF::SDKEnvironment::Destroy();
  EXPECT_EQ(nullptr, PDF::SDKEnvironment::GetIfExists());
  PDF::SDKEnvironment* again = PDF::SDKEnvironment::CreateIfEmpty();
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(again, PDF::SDKEnvironment::CreateIfEmpty());
  EXPECT_EQ(0u, ResourceSearchPaths::Copy().Size());  // a fresh environment
  (void)first;
}

}  // namespace
}  // namespace Common
}  // namespace zel
