#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "global/VokError.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPath.h"
#include "qzd/QZTestDoc.h"

using namespace zel;
using namespace zel::qztest;

namespace {

class GStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdTerminate();
    qzdInit();
    qzSetMessageSink([](const char*) {});
  }
  // Later suites expect a fresh engine record.
  void TearDown() override {
    qzSetMessageSink(nullptr);
    qzdTerminate();
    qzdInit();
  }
};

}  // namespace

TEST_F(GStateTest, InitialValues) {
  const QZMatrix zero{0, 0, 0, 0, 0, 0}, flip{1, 0, 0, -1, 0, 200};
  const struct {
    const QZMatrix* initial;
    QZMatrix want;
  } cases[] = {{nullptr, {1, 0, 0, 1, 0, 0}}, {&zero, {1, 0, 0, 1, 0, 0}}, {&flip, flip}};
  for (const auto& c : cases) {
    QZGState gs;
    std::memset(&gs, 0x5A, sizeof gs);
    qzGStateInit(&gs, c.initial);
    EXPECT_EQ(gs.ctm.a, c.want.a);
    EXPECT_EQ(gs.ctm.d, c.want.d);
    EXPECT_EQ(gs.ctm.f, c.want.f);
    EXPECT_EQ(gs.line_width, 1.0f);
    EXPECT_EQ(gs.miter_limit, 10.0f);
    EXPECT_EQ(gs.horizontal_scaling, 100.0f);
    EXPECT_EQ(gs.ext_gstate_top, -1);
    EXPECT_EQ(gs.ext_gstate_changed, 1);
    EXPECT_EQ(gs.clip, nullptr);
    EXPECT_EQ(gs.font, nullptr);
    EXPECT_EQ(gs.text_matrix.a, 1);
    EXPECT_EQ(gs.text_line_matrix.d, 1);
    EXPECT_EQ(gs.text_position_matrix.a, 0);
    qzGStateRelease(&gs);
  }
  // The shared default colour is set afresh on every call without a state.
  QZColour* shared = qzGStateFillColour(nullptr);
  shared->components[0] = 0.5f;
  EXPECT_EQ(qzGStateFillColour(nullptr)->components[0], 0);
  QZGState gs;
  qzGStateInit(&gs, nullptr);
  EXPECT_EQ(qzGStateFillColour(&gs), &gs.fill);
}

// A text clip is dropped from the current state at a save (and counted);
// the saved copy keeps it and the restore brings it back. A path clip
// carries past the save.
TEST_F(GStateTest, SaveDropsATextClip) {
  auto d = MakeDoc("");
  QZPage* page = qzDocGetPage(d->doc, 0);
  qzPageResetContent(page, true);
  QZVis* text = qzVisCreate(page->object_pool, kQZVisText, nullptr);
  QZVis* path = qzVisCreate(page->object_pool, kQZVisPath, nullptr);
  const struct {
    QZVis* clip;
    bool dropped;
  } cases[] = {{text, true}, {path, false}};
  for (const auto& c : cases) {
    page->gstate.clip = c.clip;
    const Int32 count = page->dropped_text_clips;
    ASSERT_EQ(qzGStatePush(page), 0u);
    EXPECT_EQ(page->gstate.clip, c.dropped ? nullptr : c.clip);
    EXPECT_EQ(page->gstate_slots[0].clip, c.clip);
    EXPECT_EQ(page->dropped_text_clips, count + (c.dropped ? 1 : 0));
    ASSERT_EQ(qzGStatePop(page), 0u);
    EXPECT_EQ(page->gstate.clip, c.clip);
  }
  // 256 saves succeed, the next is refused; a restore with nothing saved
  // does nothing.
  for (int i = 0; i < kQZGStateSlots; ++i) ASSERT_EQ(qzGStatePush(page), 0u);
  EXPECT_EQ(qzGStatePush(page), 20u);
  EXPECT_EQ(page->gstate_depth, kQZGStateSlots);
  page->gstate_depth = 0;
  EXPECT_EQ(qzGStatePop(page), 0u);
  qzPageRelease(page);
}

