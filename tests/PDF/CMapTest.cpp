// CMaps: the identity CMaps, embedded CMap programs (sections, ranges, the
// writing mode, used CMaps, broken programs) and the predefined CMaps of the
// built-in resource document.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "PDF/Font/CMap.h"
#include "PDF/Font/CMapIdentity.h"
#include "PDF/Font/CMapStm.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"
#include "support/TestData.h"

namespace zel {
namespace PDF {
namespace Fnt {
namespace {

// A document whose object 2 is a CMap stream holding `program`; `dict`
// adds entries to its dictionary, `extra` adds objects from number 3.
struct CMapDoc {
  RefCountedPtr<SDF::SDFDoc> doc;
  SDF::Obj* stream = nullptr;
};

CMapDoc MakeCMapDoc(const std::string& program, const std::string& dict = "",
                    const std::vector<std::string>& extra = {}, Int32 conformance = 0) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  b.Stream(2, dict, program);
  for (size_t i = 0; i < extra.size(); ++i) b.Object(static_cast<int>(3 + i), extra[i]);
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  CMapDoc out;
  out.doc = RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false, conformance));
  out.stream = out.doc->GetObj(2);
  return out;
}

std::string StreamObject(const std::string& dict, const std::string& data) {
  return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
}

struct ReadResult {
  Int32 used;
  UInt32 code;
  Int32 cid;
};

ReadResult Read(const CMap& cmap, const std::vector<Byte>& bytes, Int32 length = -1) {
  ReadResult r{0, 0xFFFFFFFFu, -5};
  r.used = cmap.ReadCharCode(bytes.data(), length < 0 ? static_cast<Int32>(bytes.size()) : length, r.code,
                             r.cid);
  return r;
}

std::u16string UnicodeOf(const CMap& cmap, UInt32 code, Int32 capacity = 8, bool* found = nullptr) {
  std::vector<char16_t> units(capacity > 0 ? capacity : 1, 0);
  Int32 count = 0;
  const bool ok = cmap.MapToUnicode(code, units.data(), capacity, count);
  if (found) *found = ok;
  return std::u16string(units.data(), std::min(count, capacity));
}

TEST(CMapIdentityTest, ReadsTwoByteCodesAndJoinsSurrogatePairs) {
  const CMapIdentity h(true);
  struct Case {
    std::vector<Byte> bytes;
    Int32 used;
    UInt32 code;
  } cases[] = {
      {{0x01, 0x23}, 2, 0x0123},
      {{0x41}, 1, 0x41},                      // odd last byte
      {{0xD8, 0x3D, 0xDE, 0x00}, 4, 0x1F600},  // a surrogate pair
      {{0xD8, 0x3D, 0x00, 0x41}, 2, 0xD83D},  // unpaired high surrogate
      {{0xD8, 0x3D, 0xDE}, 2, 0xD83D},        // pair cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const ReadResult r = Read(h, c.bytes);
    EXPECT_EQ(r.used, c.used);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.cid, static_cast<Int32>(c.code));
  }
  EXPECT_EQ(Read(h, {0x00, 0x41}, 0).used, 0);
}

TEST(CMapIdentityTest, NamesModesAndUnicode) {
  const CMapIdentity h(true), v(false);
  EXPECT_STREQ(h.GetName(), "Identity-H");
  EXPECT_STREQ(v.GetName(), "Identity-V");
  EXPECT_TRUE(h.IsHorizontal());
  EXPECT_FALSE(v.IsHorizontal());
  EXPECT_FALSE(h.IsSingleByte());
  EXPECT_EQ(h.MapToCID(0x1234), 0x1234);
  EXPECT_EQ(UnicodeOf(h, 0x41), u"A");
  EXPECT_EQ(UnicodeOf(h, 0x1F600), u"\U0001F600");
  EXPECT_EQ(UnicodeOf(h, 0x1F600, 1), u"\xF600");  // no room for the pair
  EXPECT_EQ(UnicodeOf(h, 0xD83D), std::u16string({char16_t(0xD836), char16_t(0xDC3D)}));

  auto from_name = CMap::Create("Identity-V");
  ASSERT_TRUE(from_name);
  EXPECT_FALSE(from_name->IsHorizontal());
  EXPECT_EQ(from_name->GetStream(), nullptr);
}

