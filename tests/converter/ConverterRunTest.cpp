// The page writer end to end: the built program on a two-page document,
// and every corpus file (when the shared corpus is there) without a crash,
// with well-formed XML for every page written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestDocs.h"
#include "PageTestUtil.h"
#include "SDF/SDFDoc.h"
#include "support/TestDocs.h"

using namespace zel;
using namespace zel::dravik;
using namespace zel::dravik::test;

// Both pages inherit the 300 by 400 MediaBox from the Pages node; the second is rotated by 90, so
// its file must say 400 by 300. The fill 1 0 0 must come back as #FF0000 in the first file and the
// stroke 0 0 1 as #0000FF in the second, which ties each file to its own page.
TEST(ConverterRun, ProgramWritesOneSvgFilePerPage) {
  testing_support::TempDir dir;
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 400] >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 5 0 R >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 6 0 R /Rotate 90 >>");
  b.Stream(5, "", "1 0 0 rg 10 10 100 100 re f");
  b.Stream(6, "", "q 0 0 1 RG 4 w 10 10 m 200 200 l S Q");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  {
    std::FILE* f = std::fopen(dir.File("two.pdf").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closed before the program starts, since bytes still in the stdio buffer would be missing
    // from the file it reads.
    std::fclose(f);
  }
  // After the cd, out and two.pdf are relative to the temporary folder, and so would be a relative
  // program path. DRAVIK_PROGRAM is joined by literal concatenation and must be a string literal.
  // Error output goes into the same pipe, so the checks below can search and print it.
  const std::string cmd = "cd '" + dir.Path() + "' && " DRAVIK_PROGRAM
                          " --flatten off --nothumbs -o out two.pdf </dev/null 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Comes after the pipe was read to its end; closing it earlier could break a program that is
  // still writing. The result is a wait status, so the exit code counts only if WIFEXITED holds.
  const int raw = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  const std::string first = ReadFile(dir.File("out/two_1.svg"));
  const std::string second = ReadFile(dir.File("out/two_2.svg"));
  EXPECT_NE(first.find("width=\"300px\" height=\"400px\""), std::string::npos) << out;
  EXPECT_NE(first.find("fill:#FF0000;"), std::string::npos);
  EXPECT_NE(second.find("width=\"400px\" height=\"300px\""), std::string::npos) << out;
  EXPECT_NE(second.find("stroke:#0000FF;"), std::string::npos);
  EXPECT_TRUE(IsWellFormedXml(first));
  EXPECT_TRUE(IsWellFormedXml(second));
}

// Pages of the corpus that the page writer refuses, as "file page N" with
// the file relative to the corpus folder; none today. Every other page of
// the first pages of each file must be written.
const std::set<std::string> kKnownRefusals = {};

TEST(ConverterRun, CorpusPagesConvertToWellFormedSvg) {
  const std::string root = PDF::test::CorpusPath("");
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "corpus not present";
  constexpr int kPagesPerFile = 4;
  const auto start = std::chrono::steady_clock::now();
  testing_support::TempDir dir;
  unsigned files = 0, pages = 0, written = 0, malformed = 0;
  std::vector<std::string> unexpected;
  std::set<std::string> refused;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // The comparison is case-sensitive: a name ending in .PDF is passed over.
    if (entry.path().extension() != ".pdf") continue;
    const std::string bytes = ReadFile(entry.path().string());
    // The try encloses the whole document, so an exception from one page skips the rest of that
    // file and the walk goes on with the next.
    try {
      PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
      // A document that gives false here is left out and not counted in files.
      if (!doc.GetSDFDoc().InitSecurityHandler(nullptr, false)) continue;
      ++files;
      // State and message list are new for each document, so no page entry or message carries over
      // to the next.
      ConverterState state;
      std::vector<std::string> messages;
      state.SetMessageFunction(CollectMessage, &messages);
      state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("c"));
      // A file of 10 pages gives 4, one of 2 pages gives 2; page numbers start at 1.
      const int count = std::min(doc.GetPageCount(), kPagesPerFile);
      for (int i = 1; i <= count; ++i) {
        ++pages;
        const std::string path = WriteSvgPage(state, doc.GetPage(i), "_" + std::to_string(i));
        // An empty path means that the page was refused. It is only noted here, so one run can
        // list many refusals.
        if (path.empty()) {
          const std::string page =
              std::filesystem::relative(entry.path(), root).string() + " page " + std::to_string(i);
          if (kKnownRefusals.count(page))
            refused.insert(page);
          else
            unexpected.push_back(page + ": " + (messages.empty() ? std::string() : messages.back()));
          continue;
        }
        ++written;
        if (!IsWellFormedXml(ReadFile(path))) {
          ++malformed;
          std::printf("malformed: %s page %d\n", entry.path().c_str(), i);
        }
        // The suffixes _1 to _4 come back for every document; removing each file after its check
        // also keeps the folder small.
        std::filesystem::remove(path);
      }
    } catch (const Common::Exception&) {
      // A document that does not open is the document loop's business.
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("corpus: %u files, %u pages, %u written, %zu refused as known, %u malformed, %.1f s\n", files, pages,
              written, refused.size(), malformed, seconds);
  // Keeps the test from passing when hardly any document could be opened.
  EXPECT_GT(files, 50u);
  EXPECT_EQ(malformed, 0u);
  for (const std::string& page : unexpected) ADD_FAILURE() << page;
  // A known refusal that converts now (after a fix) belongs off the list.
  for (const std::string& page : kKnownRefusals)
    if (!refused.count(page)) std::printf("%s converts now: take it off the list of known refusals\n", page.c_str());
  EXPECT_LT(seconds, 600.0);
}
