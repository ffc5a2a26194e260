// The output files of the built program: several runs converting into one
// folder at once leave whole files only (the output of one run, never a
// mix of two), every SVG well-formed, no run failing to write a file and
// no temporary file behind; symbolic links planted in the output folder
// are never written through.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PageTestUtil.h"
#include "support/PdfBuilder.h"
#include "support/TempDir.h"

using namespace zel;
using namespace zel::dravik::test;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 8;
constexpr int kRounds = 3;
constexpr int kPages = 3;

// A three-page document whose pages, style sheet, Type 3 font file and
// image file all carry the mark `k`, so a file tells which run wrote it.
std::string MarkedDocument(int k) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int p = 0; p < kPages; ++p) kids += std::to_string(10 + p) + " 0 R ";
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) +
                  " /MediaBox [0 0 600 800] >>");
  b.Object(3, "<< /Font << /F1 4 0 R >> /XObject << /Im1 6 0 R >> >>");
  b.Object(4, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
              "/CharProcs << /a 5 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
              "/FirstChar 97 /LastChar 97 /Widths [1000] >>");
  b.Stream(5, "", "1000 0 0 0 " + std::to_string(100 + k) + " 1000 d1 0 0 " + std::to_string(100 + k) + " 900 re f");
  std::string pixels;
  for (int i = 0; i < 4; ++i) pixels += std::string(1, static_cast<char>(40 * k)) + "\x10\x20";
  b.Stream(6, "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
           pixels);
  for (int p = 0; p < kPages; ++p) {
    // Enough drawing that writing a page takes a while, so runs overlap.
    std::string content = "0." + std::to_string(k) + " 0 0 rg\n";
    for (int i = 0; i < 3000; ++i)
      content += std::to_string(i % 500) + " " + std::to_string((i * 7) % 700) + " 10 10 re f\n";
    content += "BT /F1 12 Tf 20 20 Td (aaa) Tj ET q 50 0 0 50 300 300 cm /Im1 Do Q\n";
    b.Object(10 + p, "<< /Type /Page /Parent 2 0 R /Resources 3 0 R /Contents " + std::to_string(20 + p) + " 0 R >>");
    b.Stream(20 + p, "", content);
  }
  return b.FinishClassic("/Root 1 0 R");
}

std::map<std::string, std::string> FilesOf(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = ReadFile(e.path());
  return files;
}

// Runs the shell command and gives its exit status.
int ShellStatus(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

TEST(OutputFilesRun, RunsIntoOneFolderLeaveWholeFilesOnly) {
  testing_support::TempDir dir;
  const std::string program = DRAVIK_PROGRAM;
  const std::string options = " --flatten off --nothumbs --prefix same ";
  std::vector<std::map<std::string, std::string>> expected(kRuns);
  for (int k = 0; k < kRuns; ++k) {
    dir.Write("doc" + std::to_string(k) + ".pdf", MarkedDocument(k));
    // Each run alone, into a folder of its own: what a whole output is.
    const std::string alone = dir.File("alone" + std::to_string(k));
    ASSERT_EQ(ShellStatus("cd '" + dir.Path() + "' && " + program + options + "-o '" + alone + "' doc" +
                  std::to_string(k) + ".pdf >/dev/null 2>&1 </dev/null"),
              0);
    expected[k] = FilesOf(alone);
  }
  const std::set<std::string> names = [&] {
    std::set<std::string> n;
    for (const auto& [name, bytes] : expected[0]) n.insert(name);
    return n;
  }();
  ASSERT_TRUE(names.count("same_1.svg") && names.count("same.css") && names.count("same_fnt0.svg") &&
              names.count("same_img6.png") && names.count("same.xml"))
      << names.size();
  for (int k = 1; k < kRuns; ++k) ASSERT_NE(expected[k].at("same_1.svg"), expected[0].at("same_1.svg"));

  const std::string shared = dir.File("shared");
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string command = "cd '" + dir.Path() + "' && for k in 0 1 2 3 4 5 6 7; do " + program + options +
                          "-o '" + shared + "' doc$k.pdf >log$k.txt 2>&1 </dev/null & done; wait";
    ASSERT_EQ(ShellStatus(command), 0);
    for (int k = 0; k < kRuns; ++k) {
      const std::string log = ReadFile(dir.File("log" + std::to_string(k) + ".txt"));
      EXPECT_EQ(log.find("Error"), std::string::npos) << "run " << k << ": " << log;
    }
    const std::map<std::string, std::string> files = FilesOf(shared);
    std::set<std::string> found;
    for (const auto& [name, bytes] : files) {
      found.insert(name);
      bool whole = false;
      for (int k = 0; k < kRuns && !whole; ++k) {
        const auto it = expected[k].find(name);
        whole = it != expected[k].end() && it->second == bytes;
      }
      EXPECT_TRUE(whole) << name << " is not the output of any one run";
      if (fs::path(name).extension() == ".svg" || fs::path(name).extension() == ".xml") {
        EXPECT_TRUE(IsWellFormedXml(bytes)) << name;
      }
    }
    // Nothing more (no temporary files) and nothing less.
    EXPECT_EQ(found, names);
  }
}

