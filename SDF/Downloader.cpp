/*
 * Keeps a partly received file in one buffer with a flag for each chunk, and lets readers wait for
 * the bytes they need. A reader's Size call goes through WaitForRange to RequestRange, which
 * starts fetches or queues them; Deliver stores a chunk, sets its flag, lets queued requests go
 * and wakes the waiters. One mutex guards the bookkeeping. Fetches are collected under it but
 * called after its release, because a fetch may deliver at once.
 */
#include "SDF/Downloader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace SDF {
namespace Download {

// With chunks of 100, start 250 and length 200 cover bytes 250 to 449, so chunks 2 to 4 add 200,
// 300 and 400, less those flagged as present.
void AddChunksFromRange(std::set<UInt64>& offsets, UInt64 start, UInt64 length, const std::vector<Byte>* flags,
                        UInt64 chunk_size) {
  if (length == 0) return;
  ZEL_VERIFY(chunk_size != 0, "Chunk size must be non-zero base 2 value");
  const UInt64 first = start / chunk_size;
  // start + length - 1 without overflow.
  UInt64 last = (length - 1 > ~UInt64(0) - start ? ~UInt64(0) : start + (length - 1)) / chunk_size;
  if (flags) {
    // An empty file has no chunks, and size() - 1 below would wrap around.
    if (flags->empty()) return;
    if (last >= flags->size()) {
      Common::OnSoftAssertion("last < flags.size()", __LINE__, __FILE__, __func__,
                              "Download request goes beyond the end of the file");
      // If the range also starts past the end, first is now above last and the loop adds nothing.
      last = flags->size() - 1;
    }
    for (UInt64 i = first; i <= last; ++i)
      if (!(*flags)[i]) offsets.insert(i * chunk_size);
  } else {
    // Without flags there is no file end to cut at; the count of chunks is
    // still bounded, so a damaged range cannot fill memory.
    ZEL_VERIFY(last - first < (UInt64(1) << 24), "A download range of %llu chunks",
               static_cast<unsigned long long>(last - first + 1));
    for (UInt64 i = first; i <= last; ++i) offsets.insert(i * chunk_size);
  }
}

DownloadState::DownloadState(UInt64 file_size, Options options, Fetch fetch)
    : m_file_size(file_size), m_options(options), m_fetch(std::move(fetch)) {
  ZEL_VERIFY(m_options.m_chunk_size != 0, "Chunk size must be non-zero base 2 value");
  ZEL_VERIFY(file_size <= static_cast<UInt64>(SIZE_MAX / 2), "A download of %llu bytes does not fit in memory",
             static_cast<unsigned long long>(file_size));
  // Sized once for the whole file, so the buffer never moves and pointers from DataAt stay valid
  // while chunks arrive.
  m_data.resize(static_cast<std::size_t>(file_size));
  // Rounds up: 250 bytes in chunks of 100 need 3 flags.
  m_flags.assign((file_size + m_options.m_chunk_size - 1) / m_options.m_chunk_size, 0);
}

UInt64 DownloadState::GetChunksPresent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_present;
}

bool DownloadState::IsComplete() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_present == m_flags.size();
}

UInt64 DownloadState::GetPeakActive() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_peak_active;
}

UInt64 DownloadState::GetActive() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_active;
}

std::size_t DownloadState::GetQueued() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_waiting.size();
}

void DownloadState::AddRequestNoLock(UInt64 offset, UInt64 size, std::vector<Call>& calls) {
  ZEL_VERIFY(m_options.m_chunk_size != 0, "Chunk size must be non-zero base 2 value");
  const UInt64 chunk = offset / m_options.m_chunk_size;
  // m_requested holds queued offsets as well as active ones, so a chunk is not asked for twice
  // while its request is open.
  if (chunk >= m_flags.size() || m_flags[chunk] || m_requested.count(offset) || m_stop) return;
  m_requested.insert(offset);
  if (m_active < kMaxActiveRequests) {
    ++m_active;
    m_peak_active = std::max(m_peak_active, m_active);
    calls.push_back({offset, size});
  } else {
    m_waiting.push_back({offset, size});
  }
}

// Must run without m_mutex held: a fetch that delivers at once locks it again, and std::mutex is
// not recursive.
void DownloadState::RunCalls(const std::vector<Call>& calls) {
  for (const Call& c : calls) m_fetch(c.offset, c.size);
}

void DownloadState::RequestRange(UInt64 start, UInt64 length) {
  std::vector<Call> calls;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::set<UInt64> offsets;
    AddChunksFromRange(offsets, start, length, &m_flags, m_options.m_chunk_size);
    // The last chunk is asked for at full size too: for 250 bytes in chunks of 100 the call says
    // 100, but Deliver takes exactly 50.
    for (UInt64 o : offsets) AddRequestNoLock(o, m_options.m_chunk_size, calls);
  }
  RunCalls(calls);
}

bool DownloadState::HasRangeNoLock(UInt64 start, UInt64 length) const {
  if (length == 0) return true;
  // Subtracting keeps a huge length from overflowing, and the check keeps the flag index below in
  // range.
  if (start >= m_file_size || length > m_file_size - start) return false;
  const UInt64 cs = m_options.m_chunk_size;
  for (UInt64 i = start / cs; i <= (start + length - 1) / cs; ++i)
    if (!m_flags[i]) return false;
  return true;
}

bool DownloadState::HasRange(UInt64 start, UInt64 length) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return HasRangeNoLock(start, length);
}

