// Writes the flow output's acceptance page: a paragraph of English with
// Hebrew in it, a paragraph wrapped on both sides of a centred float that
// is anchored inside its text, a line with an inline image and box, lines of tab stops
// (right with a dot leader, centre, decimal with a dash leader), text in a
// math alphabet (double-struck), a box with a tiled background picture, a
// box of one colour with rounded corners, a QR image, the document's
// metadata and a comment thread over the paragraph. Pagination has no comment anchors of its own,
// so the fixture sends the comment records and the box of the commented
// text the way the layout would, at the start of the first page.
// bench/flow_pdf_write/output_acceptance.sh checks and scores the page.
//
//   zel_flow_output_fixture OUT.pdf
#include <cstdio>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Layout/FlowDocument/Comments.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Tab.h"
#include "Layout/FlowDocument/impl/ContentStream/PassThroughContentHandler.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "PDF/Morlex.h"
#include "tests/Image/ImportTestSupport.h"
#include "tests/support/FlowPdf.h"

using namespace zel;

namespace {

// Passes everything on; at the start of the first page it sends the
// metadata, the comment records and the box of the commented text.
class Injector final : public Layout::PassThroughContentHandler {
 public:
  Injector(iContentHandler& target, const Layout::iComment& root, const Layout::iComment& reply)
      : PassThroughContentHandler(&target), m_root(root), m_reply(reply) {}
  void BeginPage(Int32 width, Int32 height) override {
    PassThroughContentHandler::BeginPage(width, height);
    if (m_done) return;
    m_done = true;
    Signal(R"({{metadata}}{"title":"Flow output acceptance","author":"dravik tests",)"
           R"("subject":"Box backgrounds, QR codes and comments","keywords":["flow ","output"]})");
    Layout::WriteCommentMarker(&m_root, *this);
    Layout::WriteCommentMarker(&m_reply, *this);
    Signal("{{comment_bb}}" + std::to_string(m_root.Id()));
    // The first line of text: 72 pt in, 72 to 90 pt down from the top.
    OnBoundingBox(72 * 40, -90 * 40, 400 * 40, 18 * 40, 16);
  }

