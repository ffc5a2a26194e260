// The text writer's per-font record: its code table over one-byte and wider
// codes, and its life in the font tables.
#include <gtest/gtest.h>

#include <string>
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
  // One-byte codes, paged codes (the edges of a page and of the paged
  // range) and codes past the pages, which go into the hash map.
  const UInt32 codes[] = {0, 1, 255, 256, 511, 512, 0xFFFF, 0x10000, 0xFFFFFFFF};
  std::vector<CodeText*> entries;
  for (UInt32 code : codes) {
    EXPECT_EQ(r.Find(code), nullptr) << code;
    CodeMapping m;
    m.output_char = code;
    m.unit_count = 2;
    m.units[0] = static_cast<UInt16>(code);
    m.units[1] = 0x41;
    CodeText& t = r.Add(code, m, false, "x" + std::to_string(code));
    entries.push_back(&t);
  }
  // A code next to one met, in the same page, is still unknown.
  EXPECT_EQ(r.Find(257), nullptr);
  EXPECT_EQ(r.Find(2), nullptr);
  // Many more codes later, every entry still stands where it was, with its
  // own mapping and bytes.
  for (UInt32 code = 2; code < 255; ++code) r.Add(code, CodeMapping(), true, " ");
  for (UInt32 code = 0x20000; code < 0x21000; ++code) r.Add(code, CodeMapping(), false, "");
  for (UInt32 code = 0x1000; code < 0x1400; ++code) r.Add(code, CodeMapping(), false, "yz");
  for (std::size_t i = 0; i < std::size(codes); ++i) {
    SCOPED_TRACE(codes[i]);
    const CodeText* t = r.Find(codes[i]);
    EXPECT_EQ(t, entries[i]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(r.Mapping(*t).output_char, codes[i]);
    EXPECT_EQ(r.Mapping(*t).units[1], 0x41);
    EXPECT_EQ(t->unit, static_cast<UInt16>(codes[i]));
    EXPECT_EQ(std::string(r.Text(*t), t->xml_size), "x" + std::to_string(codes[i]));
    EXPECT_FALSE(t->blank);
  }
  ASSERT_NE(r.Find(100), nullptr);
  EXPECT_TRUE(r.Find(100)->blank);
  EXPECT_EQ(r.Find(0x1FFFF), nullptr);
  EXPECT_THROW(r.Add(255, CodeMapping(), false, ""), Common::Exception);
  EXPECT_THROW(r.Add(0x1001, CodeMapping(), false, ""), Common::Exception);
  EXPECT_THROW(r.Add(0x10000, CodeMapping(), false, ""), Common::Exception);
  r.ClearCodes();
  EXPECT_EQ(r.CodeCount(), 0u);
  EXPECT_EQ(r.Find(0), nullptr);
  EXPECT_EQ(r.Find(0x1000), nullptr);
  EXPECT_EQ(r.Find(0x10000), nullptr);
  // Codes come back with their new bytes only.
  CodeText& again = r.Add(0x1000, CodeMapping(), false, "new");
  EXPECT_EQ(std::string(r.Text(again), again.xml_size), "new");
  EXPECT_FALSE(again.recorded);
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
  t.TextRecord(font)->Add(65, CodeMapping(), false, "A").recorded = true;

  const UInt64 before_clear = t.Generation();
  t.Clear();
  EXPECT_NE(t.Generation(), before_clear);
  EXPECT_EQ(t.TextRecord(font), nullptr);
  t.RegisterFont(font, "", nullptr, false, true);
  EXPECT_EQ(t.TextRecord(font)->Find(65), nullptr);

  t.TextRecord(font)->Add(65, CodeMapping(), false, "A");
  t.RegisterFont(doc.Get(11), "", nullptr, false, true);  // another font changes nothing
  EXPECT_NE(t.TextRecord(font)->Find(65), nullptr);
  const UInt64 before_set = t.Generation();
  t.SetFont(font, std::make_unique<plomrik::XPSFont>("Helvetica", font, &t.HandleCache(), 0));
  EXPECT_NE(t.Generation(), before_set);
  EXPECT_EQ(t.TextRecord(font)->Find(65), nullptr);
}

// Codes added after a point are forgotten, on every kind of slot, and can be
// added again; those before keep their entries and bytes.
TEST(FontTextRecord, ForgetsTheCodesAddedAfterAPoint) {
  FontTextRecord r;
  r.Add(7, CodeMapping(), false, "seven");
  r.Add(300, CodeMapping(), false, "three hundred");
  const std::size_t point = r.CodeCount();
  for (UInt32 code : {8u, 301u, 0x20000u}) r.Add(code, CodeMapping(), false, "later" + std::to_string(code));
  r.ForgetCodesAfter(point);
  EXPECT_EQ(r.CodeCount(), point);
  for (UInt32 code : {8u, 301u, 0x20000u}) EXPECT_EQ(r.Find(code), nullptr) << code;
  ASSERT_NE(r.Find(300), nullptr);
  EXPECT_EQ(std::string(r.Text(*r.Find(300)), r.Find(300)->xml_size), "three hundred");
  CodeText& again = r.Add(301, CodeMapping(), false, "again");
  EXPECT_EQ(std::string(r.Text(again), again.xml_size), "again");
  EXPECT_EQ(std::string(r.Text(*r.Find(7)), r.Find(7)->xml_size), "seven");
}

// Taken back to a mark, the tables are as they were: a font registered
// since goes with its name and record, glyphs recorded since are no longer
// used (and their codes are recorded again when next written), and the
// next font takes the name the forgotten one had.
TEST(FontTextRecord, FontTablesTakenBackToAMark) {
  testing_support::CatalogDoc doc;
  doc.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  doc.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  doc.Object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
  doc.Open();
  SDF::Obj* kept = doc.Get(10);
  plomrik::FontTables t;
  t.RegisterFont(kept, "", nullptr, false, true);
  t.FindFont(kept)->MapCharCode(65, 1);
  t.TextRecord(kept)->Add(65, CodeMapping(), false, "A").recorded = true;
  t.RecordUsedGlyph(kept, 65, {65});

  const plomrik::FontTables::Mark mark = t.SetMark();
  t.FindFont(kept)->MapCharCode(66, 1);
  t.TextRecord(kept)->Add(66, CodeMapping(), false, "B");
  t.RecordUsedGlyph(kept, 66, {66});
  t.TextRecord(kept)->Find(66)->recorded = true;
  t.RecordUsedGlyph(kept, 65, {65});  // already there: nothing to take back
  t.RegisterFont(doc.Get(11), "", nullptr, false, true);
  t.RollBack(mark);

  EXPECT_EQ(t.Size(), 1u);
  EXPECT_FALSE(t.IsRegistered(doc.Get(11)));
  EXPECT_EQ(t.FindFont(kept)->GetCodesInOrder(), std::vector<UInt32>{65});
  EXPECT_EQ(t.TextRecord(kept)->Find(66), nullptr);
  ASSERT_NE(t.TextRecord(kept)->Find(65), nullptr);
  EXPECT_TRUE(t.TextRecord(kept)->Find(65)->recorded);
  EXPECT_EQ(t.UsedGlyphs(kept).size(), 1u);
  EXPECT_EQ(t.RegisterFont(doc.Get(12), "", nullptr, false, true), "fnt1");
  // Without a mark nothing is noted: a commit keeps what came after it.
  t.RecordUsedGlyph(kept, 67, {67});
  t.Commit();
  EXPECT_EQ(t.UsedGlyphs(kept).count(67), 1u);
}

}  // namespace
}  // namespace dravik
}  // namespace zel
