#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/Objects.h"
#include "SDF/DecodeChain.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"

namespace zel {
namespace SDF {
namespace {

// One object lexed from text, owned by the caller.
ObjPtr Lex(const std::string& text) {
  Filters::ExtBufInputFilter f(text.data(), text.size());
  Parser p(nullptr, &f);
  p.GetObj();
  return ObjPtr(p.GetOperandStack().PopObj());
}

// Over a text literal, which outlives the filter.
Filters::Filter::Ptr Source(const char* bytes) {
  return std::make_unique<Filters::ExtBufInputFilter>(bytes, std::strlen(bytes));
}

std::string ReadAll(Filters::Filter& f) {
  Filters::FilterReader r(&f);
  std::string out;
  for (int c = r.Get(); c >= 0; c = r.Get()) out.push_back(static_cast<char>(c));
  return out;
}

TEST(DecodeChain, NamesAndAbbreviationsBuildTheirDecoders) {
  struct Case {
    const char* name;
    const char* parms;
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.parms);
    ObjPtr name = Lex(c.name);
    ObjPtr parms = Lex(c.parms);
    Filters::Filter::Ptr f = StreamCreateDecodeFilter(name.get(), parms.get(), Source("x"), nullptr);
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->GetName(), c.outer);
  }
}

TEST(DecodeChain, DecodesThroughTheChain) {
  ObjPtr name = Lex("/ASCIIHexDecode");
  Filters::Filter::Ptr f = StreamCreateDecodeFilter(name.get(), nullptr, Source("48 65 6c6C 6f>"), nullptr);
  EXPECT_EQ(ReadAll(*f), "Hello");
}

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
  Filters::Filter::Ptr f = StreamCreateDecodeFilter(name.get(), nullptr, Source("plain"), nullptr);
  EXPECT_EQ(ReadAll(*f), "plain");
}

}  // namespace
}  // namespace SDF
}  // namespace zel
