// The element writer against the element reader: content read from a page
// and written into a new page must read back as the same elements (kinds,
// path data, text bytes and glyph positions, graphics-state values), and the
// saved document must pass qpdf's check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "PDF/Page.h"
#include "PDF/PDFDoc.h"
#include "PDFTestDocs.h"
#include "ReaderTestUtil.h"
#include "SDF/Objects.h"
#include "support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

using test::MakePage;
using test::StreamBody;

// What an element shows of itself, as text, so that sequences compare and
// print readably.
std::string Describe(Element& e) {
  // The result is one line of words split by spaces, in a fixed order: type, matrix, the data of
  // that kind of element, then graphics state. SameDescription later compares two such lines word
  // by word, so a new value needs the same label and place for both sides. Resource names are left
  // out, because the writer may rename them.
  std::ostringstream out;
  out.precision(8);
  out << "type " << e.GetType();
  GState& gs = *e.GetGState();
  const Matrix2D ctm = e.GetCTM();
  // Magnitudes below 5e-6 print as plain 0, so rounding residue such as 1e-17 and a negative zero
  // come out as the same word.
  auto num = [&](double v) { out << ' ' << (std::abs(v) < 5e-6 ? 0.0 : v); };
  out << " ctm";
  for (double v : {ctm.m_a, ctm.m_b, ctm.m_c, ctm.m_d, ctm.m_h, ctm.m_v}) num(v);
  switch (e.GetType()) {
    case Element::e_path: {
      out << " path";
      for (Int32 i = 0; i < e.GetPathTypesCount(); ++i) out << ' ' << int(e.GetPathTypes()[i]);
      out << " pts";
      for (Int32 i = 0; i < e.GetPathPointCount(); ++i) num(e.GetPathPoints()[i]);
      out << " clip " << e.IsClippingPath() << e.IsClipWindingFill() << " paint " << e.IsFilled() << e.IsStroked()
          << e.IsWindingFill();
      break;
    }
    case Element::e_image:
    case Element::e_form:
      // The XObject is known by its object number, which survives the rewrite because the new page
      // lives in the same document. 0 stands for no object.
      out << " xobject " << (e.GetXObject() ? e.GetXObject()->GetObjNum() : 0);
      break;
    case Element::e_inline_image: {
      out << " inline " << e.GetImageWidth() << 'x' << e.GetImageHeight() << " bpc " << e.GetBitsPerComponent()
          << " mask " << e.IsImageMask() << " bytes";
      if (Filters::Filter::Ptr data = e.GetImageData()) {
        Filters::FilterReader r(*data);
        // Bytes print as decimal numbers, so a space or line break inside the image data cannot
        // change how the description splits into words.
        for (int c; (c = r.Get()) >= 0;) out << ' ' << c;
      }
      break;
    }
    case Element::e_marked_content_begin:
    case Element::e_marked_content_point:
      // For the property dictionary the presence alone is compared, not what it holds.
      out << " tag " << (e.GetMCTag() ? e.GetMCTag()->GetName() : "-") << " props "
          << (e.GetMCPropertyDict() != nullptr);
      break;
    default:
      break;
  }
  out << " | lw";
  num(gs.GetLineWidth());
  out << " cap " << gs.GetLineCap() << " join " << gs.GetLineJoin() << " ml";
  num(gs.GetMiterLimit());
  std::vector<double> dash;
  gs.GetDashArray(dash);
  out << " dash";
  for (double d : dash) num(d);
  num(gs.GetDashPhase());
  for (const bool fill : {false, true}) {
    ColorSpace cs = fill ? gs.GetFillColorSpace() : gs.GetStrokeColorSpace();
    // An invalid colour space prints -1 and then no components, which keeps it apart from the
    // valid types.
    out << (fill ? " fill " : " stroke ") << (cs.IsValid() ? cs.GetType() : -1);
    // A pattern space is not asked for numeric components; the pattern is identified by its object
    // number just below.
    if (cs.IsValid() && cs.GetType() != ColorSpace::e_pattern)
      for (Int32 i = 0; i < cs.GetComponentNum(); ++i) num((fill ? gs.GetFillColor() : gs.GetStrokeColor()).Get(i));
    PatternColor& pat = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
    if (pat.GetSDFObj()) out << " pattern " << pat.GetSDFObj()->GetObjNum();
  }
  out << " ca";
  num(gs.GetFillAlpha());
  out << " CA";
  num(gs.GetStrokeAlpha());
  out << " bm " << gs.GetBlendMode() << " ri " << gs.GetRenderingIntent() << " smask "
      << (gs.GetSoftMask() != nullptr) << " flat";
  num(gs.GetFlatness());
  // Text-state values are listed for text elements alone. A spacing set ahead of a path is
  // therefore compared at the next text element, not at the path.
  if (e.GetType() == Element::e_text || e.GetType() == Element::e_text_new_line) {
    out << " Tc";
    num(gs.GetCharSpacing());
    out << " Tw";
    num(gs.GetWordSpacing());
    out << " Tz";
    num(gs.GetHorizontalScale());
    out << " TL";
    num(gs.GetLeading());
    out << " Tr " << gs.GetTextRenderMode() << " Ts";
    num(gs.GetTextRise());
    Font f = gs.GetFont();
    const Matrix2D tm = e.GetTextMatrix();
    out << " tm";
    for (double v : {tm.m_a, tm.m_b, tm.m_c, tm.m_d, tm.m_h, tm.m_v}) num(v);
    out << " font " << (f.IsValid() && f.GetSDFObj() ? f.GetSDFObj()->GetObjNum() : 0) << " size";
    num(gs.GetFontSize());
  }
  return out.str();
}

