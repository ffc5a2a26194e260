// Small pieces of the writer of flow documents into PDF content: bounding
// boxes passed to a handler, the packing of run records, serial counters
// and the bookkeeping of structure tags.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/Util/IntRect.h"
#include "Layout/Util/SerialCounter.h"

namespace zel {
namespace Layout {

// Passes the rectangle and the flag 1 to the handler's OnBoundingBox.
void ReportBoundingBox(const IntRect& rect, iBasicContentHandler& handler);

// The box of a comment's marked text: the marker "{{comment_bb}}" with the
// comment's number, then the rectangle with the kind 16.
void WriteCommentBox(Int32 number, const IntRect& rect, iBasicContentHandler& handler);

// A clip box as the handler's rectangle (kind 0): (-x, -y) and the far
// corner's distances |x + width| and |y + height|.
void ClipToRect(const IntRect& box, iBasicContentHandler& handler);

// The pen of drawn marks: opaque black, round caps and joins, and a line
// width of 0.035 of the style's measure for `value` (its font size times
// the value), in points rounded to layout units. Answers that width in
// points.
double SetMarkerPen(double font_size_pt, double value, iDrawingContentHandler& out);

struct QRSymbol;

// Draws a QR symbol `width_pt` points square from the current point: the
// whole square filled in `light`, then, inside `quiet_zone` modules of
// margin, one rectangle per dark module filled in `dark`; the fill colour
// ends as 0. `orientation` turns the symbol by that many quarter turns
// (0 to 3; others count as 0). The current point ends moved by the margin.
void DrawQRCode(const QRSymbol& symbol, UInt32 light, UInt32 dark, Int32 orientation, Int32 quiet_zone,
                double width_pt, iDrawingContentHandler& out);


// A run record: its rectangle, a leading value and its texts (at least two:
// a first and a last).
struct RunRecord {
  Int32 rect[4] = {0, 0, 0, 0};
  Int32 leading = 0;
  std::vector<StringRef> texts;
};

// The packed form: the rectangle, the leading value, the byte lengths of the
// first and the last text, the count of texts minus 2, then the texts
// between the first and the last as (pointer, length) pairs.
struct PackedRunRecord {
  Int32 rect[4] = {0, 0, 0, 0};
  Int32 leading = 0;
  UInt32 first_length = 0;
  UInt32 last_length = 0;
  Int32 inner_count = 0;
  std::vector<StringRef> inner;
};
void PackRunRecord(const RunRecord& record, PackedRunRecord& target);

// Structure tags as the PDF writer meets them: uses are counted by name; a
// begin tag finds (or makes) the structure element of the current path, an
// end tag the element it closes, else the last open one.
class StructureTagTracker {
 public:
  static constexpr UInt32 kBegin = 0x1;
  static constexpr UInt32 kEnd = 0x2;

  struct Element {
    std::string path;
    std::string tag;
    bool open = false;
  };

  // Answers the element the tag begins or ends (null for an empty tag or
  // an end without an open element).
  Element* Track(StringRef tag, UInt32 bits, StringRef current_path);
  UInt32 UseCount(StringRef tag) const;

 private:
  std::map<std::string, UInt32> m_counts;
  std::map<std::string, Element> m_elements;  // by path
  std::vector<Element*> m_open;
};

// Whether a stored state value of the writer differs from a given one.
template <typename tState>
constexpr bool StateDiffers(tState stored, tState given) noexcept {
  return stored != given;
}
// Bits 1 and 2 of a record's flags word.
constexpr bool FlagBit1(UInt32 flags) noexcept { return (flags & 0x2u) != 0; }
constexpr bool FlagBit2(UInt32 flags) noexcept { return (flags & 0x4u) != 0; }

// Removes the last item of a stack (nothing when empty).
template <typename tStack>
void PopStackItem(tStack& stack) {
  if (!stack.empty()) stack.pop_back();
}

// Owned records cleared from the last to the first: the count shrinks by
// one, the record goes and its slot is nulled, record by record.
template <typename tRecord>
void ClearOwnedRecords(tRecord** records, UInt32& count) noexcept {
  while (count > 0) {
    --count;
    delete records[count];
    records[count] = nullptr;
  }
}
template <typename tRecord>
void ClearOwnedRecords(std::vector<tRecord*>& records) {
  UInt32 count = static_cast<UInt32>(records.size());
  ClearOwnedRecords(records.data(), count);
  records.clear();
}

// A chain of laid-out elements being built: the element waiting for its
// successor and the elements already finished.
struct PendingChain {
  iMutableElement* pending = nullptr;
  std::vector<iMutableElement*> finished;
};
// Links `element` on: to `other` when given (which becomes pending); to
// nothing when no element is pending; else the pending element is
// finished, detached from its predecessor and becomes `element`'s sibling.
void AppendPendingElement(PendingChain& chain, iMutableElement* element, iMutableElement* other);

}  // namespace Layout
}  // namespace zel
