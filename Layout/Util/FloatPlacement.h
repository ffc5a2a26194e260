// The anchor rules of a laid-out floating box: whether a float must be
// placed again, and how far its anchor moves to keep it within the content
// rectangle (R, the float filtering buffer's kind-2 rectangle).
#pragma once

#include <algorithm>

#include "Common/BasicTypes.h"
#include "Layout/Util/IntRect.h"

namespace zel {
namespace Layout {

// A float's settings as the anchor rules read them.
struct FloatAnchorSettings {
  UInt32 flags = 0;        // 0x4 no anchor adjustment, 0x400 never adjusted
  Int32 kind = 0;          // float kind of pagination
  Int32 wrap_mode = 0;
  bool special_anchor = false;
  Int32 reserve = 0;       // room kept free at the bottom of R
  UInt8 answer = 0;        // the byte answered when the anchor moves
};

// The placement score below which a float keeps its anchor.
inline constexpr Int32 kMinAnchorScore = 15;

// True when the float lies more than 8 pt across from R, or (kind 4) is
// wider and taller than R while R starts at or after the anchor.
// `already_placed` is the float's presence in the manager's first map.
bool NeedsReplacement(bool already_placed, const FloatAnchorSettings& f, const IntRect& content,
                      Int32 box_width, Int32 box_height, Int32 anchor_x, Int32 anchor_y) noexcept;

// Moves the anchor's y so that the request fits R; answers the float's
// answer byte when it moved, else 0 with the anchor unchanged. `score` is
// pagination's placement score for (kind - 5, request).
template <typename tScore>
UInt8 AdjustAnchor(const FloatAnchorSettings& f, const IntRect& content, const IntRect& request,
                   Int32& anchor_y, tScore score) {
  if ((f.flags & 0x400) != 0) return 0;
  const Int64 g = content.y;
  const Int64 room = Int64{content.height} - std::min(f.reserve, content.height);
  const Int64 bottom = Int64{request.y} + request.height;
  Int64 difference;
  if (room > request.height && request.y >= g) {
    difference = bottom > g + room ? (g + room) - bottom : 0;
  } else {
    difference = g - request.y;
  }
  const Int32 s = score(f.kind - 5, request);
  const bool kind_ok = f.kind == 2 || f.kind == 4 || f.kind == 5 || f.kind == 6;
  const bool straddles = request.y >= g ? false : bottom > g + room;
  if (kind_ok && f.wrap_mode == 7 && !f.special_anchor && s >= kMinAnchorScore && !straddles &&
      (f.flags & 0x4) == 0 && f.answer != 0) {
    const Int64 moved = Int64{anchor_y} + difference;
    anchor_y = static_cast<Int32>(std::clamp<Int64>(moved, -0x7FFFFFFF - 1, 0x7FFFFFFF));
    return f.answer;
  }
  return 0;
}

}  // namespace Layout
}  // namespace zel
