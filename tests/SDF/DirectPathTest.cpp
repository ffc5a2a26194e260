/*
 * Checks two ways of naming an object inside a document: a DirectPath, a list of key and index
 * steps that stays within one indirect object, and a slash-separated text path, which goes on
 * through references. The tests look an object up and compare pointers, so an equal value in the
 * wrong place fails. The last test opens a file, because raw string bytes are found again through
 * a string's place in its owner.
 */
#include <gtest/gtest.h>

#include "SDF/DirectPath.h"
#include "SvcTestDocs.h"
#include "support/CatalogDoc.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::ThrownMessage;

TEST(DirectPath, FindsAndFollowsTheWayInsideTheOwner) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectDict();
  Indirect* elsewhere = doc->CreateIndirectDict();
  Obj* arr = owner->PutNew<Array>(Name("B"));
  // Pushes the dictionary to index 1, so the expected step cannot be mistaken for a default index
  // of 0.
  arr->PushBackNew<Number>(0);
  Obj* inner = arr->PushBackNew<Dict>();
  Obj* target = inner->PutNew<Str>(Name("S"), StringRef("x"));
  // An equal string under a key that sorts first is another object.
  owner->PutNew<Str>(Name("A"), StringRef("x"));
  // The owner reaches this dictionary by a reference alone, which makes the string inside it one
  // that the search must not find.
  owner->Put(Name("R"), elsewhere);
  Obj* hidden = elsewhere->PutNew<Str>(Name("S"), StringRef("y"));

  DirectPath path;
  FindDirectPath(owner, target, path);
  ASSERT_EQ(path.size(), 3u);
  EXPECT_EQ(path[0].kind, DirectPathElement::kKey);
  EXPECT_EQ(path[0].key, "B");
  EXPECT_EQ(path[1].kind, DirectPathElement::kIndex);
  EXPECT_EQ(path[1].index, 1u);
  EXPECT_EQ(path[2].key, "S");
  EXPECT_EQ(FollowDirectPath(path, owner->GetRefObj()), target);
  // Following the same path in a copy finds the copy's twin.
  ObjPtr copy(owner->GetRefObj()->Clone());
  Obj* twin = FollowDirectPath(path, copy.get());
  ASSERT_NE(twin, nullptr);
  EXPECT_NE(twin, target);
  EXPECT_TRUE(twin->IsDeepEqual(target));
  // A path never crosses a reference.
  EXPECT_EQ(FollowDirectPath(path, owner), nullptr);

  FindDirectPath(owner, owner->GetRefObj(), path);
  EXPECT_TRUE(path.empty());
  // One leftover step goes in first, so the empty path after the exception shows that a failed
  // search clears its result.
  path.push_back({});
  EXPECT_EQ(ThrownMessage([&] { FindDirectPath(owner, hidden, path); }),
            "Could not locate the object within its parent indirect object");
  EXPECT_TRUE(path.empty());
}

TEST(DirectPath, OrderOfPaths) {
  auto key = [](const char* k) { return DirectPathElement{DirectPathElement::kKey, k, 0}; };
  auto idx = [](UInt32 i) { return DirectPathElement{DirectPathElement::kIndex, "", i}; };
  struct Case {
    DirectPath a, b;
    int sign;
  };
  // Keys compare as text, a key comes before an index, and a path comes before its own extension.
  // Indices compare as numbers: 2 precedes 10, which text order would turn round.
  const Case cases[] = {
      {{key("A")}, {key("B")}, -1},
      {{key("Z")}, {idx(0)}, -1},
      {{idx(2)}, {idx(10)}, -1},
      {{key("A")}, {key("A"), idx(0)}, -1},
      {{key("A"), idx(3)}, {key("A"), idx(3)}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareDirectPaths(c.a, c.b), c.sign);
    EXPECT_EQ(CompareDirectPaths(c.b, c.a), -c.sign);
  }
}

TEST(FindObjWithPath, TextPathsThroughReferences) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* page = doc->CreateIndirectDict();
  Indirect* res = doc->CreateIndirectDict();
  page->Put(Name("Resources"), res);
  Obj* gs = res->PutNew<Dict>(Name("ExtGState"))->PutNew<Dict>(Name("GS0"));
  Obj* ca = gs->PutNew<Number>(Name("ca"), 0.5);
  Obj* arr = gs->PutNew<Array>(Name("D"));
  arr->PushBackNew<Number>(1);
  Obj* second = arr->PushBackNew<Number>(2);
  struct Case {
    const char* path;
    Obj* expected;
  };
  // Empty parts are skipped, and an empty path gives the start object. An index may be
  // hexadecimal, 0x1 being 1, but must be a number to its end: 1x finds nothing. Index 2 in an
  // array of two gives null, not an error.
  const Case cases[] = {
      {"Resources/ExtGState/GS0/ca", ca},
      {"/Resources//ExtGState/GS0/ca/", ca},
      {"Resources/ExtGState/GS0/D/1", second},
      {"Resources/ExtGState/GS0/D/0x1", second},
      {"Resources/ExtGState/GS0/D/1x", nullptr},
      {"Resources/ExtGState/GS0/D/2", nullptr},
      {"Resources/Missing/GS0", nullptr},
      {"Resources/ExtGState/GS0/ca/deeper", nullptr},
      {"", page},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FindObjWithPath(page, c.path), c.expected);
  }
  // A negative index is the exception to that: it reaches the array's own range check, which
  // throws.
  EXPECT_EQ(ThrownMessage([&] { FindObjWithPath(page, "Resources/ExtGState/GS0/D/-1"); }),
            "Array::GetAt - Index is out of range");
  Number n(1);
  EXPECT_EQ(ThrownMessage([&] { FindObjWithPath(&n, "A"); }), "FindObjWithPath() can't be invoked on Obj of this type.");
}

// A string's raw bytes are those of its owner as the file holds it, found
// again by the string's way inside the owner; a string its owner does not
// hold has no way there.
TEST(DirectPath, RawStringBytesComeFromTheFile) {
  testing_support::CatalogDoc d;
  d.Object(4, "<< /A (first) /K [1 << /S (as \\(written\\)) >>] >>");
  d.Open();
  Obj* s = d.Get(4)->FindObj("K")->GetAt(1)->FindObj("S");
  // Changes the value in memory only, so the text expected below can have come from nowhere but
  // the file.
  s->SetString(reinterpret_cast<const Byte*>("changed"), 7);
  AlignedBuffer raw = s->GetRawBuffer();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.Data()), raw.Size()), "as (written)");

  Str stray(StringRef("x"));
  stray.SetRefLink(d.Get(4));
  EXPECT_EQ(ThrownMessage([&] { stray.GetRawBuffer(); }),
            "Could not locate the object within its parent indirect object");
  stray.SetRefLink(nullptr);
}
