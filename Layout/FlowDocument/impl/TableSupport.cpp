/*
 * Converts table widths between property values and WidthSpec, and puts border segments into
 * drawing order. A fixed width is stored as whole units of 1/40 point, so reading multiplies by
 * 0.025 and writing by 40; other widths are written as text. The sort is a bottom-up merge sort
 * that compares only the borders, so equal borders keep their incoming order.
 */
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

WidthSpec ParseWidthSpec(const PropertyValue& value) {
  if (value.tag == PropertyValue::kText) {
    const StringRef text = value.AsText();
    // Any text other than exactly "auto" becomes a percentage, with or without a percent sign:
    // "12" gives {1, 12}.
    if (text.size() == 4 && std::memcmp(text.Data(), "auto", 4) == 0) return WidthSpec{0, 0};
    // The number at the start of the text, read without the locale from a
    // bounded copy: "50%" gives 50.
    char buffer[64];
    const UInt32 n = std::min<UInt32>(text.size(), 63);
    if (n > 0) std::memcpy(buffer, text.Data(), n);
    buffer[n] = 0;
    const char* begin = buffer;
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over first.
    if (*begin == '+') ++begin;
    double number = 0;
    const auto result = std::from_chars(begin, buffer + n, number);
    // Empty text, text without a leading number and numbers out of range all end as 0 percent.
    if (result.ec != std::errc() || !std::isfinite(number)) number = 0;
    return WidthSpec{1, number};
  }
  if (value.tag == PropertyValue::kNumber) {
    const double units = value.AsDouble();
    // The fraction is dropped toward zero: 100.9 gives 100 units, which is 2.5 points. NaN and
    // infinity give 0.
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
    // Two bytes are held back from to_chars so that the percent sign still fits behind the digits.
    const auto result = std::to_chars(text, text + sizeof(text) - 2, spec.value);
    *result.ptr = '%';
    length = static_cast<UInt32>(result.ptr + 1 - text);
  }
  const StringRef value(text, length);
  if (key == 0) serializer.PutText(nameless, value);
  else serializer.PutText(static_cast<Int32>(key), value);
}

bool BorderSegmentBefore(const BorderSegment& a, const BorderSegment& b) {
  // The borders' own order: the loser first, then thickness, colour, style.
  return BorderLess(*a.border, *b.border);
}

void SortBorderSegments(std::vector<BorderSegment>& segments) {
  // BorderLess is a strict order, so every stable merge gives the same
  // list: the runs are simply merged over the whole list, without first
  // sorting and then merging two halves.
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
      // A last run without a partner has mid equal to right and is copied as it is. It must be
      // copied, because the swap below makes buffer the whole list.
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
