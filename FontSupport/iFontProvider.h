// Sources of font faces: the font lookups ask providers for a face that
// answers a request at a character size (26.6 points) and resolution.
#pragma once

#include <memory>

#include "Common/StringRef.h"

namespace zel {
namespace FT {
class FreeTypeFace;
}  // namespace FT

namespace FontSupport {

class FontRequest;

class iFontProvider {
 public:
  // An empty pointer when the provider has no face for the request.
  virtual std::shared_ptr<FT::FreeTypeFace> GetFace(const FontRequest& request, UInt32 char_size,
                                                    UInt32 resolution) = 0;
  virtual ~iFontProvider() = default;
  virtual StringRef GetName() const = 0;
  // A face by a key of the provider's own font index; none by default.
  virtual std::shared_ptr<FT::FreeTypeFace> GetFaceByName(StringRef name, UInt32 char_size,
                                                          UInt32 resolution) {
    return {};
  }
};

// The 64-bit size key of the face caches: the character size in 26.6 points
// in the low half, the resolution in dots per inch in the high half.
inline UInt64 MakeSizeKey(UInt32 char_size, UInt32 resolution) noexcept {
  return UInt64{char_size} | (UInt64{resolution} << 32);
}
inline UInt32 SizeKeySize(UInt64 key) noexcept { return static_cast<UInt32>(key); }
inline UInt32 SizeKeyResolution(UInt64 key) noexcept { return static_cast<UInt32>(key >> 32); }

}  // namespace FontSupport
}  // namespace zel
