// Every annotation of the generating types in the corpus, with or without
// an appearance, regenerates into a scratch document without a crash, with
// a finite BBox, and the document it came from stays unchanged.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>

#include "CorpusWalk.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

// Walks the corpus documents that mention annotations and regenerates the appearance of each
// supported annotation it reaches, up to a limit of pages and annotations per document. Each
// result goes into its own scratch document, where its box is read back and the time taken is
// checked. The source dictionary is measured before and after, so a generator that writes into its
// input shows up. Totals gathered across all documents decide the final checks.
bool FiniteBox(SDF::Obj* stream) {
  double v[4];
  return ReadNumbers(stream->FindObj("BBox"), v, 4);
}

TEST(AnnotCorpus, GeneratedAppearancesReadBackWithFiniteBoxes) {
  const std::string root = test::CorpusRoot();
  if (root.empty()) GTEST_SKIP() << "no corpus";
  const std::set<Int32> generating = {Annot::e_Square, Annot::e_Circle, Annot::e_Polygon, Annot::e_Polyline,
                                      Annot::e_Ink, Annot::e_Line, Annot::e_Highlight, Annot::e_Underline,
                                      Annot::e_StrikeOut, Annot::e_Squiggly, Annot::e_Link, Annot::e_Caret,
                                      Annot::e_Text, Annot::e_Sound, Annot::e_FileAttachment, Annot::e_Stamp,
                                      Annot::e_FreeText, Annot::e_Redact};
  UInt64 generated = 0, failures = 0;
  test::ForEachCorpusDoc(
      root, [](const std::string& bytes) { return bytes.find("/Annots") != std::string::npos; },
      [&](const std::filesystem::path& path, PDFDoc& doc) {
        // Documents that do not open without a password are passed over and count as no failure.
        if (!doc.GetSDFDoc().InitSecurityHandler(nullptr, false)) return;
        const int pages = std::min(doc.GetPageCount(), 50);
        for (int p = 1; p <= pages; ++p) {
          Page page = doc.GetPage(p);
          const UInt32 n = std::min<UInt32>(page.GetNumAnnots(), 500);
          for (UInt32 i = 0; i < n; ++i) {
            SDF::Obj* obj = page.GetAnnot(i);
            Annot annot(obj ? obj->Resolve() : nullptr);
            if (!annot.IsValid() || !generating.count(annot.GetType())) continue;
            SDF::Obj* dict = annot.GetSDFObj();
            // The state is recorded instead of expected clean, and the entry count also catches an
            // added key in a dictionary that was already dirty.
            const bool dirty = dict->IsDirty();
            const UInt32 entries = dict->Size();
            test::CountFailure(path, failures, [&] {
              // The stream belongs to this document, so its box must be read before the lambda
              // ends. The early return below leaves only the lambda; the checks on the source
              // dictionary still run.
              SDF::SDFDoc scratch;
              const auto start = std::chrono::steady_clock::now();
              SDF::Obj* stream = GenerateAppearanceInto(annot, scratch);
              const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
              EXPECT_LT(s, 10.0) << path << " page " << p << " annotation " << i;
              if (!stream) return;
              ++generated;
              EXPECT_TRUE(FiniteBox(stream)) << path << " page " << p << " annotation " << i;
            });
            EXPECT_EQ(dict->IsDirty(), dirty) << path;
            EXPECT_EQ(dict->Size(), entries) << path;
          }
        }
      });
  EXPECT_EQ(failures, 0u);
  // Without this, a corpus in which nothing was generated would pass.
  EXPECT_GT(generated, 0u);
  std::printf("generated %llu appearances\n", static_cast<unsigned long long>(generated));
}

}  // namespace
}  // namespace PDF
}  // namespace zel
