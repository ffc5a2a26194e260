/*
 * Checks builders that write a two-colour function or a list of integers into a caller's
 * dictionary, then a map key made of an object pointer and a copy of some bytes. The builder
 * results are read back through the dictionary.
 */
#include "PDF/ObjBuilders.h"

#include <gtest/gtest.h>

#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

std::vector<double> Numbers(SDF::Obj* array) {
  std::vector<double> out;
  for (UInt32 i = 0; i < array->Size(); ++i) out.push_back(array->GetAt(i)->GetNumber());
  return out;
}

TEST(ObjBuilders, TwoColorFunction) {
  SDF::Dict holder;
  // The shift binds tighter than the bitwise or, so b is 0xFF000066: opaque, with blue 0x66.
  const UInt32 a = 0x80FF3300u, b = 0x00000000u | 0xFFu << 24 | 0x66u;  // ARGB
  SDF::Obj* f = PutTwoColorFunction(&holder, "Fn", a, b, false);
  ASSERT_EQ(holder.FindObj("Fn"), f);
  EXPECT_EQ(f->FindObj("FunctionType")->GetNumber(), 2);
  EXPECT_EQ(f->FindObj("N")->GetNumber(), 1);
  EXPECT_EQ(Numbers(f->FindObj("Domain")), (std::vector<double>{0, 1}));
  EXPECT_EQ(Numbers(f->FindObj("C0")), (std::vector<double>{1, 0x33 / 255.0, 0}));
  EXPECT_EQ(Numbers(f->FindObj("C1")), (std::vector<double>{0, 0, 0x66 / 255.0}));
  // With the last argument true, alpha replaces the colour and fills all three components: 0x80
  // gives 128 / 255 three times.
  SDF::Obj* g = PutTwoColorFunction(&holder, "Alpha", a, b, true);
  EXPECT_EQ(Numbers(g->FindObj("C0")), (std::vector<double>{128 / 255.0, 128 / 255.0, 128 / 255.0}));
  EXPECT_EQ(Numbers(g->FindObj("C1")), (std::vector<double>{1, 1, 1}));
}

TEST(ObjBuilders, IntegersToK) {
  SDF::Dict d;
  AppendIntegersToK({3, -1}, &d);
  EXPECT_EQ(Numbers(d.FindObj("K")), (std::vector<double>{3, -1}));
  AppendIntegersToK({7}, &d);
  EXPECT_EQ(Numbers(d.FindObj("K")), (std::vector<double>{3, -1, 7}));
  // A "K" that is no array is replaced.
  SDF::Dict e;
  e.Put("K", new SDF::Number(9));
  AppendIntegersToK({1, 2}, &e);
  EXPECT_EQ(Numbers(e.FindObj("K")), (std::vector<double>{1, 2}));
  // An empty list leaves the existing array as it was.
  AppendIntegersToK({}, &e);
  EXPECT_EQ(e.FindObj("K")->Size(), 2u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel

#include <map>

#include "PDF/ContentKey.h"

namespace zel {
namespace PDF {
namespace {

TEST(ContentKey, CopiesItsBytes) {
  SDF::Dict a, b;
  Byte data[] = {1, 2, 3};
  const ContentKey k(&a, data, 3);
  data[0] = 9;  // the key holds its own copy
  EXPECT_EQ(k.bytes, (std::vector<Byte>{1, 2, 3}));
  EXPECT_EQ(k.obj, &a);
  const ContentKey none(&a, nullptr, 0);
  EXPECT_TRUE(none.bytes.empty());
  std::map<ContentKey, int> seen;
  seen[k] = 1;
  // Skips the overwritten first byte, so the key holds {2, 3}. The next line has the same bytes
  // but another object, which makes a separate entry.
  seen[ContentKey(&a, data + 1, 2)] = 2;  // {2, 3}
  seen[ContentKey(&b, data + 1, 2)] = 3;
  // Equal to k by object and content though built from another buffer, so it replaces the value 1
  // with 4 and the map stays at three entries.
  seen[ContentKey(&a, std::vector<Byte>{1, 2, 3}.data(), 3)] = 4;
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[k], 4);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
