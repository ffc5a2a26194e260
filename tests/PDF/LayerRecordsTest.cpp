// Records other layers keep through the document layer: marked-content
// identifiers, the glyph-record cache and the font preparation record.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "PDF/Font/FontPrepWork.h"
#include "PDF/GlyphRecordCache.h"
#include "PDF/MarkedContentIds.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

// Each MakeMCIDProperties call does two things: it appends the id to the list and returns a
// dictionary whose single entry, MCID, holds it. The ids are unsorted on purpose, since the list
// must keep the order of the calls.
TEST(MarkedContentIds, PropertiesCarryTheIdAndTheListGrowsPastItsInlineSlots) {
  MCIDList ids;
  std::vector<SDF::ObjPtr> props;
  for (Int32 id : {7, 0, 3, 12, 5}) props.push_back(MakeMCIDProperties(ids, id));
  ASSERT_EQ(ids.Size(), 5u);
  EXPECT_TRUE(ids.UsesHeap());
  const Int32 expected[] = {7, 0, 3, 12, 5};
  for (UInt32 i = 0; i < 5; ++i) {
    EXPECT_EQ(ids.Data()[i], expected[i]);
    ASSERT_TRUE(props[i]->IsDict());
    EXPECT_EQ(props[i]->Size(), 1u);
    EXPECT_EQ(props[i]->FindObj("MCID")->GetNumber(), expected[i]);
  }
}

TEST(GlyphRecordCache, PrimaryFirstThenSubstitute) {
  GlyphRecordCache cache;
  // Only the addresses of these ints matter: they stand in for font resources as cache keys.
  int font_a = 0, font_b = 0;
  cache.StorePrimary(&font_a, 65, {500, 0, 0, 0, 480, 700}, 1.5);
  // Code 65 is stored under both fonts with different widths, so a lookup shows which map
  // answered; 66 exists only as a substitute.
  cache.StoreSecondary(&font_b, 65, {600, 0, 0, 0, 580, 710}, 2.5);
  cache.StoreSecondary(&font_b, 66, {610, 0, 0, 0, 590, 720}, 3.5);

  struct Case {
    const char* name;
    const void* primary;
    const void* secondary;
    UInt32 code;
    bool found, from_primary;
    double advance, value;
  };
  // The last case swaps the two pointers. Both fonts hold code 65, yet nothing is found, because
  // primary and substitute records live in separate maps. A miss must also read as zeros.
  const Case cases[] = {
      {"primary answers first", &font_a, &font_b, 65, true, true, 500, 1.5},
      {"substitute when the primary lacks the code", &font_a, &font_b, 66, true, false, 610, 3.5},
      {"no primary resource", nullptr, &font_b, 65, true, false, 600, 2.5},
      {"neither map", &font_b, &font_a, 65, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphRecordHit hit = cache.Lookup(c.primary, c.secondary, c.code);
    EXPECT_EQ(hit.found, c.found);
    EXPECT_EQ(hit.primary, c.from_primary);
    EXPECT_EQ(hit.record.advance_x, c.advance);
    EXPECT_EQ(hit.value, c.value);
  }

  // Stores and lookups from two threads at once stay consistent.
  std::thread writer([&] {
    for (UInt32 code = 1000; code < 3000; ++code) cache.StorePrimary(&font_a, code, {double(code)}, 0);
  });
  for (UInt32 code = 1000; code < 3000; ++code) {
    GlyphRecordHit hit = cache.Lookup(&font_a, nullptr, code);
    // A miss is fine here, as the writer may not have reached this code yet; a hit must carry the
    // advance stored for that very code.
    if (hit.found) {
      EXPECT_EQ(hit.record.advance_x, double(code));
    }
  }
  writer.join();
  EXPECT_TRUE(cache.Lookup(&font_a, nullptr, 2999).found);
  cache.Clear();
  // Passing both fonts proves that both maps were emptied; a surviving substitute record for 65
  // would answer.
  EXPECT_FALSE(cache.Lookup(&font_a, &font_b, 65).found);
}

TEST(FontPrepWork, StartsFromTheDocumentedState) {
  FontPrepWork work;
  EXPECT_EQ(work.font, nullptr);
  EXPECT_EQ(work.scale, 1.0);
  // The box starts inverted, low corner above high, so a minimum and maximum taken with a first
  // coordinate of 10 give 10 on both sides.
  EXPECT_EQ(work.x1, 99999999);
  EXPECT_EQ(work.y1, 99999999);
  EXPECT_EQ(work.x2, -99999999);
  EXPECT_EQ(work.y2, -99999999);
  EXPECT_EQ(work.first_offset, 0u);
  EXPECT_EQ(work.second_offset, 0u);
  EXPECT_EQ(work.kind, 4);
  EXPECT_TRUE(work.code_map.empty());
  EXPECT_TRUE(work.names.empty());
  EXPECT_TRUE(work.glyphs.empty());
  EXPECT_EQ(work.program.Count(), 0u);
  EXPECT_EQ(work.tables.Count(), 0u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
