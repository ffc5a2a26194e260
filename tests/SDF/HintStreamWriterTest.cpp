#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "SDF/HintStreamWriter.h"
#include "SDF/HintTableReader.h"
#include "support/TempDir.h"

namespace zel::SDF {
namespace {

HintTables ReadBack(const HintStreamData& d, UInt32 pages) {
  HintTableLayout layout;
  layout.shared_offset = d.shared_offset;
  layout.thumbnail_offset = d.thumbnail_offset;
  layout.outline_offset = d.outline_offset;
  layout.names_offset = d.names_offset;
  layout.page_count = pages;
  return HintTables::Read(d.bytes.data(), d.bytes.size(), layout);
}

// One page of four objects, no shared objects: the shared table header
// reads 1, 0, n, n, 0, the least length and its bits; the page's
// differences are 0, so its first two items take no bits.
TEST(HintStreamWriter, OnePageHeader) {
  HintStreamLayout l;
  l.first_page_location = 500;
  l.page_objects = {4};
  l.page_lengths = {900};
  l.page_shared_ids = {{0, 1, 2, 3}};
  l.first_page_groups = 4;
  l.group_lengths = {100, 200, 300, 300};
  const HintStreamData d = WriteHintTables(l);
  const HintTables t = ReadBack(d, 1);
  const SharedObjectHintHeader& s = t.GetSharedHeader();
  EXPECT_EQ(s.first_object, 1u);
  EXPECT_EQ(s.first_location, 0u);
  EXPECT_EQ(s.first_page_entries, 4u);
  EXPECT_EQ(s.total_entries, 4u);
  EXPECT_EQ(s.bits_group_objects, 0u);
  EXPECT_EQ(s.least_group_length, 100u);
  EXPECT_EQ(s.bits_group_length, 8u);  // 200 needs 8 bits
  const PageOffsetHintHeader& p = t.GetPageHeader();
  EXPECT_EQ(p.bits_objects, 0u);
  EXPECT_EQ(p.bits_length, 0u);
  EXPECT_EQ(p.least_objects, 4u);
  EXPECT_EQ(p.least_length, 900u);
  EXPECT_EQ(p.bits_shared_refs, 3u);  // 4 references
  EXPECT_EQ(p.bits_shared_id, 3u);    // 4 identifiers
  EXPECT_EQ(p.bits_numerator, 4u);
  EXPECT_EQ(p.denominator, 8u);
  EXPECT_EQ(t.GetPages()[0].shared_ids, (std::vector<UInt32>{0, 1, 2, 3}));
  // 13 header fields (5 of 32 bits, 8 of 16: 36 bytes); per-page items:
  // refs (3 bits) and ids (4 x 3 bits) and numerators (4 x 4 bits), each
  // item aligned.
  EXPECT_EQ(d.shared_offset, 36u + 1 + 2 + 2);
  EXPECT_FALSE(d.thumbnail_offset || d.outline_offset || d.names_offset);
}

// Three pages sharing a font, thumbnails on two pages, outlines and named
// destinations: every table reads back as written.
TEST(HintStreamWriter, ThreePagesRoundTrip) {
  HintStreamLayout l;
  l.first_page_location = 1200;
  l.page_objects = {6, 3, 9};
  l.page_lengths = {5000, 1200, 70000};
  l.page_shared_ids = {{0, 1, 2, 3, 4, 5}, {6}, {6, 2}};
  l.first_page_groups = 6;
  l.group_lengths = {80, 90, 4000, 60, 70, 75, 3000};
  l.first_shared_object = 17;
  l.first_shared_location = 90000;
  l.thumbnail_objects = {2, 0, 1};
  l.thumbnail_lengths = {700, 0, 500};
  l.first_thumbnail_object = 20;
  l.thumbnail_location = 95000;
  l.outlines = GenericHint{30, 99000, 4, 800};
  l.names = GenericHint{34, 99800, 2, 300};
  const HintStreamData d = WriteHintTables(l);
  ASSERT_TRUE(d.thumbnail_offset && d.outline_offset && d.names_offset);
  const HintTables t = ReadBack(d, 3);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.GetPages()[i].objects, l.page_objects[i]);
    EXPECT_EQ(t.GetPages()[i].length, l.page_lengths[i]);
    EXPECT_EQ(t.GetPages()[i].shared_ids, l.page_shared_ids[i]);
    EXPECT_EQ(t.GetPages()[i].content_length, 0u);
  }
  EXPECT_EQ(t.GetPageHeader().first_page_location, 1200u);
  ASSERT_EQ(t.GetSharedGroups().size(), l.group_lengths.size());
  for (std::size_t g = 0; g < l.group_lengths.size(); ++g) EXPECT_EQ(t.GetSharedGroups()[g].length, l.group_lengths[g]);
  EXPECT_EQ(t.GetSharedHeader().first_object, 17u);
  EXPECT_EQ(t.GetSharedHeader().first_location, 90000u);
  ASSERT_TRUE(t.GetThumbnailHeader());
  EXPECT_EQ(t.GetThumbnailHeader()->pages_with_thumbnail, 2u);
  EXPECT_EQ(t.GetThumbnailHeader()->first_object, 20u);
  ASSERT_EQ(t.GetThumbnails().size(), 2u);
  EXPECT_EQ(t.GetThumbnails()[0].run, 0u);
  EXPECT_EQ(t.GetThumbnails()[1].run, 1u);
  EXPECT_EQ(t.GetThumbnails()[0].objects, 2u);
  EXPECT_EQ(t.GetThumbnails()[1].length, 500u);
  ASSERT_TRUE(t.GetOutlines() && t.GetNames());
  EXPECT_EQ(t.GetOutlines()->first_object, 30u);
  EXPECT_EQ(t.GetOutlines()->length, 800u);
  EXPECT_EQ(t.GetNames()->location, 99800u);
}

