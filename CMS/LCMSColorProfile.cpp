/*
 * Describes an ICC profile by querying its Little CMS handle and translating the library's
 * signatures into ColorProfile codes or pixel types. GetPixelFormat joins the type from
 * ToLCMSColorSpace with the channel count to describe 8-bit buffers. The destructor tests the
 * handle for null, but the queries pass it on as it is.
 */
#include "CMS/LCMSColorProfile.h"

#include <lcms2.h>

#include "Common/Exception.h"

namespace zel {
namespace CMS {

LCMSColorProfile::~LCMSColorProfile() {
  if (m_handle) cmsCloseProfile(m_handle);
}

Int32 LCMSColorProfile::GetNumComps() const {
  return static_cast<Int32>(cmsChannelsOf(cmsGetColorSpace(m_handle)));
}

void LCMSColorProfile::GetVersion(Int32& major, Int32& minor) const {
  // The top byte is the major version and the next holds the minor and bug-fix digits: 0x04300000
  // gives 4 and 0x30.
  const cmsUInt32Number v = cmsGetEncodedICCversion(m_handle);
  major = static_cast<Int32>(v >> 24);
  minor = static_cast<Int32>((v >> 16) & 0xFF);
}

Int32 LCMSColorProfile::GetDeviceClass() const {
  switch (cmsGetDeviceClass(m_handle)) {
    case cmsSigInputClass: return e_input;
    case cmsSigDisplayClass: return e_display;
    case cmsSigOutputClass: return e_output;
    case cmsSigColorSpaceClass: return e_color_space;
    case cmsSigLinkClass: return e_link;
    case cmsSigAbstractClass: return e_abstract;
    case cmsSigNamedColorClass: return e_named_color;
    default: break;
  }
  Common::OnSoftAssertion("false", 79, "CMS/LittleCMS", "GetDeviceClass", "Invalid ICC Profile Class");
  return e_unknown_class;
}

Int32 LCMSColorProfile::GetColorModel() const {
  switch (cmsGetColorSpace(m_handle)) {
    case cmsSigGrayData: return e_gray;
    case cmsSigRgbData: return e_rgb;
    case cmsSigCmykData: return e_cmyk;
    case cmsSigLabData: return e_lab;
    default: return e_other_model;
  }
}

// Packs the colour space from bit 16, the channel count from bit 3 and the bytes per sample in the
// lowest bits. CMYK has type 6 and four channels, giving 0x60021.
UInt32 LCMSColorProfile::GetPixelFormat() const {
  const cmsColorSpaceSignature space = cmsGetColorSpace(m_handle);
  const Int32 type = ToLCMSColorSpace(static_cast<UInt32>(space));
  const UInt32 channels = cmsChannelsOf(space);
  // An unknown signature gives type 0 (any), which Little CMS refuses.
  return (static_cast<UInt32>(type < 0 ? 0 : type) << 16) | (channels << 3) | 1u;
}

Int32 ToLCMSColorSpace(UInt32 signature) noexcept {
  switch (signature) {
    case cmsSigGrayData: return PT_GRAY;
    case cmsSigRgbData: return PT_RGB;
    case cmsSigCmyData: return PT_CMY;
    case cmsSigCmykData: return PT_CMYK;
    case cmsSigYCbCrData: return PT_YCbCr;
    case cmsSigLuvData: return PT_YUV;
    case cmsSigXYZData: return PT_XYZ;
    case cmsSigLabData: return PT_Lab;
    case cmsSigLuvKData: return PT_YUVK;
    case cmsSigHsvData: return PT_HSV;
    case cmsSigHlsData: return PT_HLS;
    case cmsSigYxyData: return PT_Yxy;
    default: break;
  }
  // '1CLR'..'9CLR', 'ACLR'..'FCLR' and 'MCH1'..'MCH9', 'MCHA'..'MCHF' give
  // the multichannel types 15 to 29.
  auto digit = [](UInt32 c) -> Int32 {
    // '1' to '9' give 0 to 8 and 'A' to 'F' give 9 to 14, offsets from PT_MCH1. '3CLR' thus gives
    // 15 + 2 = 17.
    if (c >= '1' && c <= '9') return static_cast<Int32>(c - '1');
    if (c >= 'A' && c <= 'F') return static_cast<Int32>(c - 'A' + 9);
    return -1;
  };
  // The digit leads in this family and ends the signature in the next, so each mask leaves out a
  // different byte. A character such as '0' yields -1 and falls through to the final return.
  if ((signature & 0x00FFFFFFu) == 0x00434C52u) {  // "?CLR"
    const Int32 d = digit(signature >> 24);
    if (d >= 0) return PT_MCH1 + d;
  }
  if ((signature & 0xFFFFFF00u) == 0x4D434800u) {  // "MCH?"
    const Int32 d = digit(signature & 0xFF);
    if (d >= 0) return PT_MCH1 + d;
  }
  return -1;
}

}  // namespace CMS
}  // namespace zel
