/*
 * Tests two-way lookup between Int32 values and names, first on the registry itself and then
 * through a mapper that must be initialised before it can register or look up. A typical test
 * fills a registry, compacts it and repeats the same lookups, because compaction may change the
 * storage but not the answers. An unregistered value reads as "Unknown", while an unregistered
 * name gives the largest registered value. An empty registry has no such fallback and throws.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/EnumTypeRegistry.h"
#include "Common/SimpleEnumMapper.h"

namespace zel {
namespace {

struct Pair {
  Int32 value;
  const char* name;
};

// Line endings are registered out of value order and still become dense.
const Pair kLineEndings[] = {{0, "Square"},      {1, "Circle"},       {2, "Diamond"},
                             {3, "OpenArrow"},   {4, "ClosedArrow"},  {9, "None"},
                             {5, "Butt"},        {6, "ROpenArrow"},   {7, "RClosedArrow"},
                             {8, "Slash"},       {10, "Unknown"}};

// Registers in list order, which matters because the first registration of a value or name wins.
template <typename Registry>
void Fill(Registry& r, const std::vector<Pair>& pairs) {
  for (const Pair& p : pairs) r.Register(p.value, p.name);
}

// Compares the whole message, not a part of it. An exception of another type is not caught here
// and fails the test through the framework.
void ExpectLogicError(const std::function<void()>& f, const char* text) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << text;
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(text, e.what());
  }
}

TEST(EnumTypeRegistry, FirstRegistrationWinsInEachDirection) {
  EnumTypeRegistry r;
  r.Register(2, "A");
  // Value 2 keeps "A" as its name, yet "B" still becomes a second name for 2. The next call cannot
  // move "A" from 2 to 3.
  r.Register(2, "B");
  r.Register(3, "A");
  EXPECT_STREQ("A", r.GetName(2));
  EXPECT_EQ(2, r.GetType("A"));
  EXPECT_EQ(2, r.GetType("B"));
  EXPECT_STREQ("Unknown", r.GetName(4));
}

TEST(EnumTypeRegistry, CompactsOnlyDenseValues) {
  struct Case {
    const char* label;
    std::vector<Pair> pairs;
    bool dense;
  };
  // Dense means the values run from 0 without a gap. 1 2 3 has no gap but starts at 1, so it stays
  // in the general form.
  const Case cases[] = {
      {"0 1 2", {{0, "a"}, {1, "b"}, {2, "c"}}, true},
      {"1 2 3", {{1, "a"}, {2, "b"}, {3, "c"}}, false},
      {"0 1 3", {{0, "a"}, {1, "b"}, {3, "c"}}, false},
      {"negative", {{-1, "a"}, {0, "b"}, {1, "c"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EnumTypeRegistry r;
    Fill(r, c.pairs);
    r.Compact();
    EXPECT_EQ(c.dense, r.IsCompact());
    // Lookups answer the same whichever form the registry took.
    for (const Pair& p : c.pairs) {
      EXPECT_STREQ(p.name, r.GetName(p.value));
      EXPECT_EQ(p.value, r.GetType(p.name));
    }
    // 2 is the gap in "0 1 3" and is skipped where it is registered; the others lie below or above
    // the registered range.
    for (Int32 v : {-2, 2, 4, 100}) {
      bool registered = false;
      for (const Pair& p : c.pairs) registered |= p.value == v;
      if (!registered) {
        EXPECT_STREQ("Unknown", r.GetName(v)) << v;
      }
    }
    // Each case lists its pairs in ascending order, so the last one holds the largest value, for
    // example 3 for "0 1 3".
    EXPECT_EQ(c.pairs.back().value, r.GetType("not registered"));
  }
}

TEST(EnumTypeRegistry, UnregisteredNameGivesLargestValue) {
  EnumTypeRegistry r;
  Fill(r, {std::begin(kLineEndings), std::end(kLineEndings)});
  r.Register(1, "GoTo");
  // "GoTo" was added as a second name for 1, but "goto" differs in case and so falls back to 10.
  EXPECT_EQ(10, r.GetType("goto"));  // case-sensitive
  EXPECT_EQ(1, r.GetType("Circle"));
  r.Compact();
  ASSERT_TRUE(r.IsCompact());
  EXPECT_EQ(10, r.GetType("goto"));
  EXPECT_EQ(10, r.GetType(""));
  EXPECT_EQ(9, r.GetType("None"));
  EXPECT_STREQ("None", r.GetName(9));
  EXPECT_STREQ("Unknown", r.GetName(11));
  EXPECT_STREQ("Unknown", r.GetName(-1));
}

TEST(EnumTypeRegistry, RegisteringAfterCompactionKeepsEverything) {
  EnumTypeRegistry r;
  Fill(r, {{0, "a"}, {1, "b"}});
  r.Compact();
  r.Register(5, "f");
  r.Register(0, "z");
  EXPECT_STREQ("a", r.GetName(0));
  EXPECT_STREQ("f", r.GetName(5));
  EXPECT_EQ(0, r.GetType("z"));
  // The fallback follows later registrations: it was 1 before 5 was added.
  EXPECT_EQ(5, r.GetType("x"));
  r.Compact();  // 0, 1, 5 are not dense
  EXPECT_FALSE(r.IsCompact());
  EXPECT_STREQ("b", r.GetName(1));
}

TEST(EnumTypeRegistry, EmptyRegistryFails) {
  EnumTypeRegistry r;
  ExpectLogicError([&] { r.GetType("x"); }, "EnumTypeRegistry not initialized.");
  ExpectLogicError([&] { r.GetName(0); }, "EnumTypeRegistry not initialized.");
  ExpectLogicError([&] { r.Compact(); }, "EnumTypeRegistry not initialized.");
}

TEST(SimpleEnumMapper, Lifecycle) {
  SimpleEnumMapper m;
  ExpectLogicError([&] { m.Register(0, "a"); },
                   "SimpleEnumMapper::Register() called before initialization.");
  ExpectLogicError([&] { m.GetType("a"); },
                   "SimpleEnumMapper::GetType called before initialization.");
  ExpectLogicError([&] { m.GetName(0); },
                   "SimpleEnumMapper::GetType called before initialization.");
  m.Compact();  // nothing to compact yet

  m.Init();
  m.Register(0, "Graph");
  m.Register(1, "PushPin");
  m.Init();  // keeps the filled registry
  m.Compact();
  EXPECT_EQ(1, m.GetType("PushPin"));
  // A null name is treated like an unregistered one and gives the largest value, here 1.
  EXPECT_EQ(1, m.GetType(nullptr));
  EXPECT_STREQ("Graph", m.GetName(0));

  m.Release();
  EXPECT_FALSE(m.IsInitialized());
  ExpectLogicError([&] { m.GetType("Graph"); },
                   "SimpleEnumMapper::GetType called before initialization.");
  ExpectLogicError([&] { m.GetName(0); },
                   "SimpleEnumMapper::GetType called before initialization.");
  m.Release();  // a second release is harmless
}

}  // namespace
}  // namespace zel
