// Reads every page of a PDF into the text engine, writes each page back
// through the element injector (unchanged, or with the first text object
// of each page removed when asked) and saves the document.
// Usage: zel_qzd_write_back IN OUT [PASSWORD] [--remove-first-text] [--recolour-first-path]
// Prints "pages N failed F" and, with removal, one "removed PAGE x0 y0 x1 y1"
// line per removed text (its bounds in page space); with recolouring, one
// "recoloured PAGE x0 y0 x1 y1" line per filled path turned red.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Common/UString.h"
#include "Filters/MappedFile.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "qzd/ElementInjector.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"

using namespace zel;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IN OUT [PASSWORD] [--remove-first-text]\n", argv[0]);
    return 2;
  }
  bool remove = false, recolour = false;
  std::string password;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--remove-first-text") == 0) remove = true;
    else if (std::strcmp(argv[i], "--recolour-first-path") == 0) recolour = true;
    else password = argv[i];
  }
  qzdInit();
  qzSetMessageSink([](const char*) {});
  int pages = 0, failed = 0;
  try {
    Filters::Filter::Ptr file = std::make_unique<Filters::MappedFile>(argv[1]);
    PDF::PDFDoc pdf(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(file)));
    if (!password.empty()) pdf.InitStdSecurityHandler(UString(password, kEncodingUTF8));
    else pdf.InitSecurityHandler();
    QZDoc* doc = qzDocCreate(&pdf);
    pages = qzDocGetPageCount(doc);
    for (int n = 0; n < pages; ++n) {
      QZPage* page = qzDocGetPage(doc, n);
      if (!page || qzPageAnalyse(page) != 0) {
        ++failed;
        qzPageRelease(page);
        continue;
      }
      if (remove) {
        for (QZVis* v = qzPageFirstVis(page, nullptr); v; v = qzVisNextInOrder(v)) {
          if (v->kind != kQZVisText || v->parent) continue;
          std::printf("removed %d %.2f %.2f %.2f %.2f\n", n + 1, v->bounds.left, v->bounds.bottom, v->bounds.right,
                      v->bounds.top);
          qzPageRemoveVis(page, v);
          break;
        }
      }
      if (recolour) {
        for (QZVis* v = qzPageFirstVis(page, nullptr); v; v = qzVisNextInOrder(v)) {
          if (v->kind != kQZVisPath || v->parent || !qzPathFills(v) || qzVisIsClipPath(v)) continue;
          std::printf("recoloured %d %.2f %.2f %.2f %.2f\n", n + 1, v->bounds.left, v->bounds.bottom, v->bounds.right,
                      v->bounds.top);
          qzColourInitAll(&v->fill);
          v->fill.kind = kQZColourRGB;
          v->fill.count = 3;
          v->fill.components[0] = 1;
          qzVisNoteModified(v);
          break;
        }
      }
      if (qzPageWriteBack(page) != 0) ++failed;
      qzPageRelease(page);
    }
    qzDocFree(doc);
    pdf.GetSDFDoc().SaveToPath(argv[2], 0);
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
    return 1;
  }
  std::printf("pages %d failed %d\n", pages, failed);
  return 0;
}
