// Inserts pages one call at a time and prints the time of N and of 2N
// insertions with their ratio (a run of single insertions should cost
// about twice as much for twice the pages).
//
//   insert_pages [N] [IN|-] [MODE] [RUNS] [OUT]
//
// N defaults to 1000. The pages come from IN (its pages in turn) or, without
// it, from a one-page document made here with a content stream, a font and
// a link annotation. Each run inserts into a new document: at the end
// (PagePushBack), at the front and in the middle (PageInsert before the
// first page, and before page count/2 + 1), each from the other document
// and from the same document (a copy of one of its own pages). MODE (0 to
// 3) runs one of them alone. RUNS (default 9) is the number of runs per
// figure; 1 suits a profiler (each run is one call of Run). With OUT, the
// document of one more run of N insertions in MODE is saved there (for
// qpdf --check and a look at the page order).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/MappedFile.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace zel;

RefCountedPtr<SDF::SDFDoc> NewDoc() {
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
  SDF::Obj* catalog = doc->CreateIndirectDict();
  catalog->PutNew<SDF::Name>("Type", "Catalog");
  SDF::Obj* pages = doc->CreateIndirectDict();
  pages->PutNew<SDF::Name>("Type", "Pages");
  pages->PutNew<SDF::Array>("Kids");
  pages->PutNew<SDF::Number>("Count", 0);
  catalog->Put("Pages", pages);
  doc->GetTrailer()->Put("Root", catalog);
  return doc;
}

// One page with a content stream, a font resource and a link annotation.
RefCountedPtr<SDF::SDFDoc> MadeSource() {
  RefCountedPtr<SDF::SDFDoc> doc = NewDoc();
  SDF::Obj* pages = doc->GetRoot()->FindObj("Pages");
  SDF::Obj* page = doc->CreateIndirectDict();
  page->PutNew<SDF::Name>("Type", "Page");
  page->Put("Parent", pages);
  SDF::Obj* box = page->PutNew<SDF::Array>("MediaBox");
  for (int v : {0, 0, 612, 792}) box->PushBackNew<SDF::Number>(v);
  const std::string text = "BT /F1 12 Tf 72 720 Td (one page) Tj ET";
  page->Put("Contents", doc->CreateIndirectStream(StringRef(text)));
  SDF::Obj* font = doc->CreateIndirectDict();
  font->PutNew<SDF::Name>("Type", "Font");
  font->PutNew<SDF::Name>("Subtype", "Type1");
  font->PutNew<SDF::Name>("BaseFont", "Helvetica");
  page->PutNew<SDF::Dict>("Resources")->PutNew<SDF::Dict>("Font")->Put("F1", font);
  SDF::Obj* link = doc->CreateIndirectDict();
  link->PutNew<SDF::Name>("Type", "Annot");
  link->PutNew<SDF::Name>("Subtype", "Link");
  SDF::Obj* rect = link->PutNew<SDF::Array>("Rect");
  for (int v : {72, 700, 200, 730}) rect->PushBackNew<SDF::Number>(v);
  link->Put("P", page);
  page->PutNew<SDF::Array>("Annots")->PushBack(link);
  pages->FindObj("Kids")->PushBack(page);
  pages->PutNew<SDF::Number>("Count", 1);
  return doc;
}

enum class Where { kEnd, kFront, kMiddle };

// Runs per figure, of which the median is printed: a run of 1,000
// insertions takes a few tens of milliseconds, short enough for one
// preemption or a busy neighbour to move a single run by half.
constexpr int kDefaultRuns = 9;

// The calling thread's CPU time in seconds: time spent descheduled on a
// shared machine does not count.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds for `n` single insertions into a new document, saved to
// `out` afterwards when it is given. Kept out of line so a profiler sees
// each run as one call.
[[gnu::noinline]] double Run(PDF::PDFDoc& source, Int32 source_pages, Int32 n, Where where, bool same_doc,
                             const char* out = nullptr) {
  PDF::PDFDoc target(NewDoc());
  if (same_doc) target.PagePushBack(source.GetPage(1));
  const double start = ThreadSeconds();
  for (Int32 i = 0; i < n; ++i) {
    const PDF::Page page = same_doc ? target.GetPage(1) : source.GetPage(1 + i % source_pages);
    const Int32 count = target.GetPageCount();
    if (where == Where::kEnd || count == 0) {
      target.PagePushBack(page);
    } else {
      PDF::PageIterator at = target.GetPageIterator(where == Where::kMiddle ? count / 2 + 1 : 1);
      target.PageInsert(at, page);
    }
  }
  const double seconds = ThreadSeconds() - start;
  if (out) target.GetSDFDoc().SaveToPath(out, 0);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const Int32 n = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (n <= 0) return 2;
  try {
    RefCountedPtr<SDF::SDFDoc> src;
    if (argc > 2 && std::string(argv[2]) != "-") {
      Filters::Filter::Ptr file = std::make_unique<Filters::MappedFile>(argv[2]);
      src = RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(file));
      if (!src->InitSecurityHandler()) return 2;
    } else {
      src = MadeSource();
    }
    PDF::PDFDoc source(src);
    const Int32 pages = source.GetPageCount();
    if (pages < 1) return 2;
    struct Mode {
      const char* name;
      Where where;
      bool same_doc;
    };
    const Mode modes[] = {{"end, other document", Where::kEnd, false},
                          {"front, other document", Where::kFront, false},
                          {"middle, other document", Where::kMiddle, false},
                          {"end, same document", Where::kEnd, true}};
    const int only = argc > 3 ? std::atoi(argv[3]) : -1;
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : kDefaultRuns;
    for (const Mode& m : modes) {
      if (only >= 0 && &m != &modes[only % 4]) continue;
      // Medians of a few runs: a run of 1,000 insertions is short.
      auto median = [&](Int32 count) {
        std::vector<double> t;
        for (int r = 0; r < runs; ++r) t.push_back(Run(source, pages, count, m.where, m.same_doc));
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
      };
      if (argc > 5) Run(source, pages, n, m.where, m.same_doc, argv[5]);
      const double one = median(n);
      const double two = median(2 * n);
      std::printf("%-24s %6d pages %8.3f s  %6d pages %8.3f s  ratio %.2f\n", m.name, n, one, 2 * n, two, two / one);
    }
  } catch (const Common::Exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.GetMessage());
    return 1;
  }
  return 0;
}
