// A colour profile over a Little CMS profile handle, which it owns.
#pragma once

#include <string>

#include "CMS/ColorProfile.h"

namespace zel {
namespace CMS {

class LCMSColorProfile : public ColorProfile {
 public:
  // Takes ownership of a Little CMS profile handle (cmsHPROFILE).
  explicit LCMSColorProfile(void* handle) noexcept : m_handle(handle) {}
  ~LCMSColorProfile() override;

  bool IsValid() const override { return true; }
  Int32 GetNumComps() const override;
  void GetVersion(Int32& major, Int32& minor) const override;
  Int32 GetDeviceClass() const override;
  Int32 GetColorModel() const override;

  void* GetHandle() const noexcept { return m_handle; }
  // The Little CMS pixel format of 8-bit interleaved samples of the
  // profile's data colour space.
  UInt32 GetPixelFormat() const;

  // What the profile was made from (its ICC bytes, or the parameters of a
  // built profile), so that profiles made alike can share their
  // transforms; empty when unknown.
  const std::string& GetContentKey() const noexcept { return m_content_key; }
  void SetContentKey(std::string key) { m_content_key = std::move(key); }

 private:
  void* m_handle;
  std::string m_content_key;
};

// The Little CMS pixel type of an ICC colour-space signature, or -1.
Int32 ToLCMSColorSpace(UInt32 signature) noexcept;

}  // namespace CMS
}  // namespace zel
