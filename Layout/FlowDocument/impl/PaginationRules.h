// The section rules pagination applies: lengths read from documents, the
// first page of a section, the header or footer of a page, column widths
// and the balanced column height.
#pragma once

#include <vector>

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/PaginationDescription.h"
#include "Layout/Util/PlacementRecords.h"

namespace zel {
namespace Layout {

// Points to 1/40 pt for lengths read from documents: nearest, halves to
// even; NaN gives 0 and the result stays within +-0x3FFFFFFF so sums of a
// few lengths cannot overflow.
Int32 LengthToUnits(double points) noexcept;
// Clamps a document's column count to [1, 1000].
Int32 ClampColumnCount(Int64 count) noexcept;

// The description that lays `section` out on a page described by `page`:
// none gives the default; a body section its own (DescriptionFor); a header
// or footer takes the page's size and margins, then a header the page's
// header distance as its top margin, a footer the footer distance as its
// bottom margin; everything else stays the section's.
SimpleSectionDescription EffectiveSectionDescription(const PaginationDescription& description,
                                                     const SimpleSectionDescription& page,
                                                     const DocumentSection* section);

// The page on which a section of `break_kind` starts when the page being
// placed is `page` (0 before the first). `parity_switch` is the context's
// one-byte switch; `start_number` the section's first page number or
// SimpleSectionDescription::kUnsetPageNumber.
Int32 NextPageNumber(Int32 break_kind, Int32 page, bool keep_parity, Int32 start_number, UInt8& parity_switch);

// What the number shown on a section's first page depends on.
struct SectionStart {
  Int32 actual = 1;      // the section's first actual page
  Int32 break_kind = 1;  // how the section starts (4 continuous)
  Int32 start_number = SimpleSectionDescription::kUnsetPageNumber;  // its own
  Int32 shown = 1;       // the number shown on the page being placed
  Int32 at = 1;          // that page's actual number
  Int32 page_index = 0;  // pages the ending section placed before that page
  bool headers_differ = false;  // the section's odd and even page headers
  bool footers_differ = false;  // and footers
  bool keep_parity = false;     // the option to keep page-number parity
  UInt8 parity_switch = 0;      // the context's one-byte switch
};

// The number shown on a section's first page. Without a start number of
// its own the numbers shown so far go on; with one it is shown, but a
// continuous section that starts inside the page of another shows one less
// where its odd and even headers (or, with equal headers, footers) differ,
// as the page it shares already counts. Keeping parity moves the number
// up by one when its parity against the actual page breaks the switch's
// rule (1: they differ, 0: they agree).
Int32 SectionDisplayFirstPage(const SectionStart& s) noexcept;

// The header (kind 1) or footer (kind 2) section of a page: the first-page
// slot when it applies and is set, else the odd or even slot.
const DocumentSection* PageHeaderFooter(const DocumentSection& body, Int32 kind, Int32 page_number, bool not_first,
                                        Int32 document_mode);

// A column resolved to layout units.
struct ResolvedColumn {
  Int32 x = 0;  // from the left edge of the text area
  Int32 width = 0;
  Int32 space_after = 0;
  bool separator = false;
};

// Resolves the section's columns within `allowed_width` units: fixed
// columns keep their width, weighted ones share what is left; columns that
// would pass the width are dropped; no columns gives one full-width column.
std::vector<ResolvedColumn> BuildColumns(const ColumnsView& columns, Int32 allowed_width);

// The smallest column height at which content of total height `total`,
// breakable only at `positions` (heights from its top), fills at most
// `column_count` columns (1 to 1000); 0 when there are no break
// positions. The section balancing of the column-balancing helper.
Int32 BalancedHeight(Int32 total, std::vector<Int32> positions, Int32 column_count);

}  // namespace Layout
}  // namespace zel
