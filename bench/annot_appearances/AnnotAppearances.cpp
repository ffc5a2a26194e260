// Generates the appearances of every annotation of a document into a
// scratch document, as the rasterizer does for annotations without one:
//   annot_appearances PDF [--all]
// Without --all only annotations that have no normal appearance are
// generated. Prints the annotations generated, the ones that drew nothing,
// the failures, and the CPU time per page. Exit status 1 when a generated
// stream has a BBox that is not four finite numbers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "Common/Exception.h"
#include "Filters/WholeFile.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Morlex.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

using namespace zel;

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

bool FiniteBox(SDF::Obj* stream) {
  SDF::Obj* box = stream->FindObj("BBox");
  box = box ? box->Resolve() : nullptr;
  if (!box || !box->IsArray() || box->Size() != 4) return false;
  for (UInt32 i = 0; i < 4; ++i) {
    SDF::Obj* v = box->GetAt(i)->Resolve();
    if (!v->IsNumber() || !std::isfinite(v->GetNumber())) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: annot_appearances PDF [--all]\n");
    return 2;
  }
  const bool all = argc > 2 && std::strcmp(argv[2], "--all") == 0;
  long generated = 0, empty = 0, failed = 0, bad_box = 0;
  double cpu = 0;
  int pages = 0;
  try {
    PDF::Morlex::Initialize();
    Filters::Filter::Ptr input = Filters::WholeFile::Open(argv[1], 1 << 20);
    PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(input)));
    if (!doc.GetSDFDoc().InitSecurityHandler(nullptr, false)) {
      std::fprintf(stderr, "A password is required to open: %s\n", argv[1]);
      return 1;
    }
    pages = doc.GetPageCount();
    SDF::SDFDoc scratch;
    for (int p = 1; p <= pages; ++p) {
      PDF::Page page = doc.GetPage(p);
      const UInt32 n = page.GetNumAnnots();
      const double start = CpuMs();
      for (UInt32 i = 0; i < n; ++i) {
        SDF::Obj* obj = page.GetAnnot(i);
        PDF::Annot annot(obj ? obj->Resolve() : nullptr);
        try {
          if (!annot.IsValid()) continue;
          if (!all && annot.GetAppearance(PDF::Annot::e_normal)) continue;
          SDF::Obj* stream = PDF::GenerateAppearanceInto(annot, scratch);
          if (!stream) {
            ++empty;
            continue;
          }
          ++generated;
          if (!FiniteBox(stream)) ++bad_box;
        } catch (const std::exception& e) {
          ++failed;
          std::fprintf(stderr, "page %d annotation %u: %s\n", p, i, e.what());
        }
      }
      cpu += CpuMs() - start;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("pages %d generated %ld nothing-drawn %ld failed %ld bad-bbox %ld cpu-ms-per-page %.3f\n", pages,
              generated, empty, failed, bad_box, pages ? cpu / pages : 0.0);
  return bad_box ? 1 : 0;
}