bool DownloadState::WaitForRange(UInt64 start, UInt64 length) {
  if (start >= m_file_size || length > m_file_size - start) return false;
  RequestRange(start, length);
  std::unique_lock<std::mutex> lock(m_mutex);
  // The condition is tested before sleeping, so a chunk that came during RequestRange is not
  // missed. The second test tells arrival from a stop, as both end the wait.
  return m_arrived.wait_for(lock, m_options.m_wait_limit,
                            [&] { return m_stop || HasRangeNoLock(start, length); }) &&
         HasRangeNoLock(start, length);
}

void DownloadState::Deliver(UInt64 offset, const Byte* data, UInt64 size) {
  std::vector<Call> calls;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const UInt64 cs = m_options.m_chunk_size;
    ZEL_VERIFY(offset % cs == 0 && offset < m_file_size, "A delivered chunk at %llu does not start a chunk",
               static_cast<unsigned long long>(offset));
    const UInt64 expected = std::min(cs, m_file_size - offset);
    ZEL_VERIFY(size == expected, "A delivered chunk of %llu bytes where %llu were asked",
               static_cast<unsigned long long>(size), static_cast<unsigned long long>(expected));
    const UInt64 chunk = offset / cs;
    // A chunk delivered twice is not copied again, because readers use the bytes through DataAt
    // without the lock.
    if (!m_flags[chunk]) {
      std::memcpy(m_data.data() + offset, data, size);
      m_flags[chunk] = 1;
      ++m_present;
    }
    // A chunk nobody asked for is stored, but it frees no slot.
    if (m_requested.erase(offset) && m_active > 0) {
      --m_active;
      // A finished request lets the oldest waiting one go.
      while (m_active < kMaxActiveRequests && !m_waiting.empty() && !m_stop) {
        const Call next = m_waiting.front();
        m_waiting.pop_front();
        ++m_active;
        m_peak_active = std::max(m_peak_active, m_active);
        calls.push_back(next);
      }
    }
  }
  m_arrived.notify_all();
  RunCalls(calls);
}

// Frees the slot as a delivery does but leaves the flag unset, so the chunk still counts as
// missing.
void DownloadState::FailRequest(UInt64 offset) {
  std::vector<Call> calls;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_requested.erase(offset) && m_active > 0) {
      --m_active;
      while (m_active < kMaxActiveRequests && !m_waiting.empty() && !m_stop) {
        calls.push_back(m_waiting.front());
        m_waiting.pop_front();
        ++m_active;
      }
    }
  }
  m_arrived.notify_all();
  RunCalls(calls);
}

// Chunks already under way may still be delivered and stored; they just start no further requests.
void DownloadState::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_waiting.clear();
  }
  m_arrived.notify_all();
}

void DownloadState::CopyOut(UInt64 offset, Byte* out, UInt64 size) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  ZEL_VERIFY(HasRangeNoLock(offset, size), "The bytes at %llu have not arrived", static_cast<unsigned long long>(offset));
  std::memcpy(out, m_data.data() + offset, size);
}

Downloader::Downloader(std::shared_ptr<DownloadState> state) : m_state(std::move(state)) {
  ZEL_VERIFY(m_state != nullptr, "A downloader needs its download");
}

Byte* Downloader::Begin() {
  // Called for its effect: it waits for the chunk and throws if the bytes do not arrive, so the
  // pointer is not handed out too early.
  Size();
  return const_cast<Byte*>(m_state->DataAt(std::min(m_pos, m_state->GetFileSize())));
}

// The window ends with the current chunk: at position 250 with chunks of 100 it ends at 300, so
// the answer is 50, or less when m_limit is smaller. Zero means the end of the file or of the set
// length.
UInt64 Downloader::Size() {
  const UInt64 size = m_state->GetFileSize();
  if (m_pos >= size || m_limit == 0) return 0;
  if (m_pos >= m_window_end) {
    const UInt64 cs = m_state->GetChunkSize();
    const UInt64 end = std::min(size, (m_pos / cs + 1) * cs);
    ZEL_VERIFY(m_state->WaitForRange(m_pos, end - m_pos), "The bytes at %llu of the file did not arrive",
               static_cast<unsigned long long>(m_pos));
    m_window_end = end;
  }
  return std::min(m_window_end - m_pos, m_limit);
}

void Downloader::Consume(UInt64 n) {
  m_pos += n;
  m_count += n;
  // All bits set means no limit and is not counted down.
  if (m_limit != ~UInt64(0)) m_limit -= std::min(n, m_limit);
}

UInt64 Downloader::SetCount(UInt64 count) {
  const UInt64 old = m_count;
  m_count = count;
  return old;
}

void Downloader::Seek(Int64 offset, Filters::SeekOrigin origin) {
  const Int64 base = origin == Filters::e_cur   ? static_cast<Int64>(m_pos)
                     : origin == Filters::e_end ? static_cast<Int64>(m_state->GetFileSize())
                                                : 0;
  ZEL_VERIFY(base + offset >= 0, "A seek before the start of the download");
  const UInt64 to = static_cast<UInt64>(base + offset);
  // The window stays valid only inside the current chunk.
  const UInt64 cs = m_state->GetChunkSize();
  // Without this, going back from chunk 5 to chunk 2 would leave the position below the old window
  // end, and bytes that never arrived would be shown.
  if (to / cs != m_pos / cs) m_window_end = 0;
  m_pos = to;
}

// The new filter shares the download and starts at this position, but has its own count, window
// and no length limit.
Filters::Filter::Ptr Downloader::CreateInputIterator() {
  auto it = std::make_unique<Downloader>(m_state);
  it->m_pos = m_pos;
  return it;
}

}  // namespace Download
}  // namespace SDF
}  // namespace zel
