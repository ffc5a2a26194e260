#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "global/VokError.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZTextLine.h"
#include "qzd/QZVis.h"

namespace zel {
namespace {

// Galley lines made by hand: one-character text objects at a baseline.
class TextLines : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdInit();
    pool = vokChainCreate(1 << 16);
  }
  void TearDown() override { vokChainFree(pool, __FILE__, __LINE__); }

  QZVis* Char(UInt16 code, float x, float y, float size) {
    QZVis* v = qzVisCreate(pool, kQZVisText, nullptr);
    v->chars = qzCharsCreate(pool, 1);
    v->chars->count = 1;
    std::memset(&v->chars->chars[0], 0, sizeof(QZCharRecord));
    v->chars->chars[0].value = v->chars->chars[0].raw = code;
    v->font_size = v->rendered_size = size;
    v->quad = {{{x, y}, {x, y + size}, {x + size / 2, y + size}, {x + size / 2, y}}};
    return v;
  }
  QZTextLine* Line(const std::string& text, float y, std::vector<float> sizes = {}) {
    auto* l = static_cast<QZTextLine*>(vokChainAllocr(pool, sizeof(QZTextLine)));
    std::memset(l, 0, sizeof *l);
    l->count = static_cast<Int32>(text.size());
    l->chars = static_cast<QZVis**>(vokChainAllocr(pool, sizeof(QZVis*) * (text.size() + 1)));
    for (size_t i = 0; i < text.size(); ++i)
      l->chars[i] = Char(static_cast<UInt16>(text[i]), 10.0f * i, y, sizes.empty() ? 10.0f : sizes[i]);
    l->quad = {{{0, y}, {0, y + 10}, {100, y + 10}, {100, y}}};
    return l;
  }
  VOKChain* pool = nullptr;
};

TEST_F(TextLines, CharactersAndSteps) {
  QZTextLine* a = Line("abc", 100);
  QZTextLine* empty = Line("", 90);
  QZTextLine* b = Line("de", 80);
  qzTLLink(a, empty);
  qzTLLink(empty, b);
  qzTLLink(b, b);  // never to itself
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(qzTLGetChar(a, 10), a->chars[2]);
  vokClearError();
  EXPECT_EQ(qzTLGetChar(empty, 0), nullptr);
  EXPECT_EQ(vokGetError(), 19u);
  EXPECT_EQ(std::string(vokGetErrorText()).rfind("qzTLGetChar", 0), 0u);
  EXPECT_EQ(qzTLGetChar(a, -1), nullptr);
  EXPECT_EQ(qzTLGetUnicodeAt(a, 1), 'b');
  EXPECT_EQ(qzTLGetUnicodeAt(a, 3), 0);

  struct Step {
    QZTextLine* line;
    Int32 index;
    Int32 ok;
    QZTextLine* to_line;
    Int32 to_index;
  };
  const Step back[] = {
      {a, 0, 0, nullptr, 0},  // nothing before the first position
      {b, 0, 1, a, 2},        // over the empty line to the last of "abc"
      {a, 2, 1, a, 1},
      {a, 7, 1, a, 3},        // past the end: the end
  };
  for (const Step& s : back) {
    QZTextLine* l = nullptr;
    Int32 i = -9;
    EXPECT_EQ(qzTLStepBack(&l, &i, s.line, s.index), s.ok) << s.index;
    if (s.ok) {
      EXPECT_EQ(l, s.to_line);
      EXPECT_EQ(i, s.to_index);
    }
  }
  QZTextLine* l = nullptr;
  Int32 i = 0;
  EXPECT_EQ(qzTLStepForward(&l, &i, a, 2), 1);
  EXPECT_EQ(l, b);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(qzTLStepForward(&l, &i, b, 1), 0);
  EXPECT_EQ(qzTLFirst(b), a);
}

TEST_F(TextLines, Leading) {
  struct Case {
    const char* name;
    std::vector<float> first, second;
    float gap;
    const char* mode;
    float value;
  };
  const Case cases[] = {
      {"uniform 10 pt, 12 apart", {10, 10, 10}, {10, 10, 10}, 12, "Auto", 1.2f},
      {"uniform 10 pt, 15 apart", {10, 10, 10}, {10, 10, 10}, 15, "Auto", 1.5f},
      {"mixed sizes", {10, 12, 10}, {10, 10, 10}, 12, "Exactly", 12.0f},
      {"lines on top of each other", {10, 10, 10}, {10, 10, 10}, 1, "Auto", 1.2f},
  };
  for (const Case& c : cases) {
    QZTextLine* x = Line("abc", 100, c.first);
    QZTextLine* y = Line("def", 100 - c.gap, c.second);
    qzTLLink(x, y);
    const char* mode = nullptr;
    EXPECT_NEAR(qzTLComputeLeading(x, y, &mode), c.value, 5e-4) << c.name;
    EXPECT_STREQ(mode, c.mode) << c.name;
  }
  QZTextLine* z = Line("ab", 0, {8, 14});
  EXPECT_FLOAT_EQ(qzTLMaxVisibleSize(z), 14.0f);
  QZTextLine* spaces = Line("  ", 0, {9, 9});
  qzTLLink(z, spaces);
  EXPECT_FLOAT_EQ(qzTLMaxVisibleSize(spaces), 14.0f);  // from the line before
}

TEST_F(TextLines, DominantBaseline) {
  QZVis* chars[5] = {Char('a', 0, 100, 10), Char('b', 10, 103, 10), Char('c', 20, 103.5f, 10),
                     Char('d', 30, 103.2f, 10), Char('e', 40, 100.5f, 10)};
  EXPECT_EQ(qzTLDominantBaselineChar(chars, 5, 0), 1);
  EXPECT_EQ(qzTLDominantBaselineChar(chars, 1, 0), 0);
  EXPECT_EQ(qzTLDominantBaselineChar(chars, 0, 0), 0);
}

TEST_F(TextLines, RangeCounts) {
  QZTextLine* a = Line("abcde", 100);
  QZTextLine* b = Line("fgh", 88);
  qzTLLink(a, b);
  struct Case {
    QZVis* start;
    QZVis* end;
    Int32 count;
  };
  QZVis* stranger = Char('z', 0, 0, 10);
  const Case cases[] = {
      {a->chars[2], b->chars[1], 5},
      {a->chars[0], a->chars[4], 5},
      {b->chars[0], b->chars[0], 1},
      {a->chars[0], stranger, 0},
  };
  for (const Case& c : cases) {
    QZRange r{b, c.start, c.end, 0};
    EXPECT_EQ(qzRangeCount(&r), c.count);
  }
  // A soft hyphen at a line's end is not counted.
  QZTextLine* h = Line("ab-", 60);
  h->chars[2]->chars->chars[0].value = 0xAD;
  QZTextLine* k = Line("cd", 48);
  qzTLLink(h, k);
  QZRange r{h, h->chars[0], k->chars[1], 0};
  EXPECT_EQ(qzRangeCount(&r), 4);
}

}  // namespace
}  // namespace zel
