// Helpers of the display-list cache tests: list bytes as the readers see
// them, record encoders for expected bytes, and a private TMPDIR.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "../ReaderTestUtil.h"
#include "PDF/DispCache/DispCache.h"

namespace zel {
namespace PDF {
namespace test {

using Bytes = std::vector<Byte>;

inline void AddFloat(Bytes& b, float f) {
  Byte raw[4];
  std::memcpy(raw, &f, 4);
  b.insert(b.end(), raw, raw + 4);
}
inline void AddDouble(Bytes& b, double d) {
  Byte raw[8];
  std::memcpy(raw, &d, 8);
  b.insert(b.end(), raw, raw + 8);
}
inline void AddRef(Bytes& b, const void* p) {
  const UInt64 v = reinterpret_cast<uintptr_t>(p);
  Byte raw[8];
  std::memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
}
inline Bytes Rec(Byte op, std::initializer_list<float> floats = {}) {
  Bytes b{op};
  for (float f : floats) AddFloat(b, f);
  return b;
}

// The whole list of `content` (the page when null) once its parse ended.
// `failed` (when given) tells that the view ended in "caching failed",
// which otherwise is thrown.
inline Bytes ReadList(DispView* view, bool* failed = nullptr) {
  Bytes out;
  DispView::Position pos;
  if (failed) *failed = false;
  for (;;) {
    const Byte* b = nullptr;
    const Byte* e = nullptr;
    try {
      view->Next(pos, b, e);
    } catch (const CacheException&) {
      if (!failed) throw;
      *failed = true;
      break;
    }
    if (!b) break;
    out.insert(out.end(), b, e);
  }
  return out;
}

// A cache over memory (no folder) with a budget of `limit` bytes.
struct MemCache {
  explicit MemCache(UInt64 limit = 64u << 20) : cache(limit, false) {}
  DispCache cache;
};

}  // namespace test
}  // namespace PDF
}  // namespace zel
