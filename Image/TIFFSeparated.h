// Separated (ink) TIFF pages: channel names from InkSet, InkNames and the
// Photoshop image resources (alpha names, resource 1045; alternate spot
// colours, resource 1067), Lab alternates for spot channels, and the
// channels to invert and to remove.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Img {

struct LabColor {
  double L = 0, a = 0, b = 0;
};

// What the Photoshop resources say of the spot channels.
struct PsdChannelInfo {
  std::vector<std::string> spot_names;  // UTF-8, in resource order
  std::vector<LabColor> colors;         // by colour position
  std::vector<Int32> id_to_position;    // index id - 1; -1 for none yet
};

void ParseUnicodeAlphaNames(const Byte* data, UInt64 size, PsdChannelInfo& info);
void ParseAlternateSpotColors(const Byte* data, UInt64 size, PsdChannelInfo& info);
// Walks a Photoshop image resource block and parses 1045 and 1067.
void ParsePhotoshopResources(const Byte* data, UInt64 size, PsdChannelInfo& info);
// `count` NUL-terminated names read within `size` bytes; missing ones are
// empty.
std::vector<std::string> SplitInkNames(const char* text, UInt64 size, UInt32 count);

// The channel description of a separated page.
struct SeparatedPage {
  std::vector<std::string> ink_names;
  std::vector<std::unique_ptr<LabColor>> spot_colors;
  UInt32 num_comps = 0;
  UInt32 color_kind = 2;
  bool has_alpha = false;
  std::vector<UInt32> invert;  // spot channels to complement
  std::vector<UInt32> remove;  // channels to drop
};

// Inputs read from the page's tags.
struct SeparatedTags {
  UInt32 spp = 0;
  std::vector<UInt16> extra_kinds;  // the extra samples' kinds
  UInt32 ink_set = 1;
  UInt32 number_of_inks = 0;
  bool has_ink_names = false;
  std::string ink_names;  // the InkNames bytes
  const Byte* photoshop = nullptr;
  UInt64 photoshop_size = 0;
};

// Throws "Separated CMYK image must have at least 4 channels" and
// "mismatched inks and component numbers".
SeparatedPage DescribeSeparatedPage(const SeparatedTags& tags);

}  // namespace Img
}  // namespace zel
