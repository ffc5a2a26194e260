// QR symbols of texts through the QR encoder: the modules and their count.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

// The side of the symbol in modules with `quiet_zone` modules around it.
// `ecc_level` is 0 low, 1 medium, 2 quartile or 3 high. A text the encoder
// cannot take (too long, an embedded NUL) or a level outside 0 to 3 raises
// LayoutException; a negative quiet zone counts as 0 and a huge one is cut
// so the count stays within 32 bits.
Int32 QRModuleCount(StringRef text, Int32 ecc_level, Int32 quiet_zone);

// The symbol itself, without its quiet zone: `size` modules a side, dark
// ones true, row by row. Raises as QRModuleCount does.
struct QRSymbol {
  Int32 size = 0;
  std::vector<bool> dark;
  bool IsDark(Int32 column, Int32 row) const noexcept {
    return column >= 0 && row >= 0 && column < size && row < size &&
           dark[static_cast<std::size_t>(row) * static_cast<std::size_t>(size) + static_cast<std::size_t>(column)];
  }
};
QRSymbol EncodeQRSymbol(StringRef text, Int32 ecc_level);

class iImage;

// What an image element asks of its QR symbol: the "QRCodeData" text (empty
// for an ordinary image), the "ECCLevel" (2 when absent), the quiet zone
// given under "Borders" (4 when absent), the light and dark colours under
// "Background" and "Foreground" (opaque white and black when absent); a
// value that is no number gives 0.
struct QRRequest {
  StringRef text;
  Int32 ecc_level = 2;
  Int32 quiet_zone = 4;
  UInt32 background = 0xFFFFFFFFu;
  UInt32 foreground = 0xFF000000u;
};
QRRequest QRRequestOfImage(const iImage& image);

}  // namespace Layout
}  // namespace zel
