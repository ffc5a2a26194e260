// A paragraph style shared from another: the same content, set values and
// values set equal to what they would inherit alike, and each style edited
// on its own afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleParagraphStyle.h"
#include "StyleRecorders.h"

namespace zel {
namespace Layout {
namespace {

std::vector<std::string> Written(const iParagraphStyle& style) {
  test::RecordingTree t;
  style.Serialize(t.tree);
  return t.Events();
}

iParagraphStyle& At(FrugalStyleManager& styles, const StyleHandle& h) { return *styles.GetParagraphStyle(h.index); }

TEST(ParagraphStyleSharing, TheSharedStyleHoldsExactlyTheSourceValues) {
  // The source is shared while it is the style in edit, and again once an
  // edit of another style has committed it.
  for (const bool committed : {false, true}) {
    FrugalStyleManager styles;
    const StyleHandle source = styles.CreateParagraphStyle();
    // A value set to what it would inherit stays set; a copy drops it.
    At(styles, source).SetSpaceAfter(styles.GetDefaultParagraphStyle().GetSpaceAfter());
    At(styles, source).SetStartIndent(36.0);
    if (committed) At(styles, styles.CreateParagraphStyle()).SetTextIndent(4.0);

    const StyleHandle shared = styles.ShareParagraphStyle(source.index);
    ASSERT_NE(shared.index, source.index);
    EXPECT_EQ(Written(At(styles, shared)), Written(At(styles, source))) << committed;
    EXPECT_TRUE(At(styles, shared).IsPropertySet(ParagraphSet::kSpaceAfter)) << committed;
    EXPECT_TRUE(At(styles, shared).Equals(At(styles, source))) << committed;

    const StyleHandle copied = styles.CreateParagraphStyleFrom(At(styles, source));
    EXPECT_FALSE(At(styles, copied).IsPropertySet(ParagraphSet::kSpaceAfter))
        << "a copy takes only the values that differ; sharing is what keeps them";
  }
}

TEST(ParagraphStyleSharing, EditsAfterSharingStayWithTheEditedStyle) {
  FrugalStyleManager styles;
  const StyleHandle source = styles.CreateParagraphStyle();
  At(styles, source).SetStartIndent(36.0);
  const StyleHandle a = styles.ShareParagraphStyle(source.index);
  const StyleHandle b = styles.ShareParagraphStyle(a.index);

  At(styles, a).SetStartIndent(72.0);
  At(styles, source).SetTextIndent(-18.0);
  At(styles, b).SetSpaceAfter(5.0);

  EXPECT_DOUBLE_EQ(At(styles, source).GetStartIndent(), 36.0);
  EXPECT_DOUBLE_EQ(At(styles, source).GetTextIndent(), -18.0);
  EXPECT_DOUBLE_EQ(At(styles, a).GetStartIndent(), 72.0);
  EXPECT_DOUBLE_EQ(At(styles, a).GetTextIndent(), 0.0);
  EXPECT_DOUBLE_EQ(At(styles, b).GetStartIndent(), 36.0);
  EXPECT_DOUBLE_EQ(At(styles, b).GetTextIndent(), 0.0);
  EXPECT_DOUBLE_EQ(At(styles, b).GetSpaceAfter(), 5.0);
  EXPECT_DOUBLE_EQ(At(styles, source).GetSpaceAfter(), At(styles, a).GetSpaceAfter());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
