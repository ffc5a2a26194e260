// Flattens PDF files as dravik does by default and saves the result, so that
// the flattened pages can be rendered by other programs (bench/flatten_fidelity.py):
//   flatten_save [--simple] [--dpi N] [--max-pixels N] [--no-band-index] <in> <out>
// Prints "ok <pages flattened> <pages>" or "failed: <message>"; each page
// that could not be flattened is listed as "page <n>: <reason>".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFLinarDoc.h"
#include "converter/FlattenPages.h"

int main(int argc, char** argv) {
  zel::dravik::FlattenSettings settings;
  // The flattened document is saved: its rewritten pages stay compressed.
  settings.compress_content = true;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    if (std::strcmp(argv[i], "--simple") == 0) {
      settings.mode = zel::dravik::FlattenMode::e_simple;
    } else if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc) {
      settings.resolution = static_cast<zel::UInt32>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--no-band-index") == 0) {
      settings.band_index = false;
    } else if (std::strcmp(argv[i], "--max-pixels") == 0 && i + 1 < argc) {
      settings.max_pixels = static_cast<zel::UInt32>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      break;
    }
  }
  if (argc - i != 2) {
    std::fprintf(stderr, "usage: flatten_save [--simple] [--dpi N] [--max-pixels N] [--no-band-index] <in> <out>\n");
    return 2;
  }
  try {
    auto sdf = zel::SDF::SDFLinarDoc::OpenPath(argv[i]);
    zel::PDF::PDFDoc doc(sdf.Get());
    if (!doc.InitSecurityHandler()) throw std::runtime_error("the document needs a password");
    std::set<zel::Int32> pages;
    for (zel::Int32 n = 1; n <= doc.GetPageCount(); ++n) pages.insert(n);
    const zel::Int32 done = zel::dravik::FlattenDocumentPages(
        doc, pages, settings,
        [](zel::Int32 page, const std::string& reason) { std::printf("page %d: %s\n", page, reason.c_str()); });
    sdf->SaveToPath(argv[i + 1], 0);
    std::printf("ok %d %d\n", done, doc.GetPageCount());
  } catch (const std::exception& e) {
    const auto* ze = dynamic_cast<const zel::Common::Exception*>(&e);
    std::printf("failed: %s\n", ze ? ze->GetMessage() : e.what());
    return 1;
  }
  return 0;
}
