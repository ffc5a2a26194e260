// Laid-out text runs and paragraphs. A paragraph places its inline content
// (text runs and the signals between them) line by line through the line
// builder, and its other children (boxes, fields, references) in series
// between those lines; what does not fit continues in the next area from
// the exact byte where the last placed line ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/TextRunSpans.h"
#include "Layout/FlowDocument/impl/Hyphenation.h"
#include "Layout/FlowDocument/impl/LineBuilder.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowOutput/LineMarks.h"

namespace zel {
namespace Layout {

class ContentBufferSink;

class MutableTextRun final : public LaidOutElement {
 public:
  MutableTextRun(ObjectPool* pool, PaginationContext* context, iMutableElement* previous, const LaidOutRequest& request);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableTextRun; }
  bool IsTextContent() const override { return true; }
  const iTextStyle* TextStyle() const override { return m_style; }
  // Outside a paragraph a run takes no room of its own.
  void Place(PlacementRecord& record) override { ReportPlacedWhole(record); }
  LaidOutElement* Clone() override;

  StringRef Text() const noexcept { return m_text; }
  const iParagraphStyle* ParagraphStyle() const noexcept { return m_paragraph_style; }
  StringRef LinkTarget() const noexcept { return StringRef(m_link.data(), static_cast<UInt32>(m_link.size())); }
  UInt32 ExtraFlags() const noexcept { return m_extra_flags; }
  // The texts of the template tag the run stands for, joined by "," (set
  // when a template node is laid out as the run); kept by copies.
  void SetTemplateText(std::string text) { m_template_text = std::move(text); }
  const std::string& TemplateText() const noexcept { return m_template_text; }
  // The run's spans (offsets from the start of its text), the units of line
  // breaking: cut from the spans of the whole source text, which every
  // laid-out piece and copy of it shares and which are classified once.
  // The line builder keeps the list's current span and per-line
  // accumulators.
  TextRunSpans& Spans(bool hyphens_are_letters, bool cjk_punctuation);

 private:
  MutableTextRun(ObjectPool* pool, PaginationContext* context, const MutableTextRun& other);
  struct SharedSpans {
    std::vector<SpanEntry> spans;
    bool hyphens_are_letters = false;
    bool cjk_punctuation = true;
  };

  std::shared_ptr<const std::string> m_buffer;
  StringRef m_text;
  const iTextStyle* m_style;
  const iParagraphStyle* m_paragraph_style;
  std::string m_link;
  UInt32 m_extra_flags;
  std::string m_template_text;
  std::shared_ptr<const SharedSpans> m_shared_spans;
  TextRunSpans m_spans;
  bool m_spans_built = false;
};

// One line as placed: where it went and the text of its pieces, for the
// content output and for inspection.
struct PlacedLine {
  Int32 x = 0, y = 0, width = 0, height = 0, ascent = 0;
  BuiltLine line;
  std::vector<std::string> texts;  // per piece; tabs and hyphens included ("\t", "-")
  std::string Text() const;
  // What the line draws besides its pieces, recorded in the pieces'
  // coordinates (x from the paragraph extent's start, that is x - line
  // start here; y 0 on the baseline): decoration lines and break-mark
  // rules (null: nothing).
  std::shared_ptr<const ContentBufferSink> overlay;
  // What the line draws under its pieces, in the same coordinates: text
  // backgrounds (null: nothing).
  std::shared_ptr<const ContentBufferSink> underlay;
  // Texts set beside the pieces (the line number, a break-mark label), x in
  // the pieces' coordinates, on the line's baseline.
  struct Label {
    Int32 x = 0;
    std::string text;
    const iTextStyle* style = nullptr;
  };
  std::vector<Label> labels;
};

// The structure item a paragraph's tag signal opened.
struct ParagraphStructureItem final : iStructureInfoSource {
  StructureInfoItem item;
  bool GetItem(StructureInfoItem& out) const override {
    out = item;
    return true;
  }
};

class MutableParagraph final : public LaidOutElement {
 public:
  MutableParagraph(ObjectPool* pool, PaginationContext* context, iMutableElement* previous,
                   const iContentElement* source, iMutableElement* first_child);
  TypeMaskBits TypeMask() const override { return TypeMask::kMutableParagraph; }
  void Place(PlacementRecord& record) override;
  LaidOutElement* Clone() override;
  void KeepChildrenAlive() override { KeepChainAlive(m_current); }

