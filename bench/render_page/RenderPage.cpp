// Renders one page through PDFDraw::Export and writes it as an image file:
//   render_page PDF PAGE DPI OUT.png
//   render_page --thumb PDF PAGE SIZE OUT.jpg
//   render_page --overprint PDF PAGE DPI OUT.png
// The first form writes a PNG at DPI; the second a JPEG thumbnail of SIZE
// pixels on the long side, drawn as dravik's thumbnail writer draws it; the
// third the PNG with overprint simulated (spot colours on their plates).
// Prints the render and the encode times apart (encoding is a large share
// of a page at screen resolutions). Errors of single elements are printed
// and the page goes on; a page that cannot be rendered or written prints
// its message and exits with status 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Filters/StdFile.h"
#include "Filters/WholeFile.h"
#include "PDF/Morlex.h"
#include "PDF/PDFDoc.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/SDFDoc.h"
#include "converter/ThumbnailWriter.h"

using namespace zel;

namespace {

void PrintError(const char* text, void*) { std::fprintf(stderr, "%s\n", text); }

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool thumb = argc == 6 && std::strcmp(argv[1], "--thumb") == 0;
  const bool overprint = argc == 6 && std::strcmp(argv[1], "--overprint") == 0;
  if (argc != 5 && !thumb && !overprint) {
    std::fprintf(stderr,
                 "usage: render_page PDF PAGE DPI OUT.png\n       render_page --thumb PDF PAGE SIZE OUT.jpg\n"
                 "       render_page --overprint PDF PAGE DPI OUT.png\n");
    return 2;
  }
  char** args = thumb || overprint ? argv + 1 : argv;
  const int page_number = std::atoi(args[2]);
  const double value = std::atof(args[3]);
  try {
    PDF::Morlex::Initialize();
    Filters::Filter::Ptr input = Filters::WholeFile::Open(args[1], 1 << 20);
    PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(input)));
    if (!doc.GetSDFDoc().InitSecurityHandler(nullptr, false)) {
      std::fprintf(stderr, "A password is required to open: %s\n", args[1]);
      return 1;
    }
    if (page_number < 1 || page_number > doc.GetPageCount()) {
      std::fprintf(stderr, "No page %d in: %s\n", page_number, args[1]);
      return 1;
    }
    PDF::Page page = doc.GetPage(page_number);
    PDF::PDFDraw draw(thumb ? 92.0 : value);
    draw.SetErrorCallback(PrintError, nullptr);
    if (overprint) draw.SetOverprint(1);
    if (thumb) {
      Int32 w = 0, h = 0;
      if (!dravik::ThumbnailSize(page.GetPageWidth(PDF::Page::e_crop), page.GetPageHeight(PDF::Page::e_crop),
                                 static_cast<Int32>(value), true, w, h)) {
        std::fprintf(stderr, "The page is too small for a thumbnail.\n");
        return 1;
      }
      dravik::PrepareThumbnailDraw(draw, w, h);
    }
    const auto start = std::chrono::steady_clock::now();
    {
      Filters::StdFile out(args[4], Filters::StdFile::e_write_mode, 1 << 16);
      draw.Export(page, out, thumb ? "JPG" : "PNG");
      out.Flush();
    }
    const double total_ms = Since(start);
    const double render_ms = draw.GetLastDrawMs();
    std::fprintf(stderr, "render %.2f ms, encode %.2f ms, %d x %d\n", render_ms, total_ms - render_ms,
                 draw.GetOutputWidth(), draw.GetOutputHeight());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
