// Saves PDF files for the save benchmark (bench/save_corpus.sh):
//   save_pdf [--linearize | --linearize-tables | --classic] <in> <out> ...
// Each file is opened and saved fully with unreferenced objects left out,
// with object streams and a cross-reference stream (or linearized with
// object streams, linearized with classic tables, or with a classic
// table). One
// line per file: "ok <bytes> <in>" or "failed <in>: <message>".
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Common/Exception.h"
#include "SDF/SDFLinarDoc.h"

int main(int argc, char** argv) {
  using zel::SDF::SDFDoc;
  int first = 1;
  zel::UInt32 flags = SDFDoc::e_prune_unreferenced;
  if (argc > 1 && std::strcmp(argv[1], "--linearize") == 0) {
    flags = SDFDoc::e_linear_layout;
    first = 2;
  } else if (argc > 1 && std::strcmp(argv[1], "--linearize-tables") == 0) {
    flags = SDFDoc::e_linear_layout | SDFDoc::e_classic_xref;
    first = 2;
  } else if (argc > 1 && std::strcmp(argv[1], "--classic") == 0) {
    flags |= SDFDoc::e_classic_xref;
    first = 2;
  }
  if ((argc - first) < 2 || (argc - first) % 2 != 0) {
    std::fprintf(stderr, "usage: save_pdf [--linearize | --linearize-tables | --classic] <in> <out> [<in> <out> ...]\n");
    return 2;
  }
  int failures = 0;
  for (int i = first; i + 1 < argc; i += 2) {
    try {
      auto doc = zel::SDF::SDFLinarDoc::OpenPath(argv[i]);
      doc->SaveToPath(argv[i + 1], flags);
      std::printf("ok %llu %s\n", static_cast<unsigned long long>(std::filesystem::file_size(argv[i + 1])), argv[i]);
    } catch (const std::exception& e) {
      const auto* ze = dynamic_cast<const zel::Common::Exception*>(&e);
      std::printf("failed %s: %s\n", argv[i], ze ? ze->GetMessage() : e.what());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
