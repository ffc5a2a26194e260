#include "FontSupport/FontFoundry.h"

#include <string>
#include <unordered_map>

#include "Common/CompiledRegex.h"
#include "FontSupport/FreeTypeFace.h"

namespace zel {
namespace FT {

Int32 ClassifyFontFoundry(StringRef vendor_id, StringRef notice) {
  static const std::unordered_map<std::string, Int32> kVendors = {
      {"MS", kFoundryMicrosoft},   {"GOOG", kFoundryGoogle}, {"MONO", kFoundryMonotype},
      {"LINO", kFoundryLinotype},  {"SINO", kFoundrySinoType},
  };
  // Trailing spaces pad short tags to four characters, so "MS  " has to be cut to "MS" before the
  // exact lookup.
  const auto vendor = kVendors.find(vendor_id.TrimRight(" ").ToStdString());
  if (vendor != kVendors.end()) return vendor->second;
  if (notice.empty()) return kFoundryUnknown;

  // Leftmost match; among names starting at one place the first listed wins.
  struct Name {
    const char* text;
    Int32 foundry;
  };
  static constexpr Name kNames[] = {{"greatwall", kFoundryGreatWall},
                                    {"zhongyi", kFoundryZhongYi},
                                    {"sinotype", kFoundrySinoType},
                                    {"founder", kFoundryFounder}};
  static const CompiledRegex kAny("(GreatWall)|(ZhongYi)|(SinoType)|(Founder)", false);
  if (!kAny.Search(notice)) return kFoundryUnknown;
  std::string lower = notice.ToStdString();
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  size_t best_at = std::string::npos;
  Int32 best = kFoundryUnknown;
  for (const Name& n : kNames) {
    const size_t at = lower.find(n.text);
    // The strict comparison keeps the earlier table entry on a tie, and a missing name yields
    // npos, which is never below best_at. With "zhongyi" at 20 and "founder" at 4, ZhongYi is
    // taken first and Founder then replaces it.
    if (at < best_at) {
      best_at = at;
      best = n.foundry;
    }
  }
  return best;
}

Int32 GetFontFoundry(const FreeTypeFace& face) {
  return ClassifyFontFoundry(face.GetVendorId(), face.GetNoticeText());
}

}  // namespace FT
}  // namespace zel
