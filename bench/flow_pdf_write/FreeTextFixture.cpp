// Writes the flow writer's acceptance page: a free-text annotation whose
// rich text is a paragraph with a bold span, its appearance laid out by the
// flow engine and written through the PDF content writer into the
// appearance stream. bench/flow_pdf_write/acceptance.sh renders the page
// with ours and with pdftoppm and scores them with rastercompare.
//
//   zel_flow_freetext_fixture OUT.pdf
#include <cstdio>
#include <string>

#include "Common/Exception.h"
#include "Layout/FlowDocument/RC/RichTextAppearance.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Morlex.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"

using namespace zel;

namespace {

constexpr const char* kRichText =
    "<body><p>The flow engine lays out this paragraph with a "
    "<span style=\"font-weight:bold\">bold span in the middle</span> of a sentence that is long enough "
    "to wrap over several lines of the annotation's box, so that the positions of the glyphs after the "
    "bold words show whether the writer puts every glyph where the lines were built.</p></body>";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zel_flow_freetext_fixture OUT.pdf\n");
    return 2;
  }
  try {
    PDF::Morlex::Initialize();
    Layout::InstallRichTextAppearances();
    RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
    PDF::PDFDoc pdf(doc);
    SDF::Obj* page = PDF::PageCreate(*doc, Common::Rect(0, 0, 420, 300));
    pdf.PagePushBack(PDF::Page(page));
    SDF::Obj* annot = doc->CreateIndirectDict();
    SDF::Obj* a = annot->Resolve();
    a->PutNew<SDF::Name>("Type", "Annot");
    a->PutNew<SDF::Name>("Subtype", "FreeText");
    a->PutNew<SDF::Number>("F", 4);
    auto* rect = new SDF::Array();
    for (double v : {30.0, 60.0, 390.0, 250.0}) rect->PushBackNew<SDF::Number>(v);
    a->Put("Rect", rect);
    const std::string da = "0 g /Helv 14 Tf";
    a->PutNew<SDF::Str>("DA", reinterpret_cast<const Byte*>(da.data()), static_cast<UInt32>(da.size()));
    const std::string rc = kRichText;
    a->PutNew<SDF::Str>("RC", reinterpret_cast<const Byte*>(rc.data()), static_cast<UInt32>(rc.size()));
    auto* annots = new SDF::Array();
    annots->PushBack(annot);
    page->Resolve()->Put("Annots", annots);
    PDF::Annot freetext(a);
    PDF::RefreshAppearance(freetext);
    if (freetext.GetAppearance(PDF::Annot::e_normal) == nullptr) {
      std::fprintf(stderr, "no appearance was made\n");
      return 1;
    }
    doc->SaveToPath(argv[1], SDF::SDFDoc::e_classic_xref);
  } catch (const Common::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
