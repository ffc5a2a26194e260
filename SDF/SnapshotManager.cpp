/*
 * Keeps a linear undo history in which each state stores only the objects changed since the state
 * before. TakeSnapshot appends a state, and GoTo, which Undo and Redo use, works out for each
 * object crossed which state holds its value and hands that text back to the source. m_touching
 * answers that question without scanning the states, so it must change together with m_states. A
 * state's data is either in memory or in a block, and m_bytes_in_memory counts just the first
 * kind. Moves collect all the data they need before the document is touched.
 */
#include "SDF/SnapshotManager.h"

#include <algorithm>
#include <exception>
#include <set>

#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"

namespace zel {
namespace SDF {

// The limit is clamped to at least 1 because the base counts as a state; with a limit of 1 no
// snapshot can be stored.
SnapshotManager::SnapshotManager(iSnapshotSource& source, UInt32 max_states)
    : m_source(source), m_max_states(std::max<UInt32>(1, std::min(max_states, kMaxStates))) {
  m_states.reserve(16);
  m_states.push_back(State{});  // the base: state (0, 0), no data
  m_states[0].state = SnapState{0, 0};
}

SnapshotManager::~SnapshotManager() {
  // Blocks stop their moves and delete their scratch files.
  for (BlockRef& b : m_blocks) b.block->Dissolve();
}

SnapState SnapshotManager::GetCurrentState() const { return m_states[static_cast<std::size_t>(m_current)].state; }

UInt32 SnapshotManager::GetStateFlags(Int32 index) const {
  ZEL_VERIFY(index >= 0 && index < static_cast<Int32>(m_states.size()), "Undo state %d does not exist", index);
  return m_states[static_cast<std::size_t>(index)].flags;
}

std::unique_ptr<iSnapshotTransition> SnapshotManager::TakeSnapshot(bool by_save) {
  // Runs before the check for changes, so even a call that finds nothing to record drops the redo
  // states.
  DiscardRedo();
  const SnapState from = GetCurrentState();
  if (!m_source.HasChanges()) return std::make_unique<NullTransition>(from, GetCurrentState());

  State fresh;
  try {
    if (m_states.size() >= m_max_states)
      throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__, __FILE__,
                                     __func__, "required buffer exceeds maximum size");
    std::vector<Byte> bytes;
    m_source.WriteChanges(fresh.records, bytes);
    // The record texts follow each other: each runs to the next offset.
    std::vector<UInt64> starts;
    for (const SaveRecord& r : fresh.records) {
      ZEL_VERIFY(r.offset <= bytes.size(), "Object %u of an undo state lies past its data", r.obj_num);
      starts.push_back(r.offset);
    }
    std::sort(starts.begin(), starts.end());
    for (const SaveRecord& r : fresh.records) {
      // The next larger offset ends a record, whatever order the records came in. Offsets 0, 40
      // and 100 in 130 bytes give lengths 40, 60 and 30.
      const auto next = std::upper_bound(starts.begin(), starts.end(), r.offset);
      fresh.lengths.push_back((next == starts.end() ? bytes.size() : *next) - r.offset);
    }
    fresh.size = bytes.size();
    fresh.data = std::make_shared<IncrementalSaveData>(std::move(bytes), 0);
    // Last step that can fail inside the try, after the data is stored, so an earlier throw leaves
    // the changed marks for another attempt.
    m_source.ClearChanges();
  } catch (const Common::Exception& e) {
    m_last_error = e.GetMessage();
    return std::make_unique<SnapStateTransition>(from, from, false);
  } catch (const std::exception& e) {
    m_last_error = e.what();
    return std::make_unique<SnapStateTransition>(from, from, false);
  }

