// The text writer's per-font record: its code table over one-byte and wider
// codes, and its life in the font tables.
#include <gtest/gtest.h>

#include <vector>

#include "Common/Exception.h"
#include "converter/FontResource.h"
#include "converter/FontTextRecord.h"
#include "support/CatalogDoc.h"

namespace zel {
namespace dravik {
namespace {

TEST(FontTextRecord, CodesOnBothSidesOfOneByteKeepTheirEntries) {
  FontTextRecord r;
  const UInt32 codes[] = {0, 1, 255, 256, 0xFFFF, 0x10000, 0xFFFFFFFF};
  std::vector<CodeText*> entries;
  for (UInt32 code : codes) {
    EXPECT_EQ(r.Find(code), nullptr) << code;
    CodeText& t = r.Add(code);
    t.output_char = code;
    entries.push_back(&t);
  }
  // Many more codes later, every entry still stands where it was.
  for (UInt32 code = 2; code < 255; ++code) r.Add(code);
  for (UInt32 code = 0x20000; code < 0x21000; ++code) r.Add(code);
  for (std::size_t i = 0; i < std::size(codes); ++i) {
    SCOPED_TRACE(codes[i]);
    EXPECT_EQ(r.Find(codes[i]), entries[i]);
    EXPECT_EQ(r.Find(codes[i])->output_char, codes[i]);
  }
  EXPECT_EQ(r.Find(0x1FFFF), nullptr);
  EXPECT_THROW(r.Add(255), Common::Exception);
  EXPECT_THROW(r.Add(0x10000), Common::Exception);
  r.ClearCodes();
  EXPECT_EQ(r.CodeCount(), 0u);
  EXPECT_EQ(r.Find(0), nullptr);
  EXPECT_EQ(r.Find(0x10000), nullptr);
}

// A font registered again after the tables were emptied, or given another
// XPSFont, starts with no codes: its codes are mapped and recorded afresh.
TEST(FontTextRecord, GoesWithTheFontTables) {
  testing_support::CatalogDoc doc;
  doc.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  doc.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  doc.Open();
  SDF::Obj* font = doc.Get(10);
  plomrik::FontTables t;
  EXPECT_EQ(t.TextRecord(font), nullptr);
  t.RegisterFont(font, "", nullptr, false, true);
  ASSERT_NE(t.TextRecord(font), nullptr);
  t.TextRecord(font)->Add(65).recorded = true;

  const UInt64 before_clear = t.Generation();
  t.Clear();
  EXPECT_NE(t.Generation(), before_clear);
  EXPECT_EQ(t.TextRecord(font), nullptr);
  t.RegisterFont(font, "", nullptr, false, true);
  EXPECT_EQ(t.TextRecord(font)->Find(65), nullptr);

  t.TextRecord(font)->Add(65);
  t.RegisterFont(doc.Get(11), "", nullptr, false, true);  // another font changes nothing
  EXPECT_NE(t.TextRecord(font)->Find(65), nullptr);
  const UInt64 before_set = t.Generation();
  t.SetFont(font, std::make_unique<plomrik::XPSFont>("Helvetica", font, &t.HandleCache(), 0));
  EXPECT_NE(t.Generation(), before_set);
  EXPECT_EQ(t.TextRecord(font)->Find(65), nullptr);
}

}  // namespace
}  // namespace dravik
}  // namespace zel
