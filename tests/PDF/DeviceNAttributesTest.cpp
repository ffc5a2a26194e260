/*
 * Checks the helpers that read a DeviceN colour space array: which names are process inks, where a
 * colorant stands in the name list, and what the optional attributes dictionary holds. The arrays
 * are written into a small document as numbered objects, which is opened before they are fetched.
 * Absent attributes, or an entry of the wrong type, must give false or null.
 */
#include "PDF/Color/DeviceNAttributes.h"

#include <gtest/gtest.h>

#include "ColorTestSupport.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace {

TEST(DeviceNAttributes, ProcessColorants) {
  for (const char* n : {"Cyan", "Magenta", "Yellow", "Black"}) EXPECT_TRUE(Color::IsProcessColorant(n)) << n;
  // Names must match in case and full length; an empty or null name is simply no process colorant.
  for (const char* n : {"cyan", "Cyan2", "Blac", "", "All"}) EXPECT_FALSE(Color::IsProcessColorant(n)) << n;
  EXPECT_FALSE(Color::IsProcessColorant(nullptr));
}

TEST(DeviceNAttributes, ColorantsAndAttributes) {
  test::ColorDoc doc;
  doc.Object(10, "[/DeviceN [/Cyan /Spot1] /DeviceCMYK 20 0 R]")
      .Object(11, "[/DeviceN [/Cyan /Spot1] /DeviceCMYK 20 0 R << /Subtype /NChannel /MixingHints << /A 1 >> "
                  "/Colorants << /Spot1 [/Separation /Spot1 /DeviceCMYK 20 0 R] >> >>]")
      .Object(12, "[/DeviceN [/Cyan] /DeviceCMYK 20 0 R << /Subtype /DeviceN /MixingHints 5 >>]")
      .Object(20, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
  doc.Open();
  SDF::Obj* plain = doc.Get(10);
  SDF::Obj* nchannel = doc.Get(11);
  SDF::Obj* other = doc.Get(12);
  // Positions count from 1, which leaves 0 to mean not found.
  EXPECT_EQ(Color::GetColorantIndex(plain, 2, "Spot1"), 2);
  EXPECT_EQ(Color::GetColorantIndex(plain, 2, "Cyan"), 1);
  EXPECT_EQ(Color::GetColorantIndex(plain, 2, "Spot2"), 0);
  EXPECT_EQ(Color::GetColorantIndex(plain, 1, "Spot1"), 0);  // past the component count
  EXPECT_FALSE(Color::IsNChannel(plain));
  EXPECT_TRUE(Color::IsNChannel(nchannel));
  EXPECT_FALSE(Color::IsNChannel(other));
  EXPECT_EQ(Color::GetMixingHints(plain), nullptr);
  ASSERT_NE(Color::GetMixingHints(nchannel), nullptr);
  EXPECT_TRUE(Color::GetMixingHints(nchannel)->FindObj("A"));
  ASSERT_NE(Color::GetColorants(nchannel), nullptr);
  EXPECT_TRUE(Color::GetColorants(nchannel)->FindObj("Spot1"));
  EXPECT_EQ(Color::GetMixingHints(other), nullptr);  // not a dictionary
  EXPECT_EQ(Color::GetColorants(other), nullptr);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
