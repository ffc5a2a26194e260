/*
 * Steps a page index through a LinearizedDownload, which does the requesting and waiting; past the
 * last page Next does nothing and Current answers null.
 */
#include "SDF/DownloadPageIterator.h"

#include "SDF/LinearizedDownload.h"

namespace zel {
namespace SDF {

DownloadPageIterator::DownloadPageIterator(LinearizedDownload& download, UInt32 index)
    : m_download(download), m_index(index) {
  if (HasNext()) m_download.RequestPage(m_index);
}

// Asks whether the current page exists, so it is still true on the last page.
bool DownloadPageIterator::HasNext() const noexcept { return m_index < m_download.GetPageCount(); }

bool DownloadPageIterator::IsAvailable() const { return HasNext() && m_download.IsPageDownloaded(m_index); }

Obj* DownloadPageIterator::Current() { return HasNext() ? m_download.GetPageForDownload(m_index) : nullptr; }

void DownloadPageIterator::Next() {
  if (!HasNext()) return;
  ++m_index;
  if (m_index + 1 < m_download.GetPageCount()) m_download.RequestPage(m_index + 1);
}

}  // namespace SDF
}  // namespace zel
