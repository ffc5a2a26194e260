// What a pagination is asked to make: the default section description
// (page size, margins, header and footer distances), descriptions kept per
// section, and the page count the caller expects. Also the section rules
// pagination applies: first page of a section, the header or footer of a
// page, column widths and the balanced column height.
#pragma once

#include <map>
#include <vector>

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/Util/PlacementRecords.h"

namespace zel {
namespace Layout {

// Points to 1/40 pt for lengths read from documents: nearest, halves to
// even; NaN gives 0 and the result stays within +-0x3FFFFFFF so sums of a
// few lengths cannot overflow.
Int32 LengthToUnits(double points) noexcept;
// Clamps a document's column count to [1, 1000].
Int32 ClampColumnCount(Int64 count) noexcept;

class PaginationDescription {
 public:
  // The default description: a US Letter page (24480 x 31680) with one-inch
  // margins; no expected page count.
  PaginationDescription();

  SimpleSectionDescription& DefaultSection() noexcept { return m_default; }
  const SimpleSectionDescription& DefaultSection() const noexcept { return m_default; }
  void SetDefaultSection(const SimpleSectionDescription& d) { m_default.Assign(d); }
  // The description of a section: its own when one was set, else the default.
  const SimpleSectionDescription& SectionDescription(const DocumentSection* section) const;
  void SetSectionDescription(const DocumentSection* section, const SimpleSectionDescription& d);

  Int32 ExpectedNumPages() const noexcept { return m_expected_pages; }
  void SetExpectedNumPages(Int32 n) noexcept { m_expected_pages = n < 0 ? 0 : n; }

 private:
  SimpleSectionDescription m_default;
  std::map<const DocumentSection*, SimpleSectionDescription> m_sections;
  Int32 m_expected_pages = 0;
};

// The page on which a section of `break_kind` starts when the page being
// placed is `page` (0 before the first). `parity_switch` is the context's
// one-byte switch; `start_number` the section's first page number or
// SimpleSectionDescription::kUnsetPageNumber.
Int32 NextPageNumber(Int32 break_kind, Int32 page, bool keep_parity, Int32 start_number, UInt8& parity_switch);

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
// `column_count` columns; 0 when there are no break positions.
Int32 BalancedHeight(Int32 total, std::vector<Int32> positions, Int32 column_count);

}  // namespace Layout
}  // namespace zel
