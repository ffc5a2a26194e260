/*
 * Checks how the analysis objects are created, shared and torn down, and also covers position-list
 * pruning, font name comparison and paragraph direction. The fixture restarts the engine before
 * each test, so every body begins with a fresh initialisation. The lifetime tests build object
 * graphs by hand, mostly from zeroed calloc blocks, and give them to a release function or to the
 * server. After that the test must not free them itself. Tests that call tovakShutdown initialise
 * the engine again before going on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Filters/Base64Encode.h"
#include "Filters/MemoryFilter.h"
#include "global/Istr.h"
#include "global/VokOutputMap.h"
#include "global/VokPrefs.h"
#include "global/VokUtil.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZMarkup.h"
#include "qzd/QZPage.h"
#include "qzd/QZTextLine.h"
#include "qzd/QZVis.h"
#include "qzd/QZTestDoc.h"
#include "strelo2/VokAnalysis.h"
#include "tovakserver/QZExport.h"
#include "tovakserver/TovakServer.h"

namespace zel {
namespace {

class Analysis : public ::testing::Test {
 protected:
  void SetUp() override {
    // Terminating first means the initialisation below does not depend on what the previous test
    // left behind.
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
  // A second run is linked on so that the list free has to follow next instead of freeing just the
  // head.
  run->next = vokWordRunCreate();
  EXPECT_EQ(vokWordRunListFree(run), 0u);
}

// Puts a new node in front of next and returns it as the new head. Fields not set here are zero
// from calloc, and the node must be released with free, not delete.
VokPositionNode* Node(UInt16 id, Byte flags, VokPositionNode* next) {
  auto* n = static_cast<VokPositionNode*>(std::calloc(1, sizeof(VokPositionNode)));
  n->id = id;
  n->flags = flags;
  n->next = next;
  return n;
}

// Flattens a list into id and flag pairs in list order, so it can be compared with a plain vector;
// a null list gives an empty one.
std::vector<std::pair<UInt16, Byte>> Ids(const VokPositionNode* n) {
  std::vector<std::pair<UInt16, Byte>> out;
  for (; n; n = n->next) out.emplace_back(n->id, n->flags);
  return out;
}

TEST_F(Analysis, PositionListPruning) {
  struct Case {
    std::vector<std::pair<UInt16, Byte>> in, out;
  };
  // An id that occurs once is dropped and a repeated one is kept once: 1, 2, 1 leaves a single 1.
  // With 0x20 on the first 1, both 1s stay while the 2 still goes. The empty list stays empty.
  const Case cases[] = {
      {{{1, 0}, {2, 0}, {1, 0}}, {{1, 0}}},
      {{{1, 0x20}, {2, 0}, {1, 0}}, {{1, 0x20}, {1, 0}}},
      {{{3, 0}, {3, 0}}, {{3, 0}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    VokPage page{};
    VokPositionNode* head = nullptr;
    // Node prepends, so the input is walked backwards to keep its order: for 1, 2, 1 the last 1 is
    // made first and the first 1 ends up as head.
    for (auto it = c.in.rbegin(); it != c.in.rend(); ++it) head = Node(it->first, it->second, head);
    page.positions[0] = head;
    // Neither 9 nor 8 repeats, so this second slot must come back null, which also shows that
    // pruning goes beyond slot 0.
    page.positions[1] = Node(9, 0, Node(8, 0, nullptr));
    vokPositionListPrune(&page);
    EXPECT_EQ(page.positions[1], nullptr);
    EXPECT_EQ(Ids(page.positions[0]), c.out);
    for (VokPositionNode* n = page.positions[0]; n;) {
      // The link is read before the node is freed, since it lives inside the node.
      VokPositionNode* next = n->next;
      std::free(n);
      n = next;
    }
  }
}

TEST_F(Analysis, PagesLiveUntilTheLastRelease) {
  auto d = qztest::MakeDoc("BT /F1 12 Tf (Hi) Tj ET", qztest::kHelvetica, {}, 2);
  // The false leaves the engine document with d, which still uses it after the page is released.
  VokDoc* doc = vokDocCreate(d->doc, false);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->page_count, 2);
  VokPage* page = vokPageCreate(doc, 1, qzDocGetPage(d->doc, 1));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(doc->current_page, 1);
  // The count is set by hand to two holders: the first release must leave the page in its slot,
  // and the second must empty the slot and reset current_page to -1.
  page->ref_count = 2;
  page->positions[0] = Node(1, 0, nullptr);
  vokPageRelease(page);
  EXPECT_EQ(doc->pages[1], page);
  vokPageRelease(page);
  EXPECT_EQ(doc->pages[1], nullptr);
  EXPECT_EQ(doc->current_page, -1);
  // The engine page went with it; the document's page can be had again.
  EXPECT_NE(qzDocGetPage(d->doc, 1), nullptr);
  // Balances the qzDocGetPage above, whose result was only compared with null, so the page is
  // reached through the document's table.
  qzPageRelease(d->doc->pages[1]);
  vokDocFree(doc);
}

void CountCleanup(VokCleanup* entry);
struct Counted : VokCleanup {
  int* calls;
};
// The downcast is valid only because each entry pushed with this callback is a Counted.
void CountCleanup(VokCleanup* entry) { ++*static_cast<Counted*>(entry)->calls; }

TEST_F(Analysis, ShutdownReleasesTheServersAnalysis) {
  // An owned engine document, a page with references, and a context with
  // clean-up entries all go with the shutdown (AddressSanitizer reports
  // anything left).
  auto d = qztest::MakeDoc("BT /F1 12 Tf (Hi) Tj ET");
  QZDoc* engine = d->doc;
  // Cleared because ownership of the engine document passes to doc through the true argument
  // below.
  d->doc = nullptr;
  VokDoc* doc = vokDocCreate(engine, true);
  VokPage* page = vokPageCreate(doc, 0, qzDocGetPage(engine, 0));
  // These references are never given back, so the shutdown has to free the page despite a count
  // above zero.
  page->ref_count = 3;
  VokAnalysisContext* context = vokAnalysisContextCreate();
  int calls = 0;
  // Both entries live on the stack and must outlast the shutdown, which runs their callbacks. They
  // share one counter, hence the expected 2.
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

void* Block(std::size_t n = 16) { return std::calloc(1, n); }

TEST_F(Analysis, ShutdownReleasesTheExportContextAndLineRecords) {
  // Everything the context and the two line records own goes with the
  // shutdown (AddressSanitizer reports anything left); a borrowed output
  // chain is flushed, not deleted.
  auto* sink = new Filters::MemoryFilter(64, false);
  // The encoder takes the sink over; the raw pointer is kept only to read the count and is usable
  // while borrowed lives.
  Filters::Base64Encode borrowed{Filters::Filter::Ptr(sink)};
  std::memcpy(borrowed.Begin(), "abc", 3);
  borrowed.Consume(3);
  // The three bytes are still in the encoder here, so a count above zero after the shutdown can
  // only come from the flush.
  ASSERT_EQ(sink->Count(), 0u);

  auto* context = static_cast<QZExportContext*>(std::calloc(1, sizeof(QZExportContext)));
  context->output = &borrowed;
  context->output_borrowed = 1;
  context->buffer = vokBufferCreate();
  context->second_buffer = vokBufferCreate();
  context->release_table = static_cast<VOKReleaseTable*>(std::calloc(1, sizeof(VOKReleaseTable)));
  auto* entry = static_cast<VOKReleaseEntry*>(std::calloc(1, sizeof(VOKReleaseEntry)));
  entry->data = Block();
  entry->owns_data = 1;
  context->release_table->entries = entry;
  context->record_count = 2;
  context->records = static_cast<VokExportRecord*>(std::calloc(2, sizeof(VokExportRecord)));
  for (UInt32 i = 0; i < 2; ++i) {
    VokExportRecord& r = context->records[i];
    r.first = Block();
    r.last = Block();
    // Slot k holds k + 1 blocks, and block_counts must say the same: 1, 2 and 3, so six blocks and
    // three pointer arrays for each record.
    for (int k = 0; k < 3; ++k) {
      r.block_counts[k] = static_cast<UInt32>(k + 1);
      r.blocks[k] = static_cast<void**>(std::calloc(k + 1, sizeof(void*)));
      for (int j = 0; j <= k; ++j) r.blocks[k][j] = Block();
    }
  }
  // Only the first record gets a tail, so the release meets both a set and a null one.
  context->records[0].tail = Block();
  context->markup = static_cast<VOKMarkupEntry*>(std::calloc(kVokMarkupKinds, sizeof(VOKMarkupEntry)));
  context->markup[0].start = istrFromC("<b>");
  context->own_markup = static_cast<VOKMarkupEntry*>(std::calloc(1, sizeof(VOKMarkupEntry)));
  context->own_markup->name = istrFromC("own");
  context->output_map = vokOutputMapCreate();
  context->prefs = vokPrefsCreate();

  auto* line_a = static_cast<QZExportLineRecord*>(std::calloc(1, sizeof(QZExportLineRecord)));
  line_a->buffer = vokBufferCreate();
  line_a->block = Block();
  // Unlike line_a, this record has no buffer, which covers the null case.
  auto* line_b = static_cast<QZExportLineRecord*>(std::calloc(1, sizeof(QZExportLineRecord)));
  line_b->block = Block();
  tovakServerSetExport(context, line_a, line_b);
  EXPECT_EQ(tovakShutdown(), 0u);
  EXPECT_GT(sink->Count(), 0u);  // flushed through the chain
  ASSERT_EQ(qzdInit(), 0u);

  // An owned chain is deleted with the context; no records at all is fine.
  auto* owned = static_cast<QZExportContext*>(std::calloc(1, sizeof(QZExportContext)));
  // output_borrowed stays 0 from calloc, which marks the chain as owned.
  owned->output = new Filters::Base64Encode(Filters::Filter::Ptr(new Filters::MemoryFilter(64, false)));
  qzExportContextFree(owned);
  qzExportContextFree(nullptr);
  qzExportLineRecordFree(nullptr);
  // The count of 3 must not be trusted when the array is null.
  vokExportRecordsFree(nullptr, 3);
}

TEST_F(Analysis, SameFontNames) {
  struct Case {
    const char* a;
    const char* b;
    Int32 same;
  };
  // A subset prefix such as ABCDEF+, the choice of hyphen or comma before the style, a *2 suffix
  // and an -Identity-H suffix do not make names differ; other letters do, as in Arial and Arimo.
  const Case cases[] = {
      {"ABCDEF+Calibri-Bold", "Calibri,Bold", 1},
      {"Arial", "Arial*2", 1},
      {"Arial", "Arimo", 0},
      {"Verdana-Identity-H", "Verdana", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(vokSameFontName(c.a, c.b), c.same) << c.a << " " << c.b;
  EXPECT_EQ(vokSameFontName(nullptr, "x"), 0);
}

// Any text on any line of the chain flagged right-to-left answers 1.
TEST_F(Analysis, ParagraphDirection) {
  QZVis a{}, b{}, c{};
  a.kind = b.kind = c.kind = kQZVisText;
  QZVis* first_chars[] = {&a, &b};
  QZVis* second_chars[] = {&c};
  QZTextLine first{}, second{};
  first.chars = first_chars, first.count = 2;
  second.chars = second_chars, second.count = 1;
  first.next = &second;
  second.prev = &first;
  EXPECT_EQ(vokParaHasRightToLeft(&first), 0);
  c.flags = kQZTextRTL;
  EXPECT_EQ(vokParaHasRightToLeft(&first), 1);   // found on the second line
  EXPECT_EQ(vokParaHasRightToLeft(&second), 1);
  c.flags = kQZTextLTR;
  // The extra tab bit shows that the direction is tested as a bit, not by comparing the whole
  // flags value.
  b.flags = kQZTextRTL | kQZTextTab;
  EXPECT_EQ(vokParaHasRightToLeft(&first), 1);
  EXPECT_EQ(vokParaHasRightToLeft(&second), 0);  // the walk goes forward only
  EXPECT_EQ(vokParaHasRightToLeft(nullptr), 0);
}

}  // namespace
}  // namespace zel
