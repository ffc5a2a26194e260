// Every ToUnicode and Encoding CMap stream of the corpus's fonts, read as it
// is (the quick reader where it can) and read behind a definition that sends
// it to the object parser, gives the same maps, flags and name, or fails in
// both. Skips without the corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "CorpusWalk.h"
#include "Filters/FilterReader.h"
#include "PDF/Font/CMapStm.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace PDF {
namespace {

std::string Describe(const Fnt::CMapStm& cmap) {
  std::string out = std::string(cmap.GetName()) + (cmap.IsSingleByte() ? " single" : " multi");
  for (Int32 n = 1; n <= 4; ++n) {
    for (const auto* map : {&cmap.SingleCodes(n), &cmap.RangeKeys(n)}) {
      out += "\n" + std::to_string(n);
      for (const auto& [code, values] : *map) {
        out += " " + std::to_string(code) + "=";
        for (Int32 v : values) out += std::to_string(v) + ",";
      }
    }
  }
  return out;
}

std::string ReadOrFailure(SDF::Obj* stream) {
  try {
    Fnt::CMapStm cmap(stream);
    return Describe(cmap);
  } catch (const Common::Exception&) {
    return "failed";
  }
}

TEST(CMapCorpus, EmbeddedCMapsReadAlikeByBothReaders) {
  const std::string root = test::CorpusRoot();
  if (root.empty()) GTEST_SKIP() << "corpus not present";
  UInt32 streams = 0, quick = 0;
  test::ForEachCorpusDoc(root, nullptr, [&](const std::filesystem::path& path, PDFDoc& doc) {
    SDF::SDFDoc& sdf = doc.GetSDFDoc();
    for (UInt32 num = 1; num < sdf.XRefSize() && num < 200000; ++num) {
      SDF::Obj* font = nullptr;
      try {
        font = sdf.GetObj(num);
        if (!font || !font->IsDict()) continue;
        SDF::Obj* type = font->FindObj("Type");
        if (!type || !type->IsName() || std::string(type->GetName()) != "Font") continue;
      } catch (const Common::Exception&) {
        continue;
      }
      for (const char* key : {"ToUnicode", "Encoding"}) {
        SDF::Obj* stream = nullptr;
        std::vector<Byte> program;
        try {
          stream = font->FindObj(key);
          if (!stream || !stream->IsStream() || stream->FindObj("UseCMap")) continue;
          Filters::Filter::Ptr decoded = stream->GetDecodedStream();
          Filters::FilterReader reader(*decoded);
          reader.ReadAll(program);
        } catch (const Common::Exception&) {
          continue;
        }
        ++streams;
        SCOPED_TRACE(path.string() + " object " + std::to_string(num) + " " + key);
        const std::string as_is = ReadOrFailure(stream);
        // The same program behind a string with an escape, in a document of
        // its own, which the parser reads.
        testing_support::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog >>");
        b.Stream(2, "", "/Skip (\\101) def\n" + std::string(program.begin(), program.end()));
        const std::string bytes = b.FinishClassic("/Root 1 0 R");
        RefCountedPtr<SDF::SDFDoc> other(new SDF::SDFDoc(bytes.data(), bytes.size(), false, 0));
        EXPECT_EQ(as_is, ReadOrFailure(other->GetObj(2)));
        try {
          Fnt::CMapStm target(other->GetObj(2));
          if (Fnt::QuickParseCMap(program.data(), program.size(), target)) ++quick;
        } catch (const Common::Exception&) {
        }
      }
    }
  });
  std::printf("CMap streams: %u, read by the quick reader: %u\n", streams, quick);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
