// Where the markup readers' bench and dump tool read into: a fresh flow
// document holding one empty paragraph with one default-styled run, and the
// path to that run, at which the readers insert.
#pragma once

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"

namespace zel_bench {

struct ReaderTarget {
  zel::Layout::SimpleFlowDocument doc;
  zel::Layout::ElementPath path;

  ReaderTarget() {
    using namespace zel::Layout;
    SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    SimpleTextRun* run = p->AppendDefaultStyledRun(nullptr);
    path.Push(doc.GetCurrentSection());
    path.Push(p);
    path.Push(run);
  }
};

}  // namespace zel_bench
