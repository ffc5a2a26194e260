// The line builder: the inline content of one paragraph (text pieces with
// their styles, and the signals between them) broken into lines of a given
// width. Text is cut into spans (words, spaces, words with their space,
// dashes, CJK marks), each measured and fitted; a span that does not fit is
// cut at a CJK break opportunity or a hyphenation point, or moves to the
// next line; spaces at a break are dropped. Tabs, line-ending signals and
// breaks are handled inside lines; lines get their alignment, justification
// gaps, heights and the visual run lengths of bidirectional text. All
// lengths are 1/40 pt; text offsets are UTF-8 bytes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/RunGlyphRecord.h"
#include "Layout/FlowDocument/impl/LineGeometry.h"
#include "Layout/FlowDocument/impl/LineRetry.h"
#include "Layout/FlowDocument/impl/LineSignals.h"
#include "Layout/FlowDocument/impl/TabSettling.h"

namespace zel {
struct VOKHyphenDict;
namespace Layout {

class iTextStyle;
class FlexibleSpace;
class HyphenationDictionaries;
class PaginationContext;
class TextRunSpans;

// Advances of text in a style: one value per character (UTF-8 sequence),
// and the line box of the style.
class iLineTextMeasurer {
 public:
  virtual ~iLineTextMeasurer() = default;
  virtual void MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& advances) = 0;
  // Ascent and descent (positive) of a line of text in the style.
  virtual std::pair<Int32, Int32> LineBox(const iTextStyle* style) = 0;
};

// Widths from the font size alone: half an em for most characters, a
// quarter for spaces, a full em for wide (CJK) characters; 0.8 em ascent and
// 0.2 em descent. Used when no face is at hand, and by tests.
class ApproximateTextMeasurer : public iLineTextMeasurer {
 public:
  explicit ApproximateTextMeasurer(double default_size_points = 12.0) : m_default_size(default_size_points) {}
  void MeasureCharacters(StringRef text, const iTextStyle* style, std::vector<Int32>& advances) override;
  std::pair<Int32, Int32> LineBox(const iTextStyle* style) override;
  static Int32 Advance(UInt32 c, double size_points) noexcept;

