// The small shared services beside the annotation code: the annotation-pass
// guard, colours from number arrays, XMP dates and the first name value.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/AnnotShared.h"
#include "PDF/ColorSpace.h"
#include "PDF/DestinationFit.h"
#include "ReaderTestUtil.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

TEST(AnnotSharedTest, PassGuardTurnsTheSwitchOffOnEveryExit) {
  std::vector<bool> calls;
  { AnnotPassGuard guard([&](bool on) { calls.push_back(on); }); }
  EXPECT_EQ(calls, std::vector<bool>{false});
  calls.clear();
  try {
    AnnotPassGuard guard([&](bool on) { calls.push_back(on); });
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(calls, std::vector<bool>{false});
}

TEST(AnnotSharedTest, ColourFromArray) {
  test::OnePageDoc d = test::MakePage({"0 0 1 1 re f"}, "<<>>",
                                      {{10, "[0.1 0.2 0.3]"}, {11, "[0.5]"}, {12, "[0.1 (x) 0.3]"}, {13, "5"}});
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  ColorPt c(0.9, 0.9, 0.9, 0.9);
  EXPECT_FALSE(ReadColorFromArray(d.doc->GetObj(13), &rgb, c));
  EXPECT_EQ(c.Get(0), 0.9);
  EXPECT_TRUE(ReadColorFromArray(d.doc->GetObj(10), &rgb, c));
  EXPECT_EQ(c.Get(2), 0.3);
  // A size that does not fit the space: zeros, the numbers unread.
  c = ColorPt(0.9, 0.9, 0.9, 0.9);
  EXPECT_TRUE(ReadColorFromArray(d.doc->GetObj(11), &rgb, c));
  EXPECT_EQ(c.Get(0), 0);
  EXPECT_EQ(c.Get(2), 0);
  // Without a space every number is read; a non-number fails.
  EXPECT_TRUE(ReadColorFromArray(d.doc->GetObj(11), nullptr, c));
  EXPECT_EQ(c.Get(0), 0.5);
  EXPECT_THROW(ReadColorFromArray(d.doc->GetObj(12), &rgb, c), Common::Exception);
}

TEST(AnnotSharedTest, DatesAsXmpRecords) {
  const struct {
    char ut;
    Byte hour, minute;
    Int32 sign, out_hour, out_minute;
  } cases[] = {
      {'+', 2, 30, 1, 2, 30}, {'-', 5, 0, -1, 5, 0}, {'Z', 5, 10, 0, 0, 0},
      {'+', 0, 0, 0, 0, 0},   {'+', 30, 99, 1, 23, 59},
  };
  for (const auto& c : cases) {
    Date d;
    d.year = 2024, d.month = 2, d.day = 29, d.hour = 23, d.minute = 59, d.second = 58;
    d.ut = c.ut, d.ut_hour = c.hour, d.ut_minutes = c.minute;
    XmpDateTime x;
    DateToXMPDateTime(d, x);
    EXPECT_EQ(x.year, 2024);
    EXPECT_EQ(x.second, 58);
    EXPECT_EQ(x.tz_sign, c.sign);
    EXPECT_EQ(x.tz_hour, c.out_hour);
    EXPECT_EQ(x.tz_minute, c.out_minute);
    EXPECT_EQ(x.nanosecond, 0);
  }
}

TEST(AnnotSharedTest, FirstNameValue) {
  test::OnePageDoc d = test::MakePage({"0 0 1 1 re f"}, "<<>>",
                                      {{10, "<< /A 1 /B /Second /C /Third >>"},
                                       {11, "<< /A 1 /B 12 0 R /C /Third >>"},
                                       {12, "/Referred"},
                                       {13, "<< /A 1 >>"}});
  SDF::Obj* v = FirstNameValue(d.doc->GetObj(10));
  ASSERT_TRUE(v);
  EXPECT_STREQ(v->GetName(), "Second");
  SDF::Obj* r = FirstNameValue(d.doc->GetObj(11));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->IsIndirect());
  EXPECT_STREQ(r->Resolve()->GetName(), "Referred");
  EXPECT_EQ(FirstNameValue(d.doc->GetObj(13)), nullptr);
  EXPECT_EQ(FirstNameValue(nullptr), nullptr);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
