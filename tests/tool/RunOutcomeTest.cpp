// What a user of dravik meets: the exit status that tells a script whether
// everything converted, the messages that say what was wrong with what was
// given, missing pages, and the password prompt at the end of the input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <boost/filesystem.hpp>

#include "RunDravik.h"
#include "support/PdfBuilder.h"
#include "support/TempDir.h"
#include "support/TestData.h"
#include "support/TestDocs.h"

using zel::testing_support::Count;
using zel::testing_support::Dravik;
using zel::testing_support::Has;
using zel::testing_support::MakeDoc;
using zel::testing_support::PdfBuilder;
using zel::testing_support::RunResult;
using zel::testing_support::TempDir;
namespace fs = boost::filesystem;

namespace {

// One page, while the page tree's /Count claims `count`.
std::string OneKidClaiming(const std::string& count) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [100 0 R] /Count " + count + " >>");
  b.Object(100, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  return b.FinishClassic("/Root 1 0 R");
}

bool HaveQpdf() { return std::system("command -v qpdf >/dev/null 2>&1") == 0; }

// Encrypts plain.pdf of `dir` into `name` with AES-256 (revision 6).
void Encrypt(const TempDir& dir, const std::string& user, const std::string& name) {
  const std::string make = "cd '" + dir.Path() + "' && qpdf --encrypt '" + user + "' 'owner' 256 -- plain.pdf " +
                           name + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
}

}  // namespace

