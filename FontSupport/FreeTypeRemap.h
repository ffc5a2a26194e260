// Symbol-font code remapping of a face: 8-bit codes first .. first + count - 1
// map to target .. target + count - 1. Entries are sorted and do not overlap.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel::FT {

struct RemapEntry {
  UInt8 first = 0;
  UInt8 count = 0;
  Int32 target = 0;

  bool operator==(const RemapEntry& o) const noexcept {
    return first == o.first && count == o.count && target == o.target;
  }
};

struct RemapRecord {
  // The font name the remapping was set up for.
  std::string name;
  std::vector<RemapEntry> entries;
};

}  // namespace zel::FT
