#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "global/VokError.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZName.h"
#include "qzd/QZObj.h"
#include "qzd/QZTestDoc.h"

namespace zel {
namespace {

class EngineValues : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdTerminate();
    ASSERT_EQ(qzdInit(), 0u);
    vokClearError();
  }
};

TEST_F(EngineValues, ArrayGrowthFromItsCount) {
  auto d = qztest::MakeDoc("");
  ASSERT_NE(d->doc, nullptr);
  struct Case {
    Int32 initial;
    Int32 appends;
    Int32 count, capacity;
  };
  const Case cases[] = {
      {3, 1, 4, 6},    // full array of 3 doubles its room
      {0, 1, 1, 4},    // an empty one takes room for four
      {0, 5, 5, 8},    // 4, then doubled from 4
      {2, 3, 5, 8},    // 2 -> 4 -> 8
  };
  for (const Case& c : cases) {
    QZArray* a = qzArrayCreate(d->doc, c.initial);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(qzArrayCount(a), c.initial);
    for (Int32 i = 0; i < c.initial; ++i) EXPECT_EQ(qzObjKind(qzArrayGet(a, i)), kQZObjNull);
    QZObj v;
    for (Int32 i = 0; i < c.appends; ++i) ASSERT_EQ(qzArrayAppend(a, qzObjMakeInt(&v, 100 + i)), 0u);
    EXPECT_EQ(a->count, c.count) << c.initial << "+" << c.appends;
    EXPECT_EQ(a->capacity, c.capacity) << c.initial << "+" << c.appends;
    for (Int32 i = 0; i < c.appends; ++i) EXPECT_EQ(qzObjGetInt(qzArrayGet(a, c.initial + i)), 100 + i);
  }
}

TEST_F(EngineValues, HeapArrayAndOutsideStorage) {
  // Without a document the array lives on the heap; a string kept in other
  // storage is stored as it is, never as an unset value.
  QZArray* a = qzArrayCreate(nullptr, 0);
  ASSERT_NE(a, nullptr);
  QZSTRING* s = qzStringCreate(nullptr, "abc", 3);
  QZObj v;
  ASSERT_EQ(qzArrayAppend(a, qzObjMakeString(s, &v)), 0u);
  ASSERT_EQ(qzArrayAppend(a, nullptr), 0u);  // count grows over the empty slot
  EXPECT_EQ(qzArrayCount(a), 2);
  EXPECT_EQ(qzObjKind(qzArrayGet(a, 0)), kQZObjString);
  EXPECT_EQ(qzObjGetString(qzArrayGet(a, 0)), s);
  EXPECT_EQ(qzObjKind(qzArrayGet(a, 1)), kQZObjNull);
  std::free(s);
  qzArrayFree(a);

  auto d = qztest::MakeDoc("");
  QZArray* b = qzArrayCreate(d->doc, 1);
  QZSTRING* heap = qzStringCreate(nullptr, "xyz", 3);
  ASSERT_EQ(qzArrayAppend(b, qzObjMakeString(heap, &v)), 0u);
  EXPECT_EQ(qzObjGetString(qzArrayGet(b, 1)), heap);
  std::free(heap);
}

TEST_F(EngineValues, ArrayIndexErrors) {
  QZArray* a = qzArrayCreate(nullptr, 2);
  struct Case {
    Int32 index;
    bool found;
  };
  for (const Case& c : {Case{-1, false}, Case{0, true}, Case{1, true}, Case{2, false}}) {
    vokClearError();
    QZObj* item = qzArrayGet(a, c.index);
    EXPECT_EQ(item != nullptr, c.found) << c.index;
    if (!c.found) {
      EXPECT_EQ(vokGetError(), 19u);
      EXPECT_EQ(std::string(vokGetErrorText()).rfind("Array index '" + std::to_string(c.index) + "'", 0), 0u);
    }
  }
  // A reference item is not resolved.
  a->items[1].kind = kQZObjRef;
  a->items[1].u.number = 12;
  EXPECT_EQ(qzArrayGet(a, 1), nullptr);
  // A count set past the room makes the next append fail without writing.
  qzArraySetCount(a, 5);
  QZObj v;
  EXPECT_EQ(qzArrayAppend(a, qzObjMakeInt(&v, 1)), 19u);
  EXPECT_EQ(qzArrayCount(nullptr), 0);
  EXPECT_EQ(qzArrayGetNumber(nullptr), 0u);
  qzArrayFree(a);
}

