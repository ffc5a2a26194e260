/*
 * Checks the general helpers: byte strings, the shell sort, wildcard matching, PDF dates and the
 * functions that free linked structures. Most tests run a table of inputs against fixed results,
 * while the release tests build structures by hand that mix owned and borrowed memory. The
 * allocation countdown is global and is set right before the call that should fail. Results of
 * wildcard searches point into the searched text, so that text is held in a named vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "global/Istr.h"
#include "global/VokError.h"
#include "global/VokUtil.h"

namespace zel {
namespace {

// The result ends with a zero unit. A temporary vector lives until the end of the full expression,
// which is long enough for a pattern passed to a call.
std::vector<UInt16> U(const char* s) {
  std::vector<UInt16> v;
  for (; *s; ++s) v.push_back(static_cast<Byte>(*s));
  v.push_back(0);
  return v;
}

TEST(VokStrings, CopiesAndComparisons) {
  char* d = vokStrdup("abc");
  EXPECT_STREQ(d, "abc");
  std::free(d);
  EXPECT_EQ(vokStrdup(nullptr), nullptr);
  vokSetAllocFailCountdown(1);
  EXPECT_EQ(vokStrdup("x"), nullptr);
  EXPECT_STREQ(vokGetErrorText(), "No memory for string dup");

  char buf[8];
  EXPECT_EQ(vokStrcpyLen(buf, "hello"), 5u);
  EXPECT_STREQ(buf, "hello");
  // The limit counts characters without the closing zero, so the buffer needs one byte more: 3
  // characters take 4 bytes. A limit of 0 still writes the zero.
  EXPECT_EQ(vokStrcpyN(buf, "hello", 3), 3u);
  EXPECT_STREQ(buf, "hel");
  EXPECT_EQ(vokStrcpyN(buf, "hello", 0), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(vokStrcpyN(nullptr, "x", 1), 0u);

  EXPECT_EQ(vokStricmp("ABC", "abc"), 0);
  EXPECT_LT(vokStricmp("ab", "abc"), 0);
  EXPECT_EQ(vokStricmp("\xC9t\xC9", "\xE9t\xE9"), 0);  // Latin-1 capitals
  EXPECT_EQ(vokStricmpN("ABCx", "abcy", 3), 0);
  // The result is the difference of the lower-cased characters at the first mismatch, not just its
  // sign.
  EXPECT_EQ(vokStricmpN("Ax", "ay", 2), 'x' - 'y');
  char lower[] = "MiXeD \xC9";
  vokStrlwr(lower);
  EXPECT_STREQ(lower, "mixed \xE9");
}

TEST(VokStrings, SmallTests) {
  const char* hex = "09afAFg";
  const int want[] = {0, 9, 10, 15, 10, 15, -1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(vokHexValue(hex[i]), want[i]) << hex[i];
  EXPECT_TRUE(vokIsAscii("plain~"));
  // 0x7F is refused although it is below 0x80, and null counts as not ASCII.
  EXPECT_FALSE(vokIsAscii("a\x7F"));
  EXPECT_FALSE(vokIsAscii(nullptr));
  EXPECT_STREQ(vokSkipSubsetPrefix("ABCDEF+Helvetica"), "Helvetica");
  // A prefix is six letters and a plus sign. It stays when the rest is "FPEF", and in the cases
  // below, where the plus sign is missing or comes after seven letters.
  EXPECT_STREQ(vokSkipSubsetPrefix("ABCDEF+FPEF"), "ABCDEF+FPEF");
  EXPECT_STREQ(vokSkipSubsetPrefix("ABCDEF"), "ABCDEF");
  EXPECT_STREQ(vokSkipSubsetPrefix("ABCDEFG+X"), "ABCDEFG+X");
}

TEST(VokStrings, Utf8CleanUp) {
  char spaced[] = "Times New \xC3\xA9 Roman";
  vokUTF8RemoveSpaces(spaced);
  EXPECT_STREQ(spaced, "TimesNew\xC3\xA9Roman");
  char mixed[] = "Arial-Bold_7 \xC3\xA9!";
  vokUTF8KeepAlnum(mixed);
  // The space, hyphen, underscore and exclamation mark go, while the two bytes of the accented
  // letter stay together.
  EXPECT_STREQ(mixed, "ArialBold7\xC3\xA9");
  // Latin-1 bytes read as UTF-8 grow when written back: the text stays.
  char latin1[] = "x caf\xE9";
  vokUTF8RemoveSpaces(latin1);
  EXPECT_STREQ(latin1, "x caf\xE9");
}

int CompareInts(const void* a, const void* b) {
  // The subtraction is fine for the small keys used here. With operands far apart it could
  // overflow.
  return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

// With 4-byte integers this is 204 bytes, big enough that shell_sort has to allocate room for the
// record it holds.
struct Big {
  int key;
  char pad[200];
};
int CompareBig(const void* a, const void* b) {
  return static_cast<const Big*>(a)->key - static_cast<const Big*>(b)->key;
}

TEST(ShellSort, GapsAndOrder) {
  std::vector<std::size_t> gaps;
  // Each step stores the new gap and goes on from it, so the loop ends once 1 is stored. The
  // sequence must reach 1, as the pass with gap 1 is the one that completes the order.
  for (std::size_t g = 20; g > 1;) gaps.push_back(g = vokShellSortNextGap(g));
  EXPECT_EQ(gaps, (std::vector<std::size_t>{9, 4, 1}));
  EXPECT_EQ(vokShellSortNextGap(3), 1u);
  int one[] = {5};
  shell_sort(one, 1, sizeof(int), &CompareInts);
  EXPECT_EQ(one[0], 5);
  std::vector<int> v;
  // Gives 0, 112, 13 and so on. As 211 is prime and does not divide 7919, the 200 values are all
  // different and well mixed.
  for (int i = 0; i < 200; ++i) v.push_back((i * 7919) % 211);
  shell_sort(v.data(), v.size(), sizeof(int), &CompareInts);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  std::vector<Big> big(30);
  for (int i = 0; i < 30; ++i) big[i].key = 30 - i;
  shell_sort(big.data(), big.size(), sizeof(Big), &CompareBig);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(big[i].key, i + 1);
  // Without room for the held record nothing is sorted.
  for (int i = 0; i < 30; ++i) big[i].key = 30 - i;
  vokSetAllocFailCountdown(1);
  shell_sort(big.data(), big.size(), sizeof(Big), &CompareBig);
  // The keys run from 30 down to 1, so a sort would put 1 in front. The 30 shows that the array
  // stayed as it was.
  EXPECT_EQ(big[0].key, 30);
}

TEST(Wildcards, Matches) {
  struct Case {
    const char* text;
    const char* pattern;
    bool ignore_case;
    bool match;
  } cases[] = {
      {"abc", "a*c", false, true},   {"abd", "a*c", false, false}, {"abc", "a?c", false, true},
      {"ABC", "abc", false, false},  {"ABC", "abc", true, true},   {"abc", "ab", false, false},
      {"abc", "*", false, true},     {"", "*", false, true},       {"a*c", "a\\*c", false, true},
      {"abc", "a\\*c", false, false}, {"a\nb", "a^b", false, true}, {"a\rb", "a$b", false, true},
      {"a\nb", "ab", false, true},   {"arial bold", "*BOLD", true, true}, {"xaxb", "*a*b", false, true},
      {"ab", "ab*", false, true},    {"aXbXc", "*X*c", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    // The whole text must match, so "ab" does not match "abc". A backslash makes the star literal,
    // ^ stands for a line feed and $ for a carriage return. A line feed that the pattern does not
    // mention is skipped, as in "a\nb" against "ab".
    EXPECT_EQ(istrWildMatch(U(c.text).data(), U(c.pattern).data(), c.ignore_case), c.match);
  }
  std::vector<UInt16> text = U("abc");
  cistr end = istrWildFind(text.data(), U("ab").data(), nullptr, nullptr, false);
  // Unlike istrWildMatch, the search accepts a match that ends before the text does. It returns
  // the position behind the last matched unit, here the "c".
  EXPECT_EQ(end, text.data() + 2);
}

TEST(Wildcards, Captures) {
  std::vector<UInt16> text = U("abc");
  cistr start = nullptr, stop = nullptr;
  EXPECT_NE(istrWildFind(text.data(), U("a[b]c").data(), &start, &stop, false), nullptr);
  // The brackets match no unit themselves. "[" records the position before the b and "]" the one
  // after it.
  EXPECT_EQ(start, text.data() + 1);
  EXPECT_EQ(stop, text.data() + 2);
  // Defaults: the start of the text and where the match ended.
  EXPECT_NE(istrWildFind(text.data(), U("abc").data(), &start, &stop, false), nullptr);
  EXPECT_EQ(start, text.data());
  EXPECT_EQ(stop, text.data() + 3);
  std::vector<UInt16> name = U("Helvetica-Bold");
  EXPECT_NE(istrWildFind(name.data(), U("*-[*").data(), &start, &stop, false), nullptr);
  // "Helvetica" takes units 0 to 8 and the hyphen is unit 9, so the capture starts at 10. There is
  // no closing bracket, so it stops at the end of the match, 14.
  EXPECT_EQ(start, name.data() + 10);
  EXPECT_EQ(stop, name.data() + 14);
  // Without capture outputs brackets are plain units.
  EXPECT_TRUE(istrWildMatch(U("a[b]").data(), U("a[b]").data(), false));
}

TEST(Wildcards, BestMatch) {
  int r1 = 1, r2 = 2, r3 = 3;
  VOKMatchEntry c{"*", &r3, nullptr};
  VOKMatchEntry b{"arial*", &r2, &c};
  VOKMatchEntry a{"times*", &r1, &b};
  // Both "arial*" and "*" match, and the longer pattern wins although "*" could take any name.
  // Case does not matter, and the result is the entry's own data pointer.
  EXPECT_EQ(vokFindBestMatch(&a, "Arial-Bold"), &r2);
  EXPECT_EQ(vokFindBestMatch(&a, "Courier"), &r3);
  VOKMatchEntry d{"xyz", &r1, nullptr};
  EXPECT_EQ(vokFindBestMatch(&d, "Courier"), nullptr);
  VOKMatchEntry f{"ab*", &r2, nullptr};
  VOKMatchEntry e{"a*c", &r1, &f};  // equal lengths: the first wins
  EXPECT_EQ(vokFindBestMatch(&e, "abc"), &r1);
}

TEST(PDFDate, ParsesIntoUniversalTime) {
  struct Case {
    const char* text;
    // The fields count as in std::tm, with years from 1900 and months from 0, so March 2004 is 104
    // and 2.
    int result, year, mon, mday, hour, min, sec;
  } cases[] = {
      {"D:20040317123045+05'30'", 0, 104, 2, 17, 7, 0, 45},
      {"D:20040317123045-02'00'", 0, 104, 2, 17, 14, 30, 45},
      {"D:20040317123045Z", 0, 104, 2, 17, 12, 30, 45},
      {"20040101003000+01", 0, 103, 11, 31, 23, 30, 0},  // back across the year
      {"D:200403171230", -1, 0, 0, 0, 0, 0, 0},
      {"D:", -1, 0, 0, 0, 0, 0, 0},
      {"", -1, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::tm t{};
    char work[200];
    // The offset is subtracted to reach universal time: 12:30:45 at +05'30' is 07:00:45, and at
    // -02'00' it is 14:30:45. The "D:" and the offset minutes may be missing, but without seconds
    // the text is refused.
    EXPECT_EQ(vokParsePDFDate(&t, c.text, work), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(t.tm_year, c.year);
    EXPECT_EQ(t.tm_mon, c.mon);
    EXPECT_EQ(t.tm_mday, c.mday);
    EXPECT_EQ(t.tm_hour, c.hour);
    EXPECT_EQ(t.tm_min, c.min);
    EXPECT_EQ(t.tm_sec, c.sec);
  }
}

TEST(PDFDate, DoesNotDependOnTheLocalZone) {
  // A zone with daylight saving must not shift the result by an hour.
  const char* old = std::getenv("TZ");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("TZ", "Europe/London", 1);
  tzset();
  std::tm t{};
  // In July London is an hour ahead of universal time, so a conversion through local time would
  // show up in the hour. The work buffer may be null.
  EXPECT_EQ(vokParsePDFDate(&t, "D:20040717123045+05'30'", nullptr), 0);
  EXPECT_EQ(t.tm_hour, 7);
  EXPECT_EQ(t.tm_min, 0);
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // Needed after the variable is restored, so that later tests run in the former zone.
  tzset();
}

int g_released = 0;
void CountRelease(void* p) {
  ++g_released;
  std::free(p);
}

TEST(Releases, PointerListAndReleaseTable) {
  // The struct already has room for one item, so two more pointers make space for three.
  VOKPtrList* list = static_cast<VOKPtrList*>(std::malloc(sizeof(VOKPtrList) + 2 * sizeof(void*)));
  list->count = 3;
  for (int i = 0; i < 3; ++i) list->items[i] = std::malloc(4);
  vokPtrListFree(list);
  vokPtrListFree(nullptr);

  VOKReleaseTable* t = static_cast<VOKReleaseTable*>(std::calloc(1, sizeof(VOKReleaseTable)));
  for (int i = 0; i < 2; ++i) {
    VOKReleaseBlock* b = static_cast<VOKReleaseBlock*>(std::malloc(sizeof(VOKReleaseBlock)));
    // Blocks are pushed to the front of the chain. They are heap blocks, since the table frees
    // them along with itself.
    b->next = t->blocks;
    t->blocks = b;
  }
  int kept = 0;
  VOKReleaseEntry* owned = static_cast<VOKReleaseEntry*>(std::calloc(1, sizeof(VOKReleaseEntry)));
  // The three entries cover the ways to treat data: freed because of the ownership flag, left
  // alone, or passed to a release function. The borrowed one points to a local variable, so
  // freeing it would be an error.
  owned->data = std::malloc(8);
  owned->owns_data = 1;
  VOKReleaseEntry* borrowed = static_cast<VOKReleaseEntry*>(std::calloc(1, sizeof(VOKReleaseEntry)));
  borrowed->data = &kept;
  VOKReleaseEntry* custom = static_cast<VOKReleaseEntry*>(std::calloc(1, sizeof(VOKReleaseEntry)));
  custom->data = std::malloc(8);
  custom->release = &CountRelease;
  owned->next = borrowed;
  borrowed->next = custom;
  t->entries = owned;
  vokReleaseTableFree(t);
  // The release function ran once, for the custom entry. The owned data was freed without it.
  EXPECT_EQ(g_released, 1);
}

char* Dup(const char* s) { return strdup(s); }

TEST(Releases, MarkupTree) {
  // A root with a source text, two children (one with owned attributes),
  // an entity beyond the built-in ones and a processing instruction.
  char* source = Dup("<a x='1'><b/>text</a>");
  VOKMarkupRoot* root = static_cast<VOKMarkupRoot*>(std::calloc(1, sizeof(VOKMarkupRoot)));
  root->source = source;
  root->source_length = -1;
  root->start = source;
  root->end = source + std::strlen(source);
  root->converted = Dup("copy");
  root->entity_count = kVokBuiltinEntities + 1;
  root->entities = static_cast<VOKMarkupAttr*>(std::calloc(root->entity_count, sizeof(VOKMarkupAttr)));
  // The entry right behind the built-in ones holds a heap value that has to be freed. The built-in
  // slots stay null here.
  root->entities[kVokBuiltinEntities].value = Dup("extra");
  root->default_count = 1;
  root->defaults = static_cast<VOKMarkupAttrList**>(std::calloc(1, sizeof(VOKMarkupAttrList*)));
  root->defaults[0] = static_cast<VOKMarkupAttrList*>(std::calloc(1, sizeof(VOKMarkupAttrList)));
  root->defaults[0]->count = 2;
  root->defaults[0]->pairs = static_cast<VOKMarkupAttr*>(std::calloc(2, sizeof(VOKMarkupAttr)));
  // Offset 6 is the "1" between the quotes. The address lies between the root's start and end,
  // which sets it apart from the heap copy in the next pair.
  root->defaults[0]->pairs[0].value = source + 6;  // inside the source: not freed
  root->defaults[0]->pairs[1].value = Dup("outside");
  root->instructions = static_cast<VOKMarkupPI*>(std::calloc(1, sizeof(VOKMarkupPI)));
  root->instructions->target = Dup("xml");
  root->instructions->data = Dup("version");

  auto node = [](const char* name, Byte flags) {
    VOKMarkupNode* n = static_cast<VOKMarkupNode*>(std::calloc(1, sizeof(VOKMarkupNode)));
    // The flag decides who owns the name: with it a heap copy is made, without it the node points
    // to a literal that must not be freed.
    n->name = (flags & kVokMarkupOwnsName) ? Dup(name) : const_cast<char*>(name);
    // This empty list is shared by nodes without attributes, so freeing a node must leave it
    // alone.
    n->attrs = &g_vokEmptyAttrs;
    n->flags = flags;
    return n;
  };
  VOKMarkupNode* top = node("a", 0);
  top->root = root;
  VOKMarkupNode* b = node("b", kVokMarkupOwnsName);
  VOKMarkupNode* c = node("c", kVokMarkupOwnsText);
  c->text = Dup("text");
  c->attrs = static_cast<VOKMarkupAttrList*>(std::calloc(1, sizeof(VOKMarkupAttrList)));
  c->attrs->count = 1;
  c->attrs->pairs = static_cast<VOKMarkupAttr*>(std::calloc(1, sizeof(VOKMarkupAttr)));
  c->attrs->pairs[0] = {Dup("k"), Dup("v")};
  c->attrs->flags = static_cast<Byte*>(std::calloc(1, 1));
  // Set for pair 0, whose name and value are both heap copies.
  c->attrs->flags[0] = 0xC0;
  top->child = b;
  // The third node hangs on the `ordered` link of the second and not on a child link, so the
  // release must follow both kinds of link to reach it.
  b->ordered = c;
  vokMarkupFree(top);  // AddressSanitizer reports any leak or double free
  vokMarkupFree(nullptr);
}

}  // namespace
}  // namespace zel
