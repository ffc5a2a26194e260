/*
 * Checks the two ways to compare object trees, IsDeepEqual() and IsEquivalent(), on scalars,
 * containers, streams and references. Both walk a pair of objects side by side and take an options
 * object with a numeric tolerance. IsDeepEqual() resolves references unless its options say
 * otherwise; IsEquivalent() takes that choice as its third argument, plus a set of objects to
 * leave out. What was met on the way matters: it ends cycles, settles extra dictionary entries and
 * can be carried to a later call.
 */
#include <gtest/gtest.h>

#include "Common/UString.h"
#include "SDF/ObjCompare.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;

namespace {
Str* Utf16Abc() {
  const Byte bytes[] = {0xFE, 0xFF, 0, 'a', 0, 'b', 0, 'c'};
  return new Str(bytes, sizeof(bytes));
}
}  // namespace

// Both comparisons share these rules; each case runs through both.
TEST(ObjCompare, ScalarRulesOfBothComparisons) {
  struct Case {
    const char* name;
    ObjPtr a, b;
    double tolerance;
    bool equal;
  };
  // A difference must lie strictly below the tolerance: 1 and 1.0000001 differ by 0.0000001, which
  // passes under 0.001, while at 0 even 2 and 2 are unequal. The two abc strings take 3 and 8
  // bytes, so they can only match as text, not byte by byte.
  Case cases[] = {
      {"close numbers, loose", ObjPtr(new Number(1)), ObjPtr(new Number(1.0000001)), 0.001, true},
      {"close numbers, exact", ObjPtr(new Number(1)), ObjPtr(new Number(1.0000001)), 0, false},
      {"same number, tolerance 0", ObjPtr(new Number(2)), ObjPtr(new Number(2)), 0, false},
      {"names", ObjPtr(new Name("A")), ObjPtr(new Name("A")), 0, true},
      {"name and string", ObjPtr(new Name("A")), ObjPtr(new Str(StringRef("A"))), 0, false},
      {"UTF-16 and PDFDocEncoding", ObjPtr(new Str(StringRef("abc"))), ObjPtr(Utf16Abc()), 0, true},
      {"equal lengths compare bytes", ObjPtr(new Str(StringRef("abd"))), ObjPtr(new Str(StringRef("abc"))), 0,
       false},
      {"booleans", ObjPtr(new Bool(true)), ObjPtr(new Bool(false)), 0, false},
      {"nulls", ObjPtr(new Null()), ObjPtr(new Null()), 0, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeepCompareOptions deep;
    deep.tolerance = c.tolerance;
    EXPECT_EQ(c.a->IsDeepEqual(c.b.get(), &deep), c.equal);
    ObjCompareOptions opts;
    opts.tolerance = c.tolerance;
    EXPECT_EQ(c.a->IsEquivalent(c.b.get(), nullptr, true, &opts), c.equal);
  }
}

TEST(ObjCompare, StrictAndResolvedReferences) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* five = doc->CreateIndirectDict();
  Indirect* seven = doc->CreateIndirectDict();
  five->PutNew<Number>(Name("K"), 1);
  seven->PutNew<Number>(Name("K"), 1);
  DeepCompareOptions strict;
  strict.resolve_refs = false;
  EXPECT_FALSE(five->IsDeepEqual(seven, &strict));
  EXPECT_TRUE(five->IsDeepEqual(seven));
  // The clone has the same content as seven but is a direct value without an object number, so
  // only a comparison that resolves references can match it with five.
  ObjPtr direct(seven->GetRefObj()->Clone());
  EXPECT_FALSE(five->IsDeepEqual(direct.get(), &strict));
  EXPECT_FALSE(five->IsEquivalent(direct.get(), nullptr, false, nullptr));
  EXPECT_TRUE(five->IsEquivalent(direct.get(), nullptr, true, nullptr));

  // A free object equals no live one, even when both read as null.
  Indirect* gone = doc->CreateIndirectDict();
  Indirect* null_obj = doc->AddObj(new Null());
  doc->FreeObj(gone);
  EXPECT_FALSE(gone->IsEquivalent(null_obj, nullptr, true, nullptr));
  EXPECT_TRUE(gone->IsEquivalent(gone, nullptr, true, nullptr));
}

TEST(ObjCompare, DictionaryWalksAndExtraEntries) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* shared = doc->CreateIndirectDict();
  Dict a, b;
  a.Put(Name("A"), shared);
  b.Put(Name("A"), shared);
  b.PutNew<Number>(Name("B"), 1);
  EXPECT_FALSE(a.IsDeepEqual(&b));
  // The extra value counts as compared when the call met it before.
  Indirect* twin = doc->CreateIndirectDict();
  // Order matters: element 0 compares shared with twin, two empty dictionaries, and so records
  // twin. When element 1 then finds B only on the right, its value twin has been met already and
  // the dictionaries still count as equal.
  Array left, right;
  left.PushBack(shared);
  left.PushBack(a.Clone());
  right.PushBack(twin);
  auto* b2 = static_cast<Dict*>(right.PushBackNew<Dict>());
  b2->Put(Name("A"), shared);
  b2->Put(Name("B"), twin);
  EXPECT_TRUE(left.IsDeepEqual(&right));
}

