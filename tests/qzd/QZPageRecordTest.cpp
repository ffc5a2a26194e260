#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "SDF/Bool.h"
#include "PDF/Page.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "qzd/ElementInjector.h"
#include "qzd/QZBridge.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZTestDoc.h"
#include "qzd/QZTextEdit.h"
#include "qzd/QZTextLine.h"
#include "qzd/QZUndo.h"
#include "qzd/VokFont.h"
#include "support/TempDir.h"

using namespace zel;
using namespace zel::qztest;

namespace {

class PageRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdTerminate();
    qzdInit();
    qzSetMessageSink([](const char*) {});
  }
  void TearDown() override {
    qzSetMessageSink(nullptr);
    qzdTerminate();
    qzdInit();
  }
};

}  // namespace

// Marked content: SelvoLock only locks, Redact is passed over, an
// optional-content dictionary is no result; the innermost other entry is.
TEST_F(PageRecord, MarkedContentInForce) {
  auto d = MakeDoc("");
  QZPage* page = qzDocGetPage(d->doc, 0);
  qzPageResetContent(page, true);
  SDF::Name lock("SelvoLock"), span("Span"), redact("Redact");
  SDF::Dict props, ocg;
  props.Put("MCID", new SDF::Number(3));
  ocg.Put("Is_OCG", new SDF::Bool(true));
  const struct {
    const char* name;
    std::vector<SDF::Obj*> stack;  // outermost first
    const char* want;              // tag name, "dict", or null
    Byte locked;
  } cases[] = {
      {"lock around span", {&lock, &span}, "Span", 1},
      {"redact alone", {&redact}, nullptr, 0},
      {"redact inside span", {&span, &redact}, "Span", 0},
      {"properties", {&span, &props}, "dict", 0},
      {"optional content", {&ocg}, nullptr, 0},
      {"nothing open", {}, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (SDF::Obj* e : c.stack) qzParsePushMarkedContent(page->parse, e);
    Byte locked = 9;
    SDF::Obj* got = qzParseGetMarkedContent(page->parse, &locked, nullptr);
    EXPECT_EQ(locked, c.locked);
    if (!c.want) {
      EXPECT_EQ(got, nullptr);
    } else if (std::string(c.want) == "dict") {
      ASSERT_NE(got, nullptr);
      EXPECT_TRUE(got->IsDict());
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got->GetName(), c.want);
    }
    for (size_t i = 0; i < c.stack.size(); ++i) qzParsePopMarkedContent(page->parse);
    EXPECT_EQ(page->parse->mc_top, -1);
  }
  qzPageRelease(page);
}

// A page comes with its parse context: it names the page and document, a
// read resets its stacks, and a pool installed in it hands back the one
// before.
TEST_F(PageRecord, ParseContextGoesWithThePage) {
  auto d = MakeDoc("/Span BMC BT /F1 12 Tf (a) Tj ET EMC");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_NE(page->parse, nullptr);
  EXPECT_EQ(qzParseGetPage(page->parse), page);
  EXPECT_EQ(page->parse->doc, d->doc);
  EXPECT_EQ(qzParseGetPage(nullptr), nullptr);
  SDF::Name span("Span");
  qzParsePushMarkedContent(page->parse, &span);
  ASSERT_EQ(qzPageAnalyse(page), 0u);  // the read starts from empty stacks and leaves them so
  EXPECT_EQ(page->parse->mc_top, -1);
  EXPECT_EQ(qzParseGetMarkedContent(page->parse, nullptr, nullptr), nullptr);
  VOKChain* pool = vokChainCreate(512);
  EXPECT_EQ(qzParseSetPool(page->parse, pool), nullptr);
  EXPECT_EQ(qzParseSetPool(page->parse, nullptr), pool);
  vokChainFree(pool, __FILE__, __LINE__);
  qzPageRelease(page);
}