const char* kMixedProgram =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Test-Mixed def /CMapType 2 def\n"
    "1 begincodespacerange <00> <FF> endcodespacerange\n"
    "3 beginbfchar <41> <0061> <41> <0062> <81> <00410042> endbfchar\n"
    "1 beginbfchar <8140> <3000> endbfchar\n"
    "2 beginbfrange <0100> <0105> <0030> <0200> <0202> [<0078> <0079>] endbfrange\n"
    "1 beginbfrange <0300> <02FF> <0041> endbfrange\n"
    "1 beginbfrange <0400> <0400> <0051> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

TEST(CMapStmTest, SectionsOfAnEmbeddedProgram) {
  CMapDoc d = MakeCMapDoc(kMixedProgram);
  CMapStm cmap(d.stream);
  EXPECT_STREQ(cmap.GetName(), "Test-Mixed");
  EXPECT_EQ(cmap.GetStream(), d.stream);
  EXPECT_FALSE(cmap.IsSingleByte());
  EXPECT_TRUE(cmap.IsHorizontal());

  struct Case {
    UInt32 code;
    std::u16string text;
    bool found;
  } cases[] = {
      {0x41, u"a", true},          // the first of two bfchar entries stays
      {0x81, u"AB", true},
      {0x8140, u"\x3000", true},
      {0x0100, u"0", true},
      {0x0103, u"3", true},
      {0x0105, u"5", true},
      {0x0106, u"\xFFFD", false},  // past the range
      {0x0200, u"x", true},
      {0x0201, u"y", true},
      {0x0202, u"\xFFFD", false},  // the array ran out first
      {0x0300, u"\xFFFD", false},  // high below low: nothing stored
      {0x0400, u"Q", true},        // high equal to low: a single code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    bool found = false;
    EXPECT_EQ(UnicodeOf(cmap, c.code, 8, &found), c.text);
    EXPECT_EQ(found, c.found);
  }
}

TEST(CMapStmTest, ReadingCodesFromBytes) {
  CMapDoc d = MakeCMapDoc(kMixedProgram);
  CMapStm cmap(d.stream);
  struct Case {
    std::vector<Byte> bytes;
    Int32 used;
    UInt32 code;
    Int32 cid;
  } cases[] = {
      {{0x41, 0x42}, 1, 0x41, 0x61},
      {{0x81, 0x40}, 1, 0x81, 0x41},  // the one-byte code wins over <8140>
      {{0x01, 0x03}, 2, 0x0103, 0x33},
      {{0x07, 0x07}, 1, 0, 0},        // no code starts with 07: one byte skipped
      {{0x01}, 2, 0x0100, 0x30},      // missing bytes count as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const ReadResult r = Read(cmap, c.bytes);
    EXPECT_EQ(r.used, c.used);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.cid, c.cid);
  }
}

TEST(CMapStmTest, UnicodeBeyondTheCapacity) {
  CMapDoc d = MakeCMapDoc("1 beginbfchar <01> <004100420043> endbfchar");
  CMapStm cmap(d.stream);
  Unicode units[2] = {0, 0x7777};
  Int32 count = 0;
  EXPECT_TRUE(cmap.MapToUnicode(1, units, 1, count));
  EXPECT_EQ(count, 3);  // the full length; one unit written
  EXPECT_EQ(units[0], u'A');
  EXPECT_EQ(units[1], 0x7777);
  count = -1;
  EXPECT_FALSE(cmap.MapToUnicode(1, units, 0, count));
  EXPECT_EQ(count, -1);
}

