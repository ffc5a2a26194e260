/*
 * Turns section settings read from a document into the numbers and choices that page layout works
 * with. Lengths in points first become bounded integer units; column resolution builds on that
 * conversion, and column balancing reuses the column-count clamp. NextPageNumber picks the actual
 * page a section starts on and SectionDisplayFirstPage the number shown there; both depend on a
 * parity switch, which only the former may change. Nothing is kept between calls: results come
 * from the arguments alone.
 */
#include "Layout/FlowDocument/impl/PaginationRules.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/impl/ColumnBalancing.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kSectionSource = "Layout/FlowDocument/impl/DocumentSection";
// Two lengths at this limit add up to 0x7FFFFFFE, which still fits an Int32.
constexpr Int32 kUnitLimit = 0x3FFFFFFF;
}  // namespace

Int32 LengthToUnits(double points) noexcept {
  if (std::isnan(points)) return 0;
  const double units = points * 40.0;
  // The limits are tested before the cast because converting an out-of-range double to an integer
  // is undefined; infinities end here too. 72 points give 2880 units.
  if (units >= kUnitLimit) return kUnitLimit;
  if (units <= -kUnitLimit) return -kUnitLimit;
  return static_cast<Int32>(std::nearbyint(units));
}

Int32 ClampColumnCount(Int64 count) noexcept {
  if (count < 1) return 1;
  if (count > 1000) return 1000;
  return static_cast<Int32>(count);
}

SimpleSectionDescription EffectiveSectionDescription(const PaginationDescription& description,
                                                     const SimpleSectionDescription& page,
                                                     const DocumentSection* section) {
  SimpleSectionDescription out;
  if (section == nullptr) {
    out.Assign(description.GetDefaultDescription());
    return out;
  }
  out.Assign(description.DescriptionFor(section));
  const Int32 kind = section->HeaderFooterKind();
  if (kind != kHeader && kind != kFooter) return out;
  out.SetPageSize(page.GetPageWidth(), page.GetPageHeight());
  // All four margins are copied first, since the header or footer distance below must replace one
  // of them.
  out.SetMargins(page.GetMarginLeft(), page.GetMarginTop(), page.GetMarginRight(), page.GetMarginBottom());
  if (kind == kHeader) {
    out.SetMarginTop(page.GetHeaderMargin());
  } else {
    out.SetMarginBottom(page.GetFooterMargin());
  }
  return out;
}

Int32 NextPageNumber(Int32 break_kind, Int32 page, bool keep_parity, Int32 start_number, UInt8& parity_switch) {
  switch (break_kind) {
    case 1: {
      if (keep_parity && start_number != SimpleSectionDescription::kUnsetPageNumber) {
        // 1 when the next page and the start number are both odd or both even. With page 3, start
        // number 1 and switch 0 this is 0, equal to the switch, so page 4 is skipped and the
        // section starts on 5.
        const UInt8 same = ((page + 1 - start_number) % 2 == 0) ? 1 : 0;
        if (parity_switch == same) {
          if (page != 0) return page + 2;
          // Before the first page no page is skipped: the switch takes up the difference and the
          // section starts on page 1.
          parity_switch = 1;
          return page + 1;
        }
      }
      return page + 1;
    }
    case 2:
      // The next odd page: 3 and 4 both give 5.
      return page + (page % 2) + 1;
    case 3:
      // The next even page: 3 gives 4, 4 gives 6, and 0 gives 2.
      return page + (1 - page % 2) + 1;
    case 4:
    case 5:
      // The section goes on in the page being placed, or opens page 1 when there is none yet.
      return page == 0 ? 1 : page;
    default:
      throw LayoutAssertException("(!\"Unexpected unhandled case\")", 253, kSectionSource, "GetNextPageNum",
                                  "!\"Unexpected unhandled case\"");
  }
}

