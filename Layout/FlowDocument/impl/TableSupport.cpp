#include "Layout/FlowDocument/impl/TableSupport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleBorder.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kTableSource = "Layout/FlowDocument/impl/SimpleTable";
}

WidthSpec ParseWidthSpec(const PropertyValue& value) {
  if (value.tag == PropertyValue::kText) {
    const StringRef text = value.AsText();
    if (text.size() == 4 && std::memcmp(text.Data(), "auto", 4) == 0) return WidthSpec{0, 0};
    // The number at the start of the text, read without the locale from a
    // bounded copy: "50%" gives 50.
    char buffer[64];
    const UInt32 n = std::min<UInt32>(text.size(), 63);
    if (n > 0) std::memcpy(buffer, text.Data(), n);
    buffer[n] = 0;
    const char* begin = buffer;
    if (*begin == '+') ++begin;
    double number = 0;
    const auto result = std::from_chars(begin, buffer + n, number);
    if (result.ec != std::errc() || !std::isfinite(number)) number = 0;
    return WidthSpec{1, number};
  }
  if (value.tag == PropertyValue::kNumber) {
    const double units = value.AsDouble();
    const double whole = std::isfinite(units) ? std::trunc(std::clamp(units, -2147483648.0, 2147483647.0)) : 0.0;
    return WidthSpec{2, whole * 0.025};
  }
  return WidthSpec{2, 0};
}

void WriteWidthSpec(const WidthSpec& spec, iTreeSerializer& serializer, PropertyKey key) {
  const StringRef nameless;
  if (spec.kind == 2) {
    const Int32 units = RoundToInt32(spec.value * 40.0);
    if (key == 0) serializer.PutInt32(nameless, units);
    else serializer.PutInt32(static_cast<Int32>(key), units);
    return;
  }
  char text[40] = "auto";
  UInt32 length = 4;
  if (spec.kind == 1) {
    const auto result = std::to_chars(text, text + sizeof(text) - 2, spec.value);
    *result.ptr = '%';
    length = static_cast<UInt32>(result.ptr + 1 - text);
  }
  const StringRef value(text, length);
  if (key == 0) serializer.PutText(nameless, value);
  else serializer.PutText(static_cast<Int32>(key), value);
}

WidthSpec TableWidths::ColumnWidth(UInt32 column) const {
  if (!(column < m_columns.size()))
    throw LayoutAssertException("(column_index < m_sizes_x.size())", __LINE__, kTableSource, "ColumnWidth",
                                "Cannot get column width. Outside of range");
  return m_columns[column];
}

void TableWidths::SetColumnWidth(UInt32 column, Int32 kind, double value) {
  if (!(column < m_columns.size()))
    throw LayoutAssertException("(column_index < m_sizes_x.size())", __LINE__, kTableSource, "SetColumnWidth",
                                "Cannot set column width Outside of range");
  m_columns[column] = WidthSpec{kind, value};
}

void TableWidths::MergeCellWidth(const void* cell, UInt32 column, bool spans, Int32 kind, double value) {
  if (spans) {
    if (kind != 0) m_spanning[cell] = WidthSpec{kind, value};
    return;
  }
  const WidthSpec current = ColumnWidth(column);
  if (current.kind == 0) SetColumnWidth(column, kind, value);
  else if (current.kind == 1 && kind == 1) SetColumnWidth(column, 1, std::max(current.value, value));
  else if (current.kind == 2 && kind == 1) SetColumnWidth(column, 1, value);
  else if (current.kind == 2 && kind == 2) SetColumnWidth(column, 2, std::max(current.value, value));
}

const WidthSpec* TableWidths::SpanningWidth(const void* cell) const {
  auto it = m_spanning.find(cell);
  return it != m_spanning.end() ? &it->second : nullptr;
}

void TableWidths::MoveSpanningEntry(const void* cell, TableWidths& to) {
  if (&to == this) return;
  auto it = m_spanning.find(cell);
  if (it == m_spanning.end()) return;
  to.m_spanning[cell] = it->second;
  m_spanning.erase(it);
}

CellGrid::CellGrid(UInt32 rows, UInt32 columns, TableWidths& widths) : m_rows(0), m_columns(0), m_widths(widths) {
  Resize(rows, columns);
  if (m_widths.ColumnCount() < columns) m_widths.AddColumns(columns - m_widths.ColumnCount());
}

