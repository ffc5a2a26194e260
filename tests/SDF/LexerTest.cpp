#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "SDF/Objects.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Parser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"
#include "SDFTestUtil.h"
#include "support/ChunkFilters.h"
#include "support/Thrown.h"

namespace zel {
namespace SDF {
namespace {

using testing_support::ThrownMessage;

// A parser over a text, reading to the first non-object token.
class Lexed {
 public:
  explicit Lexed(const std::string& text)
      : m_text(text), m_filter(m_text.data(), m_text.size()), m_parser(nullptr, &m_filter) {}
  const char* Read() { return m_parser.ReadObjects(); }
  OperandStack& Stack() { return m_parser.GetOperandStack(); }
  Parser& P() { return m_parser; }

 private:
  std::string m_text;
  Filters::ExtBufInputFilter m_filter;
  Parser m_parser;
};

// The same text fed one byte per window, so that every token is read on
// its own, never in a run.
class ByteFed {
 public:
  explicit ByteFed(const std::string& text) : m_chunks(OneBytePieces(text)), m_parser(nullptr, &m_chunks) {}
  const char* Read() { return m_parser.ReadObjects(); }
  OperandStack& Stack() { return m_parser.GetOperandStack(); }

 private:
  static std::vector<std::string> OneBytePieces(const std::string& text) {
    std::vector<std::string> pieces;
    for (char c : text) pieces.push_back(std::string(1, c));
    return pieces;
  }
  testing_support::ChunkSource m_chunks;
  Parser m_parser;
};

std::string Bytes(Obj* s) {
  return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size());
}

TEST(Lexer, ScalarsStayInlineUntilAsked) {
  Lexed l("12 -3.5 /Name true null (s) op");
  EXPECT_STREQ(l.Read(), "op");
  OperandStack& st = l.Stack();
  ASSERT_EQ(st.size(), 6u);
  EXPECT_EQ(st.EntryAt(0).m_type, OperandStack::eNumber);
  EXPECT_EQ(st.EntryAt(2).m_type, OperandStack::eName);
  EXPECT_EQ(st.EntryAt(3).m_type, OperandStack::eBool);
  EXPECT_EQ(st.EntryAt(4).m_type, OperandStack::eNull);
  EXPECT_DOUBLE_EQ(st.GetNumberAt(1), -3.5);
  EXPECT_STREQ(st.GetNameAt(2), "Name");
  EXPECT_TRUE(st[3]->GetBool());
  EXPECT_TRUE(st[4]->IsNull());
  EXPECT_EQ(st.EntryAt(3).m_type, OperandStack::eObject);
}

// With inline containers (the content reader's mode) strings and arrays
// stay entries too, and become the same objects as in the default mode
// only when asked for.
TEST(Lexer, InlineContainersBecomeTheSameObjectsWhenAsked) {
  const std::string text = "(a\\)b) <4142> [1 /N (s) [2 [3]] << /K [4] >> true null] [] op";
  Lexed plain(text);
  EXPECT_STREQ(plain.Read(), "op");
  Lexed inl(text);
  inl.P().SetInlineContainers(true);
  EXPECT_STREQ(inl.Read(), "op");
  OperandStack& st = inl.Stack();
  ASSERT_EQ(st.size(), 4u);
  EXPECT_EQ(st.EntryAt(0).m_type, OperandStack::eString);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.EntryAt(0).bytes), st.EntryAt(0).m_len), "a)b");
  EXPECT_EQ(st.EntryAt(1).m_type, OperandStack::eString);
  EXPECT_EQ(st.EntryAt(2).m_type, OperandStack::eArray);
  EXPECT_EQ(st.EntryAt(2).m_len, 7u);
  const OperandStack::Entry* items = st.ItemsOf(st.EntryAt(2));
  EXPECT_EQ(items[0].m_type, OperandStack::eNumber);
  EXPECT_EQ(items[2].m_type, OperandStack::eString);
  EXPECT_EQ(items[3].m_type, OperandStack::eArray);
  EXPECT_EQ(items[4].m_type, OperandStack::eObject);  // dictionaries are objects
  EXPECT_EQ(st.EntryAt(3).m_len, 0u);
  for (UInt32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Obj* mine = st.GetObjAt(i);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(st.EntryAt(i).m_type, OperandStack::eObject);
    EXPECT_EQ(test::WriteToString(*mine), test::WriteToString(*plain.Stack().GetObjAt(i)));
  }
  // An object taken is the caller's; what the stack keeps goes with it.
  ObjPtr top(st.PopObj());
  EXPECT_TRUE(top->IsArray());
  st.Clear();
  EXPECT_EQ(st.size(), 0u);
}

