/*
 * Checks the bridge between the engine's own values and the SDF objects of the PDF library:
 * comparing, looking up, storing, copying, importing and describing them. Most tests build loose
 * SDF objects on the stack or a small document with MakeDoc, call one bridge function and read the
 * result back through another. Failures show in two ways, as a null or a code in the return value
 * and as a last error code kept outside the objects, so several tests clear that code before a
 * call whose silence they check. The document tests share the scratch dictionary, which hangs from
 * the document's root and collects values under fixed keys.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "PDF/Page.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "global/VokError.h"
#include "qzd/QZBridge.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZName.h"
#include "qzd/QZObj.h"
#include "qzd/QZStyle.h"
#include "qzd/QZTestDoc.h"
#include "qzd/VokFont.h"

namespace zel {
namespace {

// The error code outlives a call, so each test starts from a restarted engine with no error set;
// without that a code left by an earlier test could satisfy or spoil a check on vokGetError. A
// failed ASSERT in SetUp keeps the test body from running.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdTerminate();
    ASSERT_EQ(qzdInit(), 0u);
    vokClearError();
  }
};

// Types 5 and 6 split numbers by how near they lie to a whole one, and equality builds on that
// split.
TEST_F(Bridge, NumberTypesAndEquality) {
  struct TypeCase {
    double value;
    Int32 type;
  };
  // The limit lies between 0.0004 and 0.0006 from the whole number: 2.0004 still reports 5, 2.0006
  // reports 6. qzObjIsType ignores the split and accepts either code for a number.
  for (const TypeCase& c : {TypeCase{2.0004, 5}, TypeCase{2.0006, 6}, TypeCase{-3.0, 5}, TypeCase{0.5, 6}}) {
    SDF::Number n(c.value);
    EXPECT_EQ(qzObjGetType(&n), c.type) << c.value;
    EXPECT_TRUE(qzObjIsType(&n, 5));
    EXPECT_TRUE(qzObjIsType(&n, 6));
  }
  struct EqCase {
    double a, b;
    bool equal;
  };
  // Two numbers must fall on the same side of the whole-number limit and then agree within a like
  // tolerance. 3.0004 and 3.0006 are only 0.0002 apart yet differ, since the first counts as whole
  // and the second does not; 0.1 and 0.1004 are further apart and still match.
  const EqCase cases[] = {
      {3, 3.0002, true},   {3, 3.6, false},     {3.6, 3, false},     {3.0004, 3.0006, false},
      {0.1, 0.1004, true}, {0.1, 0.1006, false}, {-2, -2.0001, true},
  };
  for (const EqCase& c : cases) {
    SDF::Number a(c.a), b(c.b);
    EXPECT_EQ(qzObjEqual(&a, &b), c.equal) << c.a << " vs " << c.b;
  }
  SDF::Name n1("Font"), n2("Font"), n3("Other");
  EXPECT_TRUE(qzObjEqual(&n1, &n2));
  EXPECT_FALSE(qzObjEqual(&n1, &n3));
  // Two nulls match, but a null and an object do not. Names compare over their full length, so the
  // prefix "Fon" fails.
  EXPECT_TRUE(qzObjEqual(nullptr, nullptr));
  EXPECT_FALSE(qzObjEqual(&n1, nullptr));
  EXPECT_TRUE(qzObjNameIs(&n1, "Font"));
  EXPECT_FALSE(qzObjNameIs(&n1, "Fon"));
  SDF::Number one(1);
  EXPECT_FALSE(qzObjEqual(&n1, &one));
}

// The answer is 0 for alike and 1 for different. Numbers get the tolerance of qzObjEqual here too,
// which is why 10 and 10.0001 pass.
TEST_F(Bridge, DictionaryComparison) {
  SDF::Dict a, b;
  a.Put("W", new SDF::Number(10));
  a.Put("N", new SDF::Name("X"));
  b.Put("W", new SDF::Number(10.0001));
  b.Put("N", new SDF::Name("X"));
  EXPECT_EQ(qzDictDiffers(&a, &b), 0);
  EXPECT_EQ(vokGetError(), 0u);
  // A differing value under a shared key is the case that records error 31 with a text, unlike the
  // missing key below.
  b.Put("W", new SDF::Number(11));
  EXPECT_EQ(qzDictDiffers(&a, &b), 1);
  EXPECT_EQ(vokGetError(), 31u);
  EXPECT_EQ(std::string(vokGetErrorText()).rfind("dicts differ", 0), 0u);
  vokClearError();
  // Swapping W for V keeps both dictionaries at two entries, so this reaches the missing key
  // rather than stopping at a difference in counts.
  b.Erase("W");
  b.Put("V", new SDF::Number(10));
  EXPECT_EQ(qzDictDiffers(&a, &b), 1);
  EXPECT_EQ(vokGetError(), 0u);  // a missing key records nothing
  EXPECT_EQ(qzDictDiffers(&a, nullptr), 1);
  EXPECT_EQ(qzDictDiffers(&a, &a), 0);
  b.Erase("V");
  EXPECT_EQ(qzDictDiffers(&a, &b), 1);  // entry counts differ
}

// Covers the typed stores and lookups on a library dictionary first, then the conversion of a
// whole engine dictionary into one.
TEST_F(Bridge, LookupsStoresAndConversions) {
  SDF::Dict d;
  qzObjPutName(&d, "Type", "Font");
  qzObjPutInt(&d, "Count", 4);
  qzObjPutReal(&d, "Scale", 0.5f);
  EXPECT_EQ(qzObjPutBool(&d, "On", true), 0u);
  EXPECT_EQ(qzObjPutBool(nullptr, "On", true), 2u);
  EXPECT_EQ(std::string(vokGetErrorText()).rfind("Bang", 0), 0u);
  EXPECT_NE(qzObjFindName(&d, "Type"), nullptr);
  EXPECT_EQ(qzObjFindName(&d, "Count"), nullptr);
  // Asking for type 5 finds Scale as well, although 0.5 on its own reports type 6: a typed lookup
  // takes any number for either code. An entry of another type comes back as null, as if it were
  // absent.
  EXPECT_EQ(qzObjGetInt(qzObjGetTyped(&d, "Count", 5)), 4);
  EXPECT_FLOAT_EQ(qzObjGetReal(qzObjGetTyped(&d, "Scale", 5)), 0.5f);
  EXPECT_EQ(qzObjGetTyped(&d, "On", 1), nullptr);
  float r = 0;
  EXPECT_EQ(qzObjToReal(&r, qzObjFind(&d, "Scale")), 0u);
  EXPECT_FLOAT_EQ(r, 0.5f);
  // The two failures are told apart by code: 35 for an object that is no number, 3 for no object.
  EXPECT_EQ(qzObjToReal(&r, qzObjFind(&d, "Type")), 35u);
  EXPECT_EQ(qzObjToReal(&r, nullptr), 3u);
  EXPECT_EQ(qzObjSize(&d), 4u);
  qzObjErase(&d, "On");
  EXPECT_EQ(qzObjSize(&d), 3u);

  // Engine values become library objects; integers pass through single
  // precision, and values to skip are left out.
  QZDict* e = qzDictCreate(nullptr);
  QZArray* items = qzArrayCreate(nullptr, 0);
  // One variable is refilled for each value. The name is still expected at index 1 afterwards, so
  // the engine containers have to take the value and not the address of this variable.
  QZObj v;
  // 16777217 is 2^24 + 1, the first whole number single precision cannot hold; it rounds to
  // 16777216, which is what Big is expected to be.
  qzArrayAppend(items, qzObjMakeInt(&v, 16777217));
  qzArrayAppend(items, qzObjMakeName(&v, qzNameIntern("N")));
  // An unknown kind is treated by where it stands. Inside an array it becomes a null, so that
  // later items keep their index; as a direct dictionary entry it ends the conversion with code 3,
  // as the second walk shows.
  QZObj odd{};
  odd.kind = 99;
  qzArrayAppend(items, &odd);
  qzDictPut(e, nullptr, "Big", qzObjMakeInt(&v, 16777217));
  qzDictPut(e, nullptr, "List", qzObjMakeArray(items, &v));
  QZObj skip{};
  skip.kind = kQZObjInt139;
  qzDictPut(e, nullptr, "Skip", &skip);
  SDF::Dict out;
  EXPECT_EQ(qzDictEnumContents(e, &qzDictPutEngineValue, &out), 0u);
  EXPECT_DOUBLE_EQ(qzObjFind(&out, "Big")->GetNumber(), 16777216.0);
  EXPECT_EQ(qzObjFind(&out, "Skip"), nullptr);
  SDF::Obj* list = qzObjFind(&out, "List");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Size(), 3u);
  EXPECT_TRUE(qzObjNameIs(list->GetAt(1), "N"));
  EXPECT_TRUE(list->GetAt(2)->IsNull());
  qzDictPut(e, nullptr, "Odd", &odd);
  SDF::Dict out2;
  EXPECT_EQ(qzDictEnumContents(e, &qzDictPutEngineValue, &out2), 3u);
  // The array is freed separately from the dictionary, though the List entry was made from it.
  qzArrayFree(items);
  qzDictFree(e);
}

// The scratch dictionary is made on first request with Count at 0, and later requests return the
// same object. It and the engine dictionary are found under keys of the document's root.
TEST_F(Bridge, ScratchDictionaries) {
  auto d = qztest::MakeDoc("");
  QZDoc* doc = d->doc;
  SDF::Obj* scratch = qzDocGetScratchDict(doc);
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(qzObjGetInt(qzObjFind(scratch, "Count")), 0);
  EXPECT_EQ(qzDocGetScratchDict(doc), scratch);
  SDF::Obj* root = d->pdf->GetSDFDoc().GetRoot()->Resolve();
  EXPECT_EQ(qzObjFind(root, "__SelvoScratch"), scratch);
  ASSERT_NE(qzDocGetEngineDict(doc), nullptr);
  EXPECT_EQ(qzObjFind(root, "Tovak"), qzDocGetEngineDict(doc));

  // The anonymous number stores have one slot per type, so the 6 overwrites the 5.
  qzDocAnonInt(doc, 5);
  qzDocAnonInt(doc, 6);
  EXPECT_EQ(qzObjGetInt(qzObjFind(scratch, "Anon Int")), 6);
  qzDocAnonReal(doc, 2.5f);
  EXPECT_FLOAT_EQ(qzObjGetReal(qzObjFind(scratch, "Anon Float")), 2.5f);

  // Interning a name twice gives back the first object, and the list of names stays at one entry.
  SDF::Obj* k1 = qzDocInternName(doc, "Heading");
  SDF::Obj* k2 = qzDocInternName(doc, "Heading");
  EXPECT_EQ(k1, k2);
  EXPECT_TRUE(qzObjNameIs(k1, "Heading"));
  EXPECT_EQ(qzObjSize(qzObjFind(scratch, "Annon Names")), 1u);

  // Unlike names, anonymous dictionaries are not shared: each call adds a new one to the array.
  SDF::Obj* a1 = qzDocAnonDict(doc);
  SDF::Obj* a2 = qzDocAnonDict(doc);
  EXPECT_NE(a1, a2);
  EXPECT_EQ(qzObjSize(qzObjFind(scratch, "Anon Dicts")), 2u);
  // A non-array entry is replaced by an array.
  qzObjPutInt(scratch, "Anon Dicts", 3);
  // The number 3 stored under the key is dropped, and the fresh array holds just the dictionary
  // made by this call.
  EXPECT_NE(qzDocAnonDict(doc), nullptr);
  EXPECT_EQ(qzObjSize(qzObjFind(scratch, "Anon Dicts")), 1u);
  EXPECT_EQ(qzDocGetScratchDict(nullptr), nullptr);
}

// A copy follows its source: a direct one gives a direct copy, an indirect one a new indirect
// object. The VOKUID entry, which holds a font reference, is left behind.
TEST_F(Bridge, AnonymousCopiesAndTheStylesTemplate) {
  auto d = qztest::MakeDoc("");
  QZDoc* doc = d->doc;
  SDF::Dict templ;
  templ.Put("Para", new SDF::Array());
  templ.Put("VOKUID", new SDF::Str(StringRef("x")));
  SDF::Obj* copy = qzDocAnonCopy(doc, &templ);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->IsIndirect());  // a direct source: kept in "Anon Dicts"
  EXPECT_EQ(qzObjSize(qzObjFind(qzDocGetScratchDict(doc), "Anon Dicts")), 1u);
  EXPECT_EQ(qzObjFind(copy, "VOKUID"), nullptr);
  SDF::Obj* indirect = d->pdf->GetSDFDoc().CreateIndirectDict();
  indirect->Put(SDF::Name("Galley"), new SDF::Array());
  SDF::Obj* copy2 = qzDocAnonCopy(doc, indirect);
  ASSERT_NE(copy2, nullptr);
  EXPECT_TRUE(copy2->IsIndirect());
  EXPECT_NE(copy2, indirect);

  // The first call creates the styles dictionary and fills it from the template. The second passes
  // another template holding Galley, gets the same dictionary back and must not gain that key.
  SDF::Obj* styles = qzDocGetStylesDictFrom(doc, &templ);
  ASSERT_NE(styles, nullptr);
  EXPECT_NE(qzObjFind(styles, "Para"), nullptr);
  EXPECT_EQ(qzObjFind(styles, "VOKUID"), nullptr);
  // Once made, the template plays no part.
  EXPECT_EQ(qzDocGetStylesDictFrom(doc, indirect), styles);
  EXPECT_EQ(qzObjFind(styles, "Galley"), nullptr);
  EXPECT_EQ(qzDocGetStylesDict(doc), styles);
}

// Stores that take the value itself, a clone or a null, the array
// operations, and the walk over a dictionary's entries.
TEST_F(Bridge, PutsPushesAndTheEntryWalk) {
  auto d = qztest::MakeDoc("");
  QZDoc* doc = d->doc;
  SDF::Obj* target = qzDocNewIndirectDict(doc);
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(target->IsIndirect());
  EXPECT_EQ(qzDocNewIndirectDict(nullptr), nullptr);

  // An indirect value stays a reference; a clone is a new object.
  SDF::Obj* shared = qzDocNewIndirectDict(doc);
  EXPECT_EQ(qzObjPut(target, "Parent", shared), shared);
  // qzObjFind follows references, so the expected value is the resolved object and not the
  // reference itself.
  EXPECT_EQ(qzObjFind(target, "Parent"), shared->Resolve());
  SDF::Array source;
  source.PushBackNew<SDF::Number>(1.5);
  SDF::Obj* clone = qzObjPutClone(target, "Range", &source);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, &source);
  EXPECT_TRUE(qzObjEqual(clone, &source));
  // Growing the source to two items leaves the clone at one, which shows that the items were
  // copied and not shared.
  source.PushBackNew<SDF::Number>(2);
  EXPECT_EQ(qzObjSize(clone), 1u);
  // Null stores replace what was there.
  SDF::Obj* null = qzObjPutNull(target, "Range");
  ASSERT_NE(null, nullptr);
  EXPECT_TRUE(null->IsNull());
  EXPECT_EQ(qzObjGetType(qzObjFind(target, "Range")), 0);
  // A stored null still counts as an entry: Parent and Range make two.
  EXPECT_EQ(qzObjSize(target), 2u);
  // Missing dictionaries and values store nothing.
  EXPECT_EQ(qzObjPut(nullptr, "K", new SDF::Number(1)), nullptr);
  EXPECT_EQ(qzObjPut(target, "K", nullptr), nullptr);
  EXPECT_EQ(qzObjPutClone(nullptr, "K", &source), nullptr);
  EXPECT_EQ(qzObjPutNull(nullptr, "K"), nullptr);

  SDF::Obj* list = qzObjPutNewArray(target, "List");
  EXPECT_NE(qzArrayPush(list, new SDF::Number(0.25)), nullptr);
  EXPECT_EQ(qzArrayPush(list, shared), shared);
  SDF::Obj* seven = qzArrayPush(list, new SDF::Number(7));
  EXPECT_EQ(seven, list->GetAt(2));
  EXPECT_EQ(qzArrayPush(target, new SDF::Number(1)), nullptr);  // not an array
  struct ItemCase {
    UInt32 index;
    bool present;
    float real;
  };
  // Index 1 holds the dictionary pushed above, so it is present but reads as 0. Index 3 is just
  // past the end, and the largest 32-bit index must also be refused instead of being taken as a
  // negative one.
  for (const ItemCase& c : {ItemCase{0, true, 0.25f}, ItemCase{1, true, 0.0f}, ItemCase{2, true, 7.0f},
                            ItemCase{3, false, 0.0f}, ItemCase{0xFFFFFFFFu, false, 0.0f}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(qzArrayGet(list, c.index) != nullptr, c.present);
    EXPECT_FLOAT_EQ(qzArrayGetReal(list, c.index), c.real);
  }
  EXPECT_EQ(qzArrayGet(nullptr, 0), nullptr);
  EXPECT_FLOAT_EQ(qzArrayGetReal(target, 0), 0.0f);

  // The walk gives the keys in order with the user value, and stops at
  // the first callback that answers non-zero with the last error code.
  struct Walk {
    std::string keys;
    std::string stop_at;
  } walk;
  // The lambda captures nothing, so it can be passed as a plain function pointer; its state
  // travels through the user argument. A missing value would show as "!" in place of ";".
  auto note = [](const char* key, SDF::Obj* value, void* user) -> UInt32 {
    auto* w = static_cast<Walk*>(user);
    w->keys += std::string(key) + (value ? ";" : "!");
    if (w->stop_at == key) {
      // The walk reports the last error code and not the callback's own answer, so the callback
      // sets 31 before returning 1 and the caller sees 31.
      VOK_SET_ERROR(31, "stop");
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(qzDictEnum(target, note, &walk), 0u);
  // The keys were stored as Parent, Range, List but arrive sorted.
  EXPECT_EQ(walk.keys, "List;Parent;Range;");
  walk = {"", "Parent"};
  EXPECT_EQ(qzDictEnum(target, note, &walk), 31u);
  EXPECT_EQ(walk.keys, "List;Parent;");
  EXPECT_EQ(qzDictEnum(nullptr, note, &walk), 0u);
  // Keys are handed on cut to the room of the walk's key text.
  SDF::Dict longkey;
  longkey.Put(SDF::Name(std::string(400, 'k').c_str()), new SDF::Number(1));
  walk = {};
  qzDictEnum(&longkey, note, &walk);
  // The extra character is the ";" the callback adds after the key.
  EXPECT_EQ(walk.keys.size(), kQZDictEnumKeyMax + 1);
  EXPECT_EQ(qzDocObjHook(doc, target), 1);
  EXPECT_EQ(qzDocObjHook(nullptr, nullptr), 1);
}

// Engine values stored in the scratch dictionary; importing objects of
// another document.
TEST_F(Bridge, ScratchValuesAndImports) {
  auto d = qztest::MakeDoc("");
  QZDoc* doc = d->doc;
  QZArray* items = qzArrayCreate(nullptr, 0);
  QZObj v;
  qzArrayAppend(items, qzObjMakeReal(&v, -120.0f));
  qzArrayAppend(items, qzObjMakeInt(&v, 3));
  QZObj array;
  qzObjMakeArray(items, &array);
  // The engine array is converted and stored under the given key, and the library object that now
  // stands there is returned.
  SDF::Obj* stored = qzDocPutScratchValue(doc, "TJ Array", &array);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(qzObjFind(qzDocGetScratchDict(doc), "TJ Array"), stored);
  ASSERT_EQ(qzObjSize(stored), 2u);
  EXPECT_FLOAT_EQ(qzArrayGetReal(stored, 0), -120.0f);
  // A later value replaces it.
  qzDocPutScratchValue(doc, "TJ Array", qzObjMakeInt(&v, 9));
  EXPECT_EQ(qzObjGetInt(qzObjFind(qzDocGetScratchDict(doc), "TJ Array")), 9);
  QZObj skip{};
  skip.kind = kQZObjInt139;
  // A skipped value and an unknown kind both return null; only the error code separates them, 0
  // for the skip and 3 for the unknown kind. Clearing it first makes the 0 meaningful.
  vokClearError();
  EXPECT_EQ(qzDocPutScratchValue(doc, "Skip", &skip), nullptr);
  EXPECT_EQ(vokGetError(), 0u);
  QZObj odd{};
  odd.kind = 99;
  EXPECT_EQ(qzDocPutScratchValue(doc, "Odd", &odd), nullptr);
  EXPECT_EQ(vokGetError(), 3u);
  EXPECT_EQ(qzObjFind(qzDocGetScratchDict(doc), "Odd"), nullptr);
  EXPECT_EQ(qzDocPutScratchValue(nullptr, "TJ Array", &array), nullptr);
  qzArrayFree(items);

  // The font refers to its widths through an indirect object, so the import has to follow the
  // reference and bring the array along. The result must belong to the target document and be a
  // different object from the source array.
  auto other = qztest::MakeDoc("");
  SDF::Obj* font = other->pdf->GetSDFDoc().CreateIndirectDict();
  SDF::Obj* widths = other->pdf->GetSDFDoc().CreateIndirectArray();
  widths->PushBackNew<SDF::Number>(500);
  qzObjPutName(font, "BaseFont", "Abc");
  qzObjPut(font, "Widths", widths);
  SDF::Obj* imported = qzDocImportObj(doc, nullptr, font);
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->GetDoc(), &d->pdf->GetSDFDoc());
  EXPECT_TRUE(qzObjNameIs(qzObjFind(imported, "BaseFont"), "Abc"));
  SDF::Obj* w = qzObjFind(imported, "Widths");
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w, widths->Resolve());
  EXPECT_EQ(qzObjGetInt(qzArrayGet(w, 0)), 500);
  EXPECT_EQ(qzDocImportObj(nullptr, nullptr, font), nullptr);
  EXPECT_EQ(qzDocImportObj(doc, nullptr, nullptr), nullptr);
}

TEST_F(Bridge, PageHandlesCopy) {
  auto d = qztest::MakeDoc("", qztest::kHelvetica, {}, 2);
  // The library counts pages from 1, so this is the last of the two pages.
  PDF::Page second = d->pdf->GetPage(2);
  PDF::Page copy;
  qzPageHandleCopy(&copy, &second);
  EXPECT_TRUE(copy == second);
  EXPECT_EQ(copy.GetSDFObj(), d->pdf->GetPage(2).GetSDFObj());
  // With no source the copy is the empty handle.
  qzPageHandleCopy(&copy, nullptr);
  // The handle held the second page until now, so this shows that a null source resets it rather
  // than leaving it alone.
  EXPECT_EQ(copy.GetSDFObj(), nullptr);
  EXPECT_FALSE(copy.IsValid());
  qzPageHandleCopy(nullptr, &second);
}

TEST_F(Bridge, Descriptions) {
  auto d = qztest::MakeDoc("");
  char buffer[256];
  SDF::Number number(2.5);
  SDF::Name name("Heading");
  SDF::Str short_text(StringRef("Hello"));
  SDF::Str long_text(StringRef("abcdefghijklmnopqrstuvwxyz"));
  // The length is given explicitly because the third byte is zero and would otherwise end the
  // string.
  SDF::Str binary(StringRef(std::string("\xfe\xff\x00\x41", 4)));  // UTF-16: one character of four bytes
  struct Case {
    SDF::Obj* obj;
    std::string prefix;
  };
  // Only the start is compared, since more text follows. Long strings are cut after 20 characters:
  // the alphabet stops at "t" and gets three dots.
  const Case cases[] = {
      {nullptr, "null"},          {&number, "2.50"},          {&name, "/Heading"},
      {&short_text, "(Hello) 0x"}, {&long_text, "(abcdefghijklmnopqrst...) 0x"},
  };
  for (const Case& c : cases) {
    const std::string got = qzObjDescribe(c.obj, buffer, sizeof buffer);
    EXPECT_EQ(got.rfind(c.prefix, 0), 0u) << got;
  }
  const std::string bin = qzObjDescribe(&binary, buffer, sizeof buffer);
  EXPECT_EQ(bin.rfind("(feff0041) ", 0), 0u) << bin;
  SDF::Dict loose;
  loose.Put("A", new SDF::Number(1));
  const std::string dict = qzObjDescribe(&loose, buffer, sizeof buffer);
  EXPECT_EQ(dict.rfind("<< ", 0), 0u) << dict;
  // A dictionary outside a document carries the NO DOC mark, while the indirect one below shows
  // its object number and must not carry it.
  EXPECT_NE(dict.find(" >> 1 pairs *** NO DOC! ***"), std::string::npos) << dict;
  SDF::Obj* ind = d->pdf->GetSDFDoc().CreateIndirectDict();
  const std::string indd = qzObjDescribe(ind, buffer, sizeof buffer);
  EXPECT_NE(indd.find(" 0 obj) 0 pairs"), std::string::npos) << indd;
  EXPECT_EQ(indd.find("NO DOC"), std::string::npos) << indd;
  SDF::Array array;
  array.PushBack(new SDF::Number(1));
  array.PushBack(new SDF::Number(2));
  const std::string arr = qzObjDescribe(&array, buffer, sizeof buffer);
  EXPECT_EQ(arr.rfind("[ ", 0), 0u);
  EXPECT_NE(arr.find(" ] 2 entries"), std::string::npos) << arr;
}

TEST_F(Bridge, CopyingSkipsFontReferences) {
  SDF::Dict src, dest;
  src.Put("Size", new SDF::Number(12));
  src.Put("VOKUID", new SDF::Str(StringRef("whatever")));
  qzDictCopyEntries(&dest, &src);
  EXPECT_EQ(dest.Size(), 1u);
  EXPECT_NE(qzObjFind(&dest, "Size"), nullptr);
  EXPECT_EQ(qzObjFind(&dest, "VOKUID"), nullptr);
}

// A font reference is a string made of the document's 19-character identifier and a number for the
// font, at most 37 characters together. Reading it back has to yield the same font.
TEST_F(Bridge, FontReferencesCarryNoAddress) {
  auto d = qztest::MakeDoc("BT /F1 12 Tf (Hi) Tj ET");
  QZDoc* doc = d->doc;
  QZPage* page = qzDocGetPage(doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  ASSERT_FALSE(doc->fonts.empty());
  // Analysing the page is what fills the document's font table, so it has to come before this.
  PDF::VokFont* font = doc->fonts.begin()->second.get();
  SDF::Obj* style = qzDocAnonDict(doc);
  ASSERT_NE(style, nullptr);
  SDF::Obj* ref = qzObjSetFontRef(style, "VOKUID", font);
  ASSERT_NE(ref, nullptr);
  const std::string text(reinterpret_cast<const char*>(ref->GetBuffer()), ref->Size());
  EXPECT_LE(text.size(), 37u);
  EXPECT_EQ(text.substr(0, 19), std::string(doc->identifier));
  char address[40];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(font));
  EXPECT_EQ(text.find(address), std::string::npos) << text;
  EXPECT_EQ(qzObjGetFontRef(ref), font);

  // The same identifier with a number no font has, another document's
  // identifier, and a string of the wrong size all name no font.
  struct Case {
    std::string text;
  };
  char unknown[64];
  std::snprintf(unknown, sizeof unknown, "%s%p", doc->identifier, reinterpret_cast<void*>(0x999));
  // Each case breaks one part: an unused number, a foreign identifier of the same 19 characters
  // before a valid number, then 40 characters, above the limit of 37, and a text shorter than the
  // identifier.
  const Case cases[] = {{unknown}, {"QZD0000000000000000" + text.substr(19)}, {std::string(40, 'Q')}, {"short"}};
  for (const Case& c : cases) {
    SDF::Obj* s = style->Put("Other", new SDF::Str(StringRef(c.text)))->second;
    EXPECT_EQ(qzObjGetFontRef(s), nullptr) << c.text;
  }
  // Setting a null font removes the entry instead of storing an empty reference.
  qzObjSetFontRef(style, "VOKUID", nullptr);
  EXPECT_EQ(qzObjFind(style, "VOKUID"), nullptr);
  qzPageRelease(page);
}

}  // namespace
}  // namespace zel
