// The file handles behind every MappedFile view of one file.
//
// The manager owns a core handle, used to learn the file size, and four
// chunk slots, each a file handle parked on one 8 MiB chunk of the file.
// Readers copy bytes out of a slot's handle without the manager mutex; a
// reader that misses the slots installs its chunk in the next slot, in
// rotation, under the mutex and only once every registered reader is also
// waiting to install, so no slot changes under a copy. A slot's spin word
// serialises the seek-and-read pairs of readers that share it.
#pragma once

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "Common/BasicTypes.h"

namespace boost {
class mutex;
}

namespace zel {
namespace Filters {

class MappingManager {
 public:
  static constexpr UInt64 kMaxChunkSize = UInt64(1) << 23;
  static constexpr UInt32 kChunkShift = 23;
  static constexpr UInt32 kSlotCount = 4;
  static constexpr UInt32 kNoChunk = 0xFFFFFFFFu;

  // One slot: a handle positioned somewhere in chunk `chunk_index`.
  struct Mapping {
    UInt64 available = 0;  // file bytes in the chunk
    UInt32 chunk_index = kNoChunk;
    std::FILE* file = nullptr;  // null: the slot is empty
    std::atomic<Int32>* spin = nullptr;
  };

  // Open mode 1 opens every handle for update ("r+b"), others read-only.
  explicit MappingManager(Int32 open_mode);
  MappingManager(const MappingManager&) = delete;
  MappingManager& operator=(const MappingManager&) = delete;
  ~MappingManager();

  // Checks the path, opens the core handle and the first chunk slots.
  void Init(const std::string& path);
  // Copies up to count bytes at offset, never past the end of the chunk
  // that holds the offset; returns the count copied.
  UInt64 ReadAt(Byte* buf, Int64 offset, UInt64 count);
  // The slot holding chunk k, installing it when no slot does.
  Mapping GetMapping(UInt32 k);
  // The file size, measured when not known yet.
  Int64 GetFileSize();
  // Takes the size of the file on disk, capped at limit unless limit is -1.
  void SetFileSize(Int64 limit);
  // Empties the slots and forgets the size; the next read re-measures.
  void CloseMappings();
  void Close();

  bool IsOpen() const noexcept { return m_is_open; }
  const std::string& GetPath() const noexcept { return m_path; }
  // A copy of slot i, for diagnostics.
  Mapping GetSlot(UInt32 i) const { return m_slots[i]; }

 private:
  Int64 CreateCoreHandle();
  void OpenInitialSlots();
  Mapping CreateMapping(UInt32 k, Mapping* reuse);
  Mapping& Install(const Mapping& m);
  void EmptySlot(Mapping& slot) noexcept;
  void EmptySlots() noexcept;
  void UpdateFileSize(Int64 limit);
  std::FILE* OpenHandle() const;
  const Mapping* FindLive(UInt32 k) const noexcept;
  void CopyChunkImpl(Byte* buf, const Mapping& m, UInt64 offset_in_chunk, UInt64 count);
  // With the mutex held: waits until every registered reader is waiting to
  // install a chunk, so that nobody is inside a slot.
  void WaitForReaders() const noexcept;

  std::FILE* m_mapped_file = nullptr;
  std::unique_ptr<boost::mutex> m_mutex;
  std::string m_path;
  bool m_update_mode;
  std::atomic<Int64> m_entire_file_size{-1};
  std::atomic<Int32> m_active_readers{0};
  std::atomic<Int32> m_waiting_replacers{0};
  UInt32 m_next_slot = 0;
  std::array<Mapping, kSlotCount> m_slots{};
  std::array<std::atomic<Int32>, kSlotCount> m_spins{};
  bool m_is_open = false;
};

}  // namespace Filters
}  // namespace zel
