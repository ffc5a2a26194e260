// Prints, for every font without program shown in the corpus, how it is
// substituted (kind, substitute name) and the widths of a few codes, so the
// choices can be reviewed. Skips without the corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "PDF/Morlex.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/PDFDoc.h"
#include "PDFTestDocs.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

TEST(FontSubstCorpus, PrintsTheSubstituteOfEveryFontWithoutProgram) {
  const std::string root = test::CorpusPath("");
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "corpus not present";
  // The substitution chain's installed-font back-end starts with the library.
  Morlex::Initialize();
  UInt32 fonts = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".pdf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
      std::map<FontImpl*, Font> seen;
      ElementReader reader;
      const PageIterator end = doc.PageEnd();
      for (PageIterator it = doc.PageBegin(); it != end; ++it) {
        try {
          reader.Begin(*it);
          while (Element* e = reader.Next()) {
            if (e->GetType() != Element::e_text) continue;
            Font f = e->GetGState()->GetFont();
            if (!f.IsValid() || f.GetType() == Font::e_Type3) continue;
            seen.emplace(f.GetImpl(), f);
          }
          reader.End();
        } catch (const Common::Exception&) {
        }
      }
      for (auto& [outer, font] : seen) {
        // A Type 0 font draws with its descendant: that is where the program
        // or the substitute lives.
        FontImpl* impl = outer;
        if (font.GetType() == Font::e_Type0) {
          Font descendant = outer->GetDescendant();
          if (descendant.IsValid()) impl = descendant.GetImpl();
        }
        if (impl->LoadFont()) continue;
        ++fonts;
        const Int32 w_a = impl->GetSubstGlyphWidth('a');
        const Int32 w_m = impl->GetSubstGlyphWidth('M');
        std::string name;
        try {
          name = impl->GetSubstFontName();
        } catch (const Common::Exception& ex) {
          name = std::string("(") + ex.GetMessage() + ")";
        }
        EXPECT_NE(impl->GetSubstKind(), 0) << impl->GetName();
        EXPECT_GT(w_a, 0);
        std::printf("%s | %s | kind %d | %s | a=%d M=%d\n", entry.path().filename().c_str(), impl->GetName().c_str(),
                    impl->GetSubstKind(), name.c_str(), w_a, w_m);
      }
    } catch (const Common::Exception&) {
      // Documents that do not open are the parser tests' concern.
    }
  }
  std::printf("fonts without program: %u\n", fonts);
  Morlex::Terminate(0);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
