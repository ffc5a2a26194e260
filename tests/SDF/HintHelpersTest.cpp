/*
 * Checks the bit width helper at powers of two and their neighbours, and the group helpers on
 * lists with null slots, empty groups and no list at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SDF/HintHelpers.h"
#include "SDF/Indirect.h"

namespace zel::SDF {
namespace {

// Zero takes no bits, 255 takes 8 and 256 takes 9; the last pair shows that the width goes on past
// 32.
TEST(HintHelpers, BitWidthIsTheBitLength) {
  const std::pair<UInt64, Int64> cases[] = {{0, 0},      {1, 1},     {2, 2},       {3, 2},
                                            {4, 3},      {255, 8},   {256, 9},     {65535, 16},
                                            {65536, 17}, {4294967295ull, 32}, {4294967296ull, 33}};
  for (const auto& [n, bits] : cases) EXPECT_EQ(GetHintBitWidth(n), bits) << n;
}

TEST(HintHelpers, GroupCounts) {
  std::vector<std::unique_ptr<Indirect>> objs;
  // Object numbers run from 1 in order of creation. The vector owns the objects through
  // unique_ptr, so the raw pointers handed out stay valid as it grows.
  auto make = [&](UInt32 kind, UInt32 gen) {
    objs.push_back(std::make_unique<Indirect>(nullptr, nullptr, 0, static_cast<UInt32>(objs.size() + 1), gen, kind));
    return objs.back().get();
  };
  Indirect* a = make(Indirect::e_in_use, 3);
  Indirect* b = make(Indirect::e_in_use, 1);
  Indirect* c = make(Indirect::e_free, 5);
  Indirect* d = make(Indirect::e_in_use, 2);
  struct Case {
    const char* name;
    ObjGroupList groups;
    UInt32 numbers;
    Int32 groups_counted;
  } cases[] = {
      {"3, 0 and 2 slots", {{a, b, nullptr}, {}, {c, d}}, 7, 2},
      {"empty first group", {{}, {a, b, c, d}}, 0, 0},
      {"no groups", {}, 0, 0},
  };
  // An empty first group makes both counts 0 even with four objects behind it, while an empty
  // group further on is merely passed over: the first case still counts 2 groups.
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(CountGroupObjNums(&k.groups), k.numbers);
    EXPECT_EQ(CountNonEmptyGroups(&k.groups), k.groups_counted);
  }
  // A null list counts as nothing, and resetting it must simply return.
  EXPECT_EQ(CountGroupObjNums(nullptr), 0u);
  EXPECT_EQ(CountNonEmptyGroups(nullptr), 0);
  ResetGroupGenNums(nullptr);
  // The reset goes past an empty first group and keeps free objects' numbers.
  ResetGroupGenNums(&cases[1].groups);
  EXPECT_EQ(a->GetGenNumFull(), 0u);
  EXPECT_EQ(b->GetGenNumFull(), 0u);
  EXPECT_EQ(c->GetGenNumFull(), 5u);
  EXPECT_EQ(d->GetGenNumFull(), 0u);
}

}  // namespace
}  // namespace zel::SDF