TEST_F(EngineValues, DictionaryLookupByKind) {
  QZDict* d = qzDictCreate(nullptr);
  QZObj v;
  ASSERT_EQ(qzDictPut(d, nullptr, "Count", qzObjMakeInt(&v, 7)), 0u);
  ASSERT_EQ(qzDictPut(d, nullptr, "Scale", qzObjMakeReal(&v, 1.5f)), 0u);
  ASSERT_EQ(qzDictPut(d, nullptr, "Type", qzObjMakeName(&v, qzNameIntern("Font"))), 0u);
  QZObj ref{};
  ref.kind = kQZObjRef;
  ref.u.number = 4;
  ASSERT_EQ(qzDictPut(d, nullptr, "Ref", &ref), 0u);
  struct Case {
    const char* key;
    Int32 kind;
    bool found;
    UInt32 error;
    const char* text;
  };
  const Case cases[] = {
      {"Count", kQZObjInt, true, 0, ""},
      {"Count", kQZObjReal, true, 0, ""},
      {"Scale", kQZObjInt, true, 0, ""},
      {"Count", kQZObjName, false, 35, "/Count"},
      {"Type", kQZObjName, true, 0, ""},
      {"Type", kQZObjString, false, 35, "/Type"},
      {"Ref", kQZObjRef, true, 0, ""},
      {"Ref", kQZObjDict, false, 0, ""},
      {"Width", kQZObjInt, false, 34, "/Width Missing from dictionary"},
  };
  for (const Case& c : cases) {
    vokClearError();
    QZObj* got = qzDictGet(d, c.key, c.kind);
    EXPECT_EQ(got != nullptr, c.found) << c.key << " " << c.kind;
    EXPECT_EQ(vokGetError(), c.error) << c.key << " " << c.kind;
    if (c.error) {
      EXPECT_EQ(std::string(vokGetErrorText()).rfind(c.text, 0), 0u) << vokGetErrorText();
    }
  }
  EXPECT_EQ(qzDictGet(nullptr, "Count", kQZObjInt), nullptr);
  qzDictFree(d);
}

UInt32 CollectKeys(const char* key, QZObj*, void* context) {
  auto* keys = static_cast<std::vector<std::string>*>(context);
  keys->push_back(key);
  return keys->size() == 3 ? 77 : 0;
}

TEST_F(EngineValues, EnumerationInKeyOrderStopsOnCallbackResult) {
  QZDict* d = qzDictCreate(nullptr);
  QZObj v;
  for (const char* k : {"W", "BaseFont", "Type", "A", "Subtype"}) qzDictPut(d, nullptr, k, qzObjMakeInt(&v, 1));
  qzDictPut(d, nullptr, "Type", qzObjMakeInt(&v, 2));  // replaces
  EXPECT_EQ(d->count, 5u);
  std::vector<std::string> keys;
  EXPECT_EQ(qzDictEnumContents(d, &CollectKeys, &keys), 77u);
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "BaseFont", "Subtype"}));
  EXPECT_EQ(qzDictEnumContents(nullptr, &CollectKeys, &keys), 0u);
  EXPECT_EQ(qzDictEnumContents(d, nullptr, &keys), 0u);
  qzDictFree(d);
}

