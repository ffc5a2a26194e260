/*
 * Checks how arrays, dictionaries and names write themselves, refuse bad calls, own their members
 * and mark an indirect object dirty. A container here is either free-standing, with no owner, or
 * created through an SDFDoc, which binds its members to their Indirect. Refusals run through
 * Catch, which turns an exception into comparable values; deep trees come from Nested. Tests of
 * the dirty flag call ClearDirty first, because building the container may have set the flag
 * already.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "SDF/NestingGuard.h"
#include "SDF/ObjTextHelpers.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDFTestUtil.h"
#include "support/CountedNumber.h"

using namespace zel;
using namespace zel::SDF;
using zel::testing_support::CountedNumber;
using zel::SDF::test::WriteToString;

namespace {

// What a refused call reported. The texts are copied into strings, so they outlive the exception.
struct Thrown {
  std::string message;
  std::string condition;
  Int32 line = 0;
};

// Runs fn and returns the library exception it throws as plain values. Other exception types pass
// through to gtest. A call that succeeds yields a text no expected message equals, so a missing
// refusal shows up as a mismatch.
template <typename Fn>
Thrown Catch(Fn fn) {
  try {
    fn();
  } catch (const Common::Exception& e) {
    return {e.GetMessage(), e.GetCondition(), e.GetLine()};
  }
  return {"(no exception)", "", 0};
}

// Holds the numbers 1 to n, so a member's value is its index plus one; n = 0 gives an empty array.
ObjPtr NumberArray(int n) {
  ObjPtr a(new Array());
  for (int i = 1; i <= n; ++i) a->PushBackNew<Number>(i);
  return a;
}

// A free-standing array nested `depth` levels deep.
ObjPtr Nested(UInt32 depth) {
  // The root counts as level 1, and each pass appends an array to the innermost one and steps into
  // it: depth 3 loops for i = 1 and 2 and gives [[[]]].
  ObjPtr root(new Array());
  Obj* cur = root.get();
  for (UInt32 i = 1; i < depth; ++i) cur = cur->PushBackNew<Array>();
  return root;
}

}  // namespace

TEST(Array, WriteSeparatorsAndLineBreaks) {
  EXPECT_EQ(WriteToString(*NumberArray(0)), "[]");
  EXPECT_EQ(WriteToString(*NumberArray(1)), "[1]");
  EXPECT_EQ(WriteToString(*NumberArray(3)), "[1 2 3]");

  // The first line break comes after 51 members, the next after 50 more: 52 members give one
  // break, 102 give two, behind 51 and 101. A break replaces the space, so the 51 gaps of w52 hold
  // 50 spaces.
  std::string w52 = WriteToString(*NumberArray(52));
  EXPECT_EQ(w52.find('\n'), w52.find("51") + 2);
  EXPECT_EQ(w52.substr(w52.size() - 4), "\n52]") << w52;
  std::string w102 = WriteToString(*NumberArray(102));
  EXPECT_EQ(std::count(w102.begin(), w102.end(), '\n'), 2);
  EXPECT_NE(w102.find("51\n52"), std::string::npos);
  EXPECT_NE(w102.find("101\n102"), std::string::npos);
  EXPECT_EQ(std::count(w52.begin(), w52.end(), ' '), 50);
}

TEST(Array, InsertPositionsAndErase) {
  ObjPtr a = NumberArray(3);
  // A position past the end appends, so 9 lands behind 3. With 0 put in front, the array is [0 1 2
  // 3 9] when 5 goes in at position 2.
  a->InsertNew<Number>(100, 9);
  a->PushFront(new Number(0));
  a->InsertNew<Number>(2, 5);
  EXPECT_EQ(WriteToString(*a), "[0 1 5 2 3 9]");
  a->EraseAt(a->Size());  // past the end: nothing
  a->EraseAt(0);
  EXPECT_EQ(WriteToString(*a), "[1 5 2 3 9]");

  Obj* second = a->GetAt(1);
  EXPECT_EQ(a->GetObjIndex(second), 1u);
  // GetObjIndex goes by address, not value: a second Number holding 5 is not found.
  Number lookalike(5);
  EXPECT_EQ(a->GetObjIndex(&lookalike), Obj::kNoIndex);
}

TEST(Array, RefusalsCarryFixedTexts) {
  ObjPtr a = NumberArray(2);
  // Text, failed condition and reported position are all compared, so rewording or moving a check
  // in the library breaks these cases.
  struct Case {
    const char* what;
    std::function<void()> fn;
    const char* message;
    const char* condition;
    Int32 line;
  } cases[] = {
      {"GetAt", [&] { a->GetAt(2); }, "Array::GetAt - Index is out of range", "index < m_items.size()", 91},
      {"Insert null", [&] { a->Insert(0, nullptr); }, "Obj can't be NULL (0)", "obj", 97},
      {"Replace null", [&] { a->Replace(0, nullptr); }, "Obj can't be NULL (0)", "obj", 127},
      {"Replace range", [&] { a->Replace(2, new Number(0)); }, "Array::Replace: Index is out of range",
       "pos < m_items.size()", 148},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Thrown t = Catch(c.fn);
    EXPECT_EQ(t.message, c.message);
    EXPECT_EQ(t.condition, c.condition);
    EXPECT_EQ(t.line, c.line);
  }
  EXPECT_EQ(a->Size(), 2u);
}

TEST(Array, ReplaceWithSameObjectKeepsItClean) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectArray();
  Obj* n = owner->PushBackNew<Number>(1);
  owner->ClearDirty();
  // Putting back the pointer already held must do nothing, since deleting the old value would
  // destroy the new one too. A different object in that place does mark the owner dirty.
  owner->Replace(0, n);
  EXPECT_FALSE(owner->IsDirty());
  EXPECT_EQ(n->GetNumber(), 1);  // not deleted (ASan would notice)
  owner->Replace(0, new Number(2));
  EXPECT_TRUE(owner->IsDirty());
  EXPECT_EQ(owner->GetAt(0)->GetNumber(), 2);
}

TEST(Array, ReferencesOfOtherDocumentsAreRefused) {
  RefCountedPtr<SDFDoc> doc1(new SDFDoc());
  RefCountedPtr<SDFDoc> doc2(new SDFDoc());
  Indirect* own = doc1->CreateIndirectArray();
  Indirect* foreign = doc2->CreateIndirectDict();
  Thrown t = Catch([&] { own->PushBack(foreign); });
  EXPECT_EQ(t.message, "Objects cannot belong to different documents");
  EXPECT_EQ(t.condition, "this_doc == obj->GetDoc()");
  EXPECT_EQ(t.line, 102);
  // Position 0 is filled first, so the foreign document is the one thing wrong with the Replace
  // call.
  EXPECT_EQ(Catch([&] { own->PushBackNew<Number>(0); own->Replace(0, foreign); }).line, 134);

  // A free-standing array takes references of any document.
  Array loose;
  EXPECT_NO_THROW(loose.PushBack(foreign));
}

TEST(Array, OwnershipOfMembers) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* target = doc->CreateIndirectDict();
  Null* shared = doc->GetImpl().GetSharedNull();
  {
    Array a;
    a.PushBack(target);
    a.PushBack(shared);
    a.PushBackNew<Str>(StringRef("owned"));
    // The shared null leaves the array once through EraseAt and once through the destructor, so
    // both ways of dropping a member are covered.
    a.EraseAt(1);
    a.PushBack(shared);
  }
  // Neither the referenced object nor the shared null was deleted.
  EXPECT_TRUE(target->IsDict());
  EXPECT_TRUE(shared->IsNull());
  EXPECT_EQ(doc->FindEntry(target->GetObjNum()), target);
}

// Emptying nested containers frees scalar members at once and queues the
// containers: shared values and references at any depth survive, and the
// leak check of the sanitizer build sees every owned member freed.
TEST(Array, TeardownOfNestedMembersKeepsSharedAndReferenced) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* target = doc->CreateIndirectDict();
  Null* shared = doc->GetImpl().GetSharedNull();
  {
    auto outer = MakeObj<Dict>();
    outer->Put("Shared", shared);
    outer->Put("Ref", target);
    outer->PutNew<Name>("OwnName", "NotAPredefinedNameAtAll");
    Obj* items = outer->PutNew<Array>("Items");
    for (int i = 0; i < 40; ++i) {
      items->PushBackNew<Number>(i);
      items->PushBack(shared);
      items->PushBack(target);
      items->PushBackNew<Str>(StringRef("text"));
      Obj* inner = items->PushBackNew<Dict>();
      inner->PutNew<Name>("K", ("Value" + std::to_string(i)).c_str());
      inner->Put("S", shared);
      inner->PutNew<Array>("Empty");
    }
  }
  EXPECT_TRUE(shared->IsNull());
  EXPECT_TRUE(target->IsDict());
  EXPECT_EQ(doc->FindEntry(target->GetObjNum()), target);
}

TEST(Array, CloneSharesReferencesAndCopiesValues) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* ref = doc->CreateIndirectDict();
  Indirect* owner = doc->CreateIndirectArray();
  owner->PushBack(ref);
  Obj* inner = owner->PushBackNew<Array>();
  inner->PushBackNew<Number>(4);

  // The clone is free-standing: neither it nor its nested array has an owner. The reference is
  // carried over as the same pointer, the direct array as a new object.
  ObjPtr copy(owner->GetRefObj()->Clone());
  ASSERT_EQ(copy->Size(), 2u);
  EXPECT_EQ(copy->GetAt(0), ref);
  EXPECT_NE(copy->GetAt(1), inner);
  EXPECT_EQ(copy->GetOwnerIndirect(), nullptr);
  EXPECT_EQ(copy->GetAt(1)->GetOwnerIndirect(), nullptr);
  EXPECT_TRUE(copy->IsDeepEqual(owner));
}

TEST(Array, BindingReachesNestedMembers) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectArray();
  auto* a = new Array();
  auto* d = new Dict();
  auto* n = new Number(1);
  // The tree is joined while still free-standing, so the final PushBack has to carry the owner
  // down through array and dictionary to the number, and to the key object as well. Without that,
  // SetNumber could not mark the owner dirty.
  d->Put(Name("K"), n);
  a->PushBack(d);
  owner->PushBack(a);
  EXPECT_EQ(n->GetOwnerIndirect(), owner);
  EXPECT_EQ(d->DictBegin()->first->GetOwnerIndirect(), owner);
  owner->ClearDirty();
  n->SetNumber(2);
  EXPECT_TRUE(owner->IsDirty());
}

TEST(Dict, AbsenceRuleOfFind) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* freed = doc->CreateIndirectDict();
  doc->FreeObj(freed);
  Indirect* live = doc->CreateIndirectDict();  // reuses the freed number
  ASSERT_EQ(live, freed);
  // Freed after the last creation, so nothing takes this entry over again as live did with the
  // first one.
  Indirect* freed2 = doc->CreateIndirectDict();
  doc->FreeObj(freed2);

  Dict d;
  d.PutNew<Null>(Name("Null"));
  d.Put(Name("Free"), freed2);
  d.Put(Name("Live"), live);
  d.Put(Name("Missing"), doc->GetObj(9999));  // the missing-object reference
  // Find treats a direct null, a reference to a freed object and the missing-object reference like
  // an absent key, whereas Get still returns the pair that holds the null.
  EXPECT_EQ(d.Find(Name("Null")), d.DictEnd());
  EXPECT_NE(d.Get(Name("Null")), d.DictEnd());
  EXPECT_EQ(d.Find(Name("Free")), d.DictEnd());
  EXPECT_EQ(d.FindObj(Name("Free")), nullptr);
  EXPECT_EQ(d.Find(Name("Missing")), d.DictEnd());
  EXPECT_EQ(d.FindObj(Name("Live")), live);
  EXPECT_EQ(d.Find(Name("Absent")), d.DictEnd());
  EXPECT_TRUE(doc->GetObj(9999)->IsNull());
}

TEST(Dict, PutStoresKeyCopiesAndReplaces) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectDict();
  {
    // The caller's key is renamed and then destroyed, so the lookup below works only if the
    // dictionary stored its own copy.
    Name caller_key("MyKey");
    owner->PutNew<Number>(caller_key, 1);
    caller_key.SetName("Changed");
  }
  EXPECT_EQ(owner->FindObj(Name("MyKey"))->GetNumber(), 1);

  Obj* v = owner->FindObj(Name("MyKey"));
  owner->ClearDirty();
  owner->Put(Name("MyKey"), v);  // the very same value: nothing happens
  EXPECT_FALSE(owner->IsDirty());
  owner->PutNew<Number>(Name("MyKey"), 2);  // the old value is deleted
  EXPECT_TRUE(owner->IsDirty());
  EXPECT_EQ(owner->Size(), 1u);
  EXPECT_EQ(owner->FindObj(Name("MyKey"))->GetNumber(), 2);
}

TEST(Dict, KeysKeepTextOrderWhateverTheirStorage) {
  // Table texts and own copies, put in a mixed order, some twice.
  const char* puts[] = {"Type", "zz-own", "Parent", "Aa-own", "Kids", "Parentx", "A", "Type", "Aa-own", "B"};
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectDict();
  // Records which put supplied a value. Type is put 1st and 8th and must end with 8, Aa-own 4th
  // and 9th and must end with 9; the ten puts leave eight keys.
  int serial = 0;
  for (const char* key : puts) owner->PutNew<Number>(Name(key), ++serial);
  std::vector<std::string> keys;
  for (auto it = owner->DictBegin(); it != owner->DictEnd(); ++it) keys.push_back(it->first->GetName());
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "Aa-own", "B", "Kids", "Parent", "Parentx", "Type", "zz-own"}));
  // Found through keys made afresh; the later put of a key wins.
  const std::pair<const char*, double> values[] = {{"Type", 8},    {"Aa-own", 9}, {"zz-own", 2}, {"Parent", 3},
                                                   {"Parentx", 6}, {"A", 7},      {"B", 10},     {"Kids", 5}};
  for (const auto& [key, value] : values) {
    SCOPED_TRACE(key);
    Obj* v = owner->FindObj(Name(key));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetNumber(), value);
    EXPECT_EQ(v->GetOwnerIndirect(), owner);
  }
  EXPECT_EQ(owner->FindObj(Name("Paren")), nullptr);
}

TEST(Name, CopiesShareTableTextsAndOwnTheirOwn) {
  const Name table("Type");
  const Name table_copy(table);
  EXPECT_TRUE(table_copy.IsInterned());
  // GetName returns a char pointer, so this compares addresses: copies of a table name share one
  // text, while the copy of an own name holds a separate one.
  EXPECT_EQ(table_copy.GetName(), table.GetName());
  Name own("MyOwnKey");
  Name own_copy(own);
  EXPECT_FALSE(own_copy.IsInterned());
  EXPECT_NE(own_copy.GetName(), own.GetName());
  own.SetName("Changed");
  EXPECT_STREQ(own_copy.GetName(), "MyOwnKey");
  own_copy.SetName("Type");
  EXPECT_TRUE(own_copy.IsInterned());
}

// The parser's way of filling a dictionary: a key held already keeps its
// value unless that is a direct null; the pair not stored is released.
TEST(Dict, AdoptIfFreeKeepsTheValueHeldUnlessNull) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* target = doc->CreateIndirectDict();
  enum Held { kNothing, kNumber, kNull, kReference };
  struct Case {
    Held held;
    const char* key;
    bool stored;
  } cases[] = {
      {kNothing, "Type", true},   {kNothing, "MyOwnKey", true}, {kNumber, "Type", false},
      {kNumber, "MyOwnKey", false}, {kNull, "Type", true},      {kNull, "MyOwnKey", true},
      {kReference, "Type", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " held " + std::to_string(c.held));
    // Counts destroyed values. A refused value must be gone when AdoptIfFree returns, a stored one
    // only with the dictionary, so both cases end at exactly 1: no leak and no double delete.
    int deaths = 0;
    {
      Dict d;
      // Other sorts between MyOwnKey and Type, so a new pair has to go in before it in one case
      // and behind it in another. It also makes the expected size 2 throughout: Other plus the key
      // under test.
      d.PutNew<Number>(Name("Other"), 5);
      if (c.held == kNumber) d.PutNew<Number>(Name(c.key), 1);
      if (c.held == kNull) d.PutNew<Null>(Name(c.key));
      if (c.held == kReference) d.Put(Name(c.key), target);
      auto* value = new CountedNumber(deaths);
      EXPECT_EQ(d.AdoptIfFree(new Name(c.key), value), c.stored);
      EXPECT_EQ(deaths, c.stored ? 0 : 1);
      EXPECT_EQ(d.Size(), 2u);
      Obj* now = d.Get(Name(c.key))->second;
      if (c.stored) EXPECT_EQ(now, value);
      else if (c.held == kReference) EXPECT_EQ(now, target);
      else EXPECT_DOUBLE_EQ(now->GetNumber(), 1);
      std::vector<std::string> keys;
      for (auto it = d.DictBegin(); it != d.DictEnd(); ++it) keys.push_back(it->first->GetName());
      EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    }
    EXPECT_EQ(deaths, 1);
  }
  EXPECT_TRUE(target->IsDict());
}

TEST(Dict, AdoptIfFreeIntoAnOwnedDictionaryBindsTheValue) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectDict();
  auto* d = static_cast<Dict*>(owner->GetLoadedTarget());
  owner->ClearDirty();
  ObjPtr array(new Array());
  array->PushBackNew<Number>(1);
  Obj* item = array->GetAt(0);
  EXPECT_TRUE(d->AdoptIfFree(new Name("K"), array.release()));
  EXPECT_TRUE(owner->IsDirty());
  EXPECT_EQ(item->GetOwnerIndirect(), owner);
  EXPECT_FALSE(d->AdoptIfFree(new Name("K"), new Number(2)));
  EXPECT_TRUE(owner->FindObj(Name("K"))->IsArray());
  // A null value raises an exception instead of returning false, and the key L is not stored.
  EXPECT_EQ(Catch([&] { d->AdoptIfFree(new Name("L"), nullptr); }).message, "The value can't be NULL (0)");
  EXPECT_EQ(owner->Size(), 1u);
}

TEST(Array, AdoptBackKeepsOrderAndBindsOnlyWhenOwned) {
  // The 3 is no initial member count: three AdoptBack calls leave a size of 3, not 6.
  Array free_array(3);
  for (int i = 1; i <= 3; ++i) free_array.AdoptBack(new Number(i));
  EXPECT_EQ(WriteToString(free_array), "[1 2 3]");
  EXPECT_EQ(free_array.GetAt(0)->GetOwnerIndirect(), nullptr);
  EXPECT_EQ(Catch([&] { free_array.AdoptBack(nullptr); }).message, "Obj can't be NULL (0)");
  EXPECT_EQ(free_array.Size(), 3u);

  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectArray();
  owner->ClearDirty();
  static_cast<Array*>(owner->GetLoadedTarget())->AdoptBack(new Number(4));
  EXPECT_TRUE(owner->IsDirty());
  EXPECT_EQ(owner->GetAt(0)->GetOwnerIndirect(), owner);
}

TEST(Name, LengthFormTakesOnlyTheGivenBytes) {
  struct Case {
    const char* bytes;
    UInt32 length;
    const char* text;
    bool interned;
  } cases[] = {
      {"Typeface", 4, "Type", true},
      {"Foobar", 3, "Foo", false},
      {"thumbnail_size_in_bytesXYZ", 23, "thumbnail_size_in_bytes", true},
      {"OutputConditionIdentifierX", 26, "OutputConditionIdentifierX", false},
      {"", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The buffer may go on behind the given length. Typeface with length 4 gives Type, which is
    // interned, so the table lookup has to use the cut text and not the whole buffer.
    const Name n(c.bytes, c.length);
    EXPECT_STREQ(n.GetName(), c.text);
    EXPECT_EQ(n.IsInterned(), c.interned);
    EXPECT_TRUE(n.Equals(Name(c.text)));
  }
}

TEST(Dict, RefusalsCarryFixedTexts) {
  RefCountedPtr<SDFDoc> doc1(new SDFDoc());
  RefCountedPtr<SDFDoc> doc2(new SDFDoc());
  Indirect* d = doc1->CreateIndirectDict();
  Indirect* foreign = doc2->CreateIndirectDict();
  d->PutNew<Number>(Name("A"), 1);
  // Put and Replace word the foreign-document refusal differently, with "cannot" and "can't", and
  // Get names the key it missed. Erasing an absent key is accepted, unlike erasing the end
  // iterator.
  struct Case {
    const char* what;
    std::function<void()> fn;
    const char* message;
    Int32 line;
  } cases[] = {
      {"Get", [&] { d->Get(Name("Nope")); }, "The dictionary does not contain required key: Nope", 149},
      {"Put null", [&] { d->Put(Name("B"), nullptr); }, "The value can't be NULL (0)", 156},
      {"Put foreign", [&] { d->Put(Name("B"), foreign); }, "Objects cannot belong to different documents", 170},
      {"Replace null", [&] { d->Replace(d->Find(Name("A")), nullptr); }, "The value can't be NULL (0)", 208},
      {"Replace foreign", [&] { d->Replace(d->Find(Name("A")), foreign); }, "Objects can't belong to different documents",
       215},
      {"Erase end", [&] { d->Erase(d->DictEnd()); },
       "Invalid iterator to erase. Please call HasNext to verify the iterator.", 254},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Thrown t = Catch(c.fn);
    EXPECT_EQ(t.message, c.message);
    EXPECT_EQ(t.line, c.line);
  }
  EXPECT_EQ(d->Size(), 1u);
  EXPECT_NO_THROW(d->Erase(Name("Absent")));
}

TEST(Dict, RenameMovesTheValue) {
  Dict d;
  Obj* v = d.PutNew<Number>(Name("Old"), 1);
  d.PutNew<Number>(Name("Taken"), 2);
  // A taken new name yields DictEnd and leaves both pairs in place; an absent old name yields
  // DictEnd too. A successful rename keeps the value object itself, so v stays valid.
  EXPECT_EQ(d.Rename("Old", "Taken"), d.DictEnd());
  EXPECT_EQ(d.Size(), 2u);
  auto it = d.Rename("Old", "New");
  ASSERT_NE(it, d.DictEnd());
  EXPECT_EQ(it->second, v);
  EXPECT_EQ(d.FindObj(Name("Old")), nullptr);
  EXPECT_EQ(d.Rename("Absent", "X"), d.DictEnd());
}

TEST(Dict, WriteForm) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* parent = nullptr;
  // The third dictionary gets number 4, which the expected text writes as 4 0 R.
  for (int i = 0; i < 3; ++i) parent = doc->CreateIndirectDict();
  ASSERT_EQ(parent->GetObjNum(), 4u);
  Dict d;
  EXPECT_EQ(WriteToString(d), "<<>>");
  d.PutNew<Name>(Name("Type"), "Page");
  d.PutNew<Number>(Name("Count"), 3);
  d.Put(Name("Parent"), parent);
  d.PutNew<Bool>(Name("a"), true);
  d.PutNew<Str>(Name("B"), StringRef("s"));
  d.PutNew<Null>(Name("Z"));
  // Keys come out in byte order, so Z precedes a. A space follows a key only where the value does
  // not start with a delimiter: /Count 3 needs one, /B(s) and /Type/Page do not.
  EXPECT_EQ(WriteToString(d), "<</B(s)/Count 3/Parent 4 0 R/Type/Page/Z null/a true>>");
}

TEST(Dict, ForEachValueOverSingleAndArrayValues) {
  Dict d;
  d.PutNew<Number>(Name("One"), 7);
  auto* arr = new Array();
  arr->PushBackNew<Number>(1);
  arr->PushBackNew<Number>(2);
  d.Put(Name("Many"), arr);

  std::vector<double> seen;
  // The callback runs once per array member, and set replaces that member: indexes 0 and 1 become
  // 10 and 11. A value that is no array gives one call with index 0, an absent key none.
  ForEachValue(DictEntrySetter(&d, Name("Many")), [&](Obj* v, UInt32 i, const std::function<void(Obj*)>& set) {
    seen.push_back(v->GetNumber());
    set(new Number(10 + i));
  });
  EXPECT_EQ(seen, (std::vector<double>{1, 2}));
  EXPECT_EQ(WriteToString(*arr), "[10 11]");
  ForEachValue(DictEntrySetter(&d, Name("One")), [&](Obj* v, UInt32 i, const std::function<void(Obj*)>& set) {
    EXPECT_EQ(i, 0u);
    set(new Number(v->GetNumber() + 1));
  });
  EXPECT_EQ(d.FindObj(Name("One"))->GetNumber(), 8);
  int calls = 0;
  ForEachValue(DictEntrySetter(&d, Name("Absent")), [&](Obj*, UInt32, const std::function<void(Obj*)>&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(Nesting, DeepTreesAreBoundedOrIterative) {
  // Destroying and comparing never recurse: a million levels are fine.
  {
    ObjPtr deep = Nested(1000000);
    ObjPtr deep2 = Nested(1000000);
    EXPECT_TRUE(deep->IsDeepEqual(deep2.get()));
  }
  // Writing, cloning and hashing stop with a clear exception.
  ObjPtr too_deep = Nested(kMaxObjNesting + 1);
  // These three failures run before the tree at the limit is used: a depth count left raised by
  // one of them would make that tree fail as well.
  EXPECT_EQ(Catch([&] { WriteToString(*too_deep); }).message, "Object nesting is too deep to write");
  EXPECT_EQ(Catch([&] { ObjPtr c(too_deep->Clone()); }).message, "Object nesting is too deep to clone");
  EXPECT_EQ(Catch([&] { too_deep->GetHash(); }).message, "Object nesting is too deep to hash");
  // The limit itself still works, and a failure leaves no depth behind.
  ObjPtr at_limit = Nested(kMaxObjNesting);
  // An array level writes one opening and one closing bracket, hence two characters per level.
  EXPECT_EQ(WriteToString(*at_limit).size(), 2u * kMaxObjNesting);
  ObjPtr copy(at_limit->Clone());
  EXPECT_TRUE(copy->IsDeepEqual(at_limit.get()));
}

TEST(Nesting, BindingDeepTreeIntoDocument) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectArray();
  ObjPtr deep = Nested(200000);
  Obj* raw = deep.release();
  owner->PushBack(raw);
  Obj* leaf = raw;
  while (leaf->Size() > 0) leaf = leaf->GetAt(0);
  EXPECT_EQ(leaf->GetOwnerIndirect(), owner);
}

TEST(DeepEqual, ComparesValuesAndFollowsCycles) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* a = doc->CreateIndirectDict();
  Indirect* b = doc->CreateIndirectDict();
  // Each dictionary refers to itself, so the comparison has to recognise a pair it has already met
  // instead of following Self forever. Both are distinct objects and still equal, because content
  // counts and not identity.
  a->Put(Name("Self"), a);
  b->Put(Name("Self"), b);
  EXPECT_TRUE(a->IsDeepEqual(b));
  b->PutNew<Number>(Name("X"), 1);
  EXPECT_FALSE(a->IsDeepEqual(b));

  Dict d1, d2;
  d1.PutNew<Str>(Name("K"), StringRef("v"));
  d2.PutNew<Str>(Name("K"), StringRef("w"));
  EXPECT_FALSE(d1.IsDeepEqual(&d2));
  EXPECT_FALSE(Number(1).IsDeepEqual(&*std::make_unique<Bool>(true)));
}
