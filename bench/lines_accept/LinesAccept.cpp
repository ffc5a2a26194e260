// A one-page flow document of the line features, laid out by the real
// pagination into PDF for bench/lines_accept.sh: a paragraph wrapped on
// both sides of a centred float (two free ranges a line), fixed-size boxes
// and an image standing in a line as pieces, right and decimal tabs with
// dot and dash leaders, text in the math alphabets, a justified underlined
// paragraph left to right and another right to left (Hebrew with English
// words), Hebrew words inside an English line, a box with a picture and
// rounded corners behind its text, the document's metadata, and numbered
// lines (the section's default numbering, every line).
//
// Usage: lines_accept_bench out.pdf
// Prints "pages=N".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Layout/FlowDocument/SectionParts.h"
#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Tab.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "tests/support/FlowPdf.h"

using namespace zel;
using namespace zel::Layout;

namespace {

StringRef Ref(const std::string& s) { return StringRef(s.data(), static_cast<UInt32>(s.size())); }

void AppendText(SimpleParagraph& p, const std::string& text) {
  const StringRef ref = Ref(text);
  p.AppendDefaultStyledRun(&ref);
}

SimpleParagraph* Paragraph(iContentNode& parent, const std::string& text, StyleHandle style = StyleHandle()) {
  SimpleParagraph* p = style.manager != nullptr ? AddParagraph(parent, style, kInsertAtPosition, PositionRef(-1))
                                                : AddParagraph(parent, kInsertAtPosition, PositionRef(-1));
  if (!text.empty()) AppendText(*p, text);
  return p;
}

// An 8 x 8 RGB picture of four blue and yellow squares.
const Byte kChecker[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x02, 0x00, 0x00, 0x00, 0x4b, 0x6d, 0x29, 0xdc, 0x00,
    0x00, 0x00, 0x1c, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x50, 0x48, 0x38, 0x00, 0x47, 0x1f, 0x0e,
    0x18, 0xc0, 0x11, 0x03, 0x15, 0x25, 0x90, 0x39, 0xc8, 0x8a, 0xa8, 0x28, 0x01, 0x00, 0x17, 0x11, 0x64,
    0x01, 0x45, 0xdf, 0x02, 0x5c, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

std::string Words(int n) {
  static const char* const kWords[] = {"river", "stone", "window", "garden", "letter", "harbour", "quiet", "lamp"};
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i != 0) s += ' ';
    s += kWords[i % 8];
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lines_accept_bench out.pdf [document mode 1, 2 or 3]\n");
    return 2;
  }
  if (testing_support::DejaVuSansBytes()->empty()) {
    std::fprintf(stderr, "DejaVu Sans is not installed (fonts-dejavu-core)\n");
    return 2;
  }
  SimpleFlowDocument doc;
  const int mode = argc > 2 ? std::atoi(argv[2]) : 0;
  if (mode == 1) doc.BeginModeOne();
  else if (mode == 2) doc.BeginModeTwo();
  else if (mode == 3) doc.BeginModeThree();
  iStyleManager& styles = *doc.GetStyleManager();
  DocumentSection& body = *doc.GetCurrentSection();
  body.GetOrCreateLineNumbering();  // every line, from 1, 18 pt left of the text
  doc.GetMetadata() = Common::WorkerVar::FromJson(
      StringRef("{\"title\":\"Line features\",\"author\":\"lines_accept\",\"subject\":\"flow lines\","
                "\"keywords\":[\"tabs\",\"floats\"]}"));

  // Two free ranges a line beside a float in the middle of the column.
  SimpleFloatingBox* f = body.AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
  f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetVerticalSizeLimit(1);
  f->SetHorizontalAlignment(2).SetVerticalAlignment(6).SetSpaceFillingMode(2);
  SimpleBox* inside = f->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  inside->SetWidth(110);
  inside->SetHeight(70);
  Paragraph(*inside, "centred float");
  Paragraph(body, Words(140));