  const Int32 index = static_cast<Int32>(m_states.size());
  fresh.state = SnapState{m_next_id++, index};
  if (by_save) fresh.flags |= kSaveMarker;
  for (const SaveRecord& r : fresh.records) {
    std::vector<Int32>& list = m_touching[r.obj_num];
    // An object recorded twice in one state is listed once. New indices are the highest so far,
    // which keeps each list ascending for the binary search in LatestTouching.
    if (list.empty() || list.back() != index) list.push_back(index);
  }
  m_bytes_in_memory += fresh.size;
  m_states.push_back(std::move(fresh));
  m_current = index;
  m_last_error.clear();
  return std::make_unique<SnapStateTransition>(from, GetCurrentState(), true);
}

void SnapshotManager::RecordPending() {
  // This check must come before TakeSnapshot, which would otherwise drop the redo states on every
  // Redo.
  if (!m_source.HasChanges()) return;
  auto t = TakeSnapshot();
  auto* stored = dynamic_cast<SnapStateTransition*>(t.get());
  ZEL_VERIFY(stored && stored->IsStored(), "The changes cannot be recorded: %s", m_last_error.c_str());
}

SnapState SnapshotManager::Undo() {
  RecordPending();
  ZEL_VERIFY(CanUndo(), "There is nothing to undo");
  return GoTo(m_current - 1);
}

SnapState SnapshotManager::Redo() {
  RecordPending();
  ZEL_VERIFY(CanRedo(), "There is nothing to redo");
  return GoTo(m_current + 1);
}

SnapState SnapshotManager::GoTo(Int32 index) {
  ZEL_VERIFY(index >= 0 && index < static_cast<Int32>(m_states.size()), "Undo state %d does not exist", index);
  // Unrecorded changes would be lost by the move: record them (this drops
  // the redo states).
  RecordPending();
  // Checked again because recording may have shortened the history. With states 0 to 5, current
  // state 2 and unrecorded changes, states 3 to 5 go and a new 3 is added, so a move to 5 now
  // fails.
  ZEL_VERIFY(index < static_cast<Int32>(m_states.size()), "Undo state %d does not exist", index);
  if (index == m_current) return GetCurrentState();
  PrefetchFor(index);

  // Every object the move crosses takes its value in the target state.
  const Int32 lo = std::min(index, m_current), hi = std::max(index, m_current);
  std::set<UInt32> crossed;
  // The lower end is left out because its records hold in both states. A move from 5 to 2, or
  // back, crosses states 3, 4 and 5.
  for (Int32 s = lo + 1; s <= hi; ++s)
    for (const SaveRecord& r : m_states[static_cast<std::size_t>(s)].records) crossed.insert(r.obj_num);
  struct Step {
    UInt32 obj_num;
    Int32 state;
    std::size_t record;
  };
  std::vector<Step> steps;
  for (UInt32 n : crossed) {
    const Int32 s = LatestTouching(n, index);
    std::size_t rec = 0;
    if (s > 0) {
      State& st = m_states[static_cast<std::size_t>(s)];
      // The value may come from a state well below the target, in a block that PrefetchFor did not
      // bring back.
      if (!st.data) RestoreBlock(FindBlock(s));
      // The last record of the object in its state wins.
      for (std::size_t i = 0; i < st.records.size(); ++i)
        if (st.records[i].obj_num == n) rec = i;
    }
    steps.push_back(Step{n, s, rec});
  }
  // Everything needed is in memory: only now is the document touched, and
  // a value that cannot be read back leaves it as it was.
  m_source.BeginRestore();
  try {
    for (const Step& step : steps) {
      if (step.state == 0) {
        m_source.RestoreObject(step.obj_num, nullptr, nullptr, 0);
        continue;
      }
      const State& st = m_states[static_cast<std::size_t>(step.state)];
      const SaveRecord& r = st.records[step.record];
      m_source.RestoreObject(step.obj_num, &r, st.data->GetBytes().data() + r.offset,
                             static_cast<std::size_t>(st.lengths[step.record]));
    }
  } catch (...) {
    m_source.EndRestore(false);
    throw;
  }
  m_source.EndRestore(true);
  // Marks set by the restore itself must not count as edits, or the next move would record them as
  // a new state.
  m_source.ClearChanges();
  m_current = index;
  return GetCurrentState();
}

Int32 SnapshotManager::LatestTouching(UInt32 obj_num, Int32 index) const {
  const auto it = m_touching.find(obj_num);
  if (it == m_touching.end()) return 0;
  const auto pos = std::upper_bound(it->second.begin(), it->second.end(), index);
  // For a list of 2, 5 and 9, index 7 gives 5 and index 1 gives 0, the base.
  return pos == it->second.begin() ? 0 : *(pos - 1);
}

void SnapshotManager::DiscardRedo() {
  // Blocks reaching above the current state: keep what lies at or below it.
  while (!m_blocks.empty() && m_blocks.back().last > m_current) {
    // A block that straddles the current state must be read back, as its lower states are still
    // needed. One wholly above is dissolved unread.
    if (m_blocks.back().first <= m_current) {
      RestoreBlock(m_blocks.size() - 1);
    } else {
      BlockRef b = std::move(m_blocks.back());
      m_blocks.pop_back();
      b.block->Dissolve();
      for (Int32 s = b.first; s <= b.last; ++s) {
        m_states[static_cast<std::size_t>(s)].block.reset();
        m_states[static_cast<std::size_t>(s)].flags &= ~SnapshotBlock::kOnDisk;
      }
    }
  }
  while (static_cast<Int32>(m_states.size()) > m_current + 1) RemoveTopState();
  // The saved state is gone, and its index may soon be used by a different state, so it must not
  // be kept.
  if (m_saved > m_current) m_saved = -2;
}

void SnapshotManager::RemoveTopState() {
  State& top = m_states.back();
  // Observers hear of the state while it still exists. They must not add or remove observers in
  // the call, as that would change the vector being walked.
  for (iSnapshotObserver* o : m_observers) o->OnStateRemoved(top.state);
  for (const SaveRecord& r : top.records) {
    const auto it = m_touching.find(r.obj_num);
    if (it == m_touching.end()) continue;
    if (!it->second.empty() && it->second.back() == top.state.index) it->second.pop_back();
    if (it->second.empty()) m_touching.erase(it);
  }
  // States in a block were already taken off the count when they moved out.
  if (top.data) m_bytes_in_memory -= top.size;
  m_states.pop_back();
}

void SnapshotManager::DropIncrements() {
  DiscardRedo();
  for (BlockRef& b : m_blocks) b.block->Dissolve();
  m_blocks.clear();
  while (m_states.size() > 1) RemoveTopState();
  m_touching.clear();
  m_bytes_in_memory = 0;
  m_current = 0;
  m_saved = -1;
}

void SnapshotManager::MoveToDisk(Int32 last) {
  // Blocks stay ascending and never overlap because each new one starts just after the last. State
  // 0 has no data and is never included.
  const Int32 first = m_blocks.empty() ? 1 : m_blocks.back().last + 1;
  last = std::min(last, static_cast<Int32>(m_states.size()) - 1);
  if (last < first) return;
  std::vector<SnapshotBlock::Item> items;
  UInt64 bytes = 0;
  for (Int32 s = first; s <= last; ++s) {
    const State& st = m_states[static_cast<std::size_t>(s)];
    SnapshotBlock::Item item;
    item.data = st.data;
    item.size = st.size;
    item.offset = st.data ? st.data->GetOffset() : 0;
    items.push_back(std::move(item));
    bytes += st.size;
  }
  auto block = std::make_shared<SnapshotBlock>(std::move(items));
  for (Int32 s = first; s <= last; ++s) {
    State& st = m_states[static_cast<std::size_t>(s)];
    // The block now holds the data, and the count in memory falls at once, even though the move
    // itself is only started at the end.
    st.data.reset();
    st.block = block;
    st.flags |= SnapshotBlock::kOnDisk;
  }
  m_bytes_in_memory -= bytes;
  m_blocks.push_back(BlockRef{block, first, last, bytes});
  block->StartMoveOut();
}

void SnapshotManager::PrefetchFor(Int32 target) {
  UInt64 queued = 0;
  for (std::size_t i = m_blocks.size(); i-- > 0;) {
    const BlockRef& b = m_blocks[i];
    if (queued + b.bytes > kPrefetchBytes) break;
    // A block ending at 5 has a reach of 7 while little is queued, so it is fetched early for a
    // move to 7. Once 4194304 bytes are queued its reach is 6 and the loop stops.
    const Int32 reach = b.last + 1 + (queued < kPrefetchNearBytes ? 1 : 0);
    if (reach < target) break;
    if (b.block->GetState() <= SnapshotBlock::e_moved_out) b.block->StartMoveBack();
    queued += b.bytes;
  }
  // The blocks holding the target or states above it come back now.
  while (!m_blocks.empty() && m_blocks.back().last >= target) RestoreBlock(m_blocks.size() - 1);
}

std::size_t SnapshotManager::FindBlock(Int32 index) const {
  for (std::size_t i = 0; i < m_blocks.size(); ++i)
    if (m_blocks[i].first <= index && index <= m_blocks[i].last) return i;
  ZEL_THROW("Undo state %d is in no block", index);
}

void SnapshotManager::RestoreBlock(std::size_t at) {
  BlockRef& b = m_blocks[at];
  const std::vector<SnapshotBlock::Item> items = b.block->Restore();
  ZEL_VERIFY(items.size() == static_cast<std::size_t>(b.last - b.first + 1), "An undo block lost its states");
  // All items are checked before any state changes, so a failed restore leaves the block and its
  // states as they were.
  for (const SnapshotBlock::Item& item : items)
    ZEL_VERIFY(item.data || item.size == 0, "An undo block did not come back from disk");
  for (Int32 s = b.first; s <= b.last; ++s) {
    State& st = m_states[static_cast<std::size_t>(s)];
    const SnapshotBlock::Item& item = items[static_cast<std::size_t>(s - b.first)];
    // An empty state gets an empty buffer and not null, because GoTo takes null data to mean that
    // the state is still in a block.
    st.data = item.data ? item.data : std::make_shared<IncrementalSaveData>(std::vector<Byte>(), 0);
    st.block.reset();
    st.flags &= ~SnapshotBlock::kOnDisk;
    m_bytes_in_memory += st.size;
  }
  b.block->Dissolve();
  m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(at));
}

std::shared_ptr<SnapshotBlock> SnapshotManager::GetBlockOf(Int32 index) const {
  if (index < 0 || index >= static_cast<Int32>(m_states.size())) return nullptr;
  return m_states[static_cast<std::size_t>(index)].block;
}

UInt64 SnapshotManager::GetMemoryEstimate() const {
  // Three states with 10 records and 500 bytes in memory come to 336 + 720 + 500 = 1556, plus 4
  // bytes for each slot the lists have allocated.
  UInt64 total = kItemCost * m_states.size() + m_bytes_in_memory;
  for (const State& st : m_states) total += kRecordCost * st.records.size();
  for (const auto& [num, list] : m_touching) total += sizeof(Int32) * list.capacity();
  return total;
}

void SnapshotManager::AddObserver(iSnapshotObserver* observer) {
  // Null and repeated observers are ignored. The pointers are not owned, so an observer must be
  // removed before it is destroyed.
  if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
    m_observers.push_back(observer);
}

void SnapshotManager::RemoveObserver(iSnapshotObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

}  // namespace SDF
}  // namespace zel