TEST(CMapStmTest, OverlappingCidRanges) {
  struct Case {
    const char* program;
    std::vector<std::pair<UInt32, Int32>> cids;
  } cases[] = {
      // One linear mapping continued: a single range 10..30 from CID 100.
      {"2 begincidrange <0A> <14> 100 <0F> <1E> 105 endcidrange",
       {{10, 100}, {15, 105}, {20, 110}, {25, 115}, {30, 120}, {31, 0}}},
      // A different mapping: the first range keeps 15..20, the rest from 506.
      {"2 begincidrange <0A> <14> 100 <0F> <1E> 500 endcidrange",
       {{15, 105}, {20, 110}, {21, 506}, {30, 515}}},
      // Pending ranges are shared by both sections of a code length.
      {"1 begincidrange <0A> <14> 100 endcidrange 1 begincidrange <0F> <1E> 105 endcidrange",
       {{12, 102}, {30, 120}}},
      {"1 begincidchar <0203> 7 endcidchar 1 begincidchar <0203> 8 endcidchar", {{0x0203, 7}}},
      // A CID beyond 32 bits saturates; one that is no number maps nothing.
      {"2 begincidchar <01> 9999999999999 <02> /X endcidchar", {{1, 0x7FFFFFFF}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    CMapDoc d = MakeCMapDoc(c.program);
    CMapStm cmap(d.stream);
    for (const auto& [code, cid] : c.cids) {
      SCOPED_TRACE(code);
      EXPECT_EQ(cmap.MapToCID(code), cid);
    }
  }
}

TEST(CMapStmTest, RangeValuesDoNotOverflow) {
  CMapDoc d = MakeCMapDoc("1 begincidrange <00000000> <FFFFFFFF> 2147483000 endcidrange");
  CMapStm cmap(d.stream);
  EXPECT_EQ(cmap.MapToCID(0x10), 2147483016);
  EXPECT_EQ(cmap.MapToCID(0xFFFFFFF0u), 0x7FFFFFFF);
}

TEST(CMapStmTest, FourByteSurrogateCodes) {
  CMapDoc d = MakeCMapDoc("2 begincidchar <D83DDE00> 9 <0041DC00> 10 endcidchar");
  CMapStm cmap(d.stream);
  ReadResult r = Read(cmap, {0xD8, 0x3D, 0xDE, 0x00});
  EXPECT_EQ(r.used, 4);
  EXPECT_EQ(r.code, 0x1F600u);
  EXPECT_EQ(r.cid, 9);
  EXPECT_EQ(cmap.MapToCID(0x1F600), 9);  // looked up as its UTF-16 pair
  r = Read(cmap, {0x00, 0x41, 0xDC, 0x00});
  EXPECT_EQ(r.code, 0x0041DC00u);  // not a surrogate pair: the code stays
  EXPECT_EQ(r.cid, 10);
}

TEST(CMapStmTest, WritingMode) {
  struct Case {
    const char* program;
    const char* dict;
    bool horizontal;
  } cases[] = {
      {"/WMode 1 def", "", false},
      {"/WMode 0 def", "", true},
      {"/WMode 1 def", " /WMode 0", true},  // the stream's entry decides
      {"", " /WMode 1", false},
      {"/WMode 2 def", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + c.dict);
    CMapDoc d = MakeCMapDoc(c.program, c.dict);
    EXPECT_EQ(CMapStm(d.stream).IsHorizontal(), c.horizontal);
  }
}

TEST(CMapStmTest, UsedCMaps) {
  const std::string used = StreamObject("", "1 begincidchar <0203> 77 endcidchar");
  // The UseCMap entry wins over the program's usecmap.
  CMapDoc d = MakeCMapDoc("/Identity-H usecmap 1 begincidchar <01> 5 endcidchar", " /UseCMap 3 0 R", {used});
  CMapStm cmap(d.stream);
  ASSERT_NE(cmap.GetUsedCMap(), nullptr);
  EXPECT_EQ(cmap.GetUsedCMap()->GetStream(), d.doc->GetObj(3));
  EXPECT_EQ(cmap.MapToCID(0x0203), 77);
  EXPECT_EQ(cmap.MapToCID(0x0999), 0);
  EXPECT_FALSE(cmap.IsSingleByte());  // the used CMap has two-byte codes
  EXPECT_EQ(Read(cmap, {0x01, 0x02}).cid, 5);  // own one-byte code first
  const ReadResult r = Read(cmap, {0x02, 0x03});  // the used CMap reads it
  EXPECT_EQ(r.used, 2);
  EXPECT_EQ(r.cid, 77);

  // Without the entry the operator applies; an unknown name is ignored.
  CMapDoc op = MakeCMapDoc("/Identity-V usecmap /No-Such-CMap usecmap");
  CMapStm from_op(op.stream);
  ASSERT_NE(from_op.GetUsedCMap(), nullptr);
  EXPECT_STREQ(from_op.GetUsedCMap()->GetName(), "Identity-V");
}

TEST(CMapStmTest, CMapsThatUseThemselvesStop) {
  // Object 2 uses itself; object 3 and 4 use each other.
  const std::string a = StreamObject(" /UseCMap 4 0 R", "1 begincidchar <02> 20 endcidchar");
  const std::string b = StreamObject(" /UseCMap 3 0 R", "1 begincidchar <03> 30 endcidchar");
  CMapDoc d = MakeCMapDoc("1 begincidchar <01> 10 endcidchar", " /UseCMap 2 0 R", {a, b});
  CMapStm self(d.stream);
  EXPECT_EQ(self.GetUsedCMap(), nullptr);
  EXPECT_EQ(self.MapToCID(1), 10);

  auto pair = CMap::Create(d.doc->GetObj(3));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->MapToCID(2), 20);
  EXPECT_EQ(pair->MapToCID(3), 30);
  EXPECT_EQ(pair->MapToCID(4), 0);
}

TEST(CMapStmTest, BrokenProgramsThrowAndCreateGivesNone) {
  struct Case {
    const char* program;
    const char* message;
    const char* condition;
  } cases[] = {
      {"beginbfrange", "Invalid CMap: beginbfrange operand", "m_operand_stack.size() >= 1"},
      {"1 beginbfrange <00> <01> <0041> endcidrange", "Invalid CMap", "strcmp(str, \"endbfrange\") == 0"},
      {"beginbfchar", "Invalid CMap: beginbfchar operand", "m_operand_stack.size() >= 1"},
      {"1 beginbfchar <00> <0041>", "Invalid CMap: endbfchar expected", "strcmp(str, \"endbfchar\") == 0"},
      {"begincidchar", "Invalid CMap: begincidchar operand", "m_operand_stack.size() >= 1"},
      {"1 begincidchar <00> 1 endbfchar", "Invalid CMap: endcidchar expected",
       "strcmp(str, \"endcidchar\") == 0"},
      {"begincidrange", "Invalid CMap: begincidrange operand", "m_operand_stack.size() >= 1"},
      {"1 begincidrange <00> <01> 1 endcmap", "Invalid CMap: endcidrange expected",
       "strcmp(str, \"endcidrange\") == 0"},
      {"/A /B usecmap", "Invalid CMap: usecmap operand", "m_operand_stack.size() == 1"},
      {"1 begincidchar <0000000000> 1 endcidchar", "Invalid CMap: invalid code size", "code_len_idx<4"},
      {"1 begincidchar <> 1 endcidchar", "Invalid CMap: invalid code size", "code_len_idx<4"},
      {"1 beginbfchar <41> <> endbfchar", "Bad CMap", "uni_num > 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    CMapDoc d = MakeCMapDoc(c.program);
    try {
      CMapStm cmap(d.stream);
      ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), c.message);
      EXPECT_STREQ(e.GetCondition(), c.condition);
      EXPECT_STREQ(e.GetFunction(), "ParseCMap");
    }
    EXPECT_EQ(CMap::Create(d.stream), nullptr);
  }
  // A code of the wrong kind fails with the object model's exception.
  CMapDoc d = MakeCMapDoc("1 begincidchar 65 1 endcidchar");
  EXPECT_THROW(CMapStm{d.stream}, Common::Exception);
}