// Strings and arrays are no names, inline or not: asking for one fails as
// the object would.
TEST(Lexer, InlineStringsAndArraysAreNoNumbersOrNames) {
  for (const bool inline_containers : {false, true}) {
    SCOPED_TRACE(inline_containers);
    Lexed l("(s) [1] /N op");
    l.P().SetInlineContainers(inline_containers);
    l.Read();
    OperandStack& st = l.Stack();
    for (UInt32 i = 0; i < 2; ++i) {
      EXPECT_FALSE(st.IsNameAt(i));
      EXPECT_FALSE(st.IsNumberAt(i));
      EXPECT_EQ(ThrownMessage([&] { st.GetNameAt(i); }), "GetName() can't be invoked on Obj of this type.");
    }
    EXPECT_STREQ(st.GetNameAt(2), "N");
    // Dropped without being asked for: nothing leaks.
    st.Pop();
    st.Pop();
    st.Pop();
  }
}

TEST(Lexer, NumbersFollowTheTokenRules) {
  // A sign right after a digit and before a digit (or a point and a digit)
  // begins another number; elsewhere the token is one number or none.
  struct Case {
    const char* text;
    std::vector<double> values;
  } cases[] = {{"-", {-0.0}},
               {".", {0}},
               {"5.", {5}},
               {"-.5", {-0.5}},
               {"+-7", {7}},
               {"1e5", {0}},
               {"1e-5", {0}},
               {"12abc", {0}},
               {"3000000000", {3000000000.0}},
               {"0.25", {0.25}},
               {"13241-1.4", {13241, -1.4}},
               {"100+7", {100, 7}},
               {"100.5-7.5", {100.5, -7.5}},
               {"10-2-3", {10, -2, -3}},
               {"1-.5", {1, -0.5}},
               {"-.5-3", {-0.5, -3}},
               {"4-", {0}},
               {"4-x", {0}},
               {"1-.", {0}},
               {"5.-3", {5.03}},
               {"1.2.3", {0}},
               {"7--2", {0}},
               {"2-3x", {2, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (int road = 0; road < 2; ++road) {
      SCOPED_TRACE(road == 0 ? "window" : "byte by byte");
      const std::string text = std::string(c.text) + " op";
      Lexed whole(text);
      ByteFed slow(text);
      EXPECT_STREQ(road == 0 ? whole.Read() : slow.Read(), "op");
      OperandStack& s = road == 0 ? whole.Stack() : slow.Stack();
      ASSERT_EQ(s.size(), c.values.size());
      for (UInt32 i = 0; i < s.size(); ++i) EXPECT_DOUBLE_EQ(s.GetNumberAt(i), c.values[i]) << i;
    }
  }
}

// Tokens that lie wholly in the reader's window are read in place; the
// same bytes fed one per window take the general road every time. Both
// must give the same entries, to the bit, and the same token.
TEST(Lexer, TokensInOneWindowReadAsByteByByte) {
  const char* const texts[] = {
      "0", "-0", "12", "-12.5", ".5", "-.5", "5.", "-", ".", "-.", "007", "123456789", "1234567890",
      "3000000000", "-2147483648", "0.1234567890123", "1.000000000000000001", "1.2.3", "+5", "--5", "1e5",
      "12abc", "4-2", "13241-1.4", "1+.5", "1-.", "9-", "/Name", "/A#42", "/", "/a.b-c", "true", "false", "null", "nulls", "truex", "Tj", "'",
      "\"", "T*", "\x80\xff", "123456789.123456", "123456789.1234567", "1.12345678901234", "1.123456789012345",
      ".123456789012345", ".1234567890123456", "-999999999", "0000000001", "99999999.9"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // The first token fills the window, so the one under test lies in it.
    const std::string input = "0 " + std::string(text) + " 1 op\n";
    Lexed whole(input);
    ByteFed slow(input);
    const std::string fast_end = whole.Read();
    const std::string slow_end = slow.Read();
    EXPECT_EQ(fast_end, slow_end);
    OperandStack& a = whole.Stack();
    OperandStack& b = slow.Stack();
    ASSERT_EQ(a.size(), b.size());
    for (UInt32 i = 0; i < a.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(a.EntryAt(i).m_type, b.EntryAt(i).m_type);
      if (a.IsNumberAt(i)) {
        const double x = a.GetNumberAt(i), y = b.GetNumberAt(i);
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " " << y;
      } else if (a.IsNameAt(i)) {
        EXPECT_STREQ(a.GetNameAt(i), b.GetNameAt(i));
      } else if (a.EntryAt(i).m_type == OperandStack::eObject) {
        EXPECT_EQ(a[i]->GetType(), b[i]->GetType());
      }
    }
  }
}

// Arrays and dictionaries read their members in runs while the members lie
// in the window; fed one byte per window they read token by token. Both
// must build the same objects.
TEST(Lexer, ContainersInOneWindowReadAsByteByByte) {
  const char* const texts[] = {
      "[1 2.5 /A [3 -4] (s) <41> true null /B#43 .5]",
      "<< /K 1 /L [2 3] /M << /N /O >> /K 9 /Q (x) /R null /R 7 >>",
      "[[[]] [<< >>] 123456789.1234567 1e5 -.5]",
      "<< /Type /Annot /Rect [30 30 130 80] /Contents (a b) /F 4 >>",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string input = "0 " + std::string(text) + " 1 op\n";
    Lexed whole(input);
    ByteFed slow(input);
    EXPECT_STREQ(whole.Read(), "op");
    EXPECT_STREQ(slow.Read(), "op");
    OperandStack& a = whole.Stack();
    OperandStack& b = slow.Stack();
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (UInt32 i = 0; i < 3; ++i) EXPECT_EQ(test::WriteToString(*a[i]), test::WriteToString(*b[i])) << i;
  }
}

TEST(Lexer, NamesDecodeHashEscapes) {
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {{"/A#42", "AB"}, {"/A#4 ", "A#4"}, {"/A#G", "A#G"}, {"/ x", ""},
               {"/A#00B", "A"}, {"/a/b", "a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lexed l(c.text);
    ASSERT_TRUE(l.P().GetObj());
    EXPECT_STREQ(l.Stack().GetNameAt(0), c.name);
  }
}

TEST(Lexer, LiteralStrings) {
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"(a\\)b)", "a)b"},
      {"(x(y)z)", "x(y)z"},
      {"(\\101\\0)", std::string("A\0", 2)},
      {"(l1\r\nl2\rl3)", "l1\nl2\nl3"},
      {"(a\\\nb)", "ab"},
      {"(\\n\\t\\q\\\\)", "\n\tq\\"},
      {"(\\777)", std::string(1, '\xFF')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lexed l(c.text);
    ASSERT_TRUE(l.P().GetObj());
    EXPECT_EQ(Bytes(l.Stack()[0]), c.bytes);
  }
}

TEST(Lexer, HexStrings) {
  struct Case {
    const char* text;
    const char* bytes;
  } cases[] = {{"<48 65 6c6C 6f>", "Hello"}, {"<1>", "\x10"}, {"<41%c\n42>", "AB"}, {"<>", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lexed l(c.text);
    ASSERT_TRUE(l.P().GetObj());
    EXPECT_EQ(Bytes(l.Stack()[0]), c.bytes);
  }
}

TEST(Lexer, ContainersNestAndRepeatedKeysKeepTheLastValue) {
  Lexed l("[1 2 [3]] << /A 1 /A 2 >> << /A 1 /B >>");
  l.Read();
  OperandStack& st = l.Stack();
  ASSERT_EQ(st.size(), 3u);
  Obj* arr = st[0];
  ASSERT_TRUE(arr->IsArray());
  ASSERT_EQ(arr->Size(), 3u);
  ASSERT_TRUE(arr->GetAt(2)->IsArray());
  EXPECT_EQ(arr->GetAt(2)->Size(), 1u);
  EXPECT_DOUBLE_EQ(st[1]->FindObj("A")->GetNumber(), 2);
  EXPECT_DOUBLE_EQ(st[2]->FindObj("A")->GetNumber(), 1);
  EXPECT_EQ(st[2]->FindObj("B"), nullptr);
}

TEST(Lexer, NestingLimit) {
  Lexed ok(std::string(999, '[') + std::string(999, ']'));
  EXPECT_NO_THROW(ok.Read());
  Lexed deep(std::string(1000, '['));
  EXPECT_EQ(ThrownMessage([&] { deep.Read(); }), "Exceeds maximum nesting level");
  Lexed dicts(std::string(2000, '<'));
  EXPECT_EQ(ThrownMessage([&] { dicts.Read(); }), "Exceeds maximum nesting level");
}

// A parser that counts the cuts it is told about.
class CountingParser : public Parser {
 public:
  using Parser::Parser;
  void OnOperandCut(const char*) override { ++cuts; }
  int cuts = 0;
};

// Limits of 4 string bytes and 3 array items, counted across every
// operand since the budget was last reset and at every depth.
TEST(Lexer, OperandLimitsCutStringsAndArraysAndReadOn) {
  struct Case {
    const char* text;
    const char* want;  // the operands as written back, one space apart
    int cuts;
  } cases[] = {
      {"(abc) <4142> op", "(abc) (A) ", 1},
      {"(ab\\051cdef) x", "(ab)c) ", 1},
      {"<41 42 43 44 45 46> x", "(ABCD) ", 1},
      {"[1 2 3] x", "[1 2 3] ", 0},
      {"[1 2 3 4 5] 6 x", "[1 2 3] 6 ", 1},
      {"[1 [2 3 4] 5] x", "[1] ", 1},  // the inner array is the fourth item
      {"[(abcdef) (g)] (h) x", "[(abcd) ()] () ", 1},
      {"(ab(c)d) [1 2] () x", "(ab(c) [1 2] () ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    Filters::ExtBufInputFilter in(text.data(), text.size());
    CountingParser p(nullptr, &in);
    p.SetOperandLimits(4, 3);
    p.ResetOperandBudget();
    EXPECT_STRNE(p.ReadObjects(), "");
    std::string got;
    for (UInt32 i = 0; i < p.GetOperandStack().size(); ++i) {
      Obj* o = p.GetOperandStack().GetObjAt(i);
      if (o->IsString()) got += "(" + Bytes(o) + ") ";
      else got += test::WriteToString(*o) + " ";
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(p.cuts, c.cuts);
  }
  // A new budget allows as much again; without limits nothing is cut.
  const std::string text = "(abcdef) x (abcdef) x";
  Filters::ExtBufInputFilter in(text.data(), text.size());
  CountingParser p(nullptr, &in);
  p.SetOperandLimits(4, 3);
  p.ResetOperandBudget();
  p.ReadObjects();
  EXPECT_EQ(p.GetOperandStack()[0]->Size(), 4u);
  p.ResetOperandBudget();
  p.SetOperandLimits(0, 0);
  p.ReadObjects();
  EXPECT_EQ(p.GetOperandStack()[0]->Size(), 6u);
  EXPECT_EQ(p.cuts, 1);
}

// Under inline containers a plain literal string closed in the window is
// pushed straight from it, and the items of an array in the window are
// lexed in one run; fed one byte per window every string takes the general
// road and every item its own step. Both give the same operands, charge
// the string and item budgets alike and report the same cuts, with and
// without limits.
TEST(Lexer, InlineStringsInOneWindowReadAsByteByByte) {
  const char* const texts[] = {
      "()", "(abc)", "(a b\tc\n)", "(a\\)b)", "(x(y)z)", "(l1\rl2)", "(\\101)", "(\xff\x80)",
      "[(ab) -250 (cd)]", "[(abcdef) (g)] (h)", "(abcd) (e)", "(abc) (de) (fgh)", "(ab(c)d) [1 2] ()",
      "[1 [2 3 4] 5]", "[1 2 3 4 5] 6", "[[1 2] [3 4]] 5", "[(a) 1 (b(c)) 2 (d)]",
  };
  struct Read {
    std::string operands;
    std::string end;
    int cuts = 0;
  };
  const auto read = [](Filters::Filter& in, bool limits) {
    CountingParser p(nullptr, &in);
    p.SetInlineContainers(true);
    if (limits) p.SetOperandLimits(4, 3);
    p.ResetOperandBudget();
    Read r;
    r.end = p.ReadObjects();
    OperandStack& st = p.GetOperandStack();
    for (UInt32 i = 0; i < st.size(); ++i) {
      Obj* o = st.GetObjAt(i);
      r.operands += (o->IsString() ? "(" + Bytes(o) + ")" : test::WriteToString(*o)) + " ";
    }
    r.cuts = p.cuts;
    return r;
  };
  for (const char* text : texts) {
    for (const bool limits : {false, true}) {
      SCOPED_TRACE(testing::Message() << text << (limits ? " limits" : ""));
      const std::string input = "0 " + std::string(text) + " 1 op\n";
      Filters::ExtBufInputFilter whole(input.data(), input.size());
      std::vector<std::string> bytes;
      for (char c : input) bytes.push_back(std::string(1, c));
      testing_support::ChunkSource fed(bytes);
      const Read a = read(whole, limits);
      const Read b = read(fed, limits);
      EXPECT_EQ(a.end, "op");
      EXPECT_EQ(a.end, b.end);
      EXPECT_EQ(a.operands, b.operands);
      EXPECT_EQ(a.cuts, b.cuts);
    }
  }
}

TEST(Lexer, Faults) {
  struct Case {
    const char* text;
    const char* message;
    bool parse_exception;
  } cases[] = {
      {"<< 1 2 >>", "Bad key", true},
      {"<< /A 1 >x", "'<<' is not matched", true},
      {"(open", "Corrupt string", false},
      {"<4G>", "Bad String", false},
      {"<41", "Bad String", false},
      {")", "')' is not matched", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lexed l(c.text);
    try {
      l.Read();
      ADD_FAILURE() << "no exception";
    } catch (const ParseException& e) {
      EXPECT_TRUE(c.parse_exception);
      EXPECT_STREQ(e.GetMessage(), c.message);
      EXPECT_STREQ(e.GetTypeName(), "ParseException");
    } catch (const Common::Exception& e) {
      EXPECT_FALSE(c.parse_exception);
      EXPECT_STREQ(e.GetMessage(), c.message);
    }
  }
}

TEST(Lexer, ReferenceOperatorReachesTheCaller) {
  Lexed l("1 0 R");
  EXPECT_STREQ(l.Read(), "R");
  EXPECT_EQ(l.Stack().size(), 2u);
}

TEST(Lexer, CommentsAndDelimitersSplitTokens) {
  Lexed l("%comment\n/A%x\n[/B]{op}");
  l.Read();
  EXPECT_STREQ(l.P().Token(), "{");
  ASSERT_EQ(l.Stack().size(), 2u);
  EXPECT_STREQ(l.Stack().GetNameAt(0), "A");
  EXPECT_STREQ(l.Stack()[1]->GetAt(0)->GetName(), "B");
}

TEST(Lexer, IntegerAccessors) {
  Lexed l("0.3 1.5 2.5 -1 /N 3000000000");
  l.Read();
  OperandStack& st = l.Stack();
  EXPECT_EQ(st.GetPositiveIntAt(0), 0);  // passes the range check, rounds to 0
  EXPECT_EQ(st.GetIntAt(1), 2);           // ties to even
  EXPECT_EQ(st.GetIntAt(2), 2);
  EXPECT_EQ(ThrownMessage([&] { st.GetNonNegativeIntAt(3); }), "Non-negative integer outside allowed range");
  EXPECT_EQ(ThrownMessage([&] { st.GetIntAt(4); }), "Identifier required to be an integer was not a number.");
  EXPECT_EQ(ThrownMessage([&] { st.GetIntAt(5); }), "Integer outside allowed range");
  EXPECT_EQ(ThrownMessage([&] { st.GetPositiveIntAt(9); }),
            "Identifier required to be a positive integer was not a number.");
  EXPECT_EQ(ThrownMessage([&] { st.GetNameAt(9); }), "No name object at given location location");
}

TEST(Lexer, HeaderSearch) {
  struct Case {
    std::string text;
    bool found;
    UInt64 offset;
    UInt32 first_obj;
  } cases[] = {
      {"%PDF-1.7\n1 0 obj", true, 0, 1},
      {"0123456789%PDF-1.7\n%\xE2\xE3\n12 0 obj", true, 10, 12},
      {"%!PS-Adobe-3.0\n%FDF-1.2\n", true, 15, 0},
      {"%PDF-1.7", false, 0, 0},  // no byte after the version
      {"nothing here", false, 0, 0},
      {"%PDF-1.4\n%5 comment\n7 0 obj", true, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lexed l(c.text);
    EXPECT_EQ(l.P().CheckHeader(), c.offset);
    EXPECT_EQ(l.P().GetFirstObjNum(), c.first_obj);
    Lexed s(c.text);
    if (c.found) {
      s.P().SkipHeader();
      EXPECT_EQ(s.P().GetReader().Tell(), static_cast<Int64>(c.offset + s.P().GetHeaderText().size()));
    } else {
      EXPECT_EQ(ThrownMessage([&] { s.P().SkipHeader(); }),
                "PDF header not found. The file is not a valid PDF document.");
    }
  }
}

// Under a conformance level the lexer records each syntax rule a text
// breaks; the values read stay what they are without a level, apart from
// PDF/A-1's fixed-point reals.
TEST(Lexer, ConformanceFindingsOfTheSyntax) {
  const std::string long_name = "/" + std::string(130, 'n');
  const std::string long_hex = "<" + std::string(2 * 32768, 'a') + ">";
  struct Case {
    Int32 level;
    std::string text;
    std::set<Int32> findings;
  } cases[] = {
      {0, "12abc <1> [1 /B", {}},
      {1, "12abc", {1127}},
      {4, "12abc", {1129}},
      {10, "12abc", {}},
      {1, "40000.5 1.0", {1127}},
      {4, "40000.5 1e-39", {1129}},
      {4, "0.000000000000000000000000000000000000000001", {1128}},
      {4, "3.5", {}},
      {1, "<1>", {161}},
      {12, "<1>", {}},
      {2, "<< /A 1 /B >>", {11}},
      {12, "[1 2 foo", {11}},
      {1, long_name, {1123}},
      {9, long_name, {}},
      {4, "/A#FF", {187}},
      {1, "/A#FF", {}},
      {4, long_hex, {11212}},
      {1, long_hex, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + c.text.substr(0, 40));
    SDFDoc doc;
    doc.SetConformanceLevel(c.level);
    Filters::ExtBufInputFilter f(c.text.data(), c.text.size());
    Parser p(&doc.GetImpl(), &f);
    p.ReadObjects();
    EXPECT_EQ(doc.GetFindings(), c.findings);
  }
  // The file header: its place, its version line and its binary comment.
  struct HeaderCase {
    Int32 level;
    std::string text;
    std::set<Int32> findings;
  } headers[] = {
      {4, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj", {}},
      {1, "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\n1 0 obj", {}},
      {0, "0123456789%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", {}},
      {1, "0123456789%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", {121}},
      {4, "0123456789%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", {121, 123}},
      {1, "%PDF-1.4\n1 0 obj\n", {122}},
      {4, "%PDF-2.0\n%\xE2\xE3\xCF\xD3\n1 0 obj", {123}},
      {10, "%PDF-2.0\n%\xE2\xE3\xCF\xD3\n1 0 obj", {}},
      {9, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj", {123}},
      {8, "%PDF-2.0\n%\xE2\xE3\xCF\xD3\n1 0 obj", {123}},
      {12, "0123456789%PDF-2.0\n", {}},
      {2, "nothing here", {121}},
  };
  for (const HeaderCase& c : headers) {
    SCOPED_TRACE(std::to_string(c.level) + " " + c.text);
    SDFDoc doc;
    doc.SetConformanceLevel(c.level);
    Filters::ExtBufInputFilter f(c.text.data(), c.text.size());
    Parser p(&doc.GetImpl(), &f);
    p.CheckHeader();
    EXPECT_EQ(doc.GetFindings(), c.findings);
  }
  // A name that is not UTF-8 reads as /null only under the findings'
  // name-repair switch, and only where the level checks the rule.
  struct RepairCase {
    Int32 level;
    bool repair;
    const char* text;
    const char* name;
    std::set<Int32> findings;
  } repairs[] = {
      {4, false, "/A#FF", "A\xFF", {187}},   // opening's default: recorded, kept
      {4, true, "/A#FF", "null", {187}},
      {10, true, "/A\xC3", "null", {187}},   // a cut two-byte sequence
      {1, true, "/A#FF", "A\xFF", {}},        // PDF/A-1 does not check it
      {0, true, "/A#FF", "A\xFF", {}},
      {4, true, "/A#C3#A9", "A\xC3\xA9", {}},  // valid UTF-8 stays
      {4, true, "/", "", {}},                  // the empty name stays
  };
  for (const RepairCase& c : repairs) {
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.repair) + " " + c.text);
    SDFDoc doc;
    doc.SetConformanceLevel(c.level);
    EXPECT_FALSE(doc.GetFindingLog().IsNameRepairOn());
    doc.GetImpl().GetParseState().findings.SetNameRepair(c.repair);
    const std::string text = std::string(c.text) + " 1";
    Filters::ExtBufInputFilter f(text.data(), text.size());
    Parser p(&doc.GetImpl(), &f);
    p.ReadObjects();
    ASSERT_EQ(p.GetOperandStack().size(), 2u);
    EXPECT_EQ(std::string(p.GetOperandStack().GetNameAt(0)), c.name);
    EXPECT_EQ(p.GetOperandStack().GetNumberAt(1), 1.0);
    EXPECT_EQ(doc.GetFindings(), c.findings);
  }
  // PDF/A-1 reads a real that close to an integer as the integer.
  SDFDoc doc;
  doc.SetConformanceLevel(1);
  const std::string text = "2.00001 2.5";
  Filters::ExtBufInputFilter f(text.data(), text.size());
  Parser p(&doc.GetImpl(), &f);
  p.ReadObjects();
  EXPECT_EQ(p.GetOperandStack().GetNumberAt(0), 2.0);
  EXPECT_EQ(p.GetOperandStack().GetNumberAt(1), 2.5);
}

TEST(Lexer, RebuildScanFindsObjectHeaders) {
  Lexed l("junk (a) /n <</x 1>> 12 0 obj");
  Int64 first = 0;
  EXPECT_STREQ(l.P().ScanToKeyword(first), "obj");
  EXPECT_EQ(first, 20);  // the space before the number
  Lexed t("  trailer <<>>");
  EXPECT_STREQ(t.P().ScanToKeyword(first), "trailer");
  EXPECT_EQ(first, 0);
  Lexed e("1 2 3");
  EXPECT_STREQ(e.P().ScanToKeyword(first), "");
}

}  // namespace
}  // namespace SDF
}  // namespace zel
