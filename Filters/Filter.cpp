/*
 * Gives a chain link its default behaviour: ownership of the filter below, the walk to the far
 * end, and answers for the optional operations. The capability queries answer false by default,
 * and the unsupported operations raise an error naming themselves, so a caller asks CanSeek or
 * CanSetReadMode first. Sizes are measured by seeking to the end, reading the position and seeking
 * back.
 */
#include "Filters/Filter.h"

#include <utility>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/StreamSize.h"

namespace zel {
namespace Filters {

namespace {
// Exceptions of the defaults name this source and, where callers rely on
// them, fixed lines.
constexpr const char* kSource = "Filters/Filter";
constexpr Int32 kTruncateLine = 141;
constexpr Int32 kSetReadModeLine = 266;
}  // namespace

Filter::Filter(Ptr attached) noexcept : m_attached(std::move(attached)) {}

Filter::~Filter() = default;

void Filter::AttachFilter(Ptr f) {
  // Without this test the move assignment would store the pointer and then delete the same object,
  // leaving m_attached dangling.
  if (f.get() == m_attached.get()) {
    // Already ours: drop the second owner without destroying anything.
    (void)f.release();
    return;
  }
  m_attached = std::move(f);
}

Filter::Ptr Filter::ReleaseAttachedFilter() { return std::move(m_attached); }

Filter* Filter::GetAttachedFilter() { return m_attached.get(); }

Filter* Filter::GetSourceFilter() {
  Filter* f = this;
  while (Filter* next = f->GetAttachedFilter()) f = next;
  return f;
}

const char* Filter::GetDecodeName() const { return GetName(); }

void Filter::SetStreamLength(UInt64) {}

bool Filter::CanSeek() const { return false; }

void Filter::Seek(Int64, SeekOrigin) {
  ZEL_VERIFY_AT(false, __LINE__, kSource, "Seek", "Seek is not supported by this filter");
}

Int64 Filter::Tell() {
  ZEL_VERIFY_AT(false, __LINE__, kSource, "Tell", "Tell is not supported by this filter");
  return 0;
}

Filter::Ptr Filter::CreateInputIterator() {
  ZEL_VERIFY_AT(false, __LINE__, kSource, "CreateInputIterator",
                "CreateInputIterator() is not supported by this filter (\"%s\")", GetName());
  return nullptr;
}

const UString& Filter::GetFilePath() const {
  // Static, so the returned reference outlives the call.
  static const UString kEmpty;
  return kEmpty;
}

UInt64 Filter::Truncate(UInt64) {
  ZEL_VERIFY_AT(false, kTruncateLine, kSource, "Truncate",
                "Truncate() is not supported by this filter");
  return 0;
}

UInt64 Filter::GetTotalSize() {
  // Measuring on a separate iterator leaves this filter's own position alone. A filter that keeps
  // the default CreateInputIterator raises that error here instead of answering 0.
  Ptr it = CreateInputIterator();
  if (!it || !it->CanSeek()) return 0;
  const Int64 pos = it->Tell();
  it->Seek(0, e_end);
  const Int64 size = it->Tell();
  it->Seek(pos, e_begin);
  return size > 0 ? static_cast<UInt64>(size) : 0;
}

bool Filter::CanSetReadMode() const { return false; }

void Filter::SetReadMode(bool) {
  ZEL_VERIFY_AT(false, kSetReadModeLine, kSource, "SetReadMode", "Not supported call");
}

void FlushFilterChain(Filter& f) {
  // Top down, so that bytes an upper filter pushes out have reached the lower one before that is
  // flushed in turn.
  for (Filter* p = &f; p != nullptr; p = p->GetAttachedFilter()) p->Flush();
}

UInt64 GetStreamSize(Filter& f) {
  if (!f.CanSeek()) return 0;
  // Unlike GetTotalSize, this moves f itself, hence the saved position.
  const Int64 pos = f.Tell();
  f.Seek(0, e_end);
  const Int64 size = f.Tell();
  f.Seek(pos, e_begin);
  return size > 0 ? static_cast<UInt64>(size) : 0;
}

}  // namespace Filters
}  // namespace zel