// Values that do not fit their fields (a location past 4 GB, a page length
// difference past 32 bits) are refused instead of being cut.
TEST(HintStreamWriter, OversizedValuesThrow) {
  HintStreamLayout l;
  l.page_objects = {1, 1};
  l.page_lengths = {10, 10};
  l.page_shared_ids = {{0}, {}};
  l.first_page_groups = 1;
  l.group_lengths = {10};
  l.first_page_location = UInt64(1) << 32;
  EXPECT_THROW(WriteHintTables(l), Common::Exception);
  l.first_page_location = 0;
  l.page_lengths = {10, (UInt64(1) << 33) + 10};
  EXPECT_THROW(WriteHintTables(l), Common::Exception);
  l.page_lengths = {10, 40u << 20};  // 40 MB pages fit
  EXPECT_NO_THROW(WriteHintTables(l));
  l.page_shared_ids = {{0}, {1}};  // no such group
  EXPECT_THROW(WriteHintTables(l), Common::Exception);
}

// The test-side decoder (a small Python bit reader, independent of the
// library's reader) agrees on the three-page fixture.
TEST(HintStreamWriter, PythonDecoderAgrees) {
  const char* src = std::getenv("ZEL_TEST_DATA");
  if (!src || std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string script = std::string(src) + "/../support/hint_decode.py";
  HintStreamLayout l;
  l.first_page_location = 1200;
  l.page_objects = {6, 3, 9};
  l.page_lengths = {5000, 1200, 70000};
  l.page_shared_ids = {{0, 1, 2, 3, 4, 5}, {6}, {6, 2}};
  l.first_page_groups = 6;
  l.group_lengths = {80, 90, 4000, 60, 70, 75, 3000};
  l.first_shared_object = 17;
  l.first_shared_location = 90000;
  l.outlines = GenericHint{30, 99000, 4, 800};
  const HintStreamData d = WriteHintTables(l);
  testing_support::TempDir dir;
  const std::string bin = dir.File("hint.bin");
  std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(d.bytes.data()), d.bytes.size());
  const std::string cmd = "python3 '" + script + "' '" + bin + "' 3 " + std::to_string(d.shared_offset) + " " +
                          std::to_string(*d.outline_offset);
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(::pclose(p), 0) << out;
  EXPECT_EQ(out,
            "page objects 6 3 9\n"
            "page lengths 5000 1200 70000\n"
            "page shared 0,1,2,3,4,5 6 6,2\n"
            "shared header 17 90000 6 7 0 60 12\n"
            "group lengths 80 90 4000 60 70 75 3000\n"
            "outlines 30 99000 4 800\n");
}

}  // namespace
}  // namespace zel::SDF
