/*
 * Tests the engine-wide record that qzdInit builds and qzdTerminate drops, and the calls that read
 * or change it. The start-up tests drive both calls themselves, some with an allocation failure
 * armed on purpose; tests on the Engine fixture begin with a newly built record, and SearchPath
 * adds folders to the library's resource list on top of that. The record, the search list, the
 * working folder and the failure countdown belong to the whole process, so what one test leaves
 * behind can reach the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Common/ResourceSearchPaths.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "PDF/Morlex.h"
#include "tovakserver/TovakServer.h"
#include "global/VokError.h"
#include "global/VokFile.h"
#include "global/VokHyphen.h"
#include "qzd/QZGlobal.h"
#include "support/TempDir.h"

namespace zel {
namespace {

using testing_support::TempDir;

// Runs a test on a fresh engine record, restoring one afterwards.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Needed first, because qzdInit leaves an existing record as it stands and changes made by an
    // earlier test would carry over.
    qzdTerminate();
    ASSERT_EQ(qzdInit(), 0u);
  }
};

TEST(QZStartUp, LibraryInitialisationCreatesTheRecord) {
  PDF::Morlex::Initialize();
  QZGlobal* g = qzdGetGlobal();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->next_object_number, 1u);
  EXPECT_EQ(g->show_invisible_text, 1);
  EXPECT_EQ(g->outline_mode, 0);
  ASSERT_NE(g->invisible_text_colour, nullptr);
  EXPECT_EQ(g->invisible_text_colour->kind, 2);
  EXPECT_EQ(g->invisible_text_colour->count, 3);
  EXPECT_EQ(g->invisible_text_colour->components[0], 1.0f);
  EXPECT_EQ(g->invisible_text_colour->components[1], 0.6392f);
  EXPECT_EQ(g->invisible_text_colour->components[2], 0.8824f);
  ASSERT_NE(g->unicode_tables[24], nullptr);
  EXPECT_EQ(g->unicode_tables[24][0], 0x02D8);
  EXPECT_NE(g->name_tree, nullptr);
  // A second start-up changes nothing.
  g->serial_counter = 41;
  PDF::Morlex::Initialize();
  EXPECT_EQ(qzdGetGlobal(), g);
  EXPECT_EQ(qzdInit(), 0u);
  EXPECT_EQ(qzdGetGlobal(), g);
  // The counter holds the last serial given out, so 41 leads to 42; a record rebuilt by either
  // start-up would give 1.
  EXPECT_EQ(qzdNextSerial(), 42u);
  // Library termination leaves the engine alone.
  PDF::Morlex::Terminate(0);
  EXPECT_EQ(qzdGetGlobal(), g);
}

TEST(QZStartUp, AFailingStartDoesNotFailTheLibrary) {
  qzdTerminate();
  PDF::Morlex::Terminate(0);
  // A countdown of n makes the nth allocation from here fail, and 0 switches it off.
  vokSetAllocFailCountdown(1);  // the record itself
  EXPECT_NO_THROW(PDF::Morlex::Initialize());
  vokSetAllocFailCountdown(0);
  EXPECT_EQ(qzdGetGlobal(), nullptr);
  EXPECT_EQ(qzdInit(), 0u);
  EXPECT_NE(qzdGetGlobal(), nullptr);
  PDF::Morlex::Terminate(0);
}

TEST(QZStartUp, TerminateThenInitGivesAFreshRecord) {
  qzdTerminate();
  qzdTerminate();  // nothing to do
  EXPECT_EQ(qzdGetGlobal(), nullptr);
  ASSERT_EQ(qzdInit(), 0u);
  qzdNextObjectId();
  qzdTerminate();
  ASSERT_EQ(qzdInit(), 0u);
  // The old record had given out 1 already, so getting 1 again shows that the numbering started
  // over.
  EXPECT_EQ(qzdNextObjectId(), 1u);
}

TEST(QZStartUp, PartlyBuiltRecordsStay) {
  qzdTerminate();
  vokSetAllocFailCountdown(2);  // the chain's first block
  // The first allocation succeeds, so the record stays with its chain null although 4 is returned.
  // A caller who wants a full build has to terminate first, as the end of this test does.
  EXPECT_EQ(qzdInit(), 4u);
  vokSetAllocFailCountdown(0);
  QZGlobal* g = qzdGetGlobal();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->chain, nullptr);
  EXPECT_EQ(qzdInit(), 0u);  // the record exists: nothing more is built
  EXPECT_EQ(qzdGetGlobal(), g);
  qzdTerminate();
  ASSERT_EQ(qzdInit(), 0u);
}

TEST_F(Engine, ObjectNumbersAndSerials) {
  EXPECT_EQ(qzdNextObjectId(), 1u);
  EXPECT_EQ(qzdNextObjectId(), 2u);
  // Noting a number in use moves the numbering past it, so 10 leads to 11. A lower one must not
  // pull it back: 5 is noted when 12 is next, and 12 still comes, otherwise numbers would repeat.
  qzdNoteObjectId(10);
  EXPECT_EQ(qzdNextObjectId(), 11u);
  qzdNoteObjectId(5);
  EXPECT_EQ(qzdNextObjectId(), 12u);
  EXPECT_EQ(qzdNextSerial(), 1u);
  EXPECT_EQ(qzdNextSerial(), 2u);
}

TEST_F(Engine, AccessorsReadTheRecord) {
  EXPECT_EQ(qzdGetShowInvisibleText(), 1);
  EXPECT_EQ(qzdGetSmartQuotes(), 0);
  EXPECT_EQ(qzdGetKeepGroupMarks(), 0);
  EXPECT_EQ(qzdGetIgnoreLineWidthInBounds(), 0);
  EXPECT_EQ(qzdGetQuoteContextChar(), 0);
  EXPECT_EQ(qzdGetClampCoordinates(), 0);
  EXPECT_EQ(qzdGetInvisibleTextColour(), qzdGetGlobal()->invisible_text_colour);
  EXPECT_EQ(qzdGetUnicodeTables(), qzdGetGlobal()->unicode_tables);
  qzdSetEditWordB(7);
  qzdSetEditWordC(9);
  qzdSetEditWordA(3);
  EXPECT_EQ(qzdGetEditWordB(), 7u);
  EXPECT_EQ(qzdGetEditWordC(), 9u);
  EXPECT_EQ(qzdGetGlobal()->edit_word_a, 3u);
  EXPECT_EQ(qzdGetFallbackFont(), nullptr);
  EXPECT_EQ(qzdGetProgress(), nullptr);
  EXPECT_STREQ(qzdGetTempFolder(), "");
  qzdTerminate();
  EXPECT_EQ(qzdGetClampCoordinates(), 0);  // the one accessor that checks
  ASSERT_EQ(qzdInit(), 0u);
}

TEST_F(Engine, TemporaryFolderFollowsTheRecord) {
  TempDir dir;
  // The accessor hands out the record's own buffer, and writing there is how the folder is set.
  // vokTempFolder gives it back without the closing slash.
  std::snprintf(qzdGetTempFolder(), 512, "%s/", dir.Path().c_str());
  char buf[600];
  EXPECT_EQ(vokTempFolder(buf, sizeof buf), 0u);
  EXPECT_EQ(std::string(buf), dir.Path());
  qzdGetTempFolder()[0] = 0;
}

TEST(QZIndexColour, Examples) {
  struct Case {
    UInt32 n;
    float r, g, b;
  } cases[] = {{0, 255, 204, 204}, {1, 204, 255, 255}, {2, 204, 255, 204},
               {6, 212.5f, 170, 170}, {12, 170, 136, 136}};
  // Indices 0, 6 and 12 share one hue, with parts in the ratio 5:4:4, and each step of six takes
  // off a sixth of the full strength: 255, 212.5, 170. Components here run to 255, not to 1 as in
  // the record's invisible text colour.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    QZColour col{};
    qzdMakeIndexColour(&col, c.n);
    EXPECT_EQ(col.kind, 2);
    EXPECT_EQ(col.count, 3);
    EXPECT_NEAR(col.components[0], c.r, 0.01);
    EXPECT_NEAR(col.components[1], c.g, 0.01);
    EXPECT_NEAR(col.components[2], c.b, 0.01);
  }
  // A null target has to be accepted; surviving the call is the whole check.
  qzdMakeIndexColour(nullptr, 3);
}

TEST_F(Engine, DocumentMap) {
  int doc_a = 0, doc_b = 0;
  QZDoc* engine_doc = reinterpret_cast<QZDoc*>(&doc_b);
  EXPECT_EQ(qzdDocMapGet(&doc_a), nullptr);
  EXPECT_EQ(qzdDocMapSize(), 1u);  // entered as none
  qzdDocMapSet(&doc_a, engine_doc);
  EXPECT_EQ(qzdDocMapGet(&doc_a), engine_doc);
  EXPECT_EQ(qzdDocMapSize(), 1u);
  // Removal goes by the engine document, the mapped value, not by the key.
  qzdDocMapRemove(engine_doc);
  EXPECT_EQ(qzdDocMapSize(), 0u);
}

// The library's search path, restored after a test.
class SearchPath : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    PDF::Morlex::Initialize();
  }
  void TearDown() override {
    for (const std::string& f : m_added) PDF::RemoveResourcePath(UString::FromUtf8StdString(f));
  }
  void Add(const std::string& folder) {
    PDF::AddResourcePath(UString::FromUtf8StdString(folder));
    m_added.push_back(folder);
  }
  std::vector<std::string> m_added;
};

TEST_F(SearchPath, FindsAFileInTheSecondFolder) {
  TempDir first, second;
  second.Write("hyph-zz.tex", "\\patterns{\na1b\n}\n");
  // With or without the folder's closing slash, the path found must hold exactly one slash before
  // the name.
  for (const char* trailing : {"", "/"}) {
    SCOPED_TRACE(trailing);
    Add(first.Path() + trailing);
    Add(second.Path() + trailing);
    char* found = qzdFindResource("hyph-zz.tex");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), second.File("hyph-zz.tex"));
    std::free(found);
    // Takes this round's folders off the list by hand; clearing m_added then keeps the final
    // TearDown from removing them a second time.
    TearDown();
    m_added.clear();
  }
}

TEST_F(SearchPath, MissingNamesAndTheWorkingFolder) {
  TempDir dir;
  Add(dir.Path());
  vokClearError();
  EXPECT_EQ(qzdFindResource("no-such-resource.tex"), nullptr);
  EXPECT_EQ(vokGetError(), 5u);
  char cwd[512];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(vokGetErrorText()),
            std::string("Unable to create Filter for 'no-such-resource.tex' [CWD:") + cwd + "]");

  // On no folder, but present relative to the working folder.
  TempDir work;
  work.Write("local.tex", "x");
  const std::string old = cwd;
  ASSERT_EQ(chdir(work.Path().c_str()), 0);
  char* path = nullptr;
  std::unique_ptr<Filters::Filter> f(qzdOpenResource("local.tex", &path));
  EXPECT_NE(f, nullptr);
  std::free(path);  // set only when a search-path folder held it
  std::unique_ptr<Filters::Filter> none(qzdOpenResource("absent.tex", nullptr));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(vokGetError(), 5u);
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST_F(SearchPath, HyphenationDictionariesComeFromTheSearchPath) {
  TempDir dir;
  dir.Write("hyph-zz.tex", "\\input hyph-zz-more\n\\patterns{\na1b\n}\n");
  dir.Write("hyph-zz-more.tex", "\\patterns{\nc1d\n}\n");
  Add(dir.Path());
  VOKHyphenDict* d = loadHyphenationDict("hyph-zz.tex", nullptr);
  ASSERT_NE(d, nullptr);
  // One pattern from each file; 1 would mean that the include was not found.
  EXPECT_EQ(d->pattern_count, 2u);  // the include is read beside the file found
  vokHyphenFreeDict(d);
}

TEST_F(Engine, ShutdownReleasesTheRecord) {
  ASSERT_NE(qzdGetGlobal(), nullptr);
  // A default dictionary an embedding left with the helpers goes too.
  vokGlobal().default_dict = loadHyphenationDict(nullptr, nullptr);
  vokGlobal().default_dict_name = strdup("en-gb");
  ASSERT_NE(vokGlobal().default_dict, nullptr);
  // Leaves an error standing so that the zero after shutdown proves it was cleared.
  VOK_SET_ERROR(4, "x");
  EXPECT_EQ(tovakShutdown(), 0u);
  EXPECT_EQ(qzdGetGlobal(), nullptr);
  EXPECT_EQ(vokGlobal().default_dict, nullptr);
  EXPECT_EQ(vokGlobal().default_dict_name, nullptr);
  EXPECT_EQ(vokGetError(), 0u);
  ASSERT_EQ(qzdInit(), 0u);
}

}  // namespace
}  // namespace zel
