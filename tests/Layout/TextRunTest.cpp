#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Common/TreeSerializerHooks.h"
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

// Short texts live in the run and longer ones in a block: edits across the
// bound keep the text, its zero byte and (under the sanitizers) the memory
// whole, including texts taken from the run itself.
TEST(TextRunTest, EditsAcrossTheInlineBoundKeepTheText) {
  const std::string kLong(40, 'L');
  Runs r;
  SimpleTextRun* run = r.Run("short");
  std::string model = "short";
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(run->Text().ToStdString(), model);
    if (!model.empty()) EXPECT_EQ(run->Text().Data()[model.size()], 0);
  };
  run->SetText(StringRef(kLong));
  model = kLong;
  check("short to long");
  run->SetText("ab");
  model = "ab";
  check("long to short, in its block");
  run->InsertText("c", 1);
  model = "acb";
  check("insert moves a short text into the run");
  run->InsertText(StringRef(kLong), 3);
  model += kLong;
  check("insert grows into a block");
  run->EraseText(2, 100);
  model = "ac";
  check("erase in a block");
  run->SetText(StringRef(std::string(23, 'x')));
  model = std::string(23, 'x');
  check("longest inline text");
  run->InsertText("y", 23);
  model += "y";
  check("one past the inline room");
  run->SetText(run->Text().SubStr(5));
  model = model.substr(5);
  check("own tail");
  run->InsertText(run->Text(), 0);
  model += model;
  check("own text inserted");
  run->SetText("");
  model.clear();
  check("emptied");
  SimpleTextRun* other = r.Run(kLong + kLong);
  EXPECT_EQ(other->Text().ToStdString(), kLong + kLong);
}

// Inserting at the start, inside, at the end and past the end of texts on
// both sides of the inline bound, in a run that holds its own text inline,
// in an exact block or in a larger block left by a longer text, gives the
// joined text with its zero byte, and records the inserted characters.
TEST(TextRunTest, InsertGivesTheJoinedTextWhereverTheTextLives) {
  const std::vector<size_t> kLengths = {0, 1, 10, 22, 23, 24, 25, 40};
  const std::vector<size_t> kInserted = {1, 2, 22, 23, 24, 60};
  for (bool spare_block : {false, true}) {
    for (size_t length : kLengths) {
      for (size_t inserted : kInserted) {
        for (size_t at : {size_t{0}, length / 2, length, length + 5}) {
          SCOPED_TRACE(testing::Message() << "spare " << spare_block << " length " << length << " inserted "
                                          << inserted << " at " << at);
          Runs r;
          const StyleHandle style = r.styles.CreateTextStyle();
          std::string model(length, 'a');
          for (size_t i = 0; i < length; ++i) model[i] = static_cast<char>('a' + i % 26);
          SimpleTextRun* run = r.Run(spare_block ? std::string(80, 'q') : std::string(), style);
          run->SetText(StringRef(model));
          const std::string text(inserted, 'Z');
          run->InsertText(StringRef(text), static_cast<UInt32>(at));
          model.insert(std::min(at, model.size()), text);
          ASSERT_EQ(run->Text().ToStdString(), model);
          EXPECT_EQ(run->Text().Data()[model.size()], 0);
          EXPECT_TRUE(r.styles.GetFontUsage(*r.styles.GetTextStyle(style.index))->codes.Contains('Z'));
          // A second insert into what the first one left.
          run->InsertText("!", 1);
          model.insert(std::min<size_t>(1, model.size()), "!");
          EXPECT_EQ(run->Text().ToStdString(), model);
        }
      }
    }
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

// A tree serializer that counts the style nodes it is asked to open and,
// when forgetful, never writes a remembered node as a reference (as before
// nodes were remembered).
class CountingTreeSerializer final : public TreeSerializer {
 public:
  CountingTreeSerializer(Common::KeyValueSerializerBase* output, bool forgetful)
      : TreeSerializer(output), m_forgetful(forgetful) {}
  using TreeSerializer::BeginNode;
  bool PutKnownNode(const StringRef& kind, Int32 key_id, const void* token) override {
    return !m_forgetful && TreeSerializer::PutKnownNode(kind, key_id, token);
  }
  void BeginNode(const StringRef& kind, Int32 key_id) override {
    ++nodes;
    TreeSerializer::BeginNode(kind, key_id);
  }
  int nodes = 0;

 private:
  bool m_forgetful;
};

// Runs whose styles share an unchanging content write its node once and
// then refer to it; the output is the one of writing every node. A style
// under edit or with parents is written in full each time.
TEST(TextRunTest, SharedStyleNodesAreWrittenOnce) {
  Runs r;
  const StyleHandle bold = r.styles.CreateTextStyle();
  r.styles.GetTextStyle(bold.index)->SetBold(true).SetFontSize(13);
  const StyleHandle named = r.styles.GetOrCreateNamedTextStyle("Quote");
  r.styles.GetTextStyle(named.index)->SetItalic(true);
  const StyleHandle child = r.styles.CreateTextStyle();
  r.styles.GetTextStyle(child.index)->AddParentStyle(*r.styles.GetTextStyle(named.index), 1, 0);
  const StyleHandle editing = r.styles.CreateTextStyle();
  r.styles.GetTextStyle(editing.index)->SetFontSize(30);  // stays the style in edit
  const StyleHandle shared_a = r.styles.CreateTextStyleFrom(*r.styles.GetTextStyle(bold.index));
  const StyleHandle shared_b = r.styles.CreateTextStyleFrom(*r.styles.GetTextStyle(bold.index));
  ASSERT_EQ(r.styles.TextStyleAt(shared_a.index).SharedContent(), r.styles.TextStyleAt(bold.index).SharedContent());
  ASSERT_EQ(r.styles.TextStyleAt(shared_b.index).SharedContent(), r.styles.TextStyleAt(bold.index).SharedContent());
  for (const StyleHandle& h : {bold, shared_a, child, editing, shared_b, bold, child, StyleHandle(), shared_a, editing})
    r.Run("t" + std::to_string(h.index), h);

  std::string outputs[2];
  int nodes[2] = {0, 0};
  for (int remember = 0; remember < 2; ++remember) {
    Common::JsonSerializer json(false, false, true);
    CountingTreeSerializer tree(&json, remember == 0);
    r.t.root.Serialize(tree, 0);
    // Again into the same serializer: the same references.
    r.t.root.Serialize(tree, 0);
    tree.Finish();
    outputs[remember] = json.GetResult().ToStdString();
    nodes[remember] = tree.nodes;
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_NE(outputs[1].find("\"TStyle3\""), std::string::npos) << outputs[1];
  EXPECT_EQ(nodes[0], 18);  // every styled run, twice
  EXPECT_EQ(nodes[1], 9);   // the shared bold once; the child and the edited style each time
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
