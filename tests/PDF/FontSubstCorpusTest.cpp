// Prints, for every font without program shown in the corpus, how it is
// substituted (kind, substitute name) and the widths of a few codes, so the
// choices can be reviewed. Skips without the corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "CorpusWalk.h"
#include "PDF/Morlex.h"
#include "PDF/Font/FontImpl.h"
#include "support/OwnProcess.h"

namespace zel {
namespace PDF {
namespace {

void PrintSubstitutes(const std::string& root) {
  // The substitution chain's installed-font back-end starts with the library.
  Morlex::Initialize();
  UInt32 fonts = 0;
  test::ForEachCorpusDoc(root, nullptr, [&](const std::filesystem::path& path, PDFDoc& doc) {
    std::map<FontImpl*, Font> seen;
    test::ForEachShownText(doc, [&](Element&, Font& f) {
      if (f.GetType() != Font::e_Type3) seen.emplace(f.GetImpl(), f);
    });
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
      EXPECT_NE(impl->GetSubstKind(), FontImpl::SubstKind::e_undecided) << impl->GetName();
      EXPECT_GT(w_a, 0);
      std::printf("%s | %s | kind %d | %s | a=%d M=%d\n", path.filename().c_str(), impl->GetName().c_str(),
                  static_cast<int>(impl->GetSubstKind()), name.c_str(), w_a, w_m);
    }
  });
  std::printf("fonts without program: %u\n", fonts);
  std::fflush(stdout);
  Morlex::Terminate(0);
}

TEST(FontSubstCorpus, PrintsTheSubstituteOfEveryFontWithoutProgram) {
  const std::string root = test::CorpusRoot();
  if (root.empty()) GTEST_SKIP() << "corpus not present";
  // Termination takes the standard fonts from the later tests of this
  // program, so the walk runs in a process of its own.
  ZEL_EXPECT_IN_OWN_PROCESS(PrintSubstitutes(root));
}

}  // namespace
}  // namespace PDF
}  // namespace zel
