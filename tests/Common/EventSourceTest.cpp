/*
 * Tests the links between event sources and handlers, which are recorded on both sides. Linking or
 * unlinking may start from either side and must leave both lists in agreement, without duplicates
 * and in the order of linking. Destroying one partner removes it from the lists of the others.
 * SendEvent calls the linked handlers and returns how many of them answered true. The last test
 * runs linking, delivery and destruction on several threads at once and compares both sides after
 * joining them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/EventSource.h"

namespace zel {
namespace {

struct Source : iEventSource {};

// Acts on texts that mention both "font" and "download".
struct Handler : iEventHandler {
  // Unlinking in this destructor, not only in a base one, happens while m_events still exists and
  // OnEvent still resolves to this class. That matters when another thread is sending.
  ~Handler() override { UnlinkAll(); }
  bool OnEvent(StringRef event) override {
    ++m_events;
    if (event.Contains(StringRef("font")) && event.Contains(StringRef("download"))) {
      m_downloaded = true;
      return true;
    }
    return false;
  }
  std::atomic<int> m_events{0};
  bool m_downloaded = false;
};

void ExpectLinked(Source& s, Handler& h) {
  EXPECT_TRUE(s.HasHandler(&h));
  EXPECT_TRUE(h.HasSource(&s));
}

TEST(EventSource, LinkingTwiceLeavesOneEntryEachSide) {
  enum Step { kFromSource, kFromHandler };
  const std::vector<std::vector<Step>> sequences = {
      {kFromSource, kFromSource},
      {kFromHandler, kFromHandler},
      {kFromSource, kFromHandler},
      {kFromHandler, kFromSource},
  };
  for (const auto& seq : sequences) {
    Source s;
    Handler h;
    for (Step step : seq) {
      if (step == kFromSource)
        s.AddHandler(&h);
      else
        h.AddSource(&s);
    }
    EXPECT_EQ(1u, s.HandlerCount());
    EXPECT_EQ(1u, h.SourceCount());
    ExpectLinked(s, h);
  }
}

TEST(EventSource, UnlinkingKeepsOrderAndIgnoresStrangers) {
  Source s, other;
  Handler h[4];
  for (Handler& x : h) s.AddHandler(&x);
  Handler stranger;
  s.RemoveHandler(&stranger);
  stranger.RemoveSource(&s);
  // h[0] is linked to s but not to other, so this call must leave the link to s alone.
  other.RemoveHandler(&h[0]);
  s.AddHandler(nullptr);
  EXPECT_EQ(4u, s.HandlerCount());
  EXPECT_EQ(0u, stranger.SourceCount());

  // Taking an entry from the middle closes the gap without reordering: 0 1 2 3 becomes 0 2 3.
  h[1].RemoveSource(&s);  // from the handler's side
  EXPECT_EQ((std::vector<iEventHandler*>{&h[0], &h[2], &h[3]}), s.GetHandlers());
  EXPECT_FALSE(h[1].HasSource(&s));
  s.RemoveHandler(&h[3]);  // from the source's side
  EXPECT_EQ((std::vector<iEventHandler*>{&h[0], &h[2]}), s.GetHandlers());
  EXPECT_EQ(0u, h[3].SourceCount());
}

TEST(EventSource, DestructionLeavesEveryPartner) {
  Source s[3];
  {
    Handler h;
    for (Source& x : s) h.AddSource(&x);
    EXPECT_EQ(3u, h.SourceCount());
    for (Source& x : s) EXPECT_EQ(1u, x.HandlerCount());
  }
  for (Source& x : s) EXPECT_EQ(0u, x.HandlerCount());

  Handler h[3];
  {
    Source src;
    for (Handler& x : h) src.AddHandler(&x);
    // Locals are destroyed in reverse order, so keep goes before src and h[1] loses its two
    // sources one after the other.
    Source keep;
    h[1].AddSource(&keep);
    (void)keep;
  }
  for (Handler& x : h) EXPECT_EQ(0u, x.SourceCount());
}

TEST(EventSource, SeventeenthPartnerGrowsTheList) {
  Source s;
  std::vector<std::unique_ptr<Handler>> hs;
  std::vector<iEventHandler*> expected;
  for (int i = 0; i < 40; ++i) {
    hs.push_back(std::make_unique<Handler>());
    s.AddHandler(hs.back().get());
    expected.push_back(hs.back().get());
    // Comparing after each step makes an entry lost or moved by growth show up at the very index
    // that caused it.
    ASSERT_EQ(expected, s.GetHandlers()) << i;
  }
  // The handler's list grows the same way.
  Handler h;
  std::vector<std::unique_ptr<Source>> ss;
  for (int i = 0; i < 17; ++i) {
    ss.push_back(std::make_unique<Source>());
    h.AddSource(ss.back().get());
  }
  EXPECT_EQ(17u, h.SourceCount());
  EXPECT_EQ(ss[16].get(), h.GetSources()[16]);
}

TEST(EventSource, SendEventReachesEveryHandler) {
  Source s;
  Handler a, b;
  s.AddHandler(&a);
  b.AddSource(&s);
  // This text has "font" but not "download", so both handlers return false and the result is 0.
  // They are still called, which is why a has counted two events at the end.
  EXPECT_EQ(0u, s.SendEvent("font cache rebuilt"));
  EXPECT_EQ(2u, s.SendEvent("web font download finished"));
  EXPECT_TRUE(a.m_downloaded);
  EXPECT_TRUE(b.m_downloaded);
  EXPECT_EQ(2, a.m_events.load());
}

TEST(EventSource, ConcurrentLinkingDeliveryAndDestruction) {
  constexpr int kSources = 6;
  constexpr int kThreads = 6;
  constexpr int kRounds = 200;
  // Declared before the kept lists, so the kept handlers are destroyed first and unlink from
  // sources that still exist.
  Source sources[kSources];
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  // Kept handlers of every thread, linked to every source at the end.
  std::vector<std::unique_ptr<Handler>> kept[kThreads];

  std::thread sender([&] {
    while (!stop.load()) {
      for (Source& s : sources) delivered += static_cast<int>(s.SendEvent("font download"));
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        auto h = std::make_unique<Handler>();
        for (int i = 0; i < kSources; ++i) {
          // The linking side alternates from source to source and from round to round, so both
          // entry points run against each other across threads.
          if ((i + r) % 2 == 0)
            h->AddSource(&sources[i]);
          else
            sources[i].AddHandler(h.get());
        }
        // Unlink a few, from alternating sides.
        sources[r % kSources].RemoveHandler(h.get());
        // Each round drops two neighbouring links. Round 10 drops sources 4 and 5, which leaves
        // the handler linked to 0 to 3.
        h->RemoveSource(&sources[(r + 1) % kSources]);
        // Each worker appends only to its own list, so the lists need no lock.
        if (r % 10 == 0) kept[t].push_back(std::move(h));
        // Otherwise the handler dies here, while others deliver and link.
      }
    });
  }
  // The workers are joined before the sender is stopped, so delivery goes on during all linking.
  // The lists are read only after both joins.
  for (auto& w : workers) w.join();
  stop = true;
  sender.join();

  size_t total_kept = 0;
  for (const auto& list : kept) total_kept += list.size();
  for (int i = 0; i < kSources; ++i) {
    SCOPED_TRACE(i);
    // Only kept handlers remain, each listed once on both sides.
    std::vector<iEventHandler*> listed = sources[i].GetHandlers();
    size_t expected = 0;
    for (const auto& list : kept)
      for (const auto& h : list) {
        // Recovers the round from the position, since every tenth round was kept: index 1 is round
        // 10, which must be missing from sources 4 and 5.
        const int r = static_cast<int>(&h - &list[0]) * 10;
        const bool linked = i != r % kSources && i != (r + 1) % kSources;
        EXPECT_EQ(linked, sources[i].HasHandler(h.get()));
        EXPECT_EQ(linked, h->HasSource(&sources[i]));
        expected += linked ? 1 : 0;
      }
    // The size check catches what the lookups above cannot see: duplicates and entries of handlers
    // that are already gone.
    EXPECT_EQ(expected, listed.size());
  }
  // Rounds 0, 10 and so on up to 190 give 20 handlers per thread, 120 in total.
  EXPECT_EQ(static_cast<size_t>(kThreads * (kRounds / 10)), total_kept);
}

}  // namespace
}  // namespace zel
