// The seam between the document loop and the page-level converters: the
// SVG page writer, the thumbnail writer, the shared font flush and the
// flattening set-up. Each writer returns the path of the file it wrote, or
// "" after a failure it has already reported through the converter state.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "Common/BasicTypes.h"
#include "converter/FlattenOptions.h"

namespace zel {
namespace SDF {
class DecodedContentStash;
}  // namespace SDF
namespace PDF {
class PDFDoc;
class Page;
}  // namespace PDF
namespace dravik {

class ConverterState;

struct FlattenSettings {
  FlattenMode mode = FlattenMode::e_fast;
  FlattenThreshold threshold = FlattenThreshold::e_default;
  UInt32 resolution = 140;
  UInt32 max_pixels = 10000000;
  OverprintMode overprint = OverprintMode::e_pdfx;
  // Pixels a small render of a flattened page needs along the page's
  // shorter side (thumbnails); 0 makes no reduced backgrounds.
  UInt32 reduced_pixels = 0;
  // Background bands draw only the elements that reach them (off: every
  // band walks the whole page; for comparisons).
  bool band_index = true;
  // Flate-compressed content in the rewritten pages: the converter only
  // reads them back in memory, so by default they are left plain.
  bool compress_content = false;
  // Another render of the pages follows that reads them through the
  // document's display-list cache (thumbnails): the page check then reads
  // through the cache too and makes each page's list for it; otherwise it
  // reads content streams itself.
  bool lists_read_later = false;
  // Where the page check leaves the content it decoded for the converter.
  std::shared_ptr<SDF::DecodedContentStash> content_stash;
};

class iPageConverter {
 public:
  virtual ~iPageConverter() = default;
  virtual std::string WriteSvgPage(ConverterState& state, const PDF::Page& page, const std::string& suffix) = 0;
  virtual std::string WriteThumbnail(ConverterState& state, const PDF::Page& page, const std::string& suffix,
                                     Int32 size, bool keep_proportions) = 0;
  virtual void WriteSharedFonts(ConverterState& state) = 0;
  // Rewrites the selected pages of the open document before conversion;
  // false when it did not (the failure is reported through `state`).
  virtual bool Flatten(ConverterState& state, PDF::PDFDoc& doc, const std::set<Int32>& pages,
                       const FlattenSettings& settings) = 0;
  // False while the thumbnail writer, respectively the flattener, is not
  // built: the tool then asks for neither and says so once per run.
  virtual bool CanWriteThumbnails() const { return true; }
  virtual bool CanFlatten() const { return true; }
};

// The converter in use until the page writer is in place: it writes no
// page and says so for every request, so that no run reports silent
// success. Thumbnails are written and pages flattened.
class PendingPageConverter : public iPageConverter {
 public:
  std::string WriteSvgPage(ConverterState& state, const PDF::Page& page, const std::string& suffix) override;
  std::string WriteThumbnail(ConverterState& state, const PDF::Page& page, const std::string& suffix,
                             Int32 size, bool keep_proportions) override;
  void WriteSharedFonts(ConverterState& state) override;
  bool Flatten(ConverterState& state, PDF::PDFDoc& doc, const std::set<Int32>& pages,
               const FlattenSettings& settings) override;
};

// The converter the tool uses: the one installed last, else the SVG page
// converter (PageWriter.h).
iPageConverter& GetPageConverter();
void SetPageConverter(std::unique_ptr<iPageConverter> converter);

}  // namespace dravik
}  // namespace zel
