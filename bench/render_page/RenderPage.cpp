// Renders one page through PDFDraw into an RGB buffer and writes it as PNG:
//   render_page PDF PAGE DPI OUT.png
// Prints the render and the encode times apart (PNG encoding is a large
// share of a page at screen resolutions). Errors of single elements are
// printed and the page goes on; a page that cannot be rendered or written
// prints its message and exits with status 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/PNGCompress.h"
#include "Filters/StdFile.h"
#include "Filters/WholeFile.h"
#include "PDF/Morlex.h"
#include "PDF/PDFDoc.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/SDFDoc.h"

using namespace zel;

namespace {

void PrintError(const char* text, void*) { std::fprintf(stderr, "%s\n", text); }

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: render_page PDF PAGE DPI OUT.png\n");
    return 2;
  }
  const int page_number = std::atoi(argv[2]);
  const double dpi = std::atof(argv[3]);
  try {
    PDF::Morlex::Initialize();
    Filters::Filter::Ptr input = Filters::WholeFile::Open(argv[1], 1 << 20);
    PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(input)));
    if (!doc.GetSDFDoc().InitSecurityHandler(nullptr, false)) {
      std::fprintf(stderr, "A password is required to open: %s\n", argv[1]);
      return 1;
    }
    if (page_number < 1 || page_number > doc.GetPageCount()) {
      std::fprintf(stderr, "No page %d in: %s\n", page_number, argv[1]);
      return 1;
    }
    PDF::Page page = doc.GetPage(page_number);
    PDF::PDFDraw draw(dpi);
    draw.SetErrorCallback(PrintError, nullptr);
    const auto render_start = std::chrono::steady_clock::now();
    draw.DrawPage(page, PDF::PDFDraw::e_rgb);
    const double render_ms = Since(render_start);

    const auto encode_start = std::chrono::steady_clock::now();
    const Int32 w = draw.GetOutputWidth(), h = draw.GetOutputHeight();
    const Int64 stride = draw.GetStride();
    Filters::ExtBufInputFilter rows(draw.GetBuffer(), static_cast<size_t>(stride * h));
    Filters::FilterReader reader(rows);
    Filters::StdFile out(argv[4], Filters::StdFile::e_write_mode, 1 << 16);
    {
      Filters::FilterWriter writer(&out);
      // zlib's default level; rows filtered with Paeth (Up where a row
      // repeats the one above) instead of libpng trying every filter.
      Filters::PNGCompress(writer, reader, h, w, static_cast<Int32>(stride), 2, dpi, 8, nullptr, nullptr, 0, -1, true);
    }
    const double encode_ms = Since(encode_start);
    std::fprintf(stderr, "render %.2f ms, encode %.2f ms, %d x %d\n", render_ms, encode_ms, w, h);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
