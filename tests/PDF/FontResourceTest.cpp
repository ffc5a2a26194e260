// The font section of the built-in resource document: the fourteen standard
// fonts with their widths, descriptors and Type 1 programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/GlobalMutex.h"
#include "Filters/FilterReader.h"
#include "PDF/MorlexResources.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace {

std::vector<Byte> ReadAll(Filters::Filter::Ptr filter) {
  Filters::FilterReader reader(filter.get());
  std::vector<Byte> out;
  for (int c = reader.Get(); c >= 0; c = reader.Get()) out.push_back(static_cast<Byte>(c));
  return out;
}

TEST(FontResourceTest, StandardFontsCarryWidthsDescriptorsAndPrograms) {
  Common::GlobalLock lock;
  ASSERT_TRUE(OpenResourceDocument());
  SDF::Obj* fonts = GetResourceDictionary("F");
  const char* names[] = {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
                         "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                         "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
                         "Symbol", "ZapfDingbats"};
  EXPECT_EQ(fonts->Size(), 14u);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    SDF::Obj* font = fonts->Get(name)->second;
    EXPECT_STREQ(font->Get("BaseFont")->second->GetName(), name);
    EXPECT_STREQ(font->Get("Subtype")->second->GetName(), "Type1");
    EXPECT_EQ(font->FindObj("Encoding"), nullptr);
    SDF::Obj* widths = font->Get("Widths")->second;
    ASSERT_EQ(widths->Size(), 256u);
    if (std::string(name).rfind("Courier", 0) == 0) {
      for (UInt32 i = 0; i < 256; ++i) EXPECT_EQ(widths->GetAt(i)->GetNumber(), 600);
    }
    SDF::Obj* desc = font->Get("FontDescriptor")->second;
    EXPECT_STREQ(desc->Get("FontName")->second->GetName(), name);
    EXPECT_EQ(desc->Get("MaxWidth")->second->GetNumber(), 255);
    SDF::Obj* file = desc->Get("FontFile")->second;
    // The programs hardly pack, so the resource stores them unfiltered; the
    // first embedding of a font swaps in a compressed copy that later
    // embeddings import as it is.
    if (SDF::Obj* filter = file->FindObj("Filter")) EXPECT_STREQ(filter->GetName(), "FlateDecode");
    const double length1 = file->Get("Length1")->second->GetNumber();
    const double length2 = file->Get("Length2")->second->GetNumber();
    EXPECT_EQ(file->Get("Length3")->second->GetNumber(), 0);
    const std::vector<Byte> program = ReadAll(file->GetDecodedStream());
    // A segmented program: clear text first, then the encrypted part.
    ASSERT_GT(program.size(), 6u + length1 + length2);
    EXPECT_EQ(program[0], 0x80);
    EXPECT_EQ(program[1], 0x01);
    EXPECT_EQ(std::string(program.begin() + 6, program.begin() + 8), "%!");
  }
}

TEST(FontResourceTest, CompiledScriptIsReadable) {
  Filters::Filter::Ptr script = GetCompiledScript();
  ASSERT_TRUE(script);
  EXPECT_FALSE(ReadAll(std::move(script)).empty());
}

}  // namespace
}  // namespace PDF
}  // namespace zel