TEST(CMapStmTest, LargeCidsAreAConformanceFinding) {
  const std::string program = "1 begincidchar <01> 70000 endcidchar 1 begincidrange <02> <03> 80000 endcidrange";
  struct Case {
    const char* program;
    Int32 level;
    bool finding;
  } cases[] = {
      {program.c_str(), 1, true},
      {program.c_str(), 8, true},
      {program.c_str(), 9, false},
      {program.c_str(), 0, false},
      {"1 begincidrange <02> <10> 65530 endcidrange", 2, true},  // the range's end passes 65535
      {"1 begincidrange <02> <04> 65533 endcidrange", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " level " + std::to_string(c.level));
    CMapDoc d = MakeCMapDoc(c.program, "", {}, c.level);
    ASSERT_TRUE(CMap::Create(d.stream));
    const auto& findings = d.doc->GetFindings();
    EXPECT_EQ(findings.count(11215), c.finding ? 1u : 0u);
  }
}

// The quick reader against the parser: each program read as it is and read
// behind a definition the quick reader leaves to the parser (a string with
// an escape, which the program ignores) gives the same maps, flags, name
// and used CMap, or the same failure; `quick` says whether the quick reader
// takes the program itself.
struct QuickCase {
  const char* program;
  bool quick;
};

std::string DescribeCMap(const CMapStm& cmap) {
  std::string out = std::string(cmap.GetName()) + (cmap.IsSingleByte() ? " single" : " multi") +
                    (cmap.IsHorizontal() ? " h" : " v") + " used:" +
                    (cmap.GetUsedCMap() ? cmap.GetUsedCMap()->GetName() : "-");
  for (Int32 n = 1; n <= 4; ++n) {
    for (const auto* map : {&cmap.SingleCodes(n), &cmap.RangeKeys(n)}) {
      out += map == &cmap.SingleCodes(n) ? "\nS" : "\nR";
      out += std::to_string(n);
      for (const auto& [code, values] : *map) {
        out += " " + std::to_string(code) + "=";
        for (Int32 v : values) out += std::to_string(v) + ",";
      }
    }
  }
  return out;
}

