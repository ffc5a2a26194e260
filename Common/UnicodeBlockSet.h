// The Unicode blocks that a text touches, the Windows character set chosen
// from them, and probes of the direction of a text's first letter.
#pragma once

#include <cstddef>

#include "Common/BasicTypes.h"

namespace zel {

class UString;
class UStringRef;

struct UnicodeBlockSet {
  // Windows character-set identifiers that FromText chooses.
  static constexpr Int32 kAnsi = 0;
  static constexpr Int32 kDefault = 1;
  static constexpr Int32 kShiftJIS = 128;
  static constexpr Int32 kHangul = 129;
  static constexpr Int32 kChineseBig5 = 136;
  static constexpr Int32 kGreek = 161;
  static constexpr Int32 kTurkish = 162;
  static constexpr Int32 kVietnamese = 163;
  static constexpr Int32 kHebrew = 177;
  static constexpr Int32 kArabic = 178;
  static constexpr Int32 kBaltic = 186;
  static constexpr Int32 kRussian = 204;
  static constexpr Int32 kThai = 222;
  static constexpr Int32 kEastEurope = 238;

  // Rows of the block table (the Basic Multilingual Plane blocks of
  // Unicode 4.0, in order).
  static constexpr Int32 kBlockCount = 105;

  // Flags the block of every unit (units singly, so a character above
  // U+FFFF marks only surrogate blocks) and chooses the character set.
  // A count of 0 or below is the empty text.
  static UnicodeBlockSet FromText(const UInt16* units, Int32 count) noexcept;
  static UnicodeBlockSet FromText(const UStringRef& text) noexcept;

  // The row of the block table that holds `unit`, or -1 between blocks.
  static Int32 FindBlock(UInt32 unit) noexcept;

  Int32 charset = 0;
  // blocks[i] is 1 when the text has a unit in row i; 105..127 stay 0.
  UInt8 blocks[128] = {};
};

// Whether the first letter of the text that is either right-to-left
// (Hebrew, Arabic and their presentation forms) or Latin is right-to-left,
// respectively Latin. Other code points are passed over; a text with
// neither kind gives false from both. A low surrogate that starts a code
// point throws Uni::UnicodeException.
bool IsRightToLeftText(const UString& text);
bool IsLeftToRightText(const UString& text);
bool IsRightToLeftText(const UInt16* units, size_t count);
bool IsLeftToRightText(const UInt16* units, size_t count);

}  // namespace zel