// 0 when every input converted, 1 for bad options, 2 when an input,
// document or page failed, 3 when the output folder cannot be made.
TEST(RunOutcome, ExitStatusTellsWhatHappened) {
  TempDir dir;
  dir.Write("good.pdf", MakeDoc(2));
  dir.Write("broken.pdf", "this is not a PDF file at all");
  dir.Write("plainfile", "x");
  fs::create_directories(dir.File("mixed"));
  dir.Write("mixed/a.pdf", MakeDoc(1));
  dir.Write("mixed/b.pdf", "not a PDF either");
  struct Case {
    const char* args;
    int status;
  } cases[] = {
      {"-o out good.pdf", 0},
      {"-o out --pages 2 good.pdf", 0},
      {"-o out missing.pdf", 2},
      {"-o out --verb 0 missing.pdf", 2},
      {"-o out good.pdf missing.pdf", 2},
      {"-o out broken.pdf", 2},
      {"-o out mixed", 2},
      {"-o out --pages 3 good.pdf", 2},
      {"-o out --pages 1,x good.pdf", 2},
      {"-o plainfile good.pdf", 3},
      {"-o plainfile/sub good.pdf", 3},
      {"-o out --op ON good.pdf", 1},
      {"-o out --flatten none good.pdf", 1},
      {"-o out --bogus good.pdf", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = Dravik(dir.Path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
  }
}

// Each message says what is wrong with what the user gave.
TEST(RunOutcome, MessagesNameWhatWasWrong) {
  TempDir dir;
  dir.Write("doc.pdf", MakeDoc(1));
  dir.Write("plainfile", "x");
  struct Case {
    const char* args;
    const char* expect;
    const char* never;  // a part that would mislead
  } cases[] = {
      {"-o plainfile doc.pdf",
       "Error: Failed to create the output directory: ", "not a valid PDF document"},
      {"-o plainfile doc.pdf", "/plainfile (a file of that name is in the way)\n", "Processing"},
      {"-o out -c 0,0,300 doc.pdf",
       "Error: An illegal value was specified for 'crop' option: 0,0,300 (four numbers x1,y1,x2,y2 are needed)\n",
       "'clip'"},
      {"-o out --config nosuch.xml doc.pdf",
       "\nFailed to load Morlex xml configuration file. nosuch.xml: Failed to find specified Morlex "
       "configuration file.\nProcessing... \n",
       "file.Processing"},
      {"-o out --op ON doc.pdf", "Error: Invalid op parameter: 'ON' is not one of off, on, pdfx.\n", "Processing"},
      {"-o out --pages 0 doc.pdf", "Error: An illegal value was specified for 'pages' option: 0\n", "Error: Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = Dravik(dir.Path(), c.args);
    EXPECT_TRUE(Has(r.out, c.expect)) << r.out;
    EXPECT_FALSE(Has(r.out, c.never)) << r.out;
  }
}

// A named pipe or a device among the inputs is reported as unreadable; the
// run neither waits for a writer on the pipe nor reads /dev/zero forever,
// and the documents beside them convert.
TEST(RunOutcome, PipesAndDevicesAreReportedNotWaitedOn) {
  TempDir dir;
  fs::create_directories(dir.File("in"));
  dir.Write("in/doc.pdf", MakeDoc(1));
  ASSERT_EQ(::mkfifo(dir.File("in/pipe.pdf").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.File("in/zero.pdf").c_str()), 0);
  // The time limit turns a wait into a failed test instead of a stuck one.
  const RunResult r = Dravik(dir.Path(), "-o out --flatten off --nothumbs in", "", "timeout 120");
  EXPECT_EQ(r.status, 2) << r.out;
  for (const char* name : {"pipe.pdf", "zero.pdf"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Has(r.out, "Error: Failed to read: " + dir.File("in/") + name + "\nThe file might not be a valid PDF document.")) << r.out;
    EXPECT_TRUE(Has(r.out, "Not a regular file: " + dir.File("in/") + name)) << r.out;
  }
  EXPECT_TRUE(fs::exists(dir.File("out/in/doc.svg"))) << r.out;
}

// A page tree that claims more pages than it holds: the pages it has are
// written, the missing ones reported by number, and the document is
// finished (its XML wrapper written) before the run goes on.
TEST(RunOutcome, MissingPagesAreReportedAndTheRunGoesOn) {
  TempDir dir;
  fs::create_directories(dir.File("in"));
  dir.Write("in/claims2.pdf", OneKidClaiming("2"));
  dir.Write("in/zgood.pdf", MakeDoc(1));
  RunResult r = Dravik(dir.Path(), "-o out --flatten off --nothumbs in/claims2.pdf in/zgood.pdf");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(Has(r.out, "Error: Page number 2 not found in claims2.pdf.\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "does not exist")) << r.out;
  EXPECT_FALSE(Has(r.out, "Failed to read")) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/claims2_1.svg"))) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/claims2.xml"))) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/zgood.svg"))) << r.out;
}

// A user crop box on a document with a page it lacks: the blank stand-in
// for the missing page takes no writes, so the run goes on and every page
// is written, the real one cropped.
TEST(RunOutcome, UserCropOnAMissingPageKeepsTheRunGoing) {
  TempDir dir;
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [10 0 R 40 0 R] /Count 2 >>");
  b.Object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  dir.Write("lacks.pdf", b.FinishClassic("/Root 1 0 R"));
  const RunResult r = Dravik(dir.Path(), "-o out -c 10,10,300,400 --nothumbs lacks.pdf");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(Has(r.out, "SetDirty")) << r.out;
  ASSERT_TRUE(fs::exists(dir.File("out/lacks_1.svg"))) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/lacks_2.svg"))) << r.out;
  EXPECT_TRUE(Has(TempDir::Read(dir.File("out/lacks_1.svg")), "width=\"290")) << TempDir::Read(dir.File("out/lacks_1.svg")).substr(0, 400);
}

// A direct font met on page 1 lives in an object that a damaged page 2
// names again as its graphics state. The font is written with the shared
// fonts at the end, so that object must not be dropped with page 2.
TEST(RunOutcome, DirectFontsOutliveALaterPageThatNamesTheirHolder) {
  TempDir dir;
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font 6 0 R >> /Contents 5 0 R >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 7 0 R >>"
              " /ExtGState << /G1 6 0 R >> >> /Contents 5 0 R >>");
  b.Stream(5, "", "/G1 gs BT /F1 12 Tf 20 100 Td (Hello) Tj ET");
  b.Object(6, "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
  b.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  dir.Write("holder.pdf", b.FinishClassic("/Root 1 0 R"));
  const RunResult r = Dravik(dir.Path(), "-o out --nothumbs holder.pdf");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* name : {"out/holder_1.svg", "out/holder_2.svg", "out/holder.css"})
    EXPECT_TRUE(fs::exists(dir.File(name))) << name << r.out;
  EXPECT_TRUE(Has(TempDir::Read(dir.File("out/holder.css")), "font-family")) << r.out;
}

// /Count 2147483647 with one kid: the default page list is one run of
// numbers, never a set of two thousand million; the missing ones cost a
// few lines.
TEST(RunOutcome, HugePageCountsCostNeitherMemoryNorLines) {
  TempDir dir;
  dir.Write("huge.pdf", OneKidClaiming("2147483647"));
  for (const char* pages : {"-", "odd", "1,5-"}) {
    SCOPED_TRACE(pages);
    const RunResult r =
        Dravik(dir.Path(), std::string("-o out --flatten off --nothumbs --pages ") + pages + " huge.pdf");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(fs::exists(dir.File("out/huge_1.svg"))) << r.out;
    EXPECT_TRUE(fs::exists(dir.File("out/huge.xml"))) << r.out;
    EXPECT_EQ(Count(r.out, " not found in huge.pdf.\n"), 10) << r.out;
    EXPECT_TRUE(Has(r.out, " to 2147483647 not found in huge.pdf either: the document has 1 page.\n")) << r.out;
    EXPECT_LT(r.out.size(), 2000u);
  }
}

// Page trees whose /Count claims pages they do not hold, with the default
// options (flattening and thumbnails on): the pages held are written, each
// missing number is reported once with the file, and the run costs what a
// one-page document costs. The fixtures are made by
// tests/data/pagetree/make_pagetree.py; their pages are flattened.
TEST(RunOutcome, DeclaredPageCountsAreNotTrustedOnTheDefaultRoad) {
  struct Case {
    const char* name;
    int held;       // pages written
    int reported;   // "Page number N not found in FILE." lines
    const char* last;  // the last line about missing pages
  } cases[] = {
      {"count-huge", 1, 10,
       "Error: Page numbers from 12 to 2147483647 not found in count-huge.pdf either: the document has 1 page.\n"},
      {"count-two", 1, 1, "Error: Page number 2 not found in count-two.pdf.\n"},
      {"count-nested", 2, 4, "Error: Page number 6 not found in count-nested.pdf.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = std::string(c.name) + ".pdf";
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = Dravik(dir.Path(), "-o out " + zel::testing_support::TestDataPath("pagetree/" + file));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 2) << r.out;
    // A second or so even in a sanitizer build; the count trusted took ten.
    EXPECT_LT(seconds, 5.0) << r.out;
    for (int n = 1; n <= c.held; ++n) {
      const std::string page = dir.File("out/" + std::string(c.name) + "_" + std::to_string(n));
      EXPECT_TRUE(Has(TempDir::Read(page + ".svg"), "Held page")) << n << r.out;
      EXPECT_TRUE(fs::exists(page + "_thumb.jpg")) << n << r.out;
    }
    EXPECT_FALSE(fs::exists(dir.File("out/" + std::string(c.name) + "_" + std::to_string(c.held + 1) + ".svg")));
    EXPECT_TRUE(fs::exists(dir.File("out/" + std::string(c.name) + ".xml"))) << r.out;
    EXPECT_EQ(Count(r.out, " not found in " + file + ".\n"), c.reported) << r.out;
    for (int n = c.held + 1; n <= c.held + c.reported; ++n)
      EXPECT_EQ(Count(r.out, "Page number " + std::to_string(n) + " not found"), 1) << n << r.out;
    EXPECT_TRUE(Has(r.out, c.last)) << r.out;
    EXPECT_EQ(Count(r.out, "Page number "), c.reported) << r.out;
    EXPECT_FALSE(Has(r.out, "flattening")) << r.out;
  }
  // A count below zero holds no pages: the document fails as one without.
  TempDir dir;
  const std::string path = zel::testing_support::TestDataPath("pagetree/count-negative.pdf");
  const RunResult r = Dravik(dir.Path(), "-o out " + path);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(Has(r.out, "Error: No pages were found in: " + path + "\n")) << r.out;
}

// Flattening and thumbnails are built: no run notes them as missing, with
// or without the options that used to silence the note, and nothing
// is printed per page. Thumbnails are written beside the pages unless
// switched off.
TEST(RunOutcome, BuiltFeaturesAreNotNoted) {
  TempDir dir;
  fs::create_directories(dir.File("in"));
  dir.Write("in/a.pdf", MakeDoc(3));
  dir.Write("in/b.pdf", MakeDoc(2));
  struct Case {
    const char* options;
    const char* note;  // "" for none
    bool thumbs;
  } cases[] = {
      {"", "", true},
      {"--flatten off", "", true},
      {"--flatten simple --nothumbs", "", false},
      {"--flatten off --nothumbs", "", false},
      {"--verb 0", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    fs::remove_all(dir.File("out"));
    const RunResult r = Dravik(dir.Path(), std::string("-o out ") + c.options + " in");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Count(r.out, "not available"), *c.note ? 1 : 0) << r.out;
    if (*c.note) EXPECT_TRUE(Has(r.out, c.note)) << r.out;
    EXPECT_FALSE(Has(r.out, "Error")) << r.out;
    EXPECT_TRUE(fs::exists(dir.File("out/in/a_3.svg"))) << r.out;
    EXPECT_EQ(fs::exists(dir.File("out/in/a_3_thumb.jpg")), c.thumbs) << r.out;
    EXPECT_EQ(fs::exists(dir.File("out/in/b_1_thumb.jpg")), c.thumbs) << r.out;
    // The XML wrapper lists each thumbnail under its page.
    EXPECT_EQ(Has(TempDir::Read(dir.File("out/in/a.xml")), "href=\"a_3.svg\" width=\"612.0000\" height=\"792.0000\">\n"
                                                             "   <thumb href=\"a_3_thumb.jpg\"/>\n"),
              c.thumbs);
  }
}

// A failure the page writer reports itself reaches the user with one
// "Error: " prefix, and fails the run.
TEST(RunOutcome, PageWriterFailuresHaveOnePrefix) {
  TempDir dir;
  dir.Write("doc.pdf", MakeDoc(1));
  // A folder where the page file should go: the page cannot be written.
  fs::create_directories(dir.File("out/doc.svg"));
  const RunResult r = Dravik(dir.Path(), "-o out --flatten off --nothumbs doc.pdf");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(Has(r.out, "Error: ")) << r.out;
  EXPECT_FALSE(Has(r.out, "Error: Error: ")) << r.out;
}

// At the end of standard input the prompt stops: no password was given,
// and no wrong one is claimed. Lines are whole passwords, blanks included.
TEST(RunOutcome, PasswordPromptStopsAtTheEndOfInput) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
  TempDir dir;
  dir.Write("plain.pdf", MakeDoc(1));
  Encrypt(dir, "two words", "locked.pdf");

  RunResult r = Dravik(dir.Path(), "-o out locked.pdf locked.pdf");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(Count(r.out, "Error: No password was given. Failed to open: " + dir.File("locked.pdf") + "\n"), 2)
      << r.out;
  EXPECT_EQ(Count(r.out, "Please enter the correct password: "), 2) << r.out;
  EXPECT_FALSE(Has(r.out, "Wrong password. Failed")) << r.out;

  // The last of three wrong lines ends the prompting.
  r = Dravik(dir.Path(), "-o out locked.pdf", "two\nwords\ntwo  words");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(Count(r.out, "Please enter the correct password: "), 3) << r.out;
  EXPECT_TRUE(Has(r.out, "Error: Wrong password. Failed to open: ")) << r.out;

  // A wrong line, then the right one with its blank; the password typed
  // is kept and opens the next document without a prompt.
  fs::create_directories(dir.File("in"));
  Encrypt(dir, "two words", "in/a.pdf");
  Encrypt(dir, "two words", "in/b.pdf");
  r = Dravik(dir.Path(), "-o out in", "two\ntwo words");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Count(r.out, "Please enter the correct password: "), 2) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/in/a.xml"))) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/in/b.xml"))) << r.out;

  // A pipe that stays silent for a while and then ends: the run waits for
  // it, then stops asking.
  const std::string piped = "cd '" + dir.Path() + "' && sleep 1 | " DRAVIK_PROGRAM " -o out2 locked.pdf 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system((piped + " | grep -q 'No password was given'").c_str())), 0);
}

