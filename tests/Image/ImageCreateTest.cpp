// Image creation: the compression each hint chooses, what is written into
// the image dictionary, the data decoding back through the library's own
// decoders, masks from 32-bit rasters, soft-mask scaling, and the import's
// masks, palettes and colour spaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Image/ImageCreate.h"
#include "Image/ImageImport.h"
#include "ImportTestSupport.h"
#include "PDF/Font/JBIG2Queue.h"
#include "PDF/Image/Image.h"
#include "SDF/Name.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "support/JPXBoxes.h"
#include "support/TestData.h"
#include "support/Thrown.h"

namespace zel {
namespace PDF {
namespace {

using testing_support::Bytes;
using testing_support::ThrownMessage;

// A hint from text: "/Name" a bare name, else comma-separated array items.
SDF::Obj* Hint(SDF::SDFDoc& doc, const std::string& text) {
  // No text means no hint at all, passed on as a null pointer.
  if (text.empty()) return nullptr;
  if (text[0] == '/') return doc.CreateIndirectName(text.c_str() + 1);
  SDF::Obj* a = doc.CreateIndirectArray();
  std::size_t at = 0;
  // Cuts the text at each comma: "Flate,Level,3" becomes the names Flate and Level and the number
  // 3. The loop ends after the part that has no comma behind it, so text without a comma still
  // gives an array of one item.
  for (;;) {
    const std::size_t comma = text.find(',', at);
    const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // A leading digit or minus sign makes the part a number, so "-4" becomes -4. The cast is
    // needed because isdigit is undefined for negative char values.
    if (!part.empty() && (std::isdigit(static_cast<unsigned char>(part[0])) || part[0] == '-')) {
      SDF::PushBackNumber(a, std::stod(part));
    } else {
      SDF::PushBackName(a, part.data(), static_cast<UInt32>(part.size()));
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return a;
}

// Gives an empty string when there is no filter or when the entry is not a single name, so an
// empty filter in the tables below stands for samples stored as they are.
std::string FilterOf(SDF::Obj* image) {
  SDF::Obj* f = image->FindObj("Filter");
  return f && f->IsName() ? f->GetName() : "";
}

// Reads the stream through its whole filter chain to the end. The reader works on the filter, so
// the filter is declared first and destroyed last.
Bytes DecodedData(SDF::Obj* image) {
  Filters::Filter::Ptr f = image->GetDecodedStream();
  Filters::FilterReader r(*f);
  Bytes out;
  r.ReadAll(out);
  return out;
}

// Repeatable bytes without long runs, so that shifted, swapped or lost samples show up in a
// comparison. The cast keeps the low eight bits: index 1 gives 37, and index 8 gives 296 ^ 1 =
// 297, stored as 41.
Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<Byte>((i * 37) ^ (i >> 3));
  return b;
}

ColorSpace Indexed(SDF::SDFDoc& doc) {
  SDF::Obj* cs = doc.CreateIndirectArray();
  SDF::PushBackName(cs, "Indexed", 7);
  SDF::PushBackName(cs, "DeviceRGB", 9);
  // This is the highest index, not the number of entries: indices 0 to 255 with three RGB bytes
  // each need the 768 bytes of the lookup string.
  SDF::PushBackNumber(cs, 255);
  Bytes lookup = Pattern(768);
  SDF::PushBackString(cs, lookup.data(), static_cast<UInt32>(lookup.size()));
  return ColorSpace(cs);
}

// A colour space with three components that JPEG and JPEG 2000 are not used for, which makes it a
// test of the fallback to Flate.
ColorSpace Lab(SDF::SDFDoc& doc) {
  SDF::Obj* cs = doc.CreateIndirectArray();
  SDF::PushBackName(cs, "Lab", 3);
  SDF::Obj* d = SDF::PushBackDict(cs);
  SDF::Obj* wp = SDF::PutArray(d, "WhitePoint");
  for (double v : {0.9505, 1.0, 1.089}) SDF::PushBackNumber(wp, v);
  return ColorSpace(cs);
}

TEST(ImageCreateTest, HintChoosesTheCompression) {
  // Each row names a hint, the kind of samples and the filter expected. Written as an array, a
  // hint picks its compression; as a bare name, Flate is ignored while RAW is obeyed. Samples that
  // the wanted compression cannot take fall back to Flate, as with 16-bit JPEG. JBIG2 shows as
  // Flate because the real encoding waits for the save.
  struct Case {
    const char* hint;
    const char* space;
    Int32 bpc;
    const char* filter;
  } cases[] = {
      {"", "rgb", 8, "DCTDecode"},
      {"Flate", "rgb", 8, "FlateDecode"},
      {"/Flate", "rgb", 8, "DCTDecode"},  // a bare name decides nothing
      {"Unknown", "rgb", 8, "DCTDecode"},
      {"", "gray", 1, "FlateDecode"},
      {"", "indexed", 8, "FlateDecode"},
      {"", "lab", 8, "FlateDecode"},
      {"Flate,Level,3", "rgb", 8, "FlateDecode"},
      {"Flate,Level,3,x", "rgb", 8, "FlateDecode"},
      {"CCITT", "gray", 1, "CCITTFaxDecode"},
      {"JPEG,Quality,40", "cmyk", 8, "DCTDecode"},
      {"JPEG", "gray", 16, "FlateDecode"},  // JPEG needs 8 bits
      {"JP2", "rgb", 8, "JPXDecode"},
      {"JPEG2000", "gray", 8, "JPXDecode"},
      {"JP2", "lab", 8, "FlateDecode"},
      {"TMPPNG", "rgb", 8, "PNGCompress"},
      {"RAW", "rgb", 8, ""},
      {"/RAW", "gray", 16, ""},
      {"/JBIG2", "gray", 1, "FlateDecode"},
      {"JBIG2", "rgb", 1, "FlateDecode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hint) + " " + c.space + " " + std::to_string(c.bpc));
    SDF::SDFDoc doc;
    const std::string space = c.space;
    const ColorSpace cs = space == "rgb"       ? ColorSpace::CreateDeviceRGB()
                          : space == "cmyk"    ? ColorSpace::CreateDeviceCMYK()
                          : space == "indexed" ? Indexed(doc)
                          : space == "lab"     ? Lab(doc)
                                               : ColorSpace::CreateDeviceGray();
    // An indexed pixel is stored as a single index, whatever the number of components in its base
    // space.
    const Int32 comps = cs.GetType() == ColorSpace::e_indexed ? 1 : cs.GetComponentNum();
    const Int32 w = 17, h = 9;
    // Rows are rounded up to whole bytes before they are multiplied by the height: 17 gray pixels
    // at 1 bit take 3 bytes, 27 in all, and 17 RGB pixels at 8 bits take 51 bytes, 459 in all.
    const Bytes data = Pattern((std::size_t(w) * comps * c.bpc + 7) / 8 * h);
    Image image(doc, data.data(), data.size(), w, h, c.bpc, cs, Hint(doc, c.hint));
    SDF::Obj* o = image.GetSDFObj();
    EXPECT_EQ(FilterOf(o), c.filter);
    EXPECT_EQ(o->FindObj("Width")->GetNumber(), w);
    EXPECT_EQ(o->FindObj("Height")->GetNumber(), h);
    EXPECT_EQ(o->FindObj("BitsPerComponent")->GetNumber(), c.bpc);
    EXPECT_STREQ(o->FindObj("Subtype")->GetName(), "Image");
    // Lossless kinds decode back exactly; JPEG and JPEG 2000 to the size.
    const Bytes back = DecodedData(o);
    const std::string filter = c.filter;
    if (filter == "DCTDecode" || filter == "JPXDecode") {
      EXPECT_EQ(back.size(), data.size());
    } else {
      // Row padding bits are not image data: the Group 4 decoder writes 0.
      const std::size_t row = (std::size_t(w) * comps * c.bpc + 7) / 8;
      // The bits in use in the last byte of a row, or 0 when the row fills it. For 1-bit gray, 17
      // % 8 leaves 1.
      const UInt32 used = (UInt32(w) * comps * c.bpc) % 8;
      // Fatal on purpose, as the loop indexes both buffers by the size of one.
      ASSERT_EQ(back.size(), data.size());
      for (std::size_t i = 0; i < data.size(); ++i) {
        // Only the last byte of a row is masked. With 1 bit in use, 0xFF << 7 cut to a byte is
        // 0x80; for 1-bit RGB, 51 % 8 leaves 3 bits and the mask 0xE0.
        const Byte keep = (i % row == row - 1 && used) ? Byte(0xFF << (8 - used)) : Byte(0xFF);
        ASSERT_EQ(back[i] & keep, data[i] & keep) << i;
      }
    }
  }
}

// Every hint on every kind of data: what is stored decodes back through
// the library's decoders to the samples (JPEG to the size only), also after
// the save's JBIG2 step.
TEST(ImageCreateTest, EveryHintOnEveryKindDecodesBack) {
  const char* const hints[] = {"",     "Flate", "Flate,Level,3",   "Flate,Level,3,x", "/RAW", "CCITT",
                               "/JBIG2", "JPEG", "JPEG,Quality,90", "JP2",             "JPEG2000", "TMPPNG"};
  struct Kind {
    const char* space;
    Int32 bpc;
  } kinds[] = {{"gray", 1},  {"gray", 8},    {"gray", 16},   {"rgb", 8}, {"rgb", 16}, {"cmyk", 8},
               {"cmyk", 16}, {"indexed", 1}, {"indexed", 8}, {"lab", 8}, {"lab", 16}};
  for (const Kind& k : kinds) {
    for (const char* hint : hints) {
      const std::string h = hint, space = k.space;
      // Group 4 and JBIG2 code bilevel pixels; the private PNG holds RGB.
      if ((h == "CCITT" || h == "/JBIG2") && k.bpc != 1) continue;
      if (h == "TMPPNG" && (space != "rgb" || k.bpc != 8)) continue;
      SCOPED_TRACE(h + " " + space + " " + std::to_string(k.bpc));
      SDF::SDFDoc doc;
      const ColorSpace cs = space == "rgb"       ? ColorSpace::CreateDeviceRGB()
                            : space == "cmyk"    ? ColorSpace::CreateDeviceCMYK()
                            : space == "indexed" ? Indexed(doc)
                            : space == "lab"     ? Lab(doc)
                                                 : ColorSpace::CreateDeviceGray();
      const Int32 comps = cs.GetType() == ColorSpace::e_indexed ? 1 : cs.GetComponentNum();
      const Int32 w = 16, h_px = 5;  // whole bytes a row at every depth
      const Bytes data = Pattern(std::size_t(w) * comps * k.bpc / 8 * h_px);
      Image image(doc, data.data(), data.size(), w, h_px, k.bpc, cs, Hint(doc, hint));
      // The number is what stays the same: the JBIG2 step puts the encoded stream under it, so the
      // object is looked up again afterwards instead of being kept.
      const UInt32 num = image.GetSDFObj()->GetObjNum();
      Fnt::CompressQueuedJBIG2Images(doc);
      SDF::Obj* o = doc.GetObj(num)->Resolve();
      const std::string filter = FilterOf(o);
      const Bytes back = DecodedData(o);
      if (filter == "DCTDecode") {
        EXPECT_EQ(back.size(), data.size());
      } else {
        // Width 16 leaves no padding bits, so whole buffers can be compared. JPEG 2000 is held to
        // exact equality here too.
        EXPECT_EQ(back, data) << filter;
      }
      // Lossy JPEG only where asked for or by default, on 8-bit data of a
      // space it can code.
      const bool jpeg_space = space != "indexed" && space != "lab";
      // The comma in the prefix matters: "JPEG," matches "JPEG,Quality,90" but not "JPEG2000",
      // which leads to another filter.
      EXPECT_EQ(filter == "DCTDecode", jpeg_space && k.bpc == 8 && (h.empty() || h.rfind("JPEG,", 0) == 0 || h == "JPEG"));
      if (h == "/JBIG2") {
        // Because of the skip above, only 1-bit kinds arrive here with this hint, which are gray
        // and indexed.
        EXPECT_EQ(filter, space == "gray" || space == "indexed" ? "JBIG2Decode" : "FlateDecode");
      }
    }
  }
}

// Deflated samples go into memory or, for a document that keeps new
// streams in its temporary file, there; both read back and save alike.
TEST(ImageCreateTest, FlateSamplesInMemoryOrInTheTemporaryFile) {
  const Bytes data = Pattern(40 * 30 * 3);
  for (bool to_temp : {false, true}) {
    SCOPED_TRACE(to_temp);
    SDF::SDFDoc doc;
    // Has to be set before the image is made, since that is when its stream is written.
    doc.GetImpl().SetNewStreamsToTempFile(to_temp);
    Image image(doc, data.data(), data.size(), 40, 30, 8, ColorSpace::CreateDeviceRGB(), Hint(doc, "Flate"));
    SDF::Obj* o = image.GetSDFObj();
    EXPECT_EQ(FilterOf(o), "FlateDecode");
    EXPECT_EQ(DecodedData(o), data);
    // The length in the dictionary must agree with the compressed bytes, wherever these were
    // written.
    EXPECT_EQ(o->FindObj("Length")->GetNumber(), static_cast<double>(o->GetRawStreamLength()));
    SDF::Obj* root = doc.CreateIndirectDict();
    // Hung below the trailer's Root, the image can be reached from the saved file and found there
    // by name, without relying on its object number.
    SDF::Put(root, "Im", o);
    SDF::Put(doc.GetTrailer()->Resolve(), "Root", root);
    const Byte* buf = nullptr;
    UInt64 size = 0;
    doc.SaveToBuffer(buf, size, 0);
    // The bytes are copied into a buffer that is declared before the reopened document and so
    // outlives it.
    const Bytes file(buf, buf + size);
    SDF::SDFDoc reopened(file.data(), file.size());
    // Resolving after each step makes the path work for references and for direct objects alike.
    SDF::Obj* back = reopened.GetTrailer()->Resolve()->FindObj("Root")->Resolve()->FindObj("Im")->Resolve();
    EXPECT_EQ(DecodedData(back), data);
  }
}

TEST(ImageCreateTest, JPEG2000OutputIsLossless) {
  for (const char* hint : {"JP2", "JPEG2000"}) {
    SCOPED_TRACE(hint);
    SDF::SDFDoc doc;
    // The width and height, 23 and 11, are odd and prime, so nothing divides evenly while the
    // samples must still match exactly.
    const Bytes data = Pattern(23 * 11 * 3);
    Image image(doc, data.data(), data.size(), 23, 11, 8, ColorSpace::CreateDeviceRGB(), Hint(doc, hint));
    EXPECT_EQ(DecodedData(image.GetSDFObj()), data);
  }
}

TEST(ImageCreateTest, FlateLevelAndCCITTParameters) {
  SDF::SDFDoc doc;
  // 32 pixels at 1 bit are 4 bytes a row, with 3 rows.
  const Bytes data = Pattern(4 * 3);
  Image ccitt(doc, data.data(), data.size(), 32, 3, 1, ColorSpace::CreateDeviceGray(), Hint(doc, "CCITT"));
  SDF::Obj* parms = ccitt.GetSDFObj()->FindObj("DecodeParms");
  ASSERT_NE(parms, nullptr);
  // A negative K selects Group 4 coding. Without an end-of-block mark the decoder needs Rows to
  // know where to stop, so the dictionary must carry it.
  EXPECT_EQ(parms->FindObj("K")->GetNumber(), -1);
  EXPECT_TRUE(parms->FindObj("BlackIs1")->GetBool());
  EXPECT_FALSE(parms->FindObj("EndOfBlock")->GetBool());
  EXPECT_EQ(parms->FindObj("Columns")->GetNumber(), 32);
  EXPECT_EQ(parms->FindObj("Rows")->GetNumber(), 3);
  // Level 0 stores, level 9 compresses: the sizes tell the levels apart.
  const Bytes zeros(4096, 0);
  Image stored(doc, zeros.data(), zeros.size(), 64, 64, 8, ColorSpace::CreateDeviceGray(), Hint(doc, "Flate,Level,0"));
  // The extra item makes the hint's level count for nothing: the zeros are compressed although
  // level 0 was named. Level 0 alone stores the 4096 bytes with framing on top, hence a length
  // above 4096.
  Image fast(doc, zeros.data(), zeros.size(), 64, 64, 8, ColorSpace::CreateDeviceGray(), Hint(doc, "Flate,Level,0,x"));
  EXPECT_GT(stored.GetSDFObj()->GetRawStreamLength(), 4096u);
  EXPECT_LT(fast.GetSDFObj()->GetRawStreamLength(), 200u);
}

TEST(ImageCreateTest, InvalidArguments) {
  SDF::SDFDoc doc;
  const Byte b = 0;
  // One argument is wrong at a time: a width of 0 here, a depth of 0 bits in the next line.
  EXPECT_EQ(ThrownMessage([&] { Image(doc, &b, 1, 0, 1, 8, ColorSpace::CreateDeviceGray()); }), "Invalid Arguments");
  EXPECT_EQ(ThrownMessage([&] { Image(doc, &b, 1, 1, 1, 0, ColorSpace::CreateDeviceGray()); }), "Invalid Arguments");
}

TEST(ImageCreateTest, StridedRows) {
  SDF::SDFDoc doc;
  // One RGB pixel a row with a stride of 4 bytes: each 99 is filler and must not reach the image.
  const Bytes rows = {1, 2, 3, 99, 4, 5, 6, 99};
  Image image = Image::CreateFromStridedBuffer(doc, rows.data(), 1, 2, 4, 8, ColorSpace::CreateDeviceRGB(),
                                               Hint(doc, "Flate"));
  EXPECT_EQ(DecodedData(image.GetSDFObj()), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(ImageCreateTest, MaskFromBitmap) {
  SDF::SDFDoc doc;
  // Three pixels whose second bytes are 0, 5, 0.
  const Bytes pixels = {9, 0, 9, 9, 9, 5, 9, 9, 9, 0, 9, 9};
  struct Case {
    // The masks hold one bit a pixel from the left, with the five unused bits set to 1. Mode 0
    // gives 0 for a zero byte and 1 otherwise: 0, 1, 0 and the filler make 0x5F. Mode 1 inverts
    // this to 1, 0, 1, or 0xBF. Mode 2 has the bits of mode 0 but makes an ordinary image with a
    // colour space instead of an image mask. Mode 7 gives 0 for all three pixels, 0x1F.
    Int32 mode;
    Byte bits;
    bool image_mask;
  } cases[] = {{0, 0x5F, true}, {1, 0xBF, true}, {2, 0x5F, false}, {7, 0x1F, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SDF::Obj* m = Image::CreateMaskFromBitmap(doc, pixels.data(), Hint(doc, "Flate"), c.mode, 3, 1);
    EXPECT_EQ(DecodedData(m), (Bytes{c.bits}));
    EXPECT_EQ(m->FindObj("ImageMask") != nullptr, c.image_mask);
    EXPECT_EQ(m->FindObj("ColorSpace") == nullptr, c.image_mask);
  }
}

TEST(ImageCreateTest, ScaleSoftMask) {
  SDF::SDFDoc doc;
  const Bytes rgb(2 * 3, 50);
  const Bytes mask = {100, 200};
  Image image(doc, rgb.data(), rgb.size(), 2, 1, 8, ColorSpace::CreateDeviceRGB(), Hint(doc, "Flate"));
  SDF::Obj* smask = CreateSoftMaskImage(doc, mask.data(), mask.size(), 2, 1, 8, Hint(doc, "Flate"));
  SDF::Put(image.GetSDFObj(), "SMask", smask);
  ScaleSoftMask(image.GetSDFObj(), 0);  // no change, no division by zero
  ScaleSoftMask(image.GetSDFObj(), -1);
  // The same object number shows that the mask was not replaced by either call.
  EXPECT_EQ(image.GetSDFObj()->FindObj("SMask")->GetObjNum(), smask->GetObjNum());
  ScaleSoftMask(image.GetSDFObj(), 0.5);
  SDF::Obj* scaled = image.GetSDFObj()->FindObj("SMask");
  // The image now points to a new mask object.
  EXPECT_NE(scaled->GetObjNum(), smask->GetObjNum());
  // Values are divided by the factor and held to 255: 100 / 0.5 is 200, and 200 / 0.5 would be
  // 400.
  EXPECT_EQ(DecodedData(scaled), (Bytes{200, 255}));
}

TEST(ImageCreateTest, JBIG2IsQueuedWithItsSettings) {
  SDF::SDFDoc doc;
  // 13 pixels at 1 bit need 2 bytes a row, for 10 rows.
  const Bytes bits = Pattern(2 * 10);
  Image image(doc, bits.data(), bits.size(), 13, 10, 1, ColorSpace::CreateDeviceGray(),
              Hint(doc, "JBIG2,Threshold,0.7,SharePages,3,Other"));
  SDF::DocJBIG2State& state = doc.GetImpl().GetJBIG2State();
  // The queue holds object numbers. Threshold and share count are kept once for the document, and
  // the unknown last item of the hint disturbs neither.
  ASSERT_EQ(state.GetQueue().size(), 1u);
  EXPECT_EQ(state.GetQueue()[0], image.GetSDFObj()->GetObjNum());
  EXPECT_DOUBLE_EQ(state.GetThreshold(), 0.7);
  EXPECT_EQ(state.GetSharePages(), 3);
  // Until the save the samples are stored with Flate, so the image can be read before it is
  // encoded.
  EXPECT_EQ(FilterOf(image.GetSDFObj()), "FlateDecode");
  // The save's first step turns it into a JBIG2 stream under the same
  // number, decoding to the same pixels (padding bits aside).
  const UInt32 num = image.GetSDFObj()->GetObjNum();
  Fnt::CompressQueuedJBIG2Images(doc);
  EXPECT_TRUE(state.GetQueue().empty());
  SDF::Obj* encoded = doc.GetObj(num)->Resolve();
  EXPECT_EQ(FilterOf(encoded), "JBIG2Decode");
  SDF::Obj* globals = encoded->FindObj("DecodeParms")->FindObj("JBIG2Globals");
  // The globals must be a stream object of their own, referred to and not embedded, so that
  // several images can point to the same one.
  ASSERT_TRUE(globals && globals->IsIndirect() && globals->Resolve()->IsStream());
  EXPECT_EQ(globals->Resolve()->FindObj("Filter"), nullptr);
  const Bytes back = DecodedData(encoded);
  ASSERT_EQ(back.size(), bits.size());
  for (std::size_t i = 0; i < bits.size(); ++i) {
    // The second byte of a row holds 5 of the 13 pixels, its upper five bits: 0xF8.
    const Byte keep = i % 2 == 0 ? 0xFF : 0xF8;  // 13 pixels a row
    EXPECT_EQ(back[i] & keep, bits[i] & keep) << i;
  }
}

// Queued images are encoded in batches of the share count (at least 1),
// each batch with one globals stream; every image decodes back.
TEST(ImageCreateTest, JBIG2BatchesShareAGlobalsStream) {
  // Rows of a 3x3 ring and a bar, shifted per image so each is its own.
  const auto image_bits = [](int i) {  // 19 pixels a row, 3 bytes
    std::vector<std::string> text = {"###  ####", "# #", "###"};
    // Starts all white, as a set bit is white in DeviceGray; each black pixel clears its bit,
    // counted from the left of the byte.
    Bytes rows(3 * 3, 0xFF);
    for (UInt32 y = 0; y < 3; ++y)
      for (UInt32 x = 0; x < text[y].size(); ++x)
        if (text[y][x] == '#') rows[y * 3 + (x + i) / 8] &= static_cast<Byte>(~(0x80 >> ((x + i) % 8)));
    return rows;
  };
  struct Case {
    // The queue is cut into runs of the share count, with the rest in a last, shorter run: 5
    // images by 2 give 2, 2, 1. Counts of 0 and -4 act as 1, and a count above the number of
    // images gives one batch.
    Int32 images, share;
    std::vector<std::size_t> batch_sizes;
  } cases[] = {{5, 2, {2, 2, 1}}, {3, 0, {1, 1, 1}}, {2, -4, {1, 1}}, {4, 9, {4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    SDF::SDFDoc doc;
    std::vector<UInt32> nums;
    // The source rows are kept for the comparison after encoding.
    std::vector<Bytes> data;
    for (Int32 i = 0; i < c.images; ++i) {
      data.push_back(image_bits(i));
      Image image(doc, data.back().data(), data.back().size(), 19, 3, 1, ColorSpace::CreateDeviceGray(),
                  Hint(doc, "JBIG2,SharePages," + std::to_string(c.share)));
      nums.push_back(image.GetSDFObj()->GetObjNum());
    }
    Fnt::CompressQueuedJBIG2Images(doc);
    std::vector<std::size_t> sizes;
    // Object number 0 is never used for a real object, so the first image always opens a batch and
    // sizes.back() is valid.
    UInt32 last_globals = 0;
    for (Int32 i = 0; i < c.images; ++i) {
      SDF::Obj* o = doc.GetObj(nums[i])->Resolve();
      ASSERT_EQ(FilterOf(o), "JBIG2Decode");
      const UInt32 g = o->FindObj("DecodeParms")->FindObj("JBIG2Globals")->GetObjNum();
      // Counts runs of equal globals numbers, which works because images of a batch follow each
      // other in the order they were made.
      if (g != last_globals) sizes.push_back(0);
      ++sizes.back();
      last_globals = g;
      const Bytes back = DecodedData(o);
      ASSERT_EQ(back.size(), data[i].size());
      for (std::size_t k = 0; k < back.size(); ++k) {
        // 19 pixels leave 3 bits in the third byte of a row; setting the other five, 0x1F, on both
        // sides takes the padding out of the comparison.
        const Byte padding = k % 3 == 2 ? 0x1F : 0;
        EXPECT_EQ(back[k] | padding, data[i][k] | padding) << k;
      }
    }
    EXPECT_EQ(sizes, c.batch_sizes);
  }
}

// The threshold is held to 0.4-0.9: a square and the same square missing
// an inside pixel merge at 1.0 (used as 0.9); a ring and a full square do
// not merge at 0.2 (used as 0.4).
TEST(ImageCreateTest, JBIG2ThresholdIsClamped) {
  const auto page = [](bool ring) {
    // Two 10x10 shapes side by side on a 24-pixel row (3 bytes), 0 black.
    Bytes rows(3 * 10, 0xFF);
    for (UInt32 y = 0; y < 10; ++y)
      for (UInt32 x = 0; x < 22; ++x) {
        const bool left = x < 10, right = x >= 12;
        // In the gap at x = 10 and 11 the subtraction wraps round to a huge value, which does no
        // harm as neither left nor right holds there.
        const UInt32 lx = left ? x : x - 12;
        bool black = false;
        // With ring set, the left shape is the outline and the right one a full square; otherwise
        // the left is full and the right lacks the pixel at (4, 4).
        if (left) black = !ring || y == 0 || y == 9 || lx == 0 || lx == 9;
        if (right) black = ring || !(y == 4 && lx == 4);
        if (black) rows[y * 3 + x / 8] &= static_cast<Byte>(~(0x80 >> (x % 8)));
      }
    return rows;
  };
  struct Case {
    // Of the full square's 100 black pixels, the one with a hole shares 99 and the ring 36. On
    // that measure 0.99 lies between 0.9 and 1.0, and 0.36 between 0.2 and 0.4, which is where the
    // clamping changes the outcome. One symbol means the shapes were merged, two that they stayed
    // apart.
    double threshold;
    bool ring;
    UInt32 symbols;
  } cases[] = {{1.0, false, 1}, {0.2, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    SDF::SDFDoc doc;
    const Bytes bits = page(c.ring);
    Image image(doc, bits.data(), bits.size(), 24, 10, 1, ColorSpace::CreateDeviceGray(),
                Hint(doc, "JBIG2,Threshold," + std::to_string(c.threshold)));
    const UInt32 num = image.GetSDFObj()->GetObjNum();
    Fnt::CompressQueuedJBIG2Images(doc);
    SDF::Obj* globals = doc.GetObj(num)->Resolve()->FindObj("DecodeParms")->FindObj("JBIG2Globals")->Resolve();
    // The dictionary's exported count after its 11-byte header, flags and
    // adaptive pixels.
    const Bytes g = DecodedData(globals);
    // The header of 11 bytes, 2 bytes of flags and 8 bytes of adaptive pixels put the count at
    // offsets 21 to 24, so at least 25 bytes are needed. It is stored with the highest byte first.
    ASSERT_GE(g.size(), 25u);
    EXPECT_EQ(UInt32(g[21]) << 24 | UInt32(g[22]) << 16 | UInt32(g[23]) << 8 | g[24], c.symbols);
  }
}

TEST(ImageCreateTest, JBIG2KeepsAShorterAlternative) {
  SDF::SDFDoc doc;
  const Bytes bits = Pattern(8 * 64);
  Image image(doc, bits.data(), bits.size(), 64, 64, 1, ColorSpace::CreateDeviceGray(), Hint(doc, "/JBIG2"));
  // A single byte is shorter than an encoding of the 512-byte image can be. Only its length
  // matters here, as the test never decodes it.
  const Byte tiny[1] = {0};
  SDF::Obj* alternative = doc.CreateIndirectStream(tiny, 1);
  const UInt32 num = image.GetSDFObj()->GetObjNum();
  // Links the two by object number, and has to happen before the queue is worked off.
  doc.GetImpl().GetJBIG2State().SetAlternate(num, alternative->GetObjNum());
  Fnt::CompressQueuedJBIG2Images(doc);
  EXPECT_EQ(doc.GetObj(num)->Resolve()->GetRawStreamLength(), 1u);
}

TEST(ImageImportTest, AlphaBecomesASoftMaskOnlyWhenNeeded) {
  SDF::SDFDoc doc;
  const Bytes opaque_rows = {1, 2, 3, 255, 4, 5, 6, 255};
  // The PNG is built twice, once for its address and once for its size. Both temporaries last
  // until the end of the full expression, so the address is still valid while the image is read.
  // PNG colour type 6 is RGB with alpha.
  SDF::Obj* opaque =
      Image(doc, testing_support::MakePng(2, 1, 8, 6, opaque_rows).data(),
            testing_support::MakePng(2, 1, 8, 6, opaque_rows).size()).GetSDFObj();
  // Alpha that is 255 throughout makes no mask; it is only stripped from the samples.
  EXPECT_EQ(opaque->FindObj("SMask"), nullptr);
  EXPECT_EQ(DecodedData(opaque), (Bytes{1, 2, 3, 4, 5, 6}));
  // A single pixel below 255, here 17, is enough to bring in the mask.
  const Bytes png = testing_support::MakePng(2, 1, 8, 6, {1, 2, 3, 255, 4, 5, 6, 17});
  SDF::Obj* translucent = Image(doc, png.data(), png.size()).GetSDFObj();
  SDF::Obj* smask = translucent->FindObj("SMask");
  ASSERT_NE(smask, nullptr);
  EXPECT_EQ(smask->FindObj("BitsPerComponent")->GetNumber(), 8);
  EXPECT_EQ(DecodedData(smask), (Bytes{255, 17}));
  EXPECT_EQ(translucent->FindObj("HRes")->GetNumber(), 96);
  EXPECT_EQ(translucent->FindObj("__vornial_exif_orientation"), nullptr);
}

TEST(ImageImportTest, PaletteTransparencyAndColourKeys) {
  SDF::SDFDoc doc;
  Bytes plte;
  for (int i = 0; i < 4; ++i) plte.insert(plte.end(), {Byte(i * 60), 0, 0});
  // Four palette entries but only two alpha values: PNG takes entries beyond the tRNS list as
  // opaque, which is why index 2 ends up with 255 in the mask.
  const Bytes png = testing_support::MakePng(3, 1, 8, 3, {0, 1, 2}, {{"PLTE", plte}, {"tRNS", {0, 128}}});
  SDF::Obj* image = Image(doc, png.data(), png.size()).GetSDFObj();
  SDF::Obj* cs = image->FindObj("ColorSpace")->Resolve();
  ASSERT_TRUE(cs->IsArray());
  EXPECT_STREQ(cs->GetAt(0)->GetName(), "Indexed");
  // The highest index of the four entries.
  EXPECT_EQ(cs->GetAt(2)->GetNumber(), 3);
  // Index 0 is fully transparent: stored as 255 beside an alpha of 0.
  EXPECT_EQ(DecodedData(image), (Bytes{255, 1, 2}));
  EXPECT_EQ(DecodedData(image->FindObj("SMask")), (Bytes{0, 128, 255}));

  // For an RGB file the key is three samples of two bytes each, the high byte first, whatever the
  // depth of the pixels.
  Bytes trns;
  for (UInt32 v : {0u, 0u, 0u}) {
    trns.push_back(0);
    trns.push_back(static_cast<Byte>(v));
  }
  const Bytes keyed = testing_support::MakePng(2, 1, 8, 2, {0, 0, 0, 9, 9, 9}, {{"tRNS", trns}});
  SDF::Obj* k = Image(doc, keyed.data(), keyed.size()).GetSDFObj();
  SDF::Obj* mask = k->FindObj("SMask");
  ASSERT_NE(mask, nullptr);
  // A colour key knows only transparent or opaque, so one bit a pixel will do.
  EXPECT_EQ(mask->FindObj("BitsPerComponent")->GetNumber(), 1);
  // 0xC0 keeps the bits of the two pixels: 0 for the black one, 1 for the other.
  EXPECT_EQ(DecodedData(mask)[0] & 0xC0, 0x40);  // black is the key: only it is transparent
}

TEST(ImageImportTest, JpegGoesInUnchanged) {
  SDF::SDFDoc doc;
  const Bytes jpeg = testing_support::MakeJpeg(6, 5, 2, 72);
  SDF::Obj* image = Image(doc, jpeg.data(), jpeg.size()).GetSDFObj();
  EXPECT_EQ(FilterOf(image), "DCTDecode");
  // The raw stream is read without decoding, so the comparison below is with the file itself and
  // would catch a re-encoding.
  Filters::Filter::Ptr raw = image->GetRawStream(false);
  Filters::FilterReader r(*raw);
  Bytes stored;
  r.ReadAll(stored);
  EXPECT_EQ(stored, jpeg);
  SDF::Obj* decode = image->FindObj("Decode");
  ASSERT_NE(decode, nullptr);
  // A lower and an upper bound for each of the four CMYK components.
  EXPECT_EQ(decode->Size(), 8u);
  EXPECT_EQ(image->FindObj("HRes")->GetNumber(), 96);  // CMYK files carry no JFIF header
}

TEST(ImageImportTest, ReadImportOptions) {
  SDF::SDFDoc doc;
  SDF::Obj* d = doc.CreateIndirectDict();
  SDF::PutNumber(d, "PageNumber", 2.9);
  SDF::PutBool(d, "XPS_SPEC", true);
  const Img::ImportOptions o = ReadImportOptions(d);
  // The fraction is cut off, not rounded: 2.9 gives page 2.
  EXPECT_EQ(o.m_page_number, 2);
  EXPECT_EQ(o.m_xps_spec, 1u);
  // A null pointer leaves the page number at -1, and so does an array, which lets a compression
  // hint be passed where options may stand.
  EXPECT_EQ(ReadImportOptions(nullptr).m_page_number, -1);
  EXPECT_EQ(ReadImportOptions(Hint(doc, "Flate")).m_page_number, -1);
}

TEST(ImageImportTest, Refusals) {
  SDF::SDFDoc doc;
  const Byte junk[12] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_EQ(ThrownMessage([&] { Image(doc, junk, sizeof junk); }),
            "The image format is not directly supported on this platform.");
  // The size is checked before the content: the same bytes with length 0 give a different message.
  EXPECT_EQ(ThrownMessage([&] { Image(doc, junk, 0); }), "Corrupt Image: Input file is 0 bytes.");
  // A palette PNG without PLTE entries has no usable palette.
  const Bytes png = testing_support::MakePng(1, 1, 8, 3, {0});
  // Only the fact of an exception is fixed here, not its text.
  EXPECT_NE(ThrownMessage([&] { Image(doc, png.data(), png.size()); }), testing_support::kNoException);
}

TEST(ImageImportTest, TmpPngIsNeverAChoiceByDefault) {
  SDF::SDFDoc doc;
  const Bytes rgb = Pattern(8 * 8 * 3);
  // The private format needs its name in a hint array; as a bare name, "/TMPPNG" does not select
  // it.
  for (const char* hint : {"", "Flate", "JPEG", "/TMPPNG", "Unknown", "RAW"}) {
    SCOPED_TRACE(hint);
    Image image(doc, rgb.data(), rgb.size(), 8, 8, 8, ColorSpace::CreateDeviceRGB(), Hint(doc, hint));
    EXPECT_NE(FilterOf(image.GetSDFObj()), "PNGCompress");
  }
  const Bytes png = testing_support::MakePng(8, 8, 8, 2, rgb);
  // Importing a PNG does not lead to it either.
  EXPECT_NE(FilterOf(Image(doc, png.data(), png.size()).GetSDFObj()), "PNGCompress");
}

// A Motion JPEG 2000 file goes in unchanged; the image it makes shows the
// first frame of its video track, also where the page road decodes it.
TEST(ImageImportTest, MotionJPEG2000ShowsTheFirstFrameOfItsVideoTrack) {
  using namespace testing_support::jpx_boxes;
  const std::string rgb_cs = testing_support::ReadTestData("jpx-rgb.j2k");
  const std::string ppm = testing_support::ReadTestData("jpx-rgb.ppm");
  // The pixels are the last 480 bytes of the file, 16 x 10 with three bytes each; counting from
  // the end avoids parsing the header.
  const std::string want = ppm.substr(ppm.size() - 16 * 10 * 3);
  // The sound track comes first and holds the same codestream, but the tracks declare different
  // colour spaces, 17 (grey) and 16 (sRGB). The RGB result below therefore shows that the video
  // track was chosen and not simply the first one.
  const std::string file = MotionFile({{"soun", "mjp2", {rgb_cs}, Enumerated(17)}, {"vide", "mjp2", {rgb_cs}, Enumerated(16)}});
  SDF::SDFDoc doc;
  // The filter reads from the string's memory, which is declared before the document and so
  // outlives it.
  SDF::Obj* image = CreateImageStream(doc, std::make_unique<Filters::ExtBufInputFilter>(file.data(), file.size()), nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(FilterOf(image), "JPXDecode");
  // Wraps the finished stream again, so size and colour space are read the way an existing image's
  // would be.
  Image img(image);
  EXPECT_EQ(img.GetImageWidth(), 16);
  EXPECT_EQ(img.GetImageHeight(), 10);
  EXPECT_EQ(img.GetImageColorSpace().GetType(), ColorSpace::e_device_rgb);
  const Bytes data = DecodedData(image);
  EXPECT_EQ(std::string(data.begin(), data.end()), want);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
