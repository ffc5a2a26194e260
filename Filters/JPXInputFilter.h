// The readers through which the JPEG 2000 decoder pulls compressed bytes
// from a filter it does not own: a seekable one and a sequential one.
#pragma once

#include <cstddef>

#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

class MorlexJP2SeqInputFilter {
 public:
  explicit MorlexJP2SeqInputFilter(Filter& f) noexcept : m_filter(&f), m_reader(f) {}
  virtual ~MorlexJP2SeqInputFilter() = default;

  // Bit 0: sequential reading; bit 1: seeking.
  virtual int get_capabilities() const noexcept { return 1; }
  bool close() noexcept { return true; }
  // Up to n bytes; fewer only at the end of data.
  std::size_t read(Byte* buf, std::size_t n) { return m_reader.Read(buf, n); }
  // Skips up to n bytes by reading them; returns how many were skipped.
  UInt64 skip(UInt64 n);
  // Not seekable: always false.
  virtual bool seek(Int64 position);
  // The size of the data when the filter can tell it, else 0.
  UInt64 total_size();

 protected:
  Filter* m_filter;
  FilterReader m_reader;
};

class MorlexJP2InputFilter : public MorlexJP2SeqInputFilter {
 public:
  using MorlexJP2SeqInputFilter::MorlexJP2SeqInputFilter;

  int get_capabilities() const noexcept override { return 3; }
  // Hands back what was read, then seeks the filter to the absolute
  // position; a failure is only reported through the soft check.
  bool seek(Int64 position) override;
};

}  // namespace Filters
}  // namespace zel