// A deep stack answers from what each level opened over: past the kept
// levels the deepest one speaks, and closing levels gives back the marks
// of the level below (fuzz input: thousands of objects inside a thousand
// open levels once walked the whole stack for each object).
TEST_F(PageRecord, DeepMarkedContentAnswersPerLevel) {
  auto d = MakeDoc("");
  QZPage* page = qzDocGetPage(d->doc, 0);
  qzPageResetContent(page, true);
  SDF::Name lock("SelvoLock"), span("Span"), redact("Redact");
  SDF::Dict oc;
  oc.Put("Type", new SDF::Name("OCG"));
  qzParsePushMarkedContent(page->parse, &span);
  qzParsePushMarkedContent(page->parse, &oc);
  for (int i = 0; i < 500; ++i) qzParsePushMarkedContent(page->parse, &redact);
  qzParsePushMarkedContent(page->parse, &lock);
  for (int i = 0; i < 700; ++i) qzParsePushMarkedContent(page->parse, i == 600 ? &span : &redact);
  // The page keeps copies of direct entries: the optional content is the
  // one dictionary on the stack.
  Byte locked = 0;
  SDF::Obj* got = qzParseGetMarkedContent(page->parse, &locked, nullptr);  // the span at 1103 is past the slots
  ASSERT_NE(got, nullptr);
  EXPECT_TRUE(got->IsDict());
  EXPECT_EQ(locked, 1);
  EXPECT_EQ(qzParseGetCurrentOC(page->parse), got);
  for (int i = 0; i < 701; ++i) qzParsePopMarkedContent(page->parse);  // the lock closes
  EXPECT_EQ(qzParseGetMarkedContent(page->parse, &locked, nullptr), got);
  EXPECT_EQ(locked, 0);
  for (int i = 0; i < 501; ++i) qzParsePopMarkedContent(page->parse);  // the optional content closes
  got = qzParseGetMarkedContent(page->parse, &locked, nullptr);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got->GetName(), "Span");
  EXPECT_EQ(qzParseGetCurrentOC(page->parse), nullptr);
  qzParsePopMarkedContent(page->parse);
  EXPECT_EQ(qzParseGetMarkedContent(page->parse, &locked, nullptr), nullptr);
  qzPageRelease(page);
}

// Objects read inside marked content take it, and the lock of SelvoLock;
// marked-content begin makes no object and is not the engine's markup.
TEST_F(PageRecord, ReadObjectsTakeTheirMarkedContent) {
  auto d = MakeDoc("/SelvoLock BMC 0 0 5 5 re f EMC /Span << /MCID 4 >> BDC 0 0 6 6 re f "
                   "BT /F1 9 Tf (x) Tj ET EMC 0 0 7 7 re f");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<QZVis*> objs = Objects(page);
  ASSERT_EQ(objs.size(), 4u);
  EXPECT_EQ(objs[0]->locked, 1);
  EXPECT_EQ(objs[0]->marked_content, nullptr);
  EXPECT_EQ(page->flagged_path_count, 1);
  ASSERT_NE(objs[1]->marked_content, nullptr);
  SDF::Obj* mcid = qzObjFind(static_cast<SDF::Obj*>(objs[1]->marked_content), "MCID");
  ASSERT_NE(mcid, nullptr);
  EXPECT_EQ(mcid->GetNumber(), 4);
  EXPECT_EQ(objs[2]->kind, kQZVisText);
  EXPECT_EQ(objs[2]->locked, 0);
  EXPECT_EQ(objs[3]->marked_content, nullptr);
  qzPageRelease(page);
}

// Without edits the release of the lines changes no text. Placeholders and edit-control texts go once the page was edited, when
// its lines are released directly or after its edits were written back;
// a written-back page holds no edits and is freed by its release.
TEST_F(PageRecord, ReleaseLinesCleansEditedText) {
  enum Road { kUnedited, kEdited, kWrittenBack };
  for (const Road road : {kUnedited, kEdited, kWrittenBack}) {
    SCOPED_TRACE(road);
    const bool edited = road != kUnedited;
    auto d = MakeDoc("BT /F1 9 Tf (aXb) Tj ET BT /F1 9 Tf 0 20 Td (X) Tj ET BT /F1 9 Tf 0 40 Td (c) Tj ET");
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    std::vector<QZVis*> texts;
    for (QZVis* v : Objects(page))
      if (v->kind == kQZVisText) texts.push_back(v);
    ASSERT_EQ(texts.size(), 3u);
    for (QZVis* t : texts)
      for (UInt64 i = 0; i < t->chars->count; ++i)
        if (t->chars->chars[i].value == 'X') t->chars->chars[i].value = kQZCharPlaceholder;
    texts[2]->font = qzDocGetEditFont(d->doc);
    if (edited) qzPageNoteEdit(page);
    if (road == kWrittenBack) {
      ASSERT_EQ(qzPageWriteBack(page), 0u);
      EXPECT_EQ(qzPageGetEditCount(page), 0u);
      EXPECT_FALSE(qzPageHasGalleys(page));
    } else {
      ASSERT_EQ(qzPageReleaseLines(page), 0u);
    }
    std::vector<std::string> left;
    for (QZVis* v : Objects(page))
      if (v->kind == kQZVisText) left.push_back(TextOf(v));
    if (edited) EXPECT_EQ(left, (std::vector<std::string>{"ab"}));
    else EXPECT_EQ(left.size(), 3u);
    if (road != kWrittenBack) qzPageClearEditCount(page);
    EXPECT_EQ(qzPageRelease(page), 1);
  }
}