std::string ReadCMapOrFailure(const std::string& program) {
  CMapDoc d = MakeCMapDoc(program);
  try {
    CMapStm cmap(d.stream);
    return DescribeCMap(cmap);
  } catch (const Common::Exception& e) {
    return std::string("failed: ") + e.GetMessage();
  }
}

TEST(CMapStmTest, QuickReaderReadsAsTheParser) {
  const QuickCase cases[] = {
      {kMixedProgram, true},
      {"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 /Sub << /A 1 /B (x) >> >> def\n"
       "/CMapName /Adobe-Identity-UCS def /CMapType 2 def /XUID [1 10 25343 .5 -3 true null] def\n"
       "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
       "% a comment <zz> (\n"
       "3 beginbfchar <0003> <0020> <00 1 1> < 0 0 4 1 > <0012> (AB(C)D) endbfchar\n"
       "2 beginbfrange <0020> <0030> <0041> <0031> <0033> [<0061> (b) <D83DDE00>] endbfrange\n"
       "endcmap CMapName currentdict /CMap defineresource pop end end\n"
       "garbage after the end that nothing reads: ) > { \\",
       true},
      // Ranges that continue, overlap and nest, cid characters that are no
      // number, one- to four-byte codes, the writing mode and a used CMap.
      {"/WMode 1 def /CMapName /Overlaps def\n"
       "4 begincidrange <10> <20> 100 <15> <30> 105 <0100> <0110> 7 <0105> <0120> 500 endcidrange\n"
       "2 begincidrange <000000> <00FFFF> 1 <00010000> <0001FFFF> +65537 endcidrange\n"
       "3 begincidchar <41> /A <42> (B) <43> -5 endcidchar\n"
       "1 begincidrange <50> <4F> 1 endcidrange 1 begincidrange <60> <60> 9 endcidrange\n"
       "1 beginbfrange <7000> <70> <0041> endbfrange\n"
       "/90ms-RKSJ-H usecmap 1 0 R def endcmap",
       true},
      // Forms left to the parser.
      {"1 beginbfchar <012> <0041> endbfchar", false},                // odd hex digits
      {"1 beginbfchar <01> (\\101) endbfchar", false},                // an escape
      {"1 beginbfchar <01> (A\rB) endbfchar", false},                 // a carriage return
      {"/WMode 1.0 def 1 begincidchar <01> 5 endcidchar", false},     // a real value needed
      {"1 begincidchar <01> 5.5 endcidchar", false},
      {"1 begincidchar <01> 12345678901 endcidchar", false},          // more digits than kept
      {"/Na#6De 1 def 1 begincidchar <01> 5 endcidchar", false},      // a name escape
      {"[[1]] 1 begincidchar <01> 5 endcidchar", false},              // nested arrays
      {"{ proc } 1 begincidchar <01> 5 endcidchar", false},
      {"1 begincidchar <01> 5 1a endcidchar", false},                 // a malformed number
      // Broken programs: the parser's failures.
      {"1 beginbfchar <01> <0041>", false},
      {"1 beginbfchar <0102030405> <0041> endbfchar", false},
      {"1 beginbfchar <01> <> endbfchar", false},
      {"beginbfrange endbfrange", false},
      {"1 beginbfchar <01> /NotAString endbfchar", false},
      {"/A /B usecmap", false},
  };
  for (const QuickCase& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string program = c.program;
    EXPECT_EQ(ReadCMapOrFailure(program), ReadCMapOrFailure("/Skip (\\101) def\n" + program));
    // Whether the quick reader took it: it leaves a CMap untouched when not.
    CMapDoc empty = MakeCMapDoc("");
    CMapStm target(empty.stream);
    const std::string before = DescribeCMap(target);
    bool quick = false;
    try {
      quick = QuickParseCMap(reinterpret_cast<const Byte*>(program.data()), program.size(), target);
    } catch (const Common::Exception&) {
      quick = true;  // a failure of its own would be a fault
      ADD_FAILURE() << "the quick reader threw";
    }
    EXPECT_EQ(quick, c.quick);
    if (!quick) EXPECT_EQ(DescribeCMap(target), before);
  }
}

