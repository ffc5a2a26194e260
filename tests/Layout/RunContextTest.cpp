// The flow document's run context: paginations without run information of
// their own report into its sink, whose report empties what it reported;
// the timer runs from the context's making.
#include <gtest/gtest.h>

#include <string>

#include "Common/RunInfoSink.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/RunContext.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"

namespace zel {
namespace Layout {
namespace {

TEST(RunContextTest, PaginationReportsIntoTheDocumentsSink) {
  SimpleFlowDocument doc;
  // A signal outside any paragraph is skipped with a warning.
  doc.GetCurrentSection()->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), Int32{SignalTab});
  FlowRunContext& context = doc.GetRunContext();
  EXPECT_EQ(&context, &doc.GetRunContext()) << "made once";
  EXPECT_EQ(context.Timer().clock, 0);
  EXPECT_GE(context.Timer().SecondsSinceStart(), 0.0);
  EXPECT_EQ(context.index, -1);

  NullContentStream& out = NullContentStream::Shared();
  doc.PaginateAll(*doc.GetPaginationDescription(), out, nullptr);
  const std::string report = context.Sink().GetReport().ToStdString();
  EXPECT_NE(report.find("\"Warnings\""), std::string::npos) << report;
  EXPECT_NE(report.find("Attempting to place signal element outside of paragraph"), std::string::npos) << report;
  EXPECT_NE(report.find("SimpleSignal"), std::string::npos) << report;
  const std::string again = context.Sink().GetReport().ToStdString();
  EXPECT_EQ(again.find("Attempting"), std::string::npos) << again;
}

}  // namespace
}  // namespace Layout
}  // namespace zel
