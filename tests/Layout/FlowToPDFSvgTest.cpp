// SVG images through the PDF content writer: the picture becomes one form
// XObject filling the unit square with the picture's own aspect, nothing
// outside the SVG's bytes is read, and pictures without a usable size are
// skipped with a message.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "Layout/FlowOutput/SvgFormConverter.h"
#include "Layout/Util/TextRecords.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/Image/ImportTestSupport.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

using testing_support::Bytes;

// The result holds exactly the string's characters with no terminating zero, so a size taken from
// it is the length of the markup alone.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Both arguments are pasted in verbatim, so callers supply well-formed, already escaped markup.
// The xlink prefix is declared on the root because one test refers to its picture through
// xlink:href, which would otherwise use an unbound prefix.
std::string Svg(const std::string& attributes, const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
         attributes + ">" + body + "</svg>";
}

// Counts image XObjects reachable from a form's resources, forms included.
UInt32 CountImages(SDF::Obj* xobject, int depth = 0) {
  // The depth limit ends the recursion when forms refer to each other in a circle: levels 0 to 8
  // are looked at, anything deeper counts as 0.
  if (xobject == nullptr || depth > 8) return 0;
  SDF::Obj* dict = xobject->Resolve();
  SDF::Obj* subtype = dict->FindObj("Subtype");
  // An image ends the descent, so a mask hanging off its dictionary is not counted as a second
  // image.
  if (subtype != nullptr && subtype->IsName() && std::string(subtype->GetName()) == "Image") return 1;
  SDF::Obj* res = dict->FindObj("Resources");
  SDF::Obj* xobjects = res != nullptr && res->Resolve()->IsDict() ? res->Resolve()->FindObj("XObject") : nullptr;
  if (xobjects == nullptr || !xobjects->Resolve()->IsDict()) return 0;
  UInt32 n = 0;
  SDF::Obj* map = xobjects->Resolve();
  // Entries are counted per name: one image listed under two names, or reached through two forms,
  // adds 2.
  for (auto it = map->DictBegin(); it != map->DictEnd(); ++it) n += CountImages(it->second, depth + 1);
  return n;
}

// A null or non-array object gives an empty vector, which is why callers assert the size before
// they index the result.
std::vector<double> Numbers(SDF::Obj* array) {
  std::vector<double> v;
  if (array == nullptr || !array->Resolve()->IsArray()) return v;
  for (UInt32 i = 0; i < array->Resolve()->Size(); ++i) v.push_back(array->Resolve()->GetAt(i)->GetNumber());
  return v;
}

// What is left of a drawn page once the writer is gone. Entry i of ctm belongs to entry i of
// forms, and the form pointers are only usable while doc holds the document.
struct Drawn {
  RefCountedPtr<SDF::SDFDoc> doc;  // keeps the forms alive
  std::vector<Common::Matrix2D> ctm;
  std::vector<SDF::Obj*> forms;
  UInt32 objects = 0, skipped = 0;
  std::vector<std::string> messages;
  // Stays -1 when the check did not exit normally, so comparing with 0 fails in that case too.
  int qpdf = -1;
  std::string text;  // pdftotext of the saved page
};

// Runs the script on a one-page document, then reads the page's elements back from memory before
// saving the file for the external tools. Layout units are 1/40 point with y growing downwards:
// the 8000-unit page is 200 points high, so a pen 400 units down stands at 200 - 10 = 190.
Drawn Draw(const std::function<void(FlowToPDFStream&)>& script) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  Drawn d;
  d.doc = doc;
  {
    // The block destroys the writer before the page is read and saved, so its counters and
    // messages have to be copied out inside it.
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(8000, 8000);
    out.MoveRelative(400, 400);  // (10, 190) in points
    script(out);
    out.EndPage();
    d.objects = out.ImageObjects();
    d.skipped = out.SkippedImages();
    d.messages = out.ImageMessages();
  }
  ElementReader reader;
  reader.Begin(pdf.GetPage(1));
  while (Element* e = reader.Next()) {
    if (e->GetType() == Element::e_form) {
      // Matrix and form are pushed together to keep the two vectors in step.
      d.ctm.push_back(e->GetCTM());
      d.forms.push_back(e->GetXObject());
    }
  }
  reader.End();
  testing_support::TempDir dir;
  const std::string file = dir.File("s.pdf");
  doc->SaveToPath(file, SDF::SDFDoc::e_classic_xref);
  // system() returns a wait status, not an exit code, hence the unpacking on the next line. qpdf
  // also exits with a nonzero code for mere warnings, so expecting 0 demands a file without either
  // errors or warnings.
  const int rc = std::system(("qpdf --check '" + file + "' > /dev/null 2>&1").c_str());
  d.qpdf = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  const std::string txt = dir.File("s.txt");
  // If the extraction fails, text stays empty, which only matters to a test that searches it.
  if (std::system(("pdftotext '" + file + "' '" + txt + "' 2>/dev/null").c_str()) == 0) {
    std::ifstream in(txt);
    d.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return d;
}

