#include "SDF/ObjHelpers.h"

#include <gtest/gtest.h>

#include "SDF/Conformance.h"
#include "SDF/NestingGuard.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "support/CatalogDoc.h"
#include "support/PdfBuilder.h"
#include "support/Thrown.h"

namespace zel {
namespace SDF {
namespace {

TEST(CopyWithoutReferences, ReferencesBecomeNull) {
  testing_support::CatalogDoc d;
  d.Object(10, "<< /A 11 0 R /B 12 0 R >>");
  d.Object(11, "42");
  d.Object(12, "(x)");
  d.Object(13, "[1 11 0 R << /K 12 0 R /L [2 12 0 R] >> /N]");
  d.Stream(14, "/Filter /FlateDecode /R 11 0 R", "data");
  SDFDocImpl& impl = d.Open().GetImpl();

  ObjPtr all_refs = CopyWithoutReferences(d.Get(10));
  ASSERT_TRUE(all_refs->IsDict());
  EXPECT_EQ(all_refs->Size(), 2u);
  EXPECT_TRUE(all_refs->Get("A")->second->IsNull());
  EXPECT_TRUE(all_refs->Get("B")->second->IsNull());

  ObjPtr mixed = CopyWithoutReferences(d.Get(13));
  ASSERT_EQ(mixed->Size(), 4u);
  EXPECT_EQ(mixed->GetAt(0)->GetNumber(), 1);
  EXPECT_TRUE(mixed->GetAt(1)->IsNull());
  Obj* inner = mixed->GetAt(2);
  EXPECT_FALSE(inner->IsIndirect());
  EXPECT_TRUE(inner->Get("K")->second->IsNull());
  EXPECT_EQ(inner->FindObj("L")->GetAt(0)->GetNumber(), 2);
  EXPECT_TRUE(inner->FindObj("L")->GetAt(1)->IsNull());
  EXPECT_STREQ(mixed->GetAt(3)->GetName(), "N");
  // The source is left as it was.
  EXPECT_TRUE(d.Get(13)->GetAt(1)->IsIndirect());

  ObjPtr stream = CopyWithoutReferences(d.Get(14));
  EXPECT_TRUE(stream->IsDict());
  EXPECT_FALSE(stream->IsStream());
  EXPECT_STREQ(stream->FindObj("Filter")->GetName(), "FlateDecode");
  EXPECT_TRUE(stream->Get("R")->second->IsNull());

  // With a document, references become its shared null, which the copy
  // does not own: releasing the copy leaves the document's null alive.
  {
    ObjPtr shared = CopyWithoutReferences(d.Get(13), &impl);
    EXPECT_EQ(shared->GetAt(1), impl.GetSharedNull());
    EXPECT_EQ(shared->GetAt(2)->FindObj("L")->GetAt(1), impl.GetSharedNull());
    EXPECT_EQ(impl.CopyWithoutReferences(d.Get(10))->Get("A")->second, impl.GetSharedNull());
  }
  EXPECT_TRUE(impl.GetSharedNull()->IsNull());
}

// Deeper nesting than the old fixed limit of 256 copies; past the
// library's nesting bound the copy refuses instead of running out of stack.
TEST(CopyWithoutReferences, NestingBound) {
  auto nest = [](UInt32 depth) {
    ObjPtr root = MakeObj<Array>();
    Obj* cur = root.get();
    for (UInt32 i = 0; i < depth; ++i) cur = cur->PushBackNew<Array>();
    cur->PushBackNew<Number>(7);
    return root;
  };
  ObjPtr deep = nest(1000);
  ObjPtr copy = CopyWithoutReferences(deep.get());
  const Obj* cur = copy.get();
  for (UInt32 i = 0; i < 1000; ++i) cur = cur->GetAt(0);
  EXPECT_EQ(cur->GetAt(0)->GetNumber(), 7);
  ObjPtr too_deep = nest(kMaxObjNesting + 10);
  EXPECT_EQ(testing_support::ThrownMessage([&] { CopyWithoutReferences(too_deep.get()); }),
            "Object nesting is too deep to copy");
}

TEST(CreateIndirectNull, ReservesANumber) {
  testing_support::CatalogDoc d;
  SDFDoc& doc = d.Open();
  const UInt32 before = doc.XRefSize();
  Indirect* a = CreateIndirectNull(doc);
  Indirect* b = CreateIndirectNull(doc);
  EXPECT_EQ(a->GetObjNum(), before);
  EXPECT_EQ(b->GetObjNum(), before + 1);
  EXPECT_TRUE(a->IsNull());
  EXPECT_FALSE(a->IsFree());
  // The number is held by the document's shared null, not a null of its own.
  EXPECT_EQ(a->GetLoadedTarget(), doc.GetImpl().GetSharedNull());
  EXPECT_EQ(b->GetLoadedTarget(), doc.GetImpl().GetSharedNull());
}

TEST(RectFromText, NumbersWithCommasOrBlanks) {
  struct Case {
    const char* text;
    double x1, y1, x2, y2;
  };
  const Case cases[] = {
      {"0,0,612,792", 0, 0, 612, 792},
      {"0 0 612 792", 0, 0, 612, 792},
      {"  1.5,-2, 3e1\n4 99 100", 1.5, -2, 30, 4},
      {"10,20,30,40,", 10, 20, 30, 40},
  };
  for (const Case& c : cases) {
    const Common::Rect r = RectFromText(c.text);
    EXPECT_EQ(r.x1, c.x1) << c.text;
    EXPECT_EQ(r.y1, c.y1) << c.text;
    EXPECT_EQ(r.x2, c.x2) << c.text;
    EXPECT_EQ(r.y2, c.y2) << c.text;
  }
  // A blank before a comma stops the reading, as does a second comma.
  for (const char* bad : {"1 2 3", "", "1,,2,3,4", "a 1 2 3 4", "1 ,2,3,4"})
    EXPECT_EQ(testing_support::ThrownMessage([&] { RectFromText(bad); }), "Array::GetAt - Index is out of range")
        << bad;
}

TEST(ObjHelpers, HeaderVersionDigits) {
  struct Case {
    std::string text;
    std::size_t limit;  // bytes of the range
    double value;
  };
  const Case cases[] = {
      {"17", 2, 17},
      {"1.7", 3, 1},
      {"7\n", 2, 7},
      {"1234567890123456789", 19, 123456789012345.0},  // the first 15 digits
      {"98765", 3, 987},                                // never past the end
      {"x12", 3, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HeaderVersionDigits(c.text.data(), c.text.data() + c.limit), c.value) << c.text;
}

TEST(ObjHelpers, PdfAPartOfLevel) {
  const std::pair<Int32, Int32> cases[] = {{0, 0}, {-3, 0}, {1, 1},  {2, 1},  {3, 2},  {5, 2},
                                           {6, 3}, {8, 3},  {9, 4}, {11, 4}, {12, 0}, {1000, 0}};
  for (const auto& [level, part] : cases) EXPECT_EQ(PdfAPartOfLevel(level), part) << level;
}

TEST(ObjHelpers, IsUsableStream) {
  testing_support::CatalogDoc d;
  d.Object(10, "<< /Length 0 >>");
  d.Stream(11, "", "abc");
  d.Stream(12, "", "gone");
  d.Object(13, "[11 0 R 12 0 R]");
  SDFDoc& doc = d.Open();
  EXPECT_FALSE(IsUsableStream(nullptr));
  EXPECT_FALSE(IsUsableStream(d.Get(10)));
  EXPECT_TRUE(IsUsableStream(d.Get(11)));
  EXPECT_TRUE(IsUsableStream(d.Get(13)->GetAt(0)));
  // A reference to a deleted stream is not usable.
  Obj* ref = d.Get(13)->GetAt(1);
  ASSERT_TRUE(IsUsableStream(ref));
  doc.FreeObj(doc.FindEntry(12));
  EXPECT_FALSE(IsUsableStream(d.Get(13)->GetAt(1)));
}

// The newest cross-reference stream stays loaded in the free entry 0: a
// reference to it and the stream it resolves to are both unusable.
TEST(ObjHelpers, StreamOfAFreeEntryIsNotUsable) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(3, "[0 0 R]");
  const size_t xref_at = b.Size();
  const std::vector<testing_support::PdfBuilder::Row> rows = {
      {0, 0, 255}, {1, b.OffsetOf(1), 0}, {1, b.OffsetOf(2), 0}, {1, b.OffsetOf(3), 0}, {1, xref_at, 0}};
  const std::string bytes = b.FinishXRefStream(4, rows, "/Root 1 0 R");
  SDFDoc doc(bytes.data(), bytes.size(), false);
  Obj* ref = doc.GetObj(3)->GetAt(0);
  ASSERT_TRUE(ref->IsIndirect());
  EXPECT_FALSE(IsUsableStream(ref));
  Obj* held = ref->Resolve();
  ASSERT_TRUE(held && held->IsStream() && !held->IsIndirect());
  EXPECT_FALSE(IsUsableStream(held));
  // The same stream read through its own in-use entry is usable.
  EXPECT_TRUE(IsUsableStream(doc.GetObj(4)));
}

}  // namespace
}  // namespace SDF
}  // namespace zel
