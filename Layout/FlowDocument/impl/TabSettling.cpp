#include "Layout/FlowDocument/impl/TabSettling.h"

#include <algorithm>

namespace zel {
namespace Layout {

namespace {
Int32 Clamp32(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, -2147483647 - 1, 2147483647));
}
}  // namespace

UInt32 DecimalScan::Feed(StringRef text) noexcept {
  if (state == 0 || state == 3) return 0;
  const char* p = text.Data();
  for (UInt32 i = 0; i < text.size(); ++i) {
    const char c = p[i];
    if (c >= '0' && c <= '9') {
      state = 2;
    } else if (c == '.') {
      state = 3;
      return i;
    } else if (state == 2 && c != ',') {
      state = 3;
      return i;
    }
  }
  return text.size();
}

void TabSettler::ClearOpenTab() {
  m_open_kind = 0;
  m_distance = 0;
  m_deferred = 0;
  m_before_point = -1;
  m_decimal = DecimalScan{};
  m_leader.clear();
}

void TabSettler::ResetLine() {
  ClearOpenTab();
  m_settled.clear();
  m_tabs_on_line = 0;
  m_extended = false;
  m_stretched = false;
  m_widening = 0;
  m_rules = TabLineRules{};
  m_range_index = 0;
}

void TabSettler::StartRange(Int32 index) {
  ClearOpenTab();
  m_added_range = AddedTabRange{};
  m_range_index = index;
}

Int32 TabSettler::PlaceTab(Int32 kind, Int32 stop, Int32 pen, Int32 free_extent, StringRef leader,
                           const TabLineRules& rules) {
  Settle();
  m_widening = 0;
  m_added_range = AddedTabRange{};
  Int64 distance = static_cast<Int64>(stop) - pen;
  if (distance < 0) distance = 0;
  // The free extent left on the line.
  Int64 free_width = static_cast<Int64>(free_extent) - pen;
  if (free_width < 0) free_width = 0;
  if (rules.document_mode == 1) {
    const bool newer = rules.compatibility_level >= 15;
    const Int64 line_end = rules.has_line_end ? rules.line_end : free_extent;
    if (newer && stop > line_end) {
      // A stop past the line's end: only a later left tab keeps its
      // distance; the others end at the line's end.
      if (kind != kTabLeft || m_tabs_on_line == 0) distance = std::min(distance, free_width);
    } else if (!rules.stop_never_extends && free_width < distance) {
      Int64 grow = 0;
      if (!newer) {
        grow = kTabExtension;
      } else if (rules.line_holds_nothing && kind != kTabLeft) {
        grow = line_end - pen;
      } else if (rules.line_holds_nothing && rules.has_line_end && rules.may_add_range) {
        // The stop lies in the line, past the free range: the content after
        // the tab goes on in a range from the stop to the line's end.
        m_added_range = AddedTabRange{true, stop, Clamp32(line_end - stop)};
        ++m_tabs_on_line;
        SettledTab t;
        t.range_index = m_range_index;
        m_settled.push_back(std::move(t));
        return 0;
      }
      if (grow > 0) {
        m_widening = Clamp32(grow);
        free_width += grow;
        free_extent = Clamp32(static_cast<Int64>(free_extent) + grow);
        m_extended = true;
      }
    }
  }
  // A stop past the line's end: the line is widened once, by a bounded
  // amount, so that thousands of tabs cannot overflow its extent.
  if (distance > free_width) m_extended = true;
  ++m_tabs_on_line;
  if (kind == kTabRight || kind == kTabCenter || kind == kTabDecimal) {
    m_open_kind = kind;
    m_distance = kind == kTabCenter ? 2 * distance : distance;
    m_free = free_extent;
    m_start_pen = pen;
    m_rules = rules;
    m_leader.assign(leader.Data() != nullptr ? leader.Data() : "", leader.size());
    m_deferred = 0;
    m_before_point = -1;
    m_decimal = DecimalScan{};
    if (kind == kTabDecimal) m_decimal.state = 1;
    return 0;
  }
  const Int32 width = Clamp32(std::min<Int64>(distance, kTabExtension));
  SettledTab t;
  t.width = width;
  // A jump past the line's end is no leader's to fill: a plain space that
  // follows the tab element itself.
  if (free_width < distance && !rules.line_marked && !rules.no_wrap) t.after_tab_element = true;
  else t.leader.assign(leader.Data() != nullptr ? leader.Data() : "", leader.size());
  t.range_index = m_range_index;
  m_settled.push_back(std::move(t));
  return width;
}

void TabSettler::NoteDeferred(Int32 width, StringRef text, const std::function<Int32(UInt32)>& prefix_width) {
  if (m_open_kind == 0) return;
  if (m_open_kind == kTabDecimal && !m_decimal.Ended()) {
    const UInt32 kept = m_decimal.Feed(text);
    Int32 before = width;
    if (kept != text.size()) before = kept == 0 ? 0 : (prefix_width ? prefix_width(kept) : width);
    m_before_point = Clamp32(static_cast<Int64>(m_deferred) + before);
  }
  m_deferred = Clamp32(static_cast<Int64>(m_deferred) + width);
}

Int64 TabSettler::EndIfSettled(Int32 extra) const noexcept {
  const Int64 content = static_cast<Int64>(m_deferred) + extra;
  Int64 width = 0;
  switch (m_open_kind) {
    case kTabRight:
      width = m_distance - content;
      break;
    case kTabDecimal:
      width = m_distance - (m_before_point >= 0 ? m_before_point : content);
      break;
    case kTabCenter:
      width = (m_distance - content) / 2;
      break;
    default:
      break;
  }
  return m_start_pen + std::clamp<Int64>(width, 0, kTabExtension) + content;
}

Int32 TabSettler::Settle(const TabSettleInputs& in) {
  if (m_open_kind == 0) return 0;
  Int64 width = 0;
  const Int64 collapse = CollapseInsets(in.end_inset, in.deferred_end_inset);
  const Int64 room = static_cast<Int64>(m_free) - m_start_pen - m_deferred;
  switch (m_open_kind) {
    case kTabRight:
      width = std::max<Int64>(0, m_distance - m_deferred - collapse);
      if (m_rules.document_mode == 1) width += std::max(0, in.trailing_space);
      break;
    case kTabCenter: {
      // The content centred over twice the distance, within the room left;
      // at level 15 a tab that follows may take it up to a free line.
      const Int64 offset = (m_distance - m_deferred) / 2;
      width = std::min<Int64>(offset, room);
      if (room < offset && in.next_is_tab && m_rules.document_mode == 1 && m_rules.compatibility_level >= 15) {
        width = std::min<Int64>(offset, static_cast<Int64>(m_free) - m_start_pen);
        m_stretched = true;
      }
      break;
    }
    case kTabDecimal: {
      const Int64 before = m_before_point >= 0 ? m_before_point : m_deferred;
      width = std::min<Int64>(m_distance - before - collapse, static_cast<Int64>(m_free) - m_start_pen);
      break;
    }
    default:
      width = 0;
  }
  width = std::clamp<Int64>(width, 0, kTabExtension);
  SettledTab t;
  t.width = static_cast<Int32>(width);
  t.leader = m_leader;
  t.range_index = m_range_index;
  m_settled.push_back(std::move(t));
  m_open_kind = 0;
  m_distance = 0;
  m_deferred = 0;
  m_before_point = -1;
  m_decimal = DecimalScan{};
  m_leader.clear();
  return static_cast<Int32>(width);
}

}  // namespace Layout
}  // namespace zel
