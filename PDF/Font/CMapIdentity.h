// The two built-in identity CMaps: two-byte codes that are their own CIDs,
// horizontal ("Identity-H") or vertical ("Identity-V"). A high surrogate
// followed by a low surrogate is read as one four-byte code.
#pragma once

#include "PDF/Font/CMap.h"

namespace zel {
namespace PDF {
namespace Fnt {

class CMapIdentity : public CMap {
 public:
  explicit CMapIdentity(bool horizontal) { m_horizontal = horizontal; }

  Int32 ReadCharCode(const Byte* bytes, Int32 length, UInt32& code, Int32& cid) const override;
  Int32 MapToCID(UInt32 code) const override { return static_cast<Int32>(code); }
  bool MapToUnicode(UInt32 code, Unicode* units, Int32 capacity, Int32& count) const override;
  SDF::Obj* GetStream() const override { return nullptr; }
  const char* GetName() const override { return m_horizontal ? "Identity-H" : "Identity-V"; }
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
