// The elements of a finished line put into visual order. While a line is
// built its elements are collected into line records, each with the UTF-16
// text of its text runs and entries that tie stretches of that text to the
// elements. When the line is done, each record's text goes through the
// bidirectional algorithm: text runs are cut into pieces where the visual
// runs change, the pieces of right-to-left runs are reversed, the line's
// trailing spaces are dropped, and everything is chained in one list. A
// record that is a single left-to-right run keeps its logical order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace ICU {
class BidiWrapper;
}
namespace Layout {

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

// A stretch of a record's text drawn from one of its elements.
struct LineTextEntry {
  Int32 start = 0;        // UTF-16 position in the record's text
  Int32 length = 0;       // UTF-16 units
  Int32 element = 0;      // index into the record's elements
  Int32 byte_offset = 0;  // where the stretch begins in the element's own text
};

struct LineRecord {
  UInt32 number = 0;
  std::vector<VisualLineElement> elements;
  std::vector<UInt16> text;
  // Paragraphs for the bidirectional algorithm: base level and start.
  std::vector<std::pair<UInt8, Int32>> segments;
  // Entry k: the byte offset, over the UTF-8 of the record's text, of
  // UTF-16 position k; one entry more than the text has units.
  std::vector<Int32> break_positions{0};
  std::vector<LineTextEntry> entries;
};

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
  // A stretch `utf8` of a text run's text, `byte_offset` bytes into it;
  // the run joins the last record unless it is its last element already.
  // Invalid UTF-8 takes one U+FFFD per undecodable byte.
  void AddLineSpan(UInt32 id, UInt32 text_length, StringRef utf8, UInt32 byte_offset);
  // A tab-like signal: a U+0009 of its own and a new paragraph of level 0.
  void AddTab(UInt32 id);
  // Any other element (a line-end signal, an image, a marker ...).
  void AddElement(UInt32 id, LineElementKind kind);

  // Builds the chain of the records collected since the line started:
  // false (and `out` empty) when every record is plain left-to-right text
  // and the line is not right-to-left. The records are cleared either way;
  // after a chain was built the builder holds until StartLine.
  bool BuildVisualLine(bool right_to_left, VisualLine& out);
  // The next line begins: the hold ends.
  void StartLine() noexcept { m_hold = false; }
  bool Holding() const noexcept { return m_hold; }
  const std::vector<LineRecord>& Records() const noexcept { return m_records; }

 private:
  void AppendVisualPieces(const LineRecord& record, bool rtl, VisualLine& out);
  void AppendLogicalPieces(const LineRecord& record, VisualLine& out);

  std::vector<LineRecord> m_records;
  std::unique_ptr<ICU::BidiWrapper> m_bidi;
  bool m_hold = false;
};

}  // namespace Layout
}  // namespace zel
