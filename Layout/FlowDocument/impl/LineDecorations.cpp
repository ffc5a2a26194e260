#include "Layout/FlowDocument/impl/LineDecorations.h"

#include <algorithm>
#include <cmath>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/SectionParts.h"
#include "Layout/FlowDocument/StyleFontRequest.h"
#include "Layout/FlowDocument/TextStyleBase.h"
#include "Layout/FlowDocument/impl/LineGeometry.h"
#include "Layout/FlowDocument/impl/LineHeightInsets.h"
#include "Layout/FlowOutput/RunDecorations.h"

namespace zel {
namespace Layout {

namespace {

Int32 Sat(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, -2147483647 - 1, 2147483647)); }

// Nearest integer, halves to even; NaN gives 0; within 32 bits.
Int32 Round40(double points) noexcept {
  const double v = points * 40.0;
  if (!(v == v)) return 0;
  return static_cast<Int32>(std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0)));
}

}  // namespace

DecorationLook DecorationLookOf(const iTextStyle* style) {
  DecorationLook look;
  if (style == nullptr) return look;
  look.underline = style->GetUnderlineStyle();
  look.strike = style->GetStrikethrough();
  look.double_strike = style->GetDoubleStrikethrough();
  look.underline_color = EffectiveUnderlineColor(*style);
  look.text_color = style->GetColor().argb;
  look.size40 = Round40(style->GetFontSize());
  look.font_size = style->GetFontSize();
  if (!HasVisibleBox(*style)) return look;
  // Of the box, only what has a colour with alpha is drawn.
  if (const UInt32 back = style->GetTextBackgroundColor(); (back >> 24) != 0) look.background = back;
  const iBorder* border = style->GetTextBorder();
  if (border != nullptr && border->GetThickness() > 0 && border->GetColor() > 0xFFFFFFu)
    look.text_border.Assign(*border);
  return look;
}

bool DecorationLook::operator==(const DecorationLook& o) const {
  const SimpleBorder& a = text_border;
  const SimpleBorder& b = o.text_border;
  return underline == o.underline && strike == o.strike && double_strike == o.double_strike &&
         underline_color == o.underline_color && text_color == o.text_color && size40 == o.size40 &&
         font_size == o.font_size && background == o.background && a.Equals(b) && a.GetOffset() == b.GetOffset() &&
         (a.GetGradient() == nullptr) == (b.GetGradient() == nullptr);
}

std::vector<LineDecorationSpan> CollectLineDecorations(const BuiltLine& line, const std::vector<InlineItem>& items,
                                                       bool keep_trailing_space) {
  // One range per decorated piece, keyed by its look; touching ranges of one
  // look draw as one, and a range no longer than twice its style's text
  // border is not drawn.
  std::vector<DecorationLook> looks;
  std::vector<DecorationRange> ranges;
  // The last text of each free range of the line (of the line, when floats
  // do not cut it), whose trailing spaces are given back.
  std::vector<bool> ends_range(line.pieces.size(), false);
  auto mark_last_text = [&](size_t from, size_t to) {
    for (size_t i = std::min(to, line.pieces.size()); i > from; --i)
      if (line.pieces[i - 1].kind == LinePiece::kText) {
        ends_range[i - 1] = true;
        return;
      }
  };
  size_t from = 0;
  for (UInt32 first : line.range_first) {
    if (first <= from) continue;
    mark_last_text(from, first);
    from = first;
  }
  mark_last_text(from, line.pieces.size());
  const iTextStyle* looked_up = nullptr;
  DecorationLook style_look;
  bool have_look = false;
  for (size_t i = 0; i < line.pieces.size(); ++i) {
    const LinePiece& piece = line.pieces[i];
    if (piece.kind == LinePiece::kTab || piece.kind == LinePiece::kBox || piece.item >= items.size()) continue;
    const iTextStyle* style = items[piece.item].style;
    // Neighbouring pieces mostly share their style: its look is read once.
    if (!have_look || style != looked_up) {
      looked_up = style;
      style_look = DecorationLookOf(style);
      have_look = true;
    }
    DecorationLook look = style_look;
    // A separator is a single line through the middle of its space.
    if (piece.kind == LinePiece::kSeparator) {
      look.underline = 0;
      look.double_strike = false;
      look.strike = true;
      look.background = 0;
      look.text_border = SimpleBorder();
    }
    if (!look.Draws()) continue;
    Int32 length = piece.width;
    // The last text of a range gives its trailing spaces back, so the
    // underline stops at the last visible character.
    if (ends_range[i] && !keep_trailing_space) length = std::max(0, length - piece.trailing_space);
    if (length <= 0) continue;
    // What justification adds beside the piece belongs to it: a justified
    // line's underline runs on through the widened spaces.
    Int32 start = piece.x;
    const Int32 gap = std::max(0, piece.gap_after);
    if (gap > 0 && !ends_range[i]) {
      if (piece.gap_before) start = Sat(static_cast<Int64>(start) - gap);
      length = Sat(static_cast<Int64>(length) + gap);
    }
    auto known = std::find(looks.begin(), looks.end(), look);
    if (known == looks.end()) known = looks.insert(looks.end(), look);
    DecorationRange r;
    r.start = start;
    r.length = length;
    r.style = static_cast<Int32>(known - looks.begin());
    const iBorder* border = style != nullptr && piece.kind != LinePiece::kSeparator ? style->GetTextBorder() : nullptr;
    r.border_width = border != nullptr ? std::max(0, border->GetThickness()) : 0;
    ranges.push_back(r);
  }
  // Reordered text gives its pieces in logical order: the line draws them
  // from its start.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const DecorationRange& a, const DecorationRange& b) { return a.start < b.start; });
  std::vector<LineDecorationSpan> spans;
  for (const DecorationRange& r : MergeDecorationRanges(ranges))
    spans.push_back(LineDecorationSpan{r.start, r.length, looks[static_cast<size_t>(r.style)]});
  return spans;
}

