#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/TextRun.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::Tree;

struct Runs {
  FrugalStyleManager styles;
  Tree t;
  Runs() { t.doc.SetStyleManager(&styles); }
  SimpleTextRun* Run(const std::string& text, StyleHandle style = StyleHandle()) {
    return t.root.AddChild<SimpleTextRun>(kInsertAtPosition, PositionRef(-1), StringRef(text), style);
  }
};

TEST(TextRunTest, SetTextReusesTheBlockWhenItFits) {
  Runs r;
  SimpleTextRun* run = r.Run("abcdef");
  run->SetFlagsWord(0);
  run->SetText("abcdef");
  EXPECT_EQ(run->Flags(), 0);
  const char* block = run->Text().Data();
  run->SetText("xy");
  EXPECT_EQ(run->Text().Data(), block);
  EXPECT_EQ(run->Text().ToStdString(), "xy");
  EXPECT_EQ(run->Flags() & ElementFlags::kChanged, ElementFlags::kChanged);
  run->SetText("abcdefgh");
  EXPECT_EQ(run->Text().ToStdString(), "abcdefgh");
  EXPECT_EQ(run->Text().Data()[8], 0);
}

TEST(TextRunTest, InsertAndEraseAreBounded) {
  struct Case {
    const char* name;
    const char* start;
    bool insert;
    UInt32 position;
    UInt32 count;  // erase
    const char* text;  // insert
    const char* expect;
  };
  const Case cases[] = {
      {"insert inside", "abcd", true, 2, 0, "XY", "abXYcd"},
      {"insert past the end", "abcd", true, 10, 0, "XY", "abcdXY"},
      {"insert nothing", "abcd", true, 1, 0, "", "abcd"},
      {"erase inside", "abcd", false, 1, 2, nullptr, "ad"},
      {"erase past the end", "abcd", false, 2, 10, nullptr, "ab"},
      {"erase nothing", "abcd", false, 1, 0, nullptr, "abcd"},
      {"erase from past the end", "abcd", false, 9, 3, nullptr, "abcd"},
      // A huge count must not wrap the bound into a small one.
      {"erase a huge count", "abcd", false, 1, 0xFFFFFFFFu, nullptr, "a"},
      {"erase the largest count from 0", "abcd", false, 0, 0xFFFFFFFFu, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Runs r;
    SimpleTextRun* run = r.Run(c.start);
    if (c.insert) {
      run->InsertText(c.text, c.position);
    } else {
      run->EraseText(c.position, c.count);
    }
    EXPECT_EQ(run->Text().ToStdString(), c.expect);
  }
}

TEST(TextRunTest, SignalsAtTheStartOfATextAndBreakQueries) {
  struct Case {
    const char* text;
    Int32 code;
    UInt32 bytes;
  };
  const Case cases[] = {
      {"\tx", 2, 1}, {"\n\rx", 3, 2}, {"\nx", 3, 1}, {"\r\nx", 3, 2},  {"\fx", 4, 1},
      {"\rx", 5, 1}, {"\xEF\xBB\xBFx", 7, 3}, {"abc", 1, 0}, {"\xEF\xBBx", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextSignal s = GetTextSignal(c.text);
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.bytes, c.bytes);
  }
  EXPECT_THROW(GetTextSignal(StringRef()), LayoutAssertException);
  Runs r;
  EXPECT_TRUE(r.Run("\f")->IsPageBreak());
  EXPECT_FALSE(r.Run("a\f")->IsPageBreak());
  EXPECT_TRUE(r.Run("\r")->IsColumnBreak());
}

TEST(TextRunTest, ValidationRejectsBrokenUtf8) {
  Runs r;
  SimpleTextRun* run = r.Run("\xC3\x28");
  ValidationMessages messages;
  EXPECT_FALSE(run->CheckElement(&messages));
  ASSERT_EQ(messages.Count(), 1u);
  EXPECT_EQ(messages.At(0).ToStdString(), "Bad text run! Not valid utf8.");
  EXPECT_TRUE(r.Run("\xC3\xA9t\xC3\xA9")->CheckElement(&messages));
}

TEST(TextRunTest, SerializeDumpAndCopyKeepTextAndStyle) {
  Runs r;
  const StyleHandle bold = r.styles.CreateTextStyle();
  r.styles.GetTextStyle(bold.index)->SetBold(true);
  SimpleTextRun* run = r.Run("hi", bold);
  run->SetFlagsWord(0);
  test::RecordingTreeSerializer out;
  run->SerializeWithType(out, 0);
  out.Finish();
  const std::string text = out.Text();
  EXPECT_EQ(text.substr(0, text.find("StartObject Resources")),
            "Int32 Type=7\nText Text=\"hi\"\nText Style=\"TStyle1\"\n");
  EXPECT_NE(text.find("Bool Bold=true"), std::string::npos) << text;
  test::RecordingKeyValueSink sink;
  r.t.root.DumpTree("Doc", sink);
  EXPECT_NE(sink.Text().find("Text Type=\"TextRun\"\nText Text=\"hi\""), std::string::npos);

  auto* shared = static_cast<SimpleTextRun*>(run->CopyInto(&r.t.root, CopyFlags::kShareStyles, kInsertAtPosition, PositionRef(-1)));
  EXPECT_EQ(shared->TextStyleLink().index, bold.index);
  auto* own = static_cast<SimpleTextRun*>(run->CopyInto(&r.t.root, CopyFlags::kNoText, kInsertAtPosition, PositionRef(-1)));
  EXPECT_NE(own->TextStyleLink().index, bold.index);
  EXPECT_TRUE(own->TextStyle()->GetBold());
  EXPECT_EQ(own->Text().size(), 0u);
  SimpleHyperLinkTextRun* link = r.t.root.AddChild<SimpleHyperLinkTextRun>(kInsertAtPosition, PositionRef(-1),
                                                                           StringRef("go"), bold, StringRef("@x"));
  EXPECT_EQ(link->LinkTarget().ToStdString(), "@x");
  auto* plain = static_cast<iTextRun*>(link->CopyInto(&r.t.root, 0, kInsertAtPosition, PositionRef(-1)));
  EXPECT_EQ(plain->LinkTarget().size(), 0u);
  EXPECT_EQ(plain->Text().ToStdString(), "go");
}

TEST(TextRunTest, LaysOutTextBetweenItsSignals) {
  Runs r;
  SimpleTextRun* run = r.Run("ab\tcd\r\n");
  test::FakePaginationContext context(&r.t.doc);
  iMutableElement* first = run->CreateMutable(nullptr, &context);
  ASSERT_NE(first, nullptr);
  const auto& requests = context.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].kind, kPoolTextRun);
  EXPECT_EQ(requests[0].text.ToStdString(), "ab");
  EXPECT_EQ(requests[1].kind, kPoolSignal);
  EXPECT_EQ(requests[1].signal_type, 2);
  EXPECT_EQ(requests[2].text.ToStdString(), "cd");
  EXPECT_EQ(requests[3].signal_type, 3);
  // The laid-out pieces follow each other.
  const iConstElement* e = first;
  int count = 0;
  for (; e != nullptr && e->IsMutable(); e = e->Sibling()) ++count;
  EXPECT_EQ(count, 4);
  SimpleTextRun* empty = r.Run("");
  EXPECT_EQ(empty->CreateMutable(nullptr, &context)->TypeMask(), TypeMask::kNullElement);
}

// The teardown of a subtree runs without recursion: a run two levels down
// is destroyed after its parent is gone and must not reach back to it.
TEST(TextRunTest, RunsDeepInATreeGoWithIt) {
  test::FakeFlowDocument doc;
  {
    SimpleGroup root(&doc);
    SimpleGroup* g = root.AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
    SimpleGroup* inner = g->AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
    inner->AddChild<SimpleTextRun>(kInsertAtPosition, PositionRef(-1), StringRef("deep"), StyleHandle());
  }
  EXPECT_EQ(doc.Allocator().Live(), 0u);
  EXPECT_EQ(doc.Allocator().BadFrees(), 0u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