 private:
  double m_default_size;
};

// One piece of the paragraph's inline content. A box (an inline image or
// box) is an unbreakable piece of its own size that sits on the baseline.
// A float anchored inside the text takes no room on its line: the line
// that meets it names it, and the paragraph places it there.
struct InlineItem {
  enum Kind : UInt8 { kText, kSignal, kBox, kFloat };
  Kind kind = kText;
  StringRef text;                    // kText
  const iTextStyle* style = nullptr;
  Int32 signal = 0;                  // kSignal: a SignalType
  StringRef leader;                  // kSignal tabs: the leader
  // kSignal line-height hints: the hint's element carries structure
  // properties, so its style's box counts as if its text stood on the line.
  bool structured = false;
  // kFloat: the float waits for a later page; the line stops before it
  // (status 4) and the rest of the content goes there as well.
  bool float_waits = false;
  // kFloat: a float not yet placed that ends the line it is met on, after
  // something else, unless what follows it still fits there (older
  // documents: the float then goes with that content to the next line).
  bool float_looks_ahead = false;
  UInt32 source = 0;                 // the caller's index of the element
  // The element's extra laid-out flags: kLabelElement for the text and
  // signals of a list label.
  UInt32 element_flags = 0;
  static constexpr UInt32 kLabelElement = 0x8;
  UInt32 source_offset = 0;          // where `text` starts in the element's text
  // kText: the element's spans (offsets from the element's text start),
  // classified with the settings' hyphen and punctuation rules; spans are
  // classified from the text where none starts at a position. The builder
  // keeps the list's current span and its per-line accumulators (the
  // pieces the element placed on the last line built) up to date.
  TextRunSpans* spans = nullptr;
  // The link target the element belongs to (kText: its run's; kSignal: a
  // tab between two pieces of one link), empty outside links.
  StringRef link;
  // kBox: its width, and its extents above and below the baseline.
  Int32 box_width = 0;
  Int32 box_ascent = 0;
  Int32 box_descent = 0;
};

// A position in the inline content.
struct InlineCursor {
  UInt32 item = 0;
  UInt32 offset = 0;  // bytes into the item's text
  bool operator==(const InlineCursor& o) const noexcept { return item == o.item && offset == o.offset; }
};

// What a laid-out line holds. Tabs and separators are flexible spaces of
// the line: the piece's `space` is the element that stands for them.
struct LinePiece {
  // kFill: the "#" fill of a line too wide under the place-all rule;
  // kBox: an inline box or image, drawn by its element where the line puts it.
  enum Kind : UInt8 { kText, kTab, kHyphen, kSeparator, kFill, kBox };
  Kind kind = kText;
  UInt32 item = 0;
  UInt32 offset = 0;   // bytes into the item's text
  UInt32 length = 0;   // bytes
  Int32 x = 0;         // from the line's start, after alignment
  Int32 width = 0;
  Int32 trailing_space = 0;  // width of a trailing space inside the piece
  UInt32 span_kind = 2;
  UInt32 direction = 2;
  FlexibleSpace* space = nullptr;  // tabs and separators; owned by the builder
  Int32 leader_repeats = 0;        // how often a tab's leader fills its width
  Int32 gap_after = 0;             // justification: the extra width after the piece
  // That width lies before the piece instead, where its text runs right to
  // left in a reordered line.
  bool gap_before = false;
  // Added to the piece's ascent (never below 0): what a line-height hint
  // in a tightly spaced paragraph takes off the next piece.
  Int32 leading_adjust = 0;
};

struct BuiltLine {
  std::vector<LinePiece> pieces;
  Int32 start = 0;          // the line's start after indents and first-line offset
  Int32 available = 0;      // its free extent
  Int32 used = 0;           // extent of its content, trailing spaces dropped
  Int32 shift = 0;          // the alignment shift
  Int32 ascent = 0, descent = 0, height = 0;
  // 1 complete, 2 page break, 3 column break, 4 stop: the rest of the
  // content belongs to a later page (a float anchored in it waits there).
  Int32 status = 0;
  bool ended_by_signal = false;
  // A page or column break met before anything was placed: the line keeps
  // no height (a page break at the very end only with the option that
  // counts it).
  bool break_at_line_start = false;
  bool last = false;        // the content ended with this line
  bool hyphenated = false;
  bool bidi = false;
  std::vector<Int32> gap_extras;  // justification: one per gap between words
  std::string bidi_marker;        // "{{R2LLineLen}}..." for bidirectional lines
  std::vector<VisualRunLength> visual_runs;
  UInt32 items_placed = 0;
  // A line cut by floats: its free ranges in the order they were filled,
  // and the index of the first piece of each; empty for a line of one
  // full range.
  std::vector<LineRange> ranges;
  std::vector<UInt32> range_first;
  // Structure tags and reference targets met on the line: the signal's
  // item, and the piece they stand before (in a reordered line, begins and
  // targets stand before the first piece and ends after the last).
  struct SignalMark {
    UInt32 before_piece = 0;
    UInt32 item = 0;
    Int32 signal = 0;
  };
  std::vector<SignalMark> marks;
  // A clear-all line end on a line cut by floats: the next line starts
  // below every float beside it.
  bool clear_all = false;
  // The floats anchored in the line's content (their items), in order.
  std::vector<UInt32> floats;
  // Nothing fitted any free range beside the floats: the line holds
  // nothing, has the height of the content that waits, and takes none of
  // it; that content goes on in the next line, further down.
  bool empty_beside_floats = false;
  // The white space that ends the line's ranges kept its room (a
  // mode-2 placement that does not wrap): decorations run on under it.
  bool trailing_space_kept = false;
};

struct LineBuilderSettings {
  Int32 width = 0;               // the paragraph's extent
  Int32 start_indent = 0;
  Int32 end_indent = 0;
  Int32 first_line_indent = 0;   // the first line's extra offset (negative hangs)
  Int32 justification = 1;       // 1 left, 2 right, 3 centre, 4 justify
  bool right_to_left = false;    // the paragraph direction
  // 1 automatic; 2 manual (only signals end lines); 4 place all, or a fill
  // of "#" when too wide; 5 none (line ends are passed over, no wrapping);
  // 6 vertical (a character a line).
  Int32 line_breaking_rule = 1;
  Int32 line_height_mode = 1;    // 1 multiple, 2 at least, 3 exactly, 4 grid
  double line_height_multiple = 1.0;
  double line_height_value = 0;  // points, for modes 2 to 4
  bool hyphens_are_letters = false;
  bool cjk_punctuation = true;
  bool auto_hyphenation = false;
  Int32 hyphenation_zone = 720;
  // The layout's dictionary cache; none: no patterns, soft hyphens only.
  HyphenationDictionaries* dictionaries = nullptr;
  // The next tab stop after a line position (kind and position); default
  // stops every half inch when unset.
  std::function<std::pair<Int32, Int32>(Int32 position)> next_tab_stop;
  // The leader of that stop (its fill text); a tab signal's own leader
  // comes first.
  std::function<std::string(Int32 position)> next_tab_leader;
  // Whether that stop never widens or clamps the line.
  std::function<bool(Int32 position)> next_tab_never_extends;
  // Whether that stop is a list indent stop: before the start indent it
  // always gives way to the hanging indent's stop.
  std::function<bool(Int32 position)> next_tab_is_list_indent;
  // The paragraph's first tab stop: its kind and position, and whether it
  // is a default (grid) stop rather than one the style sets.
  struct FirstTabStop {
    Int32 kind = 1;
    Int32 position = 0;
    bool is_default = true;
  };
  std::function<FirstTabStop()> first_tab_stop;
  // Whether the paragraph sets a tab stop of its own exactly at a position.
  std::function<bool(Int32 position)> explicit_stop_at;
  // In document mode 1 a list label's tab at the start indent still
  // goes to a stop.
  bool label_tab_at_indent = false;
  // The tab after a list label, in a list level that places it by its own
  // offsets: the first tab of the paragraph's first line goes there.
  ListLabelTab list_label_tab;
  // The builder starts at the paragraph's first line.
  bool paragraph_start = false;
  // A page break that ends the content on an empty line still counts as a
  // break at the line's start.
  bool page_break_at_end_counts = false;
  // The document's mode and compatibility level, which bend tabs past the
  // line's end; taken from the pagination context when there is one.
  Int32 document_mode = 0;
  float compatibility_level = 0;
  // Text whose element starts with a CJK character is set a character a
  // line (the content of a box that asks for it).
  bool cjk_start = false;
  // The pagination the line's spaces are made for (their serial numbers,
  // their drawing); none when lines are only measured.
  PaginationContext* context = nullptr;
  // The explicit embeddings and isolates left open by the
  // paragraph's last committed line; empty at the paragraph's start.
  std::vector<UInt16> embeddings;
  // The paragraph's lines are distributed: a line is not shifted by its
  // alignment while more content follows it or once a line was built
  // before it, except right-to-left lines in document modes 1 and 3.
  bool lines_distributed = false;
  // Lines the paragraph placed in the area before this builder's first.
  Int32 lines_before = 0;
  // The placement does not wrap its lines (content measured for a table
  // column that keeps its cells on one line).
  bool no_wrap = false;
  // The paragraph's style: the size of the formatting marks of its tabs.
  const iTextStyle* paragraph_style = nullptr;
};

class LineBuilder {
 public:
  // At most this many elements are looked at ahead when a word continues
  // into the following pieces.
  static constexpr UInt32 kLookAheadLimit = 41;
  // Under the place-all rule a line may pass its extent by this much
  // before it becomes a fill of "#"; the fill has at most kMaxHashFill signs.
  static constexpr Int32 kHashFillTolerance = 40;
  static constexpr Int32 kMaxHashFill = 100000;
  static constexpr Int32 kUnbounded = 0x3FFFFFFF;
  // The bytes of a span measured first when fitting it (see NextLine).
  static constexpr UInt32 kSpanWindow = 512;

