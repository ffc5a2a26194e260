#include "Filters/MultipleFilterAdaptor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/StreamSize.h"

namespace zel {
namespace Filters {

namespace {
constexpr UInt32 kInitialOffsets = 16;

template <typename V>
void EraseAt(V& v, UInt32 i) {
  for (UInt32 k = i; k + 1 < v.size(); ++k) v[k] = std::move(v[k + 1]);
  v.PopBack();
}
}  // namespace

MultipleFilterAdaptor::MultipleFilterAdaptor(Ptr first) {
  m_offsets.Reserve(kInitialOffsets);
  m_offsets.PushBack(0);
  PushBackFilter(std::move(first));
}

MultipleFilterAdaptor::MultipleFilterAdaptor(CopyTag, MultipleFilterAdaptor& other)
    : m_offsets(other.m_offsets), m_stream_limit(other.m_stream_limit) {
  m_positions.Resize(other.m_filters.size());
  for (UInt32 i = 0; i < m_positions.size(); ++i) m_positions[i] = 0;
  for (UInt32 i = 0; i < other.m_filters.size(); ++i)
    m_filters.PushBack(other.m_filters[i]->CreateInputIterator());
}

MultipleFilterAdaptor::~MultipleFilterAdaptor() {
  while (!m_filters.empty()) {
    m_filters.Back().reset();
    m_filters.PopBack();
  }
}

void MultipleFilterAdaptor::PushBackFilter(Ptr member) {
  ZEL_VERIFY(member.get(), "Expected an input filter");
  const Int64 len = static_cast<Int64>(GetStreamSize(*member));
  if (member->CanSeek()) member->Seek(0, e_begin);
  m_offsets.PushBack(m_offsets.Back() + len);
  m_positions.PushBack(0);
  m_filters.PushBack(std::move(member));
}

void MultipleFilterAdaptor::PushBackSinkFilter(Ptr filt) {
  ZEL_VERIFY(filt.get(), "Expected an output filter");
  m_offsets.PushBack(m_offsets.Back());
  m_positions.PushBack(0);
  m_filters.PushBack(std::move(filt));
  m_current = m_filters.size() - 1;
  m_stream_limit = -1;
}

Int64 MultipleFilterAdaptor::GetPartSize(UInt32 i) const {
  return i < m_filters.size() ? PartLength(i) : 0;
}

void MultipleFilterAdaptor::ResizePart(UInt32 index, Int64 length) {
  if (index >= m_filters.size()) return;
  const Int64 old = PartLength(index);
  length = std::max<Int64>(length, 0);
  if (length > old) {
    Filter& f = *m_filters[index];
    if (f.CanSeek()) {
      f.Seek(0, e_end);
      length = std::min(length, f.Tell());
    } else {
      length = old;
    }
  }
  if (length != old)
    for (UInt32 i = index + 1; i < m_offsets.size(); ++i) m_offsets[i] += length - old;
  if (index >= m_current) Seek(0, e_begin);
}

void MultipleFilterAdaptor::RemovePart(UInt32 index) {
  if (index >= m_filters.size() || m_filters.size() == 1) return;
  const Int64 len = PartLength(index);
  const Int64 tell = Tell();
  m_filters[index].reset();
  EraseAt(m_filters, index);
  EraseAt(m_offsets, index);
  EraseAt(m_positions, index);
  for (UInt32 i = index; i < m_offsets.size(); ++i) m_offsets[i] -= len;

  const UInt32 count = m_filters.size();
  if (index < m_current) {
    --m_current;  // the same member stays current
  } else if (index == m_current) {
    // The current member is gone: go on with the data that followed it.
    if (index < count) {
      m_current = index;
      m_positions[index] = 0;
      if (m_filters[index]->CanSeek()) m_filters[index]->Seek(0, e_begin);
    } else {
      m_current = count - 1;
      Seek(0, e_end);
      return;
    }
  }
  if (tell > m_offsets.Back()) Seek(0, e_end);
}

Filter::Ptr MultipleFilterAdaptor::PopBackFilter() {
  if (m_filters.size() <= 1) return nullptr;
  Ptr last = std::move(m_filters.Back());
  m_filters.PopBack();
  m_offsets.PopBack();
  m_positions.PopBack();
  if (m_current >= m_filters.size()) {
    m_current = m_filters.size() - 1;
    Seek(0, e_end);
  }
  return last;
}

UInt64 MultipleFilterAdaptor::Available() {
  if (m_current >= m_filters.size()) return 0;
  Filter& f = *m_filters[m_current];
  if (!f.IsInputFilter()) return f.Size();
  const Int64 left = PartLength(m_current) - m_positions[m_current];
  if (left <= 0) return 0;
  return std::min<UInt64>(f.Size(), static_cast<UInt64>(left));
}

Byte* MultipleFilterAdaptor::Begin() {
  if (m_stream_limit == 0) return nullptr;
  return m_filters[m_current]->Begin();
}

UInt64 MultipleFilterAdaptor::Size() {
  if (m_stream_limit == 0) return 0;
  UInt64 a = Available();
  if (a > 0) {
    m_filters[m_current]->Size();
  } else {
    // Empty or short members are passed over until data or the last member
    // is reached, so an empty member in the middle does not end the stream.
    for (;;) {
      const UInt32 before = m_current;
      a = Process();
      if (a > 0 || m_current == before) break;
    }
  }
  if (m_stream_limit > 0 && static_cast<UInt64>(m_stream_limit) < a)
    return static_cast<UInt64>(m_stream_limit);
  return a;
}

void MultipleFilterAdaptor::Consume(UInt64 n) {
  m_positions[m_current] += static_cast<Int64>(n);
  if (m_stream_limit > 0)
    m_stream_limit = std::max<Int64>(0, m_stream_limit - static_cast<Int64>(n));
  else if (!IsInputFilter())
    m_offsets.Back() += static_cast<Int64>(n);
  m_filters[m_current]->Consume(n);
}

Int64 MultipleFilterAdaptor::MemberSum() {
  Int64 sum = 0;
  for (UInt32 i = 0; i <= m_current && i < m_filters.size(); ++i)
    sum += static_cast<Int64>(m_filters[i]->Count());
  return sum;
}

UInt64 MultipleFilterAdaptor::Count() {
  const Int64 c = MemberSum() + m_count_adjust;
  return c < 0 ? 0 : static_cast<UInt64>(c);
}

UInt64 MultipleFilterAdaptor::SetCount(UInt64 new_count) {
  const UInt64 old = Count();
  m_count_adjust = static_cast<Int64>(new_count) - MemberSum();
  return old;
}

void MultipleFilterAdaptor::SetStreamLength(UInt64 length) {
  m_stream_limit = static_cast<Int64>(length);
}

void MultipleFilterAdaptor::Flush() { m_filters[m_current]->Flush(); }

bool MultipleFilterAdaptor::IsInputFilter() const { return m_filters.Back()->IsInputFilter(); }

void MultipleFilterAdaptor::Seek(Int64 offset, SeekOrigin origin) {
  const UInt32 count = m_filters.size();
  const Int64 total = m_offsets.Back();
  Int64 from_start;
  if (origin == e_end) {
    from_start = total + offset;
    if (offset == 0) m_current = count - 1;
  } else if (origin == e_cur) {
    from_start = offset + Tell();
  } else if (offset == 0) {
    from_start = 0;
    m_current = 0;
    while (m_current + 1 < count && PartLength(m_current) == 0) ++m_current;
  } else {
    from_start = offset;
  }

  const bool inside = m_offsets[m_current] <= from_start && from_start < m_offsets[m_current + 1];
  if (from_start == total) {
    // The end of the stream belongs to the last member unless the current
    // one already ends there; otherwise reading on would find later data.
    if (m_offsets[m_current + 1] != total) m_current = count - 1;
  } else if (!inside) {
    if (!(from_start >= 0 && from_start <= total))
      throw Common::Exception("from_start >= 0 && from_start <= (Int64)m_offsets.back()",
                              __LINE__, __FILE__, __func__, "invalid seek");
    const Int64* first = m_offsets.data();
    const UInt32 index =
        static_cast<UInt32>(std::upper_bound(first, first + m_offsets.size(), from_start) - first) -
        1;
    ZEL_VERIFY(index < m_filters.size(), "invalid seek");
    m_current = index;
  }
  const Int64 pos = from_start - m_offsets[m_current];
  m_positions[m_current] = pos;
  m_filters[m_current]->Seek(pos, e_begin);
}

Int64 MultipleFilterAdaptor::Tell() { return m_offsets[m_current] + m_filters[m_current]->Tell(); }

Filter::Ptr MultipleFilterAdaptor::CreateInputIterator() {
  return std::make_unique<MultipleFilterAdaptor>(CopyTag{}, *this);
}

const UString& MultipleFilterAdaptor::GetFilePath() const {
  return m_filters.Front()->GetFilePath();
}

UInt64 MultipleFilterAdaptor::Truncate(UInt64 new_size) {
  const Int64 n = static_cast<Int64>(std::min<UInt64>(new_size, static_cast<UInt64>(INT64_MAX)));
  if (n >= m_offsets.Back()) return new_size;
  // The member in which the cut falls; a cut at 0 keeps member 0, emptied.
  UInt32 k = 0;
  for (UInt32 i = 0; i < m_filters.size(); ++i)
    if (m_offsets[i] < n) k = i;
  while (m_filters.size() > k + 1) RemovePart(m_filters.size() - 1);
  if (n != m_offsets[k + 1]) ResizePart(k, n - m_offsets[k]);
  return new_size;
}

UInt64 MultipleFilterAdaptor::Process() {
  Filter& f = *m_filters[m_current];
  const Int64 remaining = PartLength(m_current) - m_positions[m_current];
  if (remaining > 0) {
    const UInt64 s = f.Size();
    if (static_cast<UInt64>(remaining) <= s) return static_cast<UInt64>(remaining);
    if (s > 0) return s;
  }
  if (m_current + 1 >= m_filters.size()) return 0;
  ++m_current;
  Filter& next = *m_filters[m_current];
  if (next.CanSeek()) next.Seek(0, e_begin);
  m_positions[m_current] = 0;
  return std::min<UInt64>(next.Size(), static_cast<UInt64>(PartLength(m_current)));
}

std::unique_ptr<MultipleFilterAdaptor> MakeMultipleFilterAdaptor(Filter::Ptr& holder) {
  Filter::Ptr f = std::move(holder);
  if (!f) f = std::make_unique<ExtBufInputFilter>(nullptr, 0);
  if (std::strcmp(f->GetName(), "MultipleFilterAdaptor") == 0) {
    if (auto* a = dynamic_cast<MultipleFilterAdaptor*>(f.get())) {
      (void)f.release();
      return std::unique_ptr<MultipleFilterAdaptor>(a);
    }
  }
  return std::make_unique<MultipleFilterAdaptor>(std::move(f));
}

}  // namespace Filters
}  // namespace zel