 private:
  void Signal(const std::string& text) { OnTextSignal(Layout::TextView(text.data(), static_cast<UInt32>(text.size()))); }
  const Layout::iComment& m_root;
  const Layout::iComment& m_reply;
  bool m_done = false;
};

void AddText(Layout::iContentNode& node, const std::string& text) {
  Layout::SimpleParagraph* p = Layout::AddParagraph(node, Layout::kInsertAtPosition, Layout::PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
}

}  // namespace

int main(int argc, char** argv) {
  // An option is never an output name: "--help" asks for the usage.
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: zel_flow_output_fixture OUT.pdf\n");
    return argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) ? 0 : 2;
  }
  try {
    PDF::Morlex::Initialize();
    Layout::SimpleFlowDocument doc;
    doc.RegisterEmbeddedFont(StringRef("Arial"), false, false, testing_support::DejaVuSansBytes());
    Layout::DocumentSection* body = doc.GetCurrentSection();
    AddText(*body,
            "The flow engine writes this paragraph into PDF with a comment thread over its first line. "
            "It says \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D (hello world) in Hebrew "
            "between English words, and a box and a QR code follow it.");
    // A checker picture of 4 x 4 grey cells, one copy 40 x 40 points, tiled.
    testing_support::Bytes rows(4 * 4);
    for (int i = 0; i < 16; ++i) rows[static_cast<size_t>(i)] = ((i / 4 + i % 4) % 2) != 0 ? 0x40 : 0xE0;
    const testing_support::Bytes png = testing_support::MakePng(4, 4, 8, 0, rows);
    Layout::ImageRecord picture;
    picture.buffer = png.data();
    picture.buffer_size = static_cast<UInt32>(png.size());
    picture.width = 40 * 40;
    picture.height = 40 * 40;
    picture.tiles_x = 2;
    picture.tiles_y = 2;
    {
      // A centred float of 100 x 50 points anchored after the paragraph's
      // first words: its lines take the two free ranges beside it.
      Layout::SimpleParagraph* wrapped = Layout::AddParagraph(*body, Layout::kInsertAtPosition, Layout::PositionRef(-1));
      const std::string first = "Around the float ";
      StringRef ref(first.data(), static_cast<UInt32>(first.size()));
      wrapped->AppendDefaultStyledRun(&ref);
      Layout::SimpleFloatingBox* f =
          wrapped->AddChild<Layout::SimpleFloatingBox>(Layout::kInsertAtPosition, Layout::PositionRef(-1));
      f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetVerticalSizeLimit(1);
      f->SetHorizontalAlignment(2).SetVerticalAlignment(6).SetSpaceFillingMode(2);
      Layout::SimpleBox* shape = f->AddChild<Layout::SimpleBox>(Layout::kInsertAtPosition, Layout::PositionRef(-1));
      shape->SetWidth(100);
      shape->SetHeight(50);
      shape->SetBackgroundColor(0xFF6AA84Fu);
      AddText(*shape, "A centred float");
      std::string rest;
      for (int i = 0; i < 5; ++i)
        rest += "the words of this paragraph flow on both sides of a centred float, left and right of it. ";
      ref = StringRef(rest.data(), static_cast<UInt32>(rest.size()));
      wrapped->AppendDefaultStyledRun(&ref);
    }
    {
      // An image and a box as pieces of a line, standing on its baseline
      // between the words.
      Layout::SimpleParagraph* line = Layout::AddParagraph(*body, Layout::kInsertAtPosition, Layout::PositionRef(-1));
      const std::string before = "An inline image ", middle = " and an inline box ", after = " stand in this line.";
      StringRef ref(before.data(), static_cast<UInt32>(before.size()));
      line->AppendDefaultStyledRun(&ref);
      Layout::SimpleImage* inline_image = Layout::AddImage(*line, Layout::kInsertAtPosition, Layout::PositionRef(-1));
      inline_image->SetDataRecord(png.data(), static_cast<UInt32>(png.size()));
      inline_image->SetWidth(24).SetHeight(24);
      ref = StringRef(middle.data(), static_cast<UInt32>(middle.size()));
      line->AppendDefaultStyledRun(&ref);
      Layout::SimpleBox* inline_box = line->AddChild<Layout::SimpleBox>(Layout::kInsertAtPosition, Layout::PositionRef(-1));
      inline_box->SetWidth(40);
      inline_box->SetHeight(16);
      inline_box->SetBackgroundColor(0xFFC8553Au);
      ref = StringRef(after.data(), static_cast<UInt32>(after.size()));
      line->AppendDefaultStyledRun(&ref);
    }
    {
      // Tab stops: a right stop at 300 pt filled with dots, a centre stop
      // at 200 pt, a decimal stop at 400 pt filled with dashes.
      Layout::iStyleManager& styles = *doc.GetStyleManager();
      const Layout::StyleHandle tabs = styles.CreateParagraphStyle();
      Layout::Tab right, centre, decimal;
      right.SetPosition(300 * 40).SetAlignment(Layout::Tab::TabDirectionRight).SetFillString(StringRef("."));
      centre.SetPosition(200 * 40).SetAlignment(Layout::Tab::TabDirectionCenter);
      decimal.SetPosition(400 * 40).SetAlignment(Layout::Tab::TabDirectionDecimal).SetFillString(StringRef("-"));
      styles.GetParagraphStyle(tabs.index)->AddTabStop(centre).AddTabStop(right).AddTabStop(decimal);
      for (const std::string text : {std::string("Chapter\tone\tpage 12\t1,234.50"),
                                     std::string("Appendix\ttwo\tpage 7\t8.25")}) {
        Layout::SimpleParagraph* line = Layout::AddParagraph(*body, tabs, Layout::kInsertAtPosition,
                                                             Layout::PositionRef(-1));
        const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
        line->AppendDefaultStyledRun(&ref);
      }
      // Text of the double-struck math alphabet between plain words.
      const Layout::StyleHandle math = styles.CreateTextStyle();
      styles.GetTextStyle(math.index)->SetTextClass(6).SetFontFace(StringRef("Arial")).SetFontSize(12);
      Layout::SimpleParagraph* formula = Layout::AddParagraph(*body, Layout::kInsertAtPosition, Layout::PositionRef(-1));
      const std::string before = "The numbers ", set = "ABC 123", after = " are set in a math alphabet.";
      StringRef ref(before.data(), static_cast<UInt32>(before.size()));
      formula->AppendDefaultStyledRun(&ref);
      Layout::AddTextRun(*formula, StringRef(set.data(), static_cast<UInt32>(set.size())), math,
                         Layout::kInsertAtPosition, Layout::PositionRef(-1));
      ref = StringRef(after.data(), static_cast<UInt32>(after.size()));
      formula->AppendDefaultStyledRun(&ref);
    }
    Layout::SimpleBox* box = body->AddChild<Layout::SimpleBox>(Layout::kInsertAtPosition, Layout::PositionRef(-1));
    box->SetWidth(300);
    box->SetHeight(120);
    box->SetBackgroundColor(0xFF9EC5E8u);
    box->SetBackgroundImage(&picture);
    // The picture covers the box; a second box shows the rounded outline
    // of a plain colour.
    AddText(*body, "A box of one colour with rounded corners:");
    Layout::SimpleBox* rounded = body->AddChild<Layout::SimpleBox>(Layout::kInsertAtPosition, Layout::PositionRef(-1));
    rounded->SetWidth(300);
    rounded->SetHeight(80);
    rounded->SetBackgroundColor(0xFF3A7BC8u);
    rounded->EnsureBorder().SetRelativeArcSize(0.25);
    AddText(*body, "After the box, a QR code for https://example.test/flow follows.");
    Layout::SimpleImage* qr = Layout::AddImage(*body, Layout::kInsertAtPosition, Layout::PositionRef(-1));
    qr->SetWidth(120).SetHeight(120);
    qr->SetProperty(Layout::Key::QRCodeData, Layout::OwnedPropertyValue(StringRef("https://example.test/flow")), 0);

    Layout::SimpleCommentManager comments(&doc);
    Layout::iComment* root = comments.CreateComment(&comments.GetAuthor("Ann"), 1, 86400000000ll * 45292, false);
    Layout::iComment* reply = comments.CreateComment(&comments.GetAuthor("Bob"), 2, 86400000000ll * 45293, false);
    root->AsThread()->AddReply(reply);

    RefCountedPtr<SDF::SDFDoc> sdf = testing_support::NewEmptyPdf();
    PDF::PDFDoc pdf(sdf);
    int pages = 0;
    {
      PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
      Injector injector(out, *root, *reply);
      auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), injector, nullptr);
      pagination->EnableGlyphOutput();
      while (pagination->PaginateNextPage()) ++pages;
      pagination->Finish();
    }
    sdf->SaveToPath(argv[1], SDF::SDFDoc::e_classic_xref);
    std::printf("pages=%d\n", pages);
  } catch (const Common::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
