// Image records built from the elements of small pages: colour flags,
// counts, depth checks, the DCT gray rule, the cache-block estimate and the
// holder's lock.
#include "PDF/Render/Images/CachedImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/JPEGCompress.h"
#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "support/ChunkFilters.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

// Callers pass just the entries that vary. A /SMask or /Mask entry names its mask by object
// number, so that number has to be in the same page's object map.
std::string ImageObj(const std::string& dict, const std::string& data) {
  return StreamBody("/Type /XObject /Subtype /Image " + dict, data);
}

// The first image element of a page drawing /Im1, with extra objects from
// 10 on (10 is /Im1).
struct ImagePage {
  // The default content draws the image's unit square as 10 by 10. A test with an inline image
  // passes its own content and an empty object map.
  explicit ImagePage(const std::map<int, std::string>& objects, const std::string& content = "q 10 0 0 10 0 0 cm /Im1 Do Q")
      : doc(test::MakePage({content}, "<< /XObject << /Im1 10 0 R >> >>", objects)) {
    reader.Begin(doc.page);
    while (Element* e = reader.Next())
      if (e->GetType() == Element::e_image || e->GetType() == Element::e_inline_image) {
        // The walk stops here without another Next, and End waits for the destructor, so the tests
        // use the element while the reader still stands on it. A page with no image leaves the
        // pointer null, which is why the tests assert on it before they dereference it.
        element = e;
        break;
      }
  }
  ~ImagePage() { reader.End(); }
  // Members are destroyed in reverse order, so the reader goes before the document it reads. Keep
  // doc declared first.
  test::OnePageDoc doc;
  ElementReader reader;
  Element* element = nullptr;
};

// The division comes before the multiplication, so each row is rounded up to whole bytes: 8 x 2
// gives 2 bytes, and 1000 x 1000 gives 125 x 1000. The byte 0x55 alternates 0 and 1 samples.
std::string Gray1(int w, int h) { return std::string(static_cast<size_t>((w + 7) / 8 * h), '\x55'); }

TEST(CachedImage, ColourFlagsOfMainRecords) {
  const std::string smask = ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0 0 0]",
                                     std::string(4, '\x80'));
  // One matte component that is not zero is enough to lose kZeroMatte; the soft mask flag itself
  // stays.
  const std::string smask_matte = ImageObj(
      "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0 0.5 0]", std::string(4, '\x80'));
  const std::string stencil = ImageObj("/Width 8 /Height 1 /ImageMask true", "\x0F");
  // Rows worth a second look: the CMYK image expects no flags even with the soft mask that gives
  // the RGB image two, and the colour-keyed 1-bit gray expects 4 channels (3 device channels and
  // one for the key) without kOneBit. The Separation rows have one component that is also counted
  // as a spot, yet still give 3 channels because spot output is off.
  struct Case {
    const char* name;
    std::map<int, std::string> objects;
    UInt32 flags;
    Int32 channels;  // at 3 device channels
    Int32 components;
    Int32 spots;
  } cases[] = {
      {"rgb", {{10, ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", std::string(12, 'a'))}},
       0, 3, 3, 0},
      {"rgb + smask zero matte",
       {{10, ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R",
                      std::string(12, 'a'))},
        {11, smask}},
       ImageFlags::kSoftMask | ImageFlags::kZeroMatte, 3, 3, 0},
      {"rgb + smask other matte",
       {{10, ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R",
                      std::string(12, 'a'))},
        {11, smask_matte}},
       ImageFlags::kSoftMask, 3, 3, 0},
      {"cmyk + smask",
       {{10, ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /SMask 11 0 R",
                      std::string(16, 'a'))},
        {11, smask}},
       0, 3, 4, 0},
      {"indexed gray 1 bit",
       {{10, ImageObj("/Width 8 /Height 2 /ColorSpace [/Indexed /DeviceGray 1 <00FF>] /BitsPerComponent 1",
                      Gray1(8, 2))}},
       ImageFlags::kIndexed | ImageFlags::kGray | ImageFlags::kOneBit, 1, 1, 0},
      {"gray 1 bit + colour key",
       {{10, ImageObj("/Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Mask [0 0]", Gray1(8, 2))}},
       ImageFlags::kGray | ImageFlags::kColorKey, 4, 1, 0},
      {"rgb + stencil mask",
       {{10, ImageObj("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 11 0 R",
                      std::string(6, 'a'))},
        {11, stencil}},
       ImageFlags::kStencilMask, 3, 3, 0},
      {"image mask", {{10, stencil}}, ImageFlags::kImageMask | ImageFlags::kOneBit, 1, 1, 0},
      {"separation", {{10, ImageObj("/Width 2 /Height 1 /ColorSpace [/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] "
                                    "/BitsPerComponent 8",
                                    std::string(2, 'a'))}},
       0, 3, 1, 1},
      {"separation none", {{10, ImageObj("/Width 2 /Height 1 /ColorSpace [/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] "
                                         "/BitsPerComponent 8",
                                         std::string(2, 'a'))}},
       ImageFlags::kNoneColorant, 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePage page(c.objects);
    ASSERT_NE(page.element, nullptr);
    // The arguments after the element are the device channel count, true for the image itself
    // (false builds the record of its mask), and whether spot channels are output.
    CachedImage record(*page.element, 3, true, false);
    EXPECT_EQ(record.GetFlags(), c.flags);
    EXPECT_EQ(record.GetChannelsPerPixel(), c.channels);
    EXPECT_EQ(record.GetComponents(), c.components);
    EXPECT_EQ(record.GetSpotChannels(), c.spots);
    // Without a fifth argument the constructor opens the image data itself.
    EXPECT_NE(record.GetData(), nullptr);
  }
}

