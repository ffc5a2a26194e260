// An exception thrown by a slice renderer while two slices are drawn at
// once leaves the parallel pipeline and reaches the caller whole (type and
// message), the thread's exception state is clean after it is caught, and
// the next run draws as before. The pipeline library is opened on first
// use, so this also covers the calls passed on to it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "PDF/Render/Images/ImageSliceRun.h"

using namespace zel;
using namespace zel::PDF;

namespace {

struct RendererFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Counts slices; throws on the slice numbered `throw_at` (0: never).
class CountingRenderer : public ImageSliceRenderer {
 public:
  CountingRenderer(std::atomic<int>& count, int throw_at) : m_count(count), m_throw_at(throw_at) {}
  bool RenderSlice(const ImageSlice&, const double[8], const Int32[4], float) override {
    if (++m_count == m_throw_at) throw RendererFault("slice renderer failed");
    return true;
  }

 private:
  std::atomic<int>& m_count;
  int m_throw_at;
};

SliceRunSpec TwoTokenSpec() {
  SliceRunSpec s;
  s.width = 16;
  s.height = 64;
  s.components = 1;
  s.slice_rows = 4;
  s.tokens = 2;
  s.m = Common::Matrix2D(16, 0, 0, -64, 0, 64);
  return s;
}

}  // namespace

TEST(ImageSliceExceptions, RendererFaultReachesTheCallerOfBothForms) {
  const std::vector<Byte> rows(16 * 64, 7);
  HeldImageLevels held;
  held.buffers.base = rows.data();
  held.buffers.base_bytes = static_cast<UInt32>(rows.size());
  held.first_stride = 16;
  for (bool streamed : {true, false}) {
    SCOPED_TRACE(streamed ? "streamed rows" : "held rows");
    const auto run = [&](int throw_at, std::atomic<int>& count) {
      CountingRenderer r0(count, throw_at), r1(count, throw_at);
      ImageSliceRenderer* rs[2] = {&r0, &r1};
      const SliceRunSpec spec = TwoTokenSpec();
      if (!streamed) return RenderHeldImageSlices(held, spec, rs, 2);
      Filters::ExtBufInputFilter f(rows.data(), rows.size());
      return RunImageSlices(f, spec, rs, 2, nullptr);
    };
    for (int round = 0; round < 3; ++round) {
      std::atomic<int> count{0};
      bool caught = false;
      try {
        run(3, count);
      } catch (const RendererFault& e) {
        caught = true;
        EXPECT_STREQ(e.what(), "slice renderer failed");
      }
      EXPECT_TRUE(caught);
      EXPECT_EQ(std::uncaught_exceptions(), 0);
      EXPECT_EQ(std::current_exception(), nullptr);
      // The next run draws every slice.
      std::atomic<int> all{0};
      EXPECT_TRUE(run(0, all));
      EXPECT_EQ(all.load(), ImageSliceCount(TwoTokenSpec()));
    }
  }
}
