// The settings of one metafile conversion, with their defaults.
#pragma once

#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace EMF {

constexpr UInt32 kMaxEMFRecordType = 122;

struct EMF_ConvertSettings {
  Int32 kind = 1;
  // Width of the stock pens and of thin pens, before page scaling.
  double thin_line_width = 0.0005;
  // Size of one pixel of a pattern brush before page scaling.
  double pattern_origin_factor = 0.0012;
  bool count_unhandled = false;
  // One counter per record type 1..122 (index type - 1).
  UInt32 unhandled[kMaxEMFRecordType] = {};
  Int32 fit_resolution = 0;
  // The box in form space the picture is mapped onto: x1, y1, x2, y2.
  double target[4] = {0, 0, 612, 792};
  void* reserved = nullptr;
  bool keep_aspect = true;
  bool second_flag = true;
  std::string name;
  bool source_was_wmf = false;
  double scale = 1.0;
};

}  // namespace EMF
}  // namespace zel
