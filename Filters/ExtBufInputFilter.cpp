/*
 * Serves bytes straight from memory that is already whole, so reading only moves mp_cur and
 * Process has nothing to refill. Three numbers work together: m_avail is what can be read now,
 * m_remaining is the limit that SetStreamLength sets, and m_count is a counter that callers may
 * renumber. The shared variant adds a reference to the owner of the bytes, which it hands on to
 * its iterators.
 */
#include "Filters/ExtBufInputFilter.h"

#include <algorithm>
#include <limits>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {
// Callers match these exceptions by file and line.
constexpr const char* kSource = "Filters/ExtBufInputFilter";
constexpr Int32 kSeekLine = 85;
constexpr Int32 kSetCountLine = 116;
}  // namespace

ExtBufInputFilter::ExtBufInputFilter(const void* data, UInt64 length) : BufFilter(true) {
  // The bytes are only read; the window type is shared with writable filters.
  Byte* bytes = static_cast<Byte*>(const_cast<void*>(data));
  SetBuffer(bytes, bytes != nullptr ? length : 0, bytes != nullptr ? length : 0);
}

const char* ExtBufInputFilter::GetName() const { return "ExtBufFlt"; }

Byte* ExtBufInputFilter::Begin() { return mp_cur; }

UInt64 ExtBufInputFilter::Size() { return m_avail; }

void ExtBufInputFilter::Consume(UInt64 n) {
  m_remaining -= n;
  BufFilter::Consume(n);
}

// Renumbering leaves the sum of m_count and m_remaining as it was: from count 10 with 50
// remaining, SetCount(4) gives 56 remaining. Unsigned wraparound makes a larger new count work
// too.
UInt64 ExtBufInputFilter::SetCount(UInt64 new_count) {
  const UInt64 Size_Max = std::numeric_limits<UInt64>::max();
  ZEL_VERIFY_AT(new_count < Size_Max, kSetCountLine, kSource, "SetCount", "Count out of range");
  const UInt64 old = m_count;
  m_count = new_count;
  m_remaining += old - new_count;
  return old;
}

// The limit runs from the current position, not the buffer start: at offset 40 of 100 bytes, a
// limit of 80 leaves m_avail at 60.
void ExtBufInputFilter::SetStreamLength(UInt64 n) {
  m_remaining = n;
  m_avail = std::min<UInt64>(n, static_cast<UInt64>(mp_buf_end - mp_cur));
}

void ExtBufInputFilter::Flush() {}

bool ExtBufInputFilter::CanSeek() const { return true; }

void ExtBufInputFilter::Seek(Int64 offset, SeekOrigin origin) {
  // Offsets from the buffer start, so that no pointer leaves the buffer.
  const Int64 size = static_cast<Int64>(m_buf_size);
  bool valid_origin = true;
  Int64 base = 0;
  switch (origin) {
    case e_begin: base = 0; break;
    case e_cur: base = mp_cur - mp_buf_begin; break;
    case e_end: base = size; break;
    default: valid_origin = false; break;
  }
  // With 100 bytes, e_end and -10 give 90; a target of exactly 100 is allowed and leaves nothing
  // to read.
  const Int64 target = base + offset;
  const bool ok = valid_origin && offset <= size && target <= size && target >= 0;
  if (!ok)
    throw Common::Exception(
        "offset <= (mp_buf_end - mp_buf_begin) && new_pos<=mp_buf_end && mp_buf_begin<=new_pos",
        kSeekLine, kSource, "Seek", "%s", "seek failed");
  mp_cur = mp_buf_begin + target;
  m_count = 0;
  // Moving back does not restore m_remaining: a limit of 30 with 10 consumed offers at most 20
  // bytes from any position.
  m_avail = std::min<UInt64>(m_remaining, static_cast<UInt64>(size - target));
}

Int64 ExtBufInputFilter::Tell() { return mp_cur - mp_buf_begin; }

UInt64 ExtBufInputFilter::Process() { return 0; }

void ExtBufInputFilter::CopyPositionTo(ExtBufInputFilter& it) {
  it.m_avail = m_avail;
  // Seek zeroes the count and SetCount shifts m_remaining, so the limit has to be set last.
  it.Seek(Tell(), e_begin);
  it.SetCount(m_count);
  it.SetStreamLength(m_remaining);
}

Filter::Ptr ExtBufInputFilter::CreateInputIterator() {
  auto it = std::make_unique<ExtBufInputFilter>(mp_buf_begin, m_buf_size);
  CopyPositionTo(*it);
  return it;
}

ExtSharedBufInputFilter::ExtSharedBufInputFilter(RefCountedPtr<RefCountedObject> owner,
                                                 const void* data, UInt64 length)
    : ExtBufInputFilter(data, length), m_shared(std::move(owner)) {}

const char* ExtSharedBufInputFilter::GetName() const { return "ExtSharedBufInputFilter"; }

Filter::Ptr ExtSharedBufInputFilter::CreateInputIterator() {
  // Passing m_shared on gives the iterator its own reference, so it may outlive this filter.
  auto it = std::make_unique<ExtSharedBufInputFilter>(m_shared, mp_buf_begin, m_buf_size);
  CopyPositionTo(*it);
  return it;
}

std::unique_ptr<ExtSharedBufInputFilter> OpenSharedBufferFilter(const RefCountedPtr<RefCountedBuffer>& buffer) {
  // The reference is taken before the bytes are looked at: a buffer whose
  // last reference is going away yields nothing rather than bytes it frees.
  RefCountedPtr<RefCountedBuffer> held(buffer.Get());
  if (!held) return std::make_unique<ExtSharedBufInputFilter>(RefCountedPtr<RefCountedObject>(), nullptr, 0);
  const Byte* data = held->Data();
  const UInt64 length = held->length;
  return std::make_unique<ExtSharedBufInputFilter>(RefCountedPtr<RefCountedObject>(held), data, length);
}

}  // namespace Filters
}  // namespace zel