TEST(ObjCompare, ExclusionsSkipOrCompareByNumber) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* r1 = doc->CreateIndirectDict();
  Indirect* r2 = doc->CreateIndirectDict();
  Dict a, b;
  a.PutNew<Number>(Name("Same"), 3);
  b.PutNew<Number>(Name("Same"), 3);
  Obj* va = a.PutNew<Number>(Name("P"), 1);
  Obj* vb = b.PutNew<Number>(Name("P"), 2);
  ObjExclusionSet ex;
  // Exclusion goes by object address, not by key, so the values of both sides are entered.
  ex.members = {va, vb};
  EXPECT_FALSE(a.IsEquivalent(&b, nullptr, true, nullptr));
  EXPECT_TRUE(a.IsEquivalent(&b, &ex, true, nullptr));
  // Excluded references compare by number under the by-number flag.
  a.Put(Name("R"), r1);
  b.Put(Name("R"), r2);
  ex.members.insert(r1);
  ex.members.insert(r2);
  EXPECT_TRUE(a.IsEquivalent(&b, &ex, true, nullptr));
  // r1 and r2 were skipped until now; with the flag on their object numbers are compared, and they
  // differ until b is given r1 as well.
  ex.stop_at_reference = true;
  EXPECT_FALSE(a.IsEquivalent(&b, &ex, true, nullptr));
  b.Put(Name("R"), r1);
  EXPECT_TRUE(a.IsEquivalent(&b, &ex, true, nullptr));
  // Array elements are left out the same way.
  Array x, y;
  x.PushBackNew<Number>(1);
  Obj* skip = x.PushBackNew<Name>("Skip");
  y.PushBackNew<Number>(1);
  ex.members.insert(skip);
  EXPECT_TRUE(x.IsEquivalent(&y, &ex, true, nullptr));
  EXPECT_FALSE(x.IsEquivalent(&y, nullptr, true, nullptr));
}

TEST(ObjCompare, CyclesStreamsAndProvenPairs) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* a = doc->CreateIndirectDict();
  Indirect* b = doc->CreateIndirectDict();
  a->Put(Name("Self"), a);
  b->Put(Name("Self"), b);
  ObjCompareOptions opts;
  EXPECT_TRUE(a->IsEquivalent(b, nullptr, true, &opts));
  // The result outlives the call in opts, so the same options object keeps answering equal after b
  // gains an entry; null options start afresh.
  EXPECT_EQ(opts.proven_pairs.count({a, b}), 1u);
  // The proven pair is taken on trust the next time.
  b->PutNew<Number>(Name("Extra"), 1);
  EXPECT_TRUE(a->IsEquivalent(b, nullptr, true, &opts));
  EXPECT_FALSE(a->IsEquivalent(b, nullptr, true, nullptr));

  // Streams compare by decoded data, then by dictionary.
  Indirect* s1 = doc->AddObj(new FileStream(nullptr, std::vector<Byte>{'a', 'b'}));
  Indirect* s2 = doc->AddObj(new FileStream(nullptr, std::vector<Byte>{'a', 'b'}));
  Indirect* s3 = doc->AddObj(new FileStream(nullptr, std::vector<Byte>{'a', 'c'}));
  EXPECT_TRUE(s1->IsDeepEqual(s2));
  EXPECT_FALSE(s1->IsDeepEqual(s3));
  s2->PutNew<Name>(Name("Type"), "XObject");
  EXPECT_FALSE(s1->IsEquivalent(s2, nullptr, true, nullptr));
}

TEST(ObjCompare, LongReferenceChainsDoNotRecurse) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  auto chain = [&](double last) {
    Indirect* head = doc->CreateIndirectArray();
    Indirect* cur = head;
    for (int i = 0; i < 100000; ++i) {
      Indirect* next = doc->CreateIndirectArray();
      cur->PushBack(next);
      cur = next;
    }
    cur->PushBackNew<Number>(last);
    return head;
  };
  Indirect* x = chain(1);
  Indirect* y = chain(1);
  // z differs from x only in the number at the far end, so a false result shows that the walk goes
  // through all 100000 links.
  Indirect* z = chain(2);
  EXPECT_TRUE(x->IsDeepEqual(y));
  EXPECT_FALSE(x->IsDeepEqual(z));
  EXPECT_TRUE(x->IsEquivalent(y, nullptr, true, nullptr));
  EXPECT_FALSE(x->IsEquivalent(z, nullptr, true, nullptr));
}
