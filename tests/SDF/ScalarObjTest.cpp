/*
 * Checks number, boolean and null objects and the base interface they share: calls that do not fit
 * a type throw, a direct object takes its number, document and dirty state from the indirect
 * object that holds it, and values turn into text and hashes. Tests that need an owner build a
 * document in memory, clear the owner's dirty flag, make one change and read the flag back from
 * the owner. Text is checked through WriteToString, once with a WriteContext that supplies a
 * number's kept text in place of the formatted value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "Common/Exception.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/ObjHasher.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/WriteContext.h"
#include "SDFTestUtil.h"
#include "support/Thrown.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::WriteToString;

namespace {

using testing_support::ThrownMessage;

}  // namespace

TEST(ObjInterface, InapplicableOperationThrowsFixedText) {
  Name name("Foo");
  try {
    name.GetNumber();
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    // Text, condition, function and line are compared with fixed values, so a change to any of
    // them in the thrown exception fails here.
    EXPECT_STREQ(e.GetMessage(), "GetNumber() can't be invoked on Obj of this type.");
    EXPECT_STREQ(e.GetCondition(), "false");
    EXPECT_STREQ(e.GetFunction(), "IllegalFunctionException");
    EXPECT_EQ(e.GetLine(), 930);
  }
  Number n(1);
  EXPECT_EQ(ThrownMessage([&] { n.GetName(); }), "GetName() can't be invoked on Obj of this type.");
  EXPECT_EQ(ThrownMessage([&] { n.PushBack(nullptr); }), "PushBack() can't be invoked on Obj of this type.");
  EXPECT_EQ(ThrownMessage([&] { n.GetRawStream(false); }), "GetRawStream() can't be invoked on Obj of this type.");
  EXPECT_EQ(ThrownMessage([&] { n.Find(Name("A")); }), "Find() can't be invoked on Obj of this type.");
}

TEST(ObjInterface, DirectObjectsAskTheirOwner) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = nullptr;
  // Make the dictionary land on object number 12.
  for (int i = 0; i < 11; ++i) owner = doc->CreateIndirectDict();
  // Eleven dictionaries end at number 12, so counting up by one, the first of them gets 2: a new
  // document has already used a number.
  ASSERT_EQ(owner->GetObjNum(), 12u);
  auto* num = new Number(3);
  owner->Put(Name("N"), num);
  // Clearing after Put gives a clean start, so the later check proves that the three getters leave
  // the owner clean.
  owner->ClearDirty();

  EXPECT_EQ(num->GetObjNum(), 12u);
  EXPECT_EQ(num->GetGenNum(), 0u);
  EXPECT_EQ(num->GetDoc(), doc.Get());
  EXPECT_FALSE(owner->IsDirty());

  // The count is read just before SetDirty, so the check below means exactly one more change, not
  // merely a different count.
  UInt64 changes = doc->GetImpl().GetCacheInvalidator().GetChangeCount();
  num->SetDirty(true);
  EXPECT_TRUE(owner->IsDirty());
  EXPECT_TRUE(num->IsDirty());
  EXPECT_EQ(doc->GetImpl().GetCacheInvalidator().GetChangeCount(), changes + 1);
  num->ClearDirty();
  EXPECT_FALSE(owner->IsDirty());

  // With no owner there is nobody to ask: number, generation and offset throw, while the dirty
  // calls are accepted and GetDoc gives null.
  Number unbound(4);
  EXPECT_EQ(ThrownMessage([&] { unbound.GetObjNum(); }), "GetObjNum() can't be invoked on Obj of this type.");
  EXPECT_EQ(ThrownMessage([&] { unbound.GetGenNum(); }), "GetGenNum() can't be invoked on Obj of this type.");
  EXPECT_EQ(ThrownMessage([&] { unbound.GetOffset(); }), "GetOffset() can't be invoked on Obj of this type.");
  EXPECT_NO_THROW(unbound.SetDirty(true));
  EXPECT_NO_THROW(unbound.ClearDirty());
  EXPECT_FALSE(unbound.IsDirty());
  EXPECT_EQ(unbound.GetDoc(), nullptr);
}

TEST(ObjInterface, IdentitySizeAndDeletion) {
  Number a(2), b(2);
  // IsEqual compares identity and IsDeepEqual compares value, so two separate numbers holding 2
  // differ in the first and agree in the second.
  EXPECT_FALSE(a.IsEqual(&b));
  EXPECT_TRUE(a.IsEqual(&a));
  EXPECT_TRUE(a.IsDeepEqual(&b));
  EXPECT_EQ(Bool(true).Size(), 1u);

  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Null* shared = doc->GetImpl().GetSharedNull();
  EXPECT_TRUE(shared->IsShared());
  // The link gives DeleteObj something visible to undo: the shared null survives the call, but its
  // link is reset.
  shared->SetRefLink(doc->GetTrailer());
  DeleteObj(shared);  // must stay alive: ASan would report a use after free below
  EXPECT_EQ(shared->GetRefLink(), nullptr);
  EXPECT_TRUE(shared->IsNull());

  ObjPtr fresh(Null::Create());
  EXPECT_FALSE(fresh->IsShared());
  EXPECT_FALSE(Obj::IsNumber(nullptr));
  EXPECT_TRUE(Obj::IsNumber(&a));
  EXPECT_FALSE(IsValidDict(nullptr));
  EXPECT_FALSE(IsValidArray(&a));
}

TEST(ScalarObj, SettersMarkDirtyOnlyOnChange) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* arr = doc->CreateIndirectArray();
  auto* flag = static_cast<Bool*>(arr->PushBackNew<Bool>(true));
  auto* num = static_cast<Number*>(arr->PushBackNew<Number>(5));

  // The rows run in order on the same two objects and depend on it: the flag goes from true to
  // false, the number from 5 through 6 and NaN to 7.
  struct Case {
    const char* what;
    std::function<void()> change;
    bool dirty;
  } cases[] = {
      {"SetBool same value", [&] { flag->SetBool(true); }, false},
      {"SetBool new value", [&] { flag->SetBool(false); }, true},
      {"SetNumber same value", [&] { num->SetNumber(5); }, false},
      {"SetNumber new value", [&] { num->SetNumber(6); }, true},
      {"SetNumber NaN", [&] { num->SetNumber(std::nan("")); }, true},
      {"SetNumberNoSetDirty", [&] { num->SetNumberNoSetDirty(7); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the dirty flag of one row would carry over into the next.
    arr->ClearDirty();
    c.change();
    EXPECT_EQ(arr->IsDirty(), c.dirty);
  }
  EXPECT_FALSE(flag->GetBool());
  // The 7 proves that SetNumberNoSetDirty stored its value although it left the array clean.
  EXPECT_EQ(num->GetNumber(), 7);
}

TEST(ScalarObj, WriteForms) {
  // Small whole values print without a point. The others are rounded to six significant digits and
  // get ".0" when no fraction is left: 123456.7 becomes 123457.0. A large whole value such as
  // 2251799813685247 is rounded too, and 1e-39 and 1e41 both become 0.0.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {-17, "-17"},
      {0.5, "0.5"},
      {3.14159265, "3.14159"},
      {123456.7, "123457.0"},
      {12.0000001, "12.0"},
      {0.001234, "0.001234"},
      {2251799813685247.0, "2251800000000000.0"},
      {1e-39, "0.0"},
      {1e41, "0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Number n(c.value);
    EXPECT_EQ(WriteToString(n), c.text);
  }
  EXPECT_EQ(WriteToString(*std::make_unique<Bool>(true)), "true");
  EXPECT_EQ(WriteToString(*std::make_unique<Bool>(false)), "false");
  EXPECT_EQ(WriteToString(*std::make_unique<Null>()), "null");
}

TEST(ScalarObj, NonFiniteNumbersWriteAsNumbers) {
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    Number n(v);
    std::string text = WriteToString(n);
    SCOPED_TRACE(text);
    // An empty text would pass the character check below, since find_first_not_of finds nothing in
    // it.
    ASSERT_FALSE(text.empty());
    // Only the characters of a PDF number.
    EXPECT_EQ(text.find_first_not_of("-0123456789."), std::string::npos);
  }
}

TEST(ScalarObj, OriginalTextIsKeptButNotCloned) {
  OriginalStringNumber n(1.5, "1.50");
  EXPECT_EQ(n.GetOriginalText(), StringRef("1.50"));
  // The clone is a plain Number, so it writes 1.5 from the value and no longer knows the 1.50 it
  // came from.
  ObjPtr copy(n.Clone());
  EXPECT_TRUE(copy->IsNumber());
  EXPECT_EQ(dynamic_cast<OriginalStringNumber*>(copy.get()), nullptr);
  EXPECT_EQ(WriteToString(*copy), "1.5");

  // A save context that knows the text writes it unchanged.
  struct Ctx : WriteContext {
    bool FindOriginalNumberText(const Number& num, std::string& text) override {
      auto* o = dynamic_cast<const OriginalStringNumber*>(&num);
      // False makes the writer format the value itself, which is what happens to the clone below.
      if (!o) return false;
      text = std::string(o->GetOriginalText().Data(), o->GetOriginalText().size());
      return true;
    }
  } ctx;
  EXPECT_EQ(WriteToString(n, &ctx), "1.50");
  EXPECT_EQ(WriteToString(*copy, &ctx), "1.5");
}

TEST(ObjHash, KindsAndValues) {
  // Taking Obj&& binds a temporary of whichever derived type by reference, so nothing is sliced
  // before GetHash runs.
  auto hash = [](Obj&& o) { return o.GetHash(); };
  EXPECT_EQ(hash(Number(2.5)), hash(Number(2.50)));
  EXPECT_EQ(hash(Number(3)), hash(Number(3.0)));
  EXPECT_EQ(hash(Number(-0.0)), hash(Number(0.0)));
  EXPECT_NE(hash(Number(3)), hash(Number(4)));
  EXPECT_NE(hash(Str(StringRef("x"))), hash(Name("x")));
  EXPECT_NE(hash(Bool(true)), hash(Bool(false)));
  const Byte zeros[4] = {0, 0, 0, 0};
  // Null hashes like four zero bytes with the common seed, whereas a hasher that was never fed
  // gives plain 0.
  EXPECT_EQ(hash(Null()), XXH32(zeros, 4, kObjHashSeed));
  ObjHasher never_fed;
  EXPECT_EQ(never_fed.Digest(), 0u);
}