Int32 SectionDisplayFirstPage(const SectionStart& s) noexcept {
  Int64 display;
  if (s.start_number == SimpleSectionDescription::kUnsetPageNumber) {
    // Keeps the offset between shown and actual numbers: if actual page 5 shows 7, a section
    // starting on actual page 6 shows 8. The sum is 64-bit so that it cannot overflow before the
    // final clamp.
    display = s.shown == s.at ? s.actual : Int64{s.shown} + s.actual - s.at;
  } else if (s.break_kind == 4 && s.start_number != s.shown && s.page_index != 0) {
    display = Int64{s.start_number} - (s.headers_differ || s.footers_differ ? 1 : 0);
  } else {
    display = s.start_number;
  }
  if (s.keep_parity) {
    const bool same = ((display - s.actual) % 2) == 0;
    // With switch 0, a display of 4 on actual page 7 differs in parity and becomes 5; with switch
    // 1 it would stay 4.
    if ((s.parity_switch == 1) == same) ++display;
  }
  return static_cast<Int32>(std::clamp<Int64>(display, -kUnitLimit, kUnitLimit));
}

const DocumentSection* PageHeaderFooter(const DocumentSection& body, Int32 kind, Int32 page_number, bool not_first,
                                        Int32 document_mode) {
  // Mode 2 goes by the page number alone; other modes rely on the caller's flag. An empty
  // first-page slot falls through to the odd or even one.
  const bool try_first = document_mode == 2 ? page_number == 1 : !not_first;
  if (try_first)
    if (const DocumentSection* s = body.HeaderFooterSection(kind, kFirstPage)) return s;
  return body.HeaderFooterSection(kind, (page_number % 2 != 0) ? kOddPages : kEvenPages);
}

// For a width of 10000, a fixed column of 3000 with 500 after it, then columns of weight 1 and 3
// with no width or space of their own, leaves 6500 to share: widths 3000, 1625 and 4875 at x 0,
// 3500 and 5125.
std::vector<ResolvedColumn> BuildColumns(const ColumnsView& columns, Int32 allowed_width) {
  const Int32 w = std::max<Int32>(0, allowed_width);
  std::vector<ResolvedColumn> out;
  std::vector<double> weights;
  // Room the columns take before the weighted ones share what is left: the
  // widths given with the columns and the spaces between them. A column of
  // weight 0 keeps its own width, which counts too, so that fixed columns
  // never carry the set past the allowed width; a column that would is not
  // taken.
  Int64 taken = 0;
  if (columns.count > 0 && allowed_width > 0) {
    for (UInt32 i = 0; i < columns.count && i < 1000; ++i) {
      const Column& c = columns.data[i];
      // A weight that is negative, infinite or NaN counts as 0, which makes the column a fixed one
      // and keeps the sum of weights usable.
      const double weight = std::isfinite(c.m_percentage_width) && c.m_percentage_width > 0 ? c.m_percentage_width : 0;
      const Int32 own = std::max<Int32>(0, LengthToUnits(c.m_width));
      if (taken + own > w) break;  // the column would pass the width: not taken
      taken += own;
      ResolvedColumn r;
      r.width = own;
      r.separator = c.m_separator;
      r.space_after = std::max<Int32>(0, LengthToUnits(c.m_space_after));
      taken += r.space_after;
      out.push_back(r);
      weights.push_back(weight);
      if (taken >= w) break;
    }
  }
  // Also reached when the very first column is too wide. The single weight of 1 then takes the
  // whole width.
  if (out.empty()) {
    out.push_back(ResolvedColumn{});
    weights.assign(1, 1.0);
    taken = 0;
  }
  // No column follows the last one, so its space goes back to the weighted columns.
  taken -= out.back().space_after;
  out.back().space_after = 0;
  double sum = 0;
  for (double x : weights) sum += x;
  const double f = sum != 0 ? 1.0 / sum : 0;
  // Every space but the last was added below the width, and the last one
  // is taken back: the rest cannot be negative.
  if (taken > w)
    throw LayoutAssertException("(allowed_width >= total_abs_space)", __LINE__, kSectionSource, "BuildColumns",
                                "allowed_width >= total_abs_space");
  const Int64 rest = w - taken;
  Int64 x = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    // Shares are rounded one by one, so they need not add up exactly: 100 units over three equal
    // weights give 33 each.
    if (weights[i] * f != 0) out[i].width = static_cast<Int32>(std::nearbyint(static_cast<double>(rest) * weights[i] * f));
    out[i].x = static_cast<Int32>(std::min<Int64>(x, kUnitLimit));
    x += out[i].width + out[i].space_after;
  }
  return out;
}

Int32 BalancedHeight(Int32 total, std::vector<Int32> positions, Int32 column_count) {
  return BalanceColumnHeight(total, positions, static_cast<UInt32>(ClampColumnCount(column_count)));
}

}  // namespace Layout
}  // namespace zel