// Revisions 5 and 6 take the SASLprep form of a password: one typed with
// an ordinal indicator and a soft hyphen opens the document whose password
// is their prepared form.
TEST(RunOutcome, NewestRevisionsPreparePasswords) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf is not installed";
  TempDir dir;
  dir.Write("plain.pdf", MakeDoc(1));
  Encrypt(dir, "SaSLprep", "prep.pdf");
  for (const char* typed : {"SaSLprep", "S\xc2\xaaSL\xc2\xadprep"}) {
    SCOPED_TRACE(typed);
    fs::remove_all(dir.File("out"));
    const RunResult r = Dravik(dir.Path(), std::string("-o out --noprompt -p '") + typed + "' prep.pdf");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir.File("out/prep.xml"))) << r.out;
  }
}

// The same with a document of another producer, when the shared corpus is
// beside the repository.
TEST(RunOutcome, CorpusDocumentOpensWithItsUnpreparedPassword) {
  const std::string file =
      zel::testing_support::TestDataPath("../../../shared/corpus/encryption/pdfjs__saslprep-r6.pdf");
  if (!fs::exists(file)) GTEST_SKIP() << "the shared corpus is not beside the repository";
  TempDir dir;
  for (const char* typed : {"SaSLprep", "S\xc2\xaaSL\xc2\xadprep"}) {
    SCOPED_TRACE(typed);
    fs::remove_all(dir.File("out"));
    const RunResult r = Dravik(dir.Path(), std::string("-o out --noprompt -p '") + typed + "' '" + file + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir.File("out/pdfjs__saslprep-r6.xml"))) << r.out;
  }
}

