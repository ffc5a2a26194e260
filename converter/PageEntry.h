// One written file of a page as the converter records it: the file name
// without its folder as it goes into a URL (percent-encoded, which needs no
// XML escaping; XmlText.h FileNameUrl) and a width and height (points for
// page files, pixels for thumbnails).
#pragma once

#include <map>
#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace dravik {

struct PageEntry {
  Int32 index = 0;
  std::string file_name;
  double width = 0;
  double height = 0;
};

// Page number to entry, walked in ascending page order.
using PageTable = std::map<Int32, PageEntry>;

}  // namespace dravik
}  // namespace zel
