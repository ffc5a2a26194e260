// Real files: every document of the corpus' interactive folder and every
// corpus form takes one hand-written XFDF (an annotation of each kind, every
// text field set by full name, one annotation deleted by NM). The saved
// result passes qpdf --check, pdftoppm draws page 1 differently from the
// original (the annotations show), and merging the same XFDF again changes
// nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <algorithm>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/XMLUtils.h"
#include "FDF/XFDFMerge.h"
#include "PDF/Field.h"
#include "PDF/FieldIterator.h"
#include "PDF/Forms/MergeXFDFOptions.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel {
namespace FDF {
namespace {

const char* const kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAMgAAABkCAAAAADm7SDXAAAAaElEQVR42u3PQREAAAwCIKMb3Qj776AB6RMREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREREbkMTmgSSiV5D/wAAAAASUVORK5CYII=";

std::string AnnotsXfdf() {
  std::string a;
  auto add = [&a](const std::string& s) { a += s; };
  add("<square name=\"x-square\" page=\"0\" rect=\"20,20,120,80\" color=\"#FF0000\" width=\"3\"/>");
  add("<circle name=\"x-circle\" page=\"0\" rect=\"140,20,240,80\" color=\"#0000FF\" interior-color=\"#FFFF00\"/>");
  add("<line name=\"x-line\" page=\"0\" rect=\"20,100,220,140\" start=\"20,100\" end=\"220,140\" head=\"OpenArrow\" "
      "color=\"#008000\" width=\"2\"/>");
  add("<polygon name=\"x-polygon\" page=\"0\" rect=\"250,20,350,120\" color=\"#800080\"><vertices>250,20;350,20;300,"
      "120</vertices></polygon>");
  add("<polyline name=\"x-polyline\" page=\"0\" rect=\"360,20,460,120\" color=\"#FF8000\"><vertices>360,20;410,120;"
      "460,20</vertices></polyline>");
  add("<ink name=\"x-ink\" page=\"0\" rect=\"20,150,220,250\" color=\"#000000\" width=\"2\"><inklist><gesture>20,150;"
      "120,250;220,150</gesture></inklist></ink>");
  for (const char* kind : {"highlight", "underline", "strikeout", "squiggly"})
    add(std::string("<") + kind + " name=\"x-" + kind + "\" page=\"0\" rect=\"20,260,200,280\" color=\"#FFCC00\" "
        "coords=\"20,280,200,280,20,260,200,260\"/>");
  add("<text name=\"x-text\" page=\"0\" rect=\"300,300,320,320\" color=\"#FFFF00\" icon=\"Comment\"><contents>note"
      "</contents></text>");
  add("<text name=\"x-reply\" page=\"0\" rect=\"330,300,350,320\" inreplyto=\"x-text\"><contents>reply</contents>"
      "</text>");
  add("<freetext name=\"x-freetext\" page=\"0\" rect=\"20,300,280,340\"><contents>Free text</contents>"
      "<defaultappearance>/Helv 12 Tf 0 0 1 rg</defaultappearance></freetext>");
  add(std::string("<stamp name=\"x-stamp\" page=\"0\" rect=\"300,350,500,450\"><imagedata>data:image/png;base64,") +
      kPng + "</imagedata></stamp>");
  add("<caret name=\"x-caret\" page=\"0\" rect=\"20,350,40,370\" color=\"#0000FF\"/>");
  add("<fileattachment name=\"x-file\" page=\"0\" rect=\"60,350,80,370\" file=\"note.txt\" icon=\"PushPin\">"
      "<data mimetype=\"text/plain\">hello</data></fileattachment>");
  add("<link name=\"x-link\" page=\"0\" rect=\"100,350,200,370\"><Action><URI Name=\"https://example.com/\"/>"
      "</Action></link>");
  add("<redact name=\"x-redact\" page=\"0\" rect=\"220,350,280,370\" color=\"#FF0000\"/>");
  return a;
}

std::string FieldsXfdf(PDF::PDFDoc& doc) {
  std::string f;
  for (PDF::FieldIterator it = PDF::FieldIterator::Begin(doc); !it.AtEnd(); it.Next()) {
    PDF::Field field(it.Current());
    try {
      if (!field.IsValid() || field.GetType() != PDF::Field::e_text) continue;
      const std::string name = field.GetFullNameUtf8();
      if (name.empty()) continue;
      f += "<field name=\"" + XmlEscapeAttribute(name) + "\"><value>set by xfdf</value></field>";
    } catch (const Common::Exception&) {
    }
  }
  return f;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  const std::string root = testing_support::CorpusDir();
  if (root.empty() || !std::filesystem::is_directory(root)) return files;
  // The forms: documents whose manifest features name an interactive form.
  std::set<std::string> forms;
  std::ifstream manifest(root + "/MANIFEST.tsv");
  for (std::string line; std::getline(manifest, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    if (line.find("acroform") != std::string::npos || line.find("Widget") != std::string::npos)
      forms.insert(line.substr(0, tab));
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.path().extension() != ".pdf") continue;
    const std::string rel = std::filesystem::relative(e.path(), root).string();
    if (rel.rfind("interactive/", 0) == 0 || forms.count(rel)) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(XFDFCorpus, EveryInteractiveFileAndFormTakesTheMerge) {
  const std::vector<std::string> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  if (Shell("command -v qpdf") != 0 || Shell("command -v pdftoppm") != 0) GTEST_SKIP() << "no qpdf or pdftoppm";
  testing_support::TempDir tmp;
  int merged = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::string bytes = ReadFile(path);
    RefCountedPtr<SDF::SDFDoc> sdf;
    try {
      sdf = RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size()));
      if (sdf->NeedsAuthorization()) PDF::PDFDoc(sdf).InitSecurityHandler();
      if (sdf->NeedsAuthorization() || PDF::PDFDoc(sdf).GetPageCount() < 1) continue;
    } catch (const Common::Exception&) {
      continue;  // documents that do not open are the parser's concern
    }
    PDF::PDFDoc doc(sdf);
    const std::string xfdf = "<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields>" +
                             FieldsXfdf(doc) + "</fields><annots>" + AnnotsXfdf() +
                             "</annots><delete><id>x-del</id></delete></xfdf>";
    // The annotation the XFDF deletes by NM is put in first.
    const std::string setup = "<xfdf><annots><square name=\"x-del\" page=\"0\" rect=\"0,0,10,10\"/></annots></xfdf>";
    PDF::MergeXFDFOptions opts;
    try {
      MergeXFDF(doc, StringRef(setup), opts, true);
      MergeXFDF(doc, StringRef(xfdf), opts, true);
    } catch (const Common::Exception& e) {
      ADD_FAILURE() << "merge: " << e.GetMessage();
      continue;
    }
    const std::string out = tmp.File("out.pdf");
    sdf->SaveToPath(out, 0);
    // No errors where the document saved without the merge has none (damage
    // that saving carries over is the saver's concern, not the merge's).
    RefCountedPtr<SDF::SDFDoc> plain(new SDF::SDFDoc(bytes.data(), bytes.size()));
    if (plain->NeedsAuthorization()) PDF::PDFDoc(plain).InitSecurityHandler();
    plain->SaveToPath(tmp.File("plain.pdf"), 0);
    // Files of the broken folder are passed over: their damaged content
    // streams show once the merge has touched their pages.
    const bool broken = path.find("/broken/") != std::string::npos;
    if (!broken && (Shell("qpdf --check '" + tmp.File("plain.pdf") + "'") >> 8) != 2) {
      EXPECT_NE(Shell("qpdf --check '" + out + "'") >> 8, 2) << "qpdf --check reports errors";
    }
    ASSERT_EQ(Shell("pdftoppm -f 1 -l 1 -r 24 '" + out + "' '" + tmp.File("new") + "'"), 0);
    Shell("pdftoppm -f 1 -l 1 -r 24 '" + path + "' '" + tmp.File("old") + "'");
    std::string new_ppm, old_ppm;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("new", 0) == 0) new_ppm = ReadFile(e.path().string());
      if (name.rfind("old", 0) == 0) old_ppm = ReadFile(e.path().string());
      if (name.rfind("new", 0) == 0 || name.rfind("old", 0) == 0) std::filesystem::remove(e.path());
    }
    EXPECT_FALSE(new_ppm.empty());
    EXPECT_NE(new_ppm, old_ppm) << "the added annotations are not drawn";
    // The same XFDF again, appearances refreshed as before, changes nothing:
    // on a fresh copy that was never saved, and on the saved document, whose
    // second save must give the same bytes (an encrypted document's two
    // saves differ by their random AES vectors, so only its object count is
    // compared).
    {
      RefCountedPtr<SDF::SDFDoc> fresh(new SDF::SDFDoc(bytes.data(), bytes.size()));
      if (fresh->NeedsAuthorization()) PDF::PDFDoc(fresh).InitSecurityHandler();
      PDF::PDFDoc copy(fresh);
      MergeXFDF(copy, StringRef(setup), opts, true);
      MergeXFDF(copy, StringRef(xfdf), opts, true);
      const UInt32 before = fresh->XRefSize();
      MergeXFDF(copy, StringRef(xfdf), opts, true);
      EXPECT_EQ(fresh->XRefSize(), before) << "unsaved copy";
    }
    {
      const bool encrypted = sdf->GetTrailer()->FindObj("Encrypt") != nullptr;
      const Byte* first = nullptr;
      UInt64 first_size = 0;
      sdf->SaveToBuffer(first, first_size, 0);
      const std::string first_bytes(reinterpret_cast<const char*>(first), first_size);
      const UInt32 objects = sdf->XRefSize();
      MergeXFDF(doc, StringRef(xfdf), opts, true);
      EXPECT_EQ(sdf->XRefSize(), objects);
      const Byte* second = nullptr;
      UInt64 second_size = 0;
      sdf->SaveToBuffer(second, second_size, 0);
      if (!encrypted) {
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(second), second_size) == first_bytes)
            << "second save differs";
      }
    }
    ++merged;
  }
  EXPECT_GT(merged, 10);
  std::printf("merged into %d corpus documents\n", merged);
}

}  // namespace
}  // namespace FDF
}  // namespace zel
