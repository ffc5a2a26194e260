// Runs the built dravik program on folders of small documents and checks
// its output text, exit status and files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/filesystem.hpp>

#include "RunDravik.h"
#include "support/PdfBuilder.h"
#include "support/TempDir.h"
#include "support/TestDocs.h"

using zel::testing_support::MakeDoc;
using zel::testing_support::TempDir;
namespace fs = boost::filesystem;

using zel::testing_support::Dravik;
using zel::testing_support::Has;
using zel::testing_support::RunResult;

TEST(CommandLine, HelpVersionAndOptionChecks) {
  TempDir dir;
  struct Case {
    const char* args;
    int status;
    const char* expect;  // a part of the output, or "" for no output at all
  } cases[] = {
      {"", 0, "Usage: dravik [<options>] file...\n"},
      {"--help --svgz", 0, "\nExamples:\n dravik -o test_out/ex1"},
      {"--version --flatten none", 0, "Zentok DRAVIK V11.9086415.\n"},
      {"--flatten none x.pdf", 1, "Error: Invalid flatten parameter.\n"},
      {"--flatten_threshold loose x.pdf", 1, "Error: Invalid flatten_threshold parameter.\n"},
      {"--op ON x.pdf", 1, "Error: Invalid op parameter: 'ON' is not one of off, on, pdfx.\n"},
      {"--flatten FAST --flatten_threshold Keep_Most", 0, "No input files specified.\n"},
      {"--bogus --help", 1, "Error: "},
      {"--verb notanumber x.pdf", 1, "Error: "},
      {"--verb 0 missing.pdf", 2, ""},
      {"missing.pdf", 2, "Error: Wrong input filename or path: missing.pdf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = Dravik(dir.Path(), c.args);
    EXPECT_EQ(r.status, c.status);
    if (*c.expect)
      EXPECT_TRUE(Has(r.out, c.expect)) << r.out;
    else
      EXPECT_EQ(r.out, "");
  }
}

TEST(CommandLine, PrefixesOfLongOptionsAreAccepted) {
  TempDir dir;
  const RunResult r = Dravik(dir.Path(), "--vers");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Has(r.out, "Zentok DRAVIK")) << r.out;
}

// The libraries opened on first use (text shaping, HD Photo, SVG
// pictures, Unicode support, the parallel pipeline) are not loaded by a run
// that does not need them: the dynamic loader's own report of a version
// query and of a plain conversion names none of them, while it does name a
// library every run loads.
TEST(CommandLine, StartsWithoutTheLibrariesOpenedOnFirstUse) {
  TempDir dir;
  dir.Write("doc.pdf", MakeDoc(2));
  for (const char* args : {"--version", "-o out doc.pdf"}) {
    SCOPED_TRACE(args);
    const std::string out = Dravik(dir.Path(), args, "", "LD_DEBUG=libs").out;
    ASSERT_TRUE(Has(out, "libc.so.6")) << out.substr(0, 2000);
    for (const char* lib : {"libharfbuzz.so", "libjxrglue.so", "libjpegxr.so", "librsvg-2.so", "libcairo.so",
                            "libicuuc.so", "libicudata.so", "libtbb.so"})
      EXPECT_FALSE(Has(out, lib)) << lib;
  }
}

