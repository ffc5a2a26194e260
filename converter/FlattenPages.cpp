#include "converter/FlattenPages.h"

#include "PDF/Optimizer/Flattener.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Indirect.h"
#include "converter/ConverterState.h"

namespace zel {
namespace dravik {

std::unique_ptr<PDF::Flattener> MakeFlattener(PDF::PDFDoc& doc, const FlattenSettings& settings) {
  auto made = std::make_unique<PDF::Flattener>(doc);
  PDF::Flattener& flattener = *made;
  flattener.SetThreshold(static_cast<Int32>(settings.threshold))
      .SetOverprint(static_cast<Int32>(settings.overprint))
      .SetTextSwitch(true)
      .SetRuleFlags(settings.mode == FlattenMode::e_simple ? PDF::Flattener::kSimpleMode
                                                           : PDF::Flattener::kFastMode)
      .SetDPI(settings.resolution)
      .SetMaximumImagePixels(settings.max_pixels)
      .DisableDocumentPass()
      .SetReducedBackground(settings.reduced_pixels)
      .SetBandIndex(settings.band_index)
      .SetContentCompression(settings.compress_content)
      .SetCheckThroughCache(settings.lists_read_later)
      .SetContentStash(settings.content_stash)
      // The flattened document is only read back by the converter, never
      // saved, but its strips' data goes into the page's PNG files as it
      // is. With rows filtered up or Paeth as suits each, level 1 makes
      // them about as small as level 2 does with every row filtered up, in
      // half the deflate's work: smaller pictures and shadings, larger
      // strips of text.
      .SetImageCompression("Flate", 1);
  return made;
}

Int32 FlattenDocumentPages(PDF::PDFDoc& doc, const std::set<Int32>& pages, const FlattenSettings& settings,
                           const std::function<void(Int32, const std::string&)>& report,
                           std::set<SDF::Obj*>* row_filtered, std::map<SDF::Obj*, SDF::Obj*>* reduced) {
  if (settings.mode == FlattenMode::e_off) return 0;
  const std::unique_ptr<PDF::Flattener> made = MakeFlattener(doc, settings);
  PDF::Flattener& flattener = *made;
  Int32 replaced = 0;
  auto collect = [&] {
    for (Byte d : flattener.GetDecisions()) replaced += d ? 1 : 0;
    if (row_filtered) {
      const std::set<SDF::Obj*>& made = flattener.GetRowFilteredImages();
      row_filtered->insert(made.begin(), made.end());
    }
    if (reduced) {
      const std::map<SDF::Obj*, SDF::Obj*>& small = flattener.GetReducedImages();
      reduced->insert(small.begin(), small.end());
    }
    if (report)
      for (const auto& [page, reason] : flattener.GetFailures()) report(page, reason);
  };
  const Int32 count = doc.GetPageCount();
  if (static_cast<Int32>(pages.size()) == count) {
    flattener.Process();
    collect();
  } else {
    for (Int32 n : pages) {
      if (n < 1 || n > count) continue;
      flattener.ProcessPage(n);
      collect();
    }
  }
  // The unreduced copies come last, once every strip has its object.
  if (reduced) {
    flattener.FinishReducedCopies();
    const std::map<SDF::Obj*, SDF::Obj*>& small = flattener.GetReducedImages();
    reduced->insert(small.begin(), small.end());
  }
  return replaced;
}

PageFlattening::PageFlattening(PDF::PDFDoc& doc, const FlattenSettings& settings)
    : mp_flattener(MakeFlattener(doc, settings)) {}

PageFlattening::~PageFlattening() = default;

void PageFlattening::Begin(ConverterState& state, const PDF::Page& page) {
  m_observer = mp_flattener->ObservePage(page);
  state.mp_page_observer = &PDF::Flattener::ObserverOf(*m_observer);
  m_stopped = false;
  m_skipped = state.m_reader.SkippedFailures();
  m_null_reads = SDF::UnreadableAsNullScope::NullReads();
}

bool PageFlattening::Finish(ConverterState& state, Int32 page_number, bool converted) {
  state.mp_page_observer = nullptr;
  if (!m_observer) return false;
  const PDF::Flattener::Answer answer = PDF::Flattener::AnswerOf(*m_observer);
  m_stopped = PDF::Flattener::StoppedOf(*m_observer);
  m_observer.reset();
  // The converter's walk goes on past what the check's own walk fails on
  // (an operator that fails, an object that cannot be read, anything the
  // page reports): such a page is checked by the check's own walk.
  const bool clean = converted && !state.HasHeldMessages() && state.m_reader.SkippedFailures() == m_skipped &&
                     SDF::UnreadableAsNullScope::NullReads() == m_null_reads;
  if (answer == PDF::Flattener::Answer::e_keep && clean) return false;
  PDF::Flattener& f = *mp_flattener;
  f.ProcessPage(page_number);
  const std::set<SDF::Obj*>& made = f.GetRowFilteredImages();
  state.m_row_filtered_images.insert(made.begin(), made.end());
  const std::vector<Byte>& decisions = f.GetDecisions();
  const std::size_t i = static_cast<std::size_t>(page_number - 1);
  const bool replaced = page_number >= 1 && i < decisions.size() && decisions[i] != 0;
  // A page whose walk was ended early and that stays as it is is written
  // again after its first writing (and what that held back) is dropped:
  // the reasons it stays wait for ReportFailures.
  m_failures = f.GetFailures();
  if (replaced || !m_stopped) ReportFailures(state);
  return replaced;
}

void PageFlattening::ReportFailures(ConverterState& state) {
  for (const auto& [page, reason] : m_failures) ReportFlatteningFailure(state, page, reason);
  m_failures.clear();
}

void ReportFlatteningFailure(ConverterState& state, Int32 page, const std::string& reason) {
  state.Report(reason + " Page " + std::to_string(page) + " is converted without flattening.");
}

}  // namespace dravik
}  // namespace zel
