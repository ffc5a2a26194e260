// Tabs inside a line: a left tab is settled at once by a space up to its
// stop; right, centre and decimal tabs stay open until the content after
// them is known, then get the width that puts that content at the stop.
// Leaders fill the settled width. Widths are 1/40 pt.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

enum TabStopKind : Int32 { kTabLeft = 1, kTabRight = 2, kTabCenter = 3, kTabDecimal = 4 };

// A settled tab of a line.
struct SettledTab {
  Int32 width = 0;
  std::string leader;
  bool after_tab_element = false;
  Int32 range_index = 0;
};

// Margin collapsing of two adjoining insets.
inline Int64 CollapseInsets(Int64 a, Int64 b) noexcept {
  const Int64 larger = a > b ? a : b;
  return larger < a + b ? larger : a + b;
}

// The decimal scan of text placed under an open decimal tab: digits,
// then the point (or any other character after a digit) ends the number.
struct DecimalScan {
  Int32 state = 0;  // 0 none, 1 open, 2 digits seen, 3 point found or number ended
  // Feeds one element's text; answers the bytes that lie before the point
  // (all of them when the number goes on past the text).
  UInt32 Feed(StringRef text) noexcept;
  bool Ended() const noexcept { return state == 3; }
};

class TabSettler {
 public:
  // How much a line may be widened for tabs past its free extent, at most,
  // before the tab simply gets no width: once per line.
  static constexpr Int32 kTabExtension = 2880000;

  // Opens or settles a tab at pen position `pen` (from the line start) for
  // a stop at `stop` (same coordinates) in a line of `free_extent`.
  // Answers the width to insert now (left tabs; 0 for the others, which
  // open).
  Int32 PlaceTab(Int32 kind, Int32 stop, Int32 pen, Int32 free_extent, StringRef leader);
  // Content placed after an open tab: its width and text; under a decimal
  // tab `prefix_width` measures the bytes of the text before the point.
  void NoteDeferred(Int32 width, StringRef text, const std::function<Int32(UInt32)>& prefix_width = {});
  // Settles the open tab: the width of the space that goes in front of the
  // deferred content (0 without an open tab).
  Int32 Settle(Int32 end_inset = 0, Int32 deferred_end_inset = 0);

  // Where the deferred content would end, `extra` wider, once the open tab
  // is settled (the pen when no tab is open is the caller's).
  Int64 EndIfSettled(Int32 extra) const noexcept;
  bool HasOpenTab() const noexcept { return m_open_kind != 0; }
  Int32 OpenKind() const noexcept { return m_open_kind; }
  bool DecimalOpen() const noexcept { return m_open_kind == kTabDecimal && !m_decimal.Ended(); }
  DecimalScan& Decimal() noexcept { return m_decimal; }
  Int32 DeferredWidth() const noexcept { return m_deferred; }
  const std::vector<SettledTab>& Settled() const noexcept { return m_settled; }
  Int32 TabsOnLine() const noexcept { return m_tabs_on_line; }
  bool Extended() const noexcept { return m_extended; }
  void ResetLine();

 private:
  Int32 m_open_kind = 0;
  Int64 m_distance = 0;  // twice the distance for a centre tab
  Int32 m_free = 0;
  Int32 m_start_pen = 0;
  std::string m_leader;
  Int32 m_deferred = 0;
  Int32 m_before_point = -1;
  DecimalScan m_decimal;
  std::vector<SettledTab> m_settled;
  Int32 m_tabs_on_line = 0;
  bool m_extended = false;
};

}  // namespace Layout
}  // namespace zel
