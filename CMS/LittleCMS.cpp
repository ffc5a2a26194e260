/*
 * Builds profiles from ICC bytes, filters, files and computed definitions, and turns pairs of them
 * into transforms. Profile bytes are first read whole under a size limit, then opened from memory;
 * those from callers also get a content key when small enough. That key is what later lets
 * GetSharedTransform hand one transform to several callers, while sources without a key get a new
 * one each time. Failures mostly come back as null, so callers must test results.
 */
#include "CMS/LittleCMS.h"

#include <lcms2.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "CMS/ByteTableTransform.h"
#include "CMS/LCMSColorProfile.h"
#include "CMS/LCMSLazyGrid.h"
#include "CMS/LCMSTransform.h"
#include "Common/Exception.h"
#include "Common/ResourceSearchPaths.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"

namespace zel {
namespace CMS {

namespace {

constexpr char kCMYKProfileName[] = "DefaultCMYK.icc";

void ReportLittleCMSError(cmsContext, cmsUInt32Number, const char* text) {
  Common::OnSoftAssertion("", 0, "", "", text ? text : "");
}

// Passes a failed creation on as null, so the result of a Little CMS call can be given to it
// unchecked.
std::unique_ptr<ColorProfile> Wrap(cmsHPROFILE handle) {
  if (!handle) return nullptr;
  return std::make_unique<LCMSColorProfile>(handle);
}

// The error_code overload keeps a missing or unreadable path from throwing; it just counts as no
// file.
bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

LittleCMS::LittleCMS() {
  cmsSetLogErrorHandler(ReportLittleCMSError);
  // A refusal can be ignored: transforms are then optimised by Little CMS as usual.
  RegisterLazyGridStep();
}

LittleCMS::~LittleCMS() = default;

// Made on first use under the lock. A failure leaves the member null, so the next call tries
// again. The engine keeps ownership of the returned profile.
ColorProfile* LittleCMS::GetGrayProfile() {
  std::lock_guard<std::mutex> lock(m_profile_mutex);
  if (!m_gray_profile) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    if (!curve) return nullptr;
    m_gray_profile = Wrap(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    // The profile holds its own copy of the curve, so this one is freed whether or not the profile
    // was made.
    cmsFreeToneCurve(curve);
  }
  return m_gray_profile.get();
}

ColorProfile* LittleCMS::GetXYZProfile() {
  std::lock_guard<std::mutex> lock(m_profile_mutex);
  if (!m_xyz_profile) m_xyz_profile = Wrap(cmsCreateXYZProfile());
  return m_xyz_profile.get();
}

std::unique_ptr<ColorProfile> LittleCMS::CreateProfileFromMemory(const void* data, UInt32 size) {
  if (!data || size == 0) return nullptr;
  // Little CMS copies the block here, so the caller may free `data` as soon as this returns.
  std::unique_ptr<ColorProfile> profile = Wrap(cmsOpenProfileFromMem(data, size));
  if (profile && size <= kMaxSharedProfileBytes) {
    std::string key("icc:");
    key.append(static_cast<const char*>(data), size);
    // The header's creation date and profile ID only describe the file: a
    // transform never reads them, so profiles that differ in them alone
    // (images embedding one profile saved at different times) share.
    char* header = key.data() + 4;
    // Shorter data has no full header to blank. The offsets count from the ICC data, past the
    // four-byte prefix: header byte 24 is key byte 28. Only the key is changed, not the opened
    // profile.
    if (size >= 128) {
      std::memset(header + 24, 0, 12);
      std::memset(header + 84, 0, 16);
    }
    static_cast<LCMSColorProfile*>(profile.get())->SetContentKey(std::move(key));
  }
  return profile;
}

// The limit is tested before each read, so true means fewer than kMaxProfileBytes bytes; exactly
// that many is already refused. A short read does not end the loop, only a read of zero bytes
// does.
bool LittleCMS::ReadProfileBytes(Filters::Filter& filter, UInt32 chunk_size, std::vector<Byte>& bytes) {
  const std::size_t chunk = chunk_size < 128 ? 128 : chunk_size;
  bytes.clear();  // keeps its capacity
  Filters::FilterReader reader(filter);
  for (;;) {
    const std::size_t at = bytes.size();
    if (at >= kMaxProfileBytes) return false;
    bytes.resize(at + chunk);
    const std::size_t got = reader.Read(bytes.data() + at, chunk);
    bytes.resize(at + got);
    if (got == 0) break;
  }
  return true;
}

std::unique_ptr<ColorProfile> LittleCMS::CreateProfile(Filters::Filter& filter, UInt32 chunk_size) {
  std::vector<Byte> bytes;
  if (!ReadProfileBytes(filter, chunk_size, bytes)) return nullptr;
  // The size limit makes the cast lossless, and an empty stream gives size 0 and so null.
  return CreateProfileFromMemory(bytes.data(), static_cast<UInt32>(bytes.size()));
}

std::unique_ptr<ColorTransform> LittleCMS::CreateTransform(const ColorProfile& src, const ColorProfile& dst) {
  const auto* s = dynamic_cast<const LCMSColorProfile*>(&src);
  const auto* d = dynamic_cast<const LCMSColorProfile*>(&dst);
  if (!s || !d) return nullptr;
  const Int32 in_channels = s->GetNumComps();
  const Int32 out_channels = d->GetNumComps();
  if (in_channels <= 0 || out_channels <= 0 || in_channels > LCMSTransform::kMaxChannels ||
      out_channels > LCMSTransform::kMaxChannels)
    return nullptr;
  // CMYK to RGB grids are sampled as colours need them (same results).
  LazyGridScope lazy_grid;
  // The scope must be alive during this call, and its grid is read only after the handle proved
  // good. The LCMSTransform then owns the handle, and with it the grid.
  cmsHTRANSFORM handle = cmsCreateTransform(s->GetHandle(), s->GetPixelFormat(), d->GetHandle(),
                                            d->GetPixelFormat(), INTENT_PERCEPTUAL, 0);
  if (!handle) return nullptr;
  return std::make_unique<LCMSTransform>(handle, in_channels, out_channels, lazy_grid.CMYKByteGrid());
}

std::unique_ptr<ColorProfile> LittleCMS::CreateLabProfile(double white_x, double white_y, double white_z) {
  const cmsCIEXYZ white{white_x, white_y, white_z};
  cmsCIExyY xyy;
  cmsXYZ2xyY(&xyy, &white);
  std::unique_ptr<ColorProfile> profile = Wrap(cmsCreateLab2Profile(&xyy));
  if (profile) {
    // The profile is a function of the white point's three numbers.
    std::string key("lab:");
    // The raw bytes of three doubles, so only bitwise equal white points match; the prefix keeps
    // these keys apart from ICC ones.
    key.append(reinterpret_cast<const char*>(&white), sizeof white);
    static_cast<LCMSColorProfile*>(profile.get())->SetContentKey(std::move(key));
  }
  return profile;
}

std::shared_ptr<ColorTransform> LittleCMS::GetSharedTransform(const ColorProfile& src, const ColorProfile& dst) {
  const auto* s = dynamic_cast<const LCMSColorProfile*>(&src);
  if (!s || s->GetContentKey().empty() || !IsBuiltInProfile(dst))
    return std::shared_ptr<ColorTransform>(CreateTransform(src, dst));
  // Held while the transform is made, so threads asking for the same pair at once get one
  // transform instead of making several.
  std::lock_guard<std::mutex> lock(m_shared_mutex);
  auto key = std::make_pair(s->GetContentKey(), &dst);
  const auto found = m_shared.find(key);
  if (found != m_shared.end()) return found->second;
  std::shared_ptr<ColorTransform> made(CreateTransform(src, dst));
  // Taken before the key is moved into the map. The kept total never passes its limit, so the
  // subtraction below cannot wrap: with 6 MiB kept, a 3 MiB key is not stored, yet its caller
  // still gets the transform.
  const std::size_t key_bytes = key.first.size();
  if (made && m_shared.size() < kMaxSharedTransforms && key_bytes <= kMaxSharedKeyBytes - m_shared_key_bytes) {
    m_shared_key_bytes += key_bytes;
    m_shared.emplace(std::move(key), made);
  }
  return made;
}

std::unique_ptr<ColorTransform> LittleCMS::MakeGray2RGBTransform() {
  return std::make_unique<ByteTableTransform>(GrayToRGBTable());
}

std::unique_ptr<ColorProfile> LittleCMS::MakeDefaultRGBProfile() { return Wrap(cmsCreate_sRGBProfile()); }

std::string LittleCMS::FindDefaultCMYKProfilePath() {
  const Common::ResourceFolderList folders = Common::ResourceSearchPaths::Copy();
  for (UInt32 i = 0; i < folders.Size(); ++i) {
    std::string path = folders.Data()[i].ConvertToUtf8();
    // An empty folder name would otherwise become "/" and search the root directory. The first
    // folder holding the file wins.
    if (path.empty()) continue;
    if (path.back() != '/') path += '/';
    path += kCMYKProfileName;
    if (IsRegularFile(path)) return path;
  }
#ifdef ZEL_DEFAULT_CMYK_PROFILE
  if (IsRegularFile(ZEL_DEFAULT_CMYK_PROFILE)) return ZEL_DEFAULT_CMYK_PROFILE;
#endif
  return std::string();
}

std::unique_ptr<ColorProfile> LittleCMS::MakeDefaultCMYKProfile() {
  const std::string path = FindDefaultCMYKProfilePath();
  if (path.empty()) return nullptr;
  try {
    Filters::StdFile file(path, Filters::StdFile::e_read_mode, 65536);
    // Built in, so never the source of a shared transform: no content key.
    std::vector<Byte> bytes;
    // Room for the whole file up front: growing in steps would touch about
    // twice its size in pages that are copied and dropped.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxProfileBytes) return nullptr;
    // The read that finds the end still grows the buffer by one chunk: for a 10000-byte file it
    // asks for 14096 bytes, just what is reserved. The extra must therefore stay at least the
    // chunk size passed below.
    bytes.reserve(static_cast<std::size_t>(size) + 4096);
    if (!ReadProfileBytes(file, 4096, bytes) || bytes.empty()) return nullptr;
    std::unique_ptr<ColorProfile> profile = Wrap(cmsOpenProfileFromMem(bytes.data(), static_cast<UInt32>(bytes.size())));
    // Only a CMYK profile can serve the device CMYK space.
    if (profile && profile->GetColorModel() != ColorProfile::e_cmyk) return nullptr;
    return profile;
  } catch (const Common::Exception&) {
    return nullptr;
  }
}

}  // namespace CMS
}  // namespace zel
