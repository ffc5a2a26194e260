// Several member filters presented as one seekable stream: member 0 gives
// bytes [0, L0), member 1 the next L1 bytes, and so on. The recorded length
// of a member may be shorter than its data; reading stops at it. A sink
// member appended last receives what is written through the adaptor, so a
// file and a revision appended to it read back as one stream.
//
// The adaptor owns its members and has no buffer of its own: reads and
// writes go straight to the current member's window. It always has at least
// one member.
#pragma once

#include <memory>

#include "Common/FlexVector.h"
#include "Filters/Filter.h"

namespace zel {
namespace Filters {

class MultipleFilterAdaptor : public Filter {
 public:
  explicit MultipleFilterAdaptor(Ptr first);
  ~MultipleFilterAdaptor() override;

  // Appends an input member, recorded with the length of its data.
  void PushBackFilter(Ptr member);
  // Appends an output member of recorded length 0 and makes it current.
  void PushBackSinkFilter(Ptr sink);
  // Sets the recorded length of a member; never longer than its data.
  void ResizePart(UInt32 index, Int64 length);
  // Deletes a member (never the only one).
  void RemovePart(UInt32 index);
  // Detaches the last member; null when only one is left.
  Ptr PopBackFilter();

  Filter* Front() { return m_filters.Front().get(); }
  Filter* Back() { return m_filters.Back().get(); }
  UInt32 GetFilterCount() const noexcept { return m_filters.size(); }
  Filter* GetMemberFilter(UInt32 i) { return i < m_filters.size() ? m_filters[i].get() : nullptr; }
  Int64 GetPartSize(UInt32 i) const;
  Int64 GetTotalLength() const { return m_offsets.Back(); }
  UInt32 GetCurrentIndex() const noexcept { return m_current; }

  const char* GetName() const override { return "MultipleFilterAdaptor"; }
  Byte* Begin() override;
  UInt64 Size() override;
  void Consume(UInt64 n) override;
  UInt64 Count() override;
  UInt64 SetCount(UInt64 new_count) override;
  void SetStreamLength(UInt64 length) override;
  void Flush() override;
  bool IsInputFilter() const override;
  bool CanSeek() const override { return true; }
  void Seek(Int64 offset, SeekOrigin origin) override;
  Int64 Tell() override;
  Ptr CreateInputIterator() override;
  const UString& GetFilePath() const override;
  UInt64 Truncate(UInt64 new_size) override;
  // Moves on to the next member when the current one is used up, at most
  // one member per call.
  UInt64 Process() override;

 private:
  struct CopyTag {};

 public:
  // Used by CreateInputIterator: the same layout over iterators of the members.
  MultipleFilterAdaptor(CopyTag, MultipleFilterAdaptor& other);

 private:
  Int64 PartLength(UInt32 i) const { return m_offsets[i + 1] - m_offsets[i]; }
  UInt64 Available();
  Int64 MemberSum();

  FlexVector<std::unique_ptr<Filter>> m_filters;
  FlexVector<Int64> m_offsets;    // start of each member, then the total
  FlexVector<Int64> m_positions;  // how far into each member since entering it
  UInt32 m_current = 0;
  Int64 m_stream_limit = -1;      // bytes that may still be read; -1 no limit
  Int64 m_count_adjust = 0;
};

// The filter taken from `holder` as an adaptor: an adaptor stays itself, any
// other filter becomes the only member of a new one, and an empty holder
// gives an adaptor over no bytes.
std::unique_ptr<MultipleFilterAdaptor> MakeMultipleFilterAdaptor(Filter::Ptr& holder);

}  // namespace Filters
}  // namespace zel