  LineBuilder(std::vector<InlineItem> items, iLineTextMeasurer& measurer, LineBuilderSettings settings);
  ~LineBuilder();
  LineBuilder(const LineBuilder&) = delete;
  LineBuilder& operator=(const LineBuilder&) = delete;

  // Builds the next line; false when the content is used up (an empty
  // content gives one empty line first).
  bool NextLine(BuiltLine& line);
  // The next line goes in [start, start + width) of the paragraph's extent
  // (a free range beside floats) instead of its indented full width.
  void SetNextLineRange(Int32 start, Int32 width) { SetNextLineRanges({LineRange{start, width}}); }
  // The next line is cut by floats into these free ranges (in line order):
  // it fills them one after another, the rightmost first in a right-to-left
  // paragraph, each aligned on its own.
  void SetNextLineRanges(std::vector<LineRange> ranges) { m_ranges = std::move(ranges); }
  // Lines cut by floats take something even when nothing fits them (the
  // last range takes what fits of the content, at least a character), as
  // a full line does; by default such a line stays empty instead.
  void SetForceBesideFloats(bool force) noexcept { m_force_beside_floats = force; }
  // Where the builder stands before a line, to lay that line out again
  // (with other ranges) after `Rewind`.
  struct LineMark {
    InlineCursor cursor;
    UInt32 lines = 0;
    bool done = false;
    Int32 pending_leading = 0;
  };
  LineMark Mark() const noexcept { return LineMark{m_cursor, m_lines, m_done, m_pending_leading}; }
  // Throws the line built from `mark` away: the content it took goes back,
  // and the state it changed (the line count, the pending leading offset)
  // is as it was before the line.
  void AbandonLine(const LineMark& mark) noexcept {
    m_cursor = mark.cursor;
    m_lines = mark.lines;
    m_done = mark.done;
    m_pending_leading = mark.pending_leading;
    m_retry.EndRetry();
    m_line_embeddings = m_embeddings;
  }
  // The line last built is kept: the embeddings it leaves open become
  // those the next line starts with. A line built and not committed
  // (abandoned, laid out again, refused) leaves them as they were.
  const std::vector<UInt16>& CommitLine() {
    m_embeddings = m_line_embeddings;
    return m_embeddings;
  }
  const std::vector<UInt16>& Embeddings() const noexcept { return m_embeddings; }
  // Where the next line would go without a range.
  LineRange NextLineExtent() const noexcept;
  bool AtEnd() const noexcept;
  const InlineCursor& Cursor() const noexcept { return m_cursor; }
  void SetCursor(const InlineCursor& c) noexcept { m_cursor = c; }
  UInt32 LinesBuilt() const noexcept { return m_lines; }
  const std::vector<InlineItem>& Items() const noexcept { return m_items; }
  // The anchored float of item `item` was sent to a later page.
  void SetFloatWaits(UInt32 item) noexcept {
    if (item < m_items.size() && m_items[item].kind == InlineItem::kFloat) m_items[item].float_waits = true;
  }
  StringRef PieceText(const LinePiece& p) const;

