// The font provider that answers requests from a FreeType library's face
// caches.
#pragma once

#include <memory>

#include "Common/AlignedBuffer.h"
#include "FontSupport/FaceVariation.h"
#include "FontSupport/FontData.h"
#include "FontSupport/FreeTypeRemap.h"
#include "FontSupport/iFontProvider.h"

namespace zel {
namespace FT {
class FreeTypeLibrary;
}  // namespace FT

namespace FontSupport {

class CachedFontProvider : public iFontProvider {
 public:
  // The library must outlive the provider.
  explicit CachedFontProvider(FT::FreeTypeLibrary* library) noexcept : m_library(library) {}

  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontRequest& request, UInt32 char_size,
                                            UInt32 resolution) override;
  StringRef GetName() const override { return "CachedFontProvider"; }

  // A face on a provider's own font file, through the library's caches;
  // with a variation, the face is set to it (FreeTypeLibrary::GetFace).
  std::shared_ptr<FT::FreeTypeFace> GetFaceForData(const FontData& data, const FontRequest& request,
                                                   UInt32 char_size, UInt32 resolution,
                                                   std::shared_ptr<AlignedBuffer> bytes,
                                                   const FT::RemapRecord* remap,
                                                   const FT::FaceVariation* variation = nullptr);
  // Drops the request's cache entry and its faces of this size.
  void Evict(const FontRequest& request, UInt32 char_size, UInt32 resolution);

  FT::FreeTypeLibrary* GetLibrary() const noexcept { return m_library; }

 private:
  FT::FreeTypeLibrary* m_library;
};

}  // namespace FontSupport
}  // namespace zel
