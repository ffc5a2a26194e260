// The work record of the font preparation that runs before pages are
// imported: scratch state that one preparation pass fills and drops.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/MemoryFilter.h"

namespace zel {
namespace PDF {

struct FontPrepWork {
  void* font = nullptr;
  double scale = 1.0;
  // Started empty: any box that is added replaces the corners.
  double x1 = 99999999, y1 = 99999999, x2 = -99999999, y2 = -99999999;
  UInt64 first_offset = 0;
  UInt64 second_offset = 0;
  Int32 kind = 4;
  std::map<UInt32, UInt32> code_map;
  std::vector<std::string> names;
  Filters::MemoryFilter program{16000, false};
  Filters::MemoryFilter tables{32000, false};
  std::vector<UInt32> glyphs;
};

}  // namespace PDF
}  // namespace zel
