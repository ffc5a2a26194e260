#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Filters/AESEncryptFilter.h"
#include "Filters/Base64Encode.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"
#include "SDFTestUtil.h"
#include "support/PdfBuilder.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::ThrownMessage;
using zel::SDF::test::WriteToString;

namespace {
std::string ReadAll(Filters::Filter::Ptr f) {
  std::vector<Byte> bytes;
  Filters::FilterReader r(f.get());
  r.ReadAll(bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::string Decoded(Indirect* s) { return ReadAll(s->GetDecodedStream()); }

// A saving handler that encrypts streams with AES-128-CBC, as AESV2 does.
class AESSavingHandler : public test::XorSecurityHandler {
 public:
  Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32, UInt16) override {
    const Byte key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return std::make_unique<Filters::AESEncryptFilter>(std::move(source), key, 16);
  }
};

std::string SaveStream(Indirect* s) {
  Filters::MemoryFilter sink(64, false);
  Filters::FilterWriter writer(sink);
  static_cast<FileStream*>(s->GetRefObj())->WriteToOutput(writer, nullptr);
  writer.Flush();
  sink.SwitchToInput();
  Filters::FilterReader reader(sink);
  std::vector<Byte> bytes;
  reader.ReadAll(bytes);
  return std::string(bytes.begin(), bytes.end());
}
}  // namespace

class StreamCreate : public ::testing::TestWithParam<bool> {};

TEST_P(StreamCreate, FiltersLengthAndDataInMemoryOrTempFile) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  doc->GetImpl().SetNewStreamsToTempFile(GetParam());
  const std::string text(3000, 'a');

  // Data passes Flate first, then Base64: a reader applies them in reverse.
  Filters::Filter::Ptr chain =
      std::make_unique<Filters::FlateEncode>(std::make_unique<Filters::Base64Encode>(nullptr));
  Indirect* s = doc->CreateIndirectStream(StringRef(text), std::move(chain));
  EXPECT_EQ(WriteToString(*s->FindObj(Name("Filter"))), "[/Base64Encode /FlateDecode]");
  const double length = s->FindObj(Name("Length"))->GetNumber();
  EXPECT_GT(length, 0);
  EXPECT_LT(length, 200);
  EXPECT_EQ(ReadAll(s->GetRawStream(false)).size(), static_cast<std::size_t>(length));
  EXPECT_TRUE(s->IsDirty());

  // Without encoders there is no Filter, even when the dictionary had one;
  // an indirect Length becomes a direct number.
  Indirect* plain = doc->CreateIndirectStream(StringRef("hello"));
  EXPECT_EQ(plain->FindObj(Name("Filter")), nullptr);
  EXPECT_EQ(Decoded(plain), "hello");
  plain->PutNew<Name>(Name("Filter"), "FlateDecode");
  plain->Put(Name("Length"), doc->AddObj(new Number(99)));
  Filters::MemoryFilter source(16, false);
  {
    Filters::FilterWriter w(source);
    w.WriteString("refilled");
    w.Flush();
  }
  source.SwitchToInput();
  FileStream::CreateIndirectHelper(doc->GetImpl(), &source, nullptr, 0, nullptr, nullptr, plain);
  EXPECT_EQ(plain->FindObj(Name("Filter")), nullptr);
  EXPECT_FALSE(plain->FindObj(Name("Length"))->IsIndirect());
  EXPECT_EQ(plain->FindObj(Name("Length"))->GetNumber(), 8);
  EXPECT_EQ(Decoded(plain), "refilled");

