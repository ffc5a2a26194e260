// Records that pagination saves, restores and moves while it fits content
// on pages: placement states, saved position lists, the page cache, and
// the section description with its transfer to and from the description
// interface. Only the fields these operations touch are here.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Layout/FlowDocument/PaddingX4.h"

namespace zel {
namespace Layout {

class iMutableElement;
class iPaginationContext;

// A placement state: scalars, the saved position lists and child entries.
struct PlacementState {
  struct ChildEntry {
    UInt32 words[5] = {0, 0, 0, 0, 0};
    bool operator==(const ChildEntry&) const noexcept = default;
  };

  Int32 values[3] = {0, 0, 0};
  UInt8 flag_bytes[2] = {0, 0};
  Int64 wide_values[2] = {0, 0};
  std::vector<std::vector<Int32>> position_lists;
  Int32 middle = 0;
  std::vector<ChildEntry> children;
  Int32 last = 0;

  // A copy of the source; each list copy has room for at least 32 values.
  PlacementState& Assign(const PlacementState& source);
  // Saves a position list, holding the values last first (room for at
  // least 32); the lists grow by doubling, at least 6 of them.
  void PushPositionList(const Int32* values, UInt32 count);
};

// The parts of a float record that a repeated placement decides on.
struct KnownFloatRecord {
  Int32 x = 0, y = 0;
  Int32 saved_x = 0, saved_y = 0;
  UInt32 flags = 0;
  Int32 extra = 0;
};

// What a page start makes of the placement state: the side entries of the
// vertical axis, the widest float, the flag bytes, the two wide values and
// the last value are cleared; the state then starts with the element kind
// the section holds at the page's position (0: none) and its parameter.
// A kind-2 element stores its sequence value - 1 as the state's second
// value and answers it as the parameter. The state keeps its saved
// position lists.
struct PageStartElement {
  Int32 kind = 0;
  Int32 parameter = 0;
  bool operator==(const PageStartElement&) const noexcept = default;
};
// The element the section holds at a position; a sequence value for kind 2.
struct PositionedElement {
  Int32 kind = 0;
  Int32 parameter = 0;
  Int32 sequence = 0;
};
PageStartElement ResetPlacementForPage(PlacementState& state, const PositionedElement* at_position);
// Where in a placement state the page-start reset works: child entries 1
// and 3 are the vertical sides, value 2 the widest float.
inline constexpr UInt32 kWidestFloatValue = 2;
// The second flag byte asks for the page to be placed a second time.
inline constexpr UInt32 kRelayoutFlag = 1;

// The use counters of a counting scope: the references placed over the
// whole run (0), since the numbers last restarted (1), on the page (2) and
// in the body section being placed (3). Every use counts in all four.
struct CountingRecord {
  static constexpr UInt32 kRun = 0, kNumberingScope = 1, kPage = 2, kSection = 3;
  Int32 uses[4] = {0, 0, 0, 0};

  // One more use; true when it is the first of the numbering scope.
  bool CountUse() noexcept {
    for (Int32& u : uses)
      if (u < 0x7FFFFFFF) ++u;
    return uses[kNumberingScope] == 1;
  }
  bool operator==(const CountingRecord&) const noexcept = default;
};

// The layout state of a page, as each page starts it: five empty lists,
// three area records, a cleared flag table, the page's bounds and unset
// markers, zero counters and two records of insets.
struct PageLayoutState {
  static constexpr Int32 kNoPosition = 0x7FFFFFF0;
  static constexpr Int32 kUnsetMarker = -0x7FFFFFFF;  // 0x80000001
  static constexpr Int32 kNoBound = 0x7FFFFFFF;

  struct AreaRecord {
    Int32 position = kNoPosition;
    std::vector<Int32> entries;
    std::vector<Int32> pending;
    UInt8 index = 255;
    Int32 counters[2] = {0, 0};
    Int32 marker = kUnsetMarker;
    Int32 bound = kNoBound;
  };

  std::vector<Int32> lists[5];
  AreaRecord areas[3];
  std::array<UInt8, 16> flags{};
  Int32 bounds[2] = {kNoBound, kNoBound};
  Int32 markers[2] = {kUnsetMarker, kUnsetMarker};
  Int32 counters[2] = {0, 0};
  PaddingX4 insets[2];
};

// The settings a group's placement starts from: the room and the margins
// owed of the placement (two inset records), the two inset records of the
// group's insets source, four values and two bytes of its flags source
// (for a group: the column count, the column spacing, the horizontal and
// the vertical series placement; its horizontal and vertical direction).
// What the placement then refers to and counts starts empty.
struct GroupPlacementRecord {
  static constexpr UInt32 kColumns = 0, kColumnSpacing = 1, kHorizontalPlacement = 2, kVerticalPlacement = 3;

  GroupPlacementRecord(const PaddingX4 (&placement)[2], const PaddingX4 (&insets)[2], const Int32 (&flag_values)[4],
                       const UInt8 (&flag_bytes)[2]) noexcept
      : room(placement[0]), owed(placement[1]), source_outer(insets[0]), source_insets(insets[1]) {
    for (UInt32 i = 0; i < 4; ++i) values[i] = flag_values[i];
    bytes[0] = flag_bytes[0];
    bytes[1] = flag_bytes[1];
  }

