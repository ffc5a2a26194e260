#include "PDF/ContentResources.h"

#include <gtest/gtest.h>

#include <memory>

#include "Common/Exception.h"
#include "PDF/ElementReader.h"
#include "ReaderTestUtil.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

using test::MakePage;
using test::StreamBody;

// A page (object 3) whose resources are object 20 and a form (object 12)
// whose resources are object 21, or none when `form_res` is empty.
test::OnePageDoc PageAndForm(const std::string& form_res) {
  std::map<int, std::string> objs = {
      {12, StreamBody("/Subtype /Form /BBox [0 0 1 1]" + (form_res.empty() ? "" : std::string(" /Resources 21 0 R")),
                      "")},
      {20, "<< /Font << /F1 30 0 R /F2 31 0 R >> /XObject << /Fm0 12 0 R >> >>"},
      {30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {31, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
      {32, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"}};
  if (!form_res.empty()) objs[21] = form_res;
  return MakePage({""}, "20 0 R", objs);
}

TEST(ContentResourcesTest, InnerLevelsAreSearchedFirstAndEmptyLevelsSkipped) {
  struct Case {
    const char* form_res;
    const char* name;
    Int32 level;     // where the name is found, -1 for nowhere
    int obj_num;     // of the font found
  } cases[] = {
      {"", "F2", 0, 31},                                     // a form without resources
      {"<< /XObject << >> >>", "F2", 0, 31},                 // a form without fonts
      {"<< /Font << /F2 32 0 R >> >>", "F2", 1, 32},         // defined in both: the form's
      {"<< /Font << /F2 32 0 R >> >>", "F1", 0, 30},         // only in the page
      {"<< /Font << /F2 32 0 R >> >>", "F9", -1, 0},         // nowhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form_res) + " " + c.name);
    auto d = PageAndForm(c.form_res);
    ContentResources res;
    res.SetDoc(d.doc.get());
    res.Push(d.doc->GetObj(20));
    SDF::Obj* form = d.doc->GetObj(12);
    SDF::Obj* form_res = form->FindObj("Resources");
    res.Push(form_res && form_res->IsDict() ? form_res : nullptr);
    Int32 level = 7;
    SDF::Obj* font = res.LookupResource("Font", c.name, &level);
    EXPECT_EQ(level, c.level);
    if (c.obj_num == 0) {
      EXPECT_EQ(font, nullptr);
    } else {
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->GetObjNum(), static_cast<UInt32>(c.obj_num));
    }
  }
}

// A category is held when some level has a dictionary of it; the known
// categories (told by their first letter) and others alike.
TEST(ContentResourcesTest, HasCategoryWhenSomeLevelHoldsItsDictionary) {
  struct Case {
    const char* form_res;
    const char* category;
    bool held;
  } cases[] = {
      {"", "Font", true},                                  // the page's
      {"", "ColorSpace", false},                           // no level has it
      {"<< /ColorSpace << /CS0 /DeviceRGB >> >>", "ColorSpace", true},
      {"<< /ColorSpace /DeviceRGB >>", "ColorSpace", false},  // no dictionary
      {"<< /Properties << >> >>", "Properties", true},     // 'P': the second candidate
      {"<< /Properties << >> >>", "Pattern", false},
      {"<< /Fonts << >> >>", "Fonts", true},               // no known category
      {"", "Fon", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form_res) + " " + c.category);
    auto d = PageAndForm(c.form_res);
    ContentResources res;
    res.Push(nullptr);
    res.Push(d.doc->GetObj(20));
    SDF::Obj* form_res = d.doc->GetObj(12)->FindObj("Resources");
    res.Push(form_res && form_res->IsDict() ? form_res : nullptr);
    EXPECT_EQ(res.HasCategory(c.category), c.held);
  }
}

TEST(ContentResourcesTest, MissingResourcesAndFonts) {
  auto d = PageAndForm("<< /Font << /F2 32 0 R >> >>");
  ContentResources res;
  res.SetDoc(d.doc.get());
  res.Push(d.doc->GetObj(20));
  res.Push(d.doc->GetObj(21));
  try {
    res.GetResource("XObject", "Im0");
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Missing resource");
  }
  EXPECT_EQ(res.FindResource("ExtGState", "GS0"), nullptr);

  // With replacement: a Helvetica put into the innermost resources under
  // the missing name, one per document whichever reader asks.
  SDF::Obj* f9 = res.GetFont("F9", true);
  ASSERT_NE(f9, nullptr);
  EXPECT_STREQ(f9->FindObj("BaseFont")->GetName(), "Helvetica");
  EXPECT_EQ(d.doc->GetObj(21)->FindObj("Font")->FindObj("F9"), f9);
  EXPECT_EQ(res.LookupResource("Font", "F9"), f9);
  ContentResources other;
  other.SetDoc(d.doc.get());
  other.Push(d.doc->GetObj(20));
  EXPECT_EQ(other.GetFont("F8", true), f9);
  EXPECT_EQ(d.doc->GetObj(20)->FindObj("Font")->FindObj("F8"), f9);

  // Without replacement: a Helvetica, and the resources stay as they were.
  SDF::Obj* fallback = res.GetFont("F7", false);
  ASSERT_NE(fallback, nullptr);
  EXPECT_STREQ(fallback->FindObj("BaseFont")->GetName(), "Helvetica");
  EXPECT_EQ(res.LookupResource("Font", "F7"), nullptr);
  EXPECT_EQ(res.GetFont("F6", false), fallback);

  ContentResources empty;
  empty.SetDoc(d.doc.get());
  EXPECT_EQ(empty.GetFont("F9", true), nullptr);
}

// A font found is remembered for the next Tf of the same name, and only
// while the stack stays as it was: entering or leaving a form, or starting
// over, looks the name up again.
TEST(ContentResourcesTest, RememberedFontFollowsTheStack) {
  auto d = PageAndForm("<< /Font << /F2 32 0 R >> >>");
  ContentResources res;
  res.SetDoc(d.doc.get());
  enum Step { kPushPage, kPushForm, kPop, kClear, kFont };
  struct Case {
    Step step;
    const char* name;  // for kFont
    int obj_num;       // of the font found, 0 for the document's fallback
  } steps[] = {
      {kPushPage, "", 0}, {kFont, "F2", 31}, {kFont, "F2", 31},  // the page's
      {kPushForm, "", 0}, {kFont, "F2", 32}, {kFont, "F1", 30},  // the form's, then the page's F1
      {kFont, "F2", 32},                                          // another name between
      {kPop, "", 0},      {kFont, "F2", 31},                      // back on the page
      {kClear, "", 0},    {kFont, "F2", 0},                       // nothing left to find it in
      {kPushForm, "", 0}, {kFont, "F2", 32}, {kFont, "F1", 0},
  };
  int i = 0;
  for (const Case& c : steps) {
    SCOPED_TRACE(i++);
    switch (c.step) {
      case kPushPage: res.Push(d.doc->GetObj(20)); break;
      case kPushForm: res.Push(d.doc->GetObj(21)); break;
      case kPop: res.Pop(); break;
      case kClear: res.Clear(); break;
      case kFont: {
        SDF::Obj* font = res.GetFont(c.name, false);
        ASSERT_NE(font, nullptr);
        if (c.obj_num == 0) EXPECT_EQ(font, d.doc->GetDefaultFontObj());
        else EXPECT_EQ(font->GetObjNum(), static_cast<UInt32>(c.obj_num));
        break;
      }
    }
  }
}

TEST(ContentResourcesTest, FallbackFontBelongsToTheDocumentBeingRead) {
  // One reader, two documents, a missing font in each: the font handed out
  // for the second is the second document's, not a leftover of the first.
  ElementReader r;
  std::vector<SDF::SDFDoc*> owners;
  std::vector<test::OnePageDoc> docs;
  for (int i = 0; i < 2; ++i) {
    docs.push_back(MakePage({"BT /F9 12 Tf (A) Tj ET"}));
    r.Begin(docs.back().page);
    Element* e = nullptr;
    while ((e = r.Next()) && e->GetType() != Element::e_text) {
    }
    ASSERT_NE(e, nullptr);
    SDF::Obj* font = e->GetGState()->GetFont().GetSDFObj();
    ASSERT_NE(font, nullptr);
    owners.push_back(font->GetDoc());
    r.End();
  }
  EXPECT_EQ(owners[0], docs[0].doc.get());
  EXPECT_EQ(owners[1], docs[1].doc.get());
}

TEST(ContentResourcesTest, ReadersOfOneDocumentShareItsDefaultFont) {
  // A page that names a font its resources lack, read by three readers in
  // turn: all of them draw with the one default font of the document, and
  // none adds an object to the document's table (saving would write it).
  test::OnePageDoc d = MakePage({"BT /F9 12 Tf (A) Tj ET"});
  const UInt32 objects_before = d.doc->XRefSize();
  std::vector<SDF::Obj*> fonts;
  for (int i = 0; i < 3; ++i) {
    ElementReader r;
    r.Begin(d.page);
    Element* e = nullptr;
    while ((e = r.Next()) && e->GetType() != Element::e_text) {
    }
    ASSERT_NE(e, nullptr);
    SDF::Obj* font = e->GetGState()->GetFont().GetSDFObj();
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->FindObj("BaseFont")->GetName(), "Helvetica");
    fonts.push_back(font);
    r.End();
  }
  EXPECT_EQ(fonts[1], fonts[0]);
  EXPECT_EQ(fonts[2], fonts[0]);
  EXPECT_EQ(d.doc->XRefSize(), objects_before);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
