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

// A settled tab of a line. `range_index`: the free range of the line the
// tab stands in, in line order (0 for a line of one range).
struct SettledTab {
  Int32 width = 0;
  std::string leader;
  bool after_tab_element = false;
  Int32 range_index = 0;
};

// What the line tells an open tab as it is settled.
struct TabSettleInputs {
  // The margins owed at the line's end and by the deferred content's end,
  // which collapse; a right or decimal tab keeps their room before its stop.
  Int32 end_inset = 0;
  Int32 deferred_end_inset = 0;
  // Another tab follows the deferred content, which lets a centre tab at
  // compatibility level 15 stretch past the room left, up to the line's end.
  bool next_is_tab = false;
  // The white space that ends the deferred text. Under document mode 1 a
  // right tab puts the text's visible end at its stop, so this is added.
  Int32 trailing_space = 0;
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

// What the line and the document tell a tab being placed. Under document
// mode 1 the compatibility level decides how a stop past the line's end
// bends the line: older levels widen the line so the stop is kept, newer
// ones cut the distance to the line or widen it only up to its end.
struct TabLineRules {
  Int32 document_mode = 0;
  float compatibility_level = 0;
  bool stop_never_extends = false;  // the stop never widens or clamps the line
  bool line_holds_nothing = true;   // no item yet, or one at or past the line's start
  // A zero-width no-break space marked the line: a left tab past its end
  // keeps its leader there.
  bool line_marked = false;
  // The line does not wrap (manual or no line ends, content measured on one
  // line): a left tab past its end still fills its jump with its leader.
  bool no_wrap = false;
  // A line cut by floats: the end of its full extent, which the free range
  // the tab stands in may end short of; and whether a range may still be
  // added to the line (the tab stands in its last range).
  bool has_line_end = false;
  Int32 line_end = 0;
  bool may_add_range = false;
};

// A range a left tab adds to its line: from the stop to the line's end.
struct AddedTabRange {
  bool added = false;
  Int32 start = 0;
  Int32 extent = 0;
};

class TabSettler {
 public:
  // How much a line may be widened for tabs past its free extent, at most,
  // before the tab simply gets no width: once per line.
  static constexpr Int32 kTabExtension = 2880000;

  // Opens or settles a tab at pen position `pen` (from the line start) for
  // a stop at `stop` (same coordinates) in a line of `free_extent`.
  // Answers the width to insert now (left tabs; 0 for the others, which
  // open). `free_extent` is the line's end position. A left tab whose stop
  // lies past it is a plain space without its leader.
  // `Widening` then tells how much the line grew for it.
  Int32 PlaceTab(Int32 kind, Int32 stop, Int32 pen, Int32 free_extent, StringRef leader,
                 const TabLineRules& rules = TabLineRules{});
  // Content placed after an open tab: its width and text; under a decimal
  // tab `prefix_width` measures the bytes of the text before the point.
  void NoteDeferred(Int32 width, StringRef text, const std::function<Int32(UInt32)>& prefix_width = {});
  // Settles the open tab: the width of the space that goes in front of the
  // deferred content (0 without an open tab).
  Int32 Settle(const TabSettleInputs& in = TabSettleInputs{});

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
  // How much the last placed tab widened the line (document mode 1).
  Int32 Widening() const noexcept { return m_widening; }
  // A centre tab was stretched past the line's margin.
  bool Stretched() const noexcept { return m_stretched; }
  // Under document mode 1 at level 15, a left tab on a line that holds
  // nothing yet, whose stop lies past its free range but inside the line,
  // adds a range from the stop to the line's end: what follows the tab goes
  // on there, and the tab itself takes no width. Set by the last PlaceTab.
  const AddedTabRange& AddedRange() const noexcept { return m_added_range; }
  void ResetLine();
  // The line goes on in another of its free ranges (`index`, in line order):
  // what was open is dropped, the line's settled tabs and counters stay.
  void StartRange(Int32 index);
  Int32 RangeIndex() const noexcept { return m_range_index; }

 private:
  // Drops the open tab and what it collected.
  void ClearOpenTab();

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
  bool m_stretched = false;
  Int32 m_widening = 0;
  AddedTabRange m_added_range;
  TabLineRules m_rules;  // of the open tab
  Int32 m_range_index = 0;
};

}  // namespace Layout
}  // namespace zel
