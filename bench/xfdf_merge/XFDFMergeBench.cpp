// Merges an XFDF file into a PDF and saves the result (bench/xfdf_merge.py):
//   xfdf_merge_bench in.pdf in.xfdf out.pdf
// Prints the wall time of open + merge + save in milliseconds.
#include <chrono>
#include <cstdio>
#include <exception>

#include "Common/Exception.h"
#include "FDF/XFDFMerge.h"
#include "Filters/StdFile.h"
#include "PDF/Forms/MergeXFDFOptions.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

int main(int argc, char** argv) {
  using namespace zel;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s in.pdf in.xfdf out.pdf\n", argv[0]);
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    Filters::Filter::Ptr input = std::make_unique<Filters::StdFile>(argv[1], Filters::StdFile::e_read_mode, 65536);
    PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(input)));
    PDF::MergeXFDFOptions options;
    options.SetForce(true);
    FDF::MergeXFDFFile(doc, argv[2], options, true);
    doc.GetSDFDoc().SaveToPath(argv[3], 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f\n", ms);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