// A text run as its bytes and the page-space position of each glyph.
struct Run {
  std::string bytes;
  // Two entries a glyph, x then y, in the order the glyphs are shown.
  std::vector<double> positions;
};

Run RunOf(Element& e) {
  Run r;
  r.bytes.assign(reinterpret_cast<const char*>(e.GetTextData()), static_cast<size_t>(e.GetTextDataSize()));
  const Matrix2D ctm = e.GetCTM();
  for (CharCodeIterator it = e.GetCharIterator(), end = e.GetCharIteratorEnd(); it != end; ++it) {
    // Copies are needed because the matrix changes x and y in place. Just the CTM is applied here,
    // not the text matrix.
    double x = it.x, y = it.y;
    ctm.Mult(x, y);
    r.positions.push_back(x);
    r.positions.push_back(y);
  }
  return r;
}

// The page's top-level elements. Runs that follow each other without a
// position adjustment are one run (the writer joins them into one string),
// and a group end that closes nothing is left out (the writer drops it).
std::vector<std::string> Sequence(SDF::Obj* page) {
  std::vector<std::string> out;
  ElementReader reader;
  reader.Begin(page, nullptr);
  // Counts the groups that are open at this point, so that a group end with no partner can be told
  // from a real one.
  Int64 depth = 0;
  bool last_was_run = false;
  Run pending;
  std::string pending_desc;
  // Emits the collected run, if there is one. It has to run before another element is pushed and
  // once more after the loop; otherwise the run would land after its successor or be lost at the
  // end of the page.
  auto flush = [&] {
    if (!last_was_run) return;
    std::ostringstream o;
    o.precision(8);
    o << pending_desc << " text [" << pending.bytes << "] at";
    for (double v : pending.positions) o << ' ' << (std::abs(v) < 5e-4 ? 0.0 : v);
    out.push_back(o.str());
    last_was_run = false;
  };
  while (Element* e = reader.Next()) {
    const Int32 type = e->GetType();
    if (type == Element::e_text) {
      Run r = RunOf(*e);
      // The joined run keeps the description of its first part, and later parts add bytes and
      // positions. For (a), (b) and then (c) with an adjustment of -120, the result is two
      // entries, "ab" and "c".
      if (last_was_run && e->GetPosAdjustment() == 0) {
        pending.bytes += r.bytes;
        pending.positions.insert(pending.positions.end(), r.positions.begin(), r.positions.end());
        continue;
      }
      flush();
      pending = std::move(r);
      pending_desc = Describe(*e);
      last_was_run = true;
      continue;
    }
    flush();
    if (type == Element::e_group_begin) ++depth;
    // The count drops even when the test fails. With one group open, the first end sees 1, leaves
    // 0 and is listed; the next sees 0, leaves -1, is reset to 0 and skipped.
    if (type == Element::e_group_end && depth-- <= 0) {
      depth = 0;
      continue;
    }
    out.push_back(Describe(*e));
  }
  flush();
  reader.End();
  return out;
}

// Reads `page` and writes every top-level element into a new page of the
// same document; then the page takes the new content and resources.
void Rewrite(SDF::SDFDoc& doc, SDF::Obj* page, bool compress = true) {
  Page old_page(page);
  // The new page takes over the media box and serves as a holder for the written content and
  // resources.
  SDF::Obj* fresh = PageCreate(doc, old_page.GetMediaBox());
  {
    ElementReader reader;
    reader.Begin(page, nullptr);
    ElementWriter writer;
    // Reading and writing run in step: an element goes to the writer before the reader is asked
    // for the next one.
    writer.Begin(Page(fresh), ElementWriter::e_replacement, false, compress);
    while (Element* e = reader.Next()) writer.WriteElement(e);
    writer.End();
    reader.End();
  }
  SDF::Obj* p = page->Resolve();
  // The swap waits until reader and writer have both ended, since the reader draws on the old
  // entries up to then. Both entries must change together, because the new content uses the names
  // in the new resources. Other page entries, such as a rotation, stay.
  p->Put("Contents", fresh->Resolve()->FindObj("Contents"));
  p->Put("Resources", fresh->Resolve()->FindObj("Resources"));
}

