#include "Layout/Util/PaginationSupport.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontSupport/FontRequest.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"

namespace zel {
namespace Layout {
namespace {

// The rows sit on the edges of four ranges: 0xFF61 to 0xFFEF, 0x20000 to 0x2A6DF, 0x2A700 to
// 0x2CEAF and 0x2F800 to 0x2FA1F. Each range has its first and last value as true, and the false
// rows are values just outside.
TEST(PaginationSupport, WideCharTailRanges) {
  static const struct {
    UInt32 c;
    bool wide;
  } kCases[] = {{0xFF60, false}, {0xFF61, true},    {0xFFEF, true},    {0xFFF0, false},
                {0x1FFFF, false}, {0x20000, true},  {0x2A6DF, true},   {0x2A6E0, false},
                {0x2A700, true},  {0x2CEAF, true},  {0x2CEB0, false},  {0x2F7FF, false},
                {0x2F800, true},  {0x2FA1F, true},  {0x2FA20, false}};
  for (const auto& c : kCases) EXPECT_EQ(IsWideCharTail(c.c), c.wide) << std::hex << c.c;
}

// A digit is moved by its distance from '0': with class 6, '7' becomes 0x1D7D8 + 7 = 0x1D7DF.
// Class 3 needs bold as well, while classes 4, 5 and 6 change without it. Classes 2 and 9 return
// the character as it came.
TEST(PaginationSupport, MathDigitForms) {
  static const struct {
    UInt32 c;
    UInt8 text_class;
    bool bold;
    UInt32 expected;
  } kCases[] = {{'0', 3, true, 0x1D7CE}, {'0', 3, false, '0'},   {'0', 4, false, 0x1D7E2},
                {'0', 5, false, 0x1D7F6}, {'0', 6, false, 0x1D7D8}, {'7', 6, false, 0x1D7DF},
                {'7', 2, true, '7'},      {'7', 9, false, '7'}};
  for (const auto& c : kCases) {
    // The class is a UInt8, which a stream would print as a character, hence the cast.
    EXPECT_EQ(MathDigitForm(c.c, c.text_class, c.bold), c.expected) << int(c.text_class);
  }
}

// The italic ending is taken off before the bold one, each at most once. So "Arial bold italic"
// loses both words, but "Arial italic bold" loses just "bold" and keeps "italic" in the name
// without the italic flag. The match is case sensitive, which leaves "Arial Bold" whole.
TEST(PaginationSupport, StyleWordsLeaveTheFamily) {
  static const struct {
    const char* family;
    bool cut;
    const char* rest;
    bool italic;
    bool bold;
  } kCases[] = {
      {"Arial bold italic", true, "Arial", true, true},
      {"Arial italic bold", true, "Arial italic", false, true},
      {"Arial italic", true, "Arial", true, false},
      {"Arial Bold", false, "Arial Bold", false, false},
      {"Arial", false, "Arial", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.family);
    FontSupport::FontRequest request;
    request.SetFamilyName(c.family);
    EXPECT_EQ(StripStyleWordsFromFamily(request), c.cut);
    EXPECT_EQ(request.GetFamilyName().ToStdString(), c.rest);
    EXPECT_EQ(request.IsItalic(), c.italic);
    EXPECT_EQ(request.GetWeightClass() == FontSupport::FontRequest::kWeightBold, c.bold);
    // Cutting "bold" sets the weight and also turns synthetic bold off, so both checks share one
    // column.
    EXPECT_EQ(request.NoSyntheticBold(), c.bold);
  }
}

TEST(PaginationSupport, BoxFontsBeforeWebFonts) {
  using List = std::vector<std::string>;
  // The name callback is how the helper identifies a provider, so strings can stand for providers
  // here.
  auto name = [](const std::string& s) { return StringRef(s); };
  static const struct {
    List in;
    List out;
  } kCases[] = {
      {{"WebFontProvider", "other", "BoxFontLibrary"}, {"BoxFontLibrary", "other", "WebFontProvider"}},
      {{"BoxFontLibrary", "WebFontProvider"}, {"BoxFontLibrary", "WebFontProvider"}},
      {{"WebFontProvider", "other"}, {"WebFontProvider", "other"}},
      {{"WebFontProvider", "BoxFontLibrary", "BoxFontLibrary"},
       {"BoxFontLibrary", "BoxFontLibrary", "WebFontProvider"}},
      {{}, {}},
  };
  for (const auto& c : kCases) {
    List list = c.in;
    OrderFontProviders(list, name);
    EXPECT_EQ(list, c.out);
  }
}

// Results are in fortieths of a point: 2.5 points give 100. 150 lines at size 12 give 1.5 * 12 *
// 40 = 720, and a percent of 1000 gives 1.2 * 12 * 40 = 576, so 100 gives 57.6, rounded to 58. The
// leading flag wins over the other settings and gives 560. Results too large for Int32 stop at
// 0x7FFFFFFF.
TEST(PaginationSupport, SpaceBefore) {
  static const struct {
    SpaceBeforeSettings style;
    double size;
    Int32 expected;
  } kCases[] = {
      {{true, 150, 0, 3}, 12, 560},
      {{false, 150, 0, 0}, 12, 720},
      {{false, 0, 1000, 0}, 12, 576},
      {{false, 0, 100, 0}, 12, 58},
      {{false, 0, 0, 2.5}, 12, 100},
      // Negative settings give no space instead of wrapping.
      {{false, -150, 0, 0}, 12, 0},
      {{false, 0, -1000, 0}, 12, 0},
      {{false, 0, 0, -3}, 12, 0},
      {{false, 0x7FFFFFFF, 0, 0}, 1e6, 0x7FFFFFFF},
      {{false, 0, 0, 1e300}, 12, 0x7FFFFFFF},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.style.lines << " " << c.style.percent << " " << c.style.points);
    EXPECT_EQ(SpaceBeforeUnits(c.style, c.size), c.expected);
  }
}

class StringSink : public iTextOutputSink {
 public:
  // The caller writes straight into the string's storage. The '?' filling makes a byte that was
  // asked for but not written show up in the comparison.
  char* RequestBuffer(UInt32 size, UInt32 hint) override {
    requested = size;
    this->hint = hint;
    text.assign(size, '?');
    return text.data();
  }
  void Complete() override { ++completions; }
  std::string text;
  // The start value cannot be mistaken for a real request, so a sink that was not asked for a
  // buffer can be told from one asked for zero bytes.
  UInt32 requested = 0xFFFFFFFF;
  UInt32 hint = 0;
  int completions = 0;
};

TEST(PaginationSupport, JoinWithSeparator) {
  StringSink sink;
  JoinWithSeparator(sink, ", ", {"a", "bc"});
  EXPECT_EQ(sink.text, "a, bc");
  // The size is known before anything is written: 1 + 2 for the pieces and 2 for one separator.
  EXPECT_EQ(sink.requested, 5u);
  EXPECT_EQ(sink.hint, 18u);
  EXPECT_EQ(sink.completions, 1);

  StringSink empty;
  JoinWithSeparator(empty, ", ", {});
  EXPECT_EQ(empty.requested, 0xFFFFFFFFu);  // no buffer asked for
  // Completion is reported even for an empty list, so a sink can rely on it as the end signal.
  EXPECT_EQ(empty.completions, 1);

  StringSink one;
  JoinWithSeparator(one, "--", {"", "x", ""});
  // Empty pieces still get their separators: three pieces have two gaps, which gives 2 + 1 + 2
  // characters.
  EXPECT_EQ(one.text, "--x--");
}

// Logs its setters in call order, so a test can see both which values were pushed and which came
// first.
class LoggingFace : public iShapingFace {
 public:
  UInt64 CharSize() const override { return size; }
  void SetCharSize(UInt64 s) override {
    size = s;
    log += "size;";
  }
  UInt32 Resolution() const override { return dpi; }
  void SetResolution(UInt32 d) override {
    dpi = d;
    log += "dpi;";
  }
  UInt64 size = 0;
  UInt32 dpi = 72;
  std::string log;
};

// Validation messages are joined one a line through the same routine.
TEST(PaginationSupport, ValidationMessagesJoinOneALine) {
  const std::vector<std::vector<const char*>> kCases = {{}, {"a"}, {"a", "", "bc"}};
  // The newline goes between messages and not after the last, and an empty message keeps its own
  // blank line.
  const char* kJoined[] = {"", "a", "a\n\nbc"};
  for (size_t i = 0; i < kCases.size(); ++i) {
    ValidationMessages messages;
    for (const char* m : kCases[i]) messages.Add(StringRef(m));
    EXPECT_EQ(messages.Joined(), kJoined[i]);
  }
}

// The result tells whether the size changed, not whether anything did: a new resolution alone is
// passed on but returns false. The resolution is set before the size, and values the face already
// has are not set again.
TEST(PaginationSupport, SyncShapingFace) {
  EXPECT_FALSE(SyncShapingFace(nullptr, 1, 72));
  LoggingFace face;
  // Each 32-bit half holds one direction in 64ths of a point: 12 * 64 = 768.
  const UInt64 wanted = (UInt64{768} << 32) | 768;  // 12 pt both ways
  EXPECT_TRUE(SyncShapingFace(&face, wanted, 96));
  EXPECT_EQ(face.log, "dpi;size;");
  EXPECT_EQ(face.dpi, 96u);
  face.log.clear();
  EXPECT_FALSE(SyncShapingFace(&face, wanted, 96));
  EXPECT_EQ(face.log, "");
  EXPECT_FALSE(SyncShapingFace(&face, wanted, 300));  // only the resolution
  EXPECT_EQ(face.log, "dpi;");
  EXPECT_TRUE(SyncShapingFace(&face, wanted + 1, 300));  // the width half alone differs
}

// Text goes to each collector the context holds, and nowhere without one.
TEST(PaginationSupport, CollectTextFillsTheHeldCollectors) {
  PaginationContext context(nullptr, nullptr, SimplePaginationOptions(), 0, nullptr);
  std::string first = "a";
  std::string second = "b";
  context.CollectText(StringRef("lost"));
  context.HoldTextCollectors(&first, nullptr);
  context.CollectText(StringRef("\xC3\xA9"));
  context.HoldTextCollectors(&first, &second);
  context.CollectText(StringRef("z"));
  // Each hold replaces both pointers, so passing null for the first string ends its collecting
  // while the second goes on.
  context.HoldTextCollectors(nullptr, &second);
  context.CollectText(StringRef("y"));
  context.HoldTextCollectors(nullptr, nullptr);
  context.CollectText(StringRef("lost"));
  EXPECT_EQ(first, "a\xC3\xA9z");
  EXPECT_EQ(second, "bzy");
}

// The second text moves up only where the first is empty, and it is cleared either way, so
// "dropped" is lost.
TEST(PaginationSupport, RollFieldValues) {
  FieldTextMap fields = {{1, {"", "next"}}, {2, {"kept", "dropped"}}, {3, {"", ""}}};
  RollFieldValues(fields);
  EXPECT_EQ(fields[1], (std::pair<std::string, std::string>("next", "")));
  EXPECT_EQ(fields[2], (std::pair<std::string, std::string>("kept", "")));
  EXPECT_EQ(fields[3], (std::pair<std::string, std::string>("", "")));
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

TEST(PaginationSupportTest, ChainWalksAndVisibleText) {
  struct Node {
    int value;
    Node* next;
  };
  // Built from the tail so that each node can point at one that already exists.
  Node c{3, nullptr}, b{2, &c}, a{1, &b};
  auto next = [](Node* n) { return n->next; };
  EXPECT_EQ(FirstRefused(&a, next, [](Node* n) { return n->value < 2; }), &b);
  EXPECT_EQ(FirstRefused(&a, next, [](Node*) { return true; }), nullptr);
  auto is = [](int v) { return [v](Node* n) { return n->value == v; }; };
  EXPECT_TRUE(ChainReports(&a, next, is(3), is(9), [](Node*) { return false; }));
  // The walk stops at the node with value 2, before it reaches the 3 that would have reported
  // true.
  EXPECT_FALSE(ChainReports(&a, next, is(3), is(9), is(2)));
  EXPECT_FALSE(ChainReports(&a, next, is(7), is(8), [](Node*) { return false; }));
  Node z{30, nullptr}, y{20, &z}, x{10, &y};
  // Both chains advance in step: b is the second node from a, so the answer is the second node
  // from x. A target that is not on the first chain gives null.
  EXPECT_EQ(ParallelLookup(&a, &x, &b, next, next), &y);
  EXPECT_EQ(ParallelLookup(&a, &x, &z, next, next), nullptr);

  // With a count of 2, true selects characters 6 up to 11 and false the first 5. With a count of 1
  // the whole text comes back and the offsets are ignored, even 99, which lies past the end.
  EXPECT_EQ(VisibleRunText("hello world", 2, 6, 11, true).ToStdString(), "world");
  EXPECT_EQ(VisibleRunText("hello world", 2, 6, 5, false).ToStdString(), "hello");
  EXPECT_EQ(VisibleRunText("hello world", 1, 6, 99, true).ToStdString(), "hello world");
  EXPECT_EQ(VisibleRunText("hello", 0, 0, 0, false).size(), 0u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