// Edits keep a page; a locked document counts none.
TEST_F(PageRecord, EditsAndRelease) {
  auto d = MakeDoc("", kHelvetica, {}, 3);
  QZPage* page = qzDocGetPage(d->doc, 1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(qzPageGetIndex(page), 1);
  EXPECT_EQ(qzPageGetDoc(page), d->doc);
  const UInt32 changes = d->doc->undo->change_count;
  qzPageNoteEdit(page);
  qzPageNoteEdit(page);
  EXPECT_EQ(qzPageGetEditCount(page), 2u);
  EXPECT_EQ(d->doc->modified, 1);
  EXPECT_EQ(d->doc->undo->change_count, changes + 2);
  d->doc->modify_lock = 1;
  qzPageNoteEdit(page);
  EXPECT_EQ(qzPageGetEditCount(page), 2u);
  EXPECT_EQ(qzPageRelease(page), 0);
  EXPECT_EQ(qzPageGetRefCount(page), 1);
  qzPageClearEditCount(page);
  EXPECT_EQ(qzPageFree(page), 1);
  EXPECT_EQ(qzDocGetPage(d->doc, 3), nullptr);
  EXPECT_EQ(qzPageGetIndex(nullptr), 0);
}

// Temporary files listed with a page go with it.
TEST_F(PageRecord, TemporaryFilesGoWithThePage) {
  testing_support::TempDir dir;
  const std::string a = dir.Path() + "/a.tmp", b = dir.Path() + "/b.tmp";
  for (const std::string& p : {a, b}) std::ofstream(p) << "x";
  auto d = MakeDoc("");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAddTempFile(page, a.c_str()), 0u);
  ASSERT_EQ(qzPageAddTempFile(page, b.c_str()), 0u);
  EXPECT_EQ(page->temp_file_count, 2u);
  EXPECT_TRUE(std::ifstream(a).good());
  EXPECT_EQ(qzPageRelease(page), 1);
  EXPECT_FALSE(std::ifstream(a).good());
  EXPECT_FALSE(std::ifstream(b).good());
}

// The insertion point at the end of the outermost level, from any object.
TEST_F(PageRecord, InsertionAtEndOf) {
  auto d = MakeDoc("q 0 0 9 9 re W n 0 0 1 1 re f 0 0 2 2 re f Q 0 0 3 3 re f");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  QZVis* group = page->root.next;
  ASSERT_EQ(group->kind, kQZVisGroup);
  QZVis* inner = group->first_child->next;
  qzPageSetInsertionAtEndOf(page, inner);
  ASSERT_NE(page->insertion_point, nullptr);
  EXPECT_EQ(page->insertion_point->parent, nullptr);
  EXPECT_EQ(page->insertion_point->next, nullptr);
  EXPECT_EQ(page->insertion_point, group->next);
  qzPageRelease(page);
}

// A font is replaced by an active entry naming it, unless its dictionary
// says OffDisc.
TEST_F(PageRecord, FontSubstitution) {
  const struct {
    const char* extra;
    Int32 state;
    bool replaced;
  } cases[] = {{"", 1, true}, {"/OffDisc 1", 1, false}, {"", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extra) + " state " + std::to_string(c.state));
    auto d = MakeDoc("", kHelvetica,
                     {std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica ") + c.extra + " >>",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"});
    PDF::VokFont helvetica(d->pdf->GetSDFDoc().GetObj(10)), courier(d->pdf->GetSDFDoc().GetObj(11));
    Int32 flag = 7;
    EXPECT_EQ(qzDocSubstituteFont(&helvetica, d->doc, &flag), &helvetica);  // empty table
    EXPECT_EQ(flag, 0);
    QZFontSubstitution s{};
    s.state = c.state;
    std::strcpy(s.name, "ABCDEF+Helvetica");  // compared in matching form: the subset prefix goes
    s.replacement = &courier;
    d->doc->font_substitutions.push_back(s);
    EXPECT_EQ(qzDocSubstituteFont(&helvetica, d->doc, &flag), c.replaced ? &courier : &helvetica);
    EXPECT_EQ(flag, c.replaced ? 1 : 0);
  }
}

