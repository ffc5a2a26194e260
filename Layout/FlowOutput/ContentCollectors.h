// Handlers through which pagination replays placed content to learn about
// it without producing output: where the content may break between
// paragraphs, and which footnote references it holds (floats included).
#pragma once

#include <vector>

#include "Layout/FlowOutput/PositionTrackingHandler.h"

namespace zel {
namespace Layout {

// Records the tracked y of every "{{PotentialParaBreak}}" signal into the
// caller's list; "{{PopPotentialParaBreak}}" withdraws the last one. No
// signal text is forwarded.
class ParaBreakPositionsCollector : public PositionTrackingHandler {
 public:
  // `positions` outlives the collector; (x, y) is the negated offset from
  // which positions are measured.
  ParaBreakPositionsCollector(std::vector<Int32>& positions, Int32 x = 0, Int32 y = 0) noexcept
      : PositionTrackingHandler(nullptr, x, y), m_positions(&positions) {}
  ~ParaBreakPositionsCollector() override;

  void OnTextSignal(TextView text) override;

 private:
  std::vector<Int32>* m_positions;
};

// Gathers footnote references in the order met, replaying float content
// into itself; everything else is discarded.
class FootnoteCollector : public NullContentStream {
 public:
  struct Reference {
    void* object;
    Int32 value;
  };
  ~FootnoteCollector() override;

  void OnFootnoteReference(void* reference, Int32 value) override { m_references.push_back({reference, value}); }
  // The object is an iFloatingContentInserter; its wrap answer is or-ed into
  // the float flag. The float content is replayed into the collector itself
  // (the null handler's list replay), up to a bounded nesting depth.
  void OnObstructingElements(void* object, ElementListView list) override;

  const std::vector<Reference>& References() const noexcept { return m_references; }
  std::vector<Reference>& MutableReferences() noexcept { return m_references; }
  bool SawWrappingFloat() const noexcept { return m_float_flag; }

 private:
  std::vector<Reference> m_references;
  bool m_float_flag = false;
  UInt32 m_depth = 0;
};

}  // namespace Layout
}  // namespace zel