// The image has two colorants and 8 bits each, so its 2 x 1 pixels take 4 bytes. The tint function
// is given both inputs and pops one, which leaves the single value that DeviceGray needs.
TEST(CachedImage, SpotOutputCountsSpotChannels) {
  ImagePage page({{10, ImageObj("/Width 2 /Height 1 /ColorSpace [/DeviceN [/A /B] /DeviceGray 12 0 R] "
                                "/BitsPerComponent 8 /Mask [0 10 0 10]",
                                std::string(4, 'a'))},
                  {12, StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{pop}")}});
  ASSERT_NE(page.element, nullptr);
  CachedImage spot(*page.element, 4, true, true);
  EXPECT_EQ(spot.GetFlags(), ImageFlags::kSpotOutput | ImageFlags::kColorKey);
  EXPECT_EQ(spot.GetSpotChannels(), 2);
  EXPECT_EQ(spot.GetChannelsPerPixel(), 3);  // spots + 1 for the key
  // The same image without spot output is counted in device channels: 4 and one for the colour key
  // make 5.
  CachedImage process(*page.element, 4, true, false);
  EXPECT_EQ(process.GetChannelsPerPixel(), 5);
}

// The page image is the same plain RGB one in each case; what varies is object 11 and the key that
// refers to it. A null error means the record has to build. A mask with no /BitsPerComponent is
// taken as 1 bit, while 3 bits is refused although its 3 bytes are exactly the 8 samples it
// declares.
TEST(CachedImage, MaskRecords) {
  struct Case {
    const char* name;
    std::string mask;  // object 11
    const char* key;   // /SMask or /Mask
    UInt32 flags;
    Int32 bpc;
    const char* error;
  } cases[] = {
      {"soft mask", ImageObj("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(4, 'a')),
       "/SMask", ImageFlags::kSoftMaskImage | ImageFlags::kGray, 8, nullptr},
      {"stencil", ImageObj("/Width 8 /Height 1 /ImageMask true", "\x0F"), "/Mask", ImageFlags::kImageMask | ImageFlags::kOneBit, 1, nullptr},
      {"soft mask without depth", ImageObj("/Width 8 /Height 1 /ColorSpace /DeviceGray", "\x0F"), "/SMask",
       ImageFlags::kSoftMaskImage | ImageFlags::kGray | ImageFlags::kOneBit, 1, nullptr},
      {"soft mask of 3 bits", ImageObj("/Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3", "abc"),
       "/SMask", 0, 0, "Disallowed bit depth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePage page({{10, ImageObj(std::string("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 ") +
                                      c.key + " 11 0 R",
                                  std::string(12, 'a'))},
                    {11, c.mask}});
    ASSERT_NE(page.element, nullptr);
    if (c.error) {
      // Caught by hand and not with EXPECT_THROW, because the message is checked too: another
      // exception from the same constructor must not pass for the depth check.
      try {
        CachedImage record(*page.element, 3, false, false);
        ADD_FAILURE() << "no throw";
      } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      }
      // No record exists after the throw, so the checks below are skipped.
      continue;
    }
    CachedImage record(*page.element, 3, false, false);
    EXPECT_EQ(record.GetFlags(), c.flags);
    EXPECT_EQ(record.GetBitsPerComponent(), c.bpc);
    // This holds for the stencil as well, whose dictionary has no /ColorSpace.
    EXPECT_EQ(record.GetColorSpaceKind(), ColorSpace::e_device_gray);
    EXPECT_EQ(record.GetChannelsPerPixel(), 1);
    // The record stands for the mask, object 11, and not for the image object 10 that the element
    // draws.
    EXPECT_EQ(record.GetImageObject(), page.doc.doc->GetObj(11));
  }
}