  // Bytes given as they are replace the data in the same way; a given
  // dictionary keeps its other entries; no bytes make an empty stream.
  plain->PutNew<Name>(Name("Filter"), "FlateDecode");
  plain->Put(Name("Length"), doc->AddObj(new Number(99)));
  const std::string again = "again";
  const Byte* again_bytes = reinterpret_cast<const Byte*>(again.data());
  FileStream::CreateIndirectHelper(doc->GetImpl(), nullptr, again_bytes, again.size(), nullptr, nullptr, plain);
  EXPECT_EQ(plain->FindObj(Name("Filter")), nullptr);
  EXPECT_FALSE(plain->FindObj(Name("Length"))->IsIndirect());
  EXPECT_EQ(plain->FindObj(Name("Length"))->GetNumber(), 5);
  EXPECT_EQ(Decoded(plain), "again");
  auto* dict = new Dict();
  dict->PutNew<Name>(Name("Filter"), "FlateDecode");
  dict->PutNew<Number>(Name("Foo"), 7);
  Indirect* given = FileStream::CreateIndirectHelper(doc->GetImpl(), nullptr, again_bytes, 3, nullptr, dict, nullptr);
  EXPECT_EQ(given->FindObj(Name("Filter")), nullptr);
  EXPECT_EQ(given->FindObj(Name("Foo"))->GetNumber(), 7);
  EXPECT_EQ(given->FindObj(Name("Length"))->GetNumber(), 3);
  EXPECT_EQ(Decoded(given), "aga");
  EXPECT_TRUE(given->IsDirty());
  for (const Byte* data : {static_cast<const Byte*>(nullptr), again_bytes}) {
    Indirect* empty = FileStream::CreateIndirectHelper(doc->GetImpl(), nullptr, data, data ? 0 : 5, nullptr, nullptr,
                                                       nullptr);
    EXPECT_EQ(empty->FindObj(Name("Length"))->GetNumber(), 0);
    EXPECT_EQ(Decoded(empty), "");
  }

  Indirect* not_stream = doc->CreateIndirectDict();
  EXPECT_EQ(ThrownMessage([&] {
              FileStream::CreateIndirectHelper(doc->GetImpl(), nullptr, nullptr, 0, nullptr, nullptr, not_stream);
            }),
            "Wrong object type");
}

// Refilling a stream read from a file: the encoder chain names the new
// filters, the old DecodeParms go, and a damaged Length gives way.
TEST_P(StreamCreate, SetStreamDataRefillsAFileStreamThroughItsEncoder) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Stream(3, "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>", "not really flate");
  b.Stream(4, "/Length /Bad", "plain", -1);
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  struct Case {
    UInt32 num;
    bool flate;
    const char* text;
  };
  const Case cases[] = {
      {3, true, "new content with Flate"},
      {3, false, "new content as it is"},
      {4, true, "over a damaged Length"},
      {4, false, "plain again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SDFDoc doc(bytes.data(), bytes.size());
    doc.GetImpl().SetNewStreamsToTempFile(GetParam());
    Indirect* s = doc.GetObj(c.num);
    ASSERT_TRUE(s->IsStream());
    const std::string text = c.text;
    s->SetStreamData(reinterpret_cast<const Byte*>(text.data()), text.size(),
                     c.flate ? std::make_unique<Filters::FlateEncode>(nullptr) : nullptr);
    Obj* filter = s->FindObj(Name("Filter"));
    if (c.flate) {
      ASSERT_NE(filter, nullptr);
      EXPECT_STREQ(filter->GetName(), "FlateDecode");
    } else {
      EXPECT_EQ(filter, nullptr);
    }
    EXPECT_EQ(s->FindObj(Name("DecodeParms")), nullptr);
    Obj* length = s->FindObj(Name("Length"));
    ASSERT_TRUE(length && length->IsNumber());
    EXPECT_EQ(static_cast<std::size_t>(length->GetNumber()), ReadAll(s->GetRawStream(false)).size());
    EXPECT_EQ(Decoded(s), text);
    EXPECT_TRUE(s->IsDirty());
  }
}

INSTANTIATE_TEST_SUITE_P(Destinations, StreamCreate, ::testing::Bool());

TEST(StreamWrite, LengthIsTheCountOfBytesWritten) {
  struct Case {
    std::size_t size;
    bool aes;
    const char* length;
  };
  const Case cases[] = {
      {100, true, "/Length 128"},
      {96, true, "/Length 128"},
      {0, true, "/Length 32"},
      {100, false, "/Length 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    RefCountedPtr<SDFDoc> doc(new SDFDoc());
    Indirect* s = doc->CreateIndirectStream(StringRef(std::string(c.size, 'x')));
    if (c.aes) doc->GetImpl().SetSavingSecurityHandler(std::make_unique<AESSavingHandler>());
    const std::string out = SaveStream(s);
    EXPECT_NE(out.find(c.length), std::string::npos) << out.substr(0, 40);
    EXPECT_NE(out.find(">>\rstream\n"), std::string::npos);
    const std::size_t data = out.find("stream\n") + 7;
    const std::size_t end = out.rfind("\nendstream");
    EXPECT_EQ(std::to_string(end - data), std::string(c.length + 8));
  }
}
