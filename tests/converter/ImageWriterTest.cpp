// The converter's image writer on small pages: PNG and JPEG pictures written
// beside the page or embedded as data URLs, decoded back to check pixels;
// masks, repeated images, failures and CSS colours.
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CMS/CMSBase.h"
#include "Common/ColorPt.h"
#include "Filters/DeflateWhole.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/ImageByteNormalizer.h"
#include "Filters/JPEGCompress.h"
#include "Filters/MemoryFilter.h"
#include "PDF/ColorSpace.h"
#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "SDF/Array.h"
#include "SDF/Number.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "converter/ImageWriter.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel {
namespace dravik {
namespace {

using PDF::test::MakePage;
using PDF::test::StreamBody;

// Pixels are interleaved by channel, row after row, so a 2 by 1 RGB picture has six numbers. When
// ok is false the other fields mean nothing.
struct Picture {
  bool ok = false;
  int width = 0, height = 0, channels = 0;
  std::vector<int> pixels;
};

// Decodes in two steps, header then pixels. A failure in either gives a Picture with ok false,
// which callers have to test before they trust the numbers.
Picture DecodePNG(const std::string& bytes) {
  Picture p;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return p;
  // The stored layout, 8 bits per channel.
  img.format &= PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA;
  // Masking the format drops the palette and 16-bit flags, so a palette picture would come out as
  // plain colours. The buffer size depends on the format, which is why it is computed only after
  // the masking.
  p.channels = PNG_IMAGE_SAMPLE_CHANNELS(img.format);
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return p;
  p.ok = true;
  p.width = static_cast<int>(img.width);
  p.height = static_cast<int>(img.height);
  p.pixels.assign(buf.begin(), buf.end());
  return p;
}

// Collects six bits per character and emits a byte whenever eight are there. "QUI=" gives 16, 20,
// 8: the first twelve bits yield 65 with four left over, the next six yield 66, and the last two
// bits are dropped, so the result is "AB".
std::string Base64Decode(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0, value = 0;
  for (char ch : text) {
    const size_t k = kAlphabet.find(ch);
    // Line breaks and the '=' padding are not in the alphabet and are passed over without adding
    // bits.
    if (k == std::string::npos) continue;
    value = (value << 6) | static_cast<int>(k);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

using testing_support::ReadFile;

// The pictures a page refers to, by the order of their references: the
// bytes of a data URL or of the file named.
std::vector<std::string> Pictures(const std::string& body, const std::string& folder) {
  std::vector<std::string> out;
  for (size_t at = body.find("xlink:href=\""); at != std::string::npos; at = body.find("xlink:href=\"", at + 1)) {
    // The searched text, opening quote included, is 12 characters long, so the reference starts
    // right behind it.
    const size_t start = at + 12, end = body.find('"', start);
    const std::string ref = body.substr(start, end - start);
    // A reference into the page itself, such as the one in a use element or to a mask, names no
    // new picture.
    if (ref.rfind("#", 0) == 0) continue;
    // The writer puts a line break after the comma of a data URL. The search relies on that, and
    // the 2 steps over both characters.
    if (ref.rfind("data:image/", 0) == 0) out.push_back(Base64Decode(ref.substr(ref.find(",\n") + 2)));
    else out.push_back(ReadFile(folder + "/" + ref));
  }
  return out;
}

bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

void Collect(const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }

// Runs the image writer over pages and keeps what a test needs to look at: the folder, the state
// and the messages. The state holds the address of m_messages, so an object of this class must
// stay where it was built.
class Converter {
 public:
  explicit Converter(bool embed) {
    m_state.SetOutput(UString::FromUtf8StdString(m_dir.Path()), UString::FromUtf8StdString("p"));
    m_state.m_embed_images = embed;
    m_state.SetMessageFunction(Collect, &m_messages);
  }
  // Writes every image of the page, as a new page of the same document.
  std::string Page(SDF::Obj* page) {
    // Only the per-page data is reset. The state's table of image files lives on, so a second call
    // acts as the next page of the same document and can refer to files already written.
    m_state.m_page.images.clear();
    m_state.m_page.image_counter = 0;
    auto body = std::make_unique<Filters::MemoryFilter>(4096, false);
    m_state.Writer().AttachFilter(body.get());
    // The state's reader: pattern cells continue in it.
    PDF::ElementReader& r = m_state.m_reader;
    r.Begin(page);
    // Only images directly in the page content are written; forms are not entered.
    while (PDF::Element* e = r.Next())
      if (e->GetType() == PDF::Element::e_image || e->GetType() == PDF::Element::e_inline_image)
        WriteImageElement(m_state, *e);
    r.End();
    // Text may still sit in the writer, so it is flushed before the filter's buffer is copied.
    m_state.Writer().Flush();
    return std::string(reinterpret_cast<const char*>(body->GetBufferStart()), body->Count());
  }
  std::string Dir() const { return m_dir.Path(); }
  ConverterState& State() { return m_state; }
  const std::vector<std::string>& Messages() const { return m_messages; }

 private:
  testing_support::TempDir m_dir;
  ConverterState m_state;
  std::vector<std::string> m_messages;
};

// The scale of 10 does not show up in the expected elements: the image writer draws in the unit
// square and leaves the placement out.
const std::string kOneImage = "q 10 0 0 10 0 0 cm /Im1 Do Q";
// The object number 10 comes back in the output, as the id img10 and the file p_img10.
const std::string kResources = "<< /XObject << /Im1 10 0 R >> >>";

// Takes packed RGB rows of width * 3 bytes with no padding, so a 2 by 2 picture needs 12 bytes.
// JPEGCompress wants the height before the width.
std::string Jpeg(int width, int height, const std::string& rgb) {
  Filters::MemoryFilter out(4096, false);
  Filters::ExtBufInputFilter in(rgb.data(), rgb.size());
  Filters::FilterReader rows(in);
  Filters::JPEGCompress(out, rows, height, width, static_cast<UInt32>(width * 3), 1, 0, 8, 90, false);
  return std::string(reinterpret_cast<const char*>(out.GetBufferStart()), out.Count());
}

// With colour management off, the tests can compare device colours with exact numbers.
class ImageWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { CMS::SetColorManagement(CMS::e_disabled); }
};

TEST_F(ImageWriterTest, PngKindsAndPixels) {
  // A palette of two colours, three bytes each: index 0 is red and index 1 is green.
  const std::string indexed = "/ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>]";
  struct Case {
    const char* name;
    std::string dict;
    // Most of these strings are built from literals without a length, so a zero byte would end the
    // data early. Samples that need one have to be given with an explicit size.
    std::string data;
    int channels;
    // The numbers follow from the bits. 0xA0 starts with 1, 0, 1 and gives 255, 0, 255; 0x0F holds
    // the 4-bit samples 0 and 15, which [1 0] turns into 255 and 0. With the colour key [0 16],
    // sample 5 lies inside the range and gets alpha 0, while 128 lies outside and gets 255.
    std::vector<int> pixels;
  } cases[] = {
      {"rgb", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "\x10\x20\x30\x40\x50\x60", 3,
       {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}},
      {"gray keeps one channel", "/Width 3 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray", "\xA0", 1,
       {255, 0, 255}},
      {"gray 4 bits with decode [1 0]", "/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceGray /Decode [1 0]",
       "\x0F", 1, {255, 0}},
      {"indexed becomes rgb", "/Width 2 /Height 1 /BitsPerComponent 1 " + indexed, "\x40", 3, {255, 0, 0, 0, 255, 0}},
      {"calgray becomes rgb", "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/CalGray << /WhitePoint [1 1 1] >>]",
       "\xFF", 3, {255, 255, 255}},
      {"colour key gives alpha", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Mask [0 16]",
       "\x05\x80", 4, {5, 5, 5, 0, 128, 128, 128, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakePage({kOneImage}, kResources, {{10, StreamBody(c.dict, c.data)}});
    Converter conv(false);
    const std::string body = conv.Page(d.page);
    // The matrix maps y to 1 - y, because the first row of an image is at the top of the PDF unit
    // square while y grows downwards in SVG.
    EXPECT_NE(body.find("<image id=\"img10\" width=\"1\" height=\"1\" transform=\"matrix(1 0 0 -1 0 1)\" "
                        "preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" xlink:href=\"p_img10.png\"/>\n"),
              std::string::npos)
        << body;
    const std::vector<std::string> pics = Pictures(body, conv.Dir());
    ASSERT_EQ(pics.size(), 1u);
    const Picture p = DecodePNG(pics[0]);
    ASSERT_TRUE(p.ok);
    // The channel count is checked apart from the pixels, since it shows which kind of PNG was
    // chosen: gray stays at one, a colour key forces four.
    EXPECT_EQ(p.channels, c.channels);
    EXPECT_EQ(p.pixels, c.pixels);
    EXPECT_TRUE(conv.Messages().empty());
  }
}

TEST_F(ImageWriterTest, RepeatsOnAPageAndAcrossPages) {
  auto d = MakePage({kOneImage + " " + kOneImage}, kResources,
                    {{10, StreamBody("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Interpolate true",
                                     "\x7F")}});
  Converter conv(false);
  const std::string first = conv.Page(d.page);
  // The second drawing on the same page becomes a use element that points to the id of the first.
  // /Interpolate true selects optimizeQuality here.
  EXPECT_NE(first.find("image-rendering=\"optimizeQuality\" xlink:href=\"p_img10.png\"/>\n<use xlink:href=\"#img10\"/>"),
            std::string::npos)
      << first;
  // Searching from one past the first hit must find no second image element.
  EXPECT_EQ(first.find("<image", first.find("<image") + 1), std::string::npos);
  // The next page writes the element again but reuses the file.
  std::remove((conv.Dir() + "/p_img10.png").c_str());
  // The file was deleted just before, so it would be back if this page wrote it again. The element
  // must be written anew, as an id from the first page cannot be reached from the second.
  const std::string second = conv.Page(d.page);
  EXPECT_NE(second.find("<image id=\"img10\""), std::string::npos);
  EXPECT_NE(second.find("xlink:href=\"p_img10.png\""), std::string::npos);
  EXPECT_FALSE(FileExists(conv.Dir() + "/p_img10.png"));
}

// A JPEG is copied only if its own samples already are the colours to show. A decode array or CMYK
// changes their meaning, and a filter given as an array is not copied either, even with a single
// entry. Those cases become PNG pictures.
TEST_F(ImageWriterTest, JpegDataIsCopiedOnlyWhenAViewerShowsItUnchanged) {
  const std::string jpeg = Jpeg(2, 2, std::string(12, '\x80'));
  struct Case {
    const char* name;
    std::string dict;
    bool copied;
  } cases[] = {
      {"rgb", "/ColorSpace /DeviceRGB /Filter /DCTDecode", true},
      {"calrgb", "/ColorSpace [/CalRGB << /WhitePoint [1 1 1] >>] /Filter /DCTDecode", true},
      {"decode array", "/ColorSpace /DeviceRGB /Filter /DCTDecode /Decode [1 0 1 0 1 0]", false},
      {"filter array", "/ColorSpace /DeviceRGB /Filter [/DCTDecode]", false},
      {"cmyk", "/ColorSpace /DeviceCMYK /Filter /DCTDecode", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dict = "/Width 2 /Height 2 /BitsPerComponent 8 " + c.dict;
    auto d = MakePage({kOneImage}, kResources, {{10, StreamBody(dict, jpeg)}});
    // Embedding changes where the picture goes, not whether its JPEG data is copied, so each case
    // runs both ways.
    for (bool embed : {false, true}) {
      Converter conv(embed);
      const std::string body = conv.Page(d.page);
      const std::vector<std::string> pics = Pictures(body, conv.Dir());
      ASSERT_EQ(pics.size(), 1u) << body;
      if (c.copied) {
        // Compared byte for byte: decoding and compressing again would alter the data.
        EXPECT_EQ(pics[0], jpeg);
        EXPECT_NE(body.find(embed ? "xlink:href=\"data:image/jpg;base64,\n" : "xlink:href=\"p_img10.jpg\""),
                  std::string::npos);
      } else {
        // CMYK JPEG data does not decode as RGB data here: only the kind is checked.
        EXPECT_TRUE(DecodePNG(pics[0]).ok);
        EXPECT_NE(body.find(embed ? "data:image/png;base64,\n" : "p_img10.png"), std::string::npos);
      }
    }
  }
}

// Zlib data of `rows`, each `row` bytes with a PNG filter byte in front.
std::string Zlib(const std::string& raw) {
  const std::vector<Byte> z = Filters::DeflateWhole(reinterpret_cast<const Byte*>(raw.data()), raw.size(), 6);
  return std::string(z.begin(), z.end());
}

TEST_F(ImageWriterTest, FlateDataWithPngRowFiltersGoesIntoThePictureUnchanged) {
  // Two RGB rows of two pixels: "none" and "up" row filters.
  const std::string rows = std::string("\0\x10\x20\x30\x40\x50\x60", 7) + std::string("\x02\x01\x01\x01\x02\x02\x02", 7);
  // The "up" filter adds the byte above: 0x10 + 1 gives 0x11 and 0x40 + 2 gives 0x42. The filter
  // bytes 0 and 2 themselves are no pixels.
  const std::vector<int> pixels = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x11, 0x21, 0x31, 0x42, 0x52, 0x62};
  const std::string data = Zlib(rows);
  // Two columns of three 8-bit colours make rows of 6 bytes plus the filter byte, the very layout
  // PNG keeps in its own compressed data. That is what allows copying.
  const std::string png_rows = "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 2 >>";
  struct Case {
    const char* name;
    std::string dict, data;
    // False where the stored rows cannot stand as PNG rows of this image. Without a predictor the
    // filter bytes are absent; with one column a row is 4 bytes, not 7; filter byte 7 is beyond
    // the types 0 to 4 that PNG defines; cut data lacks its checksum. A decode array would change
    // the colours.
    bool copied;
  } cases[] = {
      {"rgb with png rows", "/ColorSpace /DeviceRGB " + png_rows, data, true},
      {"filter and parameters in arrays",
       "/ColorSpace /DeviceRGB /Filter [/FlateDecode] /DecodeParms [<< /Predictor 12 /Colors 3 /Columns 2 >>]", data,
       true},
      {"no predictor", "/ColorSpace /DeviceRGB /Filter /FlateDecode", Zlib(std::string("\x10\x20\x30\x40\x50\x60\x11\x21\x31\x42\x52\x62", 12)), false},
      {"other columns", "/ColorSpace /DeviceRGB /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 1 >>", data, false},
      {"decode array", "/ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0] " + png_rows, data, false},
      {"truncated data", "/ColorSpace /DeviceRGB " + png_rows, data.substr(0, data.size() - 6), false},
      {"bad row filter", "/ColorSpace /DeviceRGB " + png_rows,
       Zlib(std::string("\x07\x10\x20\x30\x40\x50\x60", 7) + rows.substr(7)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dict = "/Width 2 /Height 2 /BitsPerComponent 8 " + c.dict;
    auto d = MakePage({kOneImage}, kResources, {{10, StreamBody(dict, c.data)}});
    Converter conv(false);
    const std::string body = conv.Page(d.page);
    const std::vector<std::string> pics = Pictures(body, conv.Dir());
    ASSERT_EQ(pics.size(), 1u) << body;
    const Picture p = DecodePNG(pics[0]);
    // The last search decides: the whole stream must stand in the PNG in one unbroken run. The
    // short search in front is only a quick test.
    const bool copied = pics[0].find(c.data.substr(0, 8)) != std::string::npos && c.data.size() > 8 &&
                        pics[0].find(c.data) != std::string::npos;
    EXPECT_EQ(copied, c.copied);
    // Data that is not copied is decoded as before; the copies show the same pixels.
    if (!c.copied && c.name != std::string("no predictor")) continue;
    // Reached by the copied cases and by "no predictor", which hold the same pixels. The rest have
    // changed colours or damaged data, so these numbers do not apply to them.
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.pixels, pixels);
  }
}

// Being in m_row_filtered_images is a promise about the data: the writer takes it without
// checking. Whoever adds an image there must be sure that its rows are whole PNG rows, or the
// picture will not decode.
TEST_F(ImageWriterTest, RowsTheFlattenerMadeAreCopiedWithoutInflatingThem) {
  // Data whose rows do not check out: copied only for an image the state
  // lists as made from whole PNG rows, which are then not inflated.
  const std::string bad = Zlib(std::string("\x07\x10\x20\x30\x40\x50\x60", 7) +
                               std::string("\x02\x01\x01\x01\x02\x02\x02", 7));
  // The columns and colours fit the image, so only filter byte 7 in the first row stands against
  // copying.
  const std::string dict =
      "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode"
      " /DecodeParms << /Predictor 15 /Colors 3 /Columns 2 >>";
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "listed" : "not listed");
    auto d = MakePage({kOneImage}, kResources, {{10, StreamBody(dict, bad)}});
    Converter conv(false);
    if (listed) {
      // The image object as the page's reader hands it to the writer.
      PDF::ElementReader r;
      // The set is keyed by object, so the entry has to come from the same document that is
      // converted below. This reader is separate from the state's and is closed before the
      // conversion starts.
      r.Begin(d.page);
      while (PDF::Element* e = r.Next())
        if (e->GetType() == PDF::Element::e_image) conv.State().m_row_filtered_images.insert(e->GetXObject());
      r.End();
    }
    const std::vector<std::string> pics = Pictures(conv.Page(d.page), conv.Dir());
    ASSERT_EQ(pics.size(), 1u);
    // One comparison covers both ways: the damaged stream is found when listed and must be absent
    // when not.
    EXPECT_EQ(pics[0].find(bad) != std::string::npos, listed);
  }
}

TEST_F(ImageWriterTest, InlineImagesAreAlwaysEmbedded) {
  // The data lengths follow from the dictionaries: 2 pixels of 3 bytes, then 1 pixel of 1 byte.
  auto d = MakePage({"BI /W 2 /H 1 /BPC 8 /CS /RGB ID \x01\x02\x03\x04\x05\x06 EI BI /W 1 /H 1 /BPC 8 /CS /G ID \x09 EI"});
  Converter conv(false);
  const std::string body = conv.Page(d.page);
  // An inline image has no object number, so its id is numbered by its place on the page.
  EXPECT_NE(body.find("<image id=\"inl1\""), std::string::npos);
  EXPECT_NE(body.find("<image id=\"inl2\""), std::string::npos);
  const std::vector<std::string> pics = Pictures(body, conv.Dir());
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_EQ(DecodePNG(pics[0]).pixels, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(DecodePNG(pics[1]).pixels, (std::vector<int>{9}));
  // Embedding was switched off for this converter, yet no reference to a file may appear.
  EXPECT_EQ(body.find("p_inl"), std::string::npos);
}

TEST_F(ImageWriterTest, StencilMasksPaintTheFillColour) {
  struct Case {
    const char* name;
    std::string content;
    std::string dict;
    // White lets the fill through and black hides it. The byte 0x40 starts with the bits 0 and 1;
    // by default 0 paints, giving 255, 0, and [1 0] swaps them.
    std::vector<int> mask;
  } cases[] = {
      {"default decode paints zeros", "1 0 0 rg " + kOneImage, "/Subtype /Image /Width 2 /Height 1 /ImageMask true", {255, 0}},
      {"decode [1 0] paints ones", "1 0 0 rg " + kOneImage, "/Subtype /Image /Width 2 /Height 1 /ImageMask true /Decode [1 0]", {0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakePage({c.content}, kResources, {{10, StreamBody(c.dict, "\x40")}});
    Converter conv(false);
    const std::string body = conv.Page(d.page);
    // The mask image carries no flip of its own. Its units are those of the element that uses it,
    // so the matrix on the rectangle turns both together. The fill comes from the "1 0 0 rg" in
    // the content.
    EXPECT_NE(body.find("<defs>\n  <mask id=\"msk10\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"1\" "
                        "height=\"1\">\n<image width=\"1\" height=\"1\" preserveAspectRatio=\"none\" "
                        "image-rendering=\"optimizeSpeed\" xlink:href=\"p_msk10.png\"/>\n</mask></defs>\n"
                        "<rect x=\"0\" y=\"0\" width=\"1\" height=\"1\" transform=\"matrix(1 0 0 -1 0 1)\" "
                        "stroke=\"none\" fill=\"#FF0000\" mask=\"url(#msk10)\"/>\n"),
              std::string::npos)
        << body;
    // Read by name, so that the mask is checked on its own.
    const Picture p = DecodePNG(ReadFile(conv.Dir() + "/p_msk10.png"));
    EXPECT_EQ(p.channels, 1);
    EXPECT_EQ(p.pixels, c.mask);
  }
}

// A pattern fill needs two things in the output: the reference in the rectangle and the definition
// it points to. The cell is read with the state's reader, which is why Page walks the content with
// that one.
TEST_F(ImageWriterTest, StencilMaskWithAPatternFill) {
  auto d = MakePage({"/Pattern cs /P1 scn " + kOneImage},
                    "<< /XObject << /Im1 10 0 R >> /Pattern << /P1 11 0 R >> >>",
                    {{10, StreamBody("/Subtype /Image /Width 2 /Height 1 /ImageMask true", "\x40")},
                     {11, StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                                     "/Resources << >>",
                                     "0 0 1 rg 0 0 2 2 re f")}});
  Converter conv(false);
  const std::string body = conv.Page(d.page);
  EXPECT_NE(body.find("fill=\"url(#pat1)\" mask=\"url(#msk10)\"/>\n"), std::string::npos) << body;
  EXPECT_NE(body.find("<pattern id=\"pat1\""), std::string::npos) << body;
  EXPECT_TRUE(conv.Messages().empty());
}

TEST_F(ImageWriterTest, SoftMasksAreUsedAndExplicitMasksInverted) {
  const std::string image = "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB";
  struct Case {
    const char* name;
    std::string entry;
    std::string mask_dict;
    std::string mask_data;
    // Empty means that the image must come out with no mask at all.
    std::vector<int> mask;
  } cases[] = {
      {"soft mask", "/SMask 11 0 R", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "\x20\xF0",
       {0x20, 0xF0}},
      {"explicit mask", "/Mask 11 0 R", "/Subtype /Image /Width 2 /Height 1 /ImageMask true", "\x40", {255, 0}},
      // A soft-mask entry decides alone, even when it is no stream.
      {"soft mask entry that is no stream", "/SMask 5 /Mask 11 0 R", "/Subtype /Image /Width 2 /Height 1 /ImageMask true", "\x40", {}},
  };
  // The soft mask keeps its samples 0x20 and 0xF0, as they already say how opaque a pixel is. In
  // an explicit mask a 1 hides the pixel, so the bits 0, 1 of 0x40 become 255, 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakePage({kOneImage}, kResources,
                      {{10, StreamBody(image + " " + c.entry, std::string(6, '\x11'))},
                       {11, StreamBody(c.mask_dict, c.mask_data)}});
    Converter conv(false);
    const std::string body = conv.Page(d.page);
    if (c.mask.empty()) {
      EXPECT_EQ(body.find("<mask"), std::string::npos);
      EXPECT_EQ(body.find("mask=\""), std::string::npos);
      continue;
    }
    // The mask is named after its own object, 11, and the image after object 10.
    EXPECT_NE(body.find("<image id=\"img10\" width=\"1\" height=\"1\" transform=\"matrix(1 0 0 -1 0 1)\" "
                        "preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" mask=\"url(#msk11)\" "
                        "xlink:href=\"p_img10.png\"/>"),
              std::string::npos)
        << body;
    EXPECT_EQ(DecodePNG(ReadFile(conv.Dir() + "/p_msk11.png")).pixels, c.mask);
  }
}

// Each case fails in its own way: 3 is no bit depth PDF allows, the height is negative, and the
// last size would need 30,000,000,000 bytes. None may throw out of Page, and each gives exactly
// one message.
TEST_F(ImageWriterTest, FailedPicturesAreReportedAndNotListed) {
  struct Case {
    const char* name;
    std::string dict;
  } cases[] = {
      {"bit depth 3", "/Width 2 /Height 1 /BitsPerComponent 3 /ColorSpace /DeviceRGB"},
      {"negative height", "/Width 2 /Height -1 /BitsPerComponent 8 /ColorSpace /DeviceRGB"},
      {"too large", "/Width 100000 /Height 100000 /BitsPerComponent 8 /ColorSpace /DeviceRGB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakePage({kOneImage}, kResources, {{10, StreamBody(c.dict, "abcdef")}});
    Converter conv(false);
    const std::string body = conv.Page(d.page);
    ASSERT_EQ(conv.Messages().size(), 1u);
    EXPECT_EQ(conv.Messages()[0].rfind("Error: ", 0), 0u) << conv.Messages()[0];
    // The element is still closed, and nothing is kept for the document.
    EXPECT_NE(body.find("xlink:href=\"\"/>\n"), std::string::npos) << body;
    // An entry left here would make later pages refer to a file that does not exist.
    EXPECT_TRUE(conv.State().m_image_files.empty());
    EXPECT_FALSE(FileExists(conv.Dir() + "/p_img10.png"));
    // Nor a temporary file of the picture.
    for (const auto& entry : std::filesystem::directory_iterator(conv.Dir()))
      EXPECT_NE(entry.path().extension(), ".png") << entry.path();
  }
}

TEST_F(ImageWriterTest, ColorToCss) {
  ConverterState state;
  PDF::ColorSpace none, rgb = PDF::ColorSpace::CreateDeviceRGB(), gray = PDF::ColorSpace::CreateDeviceGray();
  PDF::ColorSpace pattern = PDF::ColorSpace::CreatePattern();
  EXPECT_EQ(ColorToCss(state, none, ColorPt(1, 0, 0), false), "black");
  // Channels are cut, not rounded: 0.5 * 255 is 127.5 and gives 7F. For the gray below, 0.2 * 255
  // is 51, which is 33 in hex.
  EXPECT_EQ(ColorToCss(state, rgb, ColorPt(1, 0.5, 0), false), "#FF7F00");
  EXPECT_EQ(ColorToCss(state, gray, ColorPt(0.2), false), "#333333");
  // Out-of-range values are held to the channel range, not wrapped.
  EXPECT_EQ(ColorToCss(state, rgb, ColorPt(1.5, -0.5, 0), false), "#FF0000");
  // A pattern with a valid fill pattern: a reference, no ';' inside attributes.
  EXPECT_EQ(ColorToCss(state, pattern, ColorPt(), true), "url(#pat1)");
  // The same pattern colour asked for again gets a new number, so a caller that wants one
  // reference twice has to keep the string.
  EXPECT_EQ(ColorToCss(state, pattern, ColorPt(), true), "url(#pat2)");
  // Without a valid fill pattern there is nothing to refer to, and the result falls back to black
  // as for the null colour space.
  EXPECT_EQ(ColorToCss(state, pattern, ColorPt(), false), "black");
}

// Mask samples through every decode case, with and without inversion:
// the mapping and the inversion in one pass give what the two steps one
// after the other give, over more than eight samples and a tail.
TEST(ReadMaskSamples, DecodeAndInversionTogether) {
  // 21 samples are two runs of eight and a tail of five. The last value, 20 * 13 = 260, wraps to
  // 4.
  std::vector<Byte> raw(21);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<Byte>(i * 13);
  // The result is held to 0..255 and then cut. With [0.25 0.75], 0 gives 63.75 and so 63, and 255
  // gives 191. With [-0.5 1.5], 0 would be -127.5 and is held at 0.
  const auto mapped = [](double d0, double d1, Byte b) {
    const double v = (d0 + b * (d1 - d0) / 255.0) * 255.0;
    return v < 0 ? Byte{0} : v > 255 ? Byte{255} : static_cast<Byte>(v);
  };
  struct Case {
    const char* name;
    // An array with a single number counts as no array: the samples are expected unchanged.
    std::vector<double> decode;  // empty: no array
  } cases[] = {{"no decode", {}}, {"identity", {0, 1}}, {"reversed", {1, 0}}, {"narrowed", {0.25, 0.75}},
               {"beyond the range", {-0.5, 1.5}}, {"one number only", {1}}};
  for (const Case& c : cases) {
    for (bool invert : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (invert ? " inverted" : ""));
      SDF::Array decode;
      for (double v : c.decode) decode.PushBackNew<SDF::Number>(v);
      std::vector<Byte> got;
      ReadMaskSamples(got, std::make_unique<Filters::ExtBufInputFilter>(raw.data(), raw.size()),
                      c.decode.empty() ? nullptr : &decode, 21, raw.size(), 8, invert);
      std::vector<Byte> want = raw;
      // [1 0] is an exact inversion, not the table's rounding.
      if (c.decode.size() >= 2 && c.decode[0] == 1 && c.decode[1] == 0) {
        // The formula may land just below a whole number and be cut to one less, so the
        // subtraction is used instead.
        for (Byte& b : want) b = static_cast<Byte>(255 - b);
      } else if (c.decode.size() >= 2 && !(c.decode[0] == 0 && c.decode[1] == 1)) {
        for (Byte& b : want) b = mapped(c.decode[0], c.decode[1], b);
      }
      // Inversion comes after the mapping, and the order shows in the result. With [0.25 0.75],
      // sample 0 maps to 63 and inverts to 192; inverted first it would be 255 and map to 191.
      if (invert)
        for (Byte& b : want) b = static_cast<Byte>(255 - b);
      EXPECT_EQ(got, want);
    }
  }
}

// One-bit masks are widened without the normalizer's buffer: every width
// around the byte and row bounds, data that ends mid-row or mid-byte or
// runs past the image, and more than one piece of packed data, give the
// normalizer's samples, also inverted and through a decode array.
TEST(ReadMaskSamples, OneBitRowsAsTheNormalizerWidensThem) {
  // The fixed seed gives the same data on every run, so a failure can be repeated.
  std::mt19937 random(17);
  struct Decode {
    const char* name;
    std::vector<double> numbers;  // empty: no array
  } decodes[] = {{"no decode", {}}, {"decode [1 0]", {1, 0}}, {"decode [0.25 0.75]", {0.25, 0.75}}};
  // The expected value of one widened sample, which is 0 or 255: the decode array first, then the
  // inversion.
  const auto mapped = [](const std::vector<double>& d, bool invert, Byte b) {
    Byte v = b;
    if (d.size() == 2 && d[0] == 1 && d[1] == 0) {
      v = static_cast<Byte>(255 - v);
    } else if (d.size() == 2) {
      const double x = (d[0] + v * (d[1] - d[0]) / 255.0) * 255.0;
      v = x < 0 ? Byte{0} : x > 255 ? Byte{255} : static_cast<Byte>(x);
    }
    return invert ? static_cast<Byte>(255 - v) : v;
  };
  for (const Int32 width : {1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 70001}) {
    // Only the widest case, 70001, gets 3 rows; its packed data is still 26253 bytes. Three rows
    // are also enough to take a row and a half away.
    const Int32 height = width > 1000 ? 3 : 11;
    // Rows are padded to whole bytes: width 9 takes 2 bytes, of which 7 bits are unused.
    const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
    // For width 9 and 11 rows this is 22 bytes, and the stored sizes become 19, 21, 22 and 27.
    const std::size_t whole = row_bytes * static_cast<std::size_t>(height);
    // Short by a row and a half, short by one byte, whole, and longer.
    for (const std::size_t stored : {whole - row_bytes - row_bytes / 2, whole - 1, whole, whole + 5}) {
      std::vector<Byte> raw(stored);
      for (Byte& b : raw) b = static_cast<Byte>(random());
      for (const bool invert : {false, true}) {
        for (const Decode& dc : decodes) {
          SCOPED_TRACE(testing::Message() << "width " << width << ", " << stored << " of " << whole << " bytes"
                                          << (invert ? ", inverted, " : ", ") << dc.name);
          SDF::Array decode;
          for (double v : dc.numbers) decode.PushBackNew<SDF::Number>(v);
          // Counts pixels, not stored bits: width 9 with 11 rows gives 99 samples out of 22 bytes,
          // as the padding bits give none.
          const UInt64 n = static_cast<UInt64>(width) * static_cast<UInt64>(height);
          std::vector<Byte> got;
          ReadMaskSamples(got, std::make_unique<Filters::ExtBufInputFilter>(raw.data(), raw.size()),
                          dc.numbers.empty() ? nullptr : &decode, width, n, 1, invert);
          // The reference: the normalizer's samples of the same data (zeros
          // where it gives none), each mapped.
          std::vector<Byte> want(static_cast<std::size_t>(n), 0);
          PDF::ImageByteNormalizer normalizer(std::make_unique<Filters::ExtBufInputFilter>(raw.data(), raw.size()),
                                              static_cast<UInt32>(width), 1, 1, true);
          Filters::FilterReader reader(normalizer);
          reader.Read(want.data(), want.size());
          // Samples that the data did not reach are mapped as well. Their zeros become 255 when
          // inverted or under [1 0], and 0 again when both apply.
          for (Byte& b : want) b = mapped(dc.numbers, invert, b);
          // Stops at the first mismatch, since the vectors reach 210003 samples and many
          // combinations follow.
          ASSERT_EQ(got, want);
        }
      }
    }
  }
}

}  // namespace
}  // namespace dravik
}  // namespace zel
