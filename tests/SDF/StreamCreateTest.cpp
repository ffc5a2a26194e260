/*
 * Checks how stream objects take on new data and how a save writes them. The parameterized tests
 * create or refill a stream and compare its dictionary with the bytes read back. The write tests
 * send a stream into a memory sink and cut the text at its stream markers to compare Length, data
 * and placement. A StreamWriteRequest carries the encryption mode, pass and object number into the
 * write; the placement that comes back affects the stream once it is handed to ApplyPlacement.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Filters/AESEncryptFilter.h"
#include "Filters/Base64Encode.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"
#include "SDF/SecurityHandler.h"
#include "SDFTestUtil.h"
#include "support/PdfBuilder.h"
#include "support/TestData.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::ThrownMessage;
using zel::SDF::test::WriteToString;

namespace {
// The reader is given a bare pointer, so the chain has to outlive it. As a parameter it does,
// because the local reader is destroyed first.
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
  // Both number arguments are ignored, so each object gets the same key. That is enough for a test
  // of lengths: a 16-byte vector goes in front and padding rounds the data up to full 16-byte
  // blocks.
  Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32, UInt16) override {
    const Byte key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return std::make_unique<Filters::AESEncryptFilter>(std::move(source), key, 16);
  }
};

std::string SaveStream(Indirect* s) {
  Filters::MemoryFilter sink(64, false);
  Filters::FilterWriter writer(sink);
  StreamWriteRequest request;
  request.crypt = StreamWriteRequest::Crypt::kSave;
  static_cast<FileStream*>(s->GetRefObj())->WriteToOutput(writer, nullptr, request);
  writer.Flush();
  sink.SwitchToInput();
  Filters::FilterReader reader(sink);
  std::vector<Byte> bytes;
  reader.ReadAll(bytes);
  return std::string(bytes.begin(), bytes.end());
}
}  // namespace

// The bool goes to SetNewStreamsToTempFile, so each test of this suite runs with both settings and
// has to meet the same expectations.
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
  // Base64 alone would turn 3000 bytes into 4000. A Length below 200 shows that Flate ran as well,
  // since 3000 equal bytes shrink to very few.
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
  // Stale entries are planted on purpose: a Filter the new data do not use and a Length of 99 held
  // in another object. If either survived the refill, a reader would decode plain bytes as Flate
  // or take the wrong count.
  plain->PutNew<Name>(Name("Filter"), "FlateDecode");
  plain->Put(Name("Length"), doc->AddObj(new Number(99)));
  Filters::MemoryFilter source(16, false);
  {
    Filters::FilterWriter w(source);
    w.WriteString("refilled");
    w.Flush();
  }
  source.SwitchToInput();
  // The last argument names an existing stream, which is refilled in place, so `plain` stays
  // valid. The source filter supplies the data here, hence the null byte pointer and zero count.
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
  // A null last argument makes a new stream around the given dictionary. The count of 3 limits the
  // data, so "again" is stored as "aga".
  Indirect* given = FileStream::CreateIndirectHelper(doc->GetImpl(), nullptr, again_bytes, 3, nullptr, dict, nullptr);
  EXPECT_EQ(given->FindObj(Name("Filter")), nullptr);
  EXPECT_EQ(given->FindObj(Name("Foo"))->GetNumber(), 7);
  EXPECT_EQ(given->FindObj(Name("Length"))->GetNumber(), 3);
  EXPECT_EQ(Decoded(given), "aga");
  EXPECT_TRUE(given->IsDirty());
  // Two ways to hand over nothing: a null pointer with a count of 5, and a real pointer with a
  // count of 0. The first shows that a count without data behind it is not believed.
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
  // These bytes do not fit the declared Flate filter and PNG predictor, so the refill cannot
  // depend on decoding the old data.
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
    // Predictor 12 over 4 columns described the old data. Kept beside the new data, it would make
    // a reader undo a prediction that was never applied.
    EXPECT_EQ(s->FindObj(Name("DecodeParms")), nullptr);
    Obj* length = s->FindObj(Name("Length"));
    ASSERT_TRUE(length && length->IsNumber());
    // With Flate the stored count differs from the size of the text, so Length is held against the
    // raw bytes and the text against the decoded ones.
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
  // AES output is a 16-byte vector plus the data padded by 1 to 16 bytes. So 100 bytes give 16 +
  // 112 = 128; 96 bytes fill six blocks but still gain a whole block of padding, again 16 + 112 =
  // 128; an empty stream gives 16 + 16 = 32. Without a handler the count stays 100.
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
    EXPECT_NE(out.find(">>stream\r\n"), std::string::npos);
    // The first marker follows the dictionary and is 8 characters long. The end is searched from
    // the back because encrypted data may hold any bytes, even those of the marker.
    const std::size_t data = out.find("stream\r\n") + 8;
    const std::size_t end = out.rfind("\r\nendstream");
    EXPECT_EQ(std::to_string(end - data), std::string(c.length + 8));
  }
}

namespace {
struct Written {
  std::string dict;  // up to ">>"
  std::string data;
  StreamPlacement placed;
};

// A stream's text as the save writes it, split into dictionary and data.
Written WriteWith(Obj* stream, const StreamWriteRequest& request) {
  Filters::MemoryFilter sink(64, false);
  Filters::FilterWriter writer(sink);
  Written out;
  out.placed = static_cast<FileStream*>(stream->Resolve())->Write(writer, nullptr, request);
  writer.Flush();
  const std::size_t count = static_cast<std::size_t>(sink.Count());
  sink.SwitchToInput();
  const std::string text(reinterpret_cast<const char*>(sink.GetBufferStart()), count);
  const std::size_t data = text.find(">>stream\r\n");
  const std::size_t end = text.rfind("\r\nendstream");
  // The end marker is 11 characters long, so this also checks that nothing follows it. A fatal
  // ASSERT is not possible in a function that returns a value, so execution goes on after a
  // failure.
  EXPECT_TRUE(data != std::string::npos && end != std::string::npos && end == text.size() - 11) << text;
  // Keeps the unsigned arithmetic below from wrapping when a marker is not found. The opening
  // marker is 10 characters long; for empty data `end` equals `data + 10`, which passes and yields
  // an empty string.
  if (data == std::string::npos || end == std::string::npos || end < data + 10) return out;
  out.dict = text.substr(0, data + 2);
  out.data = text.substr(data + 10, end - data - 10);
  // The placement counts from the start of the whole output: with a base of 1000 and ">>" found at
  // 20, the data lie at 1030.
  EXPECT_EQ(out.placed.data_offset, request.base + data + 10);
  return out;
}

// The numbers must be those of the entry itself, because RC4 and AESV2 mix them into the key;
// another number means that stored data are encrypted anew.
StreamWriteRequest SaveRequest(Indirect* entry, StreamWriteRequest::Pass pass = StreamWriteRequest::Pass::kWrite) {
  StreamWriteRequest request;
  request.crypt = StreamWriteRequest::Crypt::kSave;
  request.pass = pass;
  request.obj_num = entry->GetObjNum();
  request.gen_num = static_cast<UInt16>(entry->GetGenNum());
  return request;
}

// Gives null when the first page's Contents is a direct object, since a save request needs an
// object number. Callers assert on the result before using it.
Indirect* PageContents(SDFDoc& doc) {
  Obj* c = doc.GetRoot()->FindObj("Pages")->FindObj("Kids")->GetAt(0)->FindObj("Contents");
  return c->IsIndirect() ? static_cast<Indirect*>(c) : nullptr;
}

std::string StoredBytes(Indirect* s, bool decrypt) { return ReadAll(s->GetRawStream(decrypt)); }

// A document of the security fixtures, opened with its user password.
std::unique_ptr<SDFDoc> OpenFixture(const std::string& name) {
  const std::string bytes = testing_support::ReadTestData("security/" + name);
  EXPECT_FALSE(bytes.empty()) << name;
  auto doc = std::make_unique<SDFDoc>(bytes.data(), bytes.size());
  EXPECT_TRUE(doc->GetImpl().InitStdSecurityHandler(UString("user", kEncodingUTF8))) << name;
  return doc;
}
}  // namespace

// The measure pass of a linearized save writes zeros of the length its rule
// gives, and the real write must then take exactly that room, for every
// pair of reading and saving encryption: RC4 keeps the length, AES added
// gives a vector and padding, AES removed gives the decrypted count.
TEST(StreamWrite, MeasuredLengthIsTheLengthWrittenForEachEncryptionChange) {
  const char* sources[] = {"r3-rc4-128.pdf", "r4-aes-128.pdf", "r6-aes-256.pdf"};
  enum Output { kAsOpened, kNone, kRC4, kAES };
  for (const char* source : sources) {
    for (Output output : {kAsOpened, kNone, kRC4, kAES}) {
      SCOPED_TRACE(std::string(source) + " output " + std::to_string(output));
      // Opened anew for each combination because the saving handler of `doc` is replaced below.
      // The other two documents lend a handler to clone.
      std::unique_ptr<SDFDoc> doc = OpenFixture(source);
      std::unique_ptr<SDFDoc> rc4 = OpenFixture("r3-rc4-128.pdf");
      std::unique_ptr<SDFDoc> aes = OpenFixture("r4-aes-128.pdf");
      SDFDocImpl& impl = doc->GetImpl();
      // kAsOpened keeps the handler the document came with. For kNone the handler stays null and
      // the save is unencrypted. A cloned one is marked as changed, so that stored data are
      // re-encrypted instead of copied.
      if (output != kAsOpened) {
        std::unique_ptr<SecurityHandler> handler;
        if (output != kNone)
          handler.reset((output == kRC4 ? *rc4 : *aes).GetImpl().GetSavingSecurityHandler()->Clone());
        if (handler) handler->SetChanges(true);
        impl.SetSavingSecurityHandler(std::move(handler));
      }
      Indirect* contents = PageContents(*doc);
      ASSERT_NE(contents, nullptr);
      Indirect* made = doc->CreateIndirectStream(StringRef(std::string(100, 'x')));
      for (Indirect* s : {contents, made}) {
        const Written measured = WriteWith(s, SaveRequest(s, StreamWriteRequest::Pass::kMeasure));
        const Written written = WriteWith(s, SaveRequest(s));
        EXPECT_EQ(measured.data, std::string(measured.placed.size, '\0'));
        EXPECT_EQ(measured.placed.size, written.data.size());
        // The dictionaries must match to the character: a Length with another number of digits
        // would shift what follows it.
        EXPECT_EQ(measured.dict, written.dict);
        EXPECT_NE(written.dict.find("/Length " + std::to_string(written.data.size())), std::string::npos);
      }
      const std::size_t made_size = WriteWith(made, SaveRequest(made)).data.size();
      // Under AES 100 bytes take 16 + 112 = 128, otherwise they stay 100. As opened, the first
      // source saves with RC4 and the other two with AES, hence the comparison with sources[0].
      EXPECT_EQ(made_size, output == kAES || (output == kAsOpened && std::string(source) != sources[0]) ? 128u : 100u);
      // Encryption goes but the stream's own filters stay, so the data are compared with the raw
      // decrypted bytes and not with decoded content.
      if (output == kNone) {
        EXPECT_EQ(WriteWith(contents, SaveRequest(contents)).data, StoredBytes(contents, true));
      }
    }
  }
}

// Stored data keeps its bytes while its encryption does not change (the
// same handler, the same number); another number, or a handler that
// changed, re-encrypts it. A clear write decrypts it and leaves it in
// memory; the object's own text is its bytes as they lie.
TEST(StreamWrite, StoredBytesStayUnlessTheirEncryptionChanges) {
  std::unique_ptr<SDFDoc> doc = OpenFixture("r4-aes-128.pdf");
  Indirect* contents = PageContents(*doc);
  ASSERT_NE(contents, nullptr);
  const std::string stored = StoredBytes(contents, false);
  const std::string plain = StoredBytes(contents, true);
  // Guards the premise: if both were equal, the checks below could not tell a copy from a
  // decryption.
  ASSERT_NE(stored, plain);

  EXPECT_EQ(WriteWith(contents, SaveRequest(contents)).data, stored);
  StreamWriteRequest other = SaveRequest(contents);
  // AESV2 mixes the object number into the key, so bytes copied under another number could not be
  // decrypted. The size stays, because the padding depends on the count of clear bytes alone.
  other.obj_num += 1;
  const Written renumbered = WriteWith(contents, other);
  EXPECT_NE(renumbered.data, stored);
  EXPECT_EQ(renumbered.data.size(), stored.size());
  EXPECT_EQ(renumbered.placed.obj_num, other.obj_num);

  StreamWriteRequest clear = SaveRequest(contents);
  clear.crypt = StreamWriteRequest::Crypt::kClear;
  const Written in_clear = WriteWith(contents, clear);
  EXPECT_EQ(in_clear.data, plain);
  EXPECT_TRUE(in_clear.placed.keep);
  EXPECT_EQ(std::string(in_clear.placed.clear.begin(), in_clear.placed.clear.end()), plain);

  const std::string text = WriteToString(*contents->Resolve());
  EXPECT_NE(text.find(">>stream\n" + stored + "\nendstream"), std::string::npos);

  // Comes last because the handler stays marked as changed, and the check that stored bytes are
  // copied would then no longer hold.
  doc->GetImpl().GetSavingSecurityHandler()->SetChanges(true);
  EXPECT_NE(WriteWith(contents, SaveRequest(contents)).data, stored);
}

// Writing changes nothing of the stream: it goes on reading its source
// until the save applies the placement, and applying a second one keeps
// the second place. A kept placement leaves the clear bytes in memory.
TEST(StreamWrite, PlacementIsAppliedOnlyWhenAsked) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(4, "17");
  // Length refers to object 4, which holds 17, the count of these bytes. The written text has it
  // as a direct number, while the stream itself keeps the reference.
  b.Stream(3, "/Length 4 0 R", "seventeen bytes!!", -1);
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  SDFDoc doc(bytes.data(), bytes.size());
  Indirect* s = doc.GetObj(3);
  auto* fs = static_cast<FileStream*>(s->GetRefObj());
  const UInt64 offset = fs->GetDataOffset();

  StreamWriteRequest request = SaveRequest(s);
  request.base = 1000;
  Written first = WriteWith(s, request);
  EXPECT_EQ(first.data, "seventeen bytes!!");
  EXPECT_NE(first.dict.find("/Length 17"), std::string::npos);
  request.base = 5000;
  Written second = WriteWith(s, request);
  EXPECT_EQ(fs->GetDataOffset(), offset);
  EXPECT_TRUE(s->FindObj(Name("Length"))->IsIndirect());
  EXPECT_EQ(Decoded(s), "seventeen bytes!!");

  // Applied in order to show that the later place wins: the offset ends above 5000 and not just
  // above 1000.
  fs->ApplyPlacement(std::move(first.placed));
  fs->ApplyPlacement(std::move(second.placed));
  EXPECT_EQ(fs->GetDataOffset(), second.placed.data_offset);
  EXPECT_GT(fs->GetDataOffset(), 5000u);
  EXPECT_FALSE(fs->IsInMemory());
  EXPECT_EQ(s->FindObj(Name("Length"))->GetNumber(), 17);

  StreamPlacement kept;
  kept.keep = true;
  kept.size = 4;
  kept.clear = {'k', 'e', 'p', 't'};
  fs->ApplyPlacement(std::move(kept));
  EXPECT_TRUE(fs->IsInMemory());
  EXPECT_EQ(Decoded(s), "kept");
  EXPECT_EQ(s->FindObj(Name("Length"))->GetNumber(), 4);
}

// The real write of a measured stream fills the room measured for it:
// data that ends early (a Length past the end of a damaged file) is padded
// with zeros and a warning, and more data than measured is refused.
TEST(StreamWrite, ReplayFillsShortDataWithZerosAndRefusesMore) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Stream(3, "/Length 5000", "short", -1);
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  SDFDoc doc(bytes.data(), bytes.size());
  Indirect* s = doc.GetObj(3);
  const Written measured = WriteWith(s, SaveRequest(s, StreamWriteRequest::Pass::kMeasure));
  ASSERT_EQ(measured.placed.size, 5000u);

  StreamWriteRequest replay = SaveRequest(s, StreamWriteRequest::Pass::kReplay);
  replay.measured = measured.placed.size;
  // Emptied so that the one warning counted below can only come from the replay, not from opening
  // or measuring.
  doc.GetImpl().GetSaveState().warnings.clear();
  const Written written = WriteWith(s, replay);
  ASSERT_EQ(written.data.size(), 5000u);
  // The read runs on past "short" into the rest of the file, so a line end and the "e" of
  // "endstream" come next. Zeros fill the room from the end of the file up to 5000.
  EXPECT_EQ(written.data.compare(0, 7, "short\ne"), 0);
  EXPECT_EQ(written.data.back(), '\0');
  ASSERT_EQ(doc.GetImpl().GetSaveState().warnings.size(), 1u);
  EXPECT_NE(doc.GetImpl().GetSaveState().warnings[0].find("ended after"), std::string::npos);

  // With room for 3 bytes the data no longer fit, and writing on would overrun the positions fixed
  // by the measure pass.
  replay.measured = 3;
  EXPECT_NE(ThrownMessage([&] { WriteWith(s, replay); }).find("were measured"), std::string::npos);
}
