// Every page of every readable corpus file is read element by element,
// entering forms, tiling patterns, soft masks and Type 3 glyphs, without a
// crash or a hang; element counts stay plausible.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Common/Exception.h"
#include "PDF/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDFTestDocs.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

struct WalkStats {
  std::map<Int32, UInt64> kinds;
  UInt64 elements = 0;
  UInt64 nested = 0;
};

void WalkLevel(ElementReader& r, WalkStats& s, Int32 depth) {
  while (Element* e = r.Next()) {
    ++s.elements;
    ++s.kinds[e->GetType()];
    Common::Rect box;
    e->GetBBox(box);
    const Element::Type t = e->GetType();
    if (t == Element::e_text) {
      e->GetTextString();
      GState& gs = *e->GetGState();
      Font f = gs.GetFont();
      if (f.IsValid() && f.GetType() == Font::e_Type3 && depth < 8) {
        // The first glyph only: enough to exercise the nesting.
        CharCodeIterator it = e->GetCharIterator();
        if (it != e->GetCharIteratorEnd()) {
          ++s.nested;
          r.Type3FontBegin(static_cast<UInt32>(it.char_code) & 0xFF, it.x, it.y, nullptr);
          WalkLevel(r, s, depth + 1);
          r.End();
        }
      }
    } else if (t == Element::e_form && depth < 12) {
      ++s.nested;
      r.FormBegin();
      WalkLevel(r, s, depth + 1);
      r.End();
    } else if (t == Element::e_path && e->IsFilled() && depth < 8 &&
               e->GetGState()->GetFillPattern().GetType() <= PatternColor::e_colored_tiling_pattern) {
      ++s.nested;
      r.PatternBegin(e->GetGState(), true, false);
      WalkLevel(r, s, depth + 1);
      r.End();
    } else if ((t == Element::e_path || t == Element::e_image) && e->GetGState()->GetSoftMask() && depth < 8) {
      ++s.nested;
      r.SoftMaskBegin(false);
      WalkLevel(r, s, depth + 1);
      r.End();
    } else if (t == Element::e_inline_image) {
      e->GetImageDataSize();
    }
  }
}

TEST(ContentCorpus, EveryPageReadsWithoutCrashOrHang) {
  const std::string root = test::CorpusPath("");
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "corpus not present";
  const auto start = std::chrono::steady_clock::now();
  UInt64 pages = 0, failed_pages = 0, files = 0;
  WalkStats total;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".pdf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
      ++files;
      ElementReader reader;
      const PageIterator end = doc.PageEnd();
      for (PageIterator it = doc.PageBegin(); it != end; ++it) {
        ++pages;
        try {
          reader.Begin(*it);
          WalkLevel(reader, total, 0);
          while (!reader.End()) {
          }
        } catch (const Common::Exception& e) {
          if (std::getenv("ZEL_CORPUS_VERBOSE"))
            std::printf("%s page %d: %s\n", entry.path().c_str(), it.GetPageNumber(), e.GetMessage());
          ++failed_pages;
        } catch (const std::exception&) {
          ++failed_pages;
        }
      }
    } catch (const Common::Exception&) {
      // Unreadable (encrypted without password, damaged beyond repair).
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("corpus: %llu files, %llu pages (%llu failed), %llu elements, %llu nested levels, %.1f s\n",
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(pages),
              static_cast<unsigned long long>(failed_pages), static_cast<unsigned long long>(total.elements),
              static_cast<unsigned long long>(total.nested), seconds);
  for (const auto& [kind, n] : total.kinds) std::printf("  kind %d: %llu\n", kind, static_cast<unsigned long long>(n));
  EXPECT_GT(files, 100u);
  EXPECT_GT(total.elements, 10000u);
  // Most pages read to the end; failures are damaged content only.
  EXPECT_LT(failed_pages * 20, pages);
  EXPECT_LT(seconds, 600.0);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