  PaddingX4 room;
  PaddingX4 owed;
  PaddingX4 source_outer;
  PaddingX4 source_insets;
  Int32 values[4] = {0, 0, 0, 0};
  UInt8 bytes[2] = {0, 0};
  const iMutableElement* current = nullptr;
  const iMutableElement* last_placed = nullptr;
  Int32 placed_count = 0;
  Int32 carried = 0;
};

// A cached page: pairs, a buffer and sub-records with buffers.
struct PageRecord {
  struct SubRecord {
    std::vector<Byte> buffer;
  };
  std::vector<std::pair<UInt32, UInt32>> pairs;
  UInt32 counter = 0;
  std::vector<Byte> buffer;
  std::vector<SubRecord> subs;

  void ReleaseContents();
};

// A growable array of cached page records, null entries allowed. A record
// type offers ReleaseContents, which runs before the record is destroyed.
template <typename tRecord>
class PageCacheOf {
 public:
  using Entries = std::vector<std::unique_ptr<tRecord>>;

  PageCacheOf() = default;
  PageCacheOf(const PageCacheOf&) = delete;
  PageCacheOf& operator=(const PageCacheOf&) = delete;
  ~PageCacheOf() { Clear(); }

  // Grows with empty entries (the room doubles, at least 16) or destroys
  // records from the last until `count` remain.
  void Resize(UInt32 count) {
    if (count > m_pages.size()) {
      if (count > m_pages.capacity()) m_pages.reserve(std::max<std::size_t>({16, m_pages.capacity() * 2, count}));
      m_pages.resize(count);
    } else {
      while (m_pages.size() > count) DestroyLast();
    }
  }
  // Destroys every record, the last first, and releases the array.
  void Clear() {
    while (!m_pages.empty()) DestroyLast();
    Entries().swap(m_pages);
  }
  UInt32 Count() const noexcept { return static_cast<UInt32>(m_pages.size()); }
  std::unique_ptr<tRecord>& At(UInt32 i) { return m_pages[i]; }
  const std::unique_ptr<tRecord>& At(UInt32 i) const { return m_pages[i]; }
  typename Entries::iterator begin() noexcept { return m_pages.begin(); }
  typename Entries::iterator end() noexcept { return m_pages.end(); }
  typename Entries::const_iterator begin() const noexcept { return m_pages.begin(); }
  typename Entries::const_iterator end() const noexcept { return m_pages.end(); }

 private:
  void DestroyLast() {
    std::unique_ptr<tRecord> last = std::move(m_pages.back());
    m_pages.pop_back();
    if (last) last->ReleaseContents();
  }
  Entries m_pages;
};

using PageCache = PageCacheOf<PageRecord>;

// Section settings as the description interface offers them (lengths in
// points).
class iSectionDescription {
 public:
  virtual ~iSectionDescription() = default;
  virtual double GetMarginLeft() const = 0;
  virtual double GetMarginRight() const = 0;
  virtual double GetMarginTop() const = 0;
  virtual double GetMarginBottom() const = 0;
  virtual double GetHeaderMargin() const = 0;
  virtual double GetFooterMargin() const = 0;
  virtual double GetPageWidth() const = 0;
  virtual double GetPageHeight() const = 0;
  virtual Int32 GetFirstPageNumber() const = 0;
  virtual Int32 GetChapterStyle() const = 0;
  // The number-format code page fields use when they have none of their own.
  virtual UInt8 GetPageNumberFormat() const = 0;
  virtual std::array<Int32, 4> GetExtraInsets() const = 0;
  virtual Common::Matrix2D GetTransform() const = 0;
  // Set on a header or footer section that does not push the body.
  virtual bool GetSecondarySwitch() const = 0;
  virtual double GetGridCharSpace() const = 0;
  // The page less its left and right (top and bottom) margins, in points.
  virtual double GetContentWidth() const = 0;
  virtual double GetContentHeight() const = 0;

  // The four margins through their setters: left, right, top, bottom.
  virtual void SetMargins(double left, double top, double right, double bottom) = 0;
  // Width, then height.
  virtual void SetPageSize(double width, double height) = 0;
  virtual void SetMarginLeft(double points) = 0;
  virtual void SetMarginRight(double points) = 0;
  virtual void SetMarginTop(double points) = 0;
  virtual void SetMarginBottom(double points) = 0;
  virtual void SetHeaderMargin(double points) = 0;
  virtual void SetFooterMargin(double points) = 0;
  virtual void SetPageWidth(double points) = 0;
  virtual void SetPageHeight(double points) = 0;
  virtual void SetFirstPageNumber(Int32 number) = 0;
  virtual void SetChapterStyle(Int32 style) = 0;
  virtual void SetPageNumberFormat(Int32 value) = 0;  // keeps the low byte
  virtual void SetExtraInsets(const std::array<Int32, 4>& insets) = 0;
  virtual void SetTransform(const Common::Matrix2D& m) = 0;
  virtual void SetSecondarySwitch(bool value) = 0;
  virtual void SetGridCharSpace(double points) = 0;
};

// The stored section description, in layout units.
class SimpleSectionDescription : public iSectionDescription {
 public:
  static constexpr Int32 kUnsetPageNumber = -2147483647 - 1;

