/*
 * Takes a SnapshotBlock through its life: its buffers go to a scratch file, come back, or are
 * dropped while a move still runs. StartMoveOut and StartMoveBack leave the work to a worker
 * thread, so the first test polls GetState through WaitFor before it looks at items or files. The
 * input vector stays untouched and is the reference for the bytes that return. Paths are read
 * while the block still has them, because the final checks look for leftovers after it is gone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "SDF/CompressedSnapshotList.h"

namespace zel::SDF {
namespace {

std::vector<SnapshotBlock::Item> Items(int count, std::size_t size) {
  std::vector<SnapshotBlock::Item> items;
  for (int i = 0; i < count; ++i) {
    // Lengths grow by one byte and contents shift with i, so swapped or cut items are noticed:
    // Items(5, 3000) gives 3000 to 3004 bytes, 15010 in all.
    std::vector<Byte> bytes(size + static_cast<std::size_t>(i));
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<Byte>(k * 7 + static_cast<std::size_t>(i));
    SnapshotBlock::Item item;
    // Taken before the std::move below gives the buffer away.
    item.size = bytes.size();
    item.offset = 1000u * static_cast<UInt64>(i);
    item.data = std::make_shared<IncrementalSaveData>(std::move(bytes), item.offset);
    items.push_back(item);
  }
  return items;
}

bool WaitFor(const SnapshotBlock& b, Int32 state) {
  for (int i = 0; i < 2000; ++i) {
    // The test is >= because the state may pass the wanted value between two polls. The loop gives
    // up after 2000 sleeps of 2 ms, so after 4 seconds or a little more.
    if (b.GetState() >= state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so even a dangling link would count as a leftover.
  return ::lstat(path.c_str(), &st) == 0;
}

// Data moves to a private scratch file on a worker thread and back again,
// unchanged; the file (0600, in a 0700 folder) goes with the block.
TEST(SnapshotBlock, MovesToDiskAndBack) {
  const auto original = Items(5, 3000);
  std::string path, folder;
  {
    auto block = std::make_shared<SnapshotBlock>(original);
    block->StartMoveOut();
    ASSERT_TRUE(WaitFor(*block, SnapshotBlock::e_moved_out));
    path = block->GetStorePath();
    ASSERT_FALSE(path.empty());
    folder = path.substr(0, path.rfind('/'));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    UInt64 total = 0;
    for (const auto& item : block->GetItems()) {
      EXPECT_EQ(item.data, nullptr);
      EXPECT_TRUE(item.flags & SnapshotBlock::kOnDisk);
      total += item.size;
    }
    EXPECT_EQ(block->GetBytesOnDisk(), total);
    block->StartMoveBack();
    ASSERT_TRUE(WaitFor(*block, SnapshotBlock::e_moved_back));
    const auto back = block->GetItems();
    ASSERT_EQ(back.size(), original.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
      ASSERT_NE(back[i].data, nullptr);
      EXPECT_EQ(back[i].data->GetBytes(), original[i].data->GetBytes());
      EXPECT_EQ(back[i].data->GetOffset(), original[i].offset);
      EXPECT_FALSE(back[i].flags & SnapshotBlock::kOnDisk);
    }
    EXPECT_EQ(block->GetBytesOnDisk(), 0u);
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(folder));
}

// Restoring on the caller's thread while the move out runs, and
// dissolving while moves run, leave consistent data and no file behind.
TEST(SnapshotBlock, RacesWithRestoreAndDissolve) {
  const auto original = Items(40, 20000);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    auto block = std::make_shared<SnapshotBlock>(original);
    block->StartMoveOut();
    // Odd rounds wait 200 to 1800 microseconds, even rounds not at all, so Restore meets the move
    // at different stages.
    if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
    const auto items = block->Restore();
    ASSERT_EQ(items.size(), original.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      ASSERT_NE(items[i].data, nullptr) << i;
      EXPECT_EQ(items[i].data->GetBytes(), original[i].data->GetBytes());
    }
    // The path may be empty, which the wait and the check below allow for.
    const std::string path = block->GetStorePath();
    auto other = std::make_shared<SnapshotBlock>(original);
    other->StartMoveOut();
    other->StartMoveBack();
    other->Dissolve();
    EXPECT_TRUE(other->GetItems().empty());
    EXPECT_EQ(other->GetStorePath(), "");
    block.reset();
    // A move still running holds the block, which then ends on its thread.
    for (int wait = 0; wait < 1000 && !path.empty() && Exists(path); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!path.empty()) EXPECT_FALSE(Exists(path));
  }
}

// Concurrent raises: the state ends at the largest value and an observer
// never sees it fall.
TEST(SnapshotBlock, StateOnlyRises) {
  SnapshotBlock block({});
  std::atomic<bool> stop{false};
  std::atomic<bool> fell{false};
  std::thread watcher([&] {
    Int32 last = 0;
    while (!stop) {
      const Int32 now = block.GetState();
      if (now < last) fell = true;
      last = now;
    }
  });
  std::vector<std::thread> raisers;
  for (int t = 0; t < 4; ++t)
    raisers.emplace_back([&, t] {
      // 7 and 5 share no factor, so five steps in a row hit each value from 0 to 4: for t = 0 they
      // are 0, 2, 4, 1, 3. Each thread therefore raises to 4, which fixes the final state.
      for (int i = 0; i < 20000; ++i) block.RaiseState((i * 7 + t) % 5);
    });
  for (auto& r : raisers) r.join();
  // Set after the raisers are joined, so the watcher runs until the last raise is done.
  stop = true;
  watcher.join();
  EXPECT_FALSE(fell);
  EXPECT_EQ(block.GetState(), 4);
  EXPECT_EQ(block.RaiseState(2), 4);
}

}  // namespace
}  // namespace zel::SDF
