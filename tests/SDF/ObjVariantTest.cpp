/*
 * Checks three ways of turning PDF objects into something else: a hash, JSON text, and a variant
 * that can be read back into objects. The variant tests mostly go both ways, from object to
 * variant to object, and compare the results. Strings starting with '|' and dictionaries with the
 * "__|P" item carry the object kind that a plain variant can't express. References need a
 * document, because reading one back looks its number up in the table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Common/UString.h"
#include "Common/WorkerVar.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVariant.h"
#include "SDFTestUtil.h"
#include "support/PdfBuilder.h"
#include "SDF/SDFDoc.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;
using Common::WorkerVar;
using zel::SDF::test::ThrownMessage;
using zel::SDF::test::WriteToString;

namespace {
// The value is written under the key "v", which the number test searches for. The string is built
// from pointer and length.
std::string Json(Obj& obj) {
  Common::JsonSerializer s(false, false, true);
  obj.SerializeTo(s, "v");
  return std::string(s.GetResult().Data(), s.GetResult().size());
}

// Without options a reference comes out in its short form.
WorkerVar Var(const Obj& obj, const VariantOptions* o = nullptr) {
  WorkerVar v;
  obj.ToVariant(v, o);
  return v;
}
}  // namespace

TEST(ObjHash, EqualValuesHashAlikeAndKindsDiffer) {
  EXPECT_EQ(Number(2.5).GetHash(), Number(2.50).GetHash());
  EXPECT_EQ(Number(3).GetHash(), Number(3.0).GetHash());
  // The two zeros differ in their bits but are equal as numbers, so they must hash alike.
  EXPECT_EQ(Number(-0.0).GetHash(), Number(0).GetHash());
  // The same text as a string and as a name must differ, so the kind has to take part in the hash.
  EXPECT_NE(Str(StringRef("x")).GetHash(), Name("x").GetHash());
  ObjHasher zero;
  zero.FeedUInt32(0);
  EXPECT_EQ(Null().GetHash(), zero.Digest());
}

TEST(ObjSerialize, NumbersAsIntegersWhenWhole) {
  struct Case {
    double value;
    const char* json;
  };
  // 3000000000 doesn't fit a signed 32-bit integer and must still come out without a fraction or
  // exponent.
  const Case cases[] = {{7.0, "7"}, {7.25, "7.25"}, {3000000000.0, "3000000000"}, {-2, "-2"}};
  for (const Case& c : cases) {
    Number n(c.value);
    const std::string out = Json(n);
    EXPECT_NE(out.find(std::string("\"v\":") + c.json), std::string::npos) << out;
  }
  Null null_obj;
  EXPECT_NE(Json(null_obj).find("\"status\":\"unhandled\""), std::string::npos);
  Str s(StringRef("caf\xE9"));  // PDFDocEncoding e-acute
  EXPECT_NE(Json(s).find("caf\xC3\xA9"), std::string::npos);

  // A cycle through references is written once.
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* a = doc->CreateIndirectDict();
  a->Put(Name("Self"), a);
  const std::string out = Json(*a);
  // The first and last position agree only if the text doesn't occur twice, so following the
  // reference to itself must stop.
  EXPECT_EQ(out.find("\"value\""), out.rfind("\"value\""));
}

// A stream writes its dictionary under "stream_dict"; an object stream adds
// the objects it holds under "objects", each as "obj_<number>".
TEST(ObjSerialize, StreamsAndTheObjectsOfObjectStreams) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  // Pairs of object number and offset: 5 at 0 and 6 at 2, counted from /First, which is the length
  // of this header, 8. In the body "7 (six)" the number is at 0 and the string at 2.
  const std::string objs = "5 0 6 2 ";
  const size_t stm = b.Stream(4, "/Type /ObjStm /N 2 /First " + std::to_string(objs.size()), objs + "7 (six)");
  const size_t plain = b.Stream(8, "/K 1", "data");
  const size_t empty = b.Stream(9, "/Type /ObjStm /N 0 /First 0", "");
  // Taken before the cross-reference stream is written, since that stream is object 3 and lists
  // its own position.
  const size_t xref_at = b.Size();
  // One row per object number from 0. Type 1 gives a file offset; type 2 gives the holding stream
  // and the index in it, so {2, 4, 1} places object 6 second in stream 4.
  const std::string bytes = b.FinishXRefStream(
      3, {{0, 0, 255}, {1, b.OffsetOf(1), 0}, {0, 0, 0}, {1, xref_at, 0}, {1, stm, 0}, {2, 4, 0}, {2, 4, 1},
          {0, 0, 0}, {1, plain, 0}, {1, empty, 0}},
      "/Root 1 0 R");
  SDFDoc doc(bytes.data(), bytes.size(), false);
  const std::string out = Json(*doc.GetObj(4)->Resolve());
  EXPECT_NE(out.find("\"stream_dict\":{"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Type\":\"ObjStm\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"objects\":{\"obj_5\":7,\"obj_6\":\"six\"}"), std::string::npos) << out;
  const std::string plain_out = Json(*doc.GetObj(8)->Resolve());
  EXPECT_NE(plain_out.find("\"stream_dict\":{\"K\":1"), std::string::npos) << plain_out;
  EXPECT_EQ(plain_out.find("objects"), std::string::npos) << plain_out;
  // An object stream with no members gets no "objects" item at all.
  EXPECT_EQ(Json(*doc.GetObj(9)->Resolve()).find("objects"), std::string::npos);
}

TEST(ObjVariant, TagsOfNamesAndStringsRoundTrip) {
  struct Case {
    Obj* obj;
    bool as_key;
    const char* text;
  };
  const Byte ff = 0xFF;
  // Names are tagged |N|, or |Nh| with their bytes in hex if they start with '|' or aren't plain
  // text: "|bar" becomes 7c626172. Strings need the |S| tag only when they start with '|'
  // themselves. Used as a key, a plain name goes without a tag.
  Case cases[] = {
      {new Name("Type"), false, "|N|Type"},
      {new Name("Type"), true, "Type"},
      {Name::FromString(reinterpret_cast<const char*>(&ff), 1), true, "|Nh|ff"},
      {new Name("|bar"), false, "|Nh|7c626172"},
      {new Str(StringRef("|abc")), false, "|S||abc"},
      {new Str(StringRef("abc")), false, "abc"},
  };
  for (Case& c : cases) {
    // Takes over the object made in the table, so it is freed at the end of its round.
    ObjPtr owned(c.obj);
    SCOPED_TRACE(c.text);
    VariantOptions o;
    o.key = c.as_key;
    WorkerVar v = Var(*c.obj, &o);
    EXPECT_EQ(v.GetString(), c.text);
    ObjPtr back(ObjFromVariant(v, nullptr));
    ASSERT_NE(back, nullptr);
    if (c.as_key) {
      // A plain key text reads back as a string; as a key it is a name.
      Name key("");
      key.FromVariant(v);
      EXPECT_STREQ(key.GetName(), c.obj->GetName());
    } else {
      EXPECT_TRUE(back->IsDeepEqual(c.obj)) << WriteToString(*back);
    }
  }
  Bool b(true);
  // A number isn't converted to a truth value: reading 3.0 turns the true into false.
  b.FromVariant(WorkerVar(3.0));
  EXPECT_FALSE(b.GetBool());
}

TEST(ObjVariant, ReferencesAndTheirForms) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* twelve = nullptr;
  while (!twelve || twelve->GetObjNum() < 12) twelve = doc->CreateIndirectDict();
  // Creating dictionaries until number 12 is reached gives the reference a known number; the
  // offset is set by hand to have something to read back.
  twelve->SetOffset(1000);
  Indirect* other = doc->CreateIndirectDict();
  twelve->Put(Name("Next"), other);
  other->PutNew<Number>(Name("K"), 1);

  VariantOptions full;
  full.full_references = true;
  WorkerVar v = Var(*twelve, &full);
  EXPECT_EQ(v.GetDictItem("__|P").GetString(), "I");
  EXPECT_EQ(v.GetDictItem("type").GetInt(), 1);
  EXPECT_EQ(v.GetDictItem("offset").GetNumber(), 1000);
  EXPECT_EQ(v.GetDictItem("obj").GetNumber(), 12);
  // The high part is written only for offsets that need more than 32 bits.
  EXPECT_FALSE(v.HasKey("offset_h"));
  WorkerVar shorter = Var(*twelve);
  EXPECT_EQ(shorter.GetDictItem("__|P").GetString(), "X");
  EXPECT_EQ(shorter.GetDictSize(), 2u);

  // One level expanded; the inner reference keeps its short form.
  VariantOptions expand;
  expand.expand_references = true;
  WorkerVar e = Var(*twelve, &expand);
  WorkerVar next = e.GetDictItem("direct").GetDictItem("Next");
  EXPECT_EQ(next.GetDictItem("__|P").GetString(), "X");
  EXPECT_FALSE(next.HasKey("direct"));
  Indirect* gone = doc->CreateIndirectDict();
  doc->FreeObj(gone);
  EXPECT_FALSE(Var(*gone, &expand).HasKey("direct"));

  // Offsets past 32 bits, read back into the same entry.
  twelve->SetOffset((UInt64{1} << 32) + 5);
  // The offset is split into a high and a low half: 2^32 + 5 gives 1 and 5.
  WorkerVar big = Var(*twelve, &full);
  EXPECT_EQ(big.GetDictItem("offset_h").GetNumber(), 1);
  EXPECT_EQ(big.GetDictItem("offset").GetNumber(), 5);
  // Reset first, so that the value found afterwards can only come from the variant.
  twelve->SetOffset(0);
  twelve->FromVariant(big);
  EXPECT_EQ(twelve->GetOffset(), (UInt64{1} << 32) + 5);

  // An array naming a reference beyond the table refuses the missing value.
  WorkerVar arr(WorkerVar::kArray);
  arr.ResizeArray(1);
  WorkerVar ref;
  ref.MakeDict();
  ref.SetItem("__|P", "X");
  ref.SetItem("obj", 100000.0);
  arr.SetArrayItem(0, ref);
  Indirect* holder = doc->CreateIndirectArray();
  EXPECT_EQ(ThrownMessage([&] { holder->GetRefObj()->FromVariant(arr); }), "Obj can't be NULL (0)");
}

TEST(ObjVariant, ContainersAndStreamsRoundTrip) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* d = doc->CreateIndirectDict();
  d->PutNew<Name>(Name("Type"), "Page");
  Obj* arr = d->PutNew<Array>(Name("A"));
  arr->PushBackNew<Number>(1.5);
  arr->PushBackNew<Bool>(true);
  arr->PushBackNew<Str>(StringRef("t"));
  arr->PushBackNew<Null>();
  arr->PushBack(doc->CreateIndirectDict());
  // Taken from the dictionary itself; the reference would give only its short form.
  WorkerVar v = Var(*d->GetRefObj());
  EXPECT_EQ(v.GetDictItem("Type").GetString(), "|N|Page");
  Indirect* copy = doc->CreateIndirectDict();
  copy->GetRefObj()->FromVariant(v);
  // The written forms can match only if the inner reference names the same object again and wasn't
  // copied.
  EXPECT_EQ(WriteToString(*copy->GetRefObj()), WriteToString(*d->GetRefObj()));

  // A "b" stream carries its bytes.
  WorkerVar s;
  s.MakeDict();
  s.SetItem("__|P", "Fb");
  // Hex digits are read in either case and written back in lower case, hence "00ff" below.
  s.SetItem("data", "00FF");
  s.SetItem("obj", 17.0);
  s.SetItem("gen_num", 2.0);
  WorkerVar sd;
  sd.MakeDict();
  s.SetItem("dict", sd);
  ObjPtr stream(ObjFromVariant(s, doc.Get()));
  ASSERT_TRUE(stream->IsStream());
  auto* fs = static_cast<FileStream*>(stream.get());
  EXPECT_EQ(fs->GetMemoryData(), (std::vector<Byte>{0, 255}));
  // The "obj" and "gen_num" items become the numbers the stream keeps for encryption, and both
  // return when it is written again.
  EXPECT_EQ(fs->GetCryptObjNum(), 17u);
  EXPECT_EQ(fs->GetCryptGenNum(), 2u);
  WorkerVar again = Var(*stream);
  EXPECT_EQ(again.GetDictItem("data").GetString(), "00ff");
  EXPECT_EQ(again.GetDictItem("__|P").GetString(), "Fb");
  EXPECT_EQ(again.GetDictItem("obj").GetNumber(), 17);
  EXPECT_EQ(again.GetDictItem("gen_num").GetNumber(), 2);

  WorkerVar plain;
  plain.MakeDict();
  plain.SetItem("K", 2);
  // A dictionary without the "__|P" item is read as an ordinary dictionary.
  ObjPtr dict(ObjFromVariant(plain, doc.Get()));
  EXPECT_TRUE(dict->IsDict());
  EXPECT_EQ(dict->FindObj(Name("K"))->GetNumber(), 2);
}