// Library geometry in engine terms, the last page number and resources.
TEST_F(PageRecord, LibraryConversions) {
  QZMatrix m;
  qzMatrixFromLibrary(&m, Common::Matrix2D(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(m.c, 3);
  EXPECT_EQ(m.f, 6);
  Common::Matrix2D back;
  qzMatrixToLibrary(&back, &m);
  EXPECT_EQ(back.m_h, 5);
  QZRect r;
  qzRectFromLibrary(&r, Common::Rect(10, 20, 5, 40));  // not reordered
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 20);
  EXPECT_EQ(r.right, 5);
  const struct {
    int pages;
    Int32 last;
  } cases[] = {{1, 0}, {2, 1}, {3, 2}};
  for (const auto& c : cases) {
    auto d = MakeDoc("", kHelvetica, {}, c.pages);
    EXPECT_EQ(qzDocLastPageIndex(d->pdf.get()), c.last);
    SDF::Obj* page = d->pdf->GetPage(1).GetSDFObj();
    EXPECT_NE(qzPageFindResource(page, "Font", "F1"), nullptr);
    EXPECT_EQ(qzPageFindResource(page, "Font", "F2"), nullptr);
    EXPECT_EQ(qzPageFindResource(page, "XObject", "F1"), nullptr);
  }
  EXPECT_EQ(qzDocLastPageIndex(nullptr), 0);
}

// A page's rotation gives its record a rotation code and a frame as shown
// (width and height exchanged at a quarter turn); a character made from
// scratch stands upright as the page is shown, and an empty line given in
// shown coordinates gets its quad in the unrotated page and its rectangle
// back as shown.
TEST_F(PageRecord, RotatedPagesFrameTheirLines) {
  struct Case {
    Int32 rotate;
    Byte code;
    float width, height;
    float a, b, c, d;  // the new character's matrix over its size
    float x0, y0;      // corner 0 of the empty line's quad in the unrotated page
  };
  // The line is 0 wide at x 40 around the baseline 100 of a 12-point size:
  // from y 97.6 to 112 as shown.
  const Case cases[] = {
      {0, 0, 300, 200, 1, 0, 0, 1, 40, 97.6f},
      {90, 1, 200, 300, 0, 1, -1, 0, 300 - 97.6f, 40},
      {180, 2, 300, 200, -1, 0, 0, -1, 300 - 40, 200 - 97.6f},
      {270, 3, 200, 300, 0, -1, 1, 0, 97.6f, 200 - 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rotate);
    auto d = MakeDoc("", kHelvetica);
    PDF::Page pdf_page = d->pdf->GetPage(1);
    pdf_page.SetMediaBox(0, 0, 300, 200);
    pdf_page.SetRotation(k.code);  // in quarter turns
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->rotation_code, k.code);
    EXPECT_FLOAT_EQ(page->frame.width, k.width);
    EXPECT_FLOAT_EQ(page->frame.height, k.height);
    QZVis* c = qzTLNewChar(page, 'a', nullptr, qzDocGetEditFont(d->doc), 10, 5, 6);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->matrix.a, 10 * k.a, 1e-5);
    EXPECT_NEAR(c->matrix.b, 10 * k.b, 1e-5);
    EXPECT_NEAR(c->matrix.c, 10 * k.c, 1e-5);
    EXPECT_NEAR(c->matrix.d, 10 * k.d, 1e-5);
    EXPECT_FLOAT_EQ(c->matrix.e, 5);
    EXPECT_FLOAT_EQ(c->matrix.f, 6);
    QZTextLine line{};
    line.page = page;
    line.empty_x = 40;
    line.baseline_y = 100;
    qzTLUpdateBounds(&line);
    EXPECT_NEAR(line.quad.p[0].x, k.x0, 1e-3);
    EXPECT_NEAR(line.quad.p[0].y, k.y0, 1e-3);
    EXPECT_NEAR(line.rect.left, 40, 1e-3);
    EXPECT_NEAR(line.rect.right, 40, 1e-3);
    EXPECT_NEAR(line.rect.bottom, 97.6f, 1e-3);
    EXPECT_NEAR(line.rect.top, 112, 1e-3);
    qzPageRelease(page);
  }
}

