// The builder's output channel: appends records to the list's storage
// through a mapped window, keeps every record whole inside one window and
// publishes the committed length to the readers of the list, at every
// 252nd operator, before every window change and every nested list.
#pragma once

#include <cstring>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {
class FilterReader;
}
namespace PDF {

// What a writer needs of the list it writes (the parse owner implements it).
class IListSink {
 public:
  virtual ~IListSink() = default;
  // A writable window for `need` more bytes starting at file offset
  // `offset`; `need` 0 continues in the segment holding `offset` when there
  // is one. Answers the window and the file offset of its first byte.
  virtual void GetWriteWindow(UInt64 offset, UInt64 need, Byte*& begin, Byte*& end, UInt64& begin_offset) = 0;
  // The list is complete up to `end_offset` (a record boundary).
  virtual void PublishEnd(UInt64 end_offset) = 0;
  // The open range of the list ends where it was last published and the
  // next one starts at `next_start`.
  virtual void CloseOpenRange(UInt64 next_start) = 0;
  // The next free byte of the content file, a record boundary; the writer
  // moves it at every commit.
  virtual UInt64 GetWriteOffset() const = 0;
  virtual void SetWriteOffset(UInt64 offset) = 0;
};

class DispListWriter {
 public:
  // Publication happens when the count before an operator's commit passes
  // this value: at every 252nd operator.
  static constexpr UInt32 kPublishAfter = 250;

  explicit DispListWriter(IListSink& sink) : m_sink(sink) {}

  void PutByte(Byte b) {
    Need(1);
    *mp_cursor++ = b;
  }
  void PutFloat(double v) {
    const float f = static_cast<float>(v);
    PutRaw(&f, 4);
  }
  void PutInt(Int32 v) { PutRaw(&v, 4); }
  void PutRef(const void* p) {
    const UInt64 v = static_cast<UInt64>(reinterpret_cast<uintptr_t>(p));
    PutRaw(&v, 8);
  }
  void PutMatrix(const double m[6]) { PutRaw(m, 48); }
  // An opcode with its float operands, reserved as one unit.
  void PutOpFloats(Byte op, const double* v, UInt32 n) {
    Need(1 + 4 * n);
    *mp_cursor++ = op;
    for (UInt32 i = 0; i < n; ++i) {
      const float f = static_cast<float>(v[i]);
      std::memcpy(mp_cursor, &f, 4);
      mp_cursor += 4;
    }
  }
  // Reads n bytes from `reader` into the list; the cursor advances by n
  // whatever was read, and missing bytes are zero. Answers the bytes read.
  UInt64 PushBack(Filters::FilterReader& reader, UInt64 n);
  // Makes room for `n` more bytes of the current record in one window.
  void Reserve(UInt64 n);
  // The end of an operator, record or not.
  void Commit();
  void Publish();
  void BeginSegment();
  // Before a nested list: commit, publish, and move on when the window is full.
  void BeforeNested();
  // After a nested list: the window is gone; a new one starts at the end of
  // what was written.
  void ResetAfterNested();
  // Drops the unfinished record (an abandoned inline image).
  void Abandon() { mp_cursor = mp_commit; }

  UInt64 CommittedOffset() const noexcept { return m_window_offset + static_cast<UInt64>(mp_commit - mp_begin); }
  UInt64 CursorOffset() const noexcept { return m_window_offset + static_cast<UInt64>(mp_cursor - mp_begin); }
  UInt64 LastPublished() const noexcept { return m_last_published; }
  UInt32 PublishCount() const noexcept { return m_publish_count; }

 private:
  void Need(UInt64 n) {
    if (static_cast<UInt64>(mp_end - mp_cursor) < n) Reserve(n);
  }
  void PutRaw(const void* p, UInt32 n) {
    Need(n);
    std::memcpy(mp_cursor, p, n);
    mp_cursor += n;
  }

  IListSink& m_sink;
  bool m_segment_open = false;
  Byte* mp_begin = nullptr;
  Byte* mp_commit = nullptr;
  Byte* mp_cursor = nullptr;
  Byte* mp_end = nullptr;
  UInt64 m_window_offset = 0;
  UInt32 m_ops = 0;
  UInt64 m_last_published = ~UInt64{0};
  UInt32 m_publish_count = 0;
  std::vector<Byte> m_saved;
};

}  // namespace PDF
}  // namespace zel
