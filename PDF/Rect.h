// The page rectangle: a core rectangle that remembers the array object its
// four values were read from (null when it was made from numbers).
#pragma once

#include "Common/Rect.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class Rect : public Common::Rect {
 public:
  Rect() noexcept = default;
  Rect(double ax1, double ay1, double ax2, double ay2) noexcept : Common::Rect(ax1, ay1, ax2, ay2) {}
  // The zero rectangle, then Attach when `array` is given.
  explicit Rect(SDF::Obj* array);
  Rect(const Rect&) noexcept = default;
  Rect& operator=(const Rect&) noexcept = default;

  static Rect FromCoords(double ax1, double ay1, double ax2, double ay2) noexcept {
    return Rect(ax1, ay1, ax2, ay2);
  }

  // Binds to `array` and reads its first four elements as x1, y1, x2, y2.
  // A null element reads as 0 (soft check); any other element must be a
  // number. The array needs at least four elements.
  void Attach(SDF::Obj* array);
  // Attach when `array` is given; otherwise the values become 0 and the
  // link stays.
  void Update(SDF::Obj* array);

  SDF::Obj* GetLink() const noexcept { return mp_rect; }
  const Common::Rect& Core() const noexcept { return *this; }

 private:
  SDF::Obj* mp_rect = nullptr;
};

}  // namespace PDF
}  // namespace zel
