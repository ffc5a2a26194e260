// Saves PDF files for the save benchmark (bench/save_corpus.sh) and the
// save check (bench/save_check.sh):
//   save_pdf [--password <pw>] [--linearize | --linearize-tables | --classic] <in> <out> ...
// An encrypted file is opened with the password given (none: the empty
// one) and keeps its encryption.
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
#include "Common/UString.h"
#include "PDF/LinearSavePages.h"
#include "SDF/DocHooks.h"
#include "SDF/SDFLinarDoc.h"

int main(int argc, char** argv) {
  using zel::SDF::SDFDoc;
  int first = 1;
  const char* password = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--password") == 0) {
    password = argv[2];
    first = 3;
  }
  zel::UInt32 flags = SDFDoc::e_prune_unreferenced;
  if (argc > first && std::strcmp(argv[first], "--linearize") == 0) {
    flags = SDFDoc::e_linear_layout;
    ++first;
  } else if (argc > first && std::strcmp(argv[first], "--linearize-tables") == 0) {
    flags = SDFDoc::e_linear_layout | SDFDoc::e_classic_xref;
    ++first;
  } else if (argc > first && std::strcmp(argv[first], "--classic") == 0) {
    flags |= SDFDoc::e_classic_xref;
    ++first;
  }
  if ((argc - first) < 2 || (argc - first) % 2 != 0) {
    std::fprintf(stderr,
                 "usage: save_pdf [--password <pw>] [--linearize | --linearize-tables | --classic] <in> <out> "
                 "[<in> <out> ...]\n");
    return 2;
  }
  // Linearized saves walk the page tree through the page layer, which the
  // library installs when it starts; this program saves without starting it.
  zel::SDF::SetLinearPagePreparation(&zel::PDF::PrepareLinearSavePages);
  int failures = 0;
  for (int i = first; i + 1 < argc; i += 2) {
    try {
      auto doc = zel::SDF::SDFLinarDoc::OpenPath(argv[i]);
      // True at once for a file without encryption.
      if (!doc->InitStdSecurityHandler(zel::UString(password ? password : "", zel::kEncodingUTF8))) {
        std::printf("failed %s: the password does not open it\n", argv[i]);
        ++failures;
        continue;
      }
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
