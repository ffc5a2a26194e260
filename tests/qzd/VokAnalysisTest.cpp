#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZTestDoc.h"
#include "strelo2/VokAnalysis.h"
#include "tovakserver/TovakServer.h"

namespace zel {
namespace {

class Analysis : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdTerminate();
    ASSERT_EQ(qzdInit(), 0u);
  }
};

TEST_F(Analysis, NewWordRunBuffers) {
  VokWordRun* run = vokWordRunCreate();
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->text->capacity, 30u);
  EXPECT_EQ(run->second->capacity, 120u);
  EXPECT_EQ(run->third->capacity, 15u);
  EXPECT_EQ(run->fourth->capacity, 60u);
  EXPECT_EQ(run->fifth->capacity, 60u);
  EXPECT_EQ(run->text->length, 0u);
  EXPECT_EQ(run->text->data[0], 0);
  run->next = vokWordRunCreate();
  EXPECT_EQ(vokWordRunListFree(run), 0u);
}

VokPositionNode* Node(UInt16 id, Byte flags, VokPositionNode* next) {
  auto* n = static_cast<VokPositionNode*>(std::calloc(1, sizeof(VokPositionNode)));
  n->id = id;
  n->flags = flags;
  n->next = next;
  return n;
}

std::vector<std::pair<UInt16, Byte>> Ids(const VokPositionNode* n) {
  std::vector<std::pair<UInt16, Byte>> out;
  for (; n; n = n->next) out.emplace_back(n->id, n->flags);
  return out;
}

TEST_F(Analysis, PositionListPruning) {
  struct Case {
    std::vector<std::pair<UInt16, Byte>> in, out;
  };
  const Case cases[] = {
      {{{1, 0}, {2, 0}, {1, 0}}, {{1, 0}}},
      {{{1, 0x20}, {2, 0}, {1, 0}}, {{1, 0x20}, {1, 0}}},
      {{{3, 0}, {3, 0}}, {{3, 0}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    VokPage page{};
    VokPositionNode* head = nullptr;
    for (auto it = c.in.rbegin(); it != c.in.rend(); ++it) head = Node(it->first, it->second, head);
    page.positions[0] = head;
    page.positions[1] = Node(9, 0, Node(8, 0, nullptr));
    vokPositionListPrune(&page);
    EXPECT_EQ(page.positions[1], nullptr);
    EXPECT_EQ(Ids(page.positions[0]), c.out);
    for (VokPositionNode* n = page.positions[0]; n;) {
      VokPositionNode* next = n->next;
      std::free(n);
      n = next;
    }
  }
}

TEST_F(Analysis, PagesLiveUntilTheLastRelease) {
  auto d = qztest::MakeDoc("BT /F1 12 Tf (Hi) Tj ET", qztest::kHelvetica, {}, 2);
  VokDoc* doc = vokDocCreate(d->doc, false);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->page_count, 2);
  VokPage* page = vokPageCreate(doc, 1, qzDocGetPage(d->doc, 1));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(doc->current_page, 1);
  page->ref_count = 2;
  page->positions[0] = Node(1, 0, nullptr);
  vokPageRelease(page);
  EXPECT_EQ(doc->pages[1], page);
  vokPageRelease(page);
  EXPECT_EQ(doc->pages[1], nullptr);
  EXPECT_EQ(doc->current_page, -1);
  // The engine page went with it; the document's page can be had again.
  EXPECT_NE(qzDocGetPage(d->doc, 1), nullptr);
  qzPageRelease(d->doc->pages[1]);
  vokDocFree(doc);
}

void CountCleanup(VokCleanup* entry);
struct Counted : VokCleanup {
  int* calls;
};
void CountCleanup(VokCleanup* entry) { ++*static_cast<Counted*>(entry)->calls; }

TEST_F(Analysis, ShutdownReleasesTheServersAnalysis) {
  // An owned engine document, a page with references, and a context with
  // clean-up entries all go with the shutdown (AddressSanitizer reports
  // anything left).
  auto d = qztest::MakeDoc("BT /F1 12 Tf (Hi) Tj ET");
  QZDoc* engine = d->doc;
  d->doc = nullptr;
  VokDoc* doc = vokDocCreate(engine, true);
  VokPage* page = vokPageCreate(doc, 0, qzDocGetPage(engine, 0));
  page->ref_count = 3;
  VokAnalysisContext* context = vokAnalysisContextCreate();
  int calls = 0;
  Counted a, b;
  a.callback = b.callback = &CountCleanup;
  a.calls = b.calls = &calls;
  ASSERT_EQ(vokAnalysisContextPushCleanup(context, &a), 0u);
  ASSERT_EQ(vokAnalysisContextPushCleanup(context, &b), 0u);
  VokDoc* second = vokDocCreate(nullptr, false);
  ASSERT_EQ(vokAnalysisContextAddDoc(context, second), 0u);
  tovakServerSetAnalysis(doc, context);
  EXPECT_EQ(tovakShutdown(), 0u);
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(qzdInit(), 0u);
}

TEST_F(Analysis, SameFontNames) {
  struct Case {
    const char* a;
    const char* b;
    Int32 same;
  };
  const Case cases[] = {
      {"ABCDEF+Calibri-Bold", "Calibri,Bold", 1},
      {"Arial", "Arial*2", 1},
      {"Arial", "Arimo", 0},
      {"Verdana-Identity-H", "Verdana", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(vokSameFontName(c.a, c.b), c.same) << c.a << " " << c.b;
  EXPECT_EQ(vokSameFontName(nullptr, "x"), 0);
}

}  // namespace
}  // namespace zel