TEST(OutputFilesRun, LinksPlantedInTheOutputFolderAreNeverWrittenThrough) {
  // Without and with the thumbnails and the flattening of the defaults.
  for (const std::string options : {" --flatten off --nothumbs", ""}) {
    SCOPED_TRACE(options);
    testing_support::TempDir dir, outside;
    dir.Write("doc.pdf", MarkedDocument(1));
    const std::string program = DRAVIK_PROGRAM;
    const std::string run =
        "cd '" + dir.Path() + "' && " + program + options + " -o out doc.pdf >log.txt 2>&1 </dev/null";
    ASSERT_EQ(ShellStatus(run), 0);
    const std::map<std::string, std::string> expected = FilesOf(dir.File("out"));
    // Flattened pages name their pictures after the objects flattening made.
    std::string names;
    bool picture = false;
    for (const auto& [name, bytes] : expected) {
      names += name + " ";
      picture |= name.rfind("doc_img", 0) == 0;
    }
    ASSERT_TRUE(expected.count("doc_1.svg") && expected.count("doc_fnt0.svg") && picture) << names;
    ASSERT_EQ(expected.count("doc_1_thumb.jpg"), options.empty() ? 1u : 0u);
    fs::remove_all(dir.File("out"));
    fs::create_directory(dir.File("out"));
    // A link at every output name and at its old fixed temporary name.
    int n = 0;
    for (const auto& [name, bytes] : expected) {
      for (const std::string& planted : {name, name + ".part"}) {
        const std::string victim = outside.Write("victim" + std::to_string(n++), "outside");
        fs::create_symlink(victim, dir.File("out/" + planted));
      }
    }
    ASSERT_EQ(ShellStatus(run), 0) << ReadFile(dir.File("log.txt"));
    EXPECT_EQ(ReadFile(dir.File("log.txt")).find("Error"), std::string::npos) << ReadFile(dir.File("log.txt"));
    for (const auto& e : fs::directory_iterator(outside.Path())) EXPECT_EQ(ReadFile(e.path()), "outside") << e.path();
    for (const auto& [name, bytes] : expected) {
      const std::string path = dir.File("out/" + name);
      EXPECT_FALSE(fs::is_symlink(path)) << name;
      EXPECT_EQ(ReadFile(path), bytes) << name;
    }
  }
}

