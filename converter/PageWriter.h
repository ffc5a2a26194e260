// The SVG page writer: one PDF page into one SVG (or SVGZ) file. The body
// is produced first into the state's body buffer and the style section
// into its style buffer; only then is the file written in one pass.
#pragma once

#include <string>

#include "converter/iPageConverter.h"

namespace zel {
namespace PDF {
class Page;
}
namespace dravik {

class ConverterState;

// Writes the page as prefix + suffix + ".svg" (".svgz") into the output
// folder and answers the full path; "" after a failure, which has been
// reported as "Error: " + the message through the state.
std::string WriteSvgPage(ConverterState& state, const PDF::Page& page, const std::string& suffix);

// Whether a link target may go into an SVG document: http, https, mailto,
// ftp and relative references; anything else (javascript:, data:, file:
// and unknown schemes) could run or reach more than a link should.
bool IsSafeLinkTarget(const std::string& uri);

// The converter the tool uses: SVG pages through the page writer and the
// shared font flush; thumbnails and flattening are those of the pending
// converter, reported as not available.
class PageConverter : public PendingPageConverter {
 public:
  std::string WriteSvgPage(ConverterState& state, const PDF::Page& page, const std::string& suffix) override;
  void WriteSharedFonts(ConverterState& state) override;
};

}  // namespace dravik
}  // namespace zel
