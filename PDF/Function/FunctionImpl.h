// PDF functions: m input numbers mapped to n output numbers. FunctionImpl is
// the shared implementation behind the Function handle; Create builds the
// kind a function object asks for. Implementations are immutable after
// construction (apart from the evaluation caches of the costly kinds).
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "SDF/SharedResource.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF

namespace PDF {

class FunctionImpl : public SDF::SharedResource {
 public:
  enum Type : Int32 {
    e_sampled = 0,
    e_exponential = 2,
    e_stitching = 3,
    e_postscript = 4,
    e_identity = 5,
  };

  // Most inputs and outputs a function may declare.
  static constexpr Int32 kMaxCardinality = 1024;

  ~FunctionImpl() override;

  // A new implementation for a function object: a dictionary or stream with
  // a FunctionType, or the name "identity" in any letter case.
  static std::unique_ptr<FunctionImpl> Create(SDF::Obj* obj);

  SDF::Obj* GetSDFObj() const override { return m_obj; }
  SDF::SDFDoc* GetDoc() const override { return m_doc; }
  virtual Type GetType() const = 0;
  // Reads exactly GetInputCardinality() numbers of `in` and writes exactly
  // GetOutputCardinality() numbers to `out`.
  virtual void Eval(const double* in, double* out) const = 0;
  // Evaluates `count` points: point i reads its inputs at in + i * in_stride
  // and writes its outputs at out + i * out_stride. The results are those
  // of Eval per point; kinds evaluated per pixel override it to keep the
  // per-point set-up out of the loop.
  virtual void EvalMany(const double* in, UInt32 in_stride, UInt32 count, double* out, UInt32 out_stride) const;

  Int32 GetInputCardinality() const noexcept { return m_input_sz; }
  Int32 GetOutputCardinality() const noexcept { return m_output_sz; }
  const std::vector<double>& GetDomain() const noexcept { return m_domain; }
  const std::vector<double>& GetRange() const noexcept { return m_range; }
  bool ClipsToRange() const noexcept { return m_clip_to_range; }

 protected:
  // Reads Domain (required) and Range (optional) unless `obj` is a name.
  explicit FunctionImpl(SDF::Obj* obj);

  // Clips output j to its Range interval (when the function has a Range);
  // a NaN becomes the minimum, so callers never see one.
  double ClipOutput(UInt32 j, double y) const noexcept {
    if (!m_clip_to_range) return y;
    const double lo = m_range[2 * j], hi = m_range[2 * j + 1];
    if (!(y >= lo)) return lo;
    if (y > hi) return hi;
    return y;
  }
  // Clips input i to its Domain interval.
  double ClipInput(UInt32 i, double x) const noexcept {
    const double lo = m_domain[2 * i], hi = m_domain[2 * i + 1];
    if (x < lo) return lo;
    return x < hi ? x : hi;
  }

  Int32 m_input_sz = 0;
  Int32 m_output_sz = 0;
  std::vector<double> m_domain;
  std::vector<double> m_range;
  bool m_clip_to_range = false;
  SDF::Obj* m_obj;
  SDF::SDFDoc* m_doc;
};

// Reads the numbers of an array object into `out` (non-numbers fail with the
// object model's message).
void ReadNumberArray(SDF::Obj* array, std::vector<double>& out, UInt32 count);

}  // namespace PDF
}  // namespace zel
