// The colour-space model: classification, the factory, handle binding and
// sharing, the empty handle, the base-class defaults and the device cache.
#include <gtest/gtest.h>

#include "ColorTestSupport.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/DeviceColorSpaceCache.h"
#include "PDF/Color/DeviceRGB.h"
#include "SDF/Name.h"
#include "SDF/SharedResourceRegistry.h"

namespace zel {
namespace PDF {
namespace {

using test::ColorDoc;
using test::ThrownMessage;
using test::OneSpace;

TEST(ColorSpaceModelTest, ClassifiesObjects) {
  // Classification goes by the family name and does not need a usable space behind it: the CalRGB
  // row has an empty dictionary. A dictionary takes the type of a colour space found among its
  // values, so the number under /A is passed over and /B decides.
  ColorDoc doc;
  struct Case {
    const char* body;
    ColorSpace::Type type;
  } cases[] = {
      {"/G", ColorSpace::e_device_gray},
      {"/RGB", ColorSpace::e_device_rgb},
      {"/CMYK", ColorSpace::e_device_cmyk},
      {"/I", ColorSpace::e_indexed},
      {"/DeviceGray", ColorSpace::e_device_gray},
      {"[/ICCBased 30 0 R]", ColorSpace::e_icc},
      {"[/CalRGB << >>]", ColorSpace::e_cal_rgb},
      {"[/Separation /Spot /DeviceCMYK 1 0 R]", ColorSpace::e_separation},
      {"[/Pattern]", ColorSpace::e_pattern},
      {"/Foo", ColorSpace::e_null},
      {"<< /CS /DeviceRGB >>", ColorSpace::e_device_rgb},
      {"<< /A 1 /B /Lab >>", ColorSpace::e_lab},
      {"null", ColorSpace::e_null},
  };
  int num = 10;
  // Objects are numbered from 10 in table order, and the second loop restarts at 10 to walk them
  // in step with the cases. The 13 rows use 10 to 22; a longer table must stay below 30, the
  // profile stream.
  for (const Case& c : cases) doc.Object(num++, c.body);
  doc.Stream(30, "/N 3", "profile bytes");
  doc.Open();
  num = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ColorSpace::GetTypeFromObj(doc.Get(num++)), c.type);
  }
  // A profile stream counts as ICC even without the array around it, and a null pointer gives
  // e_null instead of an exception.
  EXPECT_EQ(ColorSpace::GetTypeFromObj(doc.Get(30)), ColorSpace::e_icc);
  EXPECT_EQ(ColorSpace::GetTypeFromObj(nullptr), ColorSpace::e_null);
}

TEST(ColorSpaceModelTest, UnknownKindsAndNonNamesFail) {
  ColorDoc doc;
  doc.Object(10, "/Foo").Object(11, "[1 2]").Object(12, "42").Object(13, "[null /DeviceN]");
  doc.Open();
  // Classifying an unknown name only yields e_null, but building a space from it throws, both
  // through the handle and through the factory below it.
  EXPECT_EQ(ThrownMessage([&] { ColorSpace cs(doc.Get(10)); }), "Unknown color space.");
  EXPECT_EQ(ThrownMessage([&] { Color::ColorSpaceImpl::Create(doc.Get(10)); }), "Unknown color space.");
  EXPECT_EQ(ThrownMessage([&] { ColorSpace cs(doc.Get(11)); }), "GetName() can't be invoked on Obj of this type.");
  EXPECT_EQ(ThrownMessage([&] { ColorSpace cs(doc.Get(12)); }), "GetName() can't be invoked on Obj of this type.");
  // A null first element leaves the array itself, which is no name.
  EXPECT_EQ(ThrownMessage([&] { ColorSpace cs(doc.Get(13)); }), "GetName() can't be invoked on Obj of this type.");
  // A null object is no error: it gives an empty handle.
  ColorSpace none(static_cast<SDF::Obj*>(nullptr));
  EXPECT_FALSE(none.IsValid());
}

TEST(ColorSpaceModelTest, HandlesOfOneObjectShareAndOthersAreRefused) {
  ColorDoc doc;
  doc.Object(10, "[/Indexed /DeviceRGB 0 <FF0000>]");
  doc.Object(11, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
  // Building this space needs its base, which is the same object again, so only the nesting limit
  // ends the recursion.
  doc.Object(12, "[/Indexed 12 0 R 0 <00>]");  // its own base
  doc.Open();
  ColorSpace a(doc.Get(10));
  ColorSpace b(doc.Get(10));
  // Two handles built separately from one object must end up with the same implementation, just as
  // a copied handle does.
  EXPECT_TRUE(a.IsSame(b));
  ColorSpace c = a;
  EXPECT_TRUE(c.IsSame(a));
  EXPECT_EQ(a.GetDoc(), &doc.Doc());
  // Both sides are resolved first, because either pointer may be a reference to the object and not
  // the object itself.
  EXPECT_EQ(a.GetSDFObj()->Resolve(), doc.Get(10)->Resolve());

  // The function is built first and stays alive, so object 11 is already in use as a function when
  // a colour space is requested for it.
  Function fn(doc.Get(11));
  ASSERT_TRUE(fn.IsValid());
  EXPECT_EQ(ThrownMessage([&] { ColorSpace cs(doc.Get(11)); }), "Corrupt CS");
  // The self-referring space must end in an exception and not in endless recursion.
  EXPECT_EQ(ThrownMessage([&] { ColorSpace cs(doc.Get(12)); }), "Color spaces are nested too deeply.");
}

TEST(ColorSpaceModelTest, EmptyHandleNamesEachOperation) {
  ColorSpace cs;
  ColorPt p;
  std::vector<double> v;
  Byte bytes[16] = {};
  // Overloads share one name in the table because the exception reports only the function name.
  // The setters are also given an empty argument, so the check on the handle itself has to come
  // before anything else.
  struct Case {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"GetType", [&] { cs.GetType(); }},
      {"GetComponentNum", [&] { cs.GetComponentNum(); }},
      {"InitColor", [&] { cs.InitColor(p); }},
      {"InitComponentRanges", [&] { cs.InitComponentRanges(v, v); }},
      {"Convert2Gray", [&] { cs.Convert2Gray(p, p); }},
      {"Convert2Gray", [&] { cs.Convert2Gray(bytes, 3, bytes); }},
      {"Convert2RGB", [&] { cs.Convert2RGB(p, p); }},
      {"Convert2RGB", [&] { cs.Convert2RGB(bytes, 3, bytes); }},
      {"Convert2RGB", [&] { cs.Convert2RGB(bytes, bytes + 4); }},
      {"Convert2CMYK", [&] { cs.Convert2CMYK(p, p); }},
      {"Convert2CMYK", [&] { cs.Convert2CMYK(bytes, 3, bytes); }},
      {"Convert2CMYK", [&] { cs.Convert2CMYK(bytes, bytes + 4); }},
      {"GetAlternateColorSpace", [&] { cs.GetAlternateColorSpace(); }},
      {"SetAlternateColorSpace", [&] { cs.SetAlternateColorSpace(ColorSpace()); }},
      {"GetBaseColorSpace", [&] { cs.GetBaseColorSpace(); }},
      {"SetBaseColorSpace", [&] { cs.SetBaseColorSpace(ColorSpace()); }},
      {"GetHighVal", [&] { cs.GetHighVal(); }},
      {"GetLookupTable", [&] { cs.GetLookupTable(); }},
      {"GetBaseColor", [&] { cs.GetBaseColor(0, p); }},
      {"GetBaseCompNum", [&] { cs.GetBaseCompNum(); }},
      {"GetTintFunction", [&] { cs.GetTintFunction(); }},
      {"IsNone", [&] { cs.IsNone(); }},
      {"GetCmykChannelMap", [&] { cs.GetCmykChannelMap(); }},
      {"GetChannelCmykMap", [&] { cs.GetChannelCmykMap(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The call must throw; if it returns, the next line records the failure and the loop goes on
      // with the remaining rows.
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
      // Each operation reports the same message and failed condition; only the function name tells
      // them apart.
      EXPECT_STREQ(e.GetMessage(), "NULL ColorSpace");
      EXPECT_STREQ(e.GetCondition(), "mp_impl");
      EXPECT_STREQ(e.GetFunction(), c.name);
    }
  }
  // Asking for the object is allowed on an empty handle and returns null.
  EXPECT_EQ(cs.GetSDFObj(), nullptr);
}

TEST(ColorSpaceModelTest, BaseClassDefaults) {
  // A device RGB space has no palette, tint function or colorant names, so these calls end in the
  // refusing defaults, each of which names itself in its message.
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  struct Case {
    const char* message;
    std::function<void()> call;
  } cases[] = {
      {"GetHighVal() can't be applied to this type of color space.", [&] { rgb.GetHighVal(); }},
      {"GetLookupTable() can't be applied to this type of color space.", [&] { rgb.GetLookupTable(); }},
      {"GetBaseColor() can't be applied to this type of color space.",
       [&] {
         ColorPt p;
         rgb.GetBaseColor(0, p);
       }},
      {"GetBaseCompNum() can't be applied to this type of color space.", [&] { rgb.GetBaseCompNum(); }},
      {"GetTintFunction() can't be applied to this type of color space.", [&] { rgb.GetTintFunction(); }},
      {"IsAll() can't be applied to this type of color space.", [&] { rgb.IsAll(); }},
      {"IsNone() can't be applied to this type of color space.", [&] { rgb.IsNone(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ThrownMessage(c.call), c.message);
  }
  // A missing alternate space is reported by an empty handle, not by an exception.
  EXPECT_FALSE(rgb.GetAlternateColorSpace().IsValid());
  // The setter needs a non-const handle, hence the copy. Setting a base on a space that has none
  // is quietly ignored, so reading it back still gives an empty handle.
  ColorSpace copy = rgb;
  copy.SetBaseColorSpace(ColorSpace::CreateDeviceGray());
  EXPECT_FALSE(copy.GetBaseColorSpace().IsValid());
  EXPECT_EQ(rgb.GetCmykChannelMap(), nullptr);

  std::vector<double> lows, ranges;
  // By default each component starts at 0 and has a range of 1; CMYK has four of them.
  ColorSpace::CreateDeviceCMYK().InitComponentRanges(lows, ranges);
  EXPECT_EQ(lows, std::vector<double>(4, 0.0));
  EXPECT_EQ(ranges, std::vector<double>(4, 1.0));
}

TEST(ColorSpaceModelTest, DeviceCacheHandsOutNonOwningCopies) {
  // A raw pointer is kept so that the address can be compared after the handles of the inner block
  // are gone.
  Color::ColorSpaceImpl* first = nullptr;
  {
    ColorSpace gray = ColorSpace::CreateDeviceGray();
    first = gray.GetImpl();
    // The copy is taken before its source is cleared, to show that it does not depend on that
    // handle.
    ColorSpace copy = gray;
    gray = ColorSpace();
    EXPECT_EQ(copy.GetType(), ColorSpace::e_device_gray);  // still alive without its source
  }
  EXPECT_EQ(ColorSpace::CreateDeviceGray().GetImpl(), first);  // the copies deleted nothing
  // A device space from the cache carries a name object but belongs to no document.
  EXPECT_STREQ(ColorSpace::CreateDeviceCMYK().GetSDFObj()->GetName(), "DeviceCMYK");
  EXPECT_EQ(ColorSpace::CreateDeviceCMYK().GetDoc(), nullptr);
  EXPECT_EQ(ColorSpace::CreatePattern().GetType(), ColorSpace::e_pattern);
  EXPECT_FALSE(ColorSpace::CreatePattern().GetBaseColorSpace().IsValid());

  // Termination destroys the cache; the next use builds a fresh one.
  Color::DestroyDeviceColorSpaceCache();
  // The pointer in first belongs to the destroyed cache and must not be used from here on. Get is
  // called directly on the loaded pointer, so the accessor itself has to rebuild the cache.
  EXPECT_EQ(Color::GetDeviceColorSpaceCache().load()->Get(Color::DeviceColorSpaceCache::e_gray).GetType(),
            ColorSpace::e_device_gray);
  // Here a cache already exists, and the call must leave the device spaces usable.
  Color::CreateDeviceColorSpaceCacheIfEmpty();
  EXPECT_EQ(ColorSpace::CreateDeviceRGB().GetComponentNum(), 3);
}

TEST(ColorSpaceModelTest, SpacesWithoutDocumentAreOwnedByTheirHandles) {
  // The name is declared before the handles so that it outlives the spaces built on its address.
  SDF::Name name("DeviceRGB");
  ColorSpace a(&name);
  ColorSpace b(&name);
  // Without a document there is no registry in which the second handle could find the first one's
  // space, so each builds its own.
  EXPECT_FALSE(a.IsSame(b));  // nothing to share them through
  EXPECT_EQ(a.GetType(), ColorSpace::e_device_rgb);
  // Adopt takes over the object from the unique_ptr, and copies then share the ownership: clearing
  // the first handle must not destroy the space the copy still uses.
  ColorSpace owned = ColorSpace::Adopt(std::make_unique<Color::DeviceRGB>(&name));
  ColorSpace copy = owned;
  owned = ColorSpace();
  EXPECT_EQ(copy.GetComponentNum(), 3);
}

// Entries of the document's cache: idle ones age and the oldest goes once
// the cache holds more than 20.
TEST(ColorSpaceModelTest, DocumentCacheEvictsIdleEntries) {
  ColorDoc doc;
  // Thirty separate objects with equal content: entries go by object, so equal spaces are not
  // merged.
  for (int i = 0; i < 30; ++i) doc.Object(10 + i, "[/Indexed /DeviceGray 0 <00>]");
  doc.Open();
  SDF::SharedResourceRegistry& cache = doc.Doc().GetSharedResources();
  // Opening the document must not fill the cache, or the counts below would be off.
  ASSERT_EQ(cache.Size(), 0u);
  // Each space caches itself and its base name; the base stays in use while
  // the space lives.
  for (int i = 0; i < 10; ++i) ColorSpace(doc.Get(10 + i));
  // Ten spaces with one base each make 20 entries. The handles were temporaries, so the entries
  // are idle, but 20 is not yet over the limit and nothing is evicted.
  EXPECT_EQ(cache.Size(), 20u);
  ColorSpace(doc.Get(20));  // the base makes 21 entries, the space evicts one idle space
  EXPECT_EQ(cache.Size(), 21u);

  // When every entry is in use nothing is evicted and the cache grows.
  std::vector<ColorSpace> held;
  // Keeping the handles in the vector keeps every space and its base in use, which gives 30 * 2 =
  // 60 entries however many were cached before.
  for (int i = 0; i < 30; ++i) held.emplace_back(doc.Get(10 + i));
  EXPECT_EQ(cache.Size(), 60u);
  // Looking each object up again must find the held space; a second copy would mean that its entry
  // was lost while the cache grew.
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(held[i].IsSame(ColorSpace(doc.Get(10 + i))));
}

}  // namespace
}  // namespace PDF
}  // namespace zel
