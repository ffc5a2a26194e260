/*
 * Appends records to a window obtained from the sink, tracking the window's start, the end of the
 * last committed record and the write cursor. Bytes between commit and cursor belong to an
 * unfinished record and move along when the window changes. Commit advances the boundary and
 * Publish reports it to the sink. A nested list is bracketed by BeforeNested and ResetAfterNested,
 * after which writing resumes at the sink's write offset.
 */
#include "PDF/DispCache/DispListWriter.h"

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/DispCache/DispListFormat.h"

namespace zel {
namespace PDF {

namespace DispList {
// A null name and a name that matches none of the four exactly, case included, both give 4.
Int32 IntentCode(const char* name) {
  if (!name) return 4;
  if (!std::strcmp(name, "AbsoluteColorimetric")) return 0;
  if (!std::strcmp(name, "RelativeColorimetric")) return 1;
  if (!std::strcmp(name, "Saturation")) return 2;
  if (!std::strcmp(name, "Perceptual")) return 3;
  return 4;
}
}  // namespace DispList

UInt64 DispListWriter::PushBack(Filters::FilterReader& reader, UInt64 n) {
  Reserve(n);
  UInt64 got = 0;
  while (got < n) {
    // Each read asks for at most 1 MiB, so 2.5 MiB takes at least three; a read of 0 bytes ends
    // the loop early.
    const size_t step = static_cast<size_t>(std::min<UInt64>(n - got, 1u << 20));
    const size_t r = reader.Read(mp_cursor + got, step);
    if (r == 0) break;
    got += r;
  }
  if (got < n) {
    // A short read keeps the record's length; the missing samples are zero.
    std::memset(mp_cursor + got, 0, static_cast<size_t>(n - got));
    Common::OnSoftAssertion("read == data_size", __LINE__, __FILE__, "push_back", "Bad Image Data");
  }
  mp_cursor += n;
  return got;
}

void DispListWriter::Reserve(UInt64 n) {
  // A request for 0 bytes never returns here, which is how callers force a new window.
  if (mp_begin && static_cast<UInt64>(mp_end - mp_cursor) >= n && n > 0) return;
  if (m_segment_open) {
    Publish();
    m_ops = 0;
  }
  const size_t pending = static_cast<size_t>(mp_cursor - mp_commit);
  // The unfinished record is copied out before the window is replaced and put back at the start of
  // the new one.
  m_saved.assign(mp_commit, mp_cursor);
  const UInt64 from = mp_begin ? CommittedOffset() : m_sink.GetWriteOffset();
  Byte* begin = nullptr;
  Byte* end = nullptr;
  UInt64 begin_offset = 0;
  m_sink.GetWriteWindow(from, n + pending, begin, end, begin_offset);
  m_sink.CloseOpenRange(begin_offset);
  m_sink.SetWriteOffset(begin_offset);
  mp_begin = mp_commit = begin;
  mp_end = end;
  m_window_offset = begin_offset;
  if (pending) std::memcpy(begin, m_saved.data(), pending);
  mp_cursor = begin + pending;
  m_last_published = begin_offset;
}

void DispListWriter::Commit() {
  mp_commit = mp_cursor;
  m_sink.SetWriteOffset(CommittedOffset());
  if (m_ops++ > kPublishAfter) {
    if (m_segment_open) Publish();
    m_ops = 0;
  }
  if (mp_cursor == mp_end) Reserve(0);
}

void DispListWriter::Publish() {
  if (!mp_begin) return;
  const UInt64 off = CommittedOffset();
  if (off == m_last_published) return;
  m_last_published = off;
  ++m_publish_count;
  m_sink.PublishEnd(off);
}

void DispListWriter::BeginSegment() {
  if (mp_begin) {
    Publish();
    m_sink.CloseOpenRange(CommittedOffset());
    m_last_published = CommittedOffset();
  } else {
    Byte* begin = nullptr;
    Byte* end = nullptr;
    UInt64 begin_offset = 0;
    m_sink.GetWriteWindow(m_sink.GetWriteOffset(), 0, begin, end, begin_offset);
    m_sink.CloseOpenRange(begin_offset);
    m_sink.SetWriteOffset(begin_offset);
    mp_begin = mp_commit = mp_cursor = begin;
    mp_end = end;
    m_window_offset = begin_offset;
    m_last_published = begin_offset;
  }
  mp_cursor = mp_commit;
  m_segment_open = true;
}

void DispListWriter::BeforeNested() {
  Commit();
  Publish();
  if (mp_cursor == mp_end) Reserve(0);
}

void DispListWriter::ResetAfterNested() {
  m_segment_open = false;
  // Null pointers make BeginSegment take its second branch and start from the sink's write offset,
  // not from this writer's old position.
  mp_begin = mp_commit = mp_cursor = mp_end = nullptr;
  m_window_offset = 0;
  m_ops = 0;
  BeginSegment();
}

}  // namespace PDF
}  // namespace zel