  // The lines of the last placement, and all lines committed so far.
  const std::vector<PlacedLine>& LastLines() const noexcept { return m_last_lines; }
  UInt32 LinesCommitted() const noexcept { return m_lines_committed; }
  // The next placement places at most `lines` lines (0 or less: no
  // limit); the limit lasts that placement only.
  void SetLineLimit(Int32 lines) noexcept { m_line_limit = lines; }
  // The space before the paragraph's first line in an area (`record`):
  // the room for its top border plus its space before, which the previous
  // paragraph's space after may raise, or which is dropped at the top of a
  // page, by the document's mode. `out`, when given, receives the part of
  // the previous paragraph's space after the answer accounts for.
  // `font_size`: the largest font size of the first line, in points.
  Int32 SpaceBefore(const PlacementRecord& record, double font_size, Int32* out = nullptr) const;
  // The previous paragraph's space after as the spacing rule sees it: for
  // the height of that paragraph style's own line box (0 without one).
  Int32 PreviousSpaceAfter() const;
  // What paragraphs measure text with until the context carries faces:
  // widths from the font size alone (stateless, so shared by all threads).
  static iLineTextMeasurer& DefaultMeasurer() noexcept;

 private:
  const iParagraphStyle* Style() const;
  // Places the paragraph in its structure markers.
  void PlaceInStructure(PlacementRecord& record);
  // Places the lines of this pass inside the paragraph's border;
  // `Place` wraps that in the paragraph's structure markers.
  void PlaceFramed(PlacementRecord& record);
  // Places the lines (and children) of this pass; `Place` frames them.
  void PlaceLines(PlacementRecord& record);
  // The room a box without a size of its own keeps above its content when
  // it opens the paragraph.
  Int32 LeadingInsetFor(const PlacementRecord& record, const iParagraphStyle* style) const;
  LineBuilderSettings Settings(PaginationContext& context, bool first_line) const;
  // The decorations, line number and break mark of a committed line.
  // `section_break`: the break kind of the section the line ends, 0 none.
  void AddLineExtras(PlacedLine& placed, const std::vector<InlineItem>& items, iLineTextMeasurer& measurer,
                     Int32 section_break = 0);
  // Cuts the next line into the free ranges beside the floats of the page,
  // moving it below them when none is left; false when that moves it past
  // the area. `ranges` receives the ranges given to the builder (empty for
  // a full line).
  // With `clear_all` the line goes below every float beside its band.
  bool PlaceBesideFloats(LineBuilder& builder, PlacementRecord& record, Int32 band, std::vector<LineRange>& ranges,
                         bool clear_all = false);
  // The free ranges of a band of `band` units from `top` (relative to the
  // record) beside the page's floats; empty when no float touches the
  // band. `lowest` receives the lowest bottom of the floats in the band.
  std::vector<LineRange> RangesInBand(const PlacementRecord& record, Int64 top, Int32 band, const LineRange& full,
                                      Int64& lowest, bool& touched);

  // On a character grid the end indent may grow so that the usable width
  // is a whole number of grid pitches.
  void AdjustEndIndentToGrid(PaginationContext& context, LineBuilderSettings& settings) const;
  // The paragraph goes on where the builder stands: in the element of the
  // run at its cursor, or with `after` once the run is used up.
  void ResumeAt(const LineBuilder& builder, const std::vector<iMutableElement*>& elements, iMutableElement* after);

  // Whether images and fixed-size boxes are pieces of the lines (the
  // paragraph holds text beside them), decided on first use.
  bool BoxesInline();

  iMutableElement* m_current = nullptr;  // the first element not placed whole
  UInt32 m_offset = 0;                   // bytes of m_current's text already placed
  UInt32 m_lines_committed = 0;
  // The explicit bidirectional embeddings left open by the last committed line.
  std::vector<UInt16> m_embeddings;
  Int32 m_line_limit = -1;
  bool m_started = false;
  bool m_space_after_done = false;
  // The first line's space before was given in an area that took content.
  bool m_space_before_done = false;
  // Carried from the element before the paragraph when it is made: that
  // paragraph's style (null when the element before is no paragraph), and
  // whether any element stands before it that is more than a marker.
  const iParagraphStyle* m_previous_style = nullptr;
  bool m_after_content = false;
  // The element before it is a laid-out element of another kind (an empty
  // last paragraph after a table may then go without its mark).
  bool m_after_other_kind = false;
  // The paragraph's own break before moved it to a new page: it asks to
  // keep its space before there.
  bool m_keeps_space_before = false;
  // The largest font size of the first line's text (0 until it is laid out).
  double m_first_line_size = 0;
  Int8 m_boxes_inline = -1;
  // The structure a tag signal opened, pending until a closing tag or the
  // paragraph's end.
  ParagraphStructureItem m_tag;
  PendingNonStruct m_pending;
  std::vector<PlacedLine> m_last_lines;
};

}  // namespace Layout
}  // namespace zel
