// Generates the appearances of every annotation of a document into a
// scratch document, as the rasterizer does for annotations without one:
//   annot_appearances PDF [--all] [--dump FILE]
// Without --all only annotations that have no normal appearance are
// generated. --dump writes every generated stream to FILE as text (its
// dictionary with the objects it refers to, then its decoded content), for
// comparing the appearances of two builds. Prints the annotations generated, the ones that drew nothing,
// the failures, and the CPU time per page. Exit status 1 when a generated
// stream has a BBox that is not four finite numbers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>

#include <sys/stat.h>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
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

// An object as text: indirect objects by number and then, once each, their
// value; streams with their decoded bytes.
class Dumper {
 public:
  explicit Dumper(std::FILE* out) : mp_out(out) {}

  void Stream(SDF::Obj* stream) {
    m_seen.clear();
    Obj(stream, 0);
    std::fputc('\n', mp_out);
  }

 private:
  void Indent(int depth) {
    for (int i = 0; i < depth; ++i) std::fputs("  ", mp_out);
  }
  void Plain(SDF::Obj* obj) {
    Filters::MemoryFilter buf(256, false);
    Filters::FilterWriter w(buf);
    obj->Write(w, nullptr);
    w.Flush();
    const UInt64 size = buf.Count();
    buf.SwitchToInput();
    std::fwrite(buf.GetBufferStart(), 1, static_cast<std::size_t>(size), mp_out);
  }
  void Obj(SDF::Obj* obj, int depth) {
    if (obj->IsIndirect()) {
      std::fprintf(mp_out, "%u R", obj->GetObjNum());
      if (!m_seen.insert(obj->GetObjNum()).second || depth > 12) return;
      std::fputs(" = ", mp_out);
      obj = obj->Resolve();
    }
    if (obj->IsDict() || obj->IsStream()) {
      std::fputs("<<\n", mp_out);
      for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) {
        Indent(depth + 1);
        std::fprintf(mp_out, "/%s ", it->first->GetName());
        Obj(it->second, depth + 1);
        std::fputc('\n', mp_out);
      }
      Indent(depth);
      std::fputs(">>", mp_out);
      if (obj->IsStream()) Data(obj);
    } else if (obj->IsArray()) {
      std::fputc('[', mp_out);
      for (UInt32 i = 0; i < obj->Size(); ++i) {
        if (i) std::fputc(' ', mp_out);
        Obj(obj->GetAt(i), depth + 1);
      }
      std::fputc(']', mp_out);
    } else {
      Plain(obj);
    }
  }
  void Data(SDF::Obj* stream) {
    Filters::Filter::Ptr f = stream->GetDecodedStream();
    Filters::FilterReader r(*f);
    std::string bytes;
    char chunk[4096];
    for (std::size_t n; (n = r.Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
    std::fprintf(mp_out, " stream %zu\n", bytes.size());
    std::fwrite(bytes.data(), 1, bytes.size(), mp_out);
    std::fputs("\nendstream", mp_out);
  }

  std::FILE* mp_out;
  std::set<UInt32> m_seen;
};

}  // namespace

int main(int argc, char** argv) {
  // The document comes first: an option in its place would leave the
  // document's own name to follow --dump and be overwritten.
  if (argc < 2 || std::strncmp(argv[1], "--", 2) == 0) {
    std::fprintf(stderr, "usage: annot_appearances PDF [--all] [--dump FILE]\n");
    return 2;
  }
  bool all = false;
  std::FILE* dump = nullptr;
  for (int a = 2; a < argc; ++a) {
    if (std::strcmp(argv[a], "--all") == 0) {
      all = true;
    } else if (std::strcmp(argv[a], "--dump") == 0 && a + 1 < argc) {
      const char* target = argv[++a];
      struct stat in_info, out_info;
      if (stat(argv[1], &in_info) == 0 && stat(target, &out_info) == 0 && in_info.st_dev == out_info.st_dev &&
          in_info.st_ino == out_info.st_ino) {
        std::fprintf(stderr, "the dump file is the document itself: %s\n", target);
        return 2;
      }
      if (dump) std::fclose(dump);
      dump = std::fopen(target, "wb");
      if (!dump) {
        std::fprintf(stderr, "cannot write %s\n", target);
        return 2;
      }
    }
  }
  std::unique_ptr<Dumper> dumper(dump ? new Dumper(dump) : nullptr);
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
          if (dumper) {
            std::fprintf(dump, "page %d annotation %u\n", p, i);
            dumper->Stream(stream);
          }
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
  if (dump) std::fclose(dump);
  std::printf("pages %d generated %ld nothing-drawn %ld failed %ld bad-bbox %ld cpu-ms-per-page %.3f\n", pages,
              generated, empty, failed, bad_box, pages ? cpu / pages : 0.0);
  return bad_box ? 1 : 0;
}
