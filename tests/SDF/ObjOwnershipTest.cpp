// A container owns a direct value from the moment it is handed over: a call
// that is refused (wrong kind, bad position, a target that cannot load)
// releases the value, so nothing leaks; references are never released.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "support/CountedNumber.h"
#include "support/Thrown.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace zel;
using namespace zel::SDF;
using zel::testing_support::CountedNumber;
using zel::testing_support::ThrownMessage;

namespace {

// The leak reports of LeakSanitizer for what is unreachable now (0 in a
// build without it).
int LeaksNow() {
#if defined(__SANITIZE_ADDRESS__)
  // Reports without ending the process, so the check can run inside a test and again in the next
  // one.
  return __lsan_do_recoverable_leak_check();
#else
  return 0;
#endif
}

}  // namespace

// Each case hands over a value that counts its own destruction in deaths. The raw, owning and New
// forms of a call must behave alike, and the message shows which check refused it: the kind, the
// position or the loading.
TEST(ObjOwnership, RefusedCallsReleaseTheValue) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* number_entry = doc->AddObj(new Number(1));
  // An entry of a document without a file: loading its target fails.
  ObjPtr unloadable(doc->GetImpl().NewEntry(9, 0, 0, Indirect::e_in_use, false));
  Number scalar(3);
  Array array;
  array.PushBackNew<Number>(1);
  Dict dict;

  struct Case {
    const char* what;
    // The counter is passed in at call time, so that each case counts from zero; the targets are
    // captured by reference and shared by the cases.
    std::function<void(int&)> call;
    const char* message;
  } cases[] = {
      {"Put on a number", [&](int& d) { scalar.Put("K", new CountedNumber(d)); },
       "Put() can't be invoked on Obj of this type."},
      {"owning Put on a number", [&](int& d) { scalar.Put("K", MakeObj<CountedNumber>(d)); },
       "Put() can't be invoked on Obj of this type."},
      {"PutNew on a number", [&](int& d) { scalar.PutNew<CountedNumber>("K", d); },
       "Put() can't be invoked on Obj of this type."},
      {"PushBack on a dictionary", [&](int& d) { dict.PushBack(new CountedNumber(d)); },
       "PushBack() can't be invoked on Obj of this type."},
      {"PushBackNew on a dictionary", [&](int& d) { dict.PushBackNew<CountedNumber>(d); },
       "PushBack() can't be invoked on Obj of this type."},
      {"Insert on a dictionary", [&](int& d) { dict.Insert(0, new CountedNumber(d)); },
       "Insert() can't be invoked on Obj of this type."},
      {"InsertNew on a dictionary", [&](int& d) { dict.InsertNew<CountedNumber>(0, d); },
       "Insert() can't be invoked on Obj of this type."},
      {"PushFront on a dictionary", [&](int& d) { dict.PushFront(new CountedNumber(d)); },
       "PushFront() can't be invoked on Obj of this type."},
      {"Replace by index on a dictionary", [&](int& d) { dict.Replace(0, new CountedNumber(d)); },
       "Replace() can't be invoked on Obj of this type."},
      {"Replace by position on an array",
       [&](int& d) { array.Replace(dict.DictEnd(), new CountedNumber(d)); },
       "Replace() can't be invoked on Obj of this type."},
      {"Replace past the end of an array", [&](int& d) { array.Replace(5, new CountedNumber(d)); },
       "Array::Replace: Index is out of range"},
      {"owning Replace past the end", [&](int& d) { array.Replace(5, MakeObj<CountedNumber>(d)); },
       "Array::Replace: Index is out of range"},
      {"Replace at the end position", [&](int& d) { dict.Replace(dict.DictEnd(), new CountedNumber(d)); },
       "Invalid iterator to replace."},
      {"Put on an entry holding a number", [&](int& d) { number_entry->Put("K", new CountedNumber(d)); },
       "Put() can't be invoked on Obj of this type."},
      {"PushBack on an entry that cannot load", [&](int& d) { unloadable->PushBack(new CountedNumber(d)); },
       "Document is not attached to a file"},
      {"Put on an entry that cannot load", [&](int& d) { unloadable->Put("K", new CountedNumber(d)); },
       "Document is not attached to a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int deaths = 0;
    EXPECT_EQ(ThrownMessage([&] { c.call(deaths); }), c.message);
    // Exactly one: 0 would mean the refused value leaked, 2 that it was released twice on the way
    // out.
    EXPECT_EQ(deaths, 1);
  }
  // The shared targets must come out unchanged: the array keeps its one number and the dictionary
  // stays empty.
  EXPECT_EQ(array.Size(), 1u);
  EXPECT_EQ(dict.Size(), 0u);
  EXPECT_EQ(LeaksNow(), 0);
}

