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

#include "SDF/SecurityHandler.h"

namespace zel {
namespace SDF {
namespace test {

// A security handler whose "encryption" XORs every byte with the low byte
// of the object number plus the generation, and records the last call.
class XorSecurityHandler : public SecurityHandler {
 public:
  bool Authorize(Permission) override { return true; }
  bool RequestAuthorizationData(Permission) override { return false; }
  bool CustomQuery(Int32) override { return false; }
  Obj* BuildEncryptDict(SDFDoc&) override { return nullptr; }
  void Initialize(SDFDoc&, Obj*, void*) override {}
  Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32, UInt16) override { return source; }
  Filters::Filter::Ptr CreateDecryptFilter(Filters::Filter::Ptr source, UInt32 num, UInt16 gen) override {
    last_num = num;
    last_gen = gen;
    ++decrypt_filters;
    return source;
  }
  void EncryptString(std::vector<Byte>& bytes, UInt32 num, UInt16 gen) override {
    last_num = num;
    last_gen = gen;
    for (Byte& b : bytes) b ^= static_cast<Byte>(num + gen);
  }
  void DecryptString(std::vector<Byte>& bytes, UInt32 num, UInt16 gen) override { EncryptString(bytes, num, gen); }
  SecurityHandler* Clone() const override { return new XorSecurityHandler(*this); }

  UInt32 last_num = 0;
  UInt16 last_gen = 0;
  int decrypt_filters = 0;
};

}  // namespace test
}  // namespace SDF
}  // namespace zel