// Sixteen bytes are enough for 2 x 2 samples even at 32 bits (4 x 4 bytes), so it is the depth
// that is refused and not data that runs short.
TEST(CachedImage, DisallowedDepthOfTheImage) {
  for (const char* bpc : {"3", "32", "0"}) {
    SCOPED_TRACE(bpc);
    ImagePage page({{10, ImageObj(std::string("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent ") + bpc,
                                  std::string(16, 'a'))}});
    ASSERT_NE(page.element, nullptr);
    EXPECT_THROW(CachedImage(*page.element, 3, true, false), Common::Exception);
  }
}

// The source has 16 x 8 = 128 samples, one per pixel, while the dictionary claims DeviceRGB. The
// record follows the JPEG stream: one component, one channel and a gray colour space, with
// kDctGray to mark that the dictionary was overruled.
TEST(CachedImage, OneComponentJpegInAColourSpaceBecomesGray) {
  std::string pixels(16 * 8, '\x40');
  testing_support::ChunkSource src({pixels});
  Filters::FilterReader rows(src);
  testing_support::CollectSink sink(4096);
  Filters::JPEGCompress(sink, rows, 8, 16, 16, 0, 0, 8, 90, false);
  ImagePage page({{10, ImageObj("/Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                sink.m_data)}});
  ASSERT_NE(page.element, nullptr);
  CachedImage record(*page.element, 3, true, false);
  EXPECT_EQ(record.GetFlags(), ImageFlags::kGray | ImageFlags::kDctGray);
  EXPECT_EQ(record.GetComponents(), 1);
  EXPECT_EQ(record.GetChannelsPerPixel(), 1);
  EXPECT_EQ(record.GetColorSpaceKind(), ColorSpace::e_device_gray);
}

TEST(CachedImage, LookupReservesACacheBlockBelowTheLimit) {
  // A 1-bit record of 1000 × 1000 drawn at full size: level 0 only when the
  // scale asks for it; 1000 rows of 128 bytes.
  ImagePage page({{10, ImageObj("/Width 1000 /Height 1000 /ImageMask true", Gray1(1000, 1000))}});
  ASSERT_NE(page.element, nullptr);
  ImageCacheBudget budget(Int64{1} << 30);
  CachedImageRequest request;
  request.cache = &budget;
  request.sample_scale = 1.5;
  {
    // The inner scope matters: the record's block counts against the budget while the hold lives,
    // and the check after the scope expects the budget to be back at 0.
    CachedImageHold hold = LookupCachedImage(*page.element, true, request);
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->m_first_level, 0);
    EXPECT_EQ(hold->m_last_level, 1);
    ImageRecordInfo level0 = hold->Info();
    // Cutting the copied info to level 0 gives that level's bytes alone. A row of 1000 bits is 125
    // bytes, padded to 128, so the level takes 128000.
    level0.last_level = 0;
    EXPECT_EQ(EstimateImageBytes(level0), 1000 * 128);
    ASSERT_NE(hold->m_cache_block, nullptr);
    // Level 1: 500 rows of 500 bytes at 8 bits per sample.
    EXPECT_EQ(hold->m_cache_block->Size(), 1000 * 128 + 500 * 512);
    // Both levels are reserved in one block: 128000 for level 0 and 500 x 512 = 256000 for level
    // 1, 384000 in total.
    EXPECT_EQ(budget.Used(), hold->m_cache_block->Size());
  }
  EXPECT_EQ(budget.Used(), 0);
  // No room: no block, still a record.
  ImageCacheBudget small(1000);
  // The 384000 bytes that the same request needs do not fit in 1000. The lookup must still
  // succeed, so callers have to expect a null cache block.
  request.cache = &small;
  CachedImageHold hold = LookupCachedImage(*page.element, true, request);
  ASSERT_TRUE(hold);
  EXPECT_EQ(hold->m_cache_block, nullptr);
}

// The lock attempt has to come from another thread: the second holder shows that the owning thread
// may lock again, so a try on this thread would prove nothing.
TEST(CachedImage, HolderLocksTheRecordAgainstOtherThreadsOnly) {
  ImagePage page({{10, ImageObj("/Width 8 /Height 1 /ImageMask true", "\x0F")}});
  ASSERT_NE(page.element, nullptr);
  CachedImageHold first = LookupCachedImage(*page.element, true, {});
  // A second holder on this thread does not deadlock.
  CachedImageHold second(first.Shared());
  std::atomic<bool> got{false};
  std::thread other([&] {
    // try_to_lock returns at once; a blocking lock would hang here, since both holders live until
    // the test ends and join waits for this thread.
    std::unique_lock lock(first->Mutex(), std::try_to_lock);
    got = lock.owns_lock();
  });
  other.join();
  EXPECT_FALSE(got.load());
}

// Drains the filter until Read returns 0. The buffer size does not limit the result, because the
// chunks are appended.
std::string ReadAll(Filters::Filter& f) {
  Filters::FilterReader r(f);
  std::string out;
  char buf[64];
  while (size_t n = r.Read(reinterpret_cast<Byte*>(buf), sizeof buf)) out.append(buf, n);
  return out;
}

TEST(CachedImage, AttachDecodedFilterOpensTheStreamAgain) {
  ImagePage page({{10, ImageObj("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
                                "/ASCIIHexDecode",
                                "6162>")}});
  ASSERT_NE(page.element, nullptr);
  // The last argument keeps the constructor from opening the data, so the filter seen below comes
  // from AttachDecodedFilter.
  CachedImage record(*page.element, 3, true, false, false);
  EXPECT_EQ(record.GetData(), nullptr);
  record.AttachDecodedFilter(2);
  ASSERT_NE(record.GetData(), nullptr);
  // The bytes are the decoded ones: hex 61 62 is "ab", and > ends the data.
  EXPECT_EQ(ReadAll(*record.GetData()), "ab");
  EXPECT_EQ(record.GetHighestLevel(), 2);
  // A second attach starts the data over; the level only grows.
  const std::shared_ptr<Filters::Filter> before = record.GetData();
  // The old filter is kept in a local, so its address cannot be reused and the pointer comparison
  // below really shows a new filter. The level stays at the larger of 2 and 1.
  record.AttachDecodedFilter(1);
  ASSERT_NE(record.GetData(), before);
  EXPECT_EQ(ReadAll(*record.GetData()), "ab");
  EXPECT_EQ(record.GetHighestLevel(), 2);
  // Released data stays released.
  record.ReleaseData();
  // After a release the call does nothing at all: the data stays null and level 5 is not recorded.
  record.AttachDecodedFilter(5);
  EXPECT_EQ(record.GetData(), nullptr);
  EXPECT_EQ(record.GetHighestLevel(), 2);

  // A mask record reads its mask stream.
  ImagePage masked({{10, ImageObj("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R",
                                  "abcdef")},
                    {11, ImageObj("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "xy")}});
  ASSERT_NE(masked.element, nullptr);
  CachedImage mask(*masked.element, 3, false, false);
  ASSERT_NE(mask.GetData(), nullptr);
  EXPECT_EQ(ReadAll(*mask.GetData()), "xy");
}

TEST(CachedImage, AnInlineImageKeepsTheElementsData) {
  ImagePage page({}, "q 10 0 0 10 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 ID ab EI Q");
  ASSERT_NE(page.element, nullptr);
  ASSERT_EQ(page.element->GetType(), Element::e_inline_image);
  CachedImage record(*page.element, 3, true, false);
  ASSERT_NE(record.GetData(), nullptr);
  const std::shared_ptr<Filters::Filter> data = record.GetData();
  // No stream to decode: nothing is attached.
  record.AttachDecodedFilter(3);
  // The same filter object must remain, and the level stays 0 although 3 was asked for.
  EXPECT_EQ(record.GetData(), data);
  EXPECT_EQ(record.GetHighestLevel(), 0);
  EXPECT_EQ(ReadAll(*data), "ab");
}

TEST(CachedImage, ReleaseUnlocksBeforeTheRecordGoes) {
  ImagePage page({{10, ImageObj("/Width 8 /Height 1 /ImageMask true", "\x0F")}});
  ASSERT_NE(page.element, nullptr);
  // Each holder owns the only reference to its record: a record freed
  // before its lock is given up would unlock a freed mutex.
  CachedImageHold a = LookupCachedImage(*page.element, true, {});
  CachedImageHold b = LookupCachedImage(*page.element, true, {});
  // Weak pointers watch the records without keeping them alive, so expired() tells when the last
  // reference has gone.
  std::weak_ptr<CachedImage> first = a.Shared(), second = b.Shared();
  // The move assignment has to unlock and free the record that a held before it takes over b's.
  // The second record must survive with its lock passed on.
  a = std::move(b);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(a.Shared(), second.lock());
  a.Release();
  EXPECT_FALSE(a);
  EXPECT_TRUE(second.expired());
  // Releasing an empty hold is allowed and does nothing.
  a.Release();
}

TEST(CachedImage, ErrorTextAndRelease) {
  ImagePage page({{10, ImageObj("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "ab")}});
  ASSERT_NE(page.element, nullptr);
  CachedImage record(*page.element, 3, true, false);
  record.SetErrorText("Error: data ended");
  EXPECT_EQ(record.GetErrorText(), "Error: data ended");
  // Releasing drops the colour space along with the data and sets kReleased.
  record.ReleaseData();
  EXPECT_EQ(record.GetData(), nullptr);
  EXPECT_FALSE(record.GetColorSpace().IsValid());
  EXPECT_TRUE(record.GetFlags() & ImageFlags::kReleased);
  // The element is passed in again because the record no longer has a colour space of its own to
  // restore from.
  record.RestoreColorSpace(*page.element);
  EXPECT_EQ(record.GetColorSpaceKind(), ColorSpace::e_device_gray);
}

}  // namespace
