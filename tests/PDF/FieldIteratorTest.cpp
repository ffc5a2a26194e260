/*
 * Builds small PDF documents from object strings and checks which form fields a FieldIterator
 * visits, and in what order. Form supplies the catalog, page tree and form dictionary around a
 * /Fields value, and Walk turns the visited fields into one string to compare. The expected
 * strings show that a field with a /Kids array is never yielded itself; the walk descends and
 * yields the fields at the bottom.
 */
#include "PDF/FieldIterator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PDFTestDocs.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace {

// The /T of every field the walk yields, joined by spaces.
std::string Walk(const std::map<int, std::string>& objects) {
  PDFDoc doc = test::MakeDoc(objects);
  std::string names;
  FieldIterator it = FieldIterator::Begin(doc);
  // Bounds the loop at 100 fields, so an iterator that goes round in circles gives a failed
  // comparison instead of a hung test.
  int guard = 0;
  for (SDF::Obj* f = it.Current(); f && guard < 100; f = it.Next(), ++guard) {
    // A field without /T shows up as "?", so it still counts in the comparison.
    SDF::Obj* t = f->FindObj("T");
    if (!names.empty()) names += " ";
    names += t ? t->GetAsPDFText() : "?";
  }
  EXPECT_EQ(it.Next(), nullptr);  // stays at its end
  return names;
}

// Objects 1 to 3 are written after the copy and replace entries with those numbers in more, so
// extra objects need other numbers; the tests start at 10.
std::map<int, std::string> Form(const std::string& fields, const std::map<int, std::string>& more = {}) {
  std::map<int, std::string> objects = more;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  objects[3] = "<< /Fields " + fields + " >>";
  return objects;
}

TEST(FieldIterator, Walks) {
  struct Case {
    const char* what;
    std::map<int, std::string> objects;
    const char* expected;
  };
  const std::map<int, std::string> ab = {
      {10, "<< /T (A) /Kids [11 0 R 12 0 R] >>"},
      {11, "<< /T (A1) /Parent 10 0 R >>"},
      {12, "<< /T (A2) /Parent 10 0 R >>"},
      {13, "<< /T (B) >>"},
  };
  // An empty /Kids array yields nothing, not even its owner, while a /Kids that is no array leaves
  // the field terminal. Null entries are passed over, but a number stops everything: in [13 0 R 5
  // 14 0 R] B is yielded and C is never reached.
  const Case cases[] = {
      {"kids first, in order", Form("[10 0 R 13 0 R]", ab), "A1 A2 B"},
      {"null entries skipped", Form("[null 10 0 R null 13 0 R null]", ab), "A1 A2 B"},
      {"empty kids skipped", Form("[20 0 R 13 0 R]", {{20, "<< /T (E) /Kids [] >>"}, {13, "<< /T (B) >>"}}), "B"},
      {"empty kids last", Form("[13 0 R 20 0 R]", {{20, "<< /T (E) /Kids [] >>"}, {13, "<< /T (B) >>"}}), "B"},
      {"a number ends the walk", Form("[13 0 R 5 14 0 R]", {{13, "<< /T (B) >>"}, {14, "<< /T (C) >>"}}), "B"},
      {"kids not an array: terminal", Form("[21 0 R]", {{21, "<< /T (K) /Kids 5 >>"}}), "K"},
      {"deep nesting",
       Form("[30 0 R]", {{30, "<< /T (a) /Kids [31 0 R] >>"},
                         {31, "<< /T (b) /Kids [32 0 R 33 0 R] >>"},
                         {32, "<< /T (c) /Kids [34 0 R] >>"},
                         {33, "<< /T (d) >>"},
                         {34, "<< /T (e) >>"}}),
       "e d"},
      {"direct fields", Form("[<< /T (x) >> << /T (y) /Kids [<< /T (z) >>] >>]"), "x z"},
      {"empty fields", Form("[]"), ""},
      {"fields not an array", Form("<< /T (x) >>"), ""},
      {"only nulls", Form("[null null]"), ""},
      // A missing object reads as null and is skipped like one.
      {"missing object", Form("[40 0 R 13 0 R]", {{13, "<< /T (B) >>"}}), "B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.objects), c.expected) << c.what;
}

// Covers a catalog with no /AcroForm, a form dictionary with no /Fields, and an /AcroForm that is
// a number; each gives an empty walk.
TEST(FieldIterator, DocumentsWithoutAForm) {
  EXPECT_EQ(Walk({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}), "");
  EXPECT_EQ(Walk({{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"},
                  {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                  {3, "<< /NeedAppearances true >>"}}),
            "");
  EXPECT_EQ(Walk({{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 7 >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}}),
            "");
}

TEST(FieldIterator, KidsThatLoopBackEndTheWalk) {
  // 10's kids lead back to 10 itself, and 12's kids to its grandparent.
  EXPECT_EQ(Walk(Form("[10 0 R 13 0 R]", {{10, "<< /T (A) /Kids [10 0 R] >>"}, {13, "<< /T (B) >>"}})), "");
  // B and A1 come out before the loop is met at 12. The walk then ends for good instead of moving
  // on to the next sibling, so C is missing.
  EXPECT_EQ(Walk(Form("[13 0 R 10 0 R 14 0 R]",
                      {{10, "<< /T (A) /Kids [11 0 R 12 0 R] >>"},
                       {11, "<< /T (A1) >>"},
                       {12, "<< /T (A2) /Kids [10 0 R] >>"},
                       {13, "<< /T (B) >>"},
                       {14, "<< /T (C) >>"}})),
            "B A1");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
