// Opens each PDF named on the command line, loads every object and decodes
// every stream, and prints the time per file and the total. Run by
// bench/OpenCorpus.sh beside `qpdf --check` on the same files.
#include <chrono>
#include <cstdio>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/MappedFile.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using zel::UInt32;
using zel::UInt64;

// Reads a decoded stream to its end; the bytes themselves are dropped.
UInt64 Drain(zel::Filters::Filter& f) {
  UInt64 total = 0;
  for (UInt64 n = f.Size(); n > 0; n = f.Size()) {
    f.Consume(n);
    total += n;
  }
  return total;
}

struct Counts {
  UInt32 objects = 0;
  UInt32 streams = 0;
  UInt32 failures = 0;
  UInt64 bytes = 0;
};

void LoadAll(const char* path, Counts& c) {
  zel::Filters::Filter::Ptr file = std::make_unique<zel::Filters::MappedFile>(path);
  zel::SDF::SDFDoc doc(file);
  for (UInt32 i = 1; i < doc.XRefSize(); ++i) {
    zel::SDF::Indirect* e = doc.FindEntry(i);
    if (!e || e->IsFree()) continue;
    try {
      zel::SDF::Obj* o = e->GetRefObj();
      ++c.objects;
      if (o && o->IsStream()) {
        ++c.streams;
        if (auto f = o->GetDecodedStream()) c.bytes += Drain(*f);
      }
    } catch (const zel::Common::Exception&) {
      ++c.failures;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  double total = 0;
  Counts all;
  for (int i = 1; i < argc; ++i) {
    Counts c;
    const auto start = std::chrono::steady_clock::now();
    bool opened = true;
    try {
      LoadAll(argv[i], c);
    } catch (const zel::Common::Exception& e) {
      opened = false;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += secs;
    all.objects += c.objects;
    all.streams += c.streams;
    all.failures += c.failures;
    all.bytes += c.bytes;
    std::printf("%.4f\t%s%s\n", secs, argv[i], opened ? "" : "\t(does not open)");
  }
  std::printf("total %.3f s: %u objects, %u streams, %llu decoded bytes, %u load failures\n", total,
              all.objects, all.streams, static_cast<unsigned long long>(all.bytes), all.failures);
  return 0;
}
