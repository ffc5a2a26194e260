#include "FontSupport/CachedFontProvider.h"

#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"

namespace zel::FontSupport {

std::shared_ptr<FT::FreeTypeFace> CachedFontProvider::GetFace(const FontRequest& request,
                                                              UInt32 char_size,
                                                              UInt32 resolution) {
  return m_library->GetFace(request, MakeSizeKey(char_size, resolution));
}

std::shared_ptr<FT::FreeTypeFace> CachedFontProvider::GetFaceForData(
    const FontData& data, const FontRequest& request, UInt32 char_size, UInt32 resolution,
    std::shared_ptr<AlignedBuffer> bytes, const FT::RemapRecord* remap, const FT::FaceVariation* variation) {
  const FontData copy(data);
  return m_library->GetFace(copy, request, MakeSizeKey(char_size, resolution), std::move(bytes),
                            remap, variation);
}

void CachedFontProvider::Evict(const FontRequest& request, UInt32 char_size, UInt32 resolution) {
  m_library->ForgetFaces(request, MakeSizeKey(char_size, resolution));
}

}  // namespace zel::FontSupport
