/*
 * Checks how a filter name and its parameter dictionary become a chain of decoders. Most tests lex
 * both from short PDF text, hand them with an in-memory source to StreamCreateDecodeFilter, then
 * look at the name of the filter returned, the bytes it yields or the message it throws. PNG input
 * is made on the spot with libpng, so expected samples are known exactly. The last test goes
 * through a whole built document instead, because JBIG2 globals and JPX images need streams that
 * refer to other objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/Objects.h"
#include "SDF/DecodeChain.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"
#include <png.h>
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace SDF {
namespace {

// One object lexed from text, owned by the caller.
ObjPtr Lex(const std::string& text) {
  // The parser gets no document, so the text has to be complete in itself. GetObj leaves its
  // result on the operand stack, and popping it hands the object to the returned ObjPtr.
  Filters::ExtBufInputFilter f(text.data(), text.size());
  Parser p(nullptr, &f);
  p.GetObj();
  return ObjPtr(p.GetOperandStack().PopObj());
}

// Over a text literal, which outlives the filter.
Filters::Filter::Ptr Source(const char* bytes) {
  // The length comes from strlen, so a literal with a zero byte inside would be cut there.
  return std::make_unique<Filters::ExtBufInputFilter>(bytes, std::strlen(bytes));
}

std::string ReadAll(Filters::Filter& f) {
  // Get returns a negative value at the end of the data. Keeping it in an int lets a byte of 0xFF
  // (255) be told from that end.
  Filters::FilterReader r(&f);
  std::string out;
  for (int c = r.Get(); c >= 0; c = r.Get()) out.push_back(static_cast<char>(c));
  return out;
}

TEST(DecodeChain, NamesAndAbbreviationsBuildTheirDecoders) {
  struct Case {
    const char* name;
    const char* parms;
    // Name of the filter nearest the reader. A predictor wraps its decoder and so shows here: /Fl
    // with Predictor 12 gives PNGPredictorDecode, while Predictor 1 adds no layer and leaves
    // FlateDecode.
    const char* outer;
  } cases[] = {
      {"/FlateDecode", "null", "FlateDecode"},
      {"/Fl", "<< /Predictor 12 /Columns 5 >>", "PNGPredictorDecode"},
      {"/Fl", "<< /Predictor 1 >>", "FlateDecode"},
      {"/LZW", "null", "LZWDecode"},
      {"/LZWDecode", "<< /Predictor 2 /Columns 3 >>", "TIFFPredictorDecode"},
      {"/A85", "null", "ASCII85Decode"},
      {"/AHx", "null", "ASCIIHexDecode"},
      {"/RL", "null", "RunLengthDecode"},
      {"/DCT", "null", "DCTDecode"},
      {"/CCF", "<< /Columns 100 /K -1 >>", "CCITTFaxDecode"},
      {"/_zelLZMA", "null", "LZMADecode"},
      {"/JBIG2Decode", "null", "JBIG2Decode"},
      {"/JBIG2Decode", "<< /JBIG2Globals 7 >>", "JBIG2Decode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.parms);
    ObjPtr name = Lex(c.name);
    ObjPtr parms = Lex(c.parms);
    // The one byte "x" is no real data for these codecs, and nothing is read from the chain:
    // building it must succeed without judging the input.
    Filters::Filter::Ptr f = StreamCreateDecodeFilter(name.get(), parms.get(), Source("x"), nullptr);
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->GetName(), c.outer);
  }
}

TEST(DecodeChain, DecodesThroughTheChain) {
  ObjPtr name = Lex("/ASCIIHexDecode");
  // Covers spaced and unspaced pairs and both letter cases: 48 65 6c 6C 6f gives H e l l o, and >
  // ends the data.
  Filters::Filter::Ptr f = StreamCreateDecodeFilter(name.get(), nullptr, Source("48 65 6c6C 6f>"), nullptr);
  EXPECT_EQ(ReadAll(*f), "Hello");
}

// Each case must throw while the chain is built, before any read. Filter names are case-sensitive,
// and a string object with the right spelling is still not a name.
TEST(DecodeChain, Refusals) {
  struct Case {
    const char* name;
    const char* parms;
    const char* message;
  } cases[] = {
      {"/flatedecode", "null", "Unknown filter"},
      {"(FlateDecode)", "null", "Unknown filter"},
      {"/CCITTFaxDecode", "<< /Columns -8 >>", "CCITTFaxDecode Columns is negative"},
      {"/Fl", "<< /Predictor 7 >>", "Unknown predictor function."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjPtr name = Lex(c.name);
    ObjPtr parms = Lex(c.parms);
    try {
      StreamCreateDecodeFilter(name.get(), parms.get(), Source("x"), nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), c.message);
    }
  }
}

TEST(DecodeChain, CryptWithoutHandlerPassesDataThrough) {
  ObjPtr name = Lex("/Crypt");
  // With no parameters and a null last argument, Crypt is accepted as a known name and leaves the
  // bytes unchanged.
  Filters::Filter::Ptr f = StreamCreateDecodeFilter(name.get(), nullptr, Source("plain"), nullptr);
  EXPECT_EQ(ReadAll(*f), "plain");
}

// A PNG file of 8-bit samples in `format`, written by libpng.
std::string MakePNG(UInt32 width, UInt32 height, UInt32 format, const std::vector<Byte>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call writes the file. A row
  // stride of 0 means tightly packed rows. The checks are EXPECT because ASSERT cannot be used in
  // a function that returns a value.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(DecodeChain, PNGFilesDecodeToTheirSamples) {
  struct Case {
    const char* label;
    UInt32 width, height, format;
    // Samples row by row, channels interleaved, also the exact output expected: 2 x 2 RGB is 12
    // bytes, with no row padding or PNG filter bytes.
    std::vector<Byte> pixels;
  } cases[] = {
      {"rgb", 2, 2, PNG_FORMAT_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"grey", 3, 1, PNG_FORMAT_GRAY, {0, 128, 255}},
      {"grey alpha", 1, 2, PNG_FORMAT_GA, {10, 20, 30, 40}},
      {"rgba", 1, 1, PNG_FORMAT_RGBA, {9, 8, 7, 6}},
  };
  ObjPtr name = Lex("/PNGCompress");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Named and declared before the filter, so the bytes outlive the filter reading them.
    const std::string file = MakePNG(c.width, c.height, c.format, c.pixels);
    Filters::Filter::Ptr f = StreamCreateDecodeFilter(
        name.get(), nullptr, std::make_unique<Filters::ExtBufInputFilter>(file.data(), file.size()), nullptr);
    const std::string got = ReadAll(*f);
    EXPECT_EQ(got, std::string(c.pixels.begin(), c.pixels.end()));
  }
  try {
    StreamCreateDecodeFilter(name.get(), nullptr, Source("no png here"), nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    // Only the start of the message is compared: rfind from position 0 gives 0 just when the text
    // begins with this prefix.
    EXPECT_EQ(std::string(e.GetMessage()).rfind("Cannot read PNG data: ", 0), 0u) << e.GetMessage();
  }
}

// Streams of a small document: 1 and 2 are JBIG2 images whose globals name
// each other, 3 an image whose globals stream is plain data, 4 a JPX image
// whose data is no JPEG 2000.
std::string JbigJpxDoc() {
  // Object 7 serves twice, as the plain globals of image 3 and as the ICC profile of image 4.
  testing_support::PdfBuilder b;
  b.Object(5, "<< /Type /Catalog /Pages 6 0 R >>");
  b.Object(6, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Stream(1, "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 2 0 R >> /Width 8 /Height 1", "ab");
  b.Stream(2, "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 1 0 R >> /Width 8 /Height 1", "cd");
  b.Stream(3, "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 7 0 R >> /Width -5 /Height 1e30", "ef");
  b.Stream(7, "", "gh");
  b.Stream(4, "/Filter /JPXDecode /ColorSpace [/ICCBased 7 0 R] /BitsPerComponent 4", "not a jpx");
  return b.FinishClassic("/Root 5 0 R");
}

TEST(DecodeChain, ImageDecodersOverDocumentStreams) {
  const std::string bytes = JbigJpxDoc();
  SDFDoc doc(bytes.data(), bytes.size());
  // Makes sure the file was read through its own cross-reference table, so the object numbers
  // below mean what the builder wrote.
  ASSERT_FALSE(doc.IsRepaired());
  // Globals that lead back to the image are refused instead of recursing.
  try {
    // Opening 1 needs its globals 2, whose own globals are 1 again. The exception must come from
    // opening the stream, without reading a byte.
    doc.GetObj(1)->GetDecodedStream();
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "JBIG2Globals streams refer to each other");
  }
  // Plain globals and out-of-range sizes build the decoder; the data is
  // judged when it is read.
  // The decoder sits below the limit that caps the stream's output.
  Filters::Filter::Ptr f = doc.GetObj(3)->GetDecodedStream();
  // ASSERT rather than EXPECT, since the lines below dereference the filter and the one attached
  // to it.
  ASSERT_TRUE(f);
  ASSERT_STREQ(f->GetName(), "LimitFilter");
  ASSERT_TRUE(f->GetAttachedFilter());
  EXPECT_STREQ(f->GetAttachedFilter()->GetName(), "JBIG2Decode");
  // A JPX decoder reads its data at once: bad data fails with the library's
  // exception, never a crash.
  EXPECT_THROW(doc.GetObj(4)->GetDecodedStream(), Common::Exception);
}

}  // namespace
}  // namespace SDF
}  // namespace zel