// Help, the version and an empty file list are answered before the library
// starts: nothing is probed in the temporary folder for them, while a
// conversion makes its scratch folder there. Their texts stay as they were.
TEST(CommandLine, AnswersWithoutConvertingBeforeTheLibraryStarts) {
  TempDir dir;
  dir.Write("doc.pdf", MakeDoc(1));
  const std::string tmp = dir.Path() + "/tmp";
  ASSERT_TRUE(fs::create_directories(tmp));
  struct Case {
    const char* args;
    bool starts;
    const char* expect;
  } cases[] = {
      {"--version", false, "Zentok DRAVIK V11.9086415.\n"},
      {"--help", false, "Usage: dravik [<options>] file...\n"},
      {"", false, "\nExamples:\n"},
      {"--flatten fast", false, "No input files specified.\n"},
      {"-o out doc.pdf", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = Dravik(dir.Path(), c.args, "", "TMPDIR='" + tmp + "'");
    const std::string& out = r.out;
    EXPECT_EQ(r.status, 0) << out;
    if (*c.expect) {
      EXPECT_TRUE(Has(out, c.expect)) << out;
    }
    EXPECT_EQ(fs::exists(tmp + "/vornial"), c.starts);
  }
}

TEST(CommandLine, OutputFolderIsCreatedOrFailsWithStatusThree) {
  TempDir dir;
  dir.Write("doc.pdf", MakeDoc(1));
  RunResult r = Dravik(dir.Path(), "-o out/a/b doc.pdf");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/a/b/doc.xml"))) << r.out;

  dir.Write("file", "x");
  r = Dravik(dir.Path(), "-o file/sub doc.pdf");
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(Has(r.out, "Error: Failed to create the output directory: ")) << r.out;
}

TEST(CommandLine, FolderWalkSkipsBrokenFilesAndMirrorsFolders) {
  TempDir dir;
  fs::create_directories(dir.File("docs/sub"));
  dir.Write("docs/a.pdf", MakeDoc(1));
  dir.Write("docs/UPPER.PDF", MakeDoc(1));
  dir.Write("docs/notes.txt", "not a document");
  dir.Write("docs/broken.pdf", "this is not a PDF file at all");
  dir.Write("docs/sub/b.pdf", MakeDoc(1));
  // A link back to the walked folder must not be followed round and round.
  fs::create_directory_symlink("..", dir.File("docs/sub/loop"));

  // broken.pdf fails the run.
  RunResult r = Dravik(dir.Path(), "-o out docs");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/docs/a.xml")));
  EXPECT_TRUE(fs::exists(dir.File("out/docs/UPPER.xml")));
  EXPECT_FALSE(fs::exists(dir.File("out/docs/sub/b.xml")));
  EXPECT_FALSE(fs::exists(dir.File("out/docs/notes.xml")));
  EXPECT_TRUE(Has(r.out, "Error: Failed to read: " + dir.File("docs/broken.pdf") +
                             "\nThe file might not be a valid PDF document.\nTrying to save to: "))
      << r.out;
  // Every page of the good files is written.
  EXPECT_TRUE(fs::exists(dir.File("out/docs/a.svg"))) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/docs/UPPER.svg"))) << r.out;

  r = Dravik(dir.Path(), "-o out2 --subfolders docs/");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out2/a.xml"))) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out2/sub/b.xml"))) << r.out;
  EXPECT_TRUE(Has(r.out, "visited before")) << r.out;

  // With an upper-case extension option nothing is ever taken.
  r = Dravik(dir.Path(), "-o out3 --extension .PDF docs");
  EXPECT_FALSE(fs::exists(dir.File("out3/docs/UPPER.xml")));
}

TEST(CommandLine, InputWithoutExtensionAndPageList) {
  TempDir dir;
  dir.Write("report.pdf", MakeDoc(5));
  const RunResult r = Dravik(dir.Path(), "-o out --pages 2,9 report");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Has(r.out, "Error: Page number 9 not found in report.pdf.\n")) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/report.xml")));

  const RunResult bad = Dravik(dir.Path(), "-o out --pages 1,x,3 report.pdf");
  EXPECT_TRUE(Has(bad.out, "Error: An illegal value was specified for 'pages' option: 1,x,3\n")) << bad.out;
  const RunResult box = Dravik(dir.Path(), "-o out --box Media report.pdf");
  EXPECT_TRUE(Has(box.out, "Error: An illegal value was specified for 'box' option: Media\n")) << box.out;
}

TEST(CommandLine, OutputNamesStayInsideTheOutputFolder) {
  TempDir dir;
  dir.Write("doc.pdf", MakeDoc(1));
  const RunResult r = Dravik(dir.Path(), "-o out --prefix ../../evil doc.pdf");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/.._.._evil.xml"))) << r.out;
  EXPECT_FALSE(fs::exists(dir.File("evil.xml")));
}