// Clips into the pool about to be emptied are cleared; others stay.
TEST_F(GStateTest, DanglingClipsAreCleared) {
  auto d = MakeDoc("");
  QZPage* page = qzDocGetPage(d->doc, 0);
  qzPageResetContent(page, true);
  QZVis* in_pool = qzVisCreate(page->object_pool, kQZVisPath, nullptr);
  QZVis outside{};
  page->gstate.clip = in_pool;
  ASSERT_EQ(qzGStatePush(page), 0u);
  page->gstate.clip = &outside;
  ASSERT_EQ(qzGStatePush(page), 0u);
  page->gstate.clip = in_pool;
  qzGStateCheckDanglingClips(page, page->object_pool);
  EXPECT_EQ(page->gstate.clip, nullptr);
  EXPECT_EQ(page->gstate_slots[0].clip, nullptr);
  EXPECT_EQ(page->gstate_slots[1].clip, &outside);
  // The full reset checks before it empties the pool.
  page->gstate.clip = qzVisCreate(page->object_pool, kQZVisPath, nullptr);
  qzPageResetContent(page, true);
  EXPECT_EQ(page->gstate.clip, nullptr);
  qzPageRelease(page);
}

// Objects read from content take the state's clip and snapshot when made:
// a clipping path becomes the clip, a text in render mode 7 opens a
// text-clip group holding what follows up to the restore.
TEST_F(GStateTest, ReadObjectsTakeTheClip) {
  auto d = MakeDoc("q 0 0 50 50 re W n 1 0 0 rg 5 5 10 10 re f Q "
                   "q BT /F1 12 Tf 7 Tr 10 10 Td (Clip) Tj ET 0 0 100 100 re f Q 20 20 5 5 re f");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<std::pair<int, int>> shape;  // kind, sub-kind or paint, at the outermost level
  for (QZVis* v = page->root.next; v; v = v->next) shape.emplace_back(v->kind, v->kind == kQZVisGroup ? v->subkind : v->paint);
  EXPECT_EQ(shape, (std::vector<std::pair<int, int>>{{kQZVisGroup, kQZGroupClip}, {kQZVisGroup, kQZGroupTextClip}, {kQZVisPath, 5}}));
  QZVis* text_clip = page->root.next->next;
  ASSERT_NE(text_clip->first_child, nullptr);
  EXPECT_EQ(text_clip->first_child->kind, kQZVisText);
  ASSERT_NE(text_clip->first_child->next, nullptr);
  EXPECT_EQ(text_clip->first_child->next->kind, kQZVisPath);
  EXPECT_EQ(page->gstate.clip, nullptr);  // restored past both clips
  qzPageRelease(page);
}

// A text takes the reader's private marks when made: the CID value, the
// text attributes (TextIsUnicode sets 0x200) and the line breaks; more
// than 255 breaks are refused with error 28.
TEST_F(GStateTest, TextsTakeThePendingMarks) {
  auto d = MakeDoc("/SelvoCID << /CI 7 >> DP /SelvoObject << /Type /TextAttribs /TextIsUnicode true >> DP "
                   "BT /F1 12 Tf 10 10 Td (a) Tj ET");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  QZVis* t = nullptr;
  for (QZVis* v : Objects(page))
    if (v->kind == kQZVisText) t = v;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->cid, 7);
  EXPECT_NE(t->text_attributes, nullptr);
  EXPECT_TRUE(t->flags & 0x200);
  EXPECT_EQ(t->tag, -1);
  qzTextSetTag(t, 4);
  EXPECT_EQ(t->tag, 4);
  // Too many pending breaks.
  QZChars* chars = qzCharsCreate(page->object_pool, 1);
  chars->chars[0] = QZCharRecord{};
  chars->chars[0].value = chars->chars[0].raw = 'x';
  page->break_count = 256;
  vokClearError();
  EXPECT_EQ(qzTextCreateFromState(page, chars, false, false), 28u);
  EXPECT_STREQ(vokGetErrorText(), "Parse Info lineBreakCount 256 > 255");
  page->break_count = 3;
  ASSERT_EQ(qzTextCreateFromState(page, chars, false, false), 0u);
  EXPECT_EQ(page->insertion_point->line_breaks, 3);
  EXPECT_EQ(page->break_count, 0);
  vokClearError();
  qzPageRelease(page);
}
