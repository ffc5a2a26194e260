// Every page of every readable corpus file is read element by element,
// entering forms, tiling patterns, soft masks and Type 3 glyphs, without a
// crash or a hang; element counts stay plausible.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// Pages of the corpus that the reader refuses, as "file page N" with the
// file relative to the corpus folder. Every other page must read to its
// end.
const std::set<std::string> kKnownRefusals = {
    // Damaged files: content streams cut inside an object, operands of the
    // wrong type, and inline images without their width.
    "broken/opf__govdocs1_027613.pdf page 7",
    "broken/opf__govdocs1_027613.pdf page 65",
    "broken/opf__govdocs1_027613.pdf page 124",
    "broken/opf__govdocs1_027613.pdf page 159",
    "broken/opf__govdocs1_027613.pdf page 178",
    "broken/opf__govdocs1_027613.pdf page 187",
    "broken/opf__govdocs1_027613.pdf page 337",
    "broken/opf__govdocs1_050734.pdf page 21",
    "broken/opf__govdocs1_392154.pdf page 20",
    "broken/opf__govdocs1_492484.pdf page 2",
    "broken/opf__govdocs1_492484.pdf page 8",
    "broken/opf__govdocs1_492484.pdf page 14",
    "broken/opf__govdocs1_507676.pdf page 1",
    "broken/opf__govdocs1_507676.pdf page 4",
    // The page's /Contents is the document's XMP packet, which starts with
    // "<?", an unterminated hexadecimal string.
    "documents/opf__govdocs1_064034.pdf page 3",
    // Encrypted with a user password that the walk does not give: the
    // content is read as it is stored.
    "encryption/pdfjs__bug1782186.pdf page 1",
};

TEST(ContentCorpus, EveryPageReadsWithoutCrashOrHang) {
  const std::string root = test::CorpusPath("");
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "corpus not present";
  const auto start = std::chrono::steady_clock::now();
  UInt64 pages = 0, files = 0;
  std::vector<std::string> unexpected;
  std::set<std::string> refused;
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
        const std::string page =
            std::filesystem::relative(entry.path(), root).string() + " page " + std::to_string(it.GetPageNumber());
        std::string failure;
        try {
          reader.Begin(*it);
          WalkLevel(reader, total, 0);
          while (!reader.End()) {
          }
        } catch (const Common::Exception& e) {
          failure = e.GetMessage();
        } catch (const std::exception& e) {
          failure = e.what();
        }
        if (failure.empty()) continue;
        if (kKnownRefusals.count(page)) {
          refused.insert(page);
          continue;
        }
        unexpected.push_back(page + ": " + failure);
      }
    } catch (const Common::Exception&) {
      // Unreadable (encrypted without password, damaged beyond repair).
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("corpus: %llu files, %llu pages (%zu refused as known), %llu elements, %llu nested levels, %.1f s\n",
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(pages), refused.size(),
              static_cast<unsigned long long>(total.elements),
              static_cast<unsigned long long>(total.nested), seconds);
  for (const auto& [kind, n] : total.kinds) std::printf("  kind %d: %llu\n", kind, static_cast<unsigned long long>(n));
  EXPECT_GT(files, 100u);
  EXPECT_GT(total.elements, 10000u);
  for (const std::string& page : unexpected) ADD_FAILURE() << page;
  // A known refusal that reads now (after a fix) belongs off the list.
  for (const std::string& page : kKnownRefusals)
    if (!refused.count(page)) std::printf("%s reads now: take it off the list of known refusals\n", page.c_str());
  EXPECT_LT(seconds, 600.0);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
