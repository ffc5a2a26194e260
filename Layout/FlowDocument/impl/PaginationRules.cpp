#include "Layout/FlowDocument/impl/PaginationRules.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/impl/ColumnBalancing.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kSectionSource = "Layout/FlowDocument/impl/DocumentSection";
constexpr Int32 kUnitLimit = 0x3FFFFFFF;
}  // namespace

Int32 LengthToUnits(double points) noexcept {
  if (std::isnan(points)) return 0;
  const double units = points * 40.0;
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
        const UInt8 same = ((page + 1 - start_number) % 2 == 0) ? 1 : 0;
        if (parity_switch == same) {
          if (page != 0) return page + 2;
          parity_switch = 1;
          return page + 1;
        }
      }
      return page + 1;
    }
    case 2:
      return page + (page % 2) + 1;
    case 3:
      return page + (1 - page % 2) + 1;
    case 4:
    case 5:
      return page == 0 ? 1 : page;
    default:
      throw LayoutAssertException("(!\"Unexpected unhandled case\")", 253, kSectionSource, "GetNextPageNum",
                                  "!\"Unexpected unhandled case\"");
  }
}

const DocumentSection* PageHeaderFooter(const DocumentSection& body, Int32 kind, Int32 page_number, bool not_first,
                                        Int32 document_mode) {
  const bool try_first = document_mode == 2 ? page_number == 1 : !not_first;
  if (try_first)
    if (const DocumentSection* s = body.HeaderFooterSection(kind, kFirstPage)) return s;
  return body.HeaderFooterSection(kind, (page_number % 2 != 0) ? kOddPages : kEvenPages);
}

std::vector<ResolvedColumn> BuildColumns(const ColumnsView& columns, Int32 allowed_width) {
  const Int32 w = std::max<Int32>(0, allowed_width);
  std::vector<ResolvedColumn> out;
  std::vector<double> weights;
  Int64 fixed = 0;  // fixed widths and spaces taken so far
  if (columns.count > 0 && allowed_width > 0) {
    for (UInt32 i = 0; i < columns.count && i < 1000; ++i) {
      const Column& c = columns.data[i];
      const double weight = std::isfinite(c.m_percentage_width) && c.m_percentage_width > 0 ? c.m_percentage_width : 0;
      const Int64 own = weight == 0 ? std::max<Int32>(0, LengthToUnits(c.m_width)) : 0;
      if (fixed + own > w) break;  // the column would pass the width: not taken
      ResolvedColumn r;
      r.width = static_cast<Int32>(own);
      r.separator = c.m_separator;
      r.space_after = std::max<Int32>(0, LengthToUnits(c.m_space_after));
      fixed += own + r.space_after;
      out.push_back(r);
      weights.push_back(weight);
      if (fixed >= w) break;
    }
  }
  if (out.empty()) {
    out.push_back(ResolvedColumn{});
    weights.assign(1, 1.0);
    fixed = 0;
  }
  fixed -= out.back().space_after;
  out.back().space_after = 0;
  if (fixed > w) {
    // Spaces alone pass the width: drop them rather than fail.
    for (ResolvedColumn& r : out) fixed -= r.space_after, r.space_after = 0;
  }
  double sum = 0;
  for (double x : weights) sum += x;
  const double f = sum != 0 ? 1.0 / sum : 0;
  const Int64 rest = std::max<Int64>(0, w - fixed);
  Int32 x = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (weights[i] * f != 0) out[i].width = static_cast<Int32>(std::nearbyint(static_cast<double>(rest) * weights[i] * f));
    out[i].x = x;
    x += out[i].width + out[i].space_after;
  }
  return out;
}

Int32 BalancedHeight(Int32 total, std::vector<Int32> positions, Int32 column_count) {
  return BalanceColumnHeight(total, positions, static_cast<UInt32>(ClampColumnCount(column_count)));
}

}  // namespace Layout
}  // namespace zel
