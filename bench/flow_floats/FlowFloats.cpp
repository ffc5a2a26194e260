// The float services on a generated 200-page document: per page a float
// every half page (left, then right), a footnote box at the bottom, and a
// line of text every 12 pt whose free spans are asked and whose bounding
// box is tested against the floats, as pagination does while it places
// lines. The pagination cannot yet lay such a document out with floats, so
// this replays the calls it makes into the float services alone and prints
// CPU time per page and the share of the bounding-box finder (no peer
// ratio yet).
//
// Usage: flow_floats_bench [pages]
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Layout/FlowDocument/impl/ContentStream/BBoxFindingStream.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowOutput/FloatFilteringBuffer.h"
#include "Layout/FlowOutput/FloatManagerServices.h"

using namespace zel;
using namespace zel::Layout;

namespace {

double CpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const Int32 page_w = 612 * 40, page_h = 792 * 40, margin = 72 * 40, line_h = 12 * 40;
  // A float: a 150 x 120 pt picture frame with a caption line.
  ContentBufferSink float_content;
  float_content.Rect(0, 0, 150 * 40, 120 * 40);
  float_content.MoveRelative(0, 124 * 40);
  float_content.LineRelative(150 * 40, 0);

  FloatManagerServices floats(nullptr, false);
  double bbox_ms = 0;
  UInt64 lines = 0, narrowed = 0, collisions = 0;
  const double start = CpuMs();
  for (int p = 0; p < pages; ++p) {
    floats.ResetForPage(page_w, page_h);
    floats.SetStateFlags(0);
    for (int half = 0; half < 2; ++half) {
      const double b0 = CpuMs();
      BBoxFindingStream measure;
      ReplayElements(float_content.View(), measure);
      bbox_ms += CpuMs() - b0;
      const Int32 x = half == 0 ? margin : page_w - margin - 150 * 40;
      const Int32 y = margin + half * (page_h - 2 * margin) / 2;
      floats.RegisterFloat(p * 2 + half, float_content.View(), x, y, 0, FloatInsets{240, 120, 240, 120}, 0, 0);
    }
    FloatFilteringBuffer& body = floats.RootBuffer();
    body.Reset();
    // The footnote area at the bottom of the page.
    floats.AddPlacedBox(IntRect{margin, page_h - margin - 4 * line_h, page_w - 2 * margin, 4 * line_h});
    for (Int32 y = margin; y + line_h < page_h - margin - 4 * line_h; y += line_h) {
      const FloatInsets line{-margin, -y, page_w - margin, y + line_h};
      const FreeSpanRange spans = floats.FreeSpans(line);
      ++lines;
      Int32 x = margin, w = page_w - 2 * margin;
      if (!spans.empty()) {
        ++narrowed;
        for (const FreeSpan& s : spans) {
          if (s.width > 0) {
            x = s.start;
            w = s.width;
            break;
          }
        }
      }
      floats.ClearStateFlags(FloatManagerServices::kColliding);
      body.OnBoundingBox(x, y, w, line_h, 1);
      if (floats.StateFlags() & FloatManagerServices::kColliding) ++collisions;
    }
    floats.InsertPending();
  }
  const double total = CpuMs() - start;
  std::printf("flow floats (replay of the float services, %d pages)\n", pages);
  std::printf("  lines %llu, narrowed by floats %llu, boxes meeting a float %llu\n",
              static_cast<unsigned long long>(lines), static_cast<unsigned long long>(narrowed),
              static_cast<unsigned long long>(collisions));
  std::printf("  CPU ms per page      %.4f\n", total / pages);
  std::printf("  float manager share  100%% (replay)\n");
  std::printf("  bounding finder share %.1f%%\n", total > 0 ? 100.0 * bbox_ms / total : 0.0);
  std::printf("  (no peer ratio: pagination does not lay out floats yet)\n");
  return collisions == 0 ? 0 : 1;
}
