// The shared recording doubles as the style tests use them: key/value
// events of nodes written inline, and content-handler calls.
#pragma once

#include "Common/TreeSerializerHooks.h"
#include "tests/support/RecordingContentHandler.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel::Layout::test {

// An inlining tree serializer whose events land in the recording sink.
struct RecordingTree {
  zel::test::RecordingKeyValueSink sink;
  InliningTreeSerializer tree;
  RecordingTree() { tree.SetImpl(&sink); }
  const std::vector<std::string>& Events() const { return sink.Events(); }
};

using DrawRecorder = zel::test::RecordingContentHandler;

}  // namespace zel::Layout::test
