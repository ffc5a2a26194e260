/*
 * Copies, resets and frees the records that pagination keeps between placement attempts, and moves
 * section settings between points and integer units of 1/40 point. Every length read from a
 * description passes through ToUnits, and every length handed out is multiplied by 0.025. Copies
 * made here share no list storage with their source, so either side may change afterwards.
 */
#include "Layout/Util/PlacementRecords.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

PlacementState& PlacementState::Assign(const PlacementState& source) {
  // Further down the own lists are emptied before the source's are read, so a self-assignment
  // would lose them without this return.
  if (this == &source) return *this;
  std::copy(std::begin(source.values), std::end(source.values), values);
  std::copy(std::begin(source.flag_bytes), std::end(source.flag_bytes), flag_bytes);
  std::copy(std::begin(source.wide_values), std::end(source.wide_values), wide_values);
  while (!position_lists.empty()) position_lists.pop_back();
  for (const std::vector<Int32>& list : source.position_lists) {
    std::vector<Int32> copy;
    // Reserving before assign gives a list of 3 values room to grow to 32 without reallocation;
    // the move below hands that buffer over with its capacity.
    copy.reserve(std::max<std::size_t>(32, list.size()));
    copy.assign(list.begin(), list.end());
    position_lists.push_back(std::move(copy));
  }
  middle = source.middle;
  children = source.children;
  last = source.last;
  return *this;
}

PageStartElement ResetPlacementForPage(PlacementState& state, const PositionedElement* at_position) {
  for (std::size_t side : {std::size_t{1}, std::size_t{3}})
    if (side < state.children.size()) state.children[side] = PlacementState::ChildEntry{};
  state.last = 0;
  state.values[kWidestFloatValue] = 0;
  state.flag_bytes[0] = state.flag_bytes[1] = 0;
  state.wide_values[0] = state.wide_values[1] = 0;
  if (at_position == nullptr || at_position->kind == 0) return PageStartElement{};
  PageStartElement start{at_position->kind, at_position->parameter};
  if (at_position->kind == 2) {
    // The lowest sequence value stays as it is, because subtracting 1 would overflow. Sequence 5
    // gives 4, both in the state and in the answer, and the element's own parameter is then
    // ignored.
    const Int32 before = at_position->sequence > INT32_MIN ? at_position->sequence - 1 : INT32_MIN;
    state.values[1] = before;
    start.parameter = before;
  }
  return start;
}

void PlacementState::PushPositionList(const Int32* values, UInt32 count) {
  if (position_lists.size() == position_lists.capacity())
    position_lists.reserve(std::max<std::size_t>(6, position_lists.size() * 2));
  std::vector<Int32> list;
  list.reserve(std::max<UInt32>(32, count));
  // Values 7, 8, 9 are stored as 9, 8, 7. Counting down to 1 and reading i - 1 keeps the unsigned
  // index from wrapping; a count of 0 saves an empty list and never reads the pointer.
  for (UInt32 i = count; i > 0; --i) list.push_back(values[i - 1]);
  position_lists.push_back(std::move(list));
}

void PageRecord::ReleaseContents() {
  pairs.clear();
  pairs.shrink_to_fit();
  counter = 0;
  // Swapping with a temporary gives the memory back, where clear alone would keep the capacity.
  std::vector<Byte>().swap(buffer);
  for (std::size_t i = subs.size(); i > 0; --i) std::vector<Byte>().swap(subs[i - 1].buffer);
  std::vector<SubRecord>().swap(subs);
}

Int32 SimpleSectionDescription::ToUnits(double points) noexcept {
  // In the default rounding mode 0.3125 points gives 12.5 and so 12, while 0.4375 gives 17.5 and
  // so 18.
  const double v = std::nearbyint(points * 40);
  // Only NaN differs from itself. It would pass both range checks below, and converting it to an
  // integer is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 0x7FFFFFFF;
  if (v <= -2147483648.0) return -0x7FFFFFFF - 1;
  return static_cast<Int32>(v);
}

void SimpleSectionDescription::CopyFrom(const iSectionDescription& d) {
  m_margins[0] = ToUnits(d.GetMarginLeft());
  m_margins[2] = ToUnits(d.GetMarginRight());
  m_margins[1] = ToUnits(d.GetMarginTop());
  m_margins[3] = ToUnits(d.GetMarginBottom());
  m_header_margin = ToUnits(d.GetHeaderMargin());
  m_footer_margin = ToUnits(d.GetFooterMargin());
  m_page_width = ToUnits(d.GetPageWidth());
  m_page_height = ToUnits(d.GetPageHeight());
  m_first_page_number = d.GetFirstPageNumber();
  const Int32 chapter = d.GetChapterStyle();
  // The unsigned cast makes -1 a huge number, so one comparison rejects both ends of the range.
  if (static_cast<UInt32>(chapter) <= 9) m_chapter_style = chapter;
  m_page_number_format = d.GetPageNumberFormat();
  m_extra_insets = d.GetExtraInsets();
  m_transform = d.GetTransform();
  m_secondary_switch = d.GetSecondarySwitch();
  m_grid_char_space = ToUnits(d.GetGridCharSpace());
}

void SimpleSectionDescription::ApplyTo(iSectionDescription& t) const {
  // The default width of 24480 units goes out as 612 points, and ToUnits turns that back into
  // 24480.
  t.SetMarginLeft(m_margins[0] * 0.025);
  t.SetMarginRight(m_margins[2] * 0.025);
  t.SetMarginTop(m_margins[1] * 0.025);
  t.SetMarginBottom(m_margins[3] * 0.025);
  t.SetHeaderMargin(m_header_margin * 0.025);
  t.SetFooterMargin(m_footer_margin * 0.025);
  t.SetPageWidth(m_page_width * 0.025);
  t.SetPageHeight(m_page_height * 0.025);
  t.SetFirstPageNumber(m_first_page_number);
  t.SetChapterStyle(m_chapter_style);
  t.SetPageNumberFormat(m_page_number_format);
  t.SetExtraInsets(m_extra_insets);
  t.SetTransform(m_transform);
  t.SetSecondarySwitch(m_secondary_switch);
  t.SetGridCharSpace(m_grid_char_space * 0.025);
}

void SimpleSectionDescription::Assign(const SimpleSectionDescription& s) {
  if (this == &s) return;
  s.ApplyTo(*this);
  // The setters alone don't give an exact copy: SetChapterStyle refuses a stored -1, for example,
  // so the fields are copied after them.
  m_margins = s.m_margins;
  m_header_margin = s.m_header_margin;
  m_footer_margin = s.m_footer_margin;
  m_page_width = s.m_page_width;
  m_page_height = s.m_page_height;
  m_first_page_number = s.m_first_page_number;
  m_chapter_style = s.m_chapter_style;
  m_page_number_format = s.m_page_number_format;
  m_extra_insets = s.m_extra_insets;
  m_transform = s.m_transform;
  m_grid_char_space = s.m_grid_char_space;
  m_secondary_switch = s.m_secondary_switch;
}

}  // namespace Layout
}  // namespace zel