 private:
  struct Span {
    UInt32 length = 0;
    UInt32 kind = 2;
    UInt32 direction = 2;
  };
  // The span at a position; with a `window`, a span longer than that many
  // bytes is cut to its front and `cut` says so (a word span then counts
  // as a piece of a cut span).
  Span SpanAt(const InlineCursor& c, UInt32 window = 0, bool* cut = nullptr) const;
  Int32 Measure(UInt32 item, UInt32 offset, UInt32 length, std::vector<Int32>* advances = nullptr);
  // Whether what follows item `after` fits in `room` along the line:
  // zero-width markers and floats are passed over; a break (a line, page
  // or column end, a clear or range change, text holding a form feed,
  // carriage return or line feed) fits; the first other piece fits when it
  // fits whole; nothing at all fits.
  bool LookAheadFits(UInt32 after, Int64 room);
  // The width of the word's continuation in the pieces after a span;
  // with `text`, its characters are appended there and their advances to
  // `advances` (one per character).
  Int32 LookAheadWidth(const InlineCursor& after_span, bool& cjk_break, std::string* text = nullptr,
                       std::vector<Int32>* advances = nullptr);
  // Closes the range being filled: its open tab settled, its trailing
  // spaces dropped; answers its used extent.
  Int32 CloseRange(BuiltLine& line, Int32 pen, std::size_t first_piece);
  // Gives back the room of the white space that ends the range: trailing
  // space pieces and the trailing space inside the last text, and, in
  // document mode 3, a tab's space. In document mode 2 a placement that
  // does not wrap keeps it. Answers the pen.
  Int32 TrimTrailingSpace(BuiltLine& line, Int32 pen, std::size_t first_piece);
  // Replaces the line by a fill of "#" over `width`; the rest of the
  // content is dropped.
  void FillLineWithHashSigns(BuiltLine& line, Int32 width);
  void Finish(BuiltLine& line, Int32 pen, const std::vector<LineRange>& ranges, std::vector<Int32>& used);
  // Alignment and justification of the pieces [first, end) in a range.
  void AlignRange(BuiltLine& line, std::size_t first, std::size_t end, const LineRange& range, Int32 used);
  // `empty_style`: the style whose line box an empty line takes, when not
  // that of what ended it.
  void ApplyHeights(BuiltLine& line, const iTextStyle* empty_style = nullptr);
  // The text of each range of the built line goes to the retry record; when
  // the record finds text to reorder, the line is laid out again in visual
  // order: each such range's pieces are put in visual order from where its
  // alignment put its first piece. Answers whether it was.
  bool RetryLine(BuiltLine& line);
  // Pieces placed in visual order from `origin`, cut where the direction
  // changes; a justification gap stays on the side of its piece that the
  // piece's text runs towards.
  // `embeddings`: those open where the pieces' text starts.
  void OrderVisually(BuiltLine& line, Int64 origin, const std::vector<UInt16>& embeddings);
  // A tab may widen the line: `available` grows then.
  bool PlaceSignal(BuiltLine& line, const InlineItem& item, Int32& pen, Int32& available);
  // The paragraph's next tab stop after line position `d` (kind and
  // position): its own stops, else the half-inch grid.
  std::pair<Int32, Int32> NextTabStop(Int64 d) const;
  void SettleTab(BuiltLine& line, Int32& pen, bool next_is_tab = false);
  // A page or column break followed only by zero-width markers takes them
  // onto its line.
  void MoveBreakBehindMarkers(BuiltLine& line);
  // A fixed space of the line (minimum and maximum `width`) for a tab or a
  // separator, drawn in `style`.
  FlexibleSpace* MakeSpace(const iTextStyle* style, Int32 width, bool tab, StringRef text, StringRef leader,
                           StringRef link);
  // The per-line accumulators and current spans of the line's text
  // elements, once the line's pieces have their places.
  void FeedSpanAccumulators(const BuiltLine& line);
  // The width of a span's trailing space, from the run record its measured
  // characters are appended to under the span's break class.
  Int32 SpanTrailingSpace(StringRef text, UInt32 span_class, const std::vector<UInt32>& codes,
                          const std::vector<Int32>& advances);

