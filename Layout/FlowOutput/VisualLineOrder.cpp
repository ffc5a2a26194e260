/*
 * Gathers the elements of a line into records while their text builds up in the paragraph
 * collector, then turns the records into one chain of pieces in display order. Callers start a
 * record, add spans, tabs and other elements in logical order, and call BuildVisualLine once the
 * line is complete. That call runs the bidirectional algorithm on a record's text and appends its
 * pieces before going on to the next record, since the run results live in the shared wrapper. A
 * built chain sets the hold, and the add methods then do nothing until StartLine.
 */
#include "Layout/FlowOutput/VisualLineOrder.h"

#include <algorithm>

#include "Common/UString.h"
#include "Layout/FlowDocument/TextRunSpans.h"
#include "Layout/FlowOutput/LineAndCellHelpers.h"
#include "icu/BidiWrapper.h"

namespace zel {
namespace Layout {

namespace {

// The record's text length without its trailing spaces.
Int32 TrimmedLength(const ParagraphTextEntry& t) {
  // Only U+0020 counts, so a tab or any other space ends the scan: "ab" and two spaces give 2, and
  // a text of spaces alone gives 0.
  Int32 n = static_cast<Int32>(t.text.size());
  while (n > 0 && t.text[static_cast<size_t>(n) - 1] == 0x20) --n;
  return n;
}

// The record's break position k (the byte count before UTF-16 position
// k), clamped into its list.
Int32 Break(const LineRecord& r, Int32 k) {
  const std::vector<UInt32>& breaks = LineBreakPositions(r);
  if (k <= 0) return 0;
  // A position past the end yields the last entry, the full byte count. For "éa" the positions 0,
  // 1, 2 give the bytes 0, 2, 3.
  const size_t i = std::min(static_cast<size_t>(k), breaks.size() - 1);
  return static_cast<Int32>(breaks[i]);
}

// A measure that makes the whole stretch one span.
SpanEntry WholeStretch(StringRef text) { return SpanEntry{0, text.size(), 0, 0}; }

VisualLinePiece Whole(const VisualLineElement& e) { return VisualLinePiece{e.id, e.kind, false, 0, 0, false}; }

VisualLinePiece Piece(const VisualLineElement& e, Int32 byte_start, Int32 byte_length, bool reversed) {
  // The fields are unsigned, so a negative difference, as for a run wholly inside the trailing
  // spaces, becomes 0 instead of a huge length.
  return VisualLinePiece{e.id, e.kind, true, static_cast<UInt32>(std::max(byte_start, 0)),
                         static_cast<UInt32>(std::max(byte_length, 0)), reversed};
}

}  // namespace

// Defined here with the destructor because the header only declares BidiWrapper, and unique_ptr
// needs the complete type to delete it.
VisualLineBuilder::VisualLineBuilder() : m_bidi(std::make_unique<ICU::BidiWrapper>()) {}
VisualLineBuilder::~VisualLineBuilder() = default;

void VisualLineBuilder::SetEmbeddings(const UInt16* units, UInt32 count) { m_bidi->SetEmbeddingStack(units, count); }

void VisualLineBuilder::StartLineRecord(UInt32 number, UInt8 base_level) {
  // A held line takes no new records until the next line starts.
  if (!Layout::StartLineRecord(m_hold, m_records, number, &m_current_element, m_text)) return;
  m_records.back().base_level = base_level;
}

VisualLineElement& VisualLineBuilder::AddRecordElement(UInt32 id, LineElementKind kind, UInt32 text_length) {
  LineRecord& r = m_records.back();
  // Growing a deque at its end leaves earlier elements where they are, so the pointers held by the
  // collector and m_current_element stay valid.
  VisualLineElement& e = r.elements.emplace_back(VisualLineElement{id, kind, text_length});
  m_text.RegisterElement(&e, text_length);
  return e;
}

void VisualLineBuilder::AddLineSpan(UInt32 id, UInt32 text_length, StringRef utf8, UInt32 byte_offset,
                                    const iTextStyle* style) {
  if (m_hold) return;
  if (m_records.empty()) StartLineRecord(0, 0);
  LineRecord& r = m_records.back();
  const auto* current = static_cast<const VisualLineElement*>(m_current_element);
  if (current == nullptr || current->id != id)
    m_current_element = &AddRecordElement(id, LineElementKind::kTextRun, text_length);
  // The stretch goes in as a run of its own, in one span; its record then
  // tells where the stretch begins in the element's text.
  static const std::vector<SpanEntry> kNoParagraphSpans;
  TextRunSpans spans;
  spans.Build(kNoParagraphSpans, 0, utf8, WholeStretch, false);
  CollectedTextRun run;
  // The last element is the one this stretch belongs to, because AddTab and AddElement clear
  // m_current_element.
  run.element = &r.elements.back();
  run.text = utf8;
  run.style = style;
  run.spans = &spans;
  const size_t runs = r.text->runs.size();
  // A right-to-left record marks its paragraphs right to left.
  m_text.AddTextRun(run, true, r.base_level == 1 ? 3 : 0);
  // When the stretch added no run, the last run belongs to an earlier stretch and its offset must
  // stay.
  if (r.text->runs.size() > runs) m_text.Current()->runs.Back().offset = byte_offset;
}

void VisualLineBuilder::AddTab(UInt32 id) {
  if (m_hold) return;
  if (m_records.empty()) StartLineRecord(0, 0);
  AddRecordElement(id, LineElementKind::kTab, 0);
  // Text that follows with the same id must become a new element after the tab, not join the one
  // before it.
  m_current_element = nullptr;
  m_text.AddTab();
}

// Such an element adds no text, so the bidirectional algorithm does not see it; AppendVisualPieces
// places it with the text it follows, or with the run at position 0 when it comes first.
void VisualLineBuilder::AddElement(UInt32 id, LineElementKind kind) {
  if (m_hold) return;
  if (m_records.empty()) StartLineRecord(0, 0);
  AddRecordElement(id, kind, 0);
  m_current_element = nullptr;
}

bool VisualLineBuilder::BuildVisualLine(bool right_to_left, VisualLine& out) {
  out = VisualLine{};
  if (m_hold) return false;
  // A right-to-left line needs its chain even when each record keeps its logical order.
  bool built = right_to_left;
  for (const LineRecord& r : m_records) {
    // The list is indexed by record number, so numbers that are skipped leave entries of 0.
    if (out.empty_records.size() < r.number + size_t{1}) out.empty_records.resize(r.number + size_t{1}, 0);
    out.empty_records[r.number] = r.elements.empty() ? 1 : 0;
    if (r.text->runs.empty()) {
      AppendLogicalPieces(r, out);
      continue;
    }
    std::vector<ICU::BidiParagraph> paragraphs;
    for (const DirectionMark& m : r.text->direction_marks)
      paragraphs.push_back(ICU::BidiParagraph{m.direction, static_cast<Int32>(m.position)});
    const UString text(r.text->text.data(), static_cast<int>(r.text->text.size()));
    m_bidi->CalculateRuns(text, paragraphs, right_to_left);
    if (m_bidi->GetRunCount() == 1 && !m_bidi->GetRun(0).rtl) {
      AppendLogicalPieces(r, out);
    } else {
      AppendVisualPieces(r, right_to_left, out);
      built = true;
    }
  }
  // An empty chain counts as not built, even for a right-to-left line, so the builder does not
  // hold.
  built = built && !out.chain.empty();
  // Records point at the collector's entries and the collector refers to their elements, so both
  // are dropped together.
  m_records.clear();
  m_current_element = nullptr;
  m_text = ParagraphTextCollector();
  m_hold = built;
  if (!built) out = VisualLine{};
  return built;
}

// Takes the runs in visual order, walks the elements each one covers in logical order, and turns
// that list around for a right-to-left run. Expects m_bidi to hold the runs of this very record.
void VisualLineBuilder::AppendVisualPieces(const LineRecord& r, bool rtl, VisualLine& out) {
  const ParagraphTextEntry& t = *r.text;
  const Int32 trimmed = TrimmedLength(t);
  const Int32 count = static_cast<Int32>(r.elements.size());
  const Int32 entries = static_cast<Int32>(t.runs.size());
  Int32 first = -1;
  for (Int32 j = 0; j < m_bidi->GetRunCount(); ++j) {
    const ICU::BidiRun run = m_bidi->GetRun(j);
    const Int32 s = run.start, n = run.length;
    std::vector<VisualLinePiece> list;
    // The last text run that starts at or before s.
    auto after = std::upper_bound(t.runs.begin(), t.runs.end(), s,
                                  [](Int32 v, const TextRunRecord& e) { return v < static_cast<Int32>(e.start); });
    Int32 e_index = static_cast<Int32>(after - t.runs.begin()) - 1;
    if (e_index < 0) e_index = 0;
    const TextRunRecord& at = t.runs[static_cast<size_t>(e_index)];
    // The run at position 0 starts from the first element, to pick up markers or images that stand
    // before any text.
    Int32 i = s == 0 ? 0 : static_cast<Int32>(at.element);
    Int32 o16 = s - static_cast<Int32>(at.start);
    // The run may begin inside a text entry: with s = 5 and an entry starting at 2, o16 is 3, and
    // o8 is 6 if those three units take two bytes each.
    Int32 o8 = Break(r, s) - Break(r, static_cast<Int32>(at.start));
    Int32 consumed = 0;
    bool carry_on = true;
    if (n > 0) {
      while (consumed < n && i < count) {
        const VisualLineElement& e = r.elements[static_cast<size_t>(i)];
        switch (e.kind) {
          case LineElementKind::kTextRun:
            if (e_index < entries && static_cast<Int32>(t.runs[static_cast<size_t>(e_index)].element) == i) {
              const TextRunRecord& E = t.runs[static_cast<size_t>(e_index)];
              const Int32 avail = static_cast<Int32>(E.length) - o16;
              const Int32 take = std::min(avail, n - consumed);
              // With 4 units left in the entry and 3 in the visual run, 3 are taken and carry_on
              // is false: the rest of the entry, and what follows it, belongs to another run.
              carry_on = avail <= n - consumed;
              const Int32 u = s + consumed;
              // Pieces in the trailing spaces of the line are not made.
              if (u < trimmed)
                list.push_back(Piece(e, static_cast<Int32>(E.offset) + o8,
                                     Break(r, std::min(u + take, trimmed)) - Break(r, u), run.rtl));
              consumed += take;
              ++e_index;
              // Only the first entry can be entered partway; later ones are read from their start.
              o16 = o8 = 0;
            } else {
              carry_on = true;  // passed over
            }
            break;
          case LineElementKind::kTab:
            consumed += 1;
            ++e_index;
            list.push_back(Whole(e));
            carry_on = true;
            break;
          case LineElementKind::kLineEnd:
            // Kept out of the list so that reversing the run cannot move it.
            out.line_end = Whole(e);
            carry_on = true;
            break;
          default:
            list.push_back(Whole(e));
            carry_on = true;
            break;
        }
        ++i;
      }
    }
    if (n == 0 || carry_on) {
      // What follows up to the next text: markers, images, line ends.
      for (; i < count; ++i) {
        const VisualLineElement& e = r.elements[static_cast<size_t>(i)];
        if (e.kind == LineElementKind::kTextRun || e.kind == LineElementKind::kTab) break;
        if (e.kind == LineElementKind::kLineEnd) {
          out.line_end = Whole(e);
        } else {
          list.push_back(Whole(e));
        }
      }
    }
    const bool lone_tab =
        n == 1 && s >= 0 && static_cast<size_t>(s) < t.text.size() && t.text[static_cast<size_t>(s)] == 0x09;
    // Only the order of the pieces changes here; the text within a piece is marked by its reversed
    // flag. A lone tab in a right-to-left line is turned around with the markers after it, so tab,
    // image becomes image, tab.
    if (run.rtl || (lone_tab && rtl)) std::reverse(list.begin(), list.end());
    if (first < 0 && !list.empty()) first = static_cast<Int32>(out.chain.size());
    out.chain.insert(out.chain.end(), list.begin(), list.end());
  }
  // Stays -1 when the record put nothing into the chain, for example when its text is all spaces.
  out.record_heads.push_back(first);
}

void VisualLineBuilder::AppendLogicalPieces(const LineRecord& r, VisualLine& out) {
  // A record without elements adds no head, so heads are not indexed by record number.
  if (!r.elements.empty()) out.record_heads.push_back(static_cast<Int32>(out.chain.size()));
  const ParagraphTextEntry& t = *r.text;
  const Int32 trimmed = TrimmedLength(t);
  for (size_t i = 0; i < r.elements.size(); ++i) {
    const VisualLineElement& e = r.elements[i];
    const UInt32 index = static_cast<UInt32>(i);
    // Runs are in element order too: the first of this element.
    auto found = std::lower_bound(t.runs.begin(), t.runs.end(), index,
                                  [](const TextRunRecord& x, UInt32 v) { return x.element < v; });
    if (e.kind == LineElementKind::kTextRun && found != t.runs.end() && found->element == index) {
      const Int32 a = static_cast<Int32>(found->start), b = a + static_cast<Int32>(found->length);
      const Int32 offset = static_cast<Int32>(found->offset);
      // Cut where the run does not cover the whole of its element, and
      // before the line's trailing spaces.
      if (offset != 0 || Break(r, b) - Break(r, a) != static_cast<Int32>(e.text_length) || a >= trimmed ||
          b > trimmed) {
        // A stretch of 6 bytes at offset 4 of a 10-byte element becomes the piece (4, 6). A run
        // wholly in the trailing spaces stays in the chain with length 0, whereas
        // AppendVisualPieces leaves it out.
        out.chain.push_back(Piece(e, offset, Break(r, std::min(b, trimmed)) - Break(r, a), false));
        continue;
      }
    }
    out.chain.push_back(Whole(e));
  }
}

}  // namespace Layout
}  // namespace zel
