// The colour-management engine over Little CMS 2. Its built-in profiles:
// gray with gamma 2.2 and a D50 white, the XYZ identity, sRGB for default
// RGB, and a CMYK output profile read from "DefaultCMYK.icc" on the
// resource search path or else from the profile chosen at build time.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CMS/CMSBase.h"

namespace zel {
namespace CMS {

class LittleCMS : public CMSBase {
 public:
  // Largest ICC profile accepted, so that a bad stream cannot exhaust memory.
  static constexpr UInt32 kMaxProfileBytes = 64u << 20;

  // Routes Little CMS errors to the soft-check hook.
  LittleCMS();
  ~LittleCMS() override;

  Int32 GetCMSType() const override { return e_little_cms; }
  ColorProfile* GetGrayProfile() override;
  ColorProfile* GetXYZProfile() override;
  std::unique_ptr<ColorProfile> CreateProfile(Filters::Filter& filter, UInt32 chunk_size) override;
  std::unique_ptr<ColorTransform> CreateTransform(const ColorProfile& src, const ColorProfile& dst) override;
  std::unique_ptr<ColorProfile> CreateLabProfile(double white_x, double white_y, double white_z) override;
  // Transforms to a built-in profile from profiles with a content key are
  // made once per key and destination and kept for the engine's life
  // (failures are not kept: each caller tries again).
  std::shared_ptr<ColorTransform> GetSharedTransform(const ColorProfile& src, const ColorProfile& dst) override;

  // Profiles of more ICC bytes than this keep no content key: their
  // transforms are not shared.
  static constexpr UInt32 kMaxSharedProfileBytes = 4u << 20;
  // At most this many shared transforms, with keys of at most this many
  // bytes in all, are kept; later ones are made anew for each caller.
  static constexpr std::size_t kMaxSharedTransforms = 64;
  static constexpr std::size_t kMaxSharedKeyBytes = 8u << 20;

  // A new profile from ICC bytes, or null.
  std::unique_ptr<ColorProfile> CreateProfileFromMemory(const void* data, UInt32 size);
  // The file the default CMYK profile is read from (empty when none is found).
  static std::string FindDefaultCMYKProfilePath();

 protected:
  std::unique_ptr<ColorProfile> MakeDefaultRGBProfile() override;
  std::unique_ptr<ColorProfile> MakeDefaultCMYKProfile() override;
  // Both profiles are built in, so the transform's results for the 256
  // gray bytes are known when the program is built: a table of them.
  std::unique_ptr<ColorTransform> MakeGray2RGBTransform() override;

 private:
  // Reads `filter` to its end in reads of at least max(chunk_size, 128)
  // bytes; false past kMaxProfileBytes.
  static bool ReadProfileBytes(Filters::Filter& filter, UInt32 chunk_size, std::vector<Byte>& bytes);

  std::mutex m_shared_mutex;
  std::map<std::pair<std::string, const ColorProfile*>, std::shared_ptr<ColorTransform>> m_shared;
  std::size_t m_shared_key_bytes = 0;
};

}  // namespace CMS
}  // namespace zel