// The record only points at the bytes, so the buffer must outlive every use of the record. The
// default 400 x 200 units come to 10 x 5 points.
Layout::ImageRecord Record(const Bytes& bytes, Int32 w = 400, Int32 h = 200) {
  Layout::ImageRecord r;
  r.buffer = bytes.data();
  r.buffer_size = static_cast<UInt32>(bytes.size());
  r.width = w;
  r.height = h;
  return r;
}

TEST(FlowToPDFSvgTest, FormFillsTheUnitSquareWithThePicturesAspect) {
  const Bytes svg = Text(Svg("width=\"40pt\" height=\"20pt\"",
                             "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"red\"/>"));
  // The second buffer has equal contents at another address, so a shared form can only come from
  // comparing contents, not pointers.
  Bytes copy = svg;
  const Drawn d = Draw([&](FlowToPDFStream& out) {
    out.OnImage(Record(svg));
    out.MoveRelative(0, 400);
    out.OnImage(Record(copy));
  });
  ASSERT_EQ(d.forms.size(), 2u);
  EXPECT_EQ(d.objects, 1u);  // the same bytes give one form
  // Both sides are resolved first so that the objects are compared, not the references leading to
  // them.
  EXPECT_EQ(d.forms[0]->Resolve(), d.forms[1]->Resolve());
  // The picture's own box keeps its 2:1 aspect; the matrix maps it onto
  // the unit square.
  const std::vector<double> box = Numbers(d.forms[0]->Resolve()->FindObj("BBox"));
  ASSERT_EQ(box.size(), 4u);
  EXPECT_NEAR(box[2] - box[0], 40, 1e-6);
  EXPECT_NEAR(box[3] - box[1], 20, 1e-6);
  const std::vector<double> m = Numbers(d.forms[0]->Resolve()->FindObj("Matrix"));
  ASSERT_EQ(m.size(), 6u);
  // Scale times box size must be 1 on each axis: a 40-point width needs 1/40 and a 20-point height
  // needs 1/20.
  EXPECT_NEAR(m[0] * (box[2] - box[0]), 1, 1e-9);
  EXPECT_NEAR(m[3] * (box[3] - box[1]), 1, 1e-9);
  // The box's left edge must land on x = 0, whatever the box's own origin is.
  EXPECT_NEAR(m[4] + m[0] * box[0], 0, 1e-9);
  // Placed like an image: 10 x 5 points, top-left corner at (10, 190).
  EXPECT_DOUBLE_EQ(d.ctm[0].m_a, 10);
  EXPECT_DOUBLE_EQ(d.ctm[0].m_d, 5);
  EXPECT_DOUBLE_EQ(d.ctm[0].m_h, 10);
  // The matrix places the lower-left corner, so the vertical offset is the top edge minus the
  // height: 190 - 5 = 185.
  EXPECT_DOUBLE_EQ(d.ctm[0].m_v, 185);
  EXPECT_EQ(d.skipped, 0u);
  EXPECT_EQ(d.qpdf, 0);
}

TEST(FlowToPDFSvgTest, AViewBoxAloneGivesTheSize) {
  const Bytes svg = Text(Svg("viewBox=\"0 0 30 90\"", "<circle cx=\"15\" cy=\"45\" r=\"10\"/>"));
  const Drawn d = Draw([&](FlowToPDFStream& out) { out.OnImage(Record(svg)); });
  ASSERT_EQ(d.forms.size(), 1u);
  const std::vector<double> box = Numbers(d.forms[0]->Resolve()->FindObj("BBox"));
  ASSERT_EQ(box.size(), 4u);
  // Only the ratio is compared, 90 / 30 = 3. The record's 2:1 target size must not leak into the
  // form's box.
  EXPECT_NEAR((box[3] - box[1]) / (box[2] - box[0]), 3, 1e-6);
}

TEST(FlowToPDFSvgTest, TextStaysText) {
  const Bytes svg = Text(Svg("width=\"200\" height=\"40\"",
                             "<text x=\"5\" y=\"30\" font-family=\"DejaVu Sans\" font-size=\"20\">Quillwort</text>"));
  // 4000 x 800 units are 100 x 20 points, the same 5:1 shape as the 200 x 40 picture, so the text
  // is not distorted. Letters turned into outlines would give pdftotext nothing to find.
  const Drawn d = Draw([&](FlowToPDFStream& out) { out.OnImage(Record(svg, 4000, 800)); });
  ASSERT_EQ(d.forms.size(), 1u);
  EXPECT_NE(d.text.find("Quillwort"), std::string::npos) << d.text;
  EXPECT_EQ(d.qpdf, 0);
}

