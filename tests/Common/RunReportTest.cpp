/*
 * Checks the JSON report that RunInfoSink builds from messages, named lists and values written
 * directly by a caller. Messages are grouped by level, and GetReport takes what it writes out of
 * the sink, so the next report starts empty. Most tests search the text for fragments and compare
 * their positions, which proves the order without fixing the whole layout, and then let an
 * external JSON parser judge the syntax. The group writer is also tested alone against a recording
 * sink, where the exact sequence of calls matters.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Common/RunInfoSink.h"
#include "tests/support/RecordingTreeSerializer.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

// True when python3's JSON reader accepts the text.
bool ParsesAsJson(const std::string& text, const std::string& folder) {
  const std::string path = folder + "/report.json";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the parser opens the file.
  std::ofstream(path, std::ios::binary) << text;
  const std::string command = "python3 -m json.tool '" + path + "' > /dev/null 2>&1";
  // Any non-zero status counts as a rejection, so a machine without python3 fails these tests too.
  return std::system(command.c_str()) == 0;
}

TEST(RunReport, ErrorsThenWarningsEscapedAndWithoutFolders) {
  RunInfoSink sink;
  // The arguments after the text are code, line, file and level. A warning is reported first on
  // purpose, so that errors leading the report shows grouping by level and not order of arrival.
  sink.Report("first \"quoted\" warning", 1, 10, StringRef("/home/someone/build/Layout/a.cpp"), RunInfoSink::kWarning);
  sink.Report("back\\slash\nnew line\ttab \x01 control", 2, 20, StringRef("C:\\src\\b.cpp"), RunInfoSink::kError);
  sink.Report("font \xC3\xA9t\xC3\xA9 </script>", 3, 30, StringRef("c.cpp"), RunInfoSink::kWarning);
  // Level 2 is neither error nor warning, so the message must not appear in the report.
  sink.Report("never reported", 4, 40, StringRef("d.cpp"), 2);
  const StringRef report = sink.GetReport();
  const std::string text(report.Data(), report.size());
  SCOPED_TRACE(text);
  const size_t errors = text.find("\"Errors\"");
  const size_t warnings = text.find("\"Warnings\"");
  ASSERT_NE(errors, std::string::npos);
  ASSERT_NE(warnings, std::string::npos);
  EXPECT_LT(errors, warnings);
  EXPECT_NE(text.find("first \\\"quoted\\\" warning"), std::string::npos);
  EXPECT_NE(text.find("back\\\\slash\\nnew line\\ttab"), std::string::npos);
  // JSON does not allow raw control characters inside strings, so the byte itself must be gone,
  // whatever escape replaces it.
  EXPECT_EQ(text.find('\x01'), std::string::npos);
  // Only the file name is kept, for paths with slashes and with backslashes alike, so reports do
  // not reveal the folders of the build machine.
  EXPECT_EQ(text.find("/home"), std::string::npos);
  EXPECT_EQ(text.find("C:"), std::string::npos);
  EXPECT_NE(text.find("\"a.cpp\""), std::string::npos);
  EXPECT_NE(text.find("\"b.cpp\""), std::string::npos);
  EXPECT_EQ(text.find("never reported"), std::string::npos);
  // The first warning comes before the second.
  EXPECT_LT(text.find("quoted"), text.find("font"));
  testing_support::TempDir dir;
  EXPECT_TRUE(ParsesAsJson(text, dir.Path()));
}

// One group per level, in the order the messages came; written messages
// leave the sink, others stay; a level without messages writes no key.
TEST(RunReport, MessageGroupsTakeTheirMessagesOutOfTheSink) {
  RunInfoSink sink;
  sink.Report("first warning", 7, 10, StringRef("a.cpp"), RunInfoSink::kWarning);
  sink.Report("an error", 8, 20, StringRef(""), RunInfoSink::kError);
  sink.Report("second warning", 9, 30, StringRef("b.cpp"), RunInfoSink::kWarning);
  sink.Report("a note", 1, 40, StringRef("c.cpp"), 2);
  test::RecordingKeyValueSink out;
  sink.WriteMessageGroup(out, RunInfoSink::kError, StringRef("Errors"));
  sink.WriteMessageGroup(out, RunInfoSink::kWarning, StringRef("Warnings"));
  // Each message becomes one object with the keys msg, file, line and code in this order. An empty
  // file name is still written, as an empty text.
  EXPECT_EQ(out.Text(),
            "StartArray Errors\nStartObject\nText msg=\"an error\"\nText file=\"\"\nInt32 line=20\n"
            "UInt32 code=8\nEndObject\nEndArray\n"
            "StartArray Warnings\nStartObject\nText msg=\"first warning\"\nText file=\"a.cpp\"\n"
            "Int32 line=10\nUInt32 code=7\nEndObject\nStartObject\nText msg=\"second warning\"\n"
            "Text file=\"b.cpp\"\nInt32 line=30\nUInt32 code=9\nEndObject\nEndArray\n");
  // Only the level 2 note is left, because neither group call asked for its level.
  ASSERT_EQ(sink.GetRecordCount(), 1u) << "other levels stay";
  EXPECT_EQ(sink.GetRecord(0).message, StringRef("a note"));
  test::RecordingKeyValueSink none;
  // The errors were taken by the first call, so this one must not even open an array. A fresh
  // recorder makes that visible as no events at all.
  sink.WriteMessageGroup(none, RunInfoSink::kError, StringRef("Errors"));
  EXPECT_TRUE(none.Events().empty());
  EXPECT_EQ(sink.GetRecordCount(), 1u);
}

TEST(RunReport, NamedListsFollowInNameOrderAndEmptyWithEachReport) {
  RunInfoSink sink;
  // Registered in reverse name order, so that alpha coming before zeta in the report can only come
  // from sorting by name.
  const Int32 zeta = sink.RegisterNamedList(StringRef("zeta fonts"));
  const Int32 alpha = sink.RegisterNamedList(StringRef("alpha \"names\""));
  const Int32 empty = sink.RegisterNamedList(StringRef("never filled"));
  // Registering a known name returns its existing id, so separate callers can share one list.
  EXPECT_EQ(sink.RegisterNamedList(StringRef("zeta fonts")), zeta);
  sink.AddToNamedList(zeta, StringRef("Z1"));
  sink.AddToNamedList(alpha, StringRef("A1 </b>"));
  sink.AddToNamedList(zeta, StringRef("Z2"));
  // Ids that no registration returned, past the end or negative, are ignored without an error.
  sink.AddToNamedList(99, StringRef("ignored"));
  sink.AddToNamedList(-1, StringRef("ignored"));
  sink.Report("a warning", 1, 1, StringRef("w.cpp"), RunInfoSink::kWarning);
  EXPECT_EQ(sink.GetNamedListSize(zeta), 2u);
  const StringRef report = sink.GetReport();
  const std::string text(report.Data(), report.size());
  SCOPED_TRACE(text);
  const size_t warnings = text.find("\"Warnings\"");
  const size_t a = text.find("\"alpha \\\"names\\\"\"");
  const size_t z = text.find("\"zeta fonts\"");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(z, std::string::npos);
  EXPECT_LT(warnings, a);
  EXPECT_LT(a, z);
  // Names are sorted between lists, but entries within one list keep the order in which they were
  // added.
  EXPECT_LT(text.find("Z1"), text.find("Z2"));
  EXPECT_EQ(text.find("never filled"), std::string::npos);
  EXPECT_EQ(text.find("ignored"), std::string::npos);
  (void)empty;
  testing_support::TempDir dir;
  EXPECT_TRUE(ParsesAsJson(text, dir.Path()));
  // Taking the report empties the list but keeps its registration, so the id can still be queried.
  EXPECT_EQ(sink.GetNamedListSize(zeta), 0u);
  const StringRef again = sink.GetReport();
  EXPECT_EQ(std::string(again.Data(), again.size()).find("zeta fonts"), std::string::npos);
}

// What a caller writes through the sink's own serializer operations shares
// the report's object, before the groups; each report starts a new object
// holding only what came after the report before.
TEST(RunReport, CallersWritesShareTheReportUntilItIsTaken) {
  RunInfoSink sink;
  sink.PutText(StringRef("Source"), StringRef("first run"));
  sink.Report("a warning", 1, 1, StringRef("w.cpp"), RunInfoSink::kWarning);
  // Copied into a string of its own, so the checks do not depend on what the sink does with its
  // text later.
  const std::string first = sink.GetReport().ToStdString();
  SCOPED_TRACE(first);
  const size_t source = first.find("\"first run\"");
  ASSERT_NE(source, std::string::npos);
  EXPECT_LT(source, first.find("\"Warnings\""));
  testing_support::TempDir dir;
  EXPECT_TRUE(ParsesAsJson(first, dir.Path()));

  sink.PutText(StringRef("Source"), StringRef("second run"));
  const std::string second = sink.GetReport().ToStdString();
  SCOPED_TRACE(second);
  EXPECT_NE(second.find("\"second run\""), std::string::npos);
  EXPECT_EQ(second.find("first run"), std::string::npos);
  // The warning went out with the first report, and with no new messages the second has no such
  // key.
  EXPECT_EQ(second.find("Warnings"), std::string::npos);
  EXPECT_TRUE(ParsesAsJson(second, dir.Path()));
  // Nothing written: the empty object.
  const std::string third = sink.GetReport().ToStdString();
  EXPECT_TRUE(ParsesAsJson(third, dir.Path())) << third;
  EXPECT_EQ(third.find("run"), std::string::npos) << third;
}

}  // namespace
}  // namespace Layout
}  // namespace zel