// The flatten modes through the program: one filled rectangle is a
// background image in simple mode and stays a path in fast mode; with a
// pixel limit too small for one strip the page is reported, left as it was
// and still converted.
TEST(RunOutcome, FlattenModesAndATooSmallPixelLimit) {
  TempDir dir;
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>");
  b.Stream(4, "", "1 0 0 rg 0 50 612 300 re f BT /F1 20 Tf 72 700 Td (Flattened words) Tj ET");
  b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  dir.Write("rect.pdf", b.FinishClassic("/Root 1 0 R"));
  struct Case {
    const char* options;
    bool image;
    bool too_small;
  } cases[] = {
      {"--flatten simple", true, false},
      {"--flatten fast", false, false},
      {"", false, false},
      {"--flatten simple --flatten_max_pixels 3000", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    fs::remove_all(dir.File("out"));
    const RunResult r = Dravik(dir.Path(), std::string("-o out --nothumbs ") + c.options + " rect.pdf");
    const std::string svg = TempDir::Read(dir.File("out/rect.svg"));
    EXPECT_TRUE(Has(svg, "Flattened words")) << r.out;
    EXPECT_EQ(Has(svg, "<image"), c.image) << svg;
    EXPECT_EQ(Has(r.out, "Error: Max Image Pixels setting is too small."), c.too_small) << r.out;
    EXPECT_FALSE(Has(r.out, "not available")) << r.out;
  }
}
