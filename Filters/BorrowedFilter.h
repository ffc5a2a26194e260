// A decoder-chain link that reads another filter without owning it, so that
// a decoder can be put on a stream its owner keeps reading afterwards.
#pragma once

#include "Filters/Filter.h"

namespace zel {
namespace Filters {

class BorrowedFilter : public Filter {
 public:
  explicit BorrowedFilter(Filter* source) : mp_source(source) {}
  const char* GetName() const override { return "BorrowedFilter"; }
  Byte* Begin() override { return mp_source->Begin(); }
  UInt64 Size() override { return mp_source->Size(); }
  void Consume(UInt64 n) override { mp_source->Consume(n); }
  UInt64 Count() override { return mp_source->Count(); }
  UInt64 SetCount(UInt64 c) override { return mp_source->SetCount(c); }
  void Flush() override {}
  bool IsInputFilter() const override { return true; }
  UInt64 Process() override { return mp_source->Size(); }

 private:
  Filter* mp_source;
};

}  // namespace Filters
}  // namespace zel