TEST(CommandLine, DocumentsOfOneNameKeepTheirOwnFiles) {
  TempDir dir;
  fs::create_directories(dir.File("a"));
  fs::create_directories(dir.File("b"));
  dir.Write("a/x.pdf", MakeDoc(1));
  dir.Write("b/x.pdf", MakeDoc(2));
  // Two inputs of one name, and the first again: each gets its own files.
  RunResult r = Dravik(dir.Path(), "--nothumbs -o out a/x.pdf b/x.pdf a/x.pdf");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/x.svg"))) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/x_2_1.svg"))) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/x_2_2.svg"))) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/x_3.svg"))) << r.out;
  EXPECT_TRUE(Has(r.out, "The output name x is already used in this run; the files of " + dir.File("b/x.pdf") +
                             " are named x_2\n"))
      << r.out;

  // One prefix for several files, and names that differ only in the
  // extension's case in a walked folder.
  dir.Write("b/y.pdf", MakeDoc(1));
  dir.Write("b/y.PDF", MakeDoc(1));
  r = Dravik(dir.Path(), "--nothumbs -o out2 --prefix p a/x.pdf b/x.pdf");
  EXPECT_TRUE(fs::exists(dir.File("out2/p.xml"))) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out2/p_2.xml"))) << r.out;
  r = Dravik(dir.Path(), "--nothumbs -o out3 b");
  EXPECT_TRUE(fs::exists(dir.File("out3/b/y.xml"))) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out3/b/y_2.xml"))) << r.out;

  // Separate runs keep the names they are given.
  r = Dravik(dir.Path(), "--nothumbs -o out a/x.pdf");
  EXPECT_FALSE(Has(r.out, "already used")) << r.out;
}

TEST(CommandLine, PasswordsAreNeverShown) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  TempDir dir;
  dir.Write("plain.pdf", MakeDoc(1));
  const std::string make = "cd '" + dir.Path() +
                           "' && qpdf --encrypt s3cretU s3cretO 256 -- plain.pdf locked.pdf >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);

  RunResult r = Dravik(dir.Path(), "-o out --noprompt --verb 2 --pass wr0ngpw locked.pdf");
  EXPECT_TRUE(Has(r.out, "Error: A valid password is required to open: ")) << r.out;
  EXPECT_FALSE(Has(r.out, "wr0ngpw")) << r.out;

  // Three prompts read lines from standard input; none is echoed.
  r = Dravik(dir.Path(), "-o out --verb 2 locked.pdf", "guess1\nguess2\nguess3");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Has(r.out, "Wrong password.\nPlease enter the correct password: ")) << r.out;
  EXPECT_TRUE(Has(r.out, "Error: Wrong password. Failed to open: ")) << r.out;
  EXPECT_FALSE(Has(r.out, "guess")) << r.out;

  r = Dravik(dir.Path(), "-o out --verb 2 locked.pdf", "s3cretU");
  EXPECT_TRUE(fs::exists(dir.File("out/locked.xml"))) << r.out;
  EXPECT_FALSE(Has(r.out, "s3cret")) << r.out;
}

// A password is typed as UTF-8 text; documents of the older revisions keep
// it in PDFDocEncoding, the newer ones in UTF-8. Both open with it.
TEST(CommandLine, NonAsciiPasswordsOpenEveryRevision) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  struct Case {
    const char* name;
    const char* qpdf_options;
    const char* encrypt;
  } cases[] = {
      {"rc4", "--allow-weak-crypto", "128 --use-aes=n"},
      {"aes128", "", "128 --use-aes=y"},
      {"aes256", "", "256"},
  };
  TempDir dir;
  dir.Write("plain.pdf", MakeDoc(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // qpdf stores the password of revisions 2 to 4 in PDFDocEncoding.
    const std::string make = "cd '" + dir.Path() + "' && qpdf " + c.qpdf_options + " --encrypt 'sé1' 'owner' " + c.encrypt + " -- plain.pdf " +
                             c.name + ".pdf >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const RunResult r = Dravik(dir.Path(), std::string("-o out --noprompt --pass 'sé1' ") + c.name + ".pdf");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(Has(r.out, "password")) << r.out;
    EXPECT_TRUE(fs::exists(dir.File(std::string("out/") + c.name + ".xml"))) << r.out;
  }
}

