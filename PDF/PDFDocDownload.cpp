/*
 * Converts between the 1-based page numbers of callers and the 0-based indices of the borrowed
 * download, and turns a number out of range or a null answer into an empty page instead of an
 * exception.
 */
#include "PDF/PDFDocDownload.h"

#include "SDF/LinearizedDownload.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

Int32 PDFDocDownload::GetPageCount() const { return static_cast<Int32>(m_download.GetPageCount()); }

Page PDFDocDownload::GetPageForDownload(Int32 n) {
  // The test for less than 1 comes first, so the cast to unsigned never sees a negative number;
  // page 1 is then index 0 of the download.
  if (n < 1 || static_cast<UInt32>(n) > m_download.GetPageCount()) return Page();
  SDF::Obj* page = m_download.GetPageForDownload(static_cast<UInt32>(n - 1));
  return page ? Page(page) : Page();
}

Page PDFDocDownload::GetPageEntryForDownload(Int32 n) {
  if (n < 1 || static_cast<UInt32>(n) > m_download.GetPageCount()) return Page();
  SDF::Indirect* entry = m_download.GetDownloadPageEntry(static_cast<UInt32>(n - 1));
  return entry ? Page(entry) : Page();
}

Int32 PDFDocDownload::GetPageNumberForDownload(const SDF::Obj* page) const {
  // The lookup goes by object number, so a page held directly counts as not found.
  if (!page || !page->IsIndirect()) return 0;
  return static_cast<Int32>(m_download.GetPageNumber(page->GetObjNum()));
}

bool PDFDocDownload::IsPageAvailable(const Page& page) const {
  return page.GetSDFObj() && m_download.IsPageAvailable(page.GetSDFObj());
}

SDF::Obj* PDFDocDownload::GetOutlinesForDownload() { return m_download.GetOutlinesWhileDownloading(); }

SDF::Obj* PDFDocDownload::GetNamesForDownload() { return m_download.GetNamesWhileDownloading(); }

SDF::Obj* PDFDocDownload::GetDestsForDownload() { return m_download.GetDestsWhileDownloading(); }

SDF::Obj* PDFDocDownload::GetFirstBookmarkObjForDownload() {
  if (!GetOutlinesForDownload()) return nullptr;
  // The outline's objects have all arrived: the ordinary lookup (with its
  // loop check) reads nothing else.
  return m_doc.GetFirstBookmarkObj();
}

}  // namespace PDF
}  // namespace zel
