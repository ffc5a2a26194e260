/*
 * Checks a tagged value type that can be empty, null, a bool, a number, text, a dictionary, an
 * array or a byte buffer. Tables of cases cover conversions, the defaults given for a mismatched
 * kind, and the ordering that dictionary keys rely on. The later tests build containers step by
 * step and look at them after each change. Copying a handle shares its container, so several tests
 * write through one handle and read through another, or compare reference counts. Misuse is
 * expected to be ignored, except that an array too large to store throws.
 */
#include "Common/WorkerVar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Common/WorkerVarItems.h"

namespace zel::Common {
namespace {

// Two values are one key when neither sorts before the other, so this needs only operator<. By
// that rule NaN and 1 would also count as the same key.
bool SameKey(const WorkerVar& a, const WorkerVar& b) { return !(a < b) && !(b < a); }

WorkerVar Str(const char* s) { return WorkerVar::FromStdString(s); }

// Lists the keys in iteration order, so a test can compare the sorting as plain text. The prefix
// tells an int from a double: int 2 gives "i2", while 1.5 gives "d1.500000" because std::to_string
// prints six decimals. A key that is neither text nor int takes the last branch.
std::vector<std::string> KeyTexts(const WorkerVar& dict) {
  std::vector<std::string> out;
  for (const auto& entry : dict.GetDictRange()) {
    const WorkerVar& k = entry.first;
    if (k.GetKind() == WorkerVar::kString) out.push_back(k.GetString());
    else if (k.GetKind() == WorkerVar::kInt) out.push_back("i" + std::to_string(k.GetInt()));
    else out.push_back("d" + std::to_string(k.GetNumber()));
  }
  return out;
}

TEST(WorkerVar, GetIntRoundsDoublesToNearestEven) {
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A value beyond Int32 wraps modulo
  // 2^32: 3000000000 - 4294967296 = -1294967296. NaN and infinity give 0. The smallest Int32 is
  // written as a subtraction because the literal 2147483648 does not fit an int before the minus
  // sign applies.
  struct Case {
    double in;
    Int32 out;
  } cases[] = {
      {2.5, 2},   {3.5, 4},          {-2.5, -2},         {0.5, 0},
      {-0.5, 0},  {1.4999999, 1},    {-1.5, -2},         {2147483647.0, 2147483647},
      {-2147483648.0, -2147483647 - 1},                  {3000000000.0, -1294967296},
      {std::numeric_limits<double>::quiet_NaN(), 0},     {std::numeric_limits<double>::infinity(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(WorkerVar(c.in).GetInt(), c.out);
  }
}

TEST(WorkerVar, ReadingAnotherKindGivesTheDefault) {
  WorkerVar dict(WorkerVar::kDict);
  WorkerVar array(WorkerVar::kArray);
  // The columns hold what each getter must return for the value. Only numbers convert between each
  // other: true reads as 0, the text "12" is not parsed, and the int 7 is not a true bool. The
  // double -1.25 reads as the int -1.
  struct Case {
    const char* name;
    WorkerVar value;
    bool b;
    Int32 i;
    double d;
    std::string s;
    bool is_dict, is_array;
  } cases[] = {
      {"none", WorkerVar(), false, 0, 0.0, "", false, false},
      {"null", WorkerVar::Null(), false, 0, 0.0, "", false, false},
      {"true", WorkerVar(true), true, 0, 0.0, "", false, false},
      {"int", WorkerVar(7), false, 7, 7.0, "", false, false},
      {"double", WorkerVar(-1.25), false, -1, -1.25, "", false, false},
      {"string", Str("12"), false, 0, 0.0, "12", false, false},
      {"dict", dict, false, 0, 0.0, "", true, false},
      {"array", array, false, 0, 0.0, "", false, true},
      {"buffer", WorkerVar::MakeArrayBuffer("xy"), false, 0, 0.0, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.GetBool(), c.b);
    EXPECT_EQ(c.value.GetInt(), c.i);
    EXPECT_EQ(c.value.GetNumber(), c.d);
    EXPECT_EQ(c.value.GetString(), c.s);
    EXPECT_EQ(c.value.GetStringRef().ToStdString(), c.s);
    // The pointer getters signal a wrong kind with null, so the test needs no exception handling.
    EXPECT_EQ(c.value.AsDict() != nullptr, c.is_dict);
    EXPECT_EQ(c.value.AsArray() != nullptr, c.is_array);
    // Container operations on other kinds are inert.
    if (!c.is_dict) {
      EXPECT_EQ(c.value.GetDictSize(), 0u);
      EXPECT_TRUE(c.value.GetDictRange().empty());
      EXPECT_EQ(c.value.GetDictItem("a").GetKind(), WorkerVar::kNone);
    }
    if (!c.is_array) {
      EXPECT_EQ(c.value.GetArraySize(), 0u);
      // Comparing addresses proves that a failed read returns the one shared none value and not a
      // reference to a new object.
      EXPECT_EQ(&c.value.GetArrayItem(0), &WorkerVar::NoneValue());
    }
  }
}

TEST(WorkerVar, OrderingOfKeys) {
  // Every comparison with NaN is false, so the ordering cannot place it before or after another
  // number.
  const WorkerVar nan(std::numeric_limits<double>::quiet_NaN());
  // Both directions are listed because equivalence shows only when both are false. Different kinds
  // sort by kind first, with int and double counted as one kind: even 1e300 comes before the empty
  // text. The "\xff" case fails if bytes are compared as signed, since 0xFF would then be -1 and
  // sort before 'a'. The "a\0b" case passes a length of 3; a comparison stopping at the zero byte
  // would find both texts equal.
  struct Case {
    const char* name;
    WorkerVar a, b;
    bool less, greater;
  } cases[] = {
      {"none before null", WorkerVar(), WorkerVar::Null(), true, false},
      {"none equals none", WorkerVar(), WorkerVar(), false, false},
      {"null before bool", WorkerVar::Null(), WorkerVar(false), true, false},
      {"false before true", WorkerVar(false), WorkerVar(true), true, false},
      {"bool before number", WorkerVar(true), WorkerVar(-5), true, false},
      {"int and double as numbers", WorkerVar(2), WorkerVar(1.5), false, true},
      {"int 1 is double 1.0", WorkerVar(1), WorkerVar(1.0), false, false},
      {"nan compares false", nan, WorkerVar(1), false, false},
      {"number before string", WorkerVar(1e300), Str(""), true, false},
      {"bytes unsigned", Str("a"), Str("\xff"), true, false},
      {"shorter first", Str("ab"), Str("abc"), true, false},
      {"zero byte inside", WorkerVar::FromStdString(StringRef("a\0b", 3)),
       WorkerVar::FromStdString(StringRef("a\0c", 3)), true, false},
      {"same text separately made", Str("key"), Str("key"), false, false},
      {"string before dict", Str("zzz"), WorkerVar(WorkerVar::kDict), true, false},
      {"dict before array", WorkerVar(WorkerVar::kDict), WorkerVar(WorkerVar::kArray), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.b < c.a, c.greater);
  }
}

TEST(WorkerVar, ContainersAreTheSameKeyOnlyAsCopies) {
  WorkerVar d1(WorkerVar::kDict), d2(WorkerVar::kDict);
  // Two empty dictionaries have equal contents, yet they are different keys: identity decides, not
  // content.
  EXPECT_FALSE(SameKey(d1, d2));
  WorkerVar copy = d1;
  EXPECT_TRUE(SameKey(d1, copy));
  EXPECT_EQ(copy.GetSerial(), d1.GetSerial());
  EXPECT_NE(d1.GetSerial(), d2.GetSerial());
  // The later container has the larger serial.
  EXPECT_TRUE(d1 < d2);

  WorkerVar keys(WorkerVar::kDict);
  keys.SetItem(d1, WorkerVar(1));
  keys.SetItem(d2, WorkerVar(2));
  keys.SetItem(copy, WorkerVar(3));
  // The third store goes through a copy of d1, so it replaces the value 1 with 3 and adds no
  // entry.
  EXPECT_EQ(keys.GetDictSize(), 2u);
  EXPECT_EQ(keys.GetItem(d1).GetInt(), 3);
}

TEST(WorkerVar, DictionaryKeysSortNumbersFirst) {
  // Starts as an empty handle, which MakeDict turns into a dictionary. The keys are then added out
  // of order, so the expected list can come only from sorting.
  WorkerVar dict;
  dict.MakeDict();
  dict.SetItem("b", 1);
  dict.SetItem("a", 2);
  dict.SetItem(WorkerVar(2), WorkerVar(3));
  dict.SetItem(WorkerVar(1.5), WorkerVar(4));
  EXPECT_EQ(KeyTexts(dict), (std::vector<std::string>{"d1.500000", "i2", "a", "b"}));

  // 1 and 1.0 are equivalent keys, so the second store finds the first entry and replaces its
  // value only.
  WorkerVar numbers(WorkerVar::kDict);
  numbers.SetItem(WorkerVar(1), Str("first"));
  numbers.SetItem(WorkerVar(1.0), Str("second"));
  // Must stop the test on failure, because the next line dereferences begin().
  ASSERT_EQ(numbers.GetDictSize(), 1u);
  const auto& entry = *numbers.GetDictRange().begin();
  EXPECT_EQ(entry.first.GetKind(), WorkerVar::kInt);  // the stored key stays
  EXPECT_EQ(entry.second.GetString(), "second");
}

TEST(WorkerVar, DictionaryOperations) {
  WorkerVar dict(WorkerVar::kDict);
  dict.SetItem("s", StringRef("text"));
  // The cast selects the const char* overload. A null pointer is stored as empty text, so the key
  // exists and its kind is string, not none.
  dict.SetItem("c", static_cast<const char*>(nullptr));
  dict.SetItem("i", 5);
  dict.SetItem("d", 0.25);
  dict.SetItem("b", true);
  dict.SetItem("v", WorkerVar::Null());
  EXPECT_EQ(dict.GetDictSize(), 6u);
  EXPECT_EQ(dict.GetDictItem("s").GetString(), "text");
  EXPECT_EQ(dict.GetDictItem("c").GetKind(), WorkerVar::kString);
  EXPECT_EQ(dict.GetDictItem("c").GetString(), "");
  EXPECT_EQ(dict.GetDictItem("i").GetKind(), WorkerVar::kInt);
  EXPECT_EQ(dict.GetDictItem("d").GetNumber(), 0.25);
  EXPECT_EQ(dict.GetDictItem("b").GetKind(), WorkerVar::kBool);
  EXPECT_EQ(dict.GetDictItem("v").GetKind(), WorkerVar::kNull);
  // A missing key reads as none, which differs from the stored null under "v".
  EXPECT_EQ(dict.GetDictItem("missing").GetKind(), WorkerVar::kNone);
  EXPECT_TRUE(dict.HasKey("s"));
  EXPECT_TRUE(dict.Contains(Str("i")));
  // The number 5 is stored as a value under "i", and Contains looks at keys only.
  EXPECT_FALSE(dict.Contains(WorkerVar(5)));

  dict.RemoveKey("s");
  // Removing a key that is not there changes nothing, so the size drops by one in total, from 6 to
  // 5.
  dict.RemoveKey("absent");
  EXPECT_FALSE(dict.HasKey("s"));
  EXPECT_EQ(dict.GetDictSize(), 5u);

  // GetKeys turns the receiving handle into an array of the keys in sorted order: b, c, d, i, v,
  // which puts "b" at index 0 and "v" at index 4.
  WorkerVar keys;
  keys.GetKeys(dict);
  ASSERT_EQ(keys.GetArraySize(), 5u);
  EXPECT_EQ(keys.GetArrayItem(0).GetString(), "b");
  EXPECT_EQ(keys.GetArrayItem(4).GetString(), "v");
  // A source that is not a dictionary still produces an array, and the five earlier keys are gone
  // from it.
  keys.GetKeys(WorkerVar(3));
  EXPECT_NE(keys.AsArray(), nullptr);
  EXPECT_EQ(keys.GetArraySize(), 0u);
}

TEST(WorkerVar, CopiesShareContainersAndCopyDictDoesNot) {
  WorkerVar first(WorkerVar::kDict);
  WorkerVar second = first;
  second.SetItem("k", 1);
  EXPECT_EQ(first.GetDictItem("k").GetInt(), 1);
  // The two handles first and second account for the count of 2.
  EXPECT_EQ(first.GetInner()->GetRefCount(), 2);

  WorkerVar copy;
  // CopyDict gives the receiver a dictionary of its own, so the key added to the copy does not
  // appear in the original.
  copy.CopyDict(first);
  copy.SetItem("other", 2);
  EXPECT_FALSE(first.HasKey("other"));
  EXPECT_EQ(copy.GetDictItem("k").GetInt(), 1);

  // Copying a dictionary into itself keeps its entries.
  first.CopyDict(first);
  EXPECT_EQ(first.GetDictItem("k").GetInt(), 1);
  EXPECT_FALSE(second.HasKey("missing"));

  // The receiver becomes an empty dictionary even when the source has no entries to give.
  WorkerVar none;
  none.CopyDict(WorkerVar(1));
  EXPECT_NE(none.AsDict(), nullptr);
  EXPECT_EQ(none.GetDictSize(), 0u);

  EXPECT_STREQ(first.GetInner()->RefCountedClassName(), "WorkerVarInner");
}

TEST(WorkerVar, ArrayGrowthAndAccess) {
  WorkerVar array;
  array.MakeArray();
  // Reading past the end returns the shared none value and does not grow the array.
  EXPECT_EQ(&array.GetArrayItem(0), &WorkerVar::NoneValue());
  // Storing at index 5 of an empty array grows it to 6 items; the skipped slots 0 to 4 are filled
  // with none.
  array.SetArrayItem(5, WorkerVar(9));
  ASSERT_EQ(array.GetArraySize(), 6u);
  for (UInt32 i = 0; i < 5; ++i) EXPECT_EQ(array.GetArrayItem(i).GetKind(), WorkerVar::kNone);
  EXPECT_EQ(array.GetArrayItem(5).GetInt(), 9);
  EXPECT_EQ(&array.GetArrayItem(6), &WorkerVar::NoneValue());

  array.SetArrayItem(1, std::string("text"));
  EXPECT_EQ(array.GetArrayItem(1).GetString(), "text");

  // An item of the array itself stays valid while the array grows.
  array.SetArrayItem(1000, array.GetArrayItem(1));
  EXPECT_EQ(array.GetArraySize(), 1001u);
  EXPECT_EQ(array.GetArrayItem(1000).GetString(), "text");

  // Shrinking keeps the items in front, and slots added by growing again hold none.
  array.ResizeArray(2);
  EXPECT_EQ(array.GetArraySize(), 2u);
  EXPECT_EQ(array.GetArrayItem(1).GetString(), "text");
  array.ResizeArray(4);
  EXPECT_EQ(array.GetArrayItem(3).GetKind(), WorkerVar::kNone);

  // The array stores a handle to the same dictionary, so a key set afterwards through nested is
  // visible inside the array.
  WorkerVar nested(WorkerVar::kDict);
  array.SetArrayItem(0, nested);
  nested.SetItem("seen", 1);
  EXPECT_TRUE(array.GetArrayItem(0).HasKey("seen"));
}

TEST(WorkerVar, ArrayCapacityLimit) {
  WorkerVar array(WorkerVar::kArray);
  array.ResizeArray(3);
  // The counts are 64-bit so that adding one to the limit cannot wrap before the cast. The second
  // count is the largest UInt32.
  for (UInt64 count : {UInt64{WorkerVarItems::kMaxItems} + 1, UInt64{0xFFFFFFFFu}}) {
    SCOPED_TRACE(count);
    // Caught by hand instead of with EXPECT_THROW because the message is checked too.
    try {
      array.ResizeArray(static_cast<UInt32>(count));
      FAIL() << "no exception";
    } catch (const StorageCapacityException& e) {
      EXPECT_STREQ(e.GetMessage(), "required buffer exceeds maximum size");
    }
    // A refused resize must leave the array as it was.
    EXPECT_EQ(array.GetArraySize(), 3u);
  }
  // The index after the last one possible must not wrap to an empty array.
  EXPECT_THROW(array.SetArrayItem(0xFFFFFFFFu, WorkerVar(1)), StorageCapacityException);
  EXPECT_EQ(array.GetArraySize(), 3u);
}

TEST(WorkerVar, WrongKindContainerOperationsDoNothing) {
  // Dictionary calls on an array must neither add items nor turn it into a dictionary. The blocks
  // below check the reverse case and plain text.
  WorkerVar array(WorkerVar::kArray);
  array.SetItem("k", 1);
  array.SetItem(WorkerVar(1), WorkerVar(2));
  array.RemoveKey("k");
  EXPECT_EQ(array.GetArraySize(), 0u);
  EXPECT_EQ(array.GetDictSize(), 0u);

  WorkerVar dict(WorkerVar::kDict);
  dict.SetArrayItem(3, WorkerVar(1));
  dict.ResizeArray(10);
  EXPECT_EQ(dict.GetArraySize(), 0u);
  EXPECT_EQ(dict.GetDictSize(), 0u);

  WorkerVar text = Str("abc");
  text.SetItem("k", 1);
  text.SetArrayItem(0, WorkerVar(1));
  EXPECT_EQ(text.GetString(), "abc");
}

TEST(WorkerVar, ArrayBuffers) {
  // The explicit length keeps the zero byte and what follows it; read as a C string the content
  // would end after "a".
  WorkerVar buffer = WorkerVar::MakeArrayBuffer(StringRef("a\0c", 3));
  EXPECT_EQ(buffer.GetKind(), WorkerVar::kArrayBuffer);
  EXPECT_EQ(buffer.GetArrayBufferSize(), 3u);
  ASSERT_NE(buffer.GetArrayBufferData(), nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(buffer.GetArrayBufferData()), 3), std::string("a\0c", 3));
  // Text with ordinary bytes is not a buffer, so it reports size 0 and a null data pointer.
  EXPECT_EQ(Str("abc").GetArrayBufferSize(), 0u);
  EXPECT_EQ(Str("abc").GetArrayBufferData(), nullptr);
  EXPECT_EQ(WorkerVar(1).GetArrayBufferData(), nullptr);
}

TEST(WorkerVar, AssignmentSharesAndReleases) {
  WorkerVar a(WorkerVar::kArray);
  // A raw pointer that does not add to the count, so the numbers below reflect the handles a and b
  // alone.
  WorkerVarInner* inner = a.GetInner();
  {
    WorkerVar b = a;
    EXPECT_EQ(inner->GetRefCount(), 2);
    b = b;  // self-assignment keeps the inner
    EXPECT_EQ(inner->GetRefCount(), 2);
    // Assigning a number drops this handle's share, and the array lives on through a.
    b = WorkerVar(1);
    EXPECT_EQ(inner->GetRefCount(), 1);
    EXPECT_EQ(b.GetKind(), WorkerVar::kInt);
  }
  a.MakeDict();  // the handle now refers to a new dictionary
  EXPECT_NE(a.GetInner(), inner);
  EXPECT_EQ(a.GetKind(), WorkerVar::kDict);
}

}  // namespace
}  // namespace zel::Common
