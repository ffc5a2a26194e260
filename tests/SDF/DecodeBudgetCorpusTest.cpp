// The decoding caps never cut real data: every stream of every document of
// the shared corpus decodes to its end under them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "Common/Exception.h"
#include "Filters/MappedFile.h"
#include "SDF/DecodeBudget.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/TestData.h"

namespace zel {
namespace SDF {
namespace {

using testing_support::CorpusDir;

UInt64 Drain(Filters::Filter& f) {
  UInt64 total = 0;
  while (UInt64 n = f.Size()) {
    f.Consume(n);
    total += n;
  }
  return total;
}

TEST(DecodeBudgetCorpus, NoStreamOfTheCorpusIsCut) {
  const std::string dir = CorpusDir();
  if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at '" << dir << "'";
  UInt64 largest = 0, streams = 0;
  double highest_ratio = 0;
  std::string largest_in, ratio_in;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string file = entry.path().lexically_relative(dir).string();
    try {
      Filters::Filter::Ptr input = std::make_unique<Filters::MappedFile>(entry.path().string());
      SDFDoc doc(input);
      // One budget for the whole document, larger than any could use: only
      // the caps of single streams can cut.
      DecodeBudgetScope scope(~UInt64(0));
      for (UInt32 i = 1; i < doc.XRefSize(); ++i) {
        Obj* e = doc.FindEntry(i);
        if (!e || e->IsFree()) continue;
        try {
          Obj* o = static_cast<Indirect*>(e)->GetRefObj();
          if (!o || !o->IsStream()) continue;
          ++streams;
          const UInt64 raw = o->GetRawStreamLength();
          Filters::Filter::Ptr f = o->GetDecodedStream();
          const UInt64 n = Drain(*f);
          if (n > largest) largest = n, largest_in = file;
          const double ratio = static_cast<double>(n) / static_cast<double>(raw ? raw : 1);
          if (ratio > highest_ratio) highest_ratio = ratio, ratio_in = file;
        } catch (const Common::Exception&) {
          // Undecodable data is the decoders' concern.
        }
      }
      for (const DecodeCut& cut : scope.Get().GetCuts())
        ADD_FAILURE() << file << ": object " << cut.num << " cut at " << cut.limit << " bytes";
    } catch (const Common::Exception&) {
      // Documents that do not open are the parser tests' concern.
    }
  }
  std::cout << "[corpus] " << streams << " streams; largest decoded " << largest << " bytes (" << largest_in
            << "); highest expansion " << highest_ratio << " (" << ratio_in << ")\n";
}

}  // namespace
}  // namespace SDF
}  // namespace zel