TEST(CMapTest, CreateFromObjects) {
  CMapDoc d = MakeCMapDoc("", "", {"/Identity-H", "/No-Such-CMap", "42"});
  auto identity = CMap::Create(d.doc->GetObj(3));
  ASSERT_TRUE(identity);
  EXPECT_STREQ(identity->GetName(), "Identity-H");
  EXPECT_EQ(CMap::Create(d.doc->GetObj(5)), nullptr);  // no stream: "CMap error"
  EXPECT_EQ(CMap::Create(static_cast<SDF::Obj*>(nullptr)), nullptr);
  for (auto create : {+[](SDF::Obj* o) { return CMap::Create(o); }}) {
    try {
      create(d.doc->GetObj(4));
      ADD_FAILURE() << "no exception";
    } catch (const CMap::CMapNotFoundExc& e) {
      EXPECT_STREQ(e.GetMessage(),
                   "Searching for 'morlex.res'. Use Morlex::SetResourcesPath()\nto set the correct resource path.");
      EXPECT_STREQ(e.GetCondition(), "cmap.get()");
      EXPECT_STREQ(e.GetFunction(), "Create");
      EXPECT_STREQ(e.GetTypeName(), "CMapNotFoundExc");
    }
  }
  EXPECT_THROW(CMap::Create("Identity"), CMap::CMapNotFoundExc);
}

