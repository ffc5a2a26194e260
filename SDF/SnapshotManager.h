// The undo history of a document. Each state holds the objects changed
// since the state before it, written as one increment by the document side
// (iSnapshotSource); undo and redo move the current state and put back, for
// every object the move crosses, its value in the target state (or its base
// value). Older states can be gathered into blocks that move to a private
// scratch file on a worker thread; they are brought back before they are
// needed. Used under the document lock; only the blocks are shared with
// worker threads.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/SnapshotTransition.h"

namespace zel {
namespace SDF {

// One object inside a state: where its text starts in the state's data,
// its entry kind (0 free, 1 in use) and generation.
struct SaveRecord {
  UInt32 obj_num = 0;
  UInt64 offset = 0;
  UInt32 kind = 1;
  UInt16 gen = 0;
  bool empty_slot = false;
};

// The document side of the history.
class iSnapshotSource {
 public:
  virtual ~iSnapshotSource() = default;
  // True when objects changed since the last state.
  virtual bool HasChanges() = 0;
  // Writes every changed object into `out`, one record each (offsets
  // relative to the start of `out`). May throw; the marks stay then.
  virtual void WriteChanges(std::vector<SaveRecord>& records, std::vector<Byte>& out) = 0;
  // Clears the changed marks once the state is stored.
  virtual void ClearChanges() = 0;
  // Gives the object the value recorded in `record` (its text in
  // data[0, size)), or with a null record its value in the base.
  virtual void RestoreObject(UInt32 obj_num, const SaveRecord* record, const Byte* data, std::size_t size) = 0;
  // A move brackets its RestoreObject calls with these: a source may stage
  // the values and apply them only at EndRestore(true); EndRestore(false)
  // (after a throw) must leave the document as it was.
  virtual void BeginRestore() {}
  virtual void EndRestore(bool commit) { (void)commit; }
};

class iSnapshotObserver {
 public:
  virtual ~iSnapshotObserver() = default;
  virtual void OnStateRemoved(SnapState state) = 0;
};

class SnapshotManager {
 public:
  static constexpr UInt32 kMaxStates = 536870400;
  // Restores queued ahead of a move stop past this many bytes.
  static constexpr UInt64 kPrefetchBytes = 33554431;
  // Below this many bytes a restore reaches one state further back.
  static constexpr UInt64 kPrefetchNearBytes = 4194304;
  static constexpr UInt64 kItemCost = 112;
  static constexpr UInt64 kRecordCost = 72;

  // `max_states` bounds the history (the base included).
  explicit SnapshotManager(iSnapshotSource& source, UInt32 max_states = kMaxStates);
  ~SnapshotManager();
  SnapshotManager(const SnapshotManager&) = delete;
  SnapshotManager& operator=(const SnapshotManager&) = delete;

  // Records the changes since the current state as a new state; redo
  // states are dropped first. A failure of the document side is kept
  // (GetLastError) and the transition reports nothing stored; the history
  // and the document's marks stay as they were.
  // `by_save` marks a state recorded by a save's preparation.
  std::unique_ptr<iSnapshotTransition> TakeSnapshot(bool by_save = false);
  // Flag of a state recorded by a save.
  static constexpr UInt32 kSaveMarker = 2;
  UInt32 GetStateFlags(Int32 index) const;

  bool CanUndo() const noexcept { return m_current > 0; }
  bool CanRedo() const noexcept { return m_current + 1 < static_cast<Int32>(m_states.size()); }
  // Unrecorded changes are recorded first (which drops the redo states).
  // Throws when they cannot be, or when there is nothing to undo or redo.
  SnapState Undo();
  SnapState Redo();
  // Moves to state `index`; on failure the document and the history are
  // as they were.
  SnapState GoTo(Int32 index);

  // Keeps only the base (observers hear of each removed state).
  void DropIncrements();
  // Gathers the in-memory states from the oldest not yet in a block up to
  // `last` into one block and starts moving it to disk.
  void MoveToDisk(Int32 last);

  // The state the last save wrote: -1 none (or the base), -2 no longer in
  // the history.
  Int32 GetSavedStateIndex() const noexcept { return m_saved; }
  // The current state is what the document's file now holds.
  void MarkSaved() noexcept { m_saved = m_current; }

  Int32 GetCurrentIndex() const noexcept { return m_current; }
  SnapState GetCurrentState() const;
  UInt32 GetStateCount() const noexcept { return static_cast<UInt32>(m_states.size()); }
  // 112 bytes per state, 72 per record, the data held in memory and the
  // per-object lists.
  UInt64 GetMemoryEstimate() const;
  UInt64 GetBytesInMemory() const noexcept { return m_bytes_in_memory; }
  const std::string& GetLastError() const noexcept { return m_last_error; }
  std::size_t GetBlockCount() const noexcept { return m_blocks.size(); }
  // The block holding state `index`, or null (for tests).
  std::shared_ptr<SnapshotBlock> GetBlockOf(Int32 index) const;

  void AddObserver(iSnapshotObserver* observer);
  void RemoveObserver(iSnapshotObserver* observer);

 private:
  struct State {
    SnapState state;
    std::vector<SaveRecord> records;
    std::shared_ptr<const IncrementalSaveData> data;  // null in a block
    UInt64 size = 0;
    std::vector<UInt64> lengths;  // of each record's text
    UInt32 flags = 0;
    std::shared_ptr<SnapshotBlock> block;  // while the data is in a block
  };
  struct BlockRef {
    std::shared_ptr<SnapshotBlock> block;
    Int32 first = 0;
    Int32 last = 0;
    UInt64 bytes = 0;
  };

  // Records unrecorded changes as a new state; throws when that fails.
  void RecordPending();
  void DiscardRedo();
  void RemoveTopState();
  // Brings back the blocks a move to `target` will need.
  void PrefetchFor(Int32 target);
  // Brings back, on this thread, the block at `at` and dissolves it.
  void RestoreBlock(std::size_t at);
  std::size_t FindBlock(Int32 index) const;
  // The newest state at or below `index` recording `obj_num`, or 0.
  Int32 LatestTouching(UInt32 obj_num, Int32 index) const;

  iSnapshotSource& m_source;
  UInt32 m_max_states;
  std::vector<State> m_states;  // [0] is the base
  Int32 m_current = 0;
  Int32 m_saved = -1;
  UInt32 m_next_id = 1;
  UInt64 m_bytes_in_memory = 0;
  // For each object number, the ascending indices of the states recording it.
  std::map<UInt32, std::vector<Int32>> m_touching;
  std::vector<BlockRef> m_blocks;  // ascending by state index
  std::vector<iSnapshotObserver*> m_observers;
  std::string m_last_error;
};

}  // namespace SDF
}  // namespace zel
