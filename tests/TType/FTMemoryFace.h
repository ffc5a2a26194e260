// A FreeType library and face over font bytes, owned for one test; error()
// says whether FreeType took the font.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tests/TType/TTypeTestSupport.h"

namespace zel::test {

class FTMemoryFace {
 public:
  explicit FTMemoryFace(const Bytes& bytes) {
    FT_Init_FreeType(&m_lib);
    m_error = FT_New_Memory_Face(m_lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &m_face);
  }
  FTMemoryFace(const FTMemoryFace&) = delete;
  FTMemoryFace& operator=(const FTMemoryFace&) = delete;
  ~FTMemoryFace() {
    if (m_face) FT_Done_Face(m_face);
    FT_Done_FreeType(m_lib);
  }
  FT_Face operator->() const { return m_face; }
  FT_Face get() const { return m_face; }
  FT_Error error() const { return m_error; }

 private:
  FT_Library m_lib = nullptr;
  FT_Face m_face = nullptr;
  FT_Error m_error = 0;
};

}  // namespace zel::test
