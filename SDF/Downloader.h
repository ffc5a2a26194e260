// Reading a file while it downloads. The file is cut into chunks of a fixed
// size; a caller-supplied fetch function is asked for missing chunks (never
// more than eight at a time, the rest queued in order) and the transfer side
// hands chunks back with Deliver, from any thread. The Downloader filter
// reads the file as it arrives: a read of a missing chunk requests it and
// waits for it (up to a time limit).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"

namespace zel {
namespace SDF {
namespace Download {

constexpr UInt64 kMaxActiveRequests = 8;

struct Options {
  UInt64 m_chunk_size = 64 * 1024;
  // How long a read waits for a missing chunk before it fails.
  std::chrono::milliseconds m_wait_limit{30000};
};

// Adds to `offsets` the start of every chunk that [start, start + length)
// touches and that is not present. With `flags`, a range past the last
// chunk is cut there (with a soft check); without, every chunk counts.
void AddChunksFromRange(std::set<UInt64>& offsets, UInt64 start, UInt64 length, const std::vector<Byte>* flags,
                        UInt64 chunk_size);

// The chunk bookkeeping shared by a download's filters and its transfer side.
class DownloadState {
 public:
  // Called with (chunk start, request size); it may deliver at once or later
  // from another thread. It is never called with the state's lock held.
  using Fetch = std::function<void(UInt64 offset, UInt64 size)>;

  DownloadState(UInt64 file_size, Options options, Fetch fetch);
  DownloadState(const DownloadState&) = delete;
  DownloadState& operator=(const DownloadState&) = delete;

  UInt64 GetFileSize() const noexcept { return m_file_size; }
  UInt64 GetChunkSize() const noexcept { return m_options.m_chunk_size; }
  UInt64 GetChunkCount() const noexcept { return m_flags.size(); }
  UInt64 GetChunksPresent() const;
  bool IsComplete() const;
  // The most requests that were active at one time.
  UInt64 GetPeakActive() const;
  UInt64 GetActive() const;
  std::size_t GetQueued() const;

  // Requests the chunks of a range that are neither present nor requested.
  void RequestRange(UInt64 start, UInt64 length);
  // True when every byte of the range has arrived.
  bool HasRange(UInt64 start, UInt64 length) const;
  // Waits until the range has arrived, requesting it first; false when the
  // wait limit passed or the download stopped.
  bool WaitForRange(UInt64 start, UInt64 length);

  // The transfer side: `size` bytes of the file at `offset` (one requested
  // chunk, or the file's last, shorter chunk). Wrong offsets or sizes throw.
  void Deliver(UInt64 offset, const Byte* data, UInt64 size);
  // A request that failed: it is forgotten, so a later read asks again.
  void FailRequest(UInt64 offset);
  // No new request is made; waiting readers give up.
  void Stop();

  // Copies arrived bytes; the range must be present.
  void CopyOut(UInt64 offset, Byte* out, UInt64 size) const;
  // The arrived bytes at `offset` (chunks never change once present).
  const Byte* DataAt(UInt64 offset) const { return m_data.data() + offset; }

 private:
  struct Call {
    UInt64 offset;
    UInt64 size;
  };
  // With the lock held: requests one chunk, or queues it behind eight.
  void AddRequestNoLock(UInt64 offset, UInt64 size, std::vector<Call>& calls);
  bool HasRangeNoLock(UInt64 start, UInt64 length) const;
  void RunCalls(const std::vector<Call>& calls);

  const UInt64 m_file_size;
  const Options m_options;
  Fetch m_fetch;
  mutable std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<Byte> m_data;
  std::vector<Byte> m_flags;
  UInt64 m_present = 0;
  UInt64 m_active = 0;
  UInt64 m_peak_active = 0;
  bool m_stop = false;
  std::set<UInt64> m_requested;
  std::deque<Call> m_waiting;
};

// A seekable input filter over a download ("LinearDownloader").
class Downloader : public Filters::Filter {
 public:
  explicit Downloader(std::shared_ptr<DownloadState> state);

  const char* GetName() const override { return "LinearDownloader"; }
  Byte* Begin() override;
  UInt64 Size() override;
  void Consume(UInt64 n) override;
  UInt64 Count() override { return m_count; }
  UInt64 SetCount(UInt64 count) override;
  // Reads stop after `length` more bytes.
  void SetStreamLength(UInt64 length) override { m_limit = length; }
  void Flush() override {}
  bool IsInputFilter() const override { return true; }
  bool CanSeek() const override { return true; }
  void Seek(Int64 offset, Filters::SeekOrigin origin) override;
  Int64 Tell() override { return static_cast<Int64>(m_pos); }
  Ptr CreateInputIterator() override;
  UInt64 GetTotalSize() override { return m_state->GetFileSize(); }
  UInt64 Process() override { return Size(); }

  DownloadState& GetState() noexcept { return *m_state; }

 private:
  std::shared_ptr<DownloadState> m_state;
  UInt64 m_pos = 0;
  UInt64 m_count = 0;
  // The end of the arrived bytes the window may show (the current chunk's).
  UInt64 m_window_end = 0;
  UInt64 m_limit = ~UInt64(0);
};

}  // namespace Download
}  // namespace SDF
}  // namespace zel
