// Helpers of the object-model tests: writing an object to text.
#pragma once

#include <string>
#include <vector>

#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Obj.h"

namespace zel {
namespace SDF {
namespace test {

// The PDF syntax `obj` writes.
inline std::string WriteToString(Obj& obj, WriteContext* ctx = nullptr) {
  Filters::MemoryFilter sink(64, false);
  Filters::FilterWriter writer(sink);
  obj.Write(writer, ctx);
  writer.Flush();
  sink.SwitchToInput();
  Filters::FilterReader reader(sink);
  std::vector<Byte> bytes;
  reader.ReadAll(bytes);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace test
}  // namespace SDF
}  // namespace zel
