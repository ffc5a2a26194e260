// Blocks of undo snapshots that can move to disk in the background and come
// back before they are needed. A block's data moves out on a worker thread
// into a private scratch file (a folder of mode 0700, the file created
// exclusively with mode 0600, never through a link) and back again; the
// file goes with the block. The block's state only ever rises while a move
// runs, so readers never see it fall back.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/DiskFilterStorage.h"

namespace zel {
class iTask;
namespace SDF {

// The bytes of one increment and the file offset they belong at.
class IncrementalSaveData {
 public:
  IncrementalSaveData(std::vector<Byte> bytes, UInt64 offset) : m_bytes(std::move(bytes)), m_offset(offset) {}
  const std::vector<Byte>& GetBytes() const noexcept { return m_bytes; }
  UInt64 GetOffset() const noexcept { return m_offset; }

 private:
  std::vector<Byte> m_bytes;
  UInt64 m_offset;
};

// A disk filter storage on a file of the private scratch folder; both go
// when the store goes. Bytes are appended first and read back afterwards:
// the first Read ends the writing.
class ScratchStore {
 public:
  ScratchStore();  // throws when the folder or the file cannot be made
  ~ScratchStore();
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;
  // Appends the bytes and answers where they start.
  UInt64 Append(const Byte* data, std::size_t size);
  std::vector<Byte> Read(UInt64 at, std::size_t size) const;
  const std::string& GetPath() const noexcept { return m_path; }
  const std::string& GetFolder() const noexcept { return m_folder; }

 private:
  std::string m_folder;
  std::string m_path;
  std::unique_ptr<Filters::DiskFilterStorage> m_storage;
  mutable std::unique_ptr<Filters::Filter> m_reader;
  UInt64 m_size = 0;
};

class SnapshotBlock : public std::enable_shared_from_this<SnapshotBlock> {
 public:
  static constexpr UInt32 kOnDisk = 0x20;
  enum State : Int32 {
    e_idle = 0,
    e_moving_out = 1,
    e_moved_out = 2,
    e_moving_back = 3,
    e_moved_back = 4,
    e_destroyed = 5,
  };
  struct Item {
    std::shared_ptr<const IncrementalSaveData> data;  // none while on disk
    UInt64 size = 0;
    UInt64 offset = 0;  // the data's file offset
    UInt32 flags = 0;
    UInt64 store_at = 0;  // where it lies in the store
  };

  explicit SnapshotBlock(std::vector<Item> items);
  // Dissolves the block (see Dissolve).
  ~SnapshotBlock();
  SnapshotBlock(const SnapshotBlock&) = delete;
  SnapshotBlock& operator=(const SnapshotBlock&) = delete;

  // Raises the state to at least `at_least` and answers the state before.
  Int32 RaiseState(Int32 at_least) noexcept;
  Int32 GetState() const noexcept { return m_state.load(); }
  // The bodies of the background tasks; also callable on any thread.
  void MoveOut();
  void MoveBack();
  // Starts MoveOut or MoveBack on a worker thread.
  void StartMoveOut();
  void StartMoveBack();
  // Brings everything back on the caller's thread (waiting for a running
  // move first) and answers the items.
  std::vector<Item> Restore();
  // Stops the moves, waits for running ones, deletes the scratch file.
  void Dissolve() noexcept;
  std::vector<Item> GetItems() const;
  UInt64 GetBytesOnDisk() const noexcept { return m_on_disk.load(); }
  // The scratch file while there is one (for tests), else empty.
  std::string GetStorePath() const;

 private:
  // Held by a move for its whole run, and by Dissolve.
  mutable std::mutex m_mutex;
  std::vector<Item> m_items;
  std::atomic<Int32> m_state{e_idle};
  std::unique_ptr<ScratchStore> m_store;
  std::atomic<UInt64> m_on_disk{0};
  std::weak_ptr<iTask> m_out_task;
  std::weak_ptr<iTask> m_back_task;
};

}  // namespace SDF
}  // namespace zel