  // Reads every setting from `d`, lengths as points x 40 (halves to even);
  // a chapter style outside 0 to 9 keeps the stored one.
  void CopyFrom(const iSectionDescription& d);
  // Calls t's setters in the same order; the grid space comes last.
  void ApplyTo(iSectionDescription& t) const;
  // The source applied through this object's setters, then its stored
  // fields copied exactly.
  void Assign(const SimpleSectionDescription& s);

  double GetMarginLeft() const override { return m_margins[0] * 0.025; }
  double GetMarginRight() const override { return m_margins[2] * 0.025; }
  double GetMarginTop() const override { return m_margins[1] * 0.025; }
  double GetMarginBottom() const override { return m_margins[3] * 0.025; }
  double GetHeaderMargin() const override { return m_header_margin * 0.025; }
  double GetFooterMargin() const override { return m_footer_margin * 0.025; }
  double GetPageWidth() const override { return m_page_width * 0.025; }
  double GetPageHeight() const override { return m_page_height * 0.025; }
  Int32 GetFirstPageNumber() const override { return m_first_page_number; }
  Int32 GetChapterStyle() const override { return m_chapter_style; }
  UInt8 GetPageNumberFormat() const override { return m_page_number_format; }
  std::array<Int32, 4> GetExtraInsets() const override { return m_extra_insets; }
  Common::Matrix2D GetTransform() const override { return m_transform; }
  bool GetSecondarySwitch() const override { return m_secondary_switch; }
  double GetGridCharSpace() const override { return m_grid_char_space * 0.025; }
  double GetContentWidth() const override {
    return (Int64{m_page_width} - m_margins[0] - m_margins[2]) * 0.025;
  }
  double GetContentHeight() const override {
    return (Int64{m_page_height} - m_margins[1] - m_margins[3]) * 0.025;
  }

  void SetMargins(double left, double top, double right, double bottom) override {
    SetMarginLeft(left);
    SetMarginRight(right);
    SetMarginTop(top);
    SetMarginBottom(bottom);
  }
  void SetPageSize(double width, double height) override {
    SetPageWidth(width);
    SetPageHeight(height);
  }

  void SetMarginLeft(double points) override { m_margins[0] = ToUnits(points); }
  void SetMarginRight(double points) override { m_margins[2] = ToUnits(points); }
  void SetMarginTop(double points) override { m_margins[1] = ToUnits(points); }
  void SetMarginBottom(double points) override { m_margins[3] = ToUnits(points); }
  void SetHeaderMargin(double points) override { m_header_margin = ToUnits(points); }
  void SetFooterMargin(double points) override { m_footer_margin = ToUnits(points); }
  void SetPageWidth(double points) override { m_page_width = ToUnits(points); }
  void SetPageHeight(double points) override { m_page_height = ToUnits(points); }
  void SetFirstPageNumber(Int32 number) override { m_first_page_number = number; }
  // Only 0 to 9 are taken; anything else leaves the stored style.
  void SetChapterStyle(Int32 style) override {
    if (static_cast<UInt32>(style) <= 9) m_chapter_style = style;
  }
  void SetPageNumberFormat(Int32 value) override { m_page_number_format = static_cast<UInt8>(value & 0xFF); }
  void SetExtraInsets(const std::array<Int32, 4>& insets) override { m_extra_insets = insets; }
  void SetTransform(const Common::Matrix2D& m) override { m_transform = m; }
  void SetSecondarySwitch(bool value) override { m_secondary_switch = value; }
  void SetGridCharSpace(double points) override { m_grid_char_space = ToUnits(points); }

  // Stored values in layout units.
  const std::array<Int32, 4>& Margins() const noexcept { return m_margins; }
  Int32 PageWidthUnits() const noexcept { return m_page_width; }
  Int32 GridCharSpaceUnits() const noexcept { return m_grid_char_space; }

  // Points x 40, halves to even, within 32 bits (NaN gives 0).
  static Int32 ToUnits(double points) noexcept;

 private:
  std::array<Int32, 4> m_margins{0, 0, 0, 0};  // Left, Up, Right, Down
  Int32 m_header_margin = 0;
  Int32 m_footer_margin = 0;
  Int32 m_page_width = 24480;
  Int32 m_page_height = 31680;
  Int32 m_first_page_number = kUnsetPageNumber;
  Int32 m_chapter_style = -1;
  UInt8 m_page_number_format = 1;
  std::array<Int32, 4> m_extra_insets{0, 0, 0, 0};
  Common::Matrix2D m_transform;
  Int32 m_grid_char_space = 0;
  bool m_secondary_switch = false;
};

}  // namespace Layout
}  // namespace zel