void CellGrid::Resize(UInt32 rows, UInt32 columns) {
  if (static_cast<UInt64>(rows) * columns > kMaxEntries)
    throw LayoutException("(rows * columns <= kMaxEntries)", __LINE__, kTableSource, "Resize",
                          "The cell grid is over its maximum size");
  std::vector<Entry> grown(static_cast<size_t>(rows) * columns);
  for (UInt32 r = 0; r < std::min(rows, m_rows); ++r)
    for (UInt32 c = 0; c < std::min(columns, m_columns); ++c)
      grown[static_cast<size_t>(r) * columns + c] = m_entries[static_cast<size_t>(r) * m_columns + c];
  m_entries.swap(grown);
  m_rows = rows;
  m_columns = columns;
}

UInt32 CellGrid::PlaceVMergedCell(UInt32 row, const void* cell, UInt32 extra_columns, UInt32 extra_rows, Int32 kind,
                                  double value) {
  using namespace GridFlags;
  const UInt64 last_column = static_cast<UInt64>(extra_columns);
  if (row >= m_rows) Resize(row + 1, m_columns);
  UInt32 start = m_columns;
  for (UInt32 c = 0; c < m_columns; ++c)
    if (At(row, c).flags == 0) {
      start = c;
      break;
    }
  const UInt64 end = start + last_column + 1;
  if (end > m_columns) {
    if (end > kMaxEntries)
      throw LayoutException("(columns <= kMaxEntries)", __LINE__, kTableSource, "PlaceVMergedCell",
                            "The cell grid is over its maximum size");
    const UInt32 added = static_cast<UInt32>(end) - m_columns;
    Resize(m_rows, static_cast<UInt32>(end));
    m_widths.AddColumns(added);
  }
  const bool spans = extra_columns > 0;
  const UInt32 covered = spans ? (kCovered | kSpansColumns) : kCovered;
  for (UInt32 c = start; c < end; ++c) {
    Entry& e = Cell(row, c);
    e.flags = (e.flags & ~(kCovered | kPlaceholder)) | covered;
    if (spans && c == start) e.flags |= kFirstColumn;
    if (spans && c + 1 == end) e.flags |= kLastColumn;
    e.cell = cell;
  }
  m_widths.MergeCellWidth(cell, start, spans, kind, value);
  const UInt64 last_row = static_cast<UInt64>(row) + extra_rows;
  if (last_row + 1 > m_rows) Resize(static_cast<UInt32>(std::min<UInt64>(last_row + 1, kMaxEntries)), m_columns);
  for (UInt64 r = row; r <= last_row && r < m_rows; ++r) {
    for (UInt32 c = start; c < end; ++c) {
      Entry& e = Cell(static_cast<UInt32>(r), c);
      e.cell = cell;
      e.flags |= covered | (extra_rows == 0 ? (kMergedRegion | kSingleRow) : kMergedRegion);
      if (r == row) e.flags |= kFirstRow;
      if (extra_rows > 0 && r == last_row) e.flags |= kLastRow;
      if (spans && c == start) e.flags |= kFirstColumn;
      if (spans && c + 1 == end) e.flags |= kLastColumn;
    }
  }
  return start;
}

bool BorderSegmentBefore(const BorderSegment& a, const BorderSegment& b) {
  // The borders' own order: the loser first, then thickness, colour, style.
  return BorderLess(*a.border, *b.border);
}

void SortBorderSegments(std::vector<BorderSegment>& segments) {
  const size_t n = segments.size();
  constexpr size_t kRun = 7;
  for (size_t start = 0; start < n; start += kRun) {
    const size_t end = std::min(n, start + kRun);
    for (size_t i = start + 1; i < end; ++i) {
      BorderSegment moving = segments[i];
      size_t j = i;
      while (j > start && BorderSegmentBefore(moving, segments[j - 1])) {
        segments[j] = segments[j - 1];
        --j;
      }
      segments[j] = moving;
    }
  }
  std::vector<BorderSegment> buffer(n);
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t left = 0; left < n; left += 2 * width) {
      const size_t mid = std::min(n, left + width), right = std::min(n, left + 2 * width);
      size_t i = left, j = mid, k = left;
      while (i < mid && j < right) buffer[k++] = BorderSegmentBefore(segments[j], segments[i]) ? segments[j++] : segments[i++];
      while (i < mid) buffer[k++] = segments[i++];
      while (j < right) buffer[k++] = segments[j++];
    }
    segments.swap(buffer);
  }
}

}  // namespace Layout
}  // namespace zel
