/*
 * Owns the one colour engine and builds its profiles and transforms on demand. A conversion gets
 * the published engine from GetColorManagement, which takes the global mutex only when an engine
 * may have to be made. The engine then answers from a ready slot without a lock, or builds the
 * transform under m_transform_mutex and fetches its profiles under m_profile_mutex. Engine
 * pointers handed out are raw, so they must not be used after the engine is replaced or
 * terminated.
 */
#include "CMS/CMSBase.h"

#include <atomic>

#include <boost/thread/recursive_mutex.hpp>

#include "CMS/LittleCMS.h"
#include "Common/GlobalMutex.h"

namespace zel {
namespace CMS {

namespace {

// The owner of the engine and a lock-free view of it; both change only
// under the global recursive mutex.
std::unique_ptr<CMSBase> g_owner;
std::atomic<CMSBase*> g_engine{nullptr};
std::atomic<Int32> g_kind{e_disabled};
// Counts the changes of g_engine.
std::atomic<UInt32> g_generation{0};

// The pointer is stored before the count rises, so a thread that reads the new generation cannot
// still load the old pointer.
void PublishEngine(CMSBase* engine) {
  g_engine.store(engine);
  g_generation.fetch_add(1);
}

}  // namespace

CMSBase::CMSBase() = default;
CMSBase::~CMSBase() = default;

ColorProfile* CMSBase::GetDefaultRGBProfile() { return LoadDefaultRGBProfile(); }
ColorProfile* CMSBase::GetDefaultCMYKProfile() { return LoadDefaultCMYKProfile(); }

ColorProfile* CMSBase::LoadDefaultRGBProfile() {
  // Test and build share one lock, so two threads cannot both make the profile. The mutex is not
  // recursive: MakeDefaultRGBProfile must not lock it again. A null result is tried again at the
  // next call.
  std::lock_guard<std::mutex> lock(m_profile_mutex);
  if (!m_rgb_profile) m_rgb_profile = MakeDefaultRGBProfile();
  return m_rgb_profile.get();
}

ColorProfile* CMSBase::LoadDefaultCMYKProfile() {
  std::lock_guard<std::mutex> lock(m_profile_mutex);
  if (!m_cmyk_profile) m_cmyk_profile = MakeDefaultCMYKProfile();
  return m_cmyk_profile.get();
}

std::unique_ptr<ColorProfile> CMSBase::CreateLabProfile(double, double, double) { return nullptr; }

std::shared_ptr<ColorTransform> CMSBase::GetSharedTransform(const ColorProfile& src, const ColorProfile& dst) {
  return std::shared_ptr<ColorTransform>(CreateTransform(src, dst));
}

// Compares addresses, not contents: a separate profile made from the same bytes does not count as
// built in.
bool CMSBase::IsBuiltInProfile(const ColorProfile& profile) {
  std::lock_guard<std::mutex> lock(m_profile_mutex);
  const ColorProfile* p = &profile;
  return p == m_cmyk_profile.get() || p == m_rgb_profile.get() || p == m_gray_profile.get() ||
         p == m_xyz_profile.get();
}

const std::shared_ptr<ColorTransform>& CMSBase::CachedTransform(TransformSlot slot) {
  // Held while the transform is built, so each slot is filled once; the profile getters take
  // m_profile_mutex inside it, never the other way round.
  std::lock_guard<std::mutex> lock(m_transform_mutex);
  std::shared_ptr<ColorTransform>& entry = m_transforms[slot];
  if (entry) return entry;
  // Gray to RGB goes through a virtual hook before any profile is fetched, so an engine can supply
  // it without loading profiles.
  if (slot == e_gray2rgb) {
    entry = std::shared_ptr<ColorTransform>(MakeGray2RGBTransform());
    return entry;
  }
  ColorProfile* src = nullptr;
  ColorProfile* dst = nullptr;
  switch (slot) {
    case e_rgb2cmyk:
      src = GetDefaultRGBProfile();
      dst = GetDefaultCMYKProfile();
      break;
    case e_cmyk2rgb:
      src = GetDefaultCMYKProfile();
      dst = GetDefaultRGBProfile();
      break;
    case e_gray2cmyk:
      src = GetGrayProfile();
      dst = GetDefaultCMYKProfile();
      break;
    case e_xyz2rgb:
      src = GetXYZProfile();
      dst = GetDefaultRGBProfile();
      break;
    case e_xyz2cmyk:
      src = GetXYZProfile();
      dst = GetDefaultCMYKProfile();
      break;
    case e_gray2rgb:
    case e_slots:
      break;
  }
  // A missing profile or transform leaves the slot empty for a later retry.
  if (src && dst) entry = std::shared_ptr<ColorTransform>(CreateTransform(*src, *dst));
  return entry;
}

ColorTransform* CMSBase::CachedTransformPtr(TransformSlot slot) {
  // The acquire load pairs with the release store below: a thread that sees the pointer also sees
  // the finished transform.
  if (ColorTransform* ready = m_ready[slot].load(std::memory_order_acquire)) return ready;
  ColorTransform* made = CachedTransform(slot).get();
  // Null is not published, so a failed build goes back through the locked path next time. The raw
  // pointer stays valid because m_transforms keeps its owner.
  if (made) m_ready[slot].store(made, std::memory_order_release);
  return made;
}

std::unique_ptr<ColorTransform> CMSBase::MakeGray2RGBTransform() {
  ColorProfile* src = GetGrayProfile();
  ColorProfile* dst = GetDefaultRGBProfile();
  if (!src || !dst) return nullptr;
  return CreateTransform(*src, *dst);
}

ColorTransform* CMSBase::GetRGB2CMYKTransform() { return CachedTransformPtr(e_rgb2cmyk); }
ColorTransform* CMSBase::GetCMYK2RGBTransform() { return CachedTransformPtr(e_cmyk2rgb); }
ColorTransform* CMSBase::GetGray2RGBTransform() { return CachedTransformPtr(e_gray2rgb); }
ColorTransform* CMSBase::GetGray2CMYKTransform() { return CachedTransformPtr(e_gray2cmyk); }
ColorTransform* CMSBase::GetXYZ2RGBTransform() { return CachedTransformPtr(e_xyz2rgb); }
ColorTransform* CMSBase::GetXYZ2CMYKTransform() { return CachedTransformPtr(e_xyz2cmyk); }

std::shared_ptr<ColorTransform> CMSBase::GetSharedRGB2CMYKTransform() { return CachedTransform(e_rgb2cmyk); }
std::shared_ptr<ColorTransform> CMSBase::GetSharedCMYK2RGBTransform() { return CachedTransform(e_cmyk2rgb); }
std::shared_ptr<ColorTransform> CMSBase::GetSharedGray2RGBTransform() { return CachedTransform(e_gray2rgb); }
std::shared_ptr<ColorTransform> CMSBase::GetSharedGray2CMYKTransform() { return CachedTransform(e_gray2cmyk); }

void InitColorManagement() {
  CMSBase* engine = g_engine.load();
  const Int32 kind = g_kind.load();
  if (engine) {
    // An engine of the right kind is kept, along with its cached transforms and the generation.
    if (engine->GetCMSType() == kind) return;
    // Withdrawn before it is destroyed, so that no new lock-free reader picks up an engine being
    // deleted.
    PublishEngine(nullptr);
    g_owner.reset();
  }
  if (kind != e_little_cms) return;
  // The profiles and the device transforms are built on first use (under
  // the engine's own locks): building the CMYK transforms costs far more
  // than converting a typical page, and most documents never need them.
  g_owner = std::make_unique<LittleCMS>();
  // Published only once constructed, since readers use the pointer without the mutex.
  PublishEngine(g_owner.get());
}

void SetColorManagement(Int32 kind) {
  Common::GlobalLock lock;
  g_kind.store(kind);
  InitColorManagement();
}

Int32 GetColorManagementKind() noexcept { return g_kind.load(); }

CMSBase* GetColorManagement() {
  CMSBase* engine = g_engine.load();
  if (engine) return engine;
  // Only kind 0 makes an engine; the others must not retry on every call.
  if (g_kind.load() != e_little_cms) return nullptr;
  Common::GlobalLock lock;
  // Tests again under the lock: a thread that waited while another made the engine finds it there
  // and keeps it.
  InitColorManagement();
  return g_engine.load();
}

void TerminateColorManagement() {
  Common::GlobalLock lock;
  // The kind changes first; if it stayed 0, the next GetColorManagement call would create a new
  // engine.
  g_kind.store(e_disabled);
  PublishEngine(nullptr);
  g_owner.reset();
}

UInt32 ColorManagementGeneration() noexcept { return g_generation.load(); }

ColorTransform* GetRGB2CMYKTransform() {
  // Fetched once, so the null test and the call use the same pointer.
  CMSBase* engine = GetColorManagement();
  return engine ? engine->GetRGB2CMYKTransform() : nullptr;
}

ColorTransform* GetCMYK2RGBTransform() {
  CMSBase* engine = GetColorManagement();
  return engine ? engine->GetCMYK2RGBTransform() : nullptr;
}

ColorTransform* GetGray2RGBTransform() {
  CMSBase* engine = GetColorManagement();
  return engine ? engine->GetGray2RGBTransform() : nullptr;
}

}  // namespace CMS
}  // namespace zel
