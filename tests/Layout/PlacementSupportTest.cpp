/*
 * Tests three small steps of placing: copying a block's measurements to its box, opening a named
 * structure in the output, and finding the source element behind a piece of layout. A callback
 * records which directions are resolved and in what order, and a content buffer shows which
 * operations were written. The element lookup is tried with a stub whose kind and laid-out state
 * can be set independently.
 */
#include "Layout/FlowOutput/PlacementSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "tests/Layout/FlowTestElements.h"

namespace zel {
namespace Layout {
namespace {

TEST(PositionBox, CopiesTheRecordsAndResolvesTheFlaggedAxesInOrder) {
  static const struct {
    bool horizontal, vertical;
    UInt32 fd, sd;
    // With directions 2 and 3, the horizontal flag alone resolves 2 and the vertical one alone 3.
    // The last row shows that the order follows the directions passed in, not the axes.
    std::vector<UInt32> resolved;
  } kCases[] = {
      {false, false, 2, 3, {}},
      {true, false, 2, 3, {2}},
      {false, true, 2, 3, {3}},
      {true, true, 2, 3, {2, 3}},
      {true, true, 1, 0, {1, 0}},  // the line's own order, whatever the axes
  };
  for (const auto& c : kCases) {
    BoxExtents block;
    block.extent = {1, 2, 3, 4};
    block.margins = {5, 6, 7, 8};
    // The box starts without the block's values, so what the callback finds in it must have been
    // copied by the call.
    BoxExtents box;
    std::vector<UInt32> resolved;
    const bool flags[2] = {c.horizontal, c.vertical};
    PositionBox(box, block, flags, c.fd, c.sd, [&](UInt32 d) {
      // The records are copied before any resolution runs.
      EXPECT_EQ(box.extent[3], 4);
      resolved.push_back(d);
    });
    EXPECT_EQ(resolved, c.resolved);
    EXPECT_EQ(box.margins[0], 5);
    EXPECT_EQ(box.margins[3], 8);
  }
}

TEST(EmitPlacementMarker, OpensTheNamedStructureOnThePlacementsOutput) {
  PageContentBuffer out;
  // An empty name writes nothing, so no structure is opened that would later have to be closed.
  EmitPlacementMarker(out, StringRef(""));
  EXPECT_TRUE(out.Ops().empty());
  EmitPlacementMarker(out, StringRef("<<*Header:3:>>"));
  ASSERT_EQ(out.Ops().size(), 1u);
  EXPECT_EQ(out.Ops()[0].kind, PageContentBuffer::kBeginStructure);
  EXPECT_EQ(out.Ops()[0].text, "<<*Header:3:>>");
}

// An element that only answers its kind.
class KindOnly : public iConstElement {
 public:
  // Taking both answers as arguments allows combinations that a real element would tie together.
  KindOnly(TypeMaskBits mask, bool laid_out) : m_mask(mask), m_laid_out(laid_out) {}
  const iConstElement* Sibling() const override { return nullptr; }
  TypeMaskBits TypeMask() const override { return m_mask; }
  iMutableElement* CreateMutable(iMutableElement*, iPaginationContext*) const override { return nullptr; }
  void Serialize(iTreeSerializer&, UInt32) const override {}
  bool IsMutable() const override { return m_laid_out; }

 private:
  TypeMaskBits m_mask;
  bool m_laid_out;
};

TEST(ResolveWrappedElement, SourceElementsAreThemselvesOtherLaidOutPiecesNone) {
  testing_elements::Tree t;
  EXPECT_EQ(ResolveWrappedElement(nullptr), nullptr);
  EXPECT_EQ(ResolveWrappedElement(&t.root), &t.root);
  const KindOnly source_paragraph(TypeMask::kParagraph, false);
  EXPECT_EQ(ResolveWrappedElement(&source_paragraph), &source_paragraph);
  // A laid-out piece with no source of its own must give null, not its own address.
  const KindOnly laid_out_run(TypeMask::kMutableTextRun, true);
  EXPECT_EQ(ResolveWrappedElement(&laid_out_run), nullptr);
  // A laid-out kind without a source node gives none.
  const KindOnly stranger(TypeMask::kMutableParagraph, true);
  EXPECT_EQ(ResolveWrappedElement(&stranger), nullptr);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