// qpdf's verdict on the saved document: its exit code and output.
int QpdfCheck(SDF::SDFDoc& doc, std::string& report) {
  testing_support::TempDir dir;
  const std::string pdf = dir.File("out.pdf"), log = dir.File("check.txt");
  doc.SaveToPath(pdf, SDF::SDFDoc::e_classic_xref);
  // Error output goes into the same log, so a failure message shows what qpdf complained about. If
  // the shell cannot find qpdf it exits with 127, and the check fails instead of passing
  // unnoticed.
  const int rc = std::system(("qpdf --check '" + pdf + "' > '" + log + "' 2>&1").c_str());
  std::ifstream in(log);
  report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A run that was ended by a signal has no exit code and is reported as -1, which callers see as
  // a failure too.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Descriptions agree word by word, numbers within what six significant
// digits of written operands allow.
bool SameDescription(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string wa, wb;
  while (true) {
    // Both words are read before the loop decides anything, so a description that is a mere prefix
    // of the other is found unequal.
    const bool more_a = static_cast<bool>(ia >> wa), more_b = static_cast<bool>(ib >> wb);
    if (more_a != more_b) return false;
    if (!more_a) return true;
    if (wa == wb) continue;
    char* ea = nullptr;
    char* eb = nullptr;
    const double da = std::strtod(wa.c_str(), &ea), db = std::strtod(wb.c_str(), &eb);
    // Words that differ must both be numbers from first to last character. "path" against "clip"
    // fails here, and so does a number against a label.
    if (*ea || *eb || ea == wa.c_str() || eb == wb.c_str()) return false;
    // The tolerance is relative above 1 and absolute below it. For 150 it is 0.15, so 150.1
    // agrees; for 0.5 it is 0.001, so 0.502 does not.
    if (std::abs(da - db) > 1e-3 * std::max(1.0, std::abs(da))) return false;
  }
}

void ExpectSameSequence(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  // A failed assertion leaves this function but not its caller, so the qpdf check still runs. The
  // loop below relies on equal sizes when it indexes both lists.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(SameDescription(got[i], want[i])) << "element " << i << "\n got " << got[i] << "\nwant " << want[i];
}

struct Fixture {
  const char* name;
  std::string content;
  std::string resources;
  // Further objects of the document by object number. The resources string refers to them by these
  // numbers, as in /F1 10 0 R for entry 10.
  std::map<int, std::string> extra;
};

std::vector<Fixture> Fixtures() {
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  const std::string font2 = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
  return {
      {"paths",
       "1 0 0 RG 0 0 1 rg 2.5 w 1 J 2 j 4 M [3 1] 0.5 d\n10 10 m 50 10 l 50 50 40 60 30 50 c h B\n"
       "20 20 30 30 re f*\n5 5 m 6 6 l S\n0.25 g 0 0 10 10 re b*\n0.1 0.2 0.3 0.4 k 1 1 5 5 re f\n"
       "2 i /Perceptual ri 0 0 1 1 re n\n",
       "<<>>",
       {}},
      {"text with every text-state change",
       "BT /F1 12 Tf 14 TL 1 0 0 1 20 150 Tm (Hello) Tj 0.5 Tc 2 Tw 80 Tz (World) Tj T* "
       "[(A) -120 (B) 250 (C)] TJ 3 Ts 1 Tr (rise) Tj 0 Tr 0 Ts 10 -20 Td (moved) Tj "
       "/F2 9 Tf 5 -12 TD (TD line) Tj (next) ' 1 2 (quote) \" ET\n"
       "BT /F1 10 Tf 2 0 0.5 2 30 40 Tm (skewed) Tj ET\n",
       "<< /Font << /F1 10 0 R /F2 11 0 R >> >>",
       {{10, font}, {11, font2}}},
      {"graphics state groups and transforms",
       "q 2 0 0 2 10 10 cm 0 0 5 5 re f q 0.5 0 0 0.5 0 0 cm 1 0 0 rg 0 0 5 5 re f Q 0 0 1 1 re f Q\n"
       "q 0.7071 0.7071 -0.7071 0.7071 50 50 cm 0 0 20 20 re S Q 0 0 3 3 re f\n",
       "<<>>",
       {}},
      {"ExtGState values",
       "/GS1 gs 0 0 10 10 re f /GS2 gs 5 5 10 10 re f\n",
       "<< /ExtGState << /GS1 << /ca 0.5 /CA 0.25 /BM /Multiply /LW 3 >> /GS2 << /ca 1 /BM /Screen >> >> >>",
       {}},
      {"clip",
       "q 10 10 100 100 re W n 0 0 200 200 re f Q q 0 0 m 100 0 l 50 80 l h W* n 0 0 1 rg 0 0 200 200 re f Q\n",
       "<<>>",
       {}},
      {"images inline and XObject",
       "q 20 0 0 20 10 10 cm /Im1 Do Q\n"
       "q 4 0 0 4 50 50 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x80\xff\x10 EI Q\n"
       "q 4 0 0 4 80 80 cm BI /W 2 /H 2 /BPC 8 /CS /RGB /F /AHx ID 00ff00 ff0000 0000ff 808080> EI Q\n"
       "q 10 0 0 10 90 90 cm BI /W 8 /H 2 /BPC 1 /IM true /D [1 0] ID \xaa\x55 EI Q\n",
       "<< /XObject << /Im1 10 0 R >> >>",
       {{10, StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                        "/ColorSpace /DeviceGray",
                        std::string("\x00\xff", 2))}}},
      {"forms",
       "q 1 0 0 1 30 30 cm /Fm1 Do Q /Fm1 Do\n",
       "<< /XObject << /Fm1 10 0 R >> >>",
       {{10, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "0 0 1 rg 0 0 50 50 re f")}}},
      {"shadings and colour spaces",
       "/CS1 cs 0.2 0.5 0.1 sc 0 0 10 10 re f /Sh1 sh /P1 cs 0 0 20 20 re f /CS1 CS 1 0 0 SC 0 0 5 5 re S\n",
       "<< /Shading << /Sh1 10 0 R >> /ColorSpace << /CS1 11 0 R >> /Pattern << /P1 12 0 R >> >>",
       {{10, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 "
             "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"},
        {11, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]"},
        {12, "<< /PatternType 2 /Shading 10 0 R >>"}}},
      {"marked content",
       "/Span <</ActualText (x)>> BDC 0 0 1 1 re f EMC /Artifact BMC EMC /P /MC0 BDC EMC /Tag MP "
       "/Tag2 /MC0 DP\n",
       "<< /Properties << /MC0 10 0 R >> >>",
       {{10, "<< /MCID 3 >>"}}},
  };
}

