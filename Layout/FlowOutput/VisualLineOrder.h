// The elements of a finished line put into visual order. While a line is
// built its elements are collected into line records, each with the UTF-16
// text of its text runs and entries that tie stretches of that text to the
// elements. When the line is done, each record's text goes through the
// bidirectional algorithm: text runs are cut into pieces where the visual
// runs change, the pieces of right-to-left runs are reversed, the line's
// trailing spaces are dropped, and everything is chained in one list. A
// record that is a single left-to-right run keeps its logical order.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/ParagraphTextCollector.h"

namespace zel {
namespace ICU {
class BidiWrapper;
}
namespace Layout {

class iTextStyle;

enum class LineElementKind : UInt8 {
  kTextRun,
  kTab,      // a tab-like signal: it takes one U+0009 of the record's text
  kLineEnd,  // a line-end signal: held back and linked after the last piece
  kOther,
};

// One collected element: the caller's identifier, its kind and, for a
// text run, the byte length of its UTF-8 text.
struct VisualLineElement {
  UInt32 id = 0;
  LineElementKind kind = LineElementKind::kOther;
  UInt32 text_length = 0;
};

// One record of a line: its elements, the base level of its text and that
// text as the paragraph text collector gathers it (UTF-16 units, the
// running byte count after each, one run per stretch or tab, and the
// direction marks that begin the bidirectional paragraphs).
struct LineRecord {
  LineRecord() = default;
  // A record whose text is a new paragraph of `collector`.
  explicit LineRecord(ParagraphTextCollector& collector) : text(&collector.BeginParagraph()) {}

  UInt32 number = 0;
  UInt8 base_level = 0;
  std::deque<VisualLineElement> elements;  // the collector keeps references to them
  ParagraphTextEntry* text = nullptr;
};

// The record's break positions are those of its text: entry k is the byte
// offset, in the UTF-8 texts of its elements, of UTF-16 position k.
inline std::vector<UInt32>& LineBreakPositions(LineRecord& record) { return record.text->utf8_offsets; }
inline const std::vector<UInt32>& LineBreakPositions(const LineRecord& record) {
  return record.text->utf8_offsets;
}

// One link of the visual chain: an element itself, or a piece cut from a
// text run (bytes of the run's own text, reversed when it belongs to a
// right-to-left run).
struct VisualLinePiece {
  UInt32 id = 0;
  LineElementKind kind = LineElementKind::kOther;
  bool piece = false;
  UInt32 byte_start = 0;
  UInt32 byte_length = 0;
  bool reversed = false;
  bool operator==(const VisualLinePiece&) const = default;
};

struct VisualLine {
  std::vector<VisualLinePiece> chain;
  std::optional<VisualLinePiece> line_end;  // linked after the chain
  // The first piece each record contributed (its position in the chain).
  std::vector<Int32> record_heads;
  // One byte per record number: 1 when the record held no elements.
  std::vector<UInt8> empty_records;
};

class VisualLineBuilder {
 public:
  VisualLineBuilder();
  ~VisualLineBuilder();
  VisualLineBuilder(const VisualLineBuilder&) = delete;
  VisualLineBuilder& operator=(const VisualLineBuilder&) = delete;

  // A new record, its text one paragraph of base level `base_level`; none
  // while the line is held.
  void StartLineRecord(UInt32 number, UInt8 base_level);
  // A stretch `utf8` of a text run's text, `byte_offset` bytes into it,
  // drawn in `style` (whose right-to-left setting gives the stretch's
  // direction); the run joins the last record unless it is its last
  // element already. Invalid UTF-8 takes one U+FFFD per undecodable byte.
  // A new direction begins a new paragraph, and so does text after a tab,
  // at the record's base level when that is right to left.
  void AddLineSpan(UInt32 id, UInt32 text_length, StringRef utf8, UInt32 byte_offset,
                   const iTextStyle* style = nullptr);
  // A tab-like signal: a U+0009 of its own and a new paragraph of level 0.
  void AddTab(UInt32 id);
  // Any other element (a line-end signal, an image, a marker ...).
  void AddElement(UInt32 id, LineElementKind kind);

  // Builds the chain of the records collected since the line started:
  // false (and `out` empty) when every record is plain left-to-right text
  // and the line is not right-to-left. The records are cleared either way;
  // after a chain was built the builder holds until StartLine.
  bool BuildVisualLine(bool right_to_left, VisualLine& out);
  // The explicit embeddings open where the next records' text starts (left
  // open by an earlier line); they carry on from record to record.
  void SetEmbeddings(const UInt16* units, UInt32 count);
  // The next line begins: the hold ends.
  void StartLine() noexcept { m_hold = false; }
  bool Holding() const noexcept { return m_hold; }
  const std::deque<LineRecord>& Records() const noexcept { return m_records; }

 private:
  void AppendVisualPieces(const LineRecord& record, bool rtl, VisualLine& out);
  void AppendLogicalPieces(const LineRecord& record, VisualLine& out);

  // The element a new record entry stands for.
  VisualLineElement& AddRecordElement(UInt32 id, LineElementKind kind, UInt32 text_length);

  std::deque<LineRecord> m_records;  // the collector keeps references into them
  ParagraphTextCollector m_text;  // one entry per record
  // The text run of the last record that the next stretch of the same run
  // joins; none once anything else follows it, and at a new record.
  const void* m_current_element = nullptr;
  std::unique_ptr<ICU::BidiWrapper> m_bidi;
  bool m_hold = false;
};

}  // namespace Layout
}  // namespace zel
