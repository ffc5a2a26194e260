// Floats on a generated 200-page document, two ways.
//
// Replay: per page a float every half page (left, then right), a footnote
// box at the bottom, and a line of text every 12 pt whose free spans are
// asked and whose bounding box is tested against the floats, as pagination
// does while it places lines; the calls go to the float services alone,
// and the CPU time per page and the share of the bounding-box finder are
// printed.
//
// Engine: the same shape as a flow document (text paragraphs, a float of
// 150 x 110 pt on the left and one on the right per page, a footnote per
// page) laid out into a PDF file with glyph output by the real pagination;
// prints "pages=N cpu_ms=T" for bench/flow_floats.py, which runs the peers
// on the same content as HTML with CSS floats.
//
// Usage: flow_floats_bench [pages]
//        flow_floats_bench --engine units out.pdf
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <iterator>
#include <memory>
#include <string>

#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/ContentStream/BBoxFindingStream.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowOutput/FloatFilteringBuffer.h"
#include "Layout/FlowOutput/FloatManagerServices.h"
#include "tests/support/FlowPdf.h"

using namespace zel;
using namespace zel::Layout;

namespace {

double CpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The words of the text: the same generator as bench/flow_floats.py.
std::string Words(int unit, int part, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i != 0) s += ' ';
    s += (i % 7 == 0 ? "floating" : i % 3 == 0 ? "text" : "word") + std::to_string(unit) + "x" +
         std::to_string(part) + "y" + std::to_string(i);
  }
  return s;
}

void AddText(iContentNode& node, const std::string& text) {
  SimpleParagraph* p = AddParagraph(node, kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
}

int RunEngine(int units, const char* path) {
  // DejaVu Sans as the default family, as the peers get it by name.
  const auto font = testing_support::DejaVuSansBytes();
  if (font->empty()) {
    std::fprintf(stderr, "DejaVu Sans is not installed (fonts-dejavu-core)\n");
    return 2;
  }
  const double start = CpuMs();
  SimpleFlowDocument doc;
  doc.RegisterEmbeddedFont(StringRef("Arial"), false, false, font);
  DocumentSection* body = doc.GetCurrentSection();
  for (int u = 0; u < units; ++u) {
    AddText(*body, Words(u, 0, 30));
    for (int side = 0; side < 2; ++side) {
      SimpleFloatingBox* f = body->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
      f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetSpaceFillingMode(2);
      f->SetHorizontalAlignment(side == 0 ? 1 : 3);
      SimpleBox* picture = f->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
      picture->SetWidth(150);
      picture->SetHeight(110);
      AddText(*body, Words(u, side + 1, 90));
    }
    SimpleReference* note = SimpleReference::Add(*body, 0, kInsertAtPosition, PositionRef(-1));
    AddText(*note->Target(), "note" + std::to_string(u));
  }
  const int pages = testing_support::PaginateWithKnownFacesToPdf(doc, path);
  std::printf("pages=%d cpu_ms=%.3f\n", pages, CpuMs() - start);
  return pages > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--engine")
    return RunEngine(argc > 2 ? std::max(1, std::atoi(argv[2])) : 200, argc > 3 ? argv[3] : "flow_floats.pdf");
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
  std::printf("  (the peers' ratio: bench/flow_floats.py, which runs --engine)\n");
  return collisions == 0 ? 0 : 1;
}
