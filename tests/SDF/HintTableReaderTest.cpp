/*
 * Builds small linearization hint streams bit by bit, reads them back through HintTables::Read,
 * and checks the decoded fields and the file ranges placed from them. The hand-made stream also
 * serves the damage cases, which alter one part of its bytes or layout and expect an exception.
 * The last test takes real files instead: it has qpdf linearize corpus files, parses qpdf's text
 * report into a map, finds the hint stream through the linearization dictionary and compares both
 * readings. That test skips itself when the corpus or the qpdf command is absent.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/HintBitWriter.h"
#include "SDF/HintTableReader.h"
#include "SDF/PageNumberCache.h"
#include "SDF/SDFDocImpl.h"
#include "SaveTestUtil.h"
#include "support/ChunkFilters.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel::SDF {
namespace {

using Field = std::pair<UInt64, UInt32>;  // value, width; width 0 with value 1: align

constexpr Field kAlign{1, 0};

// Turns a field list into bytes, most useful for tables because the result ends on a byte
// boundary. Tables packed separately can therefore be joined, and the byte size of one is the
// offset of the next.
std::string Pack(const std::vector<Field>& fields) {
  testing_support::CollectSink sink(64);
  {
    // The writers live in an inner block, so they are flushed and gone before the sink's bytes are
    // returned.
    Filters::FilterWriter w(&sink);
    Filters::HintBitWriter bits(w);
    for (const auto& [value, width] : fields) {
      // Only width 0 with value 1 means align; a field of width 0 with value 0 still goes to
      // PutBits.
      if (width == 0 && value == 1)
        bits.Align();
      else
        bits.PutBits(value, width);
    }
    bits.Align();
    w.Flush();
  }
  return sink.m_data;
}

// Two pages: page 0 of 3 objects and 100 bytes at 500, page 1 of 5 objects
// and 60 bytes, referring to shared groups 1 and 2 (numerators 0). Three
// shared groups: group 0 in the first page (40 bytes), groups 1 and 2 of 20
// and 30 bytes at 2000. An outline table.
std::vector<Field> PageTable(UInt32 bits_objects = 2) {
  // The header takes 36 bytes and the five aligned groups 6 more, 42 in all. Per-page values are
  // stored as differences from the least value in the header: page 0 has 60 + 40 = 100 bytes, page
  // 1 has 3 + 2 = 5 objects. Page 0 counts no shared references, so both identifiers and both
  // numerators belong to page 1. Tests index into this list by position, so an inserted field
  // shifts what they change.
  return {{3, 32}, {500, 32}, {bits_objects, 16}, {60, 32}, {6, 16}, {0, 32}, {0, 16}, {0, 32}, {0, 16},
          {2, 16}, {2, 16}, {4, 16}, {8, 16},
          {0, 2}, {2, 2}, kAlign,                        // objects - 3
          {40, 6}, {0, 6}, kAlign,                       // length - 60
          {0, 2}, {2, 2}, kAlign,                        // shared references
          {1, 2}, {2, 2}, kAlign,                        // identifiers
          {0, 4}, {0, 4}, kAlign};                       // numerators
}

std::vector<Field> SharedTable() {
  // A 24-byte header and 3 bytes of entries. The lengths are 20 + 20 = 40, 20 + 0 = 20 and 20 + 10
  // = 30. The width for object counts is 0, so no such bits follow, and each group then reads as
  // holding one object.
  return {{40, 32}, {2000, 32}, {1, 32}, {3, 32}, {0, 16}, {20, 32}, {5, 16},
          {20, 5}, {0, 5}, {10, 5}, kAlign,  // length - 20
          {0, 1}, {0, 1}, {0, 1}, kAlign};   // no signatures
}

// First object 70, position 1900, 4 objects, 100 bytes in total.
std::vector<Field> GenericTable() { return {{70, 32}, {1900, 32}, {4, 32}, {100, 32}}; }

// The offsets in layout count bytes within data, so a change to the size of one table must be
// matched by new offsets.
struct Stream {
  std::string data;
  HintTableLayout layout;
};

Stream MakeStream() {
  Stream s;
  s.data = Pack(PageTable());
  // Each offset is the size of data before its table is appended, so these steps must keep their
  // order: the shared table lands at 42, the outline table at 69, and the whole stream has 85
  // bytes.
  s.layout.shared_offset = s.data.size();
  s.data += Pack(SharedTable());
  s.layout.outline_offset = s.data.size();
  s.data += Pack(GenericTable());
  s.layout.page_count = 2;
  s.layout.hint_offset = 550;  // inside the first page
  s.layout.hint_length = 50;
  s.layout.file_length = 4000;
  return s;
}

HintTables ReadStream(const Stream& s) {
  return HintTables::Read(reinterpret_cast<const Byte*>(s.data.data()), s.data.size(), s.layout);
}

TEST(HintTableReader, ReadsEveryFieldAndPlacesRanges) {
  const Stream s = MakeStream();
  const HintTables t = ReadStream(s);
  ASSERT_EQ(t.GetPages().size(), 2u);
  EXPECT_EQ(t.GetPageHeader().denominator, 8u);
  EXPECT_EQ(t.GetPages()[0].objects, 3u);
  EXPECT_EQ(t.GetPages()[1].objects, 5u);
  EXPECT_EQ(t.GetPages()[0].length, 100u);
  EXPECT_EQ(t.GetPages()[1].length, 60u);
  EXPECT_TRUE(t.GetPages()[0].shared_ids.empty());
  EXPECT_EQ(t.GetPages()[1].shared_ids, (std::vector<UInt32>{1, 2}));
  ASSERT_EQ(t.GetSharedGroups().size(), 3u);
  EXPECT_EQ(t.GetSharedGroups()[0].length, 40u);
  EXPECT_EQ(t.GetSharedGroups()[2].length, 30u);
  EXPECT_EQ(t.GetSharedGroups()[2].objects, 1u);
  // Page 0 holds the hint stream; page 1 starts behind it.
  EXPECT_EQ(t.GetPageRange(0), (FileRange{500, 100}));
  EXPECT_EQ(t.GetPageRange(1), (FileRange{650, 60}));
  // Group 1 is the first one outside the first page, so it starts at the stored 2000, moved by the
  // 50 bytes of the hint stream in front of it; group 2 follows after 20 more bytes. The outline's
  // 1900 becomes 1950 in the same way.
  EXPECT_EQ(t.GetSharedRanges(1), (std::vector<FileRange>{{2050, 20}, {2070, 30}}));
  EXPECT_EQ(t.GetOutlineRange(), (FileRange{1950, 100}));
  EXPECT_EQ(t.GetNamesRange(), (FileRange{}));
  EXPECT_THROW(t.GetPageRange(2), Common::Exception);
}

// Damaged tables fail with a clear error, never with a wrong range or an
// allocation the data cannot back.
TEST(HintTableReader, DamagedTablesAreRefused) {
  // Each case damages a fresh stream, and its message needs only to be a part of the exception's
  // text.
  struct Case {
    const char* name;
    std::function<void(Stream&)> damage;
    const char* message;
  } cases[] = {
      {"cut short", [](Stream& s) { s.data.resize(10); }, "ends early"},
      {"shared table past the end", [](Stream& s) { s.layout.shared_offset = s.data.size() + 1; }, "past the end of the hint stream"},
      {"field width of 40", [](Stream& s) {
         // Only the width in the header changes, not the number of bytes packed, so the shared and
         // outline tables kept by substr stay at their offsets.
         s.data = Pack(PageTable(40)) + s.data.substr(Pack(PageTable()).size());
       }, "field width of 40"},
      {"no pages", [](Stream& s) { s.layout.page_count = 0; }, "of 0 pages"},
      {"a million pages of zero-width fields", [](Stream& s) { s.layout.page_count = 1u << 30; }, "pages"},
      {"page past the end of the file", [](Stream& s) { s.layout.file_length = 600; }, "past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s = MakeStream();
    c.damage(s);
    std::string message;
    try {
      const HintTables t = ReadStream(s);
      // Asks for every range as well, so that a fault is caught whether it shows while reading or
      // only when a page is placed. With a file length of 600, page 1 would end at 650 + 60 = 710.
      for (UInt32 i = 0; i < t.GetPages().size(); ++i) t.GetPageRange(i);
    } catch (const Common::Exception& e) {
      message = e.GetMessage();
    }
    // If nothing was thrown, message is still empty and the search fails, so a damaged table that
    // reads without complaint fails the case.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  // A shared group number beyond the table.
  Stream s = MakeStream();
  std::vector<Field> page = PageTable();
  // Valid group numbers are 0 to 2, and 3 is the first one outside while still fitting the 2-bit
  // field.
  page[23] = {3, 2};  // page 1's second identifier
  s.data = Pack(page) + s.data.substr(Pack(PageTable()).size());
  EXPECT_THROW(ReadStream(s), Common::Exception);
  // A declared group count far beyond the data.
  std::vector<Field> shared = SharedTable();
  shared[3] = {0xFFFFFFFFu, 32};
  Stream big = MakeStream();
  big.data = big.data.substr(0, big.layout.shared_offset) + Pack(shared);
  // The outline table was cut off along with the old shared table, so its offset must go too;
  // otherwise the read could fail for that reason instead of the group count.
  big.layout.outline_offset.reset();
  EXPECT_THROW(ReadStream(big), Common::Exception);
}

// ---- qpdf as the oracle over linearized copies of corpus files ----

using testing_support::CorpusDir;

// Runs a shell command and collects its standard output, dropping standard error. Gives the exit
// status, or -1 when the command could not be started or did not exit normally.
int RunCommand(const std::string& cmd, std::string& output) {
  output.clear();
  FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The values qpdf's report gives, by table and key ("page.3.nobjects").
std::map<std::string, UInt64> ParseReport(const std::string& report) {
  std::map<std::string, UInt64> out;
  std::istringstream in(report);
  std::string line, table, entry;
  while (std::getline(in, line)) {
    // The table headings must be tested before the "Page " prefix, since "Page Offsets Hint Table"
    // starts with it too and would otherwise be taken for a page entry.
    if (line.find("Page Offsets Hint Table") != std::string::npos) table = "page";
    else if (line.find("Shared Objects Hint Table") != std::string::npos) table = "shared";
    else if (line.find("Outlines Hint Table") != std::string::npos) table = "outlines";
    else if (line.rfind("Page ", 0) == 0 || line.rfind("Shared Object ", 0) == 0) {
      // The search starts one character before the final colon: "Page 3:" gives "3:", and pop_back
      // leaves "3".
      entry = line.substr(line.find_last_of(' ', line.size() - 2) + 1);
      entry.pop_back();
      continue;
    }
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    key.erase(0, key.find_first_not_of(' '));
    const bool indented = line.rfind("  ", 0) == 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(line.c_str() + colon + 2, &end, 10);
    // A value that does not begin with a number is left out of the map.
    if (end == line.c_str() + colon + 2) continue;
    // Indented lines belong to the latest entry, so "  identifier 0: 5" under "Page 1:" is stored
    // as "page.1.identifier 0". Values before the first table heading go under "lin".
    out[(table.empty() ? "lin" : table) + "." + (indented ? entry + "." : "") + key] = v;
  }
  return out;
}

TEST(HintTableReader, AgreesWithQpdfOnLinearizedCorpusFiles) {
  const std::string dir = CorpusDir();
  std::string probe;
  if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
  if (RunCommand("qpdf --version", probe) != 0) GTEST_SKIP() << "no qpdf";
  std::ifstream manifest(dir + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  testing_support::TempDir tmp;
  int checked = 0;
  // The limit counts files really compared, not manifest lines; the header line has already been
  // read.
  while (std::getline(manifest, line) && checked < 40) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 6 || cols[5] != "no" || cols[3] == "broken" || std::atoi(cols[3].c_str()) > 60) continue;
    const std::string lin = tmp.File("lin.pdf");
    // Without this, a failed qpdf run would leave the previous file's copy in place to be compared
    // under the wrong name.
    std::filesystem::remove(lin);
    // qpdf exits with 3 when it succeeded with warnings, so such copies are used. A result of -1
    // also passes this test, and then the check that the file exists decides.
    if (RunCommand("qpdf --linearize '" + dir + "/" + cols[0] + "' '" + lin + "'", probe) > 3 ||
        !std::filesystem::exists(lin))
      continue;
    std::string report;
    RunCommand("qpdf --show-linearization '" + lin + "'", report);
    const auto q = ParseReport(report);
    if (!q.count("page.first_page_offset")) continue;
    SCOPED_TRACE(cols[0]);
    const std::string bytes = testing_support::TempDir::Read(lin);
    SDFDoc doc(bytes.data(), bytes.size());
    // The linearization dictionary and the hint stream it points at.
    Obj* lindict = nullptr;
    // Starts at 1 because object 0 heads the free list.
    for (UInt32 i = 1; i < doc.XRefSize() && !lindict; ++i) {
      Indirect* e = doc.FindEntry(i);
      if (e && e->GetEntryKind() == Indirect::e_in_use && e->GetRefObj()->IsDict() && e->GetRefObj()->FindObj("Linearized"))
        lindict = e->GetRefObj();
    }
    ASSERT_NE(lindict, nullptr);
    Obj* h = lindict->FindObj("H");
    const UInt64 h_offset = static_cast<UInt64>(h->GetAt(0)->GetNumber());
    Obj* hint = nullptr;
    for (UInt32 i = 1; i < doc.XRefSize() && !hint; ++i) {
      Indirect* e = doc.FindEntry(i);
      // H gives the hint stream's place as a file offset rather than a reference, so the object is
      // found by matching the offset of its entry.
      if (e && e->GetEntryKind() == Indirect::e_in_use && e->GetOffset() == h_offset) hint = e->GetRefObj();
    }
    ASSERT_NE(hint, nullptr);
    const std::string data = StreamBytes(hint, true);
    HintTableLayout layout;
    layout.shared_offset = static_cast<UInt64>(hint->FindObj("S")->GetNumber());
    // O is present only when the file has an outline table; otherwise the offset stays unset and
    // the outline checks below are passed over.
    if (Obj* o = hint->FindObj("O")) layout.outline_offset = static_cast<UInt64>(o->GetNumber());
    layout.page_count = static_cast<UInt32>(lindict->FindObj("N")->GetNumber());
    layout.hint_offset = h_offset;
    layout.hint_length = static_cast<UInt64>(h->GetAt(1)->GetNumber());
    layout.file_length = bytes.size();
    std::vector<Indirect*> pages;
    {
      // Collects the page objects in document order, so that index p matches page p of the hint
      // table.
      PageTreeWalker walker(doc.GetImpl(), doc.GetRoot()->FindObj("Pages"));
      while (Obj* page = walker.Next()) pages.push_back(static_cast<Indirect*>(page));
    }
    const HintTables t = HintTables::Read(reinterpret_cast<const Byte*>(data.data()), data.size(), layout);
    EXPECT_EQ(t.GetPageHeader().least_objects, q.at("page.min_nobjects"));
    // qpdf reports offsets with the hint stream counted in.
    EXPECT_EQ(t.GetPageRange(0).start, q.at("page.first_page_offset"));
    EXPECT_EQ(t.GetPageHeader().bits_shared_id, q.at("page.nbits_shared_identifier"));
    EXPECT_EQ(t.GetSharedHeader().first_object, q.at("shared.first_shared_obj"));
    EXPECT_EQ(t.GetSharedHeader().total_entries, q.at("shared.nshared_total"));
    for (UInt32 p = 0; p < t.GetPages().size(); ++p) {
      const std::string k = "page." + std::to_string(p) + ".";
      const PageHint& ph = t.GetPages()[p];
      EXPECT_EQ(ph.objects, q.at(k + "nobjects")) << p;
      EXPECT_EQ(ph.length, q.at(k + "length")) << p;
      EXPECT_EQ(ph.shared_ids.size(), q.at(k + "nshared_objects")) << p;
      for (std::size_t r = 0; r < ph.shared_ids.size(); ++r)
        EXPECT_EQ(ph.shared_ids[r], q.at(k + "identifier " + std::to_string(r))) << p;
      // Each page's range starts at its page object.
      const FileRange r = t.GetPageRange(p);
      ASSERT_LT(p, pages.size());
      // A page stored inside an object stream has no file offset of its own to compare.
      if (pages[p]->GetEntryKind() == Indirect::e_in_use) {
        EXPECT_EQ(r.start, pages[p]->GetOffset()) << p;
      }
      EXPECT_LE(r.start + r.length, bytes.size());
    }
    for (UInt32 g = 0; g < t.GetSharedGroups().size(); ++g)
      EXPECT_EQ(t.GetSharedGroups()[g].length, q.at("shared." + std::to_string(g) + ".group length")) << g;
    if (t.GetOutlines()) {
      EXPECT_EQ(t.GetOutlines()->first_object, q.at("outlines.first_object"));
      EXPECT_EQ(t.GetOutlines()->objects, q.at("outlines.nobjects"));
      EXPECT_EQ(t.GetOutlineRange().start, q.at("outlines.first_object_offset"));
      EXPECT_EQ(t.GetOutlines()->length, q.at("outlines.group_length"));
    }
    ++checked;
  }
  std::cout << "[hint-tables] compared " << checked << " linearized files with qpdf's report\n";
  // Files that do not qualify are passed over silently, so at least six must have been compared
  // for the test to pass.
  EXPECT_GT(checked, 5);
}

}  // namespace
}  // namespace zel::SDF
