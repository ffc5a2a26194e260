/*
 * Keeps the buffer window that derived filters fill or drain through Process. Begin and Size both
 * call it when the window is empty, so either may come first, and Consume then moves the window
 * forward. An input filter at its end is asked again on each such call and has to keep returning
 * 0.
 */
#include "Filters/BufFilter.h"

#include <algorithm>
#include <limits>

#include "Common/Exception.h"
#include "Filters/StreamSize.h"

namespace zel {
namespace Filters {

BufFilter::BufFilter(Ptr attached, UInt64 buf_size) : BufFilter(std::move(attached), buf_size, true) {}

BufFilter::BufFilter(Ptr attached, UInt64 buf_size, bool is_input)
    : BufFilter(std::move(attached), buf_size, is_input, nullptr) {}

BufFilter::BufFilter(Ptr attached, UInt64 buf_size, bool is_input, Byte* memory)
    : Filter(std::move(attached)), m_is_input(is_input) {
  // Should the allocation throw, the base's destructor still deletes the
  // attached filter taken above.
  if (memory == nullptr) {
    AllocateOwned(buf_size);
  } else {
    mp_buf_begin = memory;
  }
  m_buf_size = buf_size;
  mp_buf_end = mp_buf_begin + buf_size;
  // Needs the buffer pointers and size set above. During construction this runs BufFilter's own
  // version, not an override in a derived class.
  ResetBuffer();
}

BufFilter::BufFilter(bool is_input) noexcept : Filter(nullptr), m_is_input(is_input) {}

BufFilter::~BufFilter() = default;

void BufFilter::AllocateOwned(UInt64 buf_size) {
  if (buf_size == 0) return;
  ZEL_VERIFY_T(Common::BadAllocException,
               buf_size <= std::numeric_limits<std::size_t>::max(), "Bad Allocation");
  Byte* allocated_array = static_cast<Byte*>(std::malloc(static_cast<std::size_t>(buf_size)));
  ZEL_VERIFY_T(Common::BadAllocException, allocated_array != nullptr, "Bad Allocation");
  // Only memory allocated here gets an owner; caller memory leaves m_owned_buf empty and is never
  // freed by this class.
  m_owned_buf.reset(allocated_array);
  mp_buf_begin = allocated_array;
}

Byte* BufFilter::Begin() {
  if (m_avail == 0) {
    // Process runs before mp_cur is reset, since an output filter such as Base64Encode takes the
    // number of bytes written from mp_cur.
    m_avail = Process();
    mp_cur = mp_buf_begin;
  }
  return mp_cur;
}

UInt64 BufFilter::Size() {
  if (m_avail == 0) {
    m_avail = Process();
    mp_cur = mp_buf_begin;
  }
  return m_avail;
}

void BufFilter::Consume(UInt64 n) {
  m_count += n;
  m_avail -= n;
  mp_cur += n;
}

UInt64 BufFilter::Count() { return m_count; }

UInt64 BufFilter::SetCount(UInt64 new_count) {
  const UInt64 old = m_count;
  m_count = new_count;
  return old;
}

bool BufFilter::IsInputFilter() const { return m_is_input; }

void BufFilter::ResetBuffer() {
  m_count = 0;
  if (m_is_input) {
    mp_cur = mp_buf_end;
    m_avail = 0;
  } else {
    mp_cur = mp_buf_begin;
    m_avail = m_buf_size;
  }
}

void BufFilter::SetBuffer(Byte* memory, UInt64 n, UInt64 available) {
  UInt64 offset = 0;
  if (mp_buf_begin != nullptr && mp_cur != nullptr)
    offset = std::min<UInt64>(static_cast<UInt64>(mp_cur - mp_buf_begin), n);
  // The offset is taken before this frees the old buffer. A position of 100 moved into 64 bytes
  // becomes 64.
  m_owned_buf.reset();
  mp_buf_begin = memory;
  m_buf_size = n;
  mp_buf_end = memory + n;
  mp_cur = memory + offset;
  m_avail = available;
}

// Unqualified, the name would find this member instead of the free function.
UInt64 BufFilter::GetStreamSize() { return Filters::GetStreamSize(*this); }

}  // namespace Filters
}  // namespace zel