TEST(OutputFilesRun, FileNamesKeepTheirBytesAndAreEscapedInUrls) {
  struct Case {
    const char* what;
    std::string input;   // the document's file name, without ".pdf"
    std::string prefix;  // --prefix, or empty
    std::string stem;    // what every output name starts with
    std::string url;     // the same inside a URL
    std::string text;    // the same as XML text
  } cases[] = {
      {"plain", "doc", "", "doc", "doc", "doc"},
      {"blank and hash", "report #3", "", "report #3", "report%20%233", "report #3"},
      {"query and percent", "a?b%c", "", "a?b%c", "a%3Fb%25c", "a?b%c"},
      {"ampersand", "r&d", "", "r&d", "r%26d", "r&amp;d"},
      {"file name not UTF-8", "caf\xE9", "", "caf\xE9", "caf%E9", "caf&#xE9;"},
      {"prefix not UTF-8", "doc", "p\xFF", "p\xFF", "p%FF", "p&#x00FF;"},
  };
  const std::string program = DRAVIK_PROGRAM;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    dir.Write(c.input + ".pdf", MarkedDocument(2));
    std::string run = "cd '" + dir.Path() + "' && " + program + " --flatten off --nothumbs -o out";
    if (!c.prefix.empty()) run += " --prefix '" + c.prefix + "'";
    run += " '" + c.input + ".pdf' >log.txt 2>&1 </dev/null";
    ASSERT_EQ(ShellStatus(run), 0);
    const std::string log = ReadFile(dir.File("log.txt"));
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    const std::string out = dir.File("out/");
    const std::string page = ReadFile(out + c.stem + "_1.svg");
    EXPECT_EQ(page.rfind("<?xml-stylesheet type=\"text/css\" href=\"" + c.url + ".css\"?>\n", 0), 0u) << page;
    EXPECT_NE(page.find("xlink:href=\"" + c.url + "_img6.png\""), std::string::npos);
    EXPECT_TRUE(IsWellFormedXml(page));
    EXPECT_NE(ReadFile(out + c.stem + ".css").find("src:url(\"./" + c.url + "_fnt0.svg\")"), std::string::npos);
    EXPECT_NE(ReadFile(out + c.stem + "_fnt0.svg").find("<glyph"), std::string::npos);
    EXPECT_FALSE(ReadFile(out + c.stem + "_img6.png").empty());
    const std::string xml = ReadFile(out + c.stem + ".xml");
    EXPECT_NE(xml.find("<doc name=\"" + c.text + "\" ext=\"svg\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("href=\"" + c.url + "_3.svg\""), std::string::npos) << xml;
    EXPECT_TRUE(IsWellFormedXml(xml));
  }
}

TEST(OutputFilesRun, PreservedFontNamesGiveFileNamesOfLettersDigitsAndUnderscores) {
  testing_support::TempDir dir;
  dir.Write("doc.pdf", MarkedDocument(3));
  const std::string program = DRAVIK_PROGRAM;
  ASSERT_EQ(ShellStatus("cd '" + dir.Path() + "' && " + program +
                        " --flatten off --nothumbs --preserve_fontnames -o out doc.pdf >log.txt 2>&1 </dev/null"),
            0);
  // The font file is the one SVG file that is not a page.
  std::set<std::string> fonts;
  for (const auto& e : fs::directory_iterator(dir.File("out"))) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() == ".svg" && name != "doc_1.svg" && name != "doc_2.svg" && name != "doc_3.svg")
      fonts.insert(name);
  }
  ASSERT_EQ(fonts.size(), 1u);
  const std::string name = *fonts.begin();
  EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_."),
            std::string::npos)
      << name;
  EXPECT_NE(ReadFile(dir.File("out/doc.css")).find("src:url(\"./" + name + "\")"), std::string::npos);
}

namespace {

// Moves the cross-reference offset of object `num` of a classic table by
// `delta` bytes, so that the object cannot be read where the table says.
std::string BreakOffset(std::string pdf, int num, int delta) {
  const std::size_t table = pdf.find("\n0000000000 65535 f \n", pdf.rfind("\nxref\n"));
  const std::size_t entry = table + 1 + 20 * static_cast<std::size_t>(num);
  const long offset = std::stol(pdf.substr(entry, 10));
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010ld", offset + delta);
  pdf.replace(entry, 10, digits);
  return pdf;
}

}  // namespace

