#include "converter/FontTextRecord.h"

#include "Common/Exception.h"

namespace zel {
namespace dravik {

CodeText& FontTextRecord::Add(UInt32 code) {
  ZEL_VERIFY(Find(code) == nullptr, "Code already in the font's table.");
  CodeText& entry = m_codes.emplace_back();
  if (code < kByteCodes)
    m_byte_codes[code] = &entry;
  else
    m_wide_codes.emplace(code, &entry);
  return entry;
}

void FontTextRecord::ClearCodes() noexcept {
  m_byte_codes.fill(nullptr);
  m_wide_codes.clear();
  m_codes.clear();
}

}  // namespace dravik
}  // namespace zel
