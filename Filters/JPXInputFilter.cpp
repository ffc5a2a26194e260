/*
 * Lets the decoder skip, seek and measure a filter it reads through a buffering reader. Before the
 * filter's own position is used, the reader is committed, so that the two agree.
 */
#include "Filters/JPXInputFilter.h"

#include "Common/Exception.h"

namespace zel {
namespace Filters {

// Skipping 10000 bytes reads 4096, 4096 and 1808; if the data ends after 5000, the second read is
// short and 5000 is returned.
UInt64 MorlexJP2SeqInputFilter::skip(UInt64 n) {
  Byte scratch[4096];
  UInt64 done = 0;
  while (done < n) {
    const std::size_t want = static_cast<std::size_t>(std::min<UInt64>(n - done, sizeof scratch));
    const std::size_t got = m_reader.Read(scratch, want);
    done += got;
    if (got < want) break;
  }
  return done;
}

bool MorlexJP2SeqInputFilter::seek(Int64) { return false; }

UInt64 MorlexJP2SeqInputFilter::total_size() {
  // Zero also stands for an unknown size, so callers can't tell it from empty data.
  if (!m_filter->CanSeek()) return 0;
  try {
    // The end as seen from the filter itself, the read position restored.
    m_reader.Commit();
    const Int64 pos = m_filter->Tell();
    m_filter->Seek(0, e_end);
    const Int64 end = m_filter->Tell();
    m_filter->Seek(pos, e_begin);
    return end > 0 ? static_cast<UInt64>(end) : 0;
  } catch (const Common::Exception&) {
    return 0;
  }
}

bool MorlexJP2InputFilter::seek(Int64 position) {
  try {
    m_reader.Commit();
    m_filter->Seek(position, e_begin);
  } catch (const Common::Exception&) {
    Common::OnSoftAssertion("false", __LINE__, "Filters/JPXDecode", "seek", "JPX: Bad seek");
  }
  return true;
}

}  // namespace Filters
}  // namespace zel