TEST(OutputFilesRun, LateFailuresLoseOnlyThemselves) {
  // An information dictionary with a bad hex string, a Type 3 font (F1)
  // whose glyph procedure lies elsewhere than the table says and a good
  // Type 3 font (F2).
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 4 0 R /F2 6 0 R >> >> /Contents 8 0 R >>");
  const std::string type3 = "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
                            "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                            "/Widths [1000] /CharProcs << /a ";
  b.Object(4, type3 + "5 0 R >> >>");
  b.Stream(5, "", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
  b.Object(6, type3 + "7 0 R >> >>");
  b.Stream(7, "", "1000 0 0 0 1000 1000 d1 0 0 500 500 re f");
  b.Stream(8, "", "BT /F1 12 Tf 20 20 Td (a) Tj /F2 12 Tf (aa) Tj ET");
  b.Object(9, "<< /Title <41 4G> /Author (someone) >>");
  const std::string pdf = BreakOffset(b.FinishClassic("/Root 1 0 R /Info 9 0 R"), 5, 7);

  testing_support::TempDir dir;
  dir.Write("late.pdf", pdf);
  ShellStatus("cd '" + dir.Path() + "' && " DRAVIK_PROGRAM
              " --flatten off --nothumbs -o out late.pdf >log.txt 2>&1 </dev/null");
  const std::string log = ReadFile(dir.File("log.txt"));
  EXPECT_NE(log.find("(the document information is left empty)"), std::string::npos) << log;
  EXPECT_NE(log.find("(the font fnt0 is not written)"), std::string::npos) << log;
  // The style sheet links the font that was written and only that one.
  EXPECT_EQ(ReadFile(dir.File("out/late.css")),
            "@font-face { font-style:normal; font-weight:normal; font-family:fnt1; src:url(\"./late_fnt1.svg\") "
            "format(\"svg\"); }\n");
  EXPECT_FALSE(fs::exists(dir.File("out/late_fnt0.svg")));
  EXPECT_NE(ReadFile(dir.File("out/late_fnt1.svg")).find("<glyph unicode=\"a\""), std::string::npos);
  const std::string xml = ReadFile(dir.File("out/late.xml"));
  EXPECT_TRUE(IsWellFormedXml(xml)) << xml;
  EXPECT_NE(xml.find("  <title></title>\n"), std::string::npos);
  EXPECT_NE(xml.find("  <page id=\"1\" href=\"late.svg\""), std::string::npos) << xml;
  EXPECT_TRUE(IsWellFormedXml(ReadFile(dir.File("out/late.svg"))));
}

TEST(OutputFilesRun, AWrapperThatCannotBeWrittenKeepsTheStyleSheetAndFonts) {
  testing_support::TempDir dir;
  dir.Write("doc.pdf", MarkedDocument(4));
  // A folder where the wrapper goes: the rename onto it fails.
  fs::create_directories(dir.File("out/doc.xml"));
  // The document counts as failed; what its status is is the tool's rule.
  ShellStatus("cd '" + dir.Path() + "' && " DRAVIK_PROGRAM
              " --flatten off --nothumbs -o out doc.pdf >log.txt 2>&1 </dev/null");
  const std::string log = ReadFile(dir.File("log.txt"));
  EXPECT_NE(log.find("Unable to write the file"), std::string::npos) << log;
  EXPECT_NE(ReadFile(dir.File("out/doc.css")).find("src:url(\"./doc_fnt0.svg\")"), std::string::npos) << log;
  EXPECT_NE(ReadFile(dir.File("out/doc_fnt0.svg")).find("<glyph"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir.File("out/doc.xml")));
}
