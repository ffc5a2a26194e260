// The converter's flattening step: before any page is converted, the
// selected pages of the open document are handed to the page flattener,
// configured from the tool's flattening options.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/Optimizer/Flattener.h"
#include "converter/iPageConverter.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class Flattener;
class PDFDoc;
}
namespace dravik {

// A page flattener configured from the settings.
std::unique_ptr<PDF::Flattener> MakeFlattener(PDF::PDFDoc& doc, const FlattenSettings& settings);

// Does nothing with mode off. When `pages` has as many entries as the
// document has pages the whole document is processed at once, else each
// selected page in document order. Pages that could not be flattened are
// left as they were and handed to `report` with the reason. Answers the
// number of pages replaced. `row_filtered`, when given, receives the
// background strips whose data is whole PNG rows as the flattener made them;
// `reduced`, when given, the reduced copy of each strip (reduced_pixels).
Int32 FlattenDocumentPages(PDF::PDFDoc& doc, const std::set<Int32>& pages, const FlattenSettings& settings,
                           const std::function<void(Int32 page, const std::string& reason)>& report = {},
                           std::set<SDF::Obj*>* row_filtered = nullptr,
                           std::map<SDF::Obj*, SDF::Obj*>* reduced = nullptr);

class ConverterState;

// Flattening page by page as the converter writes the pages, so that the
// page check reads no page on its own: the check observes the converter's
// walk of each page, and only a page that it cannot clear goes through
// the check's own walk and, when that finds it complex, is replaced. The
// converter then takes back what it wrote for the page and converts the
// replacement (ConverterState's tentative page). For runs without
// thumbnails: reduced backgrounds and display lists for later readers are
// left to FlattenDocumentPages.
class PageFlattening {
 public:
  PageFlattening(PDF::PDFDoc& doc, const FlattenSettings& settings);
  ~PageFlattening();
  PageFlattening(const PageFlattening&) = delete;
  PageFlattening& operator=(const PageFlattening&) = delete;

  // Before the page's conversion: the check observes its walk.
  void Begin(ConverterState& state, const PDF::Page& page);
  // After it (`converted`: the page was written): true when the page was
  // replaced by its flattened form, which the caller converts again.
  bool Finish(ConverterState& state, Int32 page_number, bool converted);
  // Whether the check ended the page's walk early (the page found complex
  // part way): its writing is incomplete and must not be kept.
  bool StoppedEarly() const noexcept { return m_stopped; }
  // Reports why the last page was not flattened (once).
  void ReportFailures(ConverterState& state);

 private:
  std::unique_ptr<PDF::Flattener> mp_flattener;
  std::unique_ptr<PDF::Flattener::PageObserver, PDF::Flattener::ObserverDeleter> m_observer;
  UInt64 m_skipped = 0;
  UInt64 m_null_reads = 0;
  bool m_stopped = false;
  std::vector<std::pair<Int32, std::string>> m_failures;
};

// The message for a page the flattener failed on.
void ReportFlatteningFailure(ConverterState& state, Int32 page, const std::string& reason);

}  // namespace dravik
}  // namespace zel
