/*
 * Checks the serializers that write trees of nodes, and the sink that collects messages into a
 * JSON report. The same node calls are handled in three ways: written in place as nested objects,
 * reduced to a hash of their values, or stored once under a generated name and referred to by it.
 * In the last case the stored nodes follow in a "Resources" object when the serializer is
 * finished. The sink tests cover file names, grouping by level and the emptying of the sink by a
 * report.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/FormatArg.h"
#include "Common/HashingSerializer.h"
#include "Common/JsonSerializer.h"
#include "Common/RunInfoSink.h"
#include "Common/TreeSerializerHooks.h"

namespace zel {
namespace {

using Common::JsonSerializer;
using Layout::HashingTreeSerializer;
using Layout::InliningTreeSerializer;
using Layout::RunInfoSink;
using Layout::TreeSerializer;

TEST(InliningTreeSerializerTest, NodesAreNestedObjects) {
  JsonSerializer json(false, false, true);
  InliningTreeSerializer tree;
  // The tree writes into this serializer, which is declared first and so outlives it.
  tree.SetImpl(&json);
  tree.BeginNode("Border", "Left");
  tree.PutInt32("Width", 2);
  tree.EndNode();
  // The numeric key comes out as its digits here, while the node-storing serializer below writes
  // the same 11 as "Left". The kind "Border" does not appear in the output at all.
  tree.BeginNode("Border", 11);
  tree.PutBool("Hidden", true);
  tree.EndNode();
  tree.Finish();
  EXPECT_EQ(json.GetResult().ToStdString(), R"({"Left":{"Width":2},"11":{"Hidden":true}})");
}

TEST(HashingTreeSerializerTest, HashesValuesOnly) {
  HashingTreeSerializer a, b;
  a.BeginNode("Style", "x");
  a.PutInt32("size", 12).PutText("font", "Serif");
  a.EndNode();
  // Keys, node kinds and the place where the node begins all differ from the first serializer;
  // only the values 12 and "Serif" in this order agree, and that is enough for equal hashes.
  b.PutInt32("other", 12);
  b.BeginNode("Para", 4);
  b.PutText("", "Serif");
  b.EndNode();
  EXPECT_NE(a.GetHash(), 0u);
  EXPECT_EQ(a.GetHash(), b.GetHash());

  Common::HashingSerializer direct(true);
  direct.PutInt32("", 12).PutText("", "Serif");
  EXPECT_EQ(a.GetHash(), direct.GetHash());
}

TEST(TreeSerializerTest, FinishWithoutNodesWritesNothing) {
  JsonSerializer json(false, false, true);
  TreeSerializer tree(&json);
  tree.PutInt32("Version", 1);
  tree.EndNode();  // no open node: ignored
  // With no node stored, finishing adds no empty "Resources" object.
  tree.Finish();
  EXPECT_EQ(json.GetResult().ToStdString(), R"({"Version":1})");
}

TEST(TreeSerializerTest, IdenticalNodesAreStoredOnce) {
  JsonSerializer json(false, false, true);
  TreeSerializer tree(&json);
  tree.StartObject("Document");
  // Two equal borders, one different, and a paragraph whose child is a border.
  tree.BeginNode("Border", 11);  // key id 11 is "Left"
  tree.PutInt32("Width", 1);
  tree.EndNode();
  // Has the same kind and content as the node before, so it becomes a second reference to
  // "Border1".
  tree.BeginNode("Border", "Right");
  tree.PutInt32("Width", 1);
  tree.EndNode();
  tree.BeginNode("Border", "Up");
  tree.PutInt32("Width", 3);
  tree.EndNode();
  tree.BeginNode("Para", "P");
  tree.PutText("Text", "hi");
  // The inner node ends before its parent and leaves only the reference "Border2" in it, so the
  // parent's stored content holds the name and not the width.
  tree.BeginNode("Border", "Down");
  tree.PutInt32("Width", 3);
  tree.EndNode();
  tree.EndNode();
  tree.EndObject();
  // Minus one means that no node is open.
  EXPECT_EQ(tree.GetCurrentLevel(), -1);
  // Five nodes were ended, but two repeat an earlier border, which leaves two borders and one
  // paragraph. Two level serializers suffice because nodes were nested two deep; siblings share
  // them.
  EXPECT_EQ(tree.GetStoredCount(), 3u);
  EXPECT_EQ(tree.GetLevelSerializerCount(), 2u);
  tree.Finish();
  EXPECT_EQ(json.GetResult().ToStdString(),
            R"({"Document":{"Left":"Border1","Right":"Border1","Up":"Border2","P":"Para1"},)"
            R"("Resources":{"Border1":{"Width":1},"Border2":{"Width":3},)"
            R"("Para1":{"Text":"hi","Down":"Border2"}}})");
}

TEST(TreeSerializerTest, SameContentOfAnotherKindIsAnotherResource) {
  JsonSerializer json(false, false, true);
  TreeSerializer tree(&json);
  tree.BeginNode("B", "x");
  tree.PutNull("v");
  tree.EndNode();
  // Numbering starts at 1 for each kind. "A1" is listed before "B1" although it was written later,
  // so the resources do not follow the order of writing.
  tree.BeginNode("A", "y");
  tree.PutNull("v");
  tree.EndNode();
  tree.Finish();
  EXPECT_EQ(json.GetResult().ToStdString(),
            R"({"x":"B1","y":"A1","Resources":{"A1":{"v":null},"B1":{"v":null}}})");
}

// A node remembered under a token is written again as a reference alone,
// at whatever level the serializer is, and only for its own kind; the token
// is held while remembered.
TEST(TreeSerializerTest, RememberedNodesAreWrittenAsTheirReference) {
  JsonSerializer json(false, false, true);
  TreeSerializer tree(&json);
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> watch = token;
  // The raw address is the lookup key and is taken now, because the token itself is moved away
  // below.
  const void* key = token.get();
  // A miss writes nothing, so the caller has to write the node in full, as the next lines do.
  EXPECT_FALSE(tree.PutKnownNode("TStyle", 11, key));
  tree.BeginNode("TStyle", 11);
  tree.PutInt32("Size", 12);
  tree.EndNode();
  // Ties the token to the node that has just ended. Holding it matters because its address is the
  // key: once freed, the address could belong to a different object and find the wrong node.
  tree.RememberNode(std::move(token));
  EXPECT_FALSE(watch.expired());
  EXPECT_TRUE(tree.PutKnownNode("TStyle", 13, key));  // "Right"
  EXPECT_FALSE(tree.PutKnownNode("PStyle", 13, key));
  tree.BeginNode("Para", "P");
  EXPECT_TRUE(tree.PutKnownNode("TStyle", 11, key));
  tree.EndNode();
  // Nothing is remembered without a node just ended.
  tree.EndNode();  // no open node
  auto other = std::make_shared<int>(2);
  const void* other_key = other.get();
  tree.RememberNode(std::move(other));
  // The ignored end left no node to attach the token to, so its lookup misses, as does a null key.
  EXPECT_FALSE(tree.PutKnownNode("TStyle", 11, other_key));
  EXPECT_FALSE(tree.PutKnownNode("TStyle", 11, nullptr));
  tree.Finish();
  EXPECT_EQ(json.GetResult().ToStdString(),
            R"({"Left":"TStyle1","Right":"TStyle1","P":"Para1",)"
            R"("Resources":{"Para1":{"Left":"TStyle1"},"TStyle1":{"Size":12}}})");
  // Serializers that store no nodes remember nothing.
  InliningTreeSerializer inlining;
  inlining.SetImpl(&json);
  inlining.RememberNode(std::make_shared<int>(3));
  EXPECT_FALSE(inlining.PutKnownNode("TStyle", 11, key));
}

// Nodes asked for in turns among more tokens than the serializer keeps at
// hand are each written as their own reference; a token remembered again
// under another kind answers for that kind only.
TEST(TreeSerializerTest, RememberedNodesTakingTurns) {
  JsonSerializer json(false, false, true);
  TreeSerializer tree(&json);
  std::vector<std::shared_ptr<int>> tokens;
  for (int i = 0; i < 7; ++i) {
    tokens.push_back(std::make_shared<int>(i));
    tree.BeginNode("TStyle", 11);
    // Sizes 10 to 16 all differ, so the seven nodes are stored as "TStyle1" to "TStyle7" and a
    // mixed-up lookup shows in the text.
    tree.PutInt32("Size", 10 + i);
    tree.EndNode();
    tree.RememberNode(tokens.back());
  }
  std::string expected = "{";
  for (int i = 0; i < 7; ++i) expected += (i == 0 ? "" : ",") + std::string(R"("Left":"TStyle)") + std::to_string(i + 1) + "\"";
  tree.StartArray("Turns");
  expected += R"(,"Turns":[)";
  bool first = true;
  for (int round = 0; round < 3; ++round) {
    // Token 0 comes up twice a round, with four others in between, so lookups return to a token
    // after several different ones.
    for (int i : {0, 5, 1, 6, 2, 0, 3, 4}) {
      tree.StartObject(StringRef());
      EXPECT_TRUE(tree.PutKnownNode("TStyle", 11, tokens[static_cast<size_t>(i)].get()));
      tree.EndObject();
      expected += (first ? "" : ",") + std::string(R"({"Left":"TStyle)") + std::to_string(i + 1) + "\"}";
      first = false;
    }
  }
  tree.EndArray();
  expected += "]";
  tree.BeginNode("PStyle", 11);
  tree.PutInt32("Size", 99);
  tree.EndNode();
  // The new kind replaces the old one for this token: asking for "TStyle" now misses, while token
  // 5 still answers.
  tree.RememberNode(tokens[0]);
  expected += R"(,"Left":"PStyle1")";
  EXPECT_FALSE(tree.PutKnownNode("TStyle", 11, tokens[0].get()));
  EXPECT_TRUE(tree.PutKnownNode("PStyle", 11, tokens[0].get()));
  EXPECT_TRUE(tree.PutKnownNode("TStyle", 11, tokens[5].get()));
  expected += R"(,"Left":"PStyle1","Left":"TStyle6")";
  // The tree is not finished here, so only the leading part of the result is compared. Comparing
  // text also allows the repeated "Left" keys.
  EXPECT_EQ(json.GetResult().ToStdString().substr(0, expected.size()), expected);
}

TEST(RunInfoSinkTest, FileNamesFromPaths) {
  struct Case {
    const char* path;
    const char* file;
  } cases[] = {
      {"/a/b/c.cpp", "c.cpp"},
      {"a\\b/c\\d.cpp", "d.cpp"},
      {"dir/", ""},
      {"plain.cpp", "plain.cpp"},
      {"", ""},
  };
  RunInfoSink sink;
  // Both slash directions separate, and whatever follows the last of either is the name; a path
  // ending in a slash leaves it empty.
  for (const Case& c : cases) sink.Report("m", 0, 1, c.path, RunInfoSink::kWarning);
  ASSERT_EQ(sink.GetRecordCount(), 5u);
  for (UInt32 i = 0; i < 5; ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(sink.GetRecord(i).file.ToStdString(), cases[i].file);
    const StringRef file = sink.GetRecord(i).file;
    if (!file.empty()) {
      // The name can be used as a C string, because a zero follows its last character.
      EXPECT_EQ(file.Data()[file.size()], '\0');
    }
  }
}

TEST(RunInfoSinkTest, ReportGroupsErrorsAndWarnings) {
  RunInfoSink sink;
  std::string message = "copied";
  EXPECT_EQ(sink.Report(StringRef(message), 7, 10, "/src/x.cpp", RunInfoSink::kWarning), 7) << "answers its code";
  message = "changed";  // the sink holds its own copy
  FormatArg first("HTML parse error: ");
  // The second argument links back to the first, and the message reads from the start of the
  // chain: "HTML parse error: bad tag".
  FormatArg second("bad tag", &first);
  EXPECT_EQ(sink.Report(second, 1, 333, "/src/Html.cpp", RunInfoSink::kError), 1);
  // The cast selects the overload for C strings. A null message is reported as empty text, and the
  // code -1 is returned as it is but printed unsigned, as 4294967295.
  EXPECT_EQ(sink.Report(static_cast<const char*>(nullptr), -1, 5, "y.cpp", RunInfoSink::kWarning), -1);
  // These 50 count as records, 53 with the three before, but appear nowhere in the report.
  for (int i = 0; i < 50; ++i) sink.Report("many", i, i, "z.cpp", 1);  // neither group
  EXPECT_EQ(sink.GetRecordCount(), 53u);

  const std::string expected =
      "{\n"
      "    \"Errors\": [\n"
      "        {\n"
      "            \"msg\": \"HTML parse error: bad tag\",\n"
      "            \"file\": \"Html.cpp\",\n"
      "            \"line\": 333,\n"
      "            \"code\": 1\n"
      "        }],\n"
      "    \"Warnings\": [\n"
      "        {\n"
      "            \"msg\": \"copied\",\n"
      "            \"file\": \"x.cpp\",\n"
      "            \"line\": 10,\n"
      "            \"code\": 7\n"
      "        },\n"
      "        {\n"
      "            \"msg\": \"\",\n"
      "            \"file\": \"y.cpp\",\n"
      "            \"line\": 5,\n"
      "            \"code\": 4294967295\n"
      "        }]\n"
      "}";
  EXPECT_EQ(sink.GetReport().ToStdString(), expected);
  // Reported messages and those of no reported level are gone: the next
  // report is the empty one until something new arrives.
  EXPECT_EQ(sink.GetRecordCount(), 0u);
  // An unused sink supplies the expected empty report, so its exact layout need not be spelled out
  // here.
  RunInfoSink fresh;
  const std::string empty = fresh.GetReport().ToStdString();
  EXPECT_EQ(sink.GetReport().ToStdString(), empty);
  sink.Report("later", 2, 3, "w.cpp", RunInfoSink::kWarning);
  const std::string later = sink.GetReport().ToStdString();
  EXPECT_NE(later.find("\"later\""), std::string::npos) << later;
  EXPECT_EQ(later.find("copied"), std::string::npos) << later;
}

}  // namespace
}  // namespace zel
