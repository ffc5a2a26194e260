// Passes on at most a given number of bytes of the input filter below it,
// and, with a shared budget, no more than that budget has left. The bytes
// are not copied: the window is the source's window, shortened.
//
// When the filter stops data that the source still holds, it calls its cut
// handler once and reports the end of data from then on; a source that ends
// exactly at the limit is not cut. Count is the number of bytes passed on.
#pragma once

#include <functional>
#include <memory>

#include "Filters/ByteBudget.h"
#include "Filters/Filter.h"

namespace zel {
namespace Filters {

class LimitFilter : public Filter {
 public:
  using CutHandler = std::function<void()>;

  // Takes ownership of `source` (an input filter, not null).
  LimitFilter(Ptr source, UInt64 limit, std::shared_ptr<ByteBudget> budget = nullptr,
              CutHandler on_cut = nullptr);

  const char* GetName() const override { return "LimitFilter"; }
  Byte* Begin() override;
  UInt64 Size() override;
  void Consume(UInt64 n) override;
  UInt64 Count() override { return m_count; }
  UInt64 SetCount(UInt64 new_count) override;
  void SetStreamLength(UInt64 length) override;
  void Flush() override {}
  bool IsInputFilter() const override { return true; }
  // The window comes from the source; there is no buffer of its own.
  UInt64 Process() override { return 0; }

  // True once data was stopped.
  bool WasCut() const noexcept { return m_cut; }
  UInt64 GetLimit() const noexcept { return m_limit; }

 private:
  UInt64 Allowed() const noexcept;

  UInt64 m_limit;
  UInt64 m_left;
  std::shared_ptr<ByteBudget> m_budget;
  CutHandler m_on_cut;
  UInt64 m_count = 0;
  bool m_cut = false;
};

}  // namespace Filters
}  // namespace zel
