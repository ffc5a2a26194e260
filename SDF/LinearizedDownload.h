// A linearized file read while it downloads: its hint tables say which
// bytes each page, the outline and the names need, so a page is opened as
// soon as those bytes have arrived, without the rest of the file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Common/BasicTypes.h"
#include "SDF/Downloader.h"
#include "SDF/HintTableReader.h"

namespace zel {
namespace SDF {

class Indirect;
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
  Obj* GetNamesWhileDownloading();
  Obj* GetOutlinesWhileDownloading();
  Obj* GetDestsWhileDownloading();
  // The outline and names sections: requested once, complete when their
  // bytes are there (or there is no such section).
  void RequestNames();
  void RequestOutlines();  // also requests the names
  bool AreNamesComplete() const;
  bool AreOutlinesComplete() const;
  // A section has arrived. The outline's completion raises the first
  // notice when the names are complete too, else leaves it pending; the
  // names' completion raises a pending first notice, then the second.
  // Waiting threads are woken each time a notice is raised.
  void MarkOutlinesComplete();
  void MarkNamedDestsComplete();
  // Waits until the first notice (outline and names both there), or the
  // limit passes; true when it was raised. Another thread's requests (the
  // For-download lookups) mark the sections complete.
  bool WaitForOutlineNotice(std::chrono::milliseconds limit);
  bool IsNamesNoticeRaised() const;

  // The order of the hint tables' pages may differ from the document's:
  // page index → hint-table page index. Empty (the default): the same.
  void SetPageRemap(std::map<UInt32, UInt32> remap);
  // The hint-table page of page `index`; an index the table lacks is
  // added, mapped to page 0.
  UInt32 RemapPage(UInt32 index) const;
  // The table entry of page `index` (0-based) once its bytes have arrived,
  // without waiting; until then the page's placeholder (the document's
  // stand-in page). Null past the last page.
  Indirect* GetDownloadPageEntry(UInt32 index);

 private:
  LinearizedDownload(SDFDoc& doc, Download::DownloadState& state) : m_doc(doc), m_state(state) {}
  // True when the section is complete after the request; a section the
  // hint tables name no bytes for is complete at once, without notice.
  bool RequestSection(const FileRange& range, std::set<UInt64>& pending, bool complete);
  // The hint-table page's object number, without remapping.
  UInt32 HintPageObjNum(UInt32 hint_page) const;

  SDFDoc& m_doc;
  Download::DownloadState& m_state;
  HintTables m_hints;
  UInt32 m_pages = 0;
  UInt32 m_first_page_object = 0;
  std::set<UInt64> m_outline_pending, m_names_pending;
  mutable std::map<UInt32, UInt32> m_page_remap;
  std::vector<Indirect*> m_placeholders;  // one per page, made on first use
  // The section flags and notices, under their own lock.
  mutable std::mutex m_mutex;
  std::condition_variable m_notice;
  bool m_outlines_complete = false, m_names_complete = false;
  bool m_notice_pending = false, m_outline_notice = false, m_names_notice = false;
};

}  // namespace SDF
}  // namespace zel
