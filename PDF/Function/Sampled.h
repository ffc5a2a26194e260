// Type 0 functions: a table of samples from the function's stream, read once
// into normalised doubles and evaluated by multilinear interpolation between
// the 2^m corners around the encoded input. Functions with six or more
// inputs remember their results in an evaluation cache.
#pragma once

#include <memory>

#include "PDF/Function/FunctionEvalCache.h"
#include "PDF/Function/FunctionImpl.h"

namespace zel {
namespace PDF {
namespace Funct {

class Sampled : public FunctionImpl {
 public:
  // Inputs from which evaluations are cached.
  static constexpr Int32 kCachedInputs = 6;
  // Most inputs accepted: 2^m corners are interpolated per evaluation.
  static constexpr Int32 kMaxInputs = 16;
  // Most corner values one evaluation may read (outputs times 2^m).
  static constexpr UInt64 kMaxCornerReads = UInt64{1} << 20;
  // Most samples a table may hold (8 bytes each in memory).
  static constexpr UInt64 kMaxSamples = UInt64{1} << 26;
  // Most outputs the batch evaluation handles itself (more go point by point).
  static constexpr UInt32 kBatchOutputs = 32;

  explicit Sampled(SDF::Obj* obj);
  ~Sampled() override;
  Type GetType() const override { return e_sampled; }
  void Eval(const double* in, double* out) const override;
  void EvalMany(const double* in, UInt32 in_stride, UInt32 count, double* out, UInt32 out_stride) const override;

  const std::vector<Int32>& GetSize() const noexcept { return m_size; }
  const std::vector<double>& GetSamples() const noexcept { return m_samples; }
  const FunctionEvalCache* GetCache() const noexcept { return m_cache.get(); }

  // Whether batches of two inputs and four outputs may use 256-bit
  // registers where the processor has them (the default); both ways give
  // the same numbers to the bit. Process-wide.
  static void AllowWideRegisters(bool allowed) noexcept;

 private:
  void Compute(const double* in, double* out) const;
  // Input i encoded into the table: the samples below and above it and the
  // weights of the upper (f) and the lower (g) one.
  void Encode(const double* in, UInt32 i, UInt32& lo, UInt32& hi, double& f, double& g) const noexcept;

  std::vector<Int32> m_size;
  std::vector<double> m_encode;
  std::vector<double> m_decode;
  std::vector<double> m_encode_scale;
  std::vector<UInt32> m_strides;
  std::vector<double> m_samples;
  // Whether the stream gave every sample of the table.
  bool m_complete = false;
  std::unique_ptr<FunctionEvalCache> m_cache;
};

}  // namespace Funct
}  // namespace PDF
}  // namespace zel
