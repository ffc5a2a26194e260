// Reads rows that lie a fixed stride apart and drops the filler bytes after
// each one, so only packed rows come out.
#pragma once

#include "Filters/BufFilter.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace PDF {

class StrideFilter : public Filters::BufFilter {
 public:
  // The buffer holds exactly one row of row_length bytes (at least 1).
  StrideFilter(Ptr source, UInt32 row_length, UInt32 skip);

  const char* GetName() const override { return "StrideFilter"; }
  // Hands the consumed bytes back to the source and flushes it.
  void Flush() override;
  UInt64 Process() override;

 private:
  Filters::FilterReader m_reader;
  UInt32 m_skip;
};

}  // namespace PDF
}  // namespace zel
