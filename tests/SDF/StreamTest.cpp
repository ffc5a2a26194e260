/*
 * Tests how FileStream hands out its data, along with the checked number conversions. A stream
 * gets its bytes from a vector in memory or from an offset in the document's file; DocWithFile
 * puts a memory filter in the place of that file and FileStreamAt adds a stream over a part of it.
 * Raw reading, decryption on request and decoding are checked on such streams, as are the choice
 * of predictor filter and the refusal of unusable input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "SDF/NumberConvert.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDFTestUtil.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::WriteToString;

namespace {

std::string ReadAll(Filters::Filter::Ptr f) {
  Filters::FilterReader reader(f.get());
  std::vector<Byte> bytes;
  reader.ReadAll(bytes);
  return std::string(bytes.begin(), bytes.end());
}

// A document whose "file" holds `text`.
RefCountedPtr<SDFDoc> DocWithFile(const std::string& text) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  auto file = std::make_unique<Filters::MemoryFilter>(text.size() + 16, false);
  Filters::FilterWriter w(*file);
  w.WriteBuffer(text.data(), text.size());
  w.Flush();
  file->SwitchToInput();
  doc->GetImpl().SetFile(std::move(file));
  return doc;
}

// A stream of `doc` whose data starts at `offset` of the file.
Indirect* FileStreamAt(SDFDoc& doc, UInt64 offset, double length) {
  auto* dict = new Dict();
  dict->PutNew<Number>(Name("Length"), length);
  return doc.AddObj(new FileStream(dict, offset, 0, 0, false));
}

}  // namespace

TEST(Stream, InMemoryDataAndDictionaryForwarding) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  auto* stm = new FileStream(nullptr, std::vector<Byte>{'a', 'b', 'c'});
  EXPECT_EQ(stm->Clone(), nullptr) << "a stream without owner has no copy";
  Indirect* owner = doc->AddObj(stm);
  // Clone hands back the owning entry itself rather than a copy, so without an owner there is
  // nothing to return.
  EXPECT_EQ(stm->Clone(), owner);
  EXPECT_EQ(ReadAll(owner->GetRawStream(true)), "abc");
  EXPECT_EQ(ReadAll(owner->GetDecodedStream()), "abc");

  EXPECT_TRUE(owner->IsStream());
  EXPECT_FALSE(owner->IsDict());
  owner->ClearDirty();
  owner->PutNew<Name>(Name("Type"), "XObject");
  EXPECT_TRUE(owner->IsDirty());
  EXPECT_STREQ(owner->FindObj(Name("Type"))->GetName(), "XObject");
  // Type is the one entry: no Length was stored for the data in memory. It appears when the stream
  // is written, as the hash test shows.
  EXPECT_EQ(owner->Size(), 1u);
}

TEST(Stream, RawDataFromTheFile) {
  const std::string file = "xx stream\nHELLO WORLD\nendstream\nendobj\n";
  RefCountedPtr<SDFDoc> doc = DocWithFile(file);
  const UInt64 at = file.find("HELLO");
  // No Filter and a plausible Length: trusted as declared.
  Indirect* s = FileStreamAt(*doc, at, 5);
  EXPECT_EQ(ReadAll(s->GetRawStream(false)), "HELLO");
  // With a filter the declared length is verified against "endstream".
  Indirect* f = FileStreamAt(*doc, at, 11);
  f->PutNew<Name>(Name("Filter"), "FlateDecode");
  EXPECT_EQ(ReadAll(f->GetRawStream(false)), "HELLO WORLD");
  EXPECT_EQ(f->GetRawStreamLength(), 11u);
  // A numeric Length is answered even when the data are shorter.
  Indirect* longer = FileStreamAt(*doc, at, 5000);
  EXPECT_EQ(longer->GetRawStreamLength(), 5000u);
}

TEST(Stream, DecryptionOnlyWhenAsked) {
  RefCountedPtr<SDFDoc> doc = DocWithFile("DATA");
  auto handler = std::make_unique<test::XorSecurityHandler>();
  // Kept to read the counters after the handler has moved into the document, which must stay alive
  // as long as this pointer is used.
  auto* h = handler.get();
  doc->GetImpl().SetSecurityHandler(std::move(handler));
  auto* dict = new Dict();
  dict->PutNew<Number>(Name("Length"), 4);
  doc->AddObj(new FileStream(dict, 0, 12, 3, false));
  // The stream is object 2 of this document but was built with the numbers 12 and 3. The handler
  // has to see those, since the key goes with the numbers the data were encrypted under.
  Indirect* s = doc->GetObj(2);
  ReadAll(s->GetRawStream(false));
  EXPECT_EQ(h->decrypt_filters, 0);
  EXPECT_EQ(ReadAll(s->GetRawStream(true)), "DATA");
  EXPECT_EQ(h->decrypt_filters, 1);
  EXPECT_EQ(h->last_num, 12u);
  EXPECT_EQ(h->last_gen, 3u);
}

TEST(Stream, FileDataNeedsADocument) {
  // Without an owner there is no document to ask for the file, so the request for the raw stream
  // itself throws.
  FileStream loose(nullptr, 0, 0, 0, false);
  try {
    loose.GetRawStream(false);
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Stm -> NULL doc");
    EXPECT_STREQ(e.GetCondition(), "d");
  }
  // A document without a file: a clear refusal, not a crash.
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* s = doc->AddObj(new FileStream(nullptr, 0, 0, 0, false));
  EXPECT_THROW(s->GetRawStream(false), Common::Exception);
}

TEST(Stream, FiltersLeftOutOnRequest) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  struct Case {
    const char* what;
    std::function<Obj*()> filter;
  } cases[] = {
      {"single name", [] { return new Name("FlateDecode"); }},
      {"one-element array", [] {
         auto* a = new Array();
         a->PushBackNew<Name>("FlateDecode");
         return a;
       }},
      {"empty array", [] { return new Array(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* stm = new FileStream(nullptr, std::vector<Byte>{'r', 'a', 'w'});
    Indirect* s = doc->AddObj(stm);
    s->Put(Name("Filter"), c.filter());
    // "raw" is not valid Flate data, so getting it back shows that no decoder ran.
    EXPECT_EQ(ReadAll(s->GetDecodedStream(true)), "raw");
  }
  auto* many = new Array();
  for (int i = 0; i < 65; ++i) many->PushBackNew<Name>("ASCIIHexDecode");
  Indirect* s = doc->AddObj(new FileStream(nullptr, std::vector<Byte>{'0'}));
  s->Put(Name("Filter"), many);
  // A chain of 65 filters is refused by GetDecodedStream itself, before the caller reads anything.
  EXPECT_THROW(s->GetDecodedStream(), Common::Exception);
}

TEST(Stream, PredictorChoice) {
  // Values up to 1 mean no prediction, 2 is TIFF and 10 to 15 are PNG; the gap from 3 to 9 and
  // values above 15 throw. 1e300 lies outside the range of integers, where an unchecked cast would
  // be undefined.
  struct Case {
    const char* what;
    double predictor;  // NaN: no Predictor entry
    const char* filter;  // null: the input itself
  } cases[] = {
      {"absent", std::nan(""), nullptr},
      {"1", 1, nullptr},
      {"-3", -3, nullptr},
      {"2", 2, "TIFFPredictorDecode"},
      {"10", 10, "PNGPredictorDecode"},
      {"12", 12, "PNGPredictorDecode"},
      {"15", 15, "PNGPredictorDecode"},
      {"3", 3, "!"},
      {"9", 9, "!"},
      {"16", 16, "!"},
      {"1e300", 1e300, "!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dict params;
    if (!std::isnan(c.predictor)) params.PutNew<Number>(Name("Predictor"), c.predictor);
    params.PutNew<Number>(Name("Columns"), 5);
    auto input = std::make_unique<Filters::MemoryFilter>(64, true);
    // Kept to compare identity after ownership has moved: without a predictor the very same input
    // comes back, otherwise it is attached beneath the new filter.
    Filters::Filter* raw = input.get();
    if (c.filter && c.filter[0] == '!') {
      try {
        StreamCreatePredictorFilter(&params, std::move(input));
        ADD_FAILURE() << "no exception";
      } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Unknown predictor function.");
      }
      continue;
    }
    Filters::Filter::Ptr out = StreamCreatePredictorFilter(&params, std::move(input));
    if (!c.filter) {
      EXPECT_EQ(out.get(), raw);
    } else {
      EXPECT_STREQ(out->GetName(), c.filter);
      EXPECT_EQ(out->GetAttachedFilter(), raw);
    }
  }
  auto input = std::make_unique<Filters::MemoryFilter>(64, true);
  Filters::Filter* raw = input.get();
  EXPECT_EQ(StreamCreatePredictorFilter(nullptr, std::move(input)).get(), raw);
}

TEST(Stream, HashCoversDataAndWriteEmitsIt) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* a = doc->AddObj(new FileStream(nullptr, std::vector<Byte>{'x'}));
  Indirect* b = doc->AddObj(new FileStream(nullptr, std::vector<Byte>{'y'}));
  // Both dictionaries are empty, so the data alone must tell the two streams apart.
  EXPECT_NE(a->GetRefObj()->GetHash(), b->GetRefObj()->GetHash());
  EXPECT_FALSE(a->IsDeepEqual(b));
  a->PutNew<Name>(Name("Type"), "T");
  EXPECT_EQ(WriteToString(*a->GetRefObj()), "<</Length 1/Type/T>>stream\nx\nendstream");
}

TEST(NumberConvert, CheckedConversions) {
  // A fraction is cut off, so 12.9 gives 12, and 4294967295 is the last value to fit. Yet -0.5 is
  // refused, although cutting its fraction would give 0.
  struct Case {
    double value;
    bool ok32;
    UInt32 v32;
  } cases[] = {
      {0, true, 0},
      {12.9, true, 12},
      {4294967295.0, true, 0xFFFFFFFFu},
      {4294967296.0, false, 0},
      {-1, false, 0},
      {-0.5, false, 0},
      {std::nan(""), false, 0},
      {std::numeric_limits<double>::infinity(), false, 0},
      {1e300, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The 77 shows that a refused conversion leaves the output untouched.
    UInt32 out = 77;
    EXPECT_EQ(TryToUInt32(c.value, out), c.ok32);
    EXPECT_EQ(out, c.ok32 ? c.v32 : 77u);
  }
  UInt64 v = 0;
  // This is 2^64, one past the largest UInt64. As a double that largest value rounds to 2^64 too,
  // so a "not greater than" check against it would let this through.
  EXPECT_FALSE(TryToUInt64(18446744073709551616.0, v));
  EXPECT_TRUE(TryToUInt64(9007199254740992.0, v));
  EXPECT_EQ(v, 9007199254740992ull);
  // The second argument is the upper bound and the third the fallback: -3 and 101 lie outside 0 to
  // 100 and give 9.
  EXPECT_EQ(ToUnsignedOr(-3, 100, 9), 9u);
  EXPECT_EQ(ToUnsignedOr(101, 100, 9), 9u);
  Int32 i = 0;
  EXPECT_TRUE(TryToInt32(-2147483648.0, i));
  EXPECT_EQ(i, -2147483647 - 1);
  EXPECT_FALSE(TryToInt32(2147483648.0, i));
  EXPECT_FALSE(TryToInt32(std::nan(""), i));
}
