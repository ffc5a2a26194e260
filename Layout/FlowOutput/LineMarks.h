// What line building and paragraph placement emit besides glyphs: the
// "NonStruct" marker texts around content of a structure-information item,
// the line end with its visible return mark, the visible tab mark, and the
// named transformation around rotated content. Everything goes to content
// handlers in 1/40 pt with y growing downwards.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

// A structure-information item of the flow model.
struct StructureInfoItem {
  Int32 id = 0;
  std::string text;
};

// Answers the item the content belongs to, if any.
class iStructureInfoSource {
 public:
  virtual ~iStructureInfoSource() = default;
  virtual bool GetItem(StructureInfoItem& item) const = 0;
};

// "<<NonStruct::" id ">>" text.
std::string MakeNonStructMarker(const StructureInfoItem& item);
// "<<" prefix "NonStruct::" id ">>", then the text when `with_text`.
std::string MakeFlaggedNonStructMarker(const StructureInfoItem& item, StringRef prefix, bool with_text);

// The structure item a line context has opened and not yet closed.
class PendingNonStruct {
 public:
  // The marker of the pending item; empty without one.
  std::string Current() const;
  // Opens the source's item, when it has one, in `block`.
  void Begin(iContentHandler& block, const iStructureInfoSource& source);
  // Closes the pending item in `block`.
  void End(iContentHandler& block);
  bool IsOpen() const noexcept { return mp_source != nullptr; }

 private:
  const iStructureInfoSource* mp_source = nullptr;
};

// The signals around the text of a link numbered `number`: its start
// opens the structure "<<Link::" number ">>" and sends "{{REF}}" (a target
// starting with "@", an anchor) or "{{URL}}" with the target; its end sends
// "{{REF_END}}" or "{{URL_END}}" with the target and closes the structure.
// Nothing for an empty target.
void WriteLinkStart(StringRef target, UInt32 number, iContentHandler& handler);
void WriteLinkEnd(StringRef target, UInt32 number, iContentHandler& handler);

// The mark unit of a text style, d = size x 0.035 pt; k d in 1/40 pt,
// rounded to the nearest (ties to even).
Int32 MarkLength(double font_size_pt, double k) noexcept;

// "{{NL}}", and with `show_marks` a filled arrow pointing left, its stem on
// the right, drawn from the current point and back.
void EmitLineEnd(iContentHandler& block, double font_size_pt, bool show_marks);
// With `show_marks`, an arrow pointing right centred in `available`
// (1/40 pt), drawn from the current point and back.
void EmitTabMark(iContentHandler& block, double font_size_pt, double available, bool show_marks);

// Content rotated by a paragraph's rotation (signed degrees): a transform
// named "ETR" before the content already placed and its end after it.
struct RotatedContentFrame {
  bool rotated = false;
  double angle = 0;  // radians, within half a turn of zero
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  Int32 extent = 0;  // the block's new extent along the element's axis
};
// `metrics` are the element's four line values (the first two the top and
// the baseline offsets, the third and fourth the extents used for negative
// and positive angles); `extent_sum` the block's extent along the axis.
RotatedContentFrame RotatedFrame(Int8 rotation, const Int32 (&metrics)[4], Int32 extent_sum);
// Sends the frame's transform to `pre` (the block's pre-buffer, placed
// before the content so far) and its end to `block`; nothing without a
// pre-buffer or a rotation. Answers whether it wrapped.
bool WrapRotatedContent(const RotatedContentFrame& frame, iContentHandler* pre, iContentHandler& block);

}  // namespace Layout
}  // namespace zel