// A password given for a folder does not lock out the documents that open
// without one: the plain one, and one that only restricts its use.
TEST(CommandLine, GivenPasswordLeavesOpenDocumentsOpen) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  TempDir dir;
  fs::create_directories(dir.File("in"));
  dir.Write("in/plain.pdf", MakeDoc(1));
  const std::string make = "cd '" + dir.Path() + "/in' && qpdf --encrypt '' 'owner' 256 --print=none -- plain.pdf "
                           "restricted.pdf >/dev/null 2>&1 && qpdf --encrypt 'secret' 'owner' 256 -- plain.pdf "
                           "locked.pdf >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const RunResult r = Dravik(dir.Path(), "-o out --noprompt --pass secret in");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(Has(r.out, "password")) << r.out;
  for (const char* name : {"plain", "restricted", "locked"})
    EXPECT_TRUE(fs::exists(dir.File(std::string("out/in/") + name + ".xml"))) << name << "\n" << r.out;
}

// Documents without a readable page are reported as such; the page list is
// not blamed, and the next document goes on.
TEST(CommandLine, DocumentsWithoutPages) {
  const auto doc_with_pages = [](const std::string& pages, const std::string& kid) {
    zel::testing_support::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, pages);
    if (!kid.empty()) b.Object(7, kid);
    return b.FinishClassic("/Root 1 0 R");
  };
  struct Case {
    const char* what;
    std::string pages;
    std::string kid;      // object 7, when there is one
    std::string message;  // empty or "read": the document's own path follows; "blank": no message
  } cases[] = {
      {"empty page tree", "<< /Type /Pages /Kids [] /Count 0 >>", "", ""},
      {"page tree that is not a dictionary", "null", "", "read"},
      // A kid that is no page is passed over: page 1 is not found.
      {"kids that are not pages", "<< /Type /Pages /Kids [7 0 R] /Count 1 >>", "<< /Foo 1 >>",
       "Error: Page number 1 not found in empty.pdf.\n"},
      // A kid that cannot be read stands for a blank letter page.
      {"kid that is missing", "<< /Type /Pages /Kids [7 0 R] /Count 1 >>", "", "blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directories(dir.File("docs"));
    dir.Write("docs/empty.pdf", doc_with_pages(c.pages, c.kid));
    dir.Write("docs/good.pdf", MakeDoc(1));
    const RunResult r = Dravik(dir.Path(), "-o out docs");
    // Only the blank stand-in page converts the whole document.
    EXPECT_EQ(r.status, c.message == "blank" ? 0 : 2) << r.out;
    EXPECT_FALSE(Has(r.out, "'pages' option")) << r.out;
    EXPECT_TRUE(fs::exists(dir.File("out/docs/good.svg"))) << r.out;
    if (c.message == "blank") {
      const std::string svg = TempDir::Read(dir.File("out/docs/empty.svg"));
      EXPECT_TRUE(Has(svg, "width=\"612px\" height=\"792px\"")) << r.out;
      EXPECT_FALSE(Has(r.out, "null")) << r.out;
      continue;
    }
    const std::string path = dir.File("docs/empty.pdf");
    const std::string expected = c.message.empty()    ? "Error: No pages were found in: " + path + "\n"
                                 : c.message == "read" ? "Error: Failed to read: " + path + "\n"
                                                       : c.message;
    EXPECT_TRUE(Has(r.out, expected)) << r.out;
    EXPECT_FALSE(fs::exists(dir.File("out/docs/empty.svg")));
  }
}