// Only bytes inside the SVG are read: a picture given inline as data is
// drawn, while the same picture named by a file, by an absolute or a
// relative reference, and a web font file, are not fetched.
TEST(FlowToPDFSvgTest, NothingOutsideTheBytesIsFetched) {
  testing_support::TempDir dir;
  // 4 x 4 pixels of three bytes each, 48 bytes in all.
  Bytes rows(4 * 4 * 3, 0x80);
  const Bytes png = testing_support::MakePng(4, 4, 8, 2, rows);
  const std::string file = dir.File("secret.png");
  // The temporary stream closes at the end of the statement, so the complete file is on disk
  // before any case names it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  // Base64: three bytes form a 24-bit number that is cut into four 6-bit digits. The PNG
  // signature's 89 50 4E gives 34, 21, 1, 14, written "iVBO". Bytes missing at the end count as
  // zero and their digits become '=', so one leftover byte yields two digits and "==".
  for (size_t i = 0; i < png.size(); i += 3) {
    const UInt32 n = (UInt32(png[i]) << 16) | (i + 1 < png.size() ? UInt32(png[i + 1]) << 8 : 0) |
                     (i + 2 < png.size() ? png[i + 2] : 0);
    b64 += kB64[(n >> 18) & 63];
    b64 += kB64[(n >> 12) & 63];
    b64 += i + 1 < png.size() ? kB64[(n >> 6) & 63] : '=';
    b64 += i + 2 < png.size() ? kB64[n & 63] : '=';
  }
  struct Case {
    const char* what;
    std::string href;
    UInt32 images;
  } cases[] = {
      {"inline data", "data:image/png;base64," + b64, 1},
      {"file URL", "file://" + file, 0},
      {"absolute path", file, 0},
      {"relative path", "secret.png", 0},
  };
  // The inline case also proves that the counter can see a drawn image, which gives the zeros of
  // the other cases their meaning.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string style = "<style>@font-face { font-family: Far; src: url(\"file://" + dir.File("far.ttf") +
                              "\"); }</style>";
    const Bytes svg = Text(Svg("width=\"20\" height=\"20\"",
                               style + "<image x=\"0\" y=\"0\" width=\"20\" height=\"20\" xlink:href=\"" + c.href +
                                   "\"/><text x=\"1\" y=\"15\" font-family=\"Far\">x</text>"));
    const Drawn d = Draw([&](FlowToPDFStream& out) { out.OnImage(Record(svg)); });
    // A reference that is not followed costs only that image: the rest of the picture must still
    // become a form.
    ASSERT_EQ(d.forms.size(), 1u);
    EXPECT_EQ(CountImages(d.forms[0]), c.images);
    EXPECT_EQ(d.qpdf, 0);
  }
}

TEST(FlowToPDFSvgTest, PicturesWithoutAUsableSizeAreSkippedAndReported) {
  struct Case {
    const char* what;
    std::string svg;
  } cases[] = {
      {"no size at all", Svg("", "<rect width=\"5\" height=\"5\"/>")},
      {"empty element", Svg("", "")},
      {"zero width", Svg("width=\"0\" height=\"10\"", "<rect width=\"5\" height=\"5\"/>")},
      {"negative height", Svg("width=\"10\" height=\"-4\"", "")},
      {"zero view box", Svg("viewBox=\"0 0 0 0\"", "")},
      {"not XML", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\" <<<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes svg = Text(c.svg);
    // Each picture gets a fresh document, so the single skip and single message belong to that
    // case alone.
    const Drawn d = Draw([&](FlowToPDFStream& out) { out.OnImage(Record(svg)); });
    EXPECT_TRUE(d.forms.empty());
    EXPECT_EQ(d.skipped, 1u);
    ASSERT_EQ(d.messages.size(), 1u);
    // rfind with position 0 can only match at the very start, which makes this a prefix test.
    EXPECT_EQ(d.messages[0].rfind("SVG image skipped: ", 0), 0u) << d.messages[0];
    EXPECT_EQ(d.qpdf, 0);
  }
}

TEST(FlowToPDFSvgTest, ConverterRejectsSizesThatAreNotFinite) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  // 1e999 is beyond the largest double, about 1.8e308, so it has no finite value, while the height
  // is an ordinary number.
  const Bytes huge = Text(Svg("width=\"1e999\" height=\"10\"", ""));
  const SvgFormResult r = ConvertSvgToForm(*doc, huge.data(), static_cast<UInt32>(huge.size()));
  EXPECT_EQ(r.form, nullptr);
  EXPECT_FALSE(r.error.empty());
  // A null pointer with size 0 must come back as a result without a form, not crash.
  const SvgFormResult none = ConvertSvgToForm(*doc, nullptr, 0);
  EXPECT_EQ(none.form, nullptr);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
