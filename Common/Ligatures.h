// Ligatures and Arabic presentation forms to the letters they stand for,
// and letter sequences back to the one ligature character.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/UStringRef.h"

namespace zel {

// Which sets DecomposeLigatureOrForm looks in.
inline constexpr Int32 kDecomposeLigatures = 1;
inline constexpr Int32 kDecomposePresentationForms = 2;

// The decomposition of *unit when it is in a selected set (a view of
// constant data), else a view of length 1 on *unit itself.
UStringRef DecomposeLigatureOrForm(const UInt16* unit, Int32 flags) noexcept;

// The lowest ligature character whose decomposition is exactly the `count`
// units, or 0.
UInt16 ComposeLigature(const UInt16* units, UInt32 count) noexcept;

}  // namespace zel