TEST(ElementWriterRoundTripTest, ContentFixturesReadBackAlike) {
  for (const Fixture& f : Fixtures()) {
    for (const bool compress : {true, false}) {
      SCOPED_TRACE(std::string(f.name) + (compress ? " compressed" : " plain"));
      // The document is built anew for both settings, because Rewrite replaces the page's content
      // and resources.
      auto d = MakePage({f.content}, f.resources, f.extra);
      const std::vector<std::string> before = Sequence(d.page);
      // Without this, a reader that returned nothing would make two empty sequences agree.
      ASSERT_FALSE(before.empty());
      Rewrite(*d.doc, d.page, compress);
      ExpectSameSequence(before, Sequence(d.page));
      std::string report;
      EXPECT_EQ(QpdfCheck(*d.doc, report), 0) << report;
    }
  }
}

// Pages of a few corpus files, read in place.
TEST(ElementWriterRoundTripTest, CorpusPagesReadBackAlike) {
  const char* const kFiles[] = {"documents/pymupdf__test_2635.pdf", "documents/pymupdf__test_5049.pdf",
                                "fonts/pypdf-samples__inline-image.pdf", "documents/pdfjs__canvas.pdf",
                                "documents/pymupdf__test_3848.pdf", "fonts/pdfjs__vertical.pdf"};
  int checked = 0;
  for (const char* name : kFiles) {
    const std::string path = test::CorpusPath(name);
    // A missing file is passed over, and the test is skipped at the end if none was found.
    if (!std::filesystem::exists(path)) continue;
    SCOPED_TRACE(name);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes are declared before the document and so outlive it, whatever the document still
    // reads from them.
    PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
    // Page numbers start at 1. The pages are rewritten one after another in the same document, so
    // a later page is read after earlier ones have changed.
    for (Int32 n = 1; n <= doc.GetPageCount(); ++n) {
      SCOPED_TRACE("page " + std::to_string(n));
      SDF::Obj* page = doc.GetPage(n).GetSDFObj();
      const std::vector<std::string> before = Sequence(page);
      Rewrite(doc.GetSDFDoc(), page);
      ExpectSameSequence(before, Sequence(page));
    }
    std::string report;
    // One check covers the file after its last page, with the rewritten pages saved together.
    EXPECT_EQ(QpdfCheck(doc.GetSDFDoc(), report), 0) << report;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "corpus not present";
}

}  // namespace
}  // namespace PDF
}  // namespace zel