// A reference is a pointer to an object its document owns, so a refused call must leave it alone,
// unlike a direct value.
TEST(ObjOwnership, RefusedReferencesStayAlive) {
  RefCountedPtr<SDFDoc> doc1(new SDFDoc());
  RefCountedPtr<SDFDoc> doc2(new SDFDoc());
  Indirect* own = doc1->CreateIndirectDict();
  Indirect* foreign = doc2->CreateIndirectDict();
  Number scalar(1);
  // own is a dictionary and could take the key, so here the document decides; the number in the
  // next call fails on its kind.
  EXPECT_EQ(ThrownMessage([&] { own->Put("K", foreign); }), "Objects cannot belong to different documents");
  EXPECT_EQ(ThrownMessage([&] { scalar.Put("K", foreign); }), "Put() can't be invoked on Obj of this type.");
  // Number 12345 is not in use, and GetObj() answers a reference that reads as null. Were it
  // deleted on refusal, the later GetObj(12345) could meet a dead object.
  EXPECT_EQ(ThrownMessage([&] { scalar.PushBack(doc2->GetObj(12345)); }),
            "PushBack() can't be invoked on Obj of this type.");
  // The referenced object, and the shared missing-object reference, live on.
  EXPECT_TRUE(foreign->IsDict());
  EXPECT_EQ(doc2->FindEntry(foreign->GetObjNum()), foreign);
  EXPECT_TRUE(doc2->GetObj(12345)->IsNull());
  EXPECT_EQ(LeaksNow(), 0);
}

TEST(ObjOwnership, StoredValuesAreNotReleased) {
  // Putting the value already stored under the key, or replacing an element
  // by itself, keeps the one object alive.
  int deaths = 0;
  {
    // The inner scope ends the containers before the final count, so the values are released while
    // deaths can still be read.
    Dict dict;
    Obj* value = dict.PutNew<CountedNumber>("K", deaths);
    // Deleting the old value before storing the new one would destroy the very object being
    // stored, since both are the same pointer.
    dict.Put("K", value);
    dict.Replace(dict.Find("K"), value);
    EXPECT_EQ(dict.FindObj("K"), value);
    Array array;
    Obj* element = array.PushBack(MakeObj<CountedNumber>(deaths));
    array.Replace(0, element);
    EXPECT_EQ(array.GetAt(0), element);
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 2);
}

TEST(ObjOwnership, NewFormsAnswerTheStoredValue) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectDict();
  Name* type = owner->PutNew<Name>("Type", "Font");
  // The 2 adds no elements: pushing 2, inserting 1 at the front and pushing the string before it
  // gives s, 1, 2, which puts first at index 1 and second at index 2.
  Array* kids = owner->PutNew<Array>("Kids", 2);
  Number* second = kids->PushBackNew<Number>(2);
  Number* first = kids->InsertNew<Number>(0, 1);
  kids->PushFront(MakeObj<Str>(StringRef("s")));
  EXPECT_STREQ(type->GetName(), "Font");
  EXPECT_EQ(owner->FindObj("Type"), type);
  EXPECT_EQ(kids->GetAt(1), first);
  EXPECT_EQ(kids->GetAt(2), second);
  EXPECT_TRUE(kids->GetAt(0)->IsString());
  // New members are bound to the owner like any stored value.
  EXPECT_EQ(second->GetOwnerIndirect(), owner);
  EXPECT_EQ(type->GetOwnerIndirect(), owner);
}
