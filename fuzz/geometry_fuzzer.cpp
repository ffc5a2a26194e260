// Path operators and coordinates through the path preparation, both
// hinters (fills, clips, strokes, quads, hairlines, clip and offset state),
// the curve converters, the dasher and the stroker.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/Geometry/CurveConverter.h"
#include "Common/Geometry/PathDataVertexSource.h"
#include "Common/Geometry/StrokePipeline.h"
#include "FuzzSupport.h"
#include "PDF/Render/EnhancedPathHinter.h"
#include "PDF/Render/MidpointCubicSmoother.h"

using namespace zel;

namespace {

constexpr size_t kMaxOps = 512;
// Every outline vertex is counted; the stroke of a bounded path is bounded.
constexpr size_t kMaxOutline = 2u * 1000 * 1000;

class Legacy : public PDF::LegacyPathHinter {
 public:
  bool IsStrokeHint() override { return false; }
};

// A coordinate: usually a small fixed-point value, sometimes any double
// (NaN, infinities, huge values).
double Coord(fuzz::Params& p) {
  const uint8_t kind = p.Byte();
  if (kind < 0xF0) {
    const int16_t v = static_cast<int16_t>(p.Word());
    return v / 64.0;
  }
  double d;
  uint8_t raw[8];
  for (uint8_t& b : raw) b = p.Byte();
  std::memcpy(&d, raw, 8);
  return d;
}

double Scalar(fuzz::Params& p, double scale) {
  const uint8_t b = p.Byte();
  if (b == 255) return Coord(p);
  return b * scale;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params p(data, size);
  const uint8_t flags = p.Byte();
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  if (flags & 1) {
    for (double& m : matrix) m = Coord(p);
  }
  AGG::StrokeStyle style;
  style.width = Scalar(p, 0.25);
  style.cap = p.Byte() % 5;
  style.join = p.Byte() % 6;
  style.miter_limit = Scalar(p, 0.1);
  std::vector<double> dashes(p.Byte() % 8);
  for (double& d : dashes) d = Scalar(p, 0.5);
  style.dashes = dashes.data();
  style.dash_count = static_cast<UInt32>(dashes.size());
  style.dash_phase = Coord(p);

  std::vector<Byte> ops;
  std::vector<double> coords;
  while (ops.size() < kMaxOps && p.RestSize() != 0) {
    const Byte code = static_cast<Byte>(p.Byte() % 9);  // 0 and 8 are invalid
    ops.push_back(code);
    const int n = code == 3 ? 6 : code == 4 || code == 5 ? 4 : code == 1 || code == 2 || code == 7 ? 2 : 0;
    for (int i = 0; i < n; ++i) coords.push_back(Coord(p));
  }
  if (flags & 2 && !coords.empty()) coords.pop_back();  // an odd coordinate count

  PDF::HintInput in;
  in.ops = ops.data();
  in.op_count = static_cast<UInt32>(ops.size());
  in.coords = coords.data();
  in.coord_count = static_cast<UInt32>(coords.size());
  in.nonzero = (flags & 4) != 0;

  // Both hinters over the path as a fill, a clip and a stroke, with page
  // state carried from one call to the next.
  PDF::EnhancedPathHinter enhanced;
  Legacy legacy;
  PDF::PathHinter* hinters[2] = {&enhanced, &legacy};
  for (PDF::PathHinter* h : hinters) {
    h->Reset();
    h->SaveClip();
    const Int32 offset[2] = {static_cast<Int32>(static_cast<int8_t>(flags)), 3};
    if (flags & 8) h->PushOffset(offset);
    for (int round = 0; round < 3; ++round) {
      auto* lh = static_cast<PDF::LegacyPathHinter*>(h);
      {
        PDF::HintingScope scope = h->BeginHinting();
        scope.SetMode(round == 2 ? PDF::kHintPathHintsOff : PDF::kHintGridFit);
        in.is_clip = round == 1;
        lh->HintPathData(in, matrix);
        (void)h->GetHintedPoints();
        (void)h->GetAuxiliarySpan1();
        (void)h->GetAuxiliarySpan2();
      }
      {
        PDF::HintingScope scope = h->BeginHinting();
        scope.SetMode(PDF::kHintGridFit | PDF::kHintDashedStroke);
        lh->HintStrokeData(in, matrix, style.width);
      }
      if (coords.size() >= 8) {
        double quad[8];
        std::memcpy(quad, coords.data(), sizeof quad);
        h->HintQuad(quad);
      }
    }
    if (flags & 8) h->PopOffset();
    h->PopOffset();
    h->RestoreClip();
    h->RestoreClip();
  }

  // Curve converters of both methods over the path data.
  {
    AGG::PathDataVertexSource src(ops.data(), in.op_count, coords.data(), in.coord_count);
    AGG::CurveConverter<AGG::PathDataVertexSource> dual(&src);
    if (flags & 0x10) {
      dual.Quadratic().SetApproximationMethod(AGG::kCurveIncremental);
      dual.Cubic().SetApproximationMethod(AGG::kCurveIncremental);
    }
    dual.SetApproximationScale(std::fabs(matrix[0]) > 0 && std::fabs(matrix[0]) < 1e6 ? std::fabs(matrix[0]) : 1);
    dual.Reset();
    double x = 0, y = 0;
    size_t n = 0;
    while (!AGG::IsStop(dual.Vertex(x, y)) && ++n < kMaxOutline) {
    }
  }

  // The stroke chain with the dash pattern.
  {
    AGG::StrokePipeline pipeline;
    size_t n = 0;
    // Entries within 64 keep the flattening tolerance sane, so that a run
    // is not spent on curves that exhaust their step budget.
    double clamped[6];
    for (int i = 0; i < 6; ++i) clamped[i] = std::isfinite(matrix[i]) ? std::fmax(-64.0, std::fmin(64.0, matrix[i])) : 1.0;
    AGG::TransAffine m(clamped);
    pipeline.Stroke(ops.data(), in.op_count, coords.data(), in.coord_count, style, m,
                    [&](UInt32, double, double) { return ++n < kMaxOutline; });
  }

  // The ink smoother over the coordinates.
  {
    auto smoother = PDF::MidpointCubicSmoother::Create();
    for (size_t i = 0; i + 1 < coords.size() && i < 64; i += 2) smoother->AddPoint(coords[i], coords[i + 1]);
    (void)smoother->GetOutputX(smoother->GetOutputCount());
  }
  return 0;
}