  std::vector<InlineItem> m_items;
  iLineTextMeasurer& m_measurer;
  LineBuilderSettings m_settings;
  InlineCursor m_cursor;
  UInt32 m_lines = 0;
  bool m_done = false;
  std::vector<LineRange> m_ranges;  // the next line's free ranges
  bool m_force_beside_floats = false;
  std::string m_fill_text;          // the "#" of a filled line
  std::vector<LineRange> m_line_ranges;  // the ranges of the line being built
  std::vector<Int32> m_range_used;       // and their used extents
  // Where the range being filled stands, for the clear rules of signals.
  SignalRangeState m_range_state;
  Int32 m_ranges_left = 0;  // ranges after the one being filled
  bool m_line_cut = false;  // floats cut the line being built
  // The styles of line-height hints met on the line that count as text on
  // it, and the largest spacing extra that hints ask above the line.
  std::vector<const iTextStyle*> m_height_hints;
  Int32 m_hint_extra_above = 0;
  // Added to the ascent of the next piece placed (a hint's correction).
  Int32 m_pending_leading = 0;
  void NoteLineHeightHint(const InlineItem& hint);
  void TakePendingLeading(LinePiece& piece) noexcept {
    piece.leading_adjust = m_pending_leading;
    m_pending_leading = 0;
  }
  TabSettler m_tabs;
  Int32 m_open_tab_piece = -1;  // index of the open tab's piece in the line
  bool m_line_marked = false;   // a zero-width no-break space met on the line
  bool m_tab_on_line = false;   // a tab was placed on the line
  bool m_line_stretched = false;  // a tab widened the line past its end
  bool m_unwrapped = false;       // the line being built does not wrap
  // A word hyphenated in a later piece than where it starts: the piece
  // (item) that holds the break and the character of it after which the
  // hyphen goes; -1 for none.
  Int32 m_pending_hyphen = -1;
  UInt32 m_pending_hyphen_item = 0;
  std::vector<Int32> m_scratch;
  std::vector<Int32> m_gap_units;  // justification gaps per piece of a range
  // The adjustment stack of a builder that only measures (no pagination).
  AdvanceAdjustmentStack m_adjustments;
  RunGlyphRecord m_gap_run;        // a piece's justification gap, as it is taken
  LineRetryRecord m_retry;         // the text of the line's ranges, for its visual layout
  // Explicit embeddings open where the next line starts, and where the
  // line last built ends; whether the content holds embedding controls.
  std::vector<UInt16> m_embeddings;
  std::vector<UInt16> m_line_embeddings;
  bool m_embedding_controls = false;
  RunGlyphRecord m_run;            // the glyphs of the span being fitted
  std::vector<GlyphEntry> m_glyphs;
  // The spaces of the lines built; they live as long as the builder.
  std::vector<std::unique_ptr<FlexibleSpace>> m_spaces;
};

}  // namespace Layout
}  // namespace zel
