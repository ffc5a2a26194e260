#include "converter/FlattenPages.h"

#include "PDF/Optimizer/Flattener.h"
#include "PDF/PDFDoc.h"

namespace zel {
namespace dravik {

Int32 FlattenDocumentPages(PDF::PDFDoc& doc, const std::set<Int32>& pages, const FlattenSettings& settings,
                           const std::function<void(Int32, const std::string&)>& report,
                           std::set<SDF::Obj*>* row_filtered, std::map<SDF::Obj*, SDF::Obj*>* reduced) {
  if (settings.mode == FlattenMode::e_off) return 0;
  PDF::Flattener flattener(doc);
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

}  // namespace dravik
}  // namespace zel