void DrawLineDecorations(iContentHandler& closing, iContentHandler& opening, const std::vector<LineDecorationSpan>& spans,
                         Int32 ascent, Int32 descent) {
  // The line box around the baseline, by direction (left, up, right, down).
  const Int32 extent[4] = {0, std::max(0, ascent), 0, std::max(0, descent)};
  for (const LineDecorationSpan& span : spans) {
    const DecorationLook& look = span.look;
    RunDecorationStyle style;
    style.font_size = look.font_size;
    style.underline_kind = look.underline;
    style.underline_color = look.underline_color;
    style.text_color = look.text_color;
    style.strike = look.strike;
    style.double_strike = look.double_strike;
    style.background = look.background;
    style.text_border = look.text_border.GetThickness() > 0 ? &look.text_border : nullptr;
    DrawRunDecorations(kRight, kDown, extent, 0, 0, span.start, span.length, style, closing, opening);
  }
}

std::optional<std::string> LineNumberCounter::NextLine(const LineNumbering* numbering, bool paragraph_skips) {
  if (numbering == nullptr || paragraph_skips) return std::nullopt;
  // Every numbered line counts, whatever mode shows it.
  m_counted = m_counted == 0x7FFFFFFF ? m_counted : m_counted + 1;
  const Int32 mode = numbering->m_mode;
  if (mode != 0 && mode != 2 && mode != 3) return std::nullopt;
  // The record keeps the first number (1 by default); numbers are the
  // count plus the zero-based start index.
  const Int32 start_index = Sat(static_cast<Int64>(numbering->m_start) - 1);
  if (!ShowsLineNumber(m_counted, start_index, numbering->m_value_181)) return std::nullopt;
  const StringRef format = numbering->Format();
  return LineNumberText(format.ToStdString(), static_cast<Int64>(m_counted) + start_index);
}

Int32 LineNumberX(Int32 line_start, Int32 width, Int32 indent) noexcept {
  return Sat(static_cast<Int64>(line_start) - std::max(0, width) - std::max(0, indent));
}

BreakMarkGeometry BreakMarkSize(Int32 label_width, double requested_points) noexcept {
  const Int32 b = std::max(0, label_width);
  const double mark = 4.5 + b * 0.025;
  const double requested = requested_points == requested_points ? std::min(requested_points, 1e6) : 0.0;
  const double d = std::max(requested, mark);
  BreakMarkGeometry g;
  g.side = static_cast<Int32>(std::nearbyint(0.5 * (d - b * 0.025) * 40.0));
  g.width = static_cast<Int32>(std::nearbyint(40.0 * d));
  return g;
}

Int32 ParagraphMarkHeightCorrection(Int32 ascent, Int32 descent, double multiple,
                                    double baseline_offset_points) noexcept {
  if (!(multiple < 1.0) || !(multiple >= 0.0)) return 0;
  // The mark's line under the paragraph's spacing against its single line,
  // both with the baseline shifted by the offset.
  auto height = [&](double factor) {
    LineInsetInputs in;
    in.baseline_offset = baseline_offset_points;
    in.spacing = LineSpacing{1, 0, factor};
    in.ascent = ascent;
    in.descent = descent;
    const LineInsets insets = LineHeightInsets(in);
    return static_cast<Int64>(insets.Before(kDown)) + insets.After(kDown);
  };
  return Sat(height(multiple) - height(1.0));
}

void DrawBreakMarkRules(iDrawingContentHandler& h, const BreakMarkGeometry& mark, Int32 label_width) {
  static const Int32 kDashes[2] = {30, 30};
  const Int32 b = std::max(0, label_width);
  h.SetLineWidth(30);
  h.SetStrokeColor(0xFF000000u);
  h.SetLineStartCap(2);
  h.SetLineEndCap(2);
  h.SetDashPattern(DashPattern{kDashes, 2});
  // Rules 1.5 pt above the baseline, one each side of the label.
  h.MoveRelative(0, -60);
  h.LineRelative(mark.side, 0);
  h.MoveRelative(b, 0);
  h.LineRelative(mark.side, 0);
  h.MoveRelative(-Sat(2 * static_cast<Int64>(mark.side) + b), 60);
  h.SetDashPattern(DashPattern{});
}

}  // namespace Layout
}  // namespace zel