  // Fixed-size boxes as pieces of a line, between words.
  SimpleParagraph* boxes = Paragraph(body, "boxes in a line: one ");
  boxes->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1))->SetWidth(24).SetHeight(10);
  AppendText(*boxes, " two ");
  boxes->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1))->SetWidth(40).SetHeight(14);
  AppendText(*boxes, " image ");
  SimpleImage* image = boxes->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
  image->SetWidth(16);
  image->SetHeight(16);
  image->SetDataRecord(kChecker, static_cast<UInt32>(sizeof(kChecker)));
  AppendText(*boxes, " end");

  // A right tab with a dot leader and a decimal tab with a dash leader.
  const StyleHandle tabs = styles.CreateParagraphStyle();
  Tab right;
  right.SetPosition(12000).SetAlignment(Tab::TabDirectionRight).SetFillString(StringRef("."));
  Tab decimal;
  decimal.SetPosition(17000).SetAlignment(Tab::TabDirectionDecimal).SetFillString(StringRef("-"));
  styles.GetParagraphStyle(tabs.index)->AddTabStop(right);
  styles.GetParagraphStyle(tabs.index)->AddTabStop(decimal);
  Paragraph(body, "Chapter one\t12\t3.25", tabs);
  Paragraph(body, "Chapter two\t140\t12.5", tabs);

  // Math alphabets: sans-serif (class 4) and double-struck (class 6) letters.
  SimpleParagraph* math = Paragraph(body, "math: ");
  for (Int32 text_class : {4, 6}) {
    const StyleHandle style = styles.CreateTextStyle();
    styles.GetTextStyle(style.index)->SetFontSize(12).SetTextClass(text_class);
    AddTextRun(*math, Ref(std::string("xyz ")), style, kInsertAtPosition, PositionRef(-1));
  }

  // Justified and underlined: the underline runs on through the widened
  // spaces.
  {
    const StyleHandle just = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(just.index)->SetJustification(4);
    SimpleParagraph* u = Paragraph(body, "", just);
    const StyleHandle under = styles.CreateTextStyle();
    styles.GetTextStyle(under.index)->SetFontSize(12).SetUnderlineStyle(1);
    AddTextRun(*u, Ref(Words(40)), under, kInsertAtPosition, PositionRef(-1));
  }
  // A right-to-left paragraph of Hebrew with English words, justified and
  // underlined.
  {
    const StyleHandle rtl = styles.CreateParagraphStyle();
    styles.GetParagraphStyle(rtl.index)->SetJustification(4).SetDisplayRtl(true);
    SimpleParagraph* u = Paragraph(body, "", rtl);
    const StyleHandle under = styles.CreateTextStyle();
    styles.GetTextStyle(under.index)->SetFontSize(12).SetUnderlineStyle(1);
    std::string t;
    for (int i = 0; i < 14; ++i) t += i % 4 == 3 ? "word " : "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D ";
    AddTextRun(*u, Ref(t), under, kInsertAtPosition, PositionRef(-1));
  }
  // Hebrew words in an English line.
  Paragraph(body, "English before \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D and after");

  // A box with a grey background, the picture tiled over it and rounded
  // corners, with a line of text inside.
  SimpleBox* framed = body.AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  framed->SetWidth(200);
  framed->SetHeight(60);
  framed->SetBackgroundColor(0xFF808080u);
  framed->EnsureBorder().SetRelativeArcSize(0.25);
  ImageRecord picture;
  picture.buffer = kChecker;
  picture.buffer_size = sizeof(kChecker);
  picture.width = 1600;  // 40 x 20 points a copy
  picture.height = 800;
  picture.tiles_x = 5;
  picture.tiles_y = 3;
  framed->SetBackgroundImage(&picture);
  Paragraph(*framed, "inside the rounded box");

  const int pages = testing_support::PaginateToPdf(doc, argv[1]);
  std::printf("pages=%d\n", pages);
  return pages >= 1 ? 0 : 1;
}