std::vector<std::string> PredefinedNames() {
  std::ifstream in(testing_support::TestDataPath("../../PDF/Font/PredefinedCMaps.txt"));
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') names.push_back(line);
  return names;
}

TEST(CMapResourceTest, EveryPredefinedCMapLoads) {
  const std::vector<std::string> names = PredefinedNames();
  ASSERT_EQ(names.size(), 121u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::unique_ptr<CMap> cmap;
    ASSERT_NO_THROW(cmap = CMap::Create(name.c_str()));
    ASSERT_TRUE(cmap);
    EXPECT_EQ(std::string(cmap->GetName()), name);
    // "V" is vertical through its program, the others through their name.
    const bool vertical = name == "V" || (name.size() > 2 && name.compare(name.size() - 2, 2, "-V") == 0);
    EXPECT_EQ(cmap->IsHorizontal(), !vertical);
    if (name != "Identity-H" && name != "Identity-V") {
      // Every resource CMap, loaded directly, maps something.
      auto stm = LoadResourceCMap(name.c_str());
      ASSERT_TRUE(stm);
      EXPECT_EQ(stm->GetStream(), nullptr);
    }
  }
}

TEST(CMapResourceTest, JapaneseCMapsAgree) {
  auto rksj = CMap::Create("90ms-RKSJ-V");
  ASSERT_TRUE(rksj);
  EXPECT_FALSE(rksj->IsHorizontal());
  auto ucs2 = CMap::Create("Adobe-Japan1-UCS2");
  ASSERT_TRUE(ucs2);
  ReadResult r = Read(*rksj, {0x41, 0x82});
  EXPECT_EQ(r.used, 1);
  EXPECT_EQ(UnicodeOf(*ucs2, static_cast<UInt32>(r.cid)), u"A");
  r = Read(*rksj, {0x82, 0xA0});
  EXPECT_EQ(r.used, 2);
  EXPECT_EQ(r.code, 0x82A0u);

  // The CID of U+3042 from the Unicode CMap maps back to U+3042.
  auto uni = CMap::Create("UniJIS-UCS2-H");
  ASSERT_TRUE(uni);
  const Int32 cid = uni->MapToCID(0x3042);
  EXPECT_GT(cid, 0);
  EXPECT_EQ(UnicodeOf(*ucs2, static_cast<UInt32>(cid)), u"\x3042");
  EXPECT_EQ(r.cid, cid);  // Shift-JIS 82A0 is the same character
  EXPECT_EQ(UnicodeOf(*ucs2, 34), u"A");
}

TEST(CMapResourceTest, PredefinedProgramsAreSharedButTheWritingModeIsNot) {
  auto first = CMap::Create("UniJIS-UCS2-H");
  auto second = CMap::Create("UniJIS-UCS2-H");
  ASSERT_TRUE(first && second);
  EXPECT_STREQ(first->GetName(), second->GetName());
  EXPECT_EQ(first->MapToCID(0x3042), second->MapToCID(0x3042));
  first->SetHorizontal(false);
  EXPECT_TRUE(second->IsHorizontal());
  EXPECT_TRUE(CMap::Create("UniJIS-UCS2-H")->IsHorizontal());
  // One font's map outlives another's.
  const Int32 cid = first->MapToCID(0x3042);
  first.reset();
  EXPECT_EQ(second->MapToCID(0x3042), cid);
  // A vertical name that uses its horizontal twin.
  auto vertical = CMap::Create("UniJIS-UCS2-V");
  ASSERT_TRUE(vertical);
  EXPECT_FALSE(vertical->IsHorizontal());
  EXPECT_EQ(vertical->MapToCID(0x3042), cid);
}

}  // namespace
}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
