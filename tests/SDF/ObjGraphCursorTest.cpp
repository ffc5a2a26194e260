/*
 * Checks the cursors that step through arrays and dictionaries while passing over members found in
 * a visited set. Skipping moves the cursor in place up to an end limit; with stop_at_reference on,
 * it halts at a visited reference instead and reports it through found. Visited members are
 * matched by object address, so the sets are filled from the opened document itself.
 */
#include "SDF/ObjGraphCursor.h"

#include <gtest/gtest.h>

#include "SDF/Objects.h"
#include "support/CatalogDoc.h"

namespace zel {
namespace SDF {
namespace {

TEST(ObjGraphCursor, ArrayCurrentAndSkipping) {
  testing_support::CatalogDoc d;
  d.Object(10, "[1 2 11 0 R 3]");
  d.Object(11, "42");
  d.Open();
  Obj* array = d.Get(10);
  ObjVisitedSet visited;
  // Elements 0 to 2 are marked, the reference among them, and element 3 is not, so an unhindered
  // walk ends at index 3.
  for (UInt32 i = 0; i < 3; ++i) visited.members.insert(array->GetAt(i));

  struct Case {
    const char* name;
    bool stop_at_reference;
    UInt32 end;
    UInt32 index_after;
    bool found;
  };
  const Case cases[] = {
      {"passes every visited member", false, 4, 3, false},
      {"stops at the visited reference", true, 4, 2, true},
      {"never passes the end index", false, 1, 1, false},
      {"an end past the array is the array's end", false, 99, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    visited.stop_at_reference = c.stop_at_reference;
    ArrayCursor cursor{array, 0};
    bool found = false;
    SkipVisitedArrayMembers(cursor, c.end, visited, found);
    EXPECT_EQ(cursor.index, c.index_after);
    EXPECT_EQ(found, c.found);
  }
  EXPECT_EQ(ArrayCursorCurrent({array, 3})->GetNumber(), 3);
  EXPECT_EQ(ArrayCursorCurrent({array, 4}), nullptr);
  EXPECT_EQ(ArrayCursorCurrent({nullptr, 0}), nullptr);
}

TEST(ObjGraphCursor, DictSkippingLooksAtValues) {
  testing_support::CatalogDoc d;
  d.Object(10, "<< /A 1 /B 11 0 R /C 2 >>");
  d.Object(11, "42");
  d.Open();
  Obj* dict = d.Get(10);
  ObjVisitedSet visited;
  visited.members.insert(dict->Get("A")->second);
  visited.members.insert(dict->Get("B")->second);

  DictCursor cursor{dict, dict->DictBegin()};
  bool found = false;
  SkipVisitedDictMembers(cursor, dict->DictEnd(), visited, found);
  EXPECT_EQ(cursor.pos, dict->Get("C"));
  EXPECT_FALSE(found);

  visited.stop_at_reference = true;
  cursor.pos = dict->DictBegin();
  SkipVisitedDictMembers(cursor, dict->DictEnd(), visited, found);
  EXPECT_EQ(cursor.pos, dict->Get("B"));
  EXPECT_TRUE(found);
}

TEST(ObjGraphCursor, ExhaustedCursorsAreEqualWhateverTheirPositions) {
  int a = 0, b = 0;
  // The first field counts what is left: at 0 or below a cursor is exhausted and its position no
  // longer matters.
  EXPECT_TRUE(CursorEquals({0, &a}, {-3, &b}));
  EXPECT_TRUE(CursorEquals({2, &a}, {2, &a}));
  EXPECT_FALSE(CursorEquals({2, &a}, {2, &b}));
  EXPECT_FALSE(CursorEquals({2, &a}, {1, &a}));
  EXPECT_FALSE(CursorEquals({0, &a}, {1, &a}));
}

}  // namespace
}  // namespace SDF
}  // namespace zel
