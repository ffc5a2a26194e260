// A high-level document read while its linearized file downloads: pages by
// number once the bytes their hint tables name have arrived, and the
// outline, names and destinations once their sections have. It borrows the
// document's download, which the caller keeps alive as long as this.
#pragma once

#include "Common/BasicTypes.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace SDF {
class LinearizedDownload;
class Obj;
}  // namespace SDF
namespace PDF {

class PDFDocDownload {
 public:
  PDFDocDownload(const PDFDoc& doc, SDF::LinearizedDownload& download) : m_doc(doc), m_download(download) {}

  const PDFDoc& GetDoc() const noexcept { return m_doc; }
  // The page count of the hint tables.
  Int32 GetPageCount() const;
  // Page n (1-based), waiting for its bytes; an invalid page for a number
  // outside the document or when the bytes did not arrive.
  Page GetPageForDownload(Int32 n);
  // Page n as far as it has arrived, without waiting: the page once its
  // bytes are there, until then the document's stand-in page; an invalid
  // page outside the document.
  Page GetPageEntryForDownload(Int32 n);
  // The 1-based number of a page object by the hint tables, 0 when no page
  // has it.
  Int32 GetPageNumberForDownload(const SDF::Obj* page) const;
  // True when every byte of the page has arrived (or the download is over).
  bool IsPageAvailable(const Page& page) const;
  // The catalog's Outlines, Names and Dests once their sections arrived,
  // else null (Outlines and Names request theirs).
  SDF::Obj* GetOutlinesForDownload();
  SDF::Obj* GetNamesForDownload();
  SDF::Obj* GetDestsForDownload();
  // The first outline item once the outline has arrived; null before, and
  // when there is none.
  SDF::Obj* GetFirstBookmarkObjForDownload();

 private:
  PDFDoc m_doc;
  SDF::LinearizedDownload& m_download;
};

}  // namespace PDF
}  // namespace zel
