/*
 * Checks progress reports, preferences and the output map, with preferences also serving as the
 * target into which markup tables and output maps are dumped. Progress tests replace the clock
 * with a counter and record what the callbacks receive, so throttling can be tested without
 * waiting. Preference values are read back by section and key, or by walking the linked lists
 * where order matters. The structures are heap blocks passed to their own free functions at the
 * end of a test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "global/Istr.h"
#include "global/VokError.h"
#include "global/VokOutputMap.h"
#include "global/VokPrefs.h"
#include "global/VokProgress.h"

namespace zel {
namespace {

std::vector<UInt16> U(const char* s) {
  std::vector<UInt16> v;
  // The cast to Byte prevents sign extension: a char of 0xE9 becomes unit 0x00E9 and not 0xFFE9.
  for (; *s; ++s) v.push_back(static_cast<Byte>(*s));
  v.push_back(0);
  return v;
}

std::string Narrow(cistr s) {
  std::string out;
  // Null gives an empty string, so a missing value looks like an empty one here. Tests that must
  // tell them apart compare the pointer with nullptr.
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

// ---- progress ----

std::clock_t g_now = 0;
// Time stands still until a test changes g_now.
std::clock_t FakeClock() { return g_now; }

// Receives what the callbacks see. `answer` is what the poll returns, and 1 means that the user
// wants to stop.
struct Reporter {
  std::vector<std::string> texts;
  int polls = 0;
  int answer = 0;
};

// The zeroed block leaves the release callback null, so the Reporter stays with the test and must
// outlive the progress object. The lambdas capture nothing, as they have to convert to plain
// function pointers.
VOKProgress* MakeProgress(Reporter* r) {
  VOKProgress* p = static_cast<VOKProgress*>(std::calloc(1, sizeof(VOKProgress)));
  p->user = r;
  p->report = [](void* u, Int32, const char* text) { static_cast<Reporter*>(u)->texts.push_back(text); };
  p->poll = [](void* u) {
    Reporter* r = static_cast<Reporter*>(u);
    ++r->polls;
    return r->answer;
  };
  return p;
}

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 0;
    vokSetProgressClock(&FakeClock);
  }
  // The clock is global, so the real one is put back even when a test stops at a failed assertion.
  void TearDown() override { vokSetProgressClock(nullptr); }
  // One unit more than the interval puts the next call past the throttle. Both the clock and a new
  // progress object start at zero, so tests tick before the first report too.
  static void Tick() { g_now += kVokProgressInterval + 1; }
};

TEST_F(Progress, ThrottledByProcessorTime) {
  Reporter r;
  VOKProgress* p = MakeProgress(&r);
  Tick();
  vokProgress(p, 1, "step %d", 1);
  g_now += 10;
  vokProgress(p, 2, "step %d", 2);  // too soon
  // The second call came 10 clock units after the first, well within the interval, so its text is
  // lost and not kept for later.
  EXPECT_EQ(r.texts, (std::vector<std::string>{"step 1"}));
  Tick();
  vokProgress(p, 3, "step %d", 3);
  EXPECT_EQ(r.texts.size(), 2u);
  vokProgressFree(p);
}

TEST_F(Progress, RepeatedTextsAreDropped) {
  Reporter r;
  VOKProgress* p = MakeProgress(&r);
  Tick();
  vokProgress(p, 1, "same");
  Tick();
  vokProgress(p, 2, "same");
  EXPECT_EQ(r.texts.size(), 1u);
  vokProgressFree(p);
}

TEST_F(Progress, CancellationSticks) {
  Reporter r;
  r.answer = 1;
  VOKProgress* p = MakeProgress(&r);
  vokClearError();
  Tick();
  vokProgress(p, 1, "a");
  EXPECT_EQ(vokGetError(), 31u);
  EXPECT_STREQ(vokGetErrorText(), "User cancelled operation");
  EXPECT_EQ(p->cancelled, 1);
  EXPECT_EQ(r.polls, 1);
  // Clearing the error does not undo the cancellation. The flag in the progress object raises 31
  // again at the next call, so a caller that misses the first error still stops.
  vokClearError();
  Tick();
  vokProgress(p, 2, "b");
  EXPECT_EQ(vokGetError(), 31u);
  EXPECT_EQ(r.polls, 1);  // not asked again
  vokProgressFree(p);
}

TEST_F(Progress, LongTextsAreCut) {
  Reporter r;
  VOKProgress* p = MakeProgress(&r);
  Tick();
  const std::string long_text(1000, 'x');
  vokProgress(p, 1, "%s", long_text.c_str());
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_EQ(r.texts[0].size(), 399u);
  vokProgressFree(p);
}

TEST_F(Progress, WithoutAReporterTheLogGetsIt) {
  Tick();
  vokProgress(nullptr, 1, "to the log %d", 5);
  EXPECT_STREQ(vokLog(nullptr, "%s", ""), "");  // the log text buffer was used
  int released = 0;
  VOKProgress* p = static_cast<VOKProgress*>(std::calloc(1, sizeof(VOKProgress)));
  p->user = &released;
  // The release callback gets the user pointer. Counting through it shows that vokProgressFree
  // calls it once, even for an object with no report or poll function.
  p->release = [](void* u) { ++*static_cast<int*>(u); };
  Tick();
  vokProgress(p, 1, "no report function");
  vokProgressFree(p);
  vokProgressFree(nullptr);
  EXPECT_EQ(released, 1);
}

// ---- preferences ----

TEST(Prefs, KeysOncePerSectionExceptFilters) {
  VOKPrefs* p = vokPrefsCreate();
  EXPECT_EQ(vokPrefsSetString(p, "S", "Key", "one"), 0u);
  // Keys are compared without regard to case, so "KEY" replaces the value of "Key" and the section
  // keeps one entry.
  EXPECT_EQ(vokPrefsSetString(p, "S", "KEY", "two"), 0u);
  const VOKPrefsSection* s = vokPrefsFindSection(p, "S");
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->entries, nullptr);
  EXPECT_EQ(s->entries->next, nullptr);
  EXPECT_EQ(Narrow(s->entries->value), "two");

  // This section is the exception: equal keys are kept side by side, in the order in which they
  // were set.
  vokPrefsSetString(p, "FILTER:", "k", "a");
  vokPrefsSetString(p, "FILTER:", "k", "b");
  s = vokPrefsFindSection(p, "FILTER:");
  ASSERT_NE(s->entries->next, nullptr);
  EXPECT_EQ(Narrow(s->entries->value), "a");
  EXPECT_EQ(Narrow(s->entries->next->value), "b");

  // A null key creates the section without an entry and still counts as success.
  EXPECT_EQ(vokPrefsSet(p, "Empty", nullptr, nullptr), 0u);
  s = vokPrefsFindSection(p, "Empty");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->entries, nullptr);
  EXPECT_EQ(p->sections, s);  // new sections go first

  vokPrefsSetBool(p, "T", "flag", false);
  vokPrefsSetInt(p, "T", "n", -12);
  EXPECT_EQ(Narrow(vokPrefsGet(p, "T", "flag")), "false");
  EXPECT_EQ(Narrow(vokPrefsGet(p, "T", "N")), "-12");
  EXPECT_EQ(vokPrefsSetIstr(p, "T", nullptr, U("x").data()), 0u);
  EXPECT_EQ(vokPrefsSetString(p, "T", "null", nullptr), 0u);
  EXPECT_EQ(vokPrefsGet(p, "T", "null"), nullptr);

  const std::string long_section(70, 's'), long_key(40, 'k');
  vokPrefsSetString(p, long_section.c_str(), long_key.c_str(), "v");
  s = vokPrefsFindSection(p, long_section.c_str());
  ASSERT_NE(s, nullptr);
  // Names are stored cut, 59 characters for a section and 31 for a key. The lookup above used all
  // 70 characters and still found the section.
  EXPECT_EQ(std::string(s->name), long_section.substr(0, 59));
  EXPECT_EQ(std::string(s->entries->key), long_key.substr(0, 31));
  vokPrefsFree(p);
  vokPrefsFree(nullptr);
}

TEST(Prefs, OutOfMemoryLeavesTheValueWithTheCaller) {
  VOKPrefs* p = vokPrefsCreate();
  istr value = istrdup(U("v").data());
  // Set after the two allocations above, so the one that fails is the first inside vokPrefsSet,
  // for the section.
  vokSetAllocFailCountdown(1);
  EXPECT_EQ(vokPrefsSet(p, "S", "k", value), 4u);
  EXPECT_STREQ(vokGetErrorText(), "Prefs Section");
  // vokPrefsSet takes over the value when it succeeds. After a failure it still belongs to the
  // caller, so it is freed here.
  std::free(value);
  vokPrefsFree(p);
}

TEST(Prefs, MarkupSections) {
  VOKMarkupEntry* table = static_cast<VOKMarkupEntry*>(std::calloc(kVokMarkupKinds, sizeof(VOKMarkupEntry)));
  // The strings must be heap copies, because the table owns them and vokMarkupTableFree releases
  // them at the end.
  table[0].start = istrdup(U("<b>").data());
  table[0].end = istrdup(U("</b>").data());
  table[0].nesting = 2;
  table[32].start = istrdup(U("<a>").data());
  VOKPrefs* p = vokPrefsCreate();
  vokMarkupTableToPrefs(table, p);
  EXPECT_EQ(Narrow(vokPrefsGet(p, "BOLD MARKUP", "Start")), "<b>");
  EXPECT_EQ(Narrow(vokPrefsGet(p, "BOLD MARKUP", "End")), "</b>");
  EXPECT_EQ(Narrow(vokPrefsGet(p, "BOLD MARKUP", "Nesting Level")), "2");
  EXPECT_EQ(Narrow(vokPrefsGet(p, "HREF MARKUP", "Start")), "<a>");
  // A null end string leaves no value behind, whereas the nesting level is written even for a kind
  // that was never filled in.
  EXPECT_EQ(vokPrefsGet(p, "HREF MARKUP", "End"), nullptr);
  EXPECT_EQ(Narrow(vokPrefsGet(p, "ITALIC MARKUP", "Nesting Level")), "0");
  int sections = 0;
  for (const VOKPrefsSection* s = p->sections; s; s = s->next) ++sections;
  // Two kinds have data, but all 33 get a section.
  EXPECT_EQ(sections, 33);
  EXPECT_STREQ(vokMarkupSectionName(32), "HREF MARKUP");
  vokPrefsFree(p);
  vokMarkupTableFree(table, kVokMarkupKinds);
}

// ---- output map ----

QZChars* Chars(std::initializer_list<UInt16> codes, UInt64 capacity) {
  // The capacity must be at least the number of codes, as the loop does not check it. The rising
  // x0 values (10, 11, 12) and the fixed raw value are marks that show which input character an
  // output character came from.
  QZChars* s = qzCharsCreate(nullptr, capacity);
  s->count = 0;
  for (UInt16 c : codes) {
    s->chars[s->count].value = c;
    s->chars[s->count].x0 = 10.0f + static_cast<float>(s->count);
    s->chars[s->count].raw = 0x77;
    ++s->count;
  }
  return s;
}

std::vector<UInt16> Codes(const QZChars* s) {
  std::vector<UInt16> v;
  for (UInt64 i = 0; i < s->count; ++i) v.push_back(s->chars[i].value);
  return v;
}

TEST(OutputMap, ApplyReplacementsDropsAndFallbacks) {
  VOKOutputMap* map = vokOutputMapCreate();
  vokOutputMapSet(map, 0xFB01, U("fi").data());
  vokOutputMapSet(map, 'x', U("").data());
  QZChars* in = Chars({0xFB01, 'x', 'q'}, 3);
  QZChars* out = Chars({}, 8);
  EXPECT_EQ(vokOutputMapApply(map, out, in, nullptr, nullptr), 0u);
  EXPECT_EQ(Codes(out), (std::vector<UInt16>{'f', 'i'}));  // empty drops, unmapped drops
  // Output 1 is the "i" of "fi". It comes from input 0, so it has that character's x0 of 10 and
  // not 11.
  EXPECT_EQ(out->chars[1].x0, 10.0f);
  EXPECT_EQ(out->chars[1].raw, 0x77);

  int asked = 0;
  auto keep = [](UInt16, void* u) -> istr {
    ++*static_cast<int*>(u);
    return nullptr;
  };
  EXPECT_EQ(vokOutputMapApply(map, out, in, keep, &asked), 0u);
  EXPECT_EQ(Codes(out), (std::vector<UInt16>{'f', 'i', 'q'}));
  // The fallback was asked about "q" alone. An empty replacement counts as a mapping, so "x" is
  // dropped without a question, and the null answer keeps "q" as it is.
  EXPECT_EQ(asked, 1);
  auto spell = [](UInt16 c, void*) -> istr {
    // Six bytes hold two units and the closing zero. The block is handed over to
    // vokOutputMapApply, and the test does not free it.
    istr s = static_cast<istr>(std::malloc(6));
    s[0] = c, s[1] = c, s[2] = 0;
    return s;
  };
  EXPECT_EQ(vokOutputMapApply(map, out, in, spell, nullptr), 0u);
  EXPECT_EQ(Codes(out), (std::vector<UInt16>{'f', 'i', 'q', 'q'}));

  // Room for two characters and an input of three: the first two are written before the failure.
  // The count keeps its old value, so it does not describe the output after an error.
  QZChars* small = Chars({}, 2);
  QZChars* three = Chars({'a', 'b', 'c'}, 3);
  vokClearError();
  small->count = 5;  // not updated on failure
  EXPECT_EQ(vokOutputMapApply(nullptr, small, three, keep, &asked), 1u);
  EXPECT_EQ(vokGetError(), 1u);
  EXPECT_STREQ(vokGetErrorText(), "Output mapping ran out of space");
  EXPECT_EQ(small->chars[0].value, 'a');
  EXPECT_EQ(small->chars[1].value, 'b');
  EXPECT_EQ(small->count, 5u);
  for (QZChars* s : {in, out, small, three}) qzCharsFree(s);
  vokOutputMapFree(map);
}

TEST(OutputMap, FindGetAndSplitMark) {
  VOKOutputMap* map = vokOutputMapCreate();
  vokOutputMapSet(map, 300, U("abc").data());
  vokOutputMapSet(map, 200, U("abc").data());
  vokOutputMapSet(map, kVokSplitMark, U("|").data());
  // Codes 200 and 300 have the same text. The lower code is found, although 300 was set first.
  EXPECT_EQ(vokOutputMapFind(map, U("abc").data()), 200);
  EXPECT_EQ(vokOutputMapFind(map, U("abd").data()), -1);
  // The text of the split mark is reported under index 0, and it can be read back with 0 below.
  EXPECT_EQ(vokOutputMapFind(map, U("|").data()), 0);
  UInt16 buf[3];
  EXPECT_EQ(vokOutputMapGet(map, 5, buf, 3), -1);
  // The size includes the closing zero, so three units hold "ab" and the result is 2, the units
  // written and not the full length of 3.
  EXPECT_EQ(vokOutputMapGet(map, 300, buf, 3), 2);
  EXPECT_EQ(Narrow(buf), "ab");
  EXPECT_EQ(vokOutputMapGet(map, 0, buf, 3), 1);
  EXPECT_EQ(vokOutputMapGet(map, 300, buf, 0), 0);
  vokOutputMapFree(map);
  vokOutputMapFree(nullptr);
}

TEST(OutputMap, DumpIntoPreferences) {
  VOKOutputMap* map = vokOutputMapCreate();
  vokOutputMapSet(map, 'a', U("A").data());
  vokOutputMapSet(map, 10, U("LF").data());
  std::strcpy(map->escape_start, "&#");
  std::strcpy(map->escape_end, ";");
  map->flags = 0x08;
  std::strcpy(map->encoding, "latin1");
  VOKPrefs* p = vokPrefsCreate();
  vokOutputMapToPrefs(map, p);
  EXPECT_EQ(Narrow(vokPrefsGet(p, "CHAR MAP", "'a'")), "A");
  // A printable code is named by the quoted character, other codes by three octal digits: 10 is 1
  // * 8 + 2, hence "012".
  EXPECT_EQ(Narrow(vokPrefsGet(p, "CHAR MAP", "012")), "LF");
  EXPECT_EQ(Narrow(vokPrefsGet(p, "CHAR MAP", "Dbl Byte Esc Start")), "&#");
  EXPECT_EQ(Narrow(vokPrefsGet(p, "CHAR MAP", "Dbl Byte Esc End")), ";");
  EXPECT_EQ(Narrow(vokPrefsGet(p, "CHAR MAP", "Dbl Byte Format")), "dec");
  EXPECT_EQ(Narrow(vokPrefsGet(p, "CHAR MAP", "UTF-8 Output")), "false");
  EXPECT_EQ(Narrow(vokPrefsGet(p, "CHAR MAP", "Encoding")), "latin1");
  vokPrefsFree(p);
  vokOutputMapFree(map);
}

}  // namespace
}  // namespace zel
