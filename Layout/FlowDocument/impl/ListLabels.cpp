/*
 * Keeps a list item's level inside its style's levels, then has the counter count the item and
 * build its label.
 */
#include "Layout/FlowDocument/impl/ListLabels.h"

#include "Layout/FlowDocument/impl/SimpleListStyle.h"

namespace zel {
namespace Layout {

Int32 ClampListLevel(Int32 level, UInt32 n) noexcept {
  if (n == 0) return -1;
  if (level < 0) return 0;
  if (static_cast<UInt32>(level) >= n) return static_cast<Int32>(n - 1);
  return level;
}

std::string NumberListItem(ListCounter& counter, const iListStyle& style, Int32 level, bool restart,
                           StringRef locale) {
  const Int32 l = ClampListLevel(level, style.GetLevelCount());
  // Returns before the counter is touched, so its numbering stays as it was.
  if (l < 0) return std::string();
  return counter.CountAndLabel(style, static_cast<UInt32>(l), restart, locale);
}

}  // namespace Layout
}  // namespace zel
