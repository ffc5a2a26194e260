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
  const UInt32 a = 0x80FF3300u, b = 0x00000000u | 0xFFu << 24 | 0x66u;  // ARGB
  SDF::Obj* f = PutTwoColorFunction(&holder, "Fn", a, b, false);
  ASSERT_EQ(holder.FindObj("Fn"), f);
  EXPECT_EQ(f->FindObj("FunctionType")->GetNumber(), 2);
  EXPECT_EQ(f->FindObj("N")->GetNumber(), 1);
  EXPECT_EQ(Numbers(f->FindObj("Domain")), (std::vector<double>{0, 1}));
  EXPECT_EQ(Numbers(f->FindObj("C0")), (std::vector<double>{1, 0x33 / 255.0, 0}));
  EXPECT_EQ(Numbers(f->FindObj("C1")), (std::vector<double>{0, 0, 0x66 / 255.0}));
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
  AppendIntegersToK({}, &e);
  EXPECT_EQ(e.FindObj("K")->Size(), 2u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