TEST_F(EngineValues, ValueAccessors) {
  QZObj v;
  struct IntCase {
    float real;
    Int32 expected;
  };
  for (const IntCase& c : {IntCase{2.5f, 3}, IntCase{-2.5f, -2}, IntCase{2.4f, 2}, IntCase{-0.4f, 0}})
    EXPECT_EQ(qzObjGetInt(qzObjMakeReal(&v, c.real)), c.expected) << c.real;
  for (Byte k : {kQZObjBool, kQZObjInt, kQZObjInt18, kQZObjInt139}) {
    QZObj o{};
    o.kind = k;
    o.u.integer = -9;
    EXPECT_EQ(qzObjGetInt(&o), -9) << int(k);
  }
  EXPECT_FLOAT_EQ(qzObjGetReal(qzObjMakeInt(&v, 4)), 4.0f);
  EXPECT_EQ(qzObjGetBool(qzObjMakeInt(&v, 2)), 1);
  EXPECT_EQ(qzObjGetBool(qzObjMakeInt(&v, 0)), 0);

  // Wrong kinds record error 35 with their own text.
  struct ErrCase {
    const char* text;
    bool (*call)(QZObj*);
  };
  QZObj name;
  qzObjMakeName(&name, qzNameIntern("N"));
  const ErrCase errors[] = {
      {"Not a dict object", [](QZObj* o) { return qzObjGetDict(o) == nullptr; }},
      {"Not an integer", [](QZObj* o) { return qzObjGetInt(o) == 0; }},
      {"Not a real", [](QZObj* o) { return qzObjGetReal(o) == 0; }},
      {"Not a boolean", [](QZObj* o) { return qzObjGetBool(o) == 0; }},
  };
  for (const ErrCase& e : errors) {
    vokClearError();
    EXPECT_TRUE(e.call(&name)) << e.text;
    EXPECT_EQ(vokGetError(), 35u) << e.text;
    EXPECT_EQ(std::string(vokGetErrorText()).rfind(e.text, 0), 0u) << vokGetErrorText();
  }
  vokClearError();
  EXPECT_EQ(qzObjGetName(qzObjMakeInt(&v, 1)), nullptr);
  EXPECT_EQ(vokGetError(), 35u);
  vokClearError();
  EXPECT_EQ(qzObjGetName(nullptr), nullptr);
  EXPECT_EQ(vokGetError(), 0u);
  EXPECT_EQ(qzObjGetDict(nullptr), nullptr);
  EXPECT_EQ(vokGetError(), 35u);

  // Arrays are recognised by the low seven bits of the kind.
  QZArray* a = qzArrayCreate(nullptr, 0);
  qzObjMakeArray(a, &v);
  v.kind = 135;
  EXPECT_EQ(qzObjGetArray(&v), a);
  v.kind = 6;
  EXPECT_EQ(qzObjGetArray(&v), nullptr);
  qzArrayFree(a);

  // The shared null is reset on each request; a string without storage
  // is that null.
  QZObj* n = qzObjNull();
  n->kind = 5;
  EXPECT_EQ(qzObjNull(), n);
  EXPECT_EQ(n->kind, 0);
  EXPECT_EQ(qzObjMakeString(nullptr, &v), n);
  QZSTRING* s = qzStringCreate(nullptr, "q", 1);
  EXPECT_EQ(qzObjMakeString(s, nullptr), nullptr);
  EXPECT_EQ(qzObjMakeString(s, &v), &v);
  EXPECT_EQ(qzObjGetPayload(&v), s);
  std::free(s);

  QZObj r{};
  r.kind = kQZObjRef;
  r.u.number = 42;
  EXPECT_EQ(qzObjGetNumber(&r), 42u);
  EXPECT_EQ(qzObjGetNumber(qzObjMakeInt(&v, 42)), 0u);
}

TEST_F(EngineValues, DictionaryEntriesCompare) {
  QZDict* a = qzDictCreate(nullptr);
  QZDict* b = qzDictCreate(nullptr);
  QZObj v;
  qzDictPut(a, nullptr, "Size", qzObjMakeInt(&v, 12));
  qzDictPut(b, nullptr, "Size", qzObjMakeReal(&v, 12.0002f));
  qzDictPut(a, nullptr, "SelvoGroup", qzObjMakeInt(&v, 1));
  EXPECT_EQ(qzDictEnumContents(a, &qzDictEntryMatches, b), 0u);
  qzDictPut(b, nullptr, "Size", qzObjMakeReal(&v, 12.5f));
  EXPECT_EQ(qzDictEnumContents(a, &qzDictEntryMatches, b), 31u);
  EXPECT_EQ(std::string(vokGetErrorText()).rfind("dicts differ", 0), 0u);
  qzDictFree(a);
  qzDictFree(b);
}

TEST_F(EngineValues, AnnotationListRelease) {
  // Records with blocks and chains are freed whole (AddressSanitizer
  // reports anything left).
  QZAnnotRecord* first = nullptr;
  for (int i = 0; i < 3; ++i) {
    auto* r = static_cast<QZAnnotRecord*>(std::calloc(1, sizeof(QZAnnotRecord)));
    r->blocks[0] = std::malloc(8);
    r->blocks[2] = std::malloc(16);
    r->chains[1] = vokChainCreate(256);
    r->counter = i == 1 ? 100000 : 0;
    r->next = first;
    first = r;
  }
  qzAnnotListFree(first);
  qzAnnotListFree(nullptr);
}

}  // namespace
}  // namespace zel
