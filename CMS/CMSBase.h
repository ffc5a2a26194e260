// The process-wide colour-management engine. CMSBase keeps the built-in
// profiles (gray, XYZ identity, default RGB and default CMYK) and six
// transforms between them, built on first use and shared by every colour
// space; the concrete engine (LittleCMS) makes profiles and transforms.
//
// Colour conversions ask GetColorManagement() for the engine and fall back
// to their own formulas when it, a profile or a transform is missing.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "CMS/ColorProfile.h"
#include "CMS/ColorTransform.h"
#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {
class Filter;
}

namespace CMS {

// Engine kinds for SetColorManagement.
enum EngineKind : Int32 {
  e_little_cms = 0,
  // No engine; nothing tries to create one either.
  e_no_engine = 1,
  // No engine (the state before library initialisation and after termination).
  e_disabled = 2,
};

class CMSBase {
 public:
  CMSBase();
  CMSBase(const CMSBase&) = delete;
  CMSBase& operator=(const CMSBase&) = delete;
  virtual ~CMSBase();

  virtual Int32 GetCMSType() const = 0;
  // The built-in profiles; the engine keeps them (null when unavailable).
  virtual ColorProfile* GetGrayProfile() = 0;
  virtual ColorProfile* GetXYZProfile() = 0;
  virtual ColorProfile* GetDefaultRGBProfile();
  virtual ColorProfile* GetDefaultCMYKProfile();
  // A new profile from ICC bytes read to the end of `filter`, or null.
  virtual std::unique_ptr<ColorProfile> CreateProfile(Filters::Filter& filter, UInt32 chunk_size) = 0;
  // A new perceptual transform between two profiles of this engine, or null.
  virtual std::unique_ptr<ColorTransform> CreateTransform(const ColorProfile& src,
                                                          const ColorProfile& dst) = 0;
  // A transform like CreateTransform's, shared with every earlier caller
  // that asked for one from a profile made from the same data to the same
  // built-in profile; by default a new transform each time.
  virtual std::shared_ptr<ColorTransform> GetSharedTransform(const ColorProfile& src, const ColorProfile& dst);

  // The cached transforms between the built-in profiles, built on first
  // use; the engine keeps them. Null when a profile or the transform could
  // not be made (tried again at the next call).
  virtual ColorTransform* GetRGB2CMYKTransform();
  virtual ColorTransform* GetCMYK2RGBTransform();
  virtual ColorTransform* GetGray2RGBTransform();
  virtual ColorTransform* GetGray2CMYKTransform();
  virtual ColorTransform* GetXYZ2RGBTransform();
  virtual ColorTransform* GetXYZ2CMYKTransform();
  // The same transforms as shared pointers.
  virtual std::shared_ptr<ColorTransform> GetSharedRGB2CMYKTransform();
  virtual std::shared_ptr<ColorTransform> GetSharedCMYK2RGBTransform();
  virtual std::shared_ptr<ColorTransform> GetSharedGray2RGBTransform();
  virtual std::shared_ptr<ColorTransform> GetSharedGray2CMYKTransform();

  // A new Lab identity profile with the given white point (CIE XYZ), or null.
  virtual std::unique_ptr<ColorProfile> CreateLabProfile(double white_x, double white_y, double white_z);

 protected:
  virtual ColorProfile* LoadDefaultCMYKProfile();
  virtual ColorProfile* LoadDefaultRGBProfile();
  // The concrete engine's built-in RGB and CMYK profiles, made fresh.
  virtual std::unique_ptr<ColorProfile> MakeDefaultRGBProfile() = 0;
  virtual std::unique_ptr<ColorProfile> MakeDefaultCMYKProfile() = 0;
  // The gray-to-RGB transform of the cache; by default made from the gray
  // and default RGB profiles (null when either is missing).
  virtual std::unique_ptr<ColorTransform> MakeGray2RGBTransform();
  // Whether `profile` is one of the built-in profiles the engine keeps.
  bool IsBuiltInProfile(const ColorProfile& profile);

  std::unique_ptr<ColorProfile> m_cmyk_profile;
  std::unique_ptr<ColorProfile> m_rgb_profile;
  std::unique_ptr<ColorProfile> m_gray_profile;
  std::unique_ptr<ColorProfile> m_xyz_profile;
  // Guards the profile members; taken after m_transform_mutex when both are.
  std::mutex m_profile_mutex;

 private:
  enum TransformSlot { e_rgb2cmyk, e_cmyk2rgb, e_gray2rgb, e_gray2cmyk, e_xyz2rgb, e_xyz2cmyk, e_slots };
  const std::shared_ptr<ColorTransform>& CachedTransform(TransformSlot slot);
  // The transform of a slot without a lock once it exists (colour
  // conversions ask for it per colour).
  ColorTransform* CachedTransformPtr(TransformSlot slot);

  std::shared_ptr<ColorTransform> m_transforms[e_slots];
  // Each slot's transform once made; a slot is set once and keeps its
  // transform for the engine's life.
  std::atomic<ColorTransform*> m_ready[e_slots] = {};
  std::mutex m_transform_mutex;
};

// Brings the engine in line with the engine kind: replaces an engine of
// another kind and creates a Little CMS engine for kind 0; its profiles and
// transforms are made on first use. The caller holds the global recursive
// mutex.
void InitColorManagement();
// Stores the kind and runs InitColorManagement under the global mutex.
void SetColorManagement(Int32 kind);
Int32 GetColorManagementKind() noexcept;
// The engine, or null. Creates it when the kind asks for one.
CMSBase* GetColorManagement();
// Deletes the engine and sets the kind to e_disabled (library termination).
void TerminateColorManagement();
// A number that changes whenever the engine is replaced or removed, so that
// conversions kept under one engine are known to be another's.
UInt32 ColorManagementGeneration() noexcept;

// The engine's cached device transforms, or null without an engine.
ColorTransform* GetRGB2CMYKTransform();
ColorTransform* GetCMYK2RGBTransform();
ColorTransform* GetGray2RGBTransform();

}  // namespace CMS
}  // namespace zel
