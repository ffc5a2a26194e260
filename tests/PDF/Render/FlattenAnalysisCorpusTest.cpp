// The flatten analysis over the real pages of the shared corpus: every page
// renders without an escaping error, only text entries of the verdict
// table change, and they change only to the verdicts of the analysis.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "PDF/CorpusWalk.h"
#include "PDF/ElementReader.h"
#include "PDF/Page.h"
#include "PDF/Render/FlattenAnalysis.h"
#include "PDF/Render/FlattenNumberingReader.h"
#include "PDF/Render/FlattenVerdicts.h"
#include "PDF/Render/GroupRender.h"
#include "PDF/Render/PDFRasterizer.h"
#include "support/TestData.h"

using namespace zel;
using namespace zel::PDF;
namespace V = zel::PDF::FlattenVerdict;

namespace {

// The numbers of a page's text runs, with the numbering the analysis uses.
struct Numbering : FlattenNumberingReader::Listener {
  // Entry i is true when element i is a text run. The verdict table is checked against these
  // flags, index for index.
  std::vector<bool> text;
  void Numbered(UInt32 number, Element& e) override {
    // A number past the end grows the vector, and numbers passed over on the way read as not text.
    if (text.size() <= number) text.resize(number + 1, false);
    text[number] = e.GetType() == Element::e_text;
  }
};

// Each page is handled in four steps: number its elements, check that numbering against a second
// pass, render it with the analysis on, then render it again with the analysis off for timing. The
// verdict table is read only after both renders.
TEST(FlattenAnalysisCorpus, PagesOfTheCorpus) {
  const std::string root = testing_support::CorpusDir();
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus";
  std::map<int, UInt64> verdicts;
  UInt64 pages = 0, failures = 0;
  double slowest = 0, analysis_time = 0, plain_time = 0;
  for (const char* folder : {"graphics", "pages", "documents", "fonts"}) {
    const std::string dir = root + "/" + folder;
    if (!std::filesystem::is_directory(dir)) continue;
    test::ForEachCorpusDoc(dir, nullptr, [&](const std::filesystem::path& path, PDFDoc& doc) {
      int n = 0;
      // At most the first three pages of a document are taken, which bounds the run time on long
      // ones.
      for (PageIterator it = doc.PageBegin(), end = doc.PageEnd(); it != end && n < 3; ++it, ++n) {
        test::CountFailure(path, failures, [&] {
          const Page page = *it;
          // The page's numbers, read with the plain reader entering every
          // form (groups as groups); a reader that enters none numbers the
          // same count.
          Numbering numbering;
          UInt32 count = 0;
          // Pages whose content does not read are the reader tests' concern.
          try {
            ElementReader plain;
            FlattenNumberingReader r(plain, &numbering);
            r.Begin(page.GetSDFObj(), nullptr);
            int depth = 0;
            for (;;) {
              // Null ends the current content only. At depth 0 that is the page; deeper, End
              // returns to the parent, so every form entered needs exactly one End.
              Element* e = r.Next();
              if (e == nullptr) {
                if (depth == 0) break;
                r.End();
                --depth;
                continue;
              }
              // A form met at depth 64 is counted but not entered, so forms that draw themselves
              // cannot nest without end.
              if (e->GetType() != Element::e_form || depth >= 64) continue;
              if (IsTransparencyGroup(e->GetXObject()))
                r.FormBeginAsGroup();
              else
                r.FormBegin();
              ++depth;
            }
            r.End();
            count = r.Position();
            numbering.text.resize(count, false);
          } catch (const Common::Exception&) {
            // This leaves the lambda, not the test: the page is skipped before it counts in pages.
            return;
          }
          {
            ElementReader plain;
            FlattenNumberingReader r(plain);
            r.Begin(page.GetSDFObj(), nullptr);
            while (r.Next()) {
            }
            r.End();
            EXPECT_EQ(r.Position(), count) << path;
          }
          // The one spare entry lies past the last element, and the loop below expects it to stay
          // 0.
          std::vector<Byte> table(numbering.text.size() + 1, 0);
          Common::Rect box = page.GetCropBox();
          // Corners may be stored in either order; without this a swapped box would have a
          // negative size and be skipped below.
          box.Normalize();
          const double w = box.Width(), h = box.Height();
          if (!(w > 0 && h > 0)) return;
          // The longer side becomes about 400 pixels: a 612 x 792 page gets s = 0.505 and a width
          // of 309. The floor of 1 keeps a very narrow page from truncating to no pixels.
          const double s = 400 / std::max(w, h);
          const Int32 pw = std::max(1, static_cast<Int32>(w * s)), ph = std::max(1, static_cast<Int32>(h * s));
          std::vector<Byte> pixels(static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4, 255);
          BuiltInRasterizer rasterizer(true);
          std::vector<std::string> errors;
          rasterizer.SetErrorCallback(
              [](const char* text, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(text); },
              &errors);
          ApplyFlattenerRenderSettings(rasterizer);
          rasterizer.SetFlattenerThresholds(0.1, 150, 0.15);
          RasterizerFlattenAnalysis& a = rasterizer.FlattenAnalysis();
          a.SetTextFlags(true, true, true);
          // The render writes through this pointer, so the table must not be resized or freed
          // before the last render.
          a.SetVerdictTable(table.data(), static_cast<UInt32>(table.size()));
          a.SetEnabled(true);
          ElementReader reader;
          const auto t0 = std::chrono::steady_clock::now();
          // The matrix moves the box's corner to the origin and flips y: x becomes (x - x1) * s
          // and y becomes (y2 - y) * s, so the top of the box is row 0.
          RasterizeThroughReader(rasterizer, reader, page, pixels.data(), pw, ph, 0,
                                 Common::Matrix2D(s, 0, 0, -s, -box.x1 * s, box.y2 * s), box);
          const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
          slowest = std::max(slowest, took);
          analysis_time += took;
          // The same page drawn plainly, for the cost of the analysis.
          a.SetEnabled(false);
          // The table is still attached here, so the checks below would also catch a plain render
          // that writes to it.
          const auto t1 = std::chrono::steady_clock::now();
          RasterizeThroughReader(rasterizer, reader, page, pixels.data(), pw, ph, 0,
                                 Common::Matrix2D(s, 0, 0, -s, -box.x1 * s, box.y2 * s), box);
          plain_time += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
          ++pages;
          // Errors reported through the callback are printed but do not fail the test.
          for (const std::string& e : errors) std::printf("%s: %s\n", path.c_str(), e.c_str());
          for (size_t i = 0; i < table.size(); ++i) {
            const Byte v = table[i];
            if (i >= numbering.text.size() || !numbering.text[i]) {
              EXPECT_EQ(v, 0) << path << " element " << i;
              continue;
            }
            ++verdicts[v];
            // A text entry still at 0 fails as well, so a render stopped by its work limit, which
            // leaves its text unjudged, shows up here.
            EXPECT_TRUE(v == V::kKeep || v >= V::kOccludedByText) << path << " element " << i << ": " << int(v);
          }
        });
      }
    });
  }
  std::printf("flatten analysis: %llu pages, %.2f s (plain render %.2f s), slowest %.2f s; text verdicts:",
              static_cast<unsigned long long>(pages), analysis_time, plain_time, slowest);
  for (const auto& [v, count] : verdicts) std::printf(" %d:%llu", v, static_cast<unsigned long long>(count));
  std::printf("\n");
  EXPECT_EQ(failures, 0u);
  // Missing folders are passed over silently, so this keeps a corpus that yields no rendered page
  // from passing.
  EXPECT_GT(pages, 0u);
}

}  // namespace
