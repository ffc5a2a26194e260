// A linearized file read while it downloads: its hint tables say which
// bytes each page, the outline and the names need, so a page is opened as
// soon as those bytes have arrived, without the rest of the file.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "Common/BasicTypes.h"
#include "SDF/Downloader.h"
#include "SDF/HintTableReader.h"

namespace zel {
namespace SDF {

class Obj;
class SDFDoc;

class LinearizedDownload {
 public:
  // Null when the file is not linearized (no linearization dictionary as
  // its first object). Reads the linearization dictionary and the hint
  // stream, waiting for their bytes; damaged tables throw.
  static std::unique_ptr<LinearizedDownload> Open(SDFDoc& doc, Download::DownloadState& state);

  UInt32 GetPageCount() const noexcept { return m_pages; }
  const HintTables& GetHints() const noexcept { return m_hints; }
  // The bytes page `index` (0-based) needs: its own and its shared groups'.
  std::vector<FileRange> GetPageRanges(UInt32 index) const;
  // Requests what the page needs that has not arrived.
  void RequestPage(UInt32 index);
  // True when the hint tables are read and every byte of the page is there.
  bool IsPageDownloaded(UInt32 index) const;
  // Waits for the page's bytes and answers its page object (the first
  // object of its section); null for an index past the last page or when
  // the bytes did not arrive.
  Obj* GetPageForDownload(UInt32 index);
  // The page object number of page `index` (0-based) by the hint tables;
  // 0 past the last page.
  UInt32 GetPageObjNum(UInt32 index) const;
  // The page number (1-based) whose page object is `obj_num`, 0 when no
  // page has it. Later pages' numbers grow with the page number, so they
  // are searched by halves.
  UInt32 GetPageNumber(UInt32 obj_num) const;
  // True once the download is complete, for an object that is no page of
  // the hint tables, and for a page whose bytes have all arrived.
  bool IsPageAvailable(const Obj* page) const;
  // The catalog's Names, Outlines and Dests once the sections holding them
  // have arrived; until then null, and Names and Outlines request their
  // sections (Dests asks for nothing).
  Obj* GetNamesForDownload();
  Obj* GetOutlinesForDownload();
  Obj* GetDestsForDownload();
  // The outline and names sections: requested once, complete when their
  // bytes are there (or there is no such section).
  void RequestNames();
  void RequestOutlines();  // also requests the names
  bool AreNamesComplete() const noexcept { return m_names_complete; }
  bool AreOutlinesComplete() const noexcept { return m_outlines_complete; }

 private:
  LinearizedDownload(SDFDoc& doc, Download::DownloadState& state) : m_doc(doc), m_state(state) {}
  bool RequestSection(const FileRange& range, std::set<UInt64>& pending, bool& complete);

  SDFDoc& m_doc;
  Download::DownloadState& m_state;
  HintTables m_hints;
  UInt32 m_pages = 0;
  UInt32 m_first_page_object = 0;
  std::set<UInt64> m_outline_pending, m_names_pending;
  bool m_outlines_complete = false, m_names_complete = false;
};

}  // namespace SDF
}  // namespace zel
