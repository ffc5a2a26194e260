#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Filters/MappedFile.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZText.h"
#include "support/TestData.h"

using namespace zel;

namespace {

using testing_support::CorpusDir;

struct CorpusFile {
  std::string path;
  std::string password;  // empty: none or an empty user password
};

// The files of the manifest, with the password it names; files whose
// password is unknown are left out.
std::vector<CorpusFile> Files(const std::string& root) {
  std::vector<CorpusFile> out;
  std::ifstream in(root + "/MANIFEST.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 6) continue;
    CorpusFile f{root + "/" + cols[0], ""};
    const std::string& enc = cols[5];
    if (enc != "no" && enc.find("user pw: (empty)") == std::string::npos) {
      std::string pw;
      for (const char* key : {"user pw: ", "owner pw: "}) {
        const size_t at = enc.find(key);
        if (at == std::string::npos) continue;
        pw = enc.substr(at + std::strlen(key));
        const size_t stop = pw.find(" (user pw not known)");
        if (stop != std::string::npos) pw = pw.substr(0, stop);
        break;
      }
      if (pw.empty()) continue;
      f.password = pw;
    }
    out.push_back(f);
  }
  return out;
}

}  // namespace

// Every page of every corpus file that opens is read into visual objects
// within a bounded time, leaves no split marker inside a text, and gives
// Unicode for its texts; the whole run is checked for leaks by the
// sanitizer build.
TEST(QZCorpus, EveryPageReads) {
  const std::string root = CorpusDir();
  const auto files = Files(root);
  if (files.empty()) GTEST_SKIP() << "no corpus at '" << root << "'";
  qzdInit();
  qzSetMessageSink([](const char*) {});
  int opened = 0, pages = 0, texts = 0;
  for (const CorpusFile& f : files) {
    SCOPED_TRACE(f.path);
    std::unique_ptr<PDF::PDFDoc> pdf;
    try {
      Filters::Filter::Ptr file = std::make_unique<Filters::MappedFile>(f.path.c_str());
      pdf = std::make_unique<PDF::PDFDoc>(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(file)));
      if (!f.password.empty()) pdf->InitStdSecurityHandler(UString(f.password, kEncodingUTF8));
      else pdf->InitSecurityHandler();
      pdf->GetPageCount();
    } catch (const std::exception&) {
      continue;  // does not open
    }
    ++opened;
    QZDoc* doc = qzDocCreate(pdf.get());
    ASSERT_NE(doc, nullptr);
    for (Int32 n = 0; n < qzDocGetPageCount(doc); ++n) {
      QZPage* page = qzDocGetPage(doc, n);
      if (!page) continue;
      const auto start = std::chrono::steady_clock::now();
      qzPageAnalyse(page);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "page " << n + 1;
      for (QZVis* v = qzVisNextInOrder(&page->root); v; v = qzVisNextInOrder(v)) {
        if (v->kind != kQZVisText || !v->chars) continue;
        ++texts;
        for (UInt32 i = 0; i < v->chars->count; ++i)
          ASSERT_FALSE(v->chars->chars[i].value == kQZCharSplitMarker && qzCharIsSplitMarker(&v->chars->chars[i]))
              << "page " << n + 1 << " keeps a split marker";
        qzCharsFree(qzTextGetUnicode(v));
      }
      ++pages;
      qzPageRelease(page);
    }
    qzDocFree(doc);
  }
  EXPECT_GT(opened, 100);
  EXPECT_GT(texts, 1000);
  std::printf("corpus: %d files opened, %d pages, %d text objects\n", opened, pages, texts);
}
