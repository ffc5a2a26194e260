// The annotation handle: type, rectangle, flags, colours, contents,
// rotation, border style and appearance lookup, on small dictionaries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "PDF/Action.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/PointShapes.h"
#include "PDF/Annots/LinkCaret.h"
#include "PDF/Annots/Placement.h"
#include "PDF/Annots/Popup.h"
#include "PDF/Annots/Stamp.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/Annots/Shapes.h"
#include "PDF/DestinationFit.h"
#include "PDF/Annots/RefreshContext.h"
#include "FormTestDocs.h"
#include "PDF/Page.h"
#include "ReaderTestUtil.h"
#include "SDF/Objects.h"
#include "support/PdfBuilder.h"
#include "support/SoftReports.h"
#include "support/Thrown.h"

namespace zel {
namespace PDF {
namespace {

using test::MakePage;
using test::StreamBody;
using testing_support::ThrownMessage;

// A document whose object 10 is the annotation `dict`; more objects from 11.
struct AnnotDoc {
  // The fixture keeps the built document as a member, so objects fetched through Obj() can be used
  // for as long as the AnnotDoc itself is in scope.
  test::OnePageDoc d;
  explicit AnnotDoc(const std::string& dict, const std::map<int, std::string>& more = {},
                    const std::string& page_extra = "") {
    std::map<int, std::string> extra = more;
    // Written after the copy of `more`, so `dict` wins even if a caller also lists an object 10
    // there.
    extra[10] = dict;
    d = MakePage({"0 0 1 1 re f"}, "<<>>", extra, page_extra);
  }
  // Resolving here gives tests the dictionary, array or stream itself and not the reference to it,
  // so pointers from two calls can be compared directly.
  SDF::Obj* Obj(int n = 10) { return d.doc->GetObj(n)->Resolve(); }
  // Builds a new handle on each call. A change made through one handle is seen by the next because
  // it was written into the shared dictionary, which is what most set-then-read tests here depend
  // on.
  Annot Handle(int n = 10) { return Annot(Obj(n)); }
};

// Reads an array with both the array and its entries resolved, so references are allowed at either
// level. A null pointer gives an empty vector, the same result as an empty array, so a test that
// must tell the two apart has to check the entry itself. Entries are assumed to be numbers;
// nothing here tests their kind.
std::vector<double> Numbers(SDF::Obj* array) {
  std::vector<double> out;
  if (!array) return out;
  array = array->Resolve();
  for (UInt32 i = 0; i < array->Size(); ++i) out.push_back(array->GetAt(i)->Resolve()->GetNumber());
  return out;
}

// The size check is an ASSERT, which leaves this helper on a mismatch and so keeps the loop from
// indexing past the shorter vector. It does not end the calling test, which goes on with its next
// statement. The tolerance is absolute, 1e-9, whatever the size of the values.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "entry " << i;
}

TEST(AnnotTest, InvalidHandlesThrowOnCheckedAccess) {
  // Object 10 is an array here, so a handle on it must be as invalid as a handle on nothing:
  // validity depends on the object being a dictionary, not on the pointer being set.
  AnnotDoc doc("[1 2 3]");
  for (Annot a : {Annot(), Annot(doc.Obj())}) {
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(ThrownMessage([&] { a.GetType(); }), "Operation on invalid object");
    EXPECT_EQ(ThrownMessage([&] { a.GetRect(); }), "Operation on invalid object");
  }
}

TEST(AnnotTest, TypeComesFromSubtype) {
  // 28 is the answer for a missing Subtype, for a name that is not in the table and for a Subtype
  // of the wrong kind. The string (Link) therefore does not count as the name /Link.
  const struct { const char* dict; Int32 type; } cases[] = {
      {"<< >>", 28},  {"<< /Subtype /Foo >>", 28}, {"<< /Subtype /Redact >>", 25},
      {"<< /Subtype /Stamp >>", 12}, {"<< /Subtype /Text >>", 0}, {"<< /Subtype (Link) >>", 28},
      {"<< /Subtype /RichMedia >>", 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    AnnotDoc doc(c.dict);
    EXPECT_EQ(doc.Handle().GetType(), c.type);
  }
  // Every subtype reads back as its own type, whether its name is one the
  // name table holds or not.
  for (Int32 t = 0; t <= 28; ++t) {
    // The bound of the loop includes 28, so the name given for the unknown type has to read back
    // as 28 too.
    const std::string dict = std::string("<< /Subtype /") + Annot::NameOfType(static_cast<Annot::Type>(t)) + " >>";
    SCOPED_TRACE(dict);
    AnnotDoc doc(dict.c_str());
    EXPECT_EQ(doc.Handle().GetType(), t);
  }
}

TEST(AnnotTest, RectanglesNormalizeAndFallBack) {
  AnnotDoc doc("<< /Rect [10 20 5 2] >>");
  // The stored corners are 10,20 and 5,2. The unnormalized read returns them in that order, while
  // GetRect swaps each axis on its own to get 5,2 and 10,20.
  const Common::Rect u = doc.Handle().GetUnnormalizedRect();
  EXPECT_EQ(std::vector<double>({u.x1, u.y1, u.x2, u.y2}), std::vector<double>({10, 20, 5, 2}));
  const Common::Rect n = doc.Handle().GetRect();
  EXPECT_EQ(std::vector<double>({n.x1, n.y1, n.x2, n.y2}), std::vector<double>({5, 2, 10, 20}));
  // Three numbers are not padded to four. The whole rectangle is replaced by one with -1 in all
  // four places, which callers can tell from a rectangle at the origin.
  AnnotDoc three("<< /Rect [1 2 3] >>");
  const Common::Rect f = three.Handle().GetRect();
  EXPECT_EQ(std::vector<double>({f.x1, f.y1, f.x2, f.y2}), std::vector<double>({-1, -1, -1, -1}));
}

TEST(AnnotTest, ReadNumbersTakesExactlySizedArraysOfLiveFiniteNumbers) {
  const struct {
    const char* array;
    bool read;
    std::vector<double> want;
  } cases[] = {
      {"[1 2 3 4]", true, {1, 2, 3, 4}},
      {"[1 11 0 R 3 4.5]", true, {1, 7, 3, 4.5}},
      {"13 0 R", true, {5, 6, 7, 8}},
      {"[1 2 3]", false, {}},
      {"[1 2 3 4 5]", false, {}},
      {"[1 2 /x 4]", false, {}},
      {"[1 12 0 R 3 4]", false, {}},
      {"[1 99 0 R 3 4]", false, {}},
      {"(1 2 3 4)", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.array);
    // Objects 11 to 13 serve the cases that use references: a number, a name and a whole array.
    // Object 99 is not defined, so that reference leads to no number and the read has to fail.
    AnnotDoc doc(std::string("<< /A ") + c.array + " >>", {{11, "7"}, {12, "/y"}, {13, "[5 6 7 8]"}});
    double got[4] = {-1, -1, -1, -1};
    ASSERT_EQ(ReadNumbers(doc.Obj()->FindObj("A"), got, 4), c.read);
    // The buffer is compared after a successful read only. What a failed read leaves in it is not
    // pinned down, so callers should not rely on its contents then.
    if (c.read) EXPECT_EQ(std::vector<double>(got, got + 4), c.want);
  }
  // Arrays of no owner, as generation builds them; a non-finite number
  // spoils the whole array.
  SDF::Array fresh;
  for (double v : {0.5, -2.0, 3.0, 1e6}) fresh.AdoptBack(new SDF::Number(v));
  double got[4];
  ASSERT_TRUE(ReadNumbers(&fresh, got, 4));
  EXPECT_EQ(std::vector<double>(got, got + 4), std::vector<double>({0.5, -2.0, 3.0, 1e6}));
  // Replaces 3.0, the third entry, and leaves three finite numbers around it. The read must still
  // fail as a whole instead of returning the good entries.
  fresh.Replace(2, new SDF::Number(std::nan("")));
  EXPECT_FALSE(ReadNumbers(&fresh, got, 4));
  EXPECT_FALSE(ReadNumbers(nullptr, got, 4));
}

TEST(AnnotTest, FlagsReadAndWriteBits) {
  // An F of 4 has the print bit set and the hidden bit clear. The enum values are bit positions:
  // setting e_hidden below yields the number 2, not the position itself.
  AnnotDoc doc("<< /F 4 >>");
  Annot a = doc.Handle();
  EXPECT_TRUE(a.GetFlag(Annot::e_print));
  EXPECT_FALSE(a.GetFlag(Annot::e_hidden));
  EXPECT_EQ(ThrownMessage([&] { a.GetFlag(10); }), "Enum value out of range");
  // Setting a flag on a dictionary without F creates the entry. Clearing the last flag leaves F
  // behind with the value 0 and does not remove it.
  AnnotDoc empty("<< >>");
  Annot b = empty.Handle();
  b.SetFlag(Annot::e_hidden, true);
  EXPECT_EQ(empty.Obj()->FindObj("F")->GetNumber(), 2);
  b.SetFlag(Annot::e_hidden, false);
  EXPECT_EQ(empty.Obj()->FindObj("F")->GetNumber(), 0);
  // 1e300 fits no integer type, so the value cannot simply be cast to test its bits. The read has
  // to come out with the hidden flag clear.
  AnnotDoc huge("<< /F 1e300 >>");
  EXPECT_FALSE(huge.Handle().GetFlag(Annot::e_hidden));
}

TEST(AnnotTest, ColourArraysOfUnusableSizesReadAsAbsent) {
  // The fallback colour is recognised by its components: 0 in the first and 1 in the fourth, with
  // a count of 0. It is used for sizes 0, 2 and 5 and for an array with a name in it. For a Redact
  // annotation OC comes before C, but an OC that is not an array is passed over, so the last case
  // reads the three numbers of C.
  const struct { const char* dict; Int32 count; double c0, c3; } cases[] = {
      {"<< /C [] >>", 0, 0, 1},
      {"<< /C [0.5] >>", 1, 0.5, 0},
      {"<< /C [1 0] >>", 0, 0, 1},
      {"<< /C [0.2 0.3 0.4] >>", 3, 0.2, 0},
      {"<< /C [0.1 0.2 0.3 0.4] >>", 4, 0.1, 0.4},
      {"<< /C [0.1 0.2 0.3 0.4 0.5] >>", 0, 0, 1},
      {"<< /C [1 /X 0] >>", 0, 0, 1},
      {"<< /Subtype /Redact /OC [1 0 0] /C [0 0 1] >>", 3, 1, 0},
      {"<< /Subtype /Redact /OC 5 /C [0 0 1] >>", 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    AnnotDoc doc(c.dict);
    EXPECT_EQ(doc.Handle().GetColorCompNum(), c.count);
    EXPECT_DOUBLE_EQ(doc.Handle().GetColor().Get(0), c.c0);
    EXPECT_DOUBLE_EQ(doc.Handle().GetColor().Get(3), c.c3);
  }
  AnnotDoc four("<< /C [0.1 0.2 0.3 0.4] >>");
  // SetColor is called without a component count and then stores three numbers, so the four-entry
  // array shrinks and the 0.4 is lost.
  four.Handle().SetColor(ColorPt(0.1, 0.2, 0.3, 0.4));
  ExpectNear(Numbers(four.Obj()->FindObj("C")), {0.1, 0.2, 0.3});
}

TEST(AnnotTest, FillOpacityFallsBackToStrokeOpacity) {
  // The lower-case ca is used for the fill when it is there, and CA stands in when it is not. With
  // neither entry the stroke opacity is 1, fully opaque.
  AnnotDoc doc("<< /CA 0.5 >>");
  EXPECT_EQ(doc.Handle().GetFillOpacity(), 0.5);
  AnnotDoc both("<< /CA 0.5 /ca 0.25 >>");
  EXPECT_EQ(both.Handle().GetFillOpacity(), 0.25);
  AnnotDoc none("<< >>");
  EXPECT_EQ(none.Handle().GetStrokeOpacity(), 1);
}

TEST(AnnotTest, RotationRoundsAndKeepsMultiplesOf90) {
  // 89.6 is rounded to 90 before the test for multiples, so it causes no report, while 45 reads as
  // 0 and is reported once. Multiples are not reduced to one turn: 450 stays 450 and -90 stays
  // negative. A Widget takes its rotation from R inside MK and ignores Rotate, hence the 0 in the
  // last case.
  const struct { const char* dict; Int32 rotation; size_t reports; } cases[] = {
      {"<< /Rotate 89.6 >>", 90, 0},
      {"<< /Rotate 45 >>", 0, 1},
      {"<< /Rotate -90 >>", -90, 0},
      {"<< /Rotate 450 >>", 450, 0},
      {"<< /Subtype /Widget /Rotate 90 /MK << /R 180 >> >>", 180, 0},
      {"<< /Subtype /Widget /Rotate 90 >>", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    AnnotDoc doc(c.dict);
    // Set up before the read it has to observe, and anew for each case, so the counts do not add
    // up over the table. GetRotation is called once for the same reason.
    testing_support::SoftReports reports;
    EXPECT_EQ(doc.Handle().GetRotation(), c.rotation);
    EXPECT_EQ(reports.Count("Rotation is not a multiple of 90"), c.reports);
  }
}

TEST(AnnotTest, ContentsFollowPopupParentsAndStopAtCycles) {
  AnnotDoc doc("<< /Subtype /Popup /Parent 11 0 R >>",
               {{11, "<< /Subtype /Text /Contents (parent text) >>"},
                {12, "<< /Subtype /Popup /Parent 13 0 R >>"},
                {13, "<< /Subtype /Popup /Parent 12 0 R /Contents (loop) >>"},
                {14, "<< /RC (<body><p>a &amp; b</p><p>c</p></body>) >>"},
                {15, "<< /RC (<p>it&apos;s &#x41;&#66;&#13;&amp;lt;</p>) >>"}});
  EXPECT_EQ(doc.Handle().GetContents().ConvertToUtf8(), "parent text");
  // 12 -> 13 -> 12: the walk stops at the repeat instead of recursing.
  EXPECT_EQ(doc.Handle(12).GetContents().ConvertToUtf8(), "loop");
  // The write goes through the popup to another dictionary of the Parent chain. Handle 12 reads
  // the new text back, yet its own dictionary has no Contents.
  doc.Handle(12).SetContents(UString(StringRef("set")));
  EXPECT_EQ(doc.Handle(12).GetContents().ConvertToUtf8(), "set");
  EXPECT_EQ(doc.Obj(12)->FindObj("Contents"), nullptr);
  // Object 14 has no Contents, so the text is taken from the rich text in RC. Tags are dropped and
  // nothing is put between paragraphs: "a & b" and "c" join to "a & bc".
  EXPECT_EQ(doc.Handle(14).GetContents().ConvertToUtf8(), "a & bc");
  // Character references are decoded too, and a decoded '&' starts nothing.
  EXPECT_EQ(doc.Handle(15).GetContents().ConvertToUtf8(), "it's AB\r&lt;");
}

TEST(AnnotTest, BorderStyleMergesBorderAndBS) {
  // BS supplies width, style and dash when present, but the corner radii still come from Border:
  // the case with both gets width 3, not 9, and radii 5 and 6. A Border whose dash is all zeros or
  // is not an array gives width 0, while an empty dash array means a solid line of the stated
  // width. The dash in BS is passed on as stored, even [0 -1]. An unknown style name reads as 0.
  const struct { const char* dict; double width; Int32 style; std::vector<double> dash; double hr, vr; bool from_dict; } cases[] = {
      {"<< >>", 1, 0, {}, 0, 0, false},
      {"<< /Border [0 0 2] >>", 2, 0, {}, 0, 0, false},
      {"<< /Border [0 0 1 [3 2]] >>", 1, 0, {3, 2}, 0, 0, false},
      {"<< /Border [0 0 1 [0 0]] >>", 0, 0, {}, 0, 0, false},
      {"<< /Border [0 0 1 []] >>", 1, 0, {}, 0, 0, false},
      {"<< /Border [0 0 1 /X] >>", 0, 0, {}, 0, 0, false},
      {"<< /BS << /W 3 /S /D /D [2 1] >> /Border [5 6 9] >>", 3, 1, {2, 1}, 5, 6, true},
      {"<< /BS << /S /Q >> >>", 1, 0, {}, 0, 0, true},
      {"<< /BS << /D [0 -1] /S /U >> >>", 1, 4, {0, -1}, 0, 0, true},
      {"<< /Border [4] >>", 1, 0, {}, 4, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    AnnotDoc doc(c.dict);
    const BorderStyle bs = doc.Handle().GetBorderStyle();
    EXPECT_EQ(bs.width, c.width);
    EXPECT_EQ(bs.style, c.style);
    EXPECT_EQ(bs.dash, c.dash);
    EXPECT_EQ(bs.horizontal_radius, c.hr);
    EXPECT_EQ(bs.vertical_radius, c.vr);
    EXPECT_EQ(bs.from_dict, c.from_dict);
  }
}

TEST(AnnotTest, SetBorderStyleWritesBothForms) {
  // The old BS has a width and a dash that the new style lacks or changes, so the test can tell a
  // full overwrite from a merge: W must become 2, and D must go because bs.dash is empty.
  AnnotDoc doc("<< /BS << /W 9 /D [1 1] >> >>");
  BorderStyle bs;
  bs.style = 4;
  bs.width = 2;
  doc.Handle().SetBorderStyle(bs);
  ExpectNear(Numbers(doc.Obj()->FindObj("Border")), {0, 0, 2});
  SDF::Obj* d = doc.Obj()->FindObj("BS");
  EXPECT_STREQ(d->FindObj("S")->GetName(), "U");
  EXPECT_EQ(d->FindObj("W")->GetNumber(), 2);
  EXPECT_EQ(d->FindObj("D"), nullptr);
  // Style 7 has no name of its own and is written as S, the solid style. The dash given along with
  // it is kept and can be read back.
  bs.style = 7;
  bs.dash = {3, 1};
  doc.Handle().SetBorderStyle(bs);
  EXPECT_STREQ(doc.Obj()->FindObj("BS")->FindObj("S")->GetName(), "S");
  EXPECT_EQ(doc.Handle().GetBorderStyle().dash, std::vector<double>({3, 1}));
}

TEST(AnnotTest, AppearanceLookupByKindAndState) {
  const std::string s = StreamBody("", "");
  // Object 10 has a plain stream as its normal appearance, 14 has states with AS choosing one, and
  // 15 has states without AS. In 16 some of the states are numbers and not streams.
  AnnotDoc doc("<< /AP << /N 11 0 R >> >>",
               {{11, s}, {12, s}, {13, s},
                {14, "<< /AP << /N << /Off 12 0 R /Yes 13 0 R >> /D 11 0 R >> /AS /Yes >>"},
                {15, "<< /AP << /N << /Off 12 0 R /Yes 13 0 R >> >> >>"},
                {16, "<< /AP << /N << /off 1 /On 13 0 R /X 2 >> >> >>"}});
  EXPECT_EQ(doc.Handle().GetAppearance(Annot::e_normal)->GetObjNum(), 11u);
  // Asking a plain stream for a named state gives null. The stream is not handed out as a
  // substitute, so callers that pass a state must expect null.
  EXPECT_EQ(doc.Handle().GetAppearance(Annot::e_normal, "On"), nullptr);
  EXPECT_EQ(doc.Handle().GetAppearance(Annot::e_rollover), nullptr);
  EXPECT_EQ(doc.Handle(14).GetAppearance(Annot::e_normal)->GetObjNum(), 13u);
  // The down appearance of object 14 is a plain stream, so AS, which says Yes, plays no part in
  // finding it.
  EXPECT_EQ(doc.Handle(14).GetAppearance(Annot::e_down)->GetObjNum(), 11u);
  // Without AS the Off state is chosen, object 12.
  EXPECT_EQ(doc.Handle(15).GetAppearance(Annot::e_normal)->GetObjNum(), 12u);
  EXPECT_EQ(doc.Handle(15).GetAppearance(Annot::e_normal, "Maybe"), nullptr);
  EXPECT_EQ(doc.Handle(15).GetAppearanceStateList(), std::vector<std::string>({"Off", "Yes"}));
  // X is left out because its value is a number, whereas "off" is listed although its value is a
  // number as well. It comes after "On".
  EXPECT_EQ(doc.Handle(16).GetAppearanceStateList(), std::vector<std::string>({"On", "off"}));
  // A state given to a plain stream appearance replaces the stream.
  Annot a = doc.Handle();
  // The lookup that follows names no state and still has to find object 12, so after this call the
  // new state must also be the current one.
  a.SetAppearance(doc.Obj(12), Annot::e_normal, "On");
  EXPECT_EQ(a.GetAppearance(Annot::e_normal)->GetObjNum(), 12u);
}

TEST(AnnotTest, DefaultFormEntriesAndFallbackBoxes) {
  AnnotDoc doc("<< /Rect [0 0 30 40] >>", {{11, StreamBody("", "")}});
  // The box is stored with its corners as given, 10,10 and 5,5, without putting them in order. A
  // caller that needs a normalized BBox has to normalize before the call.
  Annot::AddDefaultApp(doc.Obj(11), Common::Rect(10, 10, 5, 5));
  ExpectNear(Numbers(doc.Obj(11)->FindObj("BBox")), {10, 10, 5, 5});
  EXPECT_STREQ(doc.Obj(11)->FindObj("Subtype")->GetName(), "Form");
  EXPECT_EQ(ThrownMessage([] { Annot::AddDefaultApp(nullptr, Common::Rect()); }),
            " Annot::AddDefaultApp(): argument is a 0 pointer.");
  // The dictionary has no AP. The matrix then falls back to the identity, and the box for a null
  // appearance falls back to the annotation's Rect.
  EXPECT_TRUE(Annot::GetAppearanceMatrix(doc.Handle()).IsIdentity());
  const Common::Rect b = Annot::GetAppearanceBBox(doc.Handle(), nullptr);
  EXPECT_EQ(std::vector<double>({b.x1, b.y1, b.x2, b.y2}), std::vector<double>({0, 0, 30, 40}));
}

// The appearance matrix is read as every form matrix is: a damaged entry
// costs one coefficient, a short or missing array gives the identity.
TEST(AnnotTest, AppearanceMatrixFollowsTheSharedMatrixRule) {
  const struct { const char* matrix; std::vector<double> want; } cases[] = {
      {"/Matrix [2 0 0 2 10 20]", {2, 0, 0, 2, 10, 20}},
      {"/Matrix [2 0 0 2 (x) 5]", {2, 0, 0, 2, 0, 5}},
      {"/Matrix [2 0 0 2 10 20 99]", {2, 0, 0, 2, 10, 20}},
      {"/Matrix 12 0 R", {0, 1, -1, 0, 3, 4}},
      {"/Matrix [2 0 0 2 10]", {1, 0, 0, 1, 0, 0}},
      {"/Matrix (m)", {1, 0, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.matrix);
    AnnotDoc doc("<< /Rect [0 0 30 40] /AP << /N 11 0 R >> >>",
                 {{11, StreamBody(std::string("/BBox [0 0 30 40] ") + c.matrix, "")}, {12, "[0 1 -1 0 3 4]"}});
    // m_h and m_v are the fifth and sixth entries of the array, the translation. In the damaged
    // case the string stands in the fifth place, so m_h becomes 0 and m_v keeps its 5.
    const Common::Matrix2D m = Annot::GetAppearanceMatrix(doc.Handle());
    EXPECT_EQ(std::vector<double>({m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v}), c.want);
  }
}

TEST(AnnotTest, RotateAppearanceTurnsAboutTheCentre) {
  // A quarter turn swaps width and height about the same centre. [0 0 100 50] has its centre at
  // 50,25 and becomes 50 wide and 100 high: x from 25 to 75, y from -25 to 75. In the second case
  // the box is twice the size of the rectangle, yet the first four matrix entries hold the turn
  // alone, with no scale in them.
  const struct { const char* rect; std::vector<double> want_rect, want_matrix; } cases[] = {
      {"[0 0 100 50]", {25, -25, 75, 75}, {0, 1, -1, 0, 50, 0}},
      {"[10 10 60 35]", {22.5, -2.5, 47.5, 47.5}, {0, 1, -1, 0, 37.5, -25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rect);
    AnnotDoc doc(std::string("<< /Subtype /Square /Rect ") + c.rect + " /AP << /N 11 0 R >> >>",
                 {{11, StreamBody("/BBox [0 0 100 50]", "")}});
    Annot a = doc.Handle();
    Annot::RotateAppearance(a, nullptr, 90);
    ExpectNear(Numbers(doc.Obj()->FindObj("Rect")), c.want_rect);
    ExpectNear(Numbers(doc.Obj(11)->FindObj("Matrix")), c.want_matrix);
  }
  // An appearance with an empty box stays unturned, with no NaN written.
  AnnotDoc flat("<< /Rect [0 0 100 50] /AP << /N 11 0 R >> >>", {{11, StreamBody("/BBox [0 0 100 0]", "")}});
  Annot f = flat.Handle();
  Annot::RotateAppearance(f, nullptr, 30);
  EXPECT_EQ(flat.Obj(11)->FindObj("Matrix"), nullptr);
  ExpectNear(Numbers(flat.Obj()->FindObj("Rect")), {0, 0, 100, 50});
  // Nothing to turn and nothing to generate.
  AnnotDoc none("<< /Subtype /Foo /Rect [0 0 1 1] >>");
  Annot n = none.Handle();
  // Foo has no appearance to turn, and none can be built for it, so the call fails with this
  // message instead of leaving the rectangle and the drawing out of step.
  EXPECT_EQ(ThrownMessage([&] { Annot::RotateAppearance(n, nullptr, 30); }),
            "No existing appearance, and unable to generate a rotated appearance");
}

TEST(AnnotTest, ContentRectangleFollowsResizing) {
  // The margins in RD scale along their own axis. Going from 100 by 100 to 200 by 50 doubles the
  // left and right margins to 20 and halves the other two to 5. In the zero-width case the content
  // stays 0 wide at the left edge, so the right margin takes up all 20. For Ink, RD stays as
  // stored.
  const struct { const char* dict; Common::Rect to; std::vector<double> rect, rd; } cases[] = {
      {"<< /Subtype /Square /Rect [0 0 100 100] /RD [10 10 10 10] >>", {0, 0, 200, 50}, {0, 0, 200, 50},
       {20, 5, 20, 5}},
      // A zero-width start gives no scale: the content keeps its offsets.
      {"<< /Subtype /Square /Rect [5 0 5 100] /RD [0 10 0 10] >>", {0, 0, 20, 100}, {0, 0, 20, 100},
       {0, 10, 20, 10}},
      {"<< /Subtype /Ink /Rect [0 0 10 10] /RD [1 1 1 1] >>", {0, 0, 20, 20}, {0, 0, 20, 20}, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    AnnotDoc doc(c.dict);
    Annots::Markup m(doc.Obj());
    m.ChangeRectImpl(c.to);
    ExpectNear(Numbers(doc.Obj()->FindObj("Rect")), c.rect);
    ExpectNear(Numbers(doc.Obj()->FindObj("RD")), c.rd);
  }
  AnnotDoc grow("<< /Subtype /Circle /Rect [0 0 10 10] /RD [1 1 1 1] >>");
  Annots::Markup g(grow.Obj());
  // The rectangle becomes the union of both, [0 0 20 30], while the content box stays at [1 1 9
  // 9]. The margins take up the difference: 20 - 9 = 11 on the right and 30 - 9 = 21 at the top.
  g.IncludeRectangle(Common::Rect(5, 5, 20, 30), nullptr);
  ExpectNear(Numbers(grow.Obj()->FindObj("Rect")), {0, 0, 20, 30});
  ExpectNear(Numbers(grow.Obj()->FindObj("RD")), {1, 1, 11, 21});
}

TEST(AnnotTest, FactoryPicksTheClassBySubtype) {
  // Which class a subtype gets, told by the run-time type of the handle.
  using Check = bool (*)(const Annot*);
  // The typed cases use dynamic_cast, which also accepts a class derived from the one named. The
  // plain cases compare typeid instead, because a cast to Annot would succeed for the typed
  // handles too and prove nothing.
  const struct { const char* subtype; Check is; } cases[] = {
      {"/Stamp", [](const Annot* a) { return dynamic_cast<const Annots::RubberStamp*>(a) != nullptr; }},
      {"/Highlight", [](const Annot* a) { return dynamic_cast<const Annots::Highlight*>(a) != nullptr; }},
      {"/Popup", [](const Annot* a) { return dynamic_cast<const Annots::Popup*>(a) != nullptr; }},
      {"/Movie", [](const Annot* a) { return dynamic_cast<const Annots::Movie*>(a) != nullptr; }},
      {"/Screen", [](const Annot* a) { return dynamic_cast<const Annots::Screen*>(a) != nullptr; }},
      {"/Watermark", [](const Annot* a) { return dynamic_cast<const Annots::Watermark*>(a) != nullptr; }},
      // 3D, RichMedia and names outside the table: the plain handle.
      {"/3D", [](const Annot* a) { return typeid(*a) == typeid(Annot); }},
      {"/RichMedia", [](const Annot* a) { return typeid(*a) == typeid(Annot); }},
      {"/Foo", [](const Annot* a) { return typeid(*a) == typeid(Annot); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subtype);
    AnnotDoc doc(std::string("<< /Subtype ") + c.subtype + " >>");
    std::unique_ptr<Annot> typed = CreateTypedAnnot(doc.Obj());
    // The plain-handle checks dereference the pointer, so a null result has to end the test before
    // they run.
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(c.is(typed.get()));
  }
  // No Subtype, or one that is no name: no handle at all.
  for (const char* dict : {"<< >>", "<< /Subtype (Stamp) >>"}) {
    AnnotDoc doc(dict);
    EXPECT_EQ(CreateTypedAnnot(doc.Obj()), nullptr) << dict;
  }
}

TEST(AnnotTest, PopupAndMarkupLinkEachOtherOneSideAtATime) {
  AnnotDoc doc("<< /Subtype /Popup >>", {{11, "<< /Subtype /Text /Contents (note) >>"}});
  Annots::Popup popup(doc.Obj());
  EXPECT_FALSE(popup.GetParent().IsValid());
  EXPECT_EQ(popup.GetContents().ConvertToUtf8(), "");
  // SetParent writes into the popup alone. A caller that wants both directions has to call
  // SetPopup on the markup annotation as well, as is done further down.
  popup.SetParent(doc.Handle(11));
  // The parent itself (no copy), which keeps no Popup.
  EXPECT_EQ(popup.GetParent().GetSDFObj(), doc.Obj(11));
  EXPECT_EQ(doc.Obj(11)->FindObj("Popup"), nullptr);
  // The popup has no Contents of its own. The text is found through the Parent entry just written,
  // so the same call gave an empty string before SetParent.
  EXPECT_EQ(popup.GetContents().ConvertToUtf8(), "note");

  Annots::Markup text(doc.Obj(11));
  text.SetPopup(doc.Handle(10));
  EXPECT_EQ(doc.Obj(11)->FindObj("Popup")->Resolve(), doc.Obj(10));
  // A default Popup and an invalid argument fail with the same message, so SetPopup checks the
  // annotation it is given as well as its own handle.
  EXPECT_EQ(ThrownMessage([&] { Annots::Popup().GetParent(); }), "Operation on invalid object");
  EXPECT_EQ(ThrownMessage([&] { text.SetPopup(Annot()); }), "Operation on invalid object");
}

TEST(AnnotTest, BorderEffectIntensityAndPageDictionary) {
  // A BE that is not a dictionary reads like no effect. For P the object has to be a dictionary,
  // with no demand on its Type: the empty one counts as a page, the array in object 12 does not.
  const struct {
    const char* entries;
    Int32 effect;
    double intensity;
    bool has_intensity, has_page;
  } cases[] = {
      {"/BE << /S /C /I 2 >> /P 11 0 R", 1, 2, true, true},
      {"/BE << /S /S >>", 0, 0, false, false},
      // An intensity of the wrong kind still counts as present.
      {"/BE << /S /C /I /Two >> /P 12 0 R", 1, 0, true, false},
      {"/BE 5 /P << >>", 0, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    AnnotDoc doc(std::string("<< /Subtype /Square ") + c.entries + " >>", {{11, "<< /Type /Page >>"}, {12, "[1]"}});
    Annots::Markup m(doc.Obj());
    EXPECT_EQ(m.GetBorderEffect(), c.effect);
    EXPECT_EQ(m.GetBorderEffectIntensity(), c.intensity);
    EXPECT_EQ(m.HasBorderEffectIntensity(), c.has_intensity);
    EXPECT_EQ(m.HasPageDict(), c.has_page);
  }
  // This query answers false on an invalid handle, unlike GetType and GetRect, which throw.
  EXPECT_FALSE(Annot().HasPageDict());
}


TEST(AnnotTest, CustomDataReadsStringMembers) {
  // The entry is a PDF string that holds a JSON object. A member that is not a string, such as b,
  // a missing member, text that is not JSON and an entry that is no string all give the same empty
  // result, so callers cannot tell these cases apart.
  const struct { const char* data; const char* key; const char* value; } cases[] = {
      {"({\"a\":\"1\",\"b\":2})", "a", "1"},
      {"({\"a\":\"1\",\"b\":2})", "b", ""},
      {"({\"a\":\"1\",\"b\":2})", "c", ""},
      {"(abc)", "a", ""},
      {"5", "a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    AnnotDoc doc(std::string("<< /ZelCustomData ") + c.data + " >>");
    EXPECT_EQ(Annot::GetCustomData(doc.Handle(), UString(StringRef(c.key))).ConvertToUtf8(), c.value);
  }
}

TEST(AnnotTest, DeleteCustomDataRemovesOneMember) {
  // `left` names a member that has to survive. Removing an unknown key changes nothing, and
  // removing the last member takes the whole entry out of the dictionary, so no empty JSON object
  // stays behind.
  const struct { const char* data; const char* key; const char* left; } cases[] = {
      // null: the entry is gone.
      {"({\"a\":\"1\",\"b\":\"2\"})", "a", "b"},
      {"({\"a\":\"1\"})", "a", nullptr},
      {"({\"a\":\"1\"})", "zz", "a"},
      {"(not json)", "a", "*"},  // "*": the entry stays as it was
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    AnnotDoc doc(std::string("<< /ZelCustomData ") + c.data + " >>");
    Annot a = doc.Handle();
    Annot::DeleteCustomData(a, UString(StringRef(c.key)));
    SDF::Obj* data = doc.Obj()->FindObj("ZelCustomData");
    if (!c.left) {
      EXPECT_FALSE(data);
      continue;
    }
    ASSERT_TRUE(data);
    if (std::string(c.left) == "*") {
      // Text that cannot be parsed is not rewritten, so data of some other format under this key
      // survives a delete.
      EXPECT_EQ(data->GetAsPDFText(), "not json");
      continue;
    }
    EXPECT_EQ(Annot::GetCustomData(a, UString(StringRef(c.key))).ConvertToUtf8(), "");
    // In the tables above a has the value "1" and b the value "2", so the survivor is checked for
    // its value and not just for being there.
    EXPECT_EQ(Annot::GetCustomData(a, UString(StringRef(c.left))).ConvertToUtf8(),
              std::string(c.left) == "a" ? "1" : "2");
  }
  Annot::DeleteCustomData(Annot(), UString(StringRef("a")));  // an invalid handle is left alone
}

TEST(AnnotTest, CreateWritesTheCommonEntries) {
  SDF::SDFDoc doc;
  // `creation` tells whether a CreationDate is written along with M. Link and Widget go without
  // one, while the other three types listed here get it.
  const struct { Annot::Type type; const char* subtype; bool creation; } cases[] = {
      {Annot::e_Square, "Square", true},     {Annot::e_Link, "Link", false},
      {Annot::e_Widget, "Widget", false},    {Annot::e_PrinterMark, "PrinterMark", true},
      {Annot::e_Stamp, "Stamp", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subtype);
    // The corners are passed out of order on both axes, so the expected [0 5 10 20] shows that
    // Create normalizes the rectangle before storing it.
    Annot a = Annot::Create(doc, c.type, Common::Rect(10, 20, 0, 5));
    ASSERT_TRUE(a.IsValid());
    EXPECT_TRUE(a.GetSDFObj()->IsIndirect());
    EXPECT_EQ(a.GetType(), c.type);
    EXPECT_STREQ(a.GetSDFObj()->FindObj("Type")->GetName(), "Annot");
    ExpectNear(Numbers(a.GetSDFObj()->FindObj("Rect")), {0, 5, 10, 20});
    EXPECT_EQ(a.GetSDFObj()->FindObj("F")->GetNumber(), 4);
    const std::string m = a.GetSDFObj()->FindObj("M")->GetAsPDFText();
    // The time depends on the clock, so the form is tested and not the value: "D:" is 2
    // characters, the date and time are 14 digits and the closing Z is 1, 17 in all.
    EXPECT_EQ(m.size(), 17u);
    EXPECT_EQ(m.rfind("D:", 0), 0u);
    EXPECT_EQ(m.back(), 'Z');
    EXPECT_EQ(a.GetSDFObj()->FindObj("CreationDate") != nullptr, c.creation);
  }
  Annots::Square sq = Annots::Square::Create(doc, Common::Rect(0, 0, 5, 5));
  // A new Square starts with a colour of three components whose first one is 1, so it is not left
  // without a colour.
  EXPECT_EQ(sq.GetColorCompNum(), 3);
  EXPECT_EQ(sq.GetColor().Get(0), 1);
}

TEST(AnnotTest, SetDateCountsChangesWithinOneSecond) {
  AnnotDoc doc("<< /Subtype /Text >>");
  Annot a = doc.Handle();
  Date d;
  d.year = 2024, d.month = 3, d.day = 4, d.hour = 5, d.minute = 6, d.second = 7;
  // Looks the entry up again on each call, because SetDate may add or remove it. -1 stands for a
  // missing entry, which keeps it apart from a stored 0.
  auto version = [&]() -> double {
    SDF::Obj* v = doc.Obj()->FindObj("__zelVersion");
    return v ? v->GetNumber() : -1;
  };
  // The first call finds no M to compare with, so no counter appears. Writing the same date again
  // gives 1 and then 2. Once the second changes, M alone shows the difference and the counter is
  // removed.
  a.SetDate(d);
  EXPECT_EQ(doc.Obj()->FindObj("M")->GetAsPDFText(), "D:20240304050607Z");
  EXPECT_EQ(version(), -1);
  a.SetDate(d);
  EXPECT_EQ(version(), 1);
  a.SetDate(d);
  EXPECT_EQ(version(), 2);
  d.second = 8;
  a.SetDate(d);
  EXPECT_EQ(version(), -1);
  // The offset is appended to the digits as they are. The hour stays 05 and is not converted to
  // universal time.
  d.ut = '+', d.ut_hour = 2, d.ut_minutes = 30;
  a.SetDate(d);
  EXPECT_EQ(doc.Obj()->FindObj("M")->GetAsPDFText(), "D:20240304050608+02'30'");
}

std::vector<double> QuadNumbers(const Annots::Quad& q) {
  return {q.p[0].x, q.p[0].y, q.p[1].x, q.p[1].y, q.p[2].x, q.p[2].y, q.p[3].x, q.p[3].y};
}

TEST(AnnotTest, ActionNextAsStored) {
  AnnotDoc doc("<< /S /URI /URI (http://a) /Next [11 0 R 12 0 R] >>",
               {{11, "<< /S /URI /URI (http://b) /Next 12 0 R >>"},
                {12, "<< /S /Named /N /NextPage /Next 99 0 R >>"},
                {13, "[3 0 R /Fit]"}});
  // Next can hold one action or an array of them, and it is returned as found, so the caller has
  // to test the kind before using it. A null result covers a missing target, an object that is no
  // action dictionary and an empty handle alike.
  SDF::Obj* list = Action(doc.Obj(10)).GetNext();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->IsArray());  // the array itself, not its first action
  EXPECT_EQ(list->Size(), 2u);
  SDF::Obj* single = Action(doc.Obj(11)).GetNext();
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->GetObjNum(), 12u);
  EXPECT_EQ(Action(doc.Obj(12)).GetNext(), nullptr);  // a free reference
  EXPECT_EQ(Action(doc.Obj(13)).GetNext(), nullptr);  // a destination array
  EXPECT_EQ(Action().GetNext(), nullptr);
}

TEST(AnnotTest, LinkActionsAndQuads) {
  AnnotDoc doc("<< /Subtype /Link /Rect [0 0 100 20] /Border [0 0 2] /Dest [3 0 R /Fit] >>",
               {{11, "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (http://x) >> /Dest /Named >>"},
                {12, "<< /Subtype /Link /Rect [0 0 10 10] /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] >>"},
                {13, "<< /Subtype /Link /Rect [0 0 10 10] /QuadPoints [] >>"}});
  Annots::Link a(doc.Obj(10)), b(doc.Obj(11)), c(doc.Obj(12)), e(doc.Obj(13));
  // Link 10 has Dest alone and link 11 has both entries. A is preferred when present, so the first
  // returns an array and the second a dictionary.
  ASSERT_TRUE(a.GetAction());
  EXPECT_TRUE(a.GetAction()->Resolve()->IsArray());
  EXPECT_TRUE(b.GetAction()->Resolve()->IsDict());
  // A name is a destination, so it is stored in Dest and the old A is removed. The dictionary
  // given to the other link goes the opposite way, into A with Dest removed. Leaving the old entry
  // would make the link hold two targets.
  b.SetAction(new SDF::Name("Other"));
  EXPECT_FALSE(doc.Obj(11)->FindObj("A"));
  EXPECT_STREQ(doc.Obj(11)->FindObj("Dest")->GetName(), "Other");
  auto* uri = new SDF::Dict();
  uri->PutNew<SDF::Name>("S", "URI");
  a.SetAction(uri);
  EXPECT_TRUE(doc.Obj(10)->FindObj("A"));
  EXPECT_FALSE(doc.Obj(10)->FindObj("Dest"));
  // Without QuadPoints: the rectangle less half the border.
  EXPECT_EQ(a.GetQuadPointCount(), 1);
  // The border is 2 wide, so half of it, 1, comes off each side of [0 0 100 20]. The corners start
  // at the lower left and go round counterclockwise.
  ExpectNear(QuadNumbers(a.GetQuadPoint(0)), {1, 1, 99, 1, 99, 19, 1, 19});
  // Twelve numbers: one quad; the second is out of bounds.
  EXPECT_EQ(c.GetQuadPointCount(), 1);
  EXPECT_EQ(ThrownMessage([&] { c.GetQuadPoint(1); }), "index out of bounds.");
  // Writing quad 2 into an empty array pads with zeros.
  e.SetQuadPoint(2, Annots::Quad{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}});
  const std::vector<double> n = Numbers(doc.Obj(13)->FindObj("QuadPoints"));
  // Three quads of eight numbers make 24. The first 16 are the padding for quads 0 and 1, and the
  // new quad starts at index 16.
  ASSERT_EQ(n.size(), 24u);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(n[i], 0);
  EXPECT_EQ(n[16], 1);
  // All points of the new array lie inside the rectangle, so it does not grow.
  ExpectNear(Numbers(doc.Obj(13)->FindObj("Rect")), {0, 0, 10, 10});
  // A resized link moves its quads with the rectangle.
  AnnotDoc moved("<< /Subtype /Link /Rect [0 0 100 20] /Border [0 0 0] /QuadPoints [0 0 100 0 100 20 0 20] >>");
  Annots::Link m(moved.Obj());
  m.ChangeRectImpl(Common::Rect(0, 0, 200, 40));
  ExpectNear(Numbers(moved.Obj()->FindObj("QuadPoints")), {0, 0, 200, 0, 200, 40, 0, 40});

  // Resizing: the quads map from the old rectangle less half the border to
  // the new one as handed in; a border that does not fit the new rectangle
  // is dropped and written back; QuadPoints of another kind still counts
  // as present (the shrunk rectangle becomes the quad).
  const struct {
    const char* dict;
    Common::Rect to;
    std::vector<double> quads;
    double width_after;
  } resized[] = {
      {"<< /Subtype /Link /Rect [0 0 100 20] /Border [0 0 2] /QuadPoints [1 1 99 1 99 19 1 19] >>",
       Common::Rect(0, 0, 200, 40), {0, 0, 200, 0, 200, 40, 0, 40}, 2},
      {"<< /Subtype /Link /Rect [0 0 100 20] /Border [0 0 4] /QuadPoints [0 0 100 0 100 20 0 20] >>",
       Common::Rect(0, 0, 3, 3), {0, 0, 3, 0, 3, 3, 0, 3}, 0},
      {"<< /Subtype /Link /Rect [0 0 100 20] /Border [0 0 2] /QuadPoints 7 >>",
       Common::Rect(0, 0, 50, 10), {0, 0, 50, 0, 50, 10, 0, 10}, 2},
  };
  for (const auto& c : resized) {
    SCOPED_TRACE(c.dict);
    AnnotDoc d(c.dict);
    Annots::Link l(d.Obj());
    // In the first case the old box is [1 1 99 19], and its corners land on those of [0 0 200 40].
    // In the second a border of 4 does not fit into 3 by 3, and it has to go before the old box is
    // worked out: with the border kept, the box would start at 2, and the corner at 0 would land
    // left of the new rectangle.
    l.ChangeRectImpl(c.to);
    ExpectNear(Numbers(d.Obj()->FindObj("QuadPoints")), c.quads);
    EXPECT_EQ(l.GetBorderStyle().width, c.width_after);
    ExpectNear(Numbers(d.Obj()->FindObj("Rect")), {c.to.x1, c.to.y1, c.to.x2, c.to.y2});
  }
}

TEST(AnnotTest, TextMarkupQuadsKeepTheirStoredOrder) {
  // The stored order is upper left, upper right, lower left, lower right. Taken in sequence, these
  // points cross, so the readers have to rearrange them.
  AnnotDoc doc("<< /Subtype /Highlight /Rect [0 0 60 30] /QuadPoints [10 20 50 20 10 10 50 10] >>",
               {{11, "<< /Subtype /Highlight /Rect [0 0 100 20] >>"}, {12, "<< /Subtype /Highlight /Rect [10 0 10 20] >>"}});
  Annots::TextMarkup h(doc.Obj(10));
  ExpectNear(QuadNumbers(h.GetQuadPoint(0)), {10, 10, 50, 10, 50, 20, 10, 20});
  // Entry i tells where stored point i sits in the quad that GetQuadPoint returns. Stored point 0
  // is 10,20, the last corner of that quad, hence 3; stored point 2 is 10,10, its first corner,
  // hence 0. A write uses this order to put the points back as they were.
  EXPECT_EQ(h.DetectQuadPointOrder(), (Annots::TextMarkup::PointOrder{3, 2, 0, 1}));
  // The rectangle doubles on both axes and so do the quads, exactly. A missing Border reads as
  // width 1, but unlike for a link, no half border is taken off here.
  h.ChangeRectImpl(Common::Rect(0, 0, 120, 60));
  // Still upper-left, upper-right, lower-left, lower-right, now doubled.
  ExpectNear(Numbers(doc.Obj(10)->FindObj("QuadPoints")), {20, 40, 100, 40, 20, 20, 100, 20});
  // Without QuadPoints: made from the new rectangle, stored in the crossing
  // order, and the rectangle grows by 3 % of the height at both ends.
  Annots::TextMarkup bare(doc.Obj(11));
  // The new height is 40, so 3 % is 1.2 and the x range 0 to 200 becomes -1.2 to 201.2. The quads
  // keep the range as handed in, and y does not change.
  bare.ChangeRectImpl(Common::Rect(0, 0, 200, 40));
  ExpectNear(Numbers(doc.Obj(11)->FindObj("QuadPoints")), {0, 40, 200, 40, 0, 0, 200, 0});
  ExpectNear(Numbers(doc.Obj(11)->FindObj("Rect")), {-1.2, 0, 201.2, 40});
  // A quad of no width grows across its height instead.
  Annots::TextMarkup thin(doc.Obj(12));
  // The quad runs from 10,0 to 10,20. Its length is 20, 3 % of that is 0.6, and x therefore
  // spreads to 9.4 and 10.6 where it would otherwise have no width.
  thin.SetQuadPoint(0, Annots::Quad{{{10, 0}, {10, 0}, {10, 20}, {10, 20}}}, {0, 1, 2, 3});
  ExpectNear(Numbers(doc.Obj(12)->FindObj("Rect")), {9.4, 0, 10.6, 20});
}

TEST(AnnotTest, LineGeometry) {
  // SetEndPoint writes the third and fourth numbers, whatever the length of L. A short or missing
  // array is filled up with zeros first, and a fifth number stays where it is.
  const struct {
    const char* l;
    std::vector<double> after_set_end;  // L after SetEndPoint(7, 8)
  } cases[] = {
      {"[1 2]", {1, 2, 7, 8}},
      {"[1 2 3]", {1, 2, 7, 8}},
      {"", {0, 0, 7, 8}},
      {"[1 2 3 4 5]", {1, 2, 7, 8, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.l);
    // An empty text leaves L out altogether, which is a different case from an L with too few
    // entries.
    AnnotDoc doc(std::string("<< /Subtype /Line /Rect [0 0 1 1] ") + (*c.l ? std::string("/L ") + c.l : "") + " >>");
    Annots::Line line(doc.Obj());
    line.SetEndPoint({7, 8});
    ExpectNear(Numbers(doc.Obj()->FindObj("L")), c.after_set_end);
    // A lower bound, since the test asks that the rectangle takes in the new point and leaves its
    // exact size open.
    EXPECT_GE(line.GetRect().x2, 7);
  }
  // Entries that are too short are filled in one by one. The y of the end point and the vertical
  // offset read as 0, and the missing second line ending reads as 9, the same as /None. The
  // position /top, in lower case, gives 0.
  AnnotDoc three("<< /Subtype /Line /Rect [0 0 1 1] /L [1 2 3] /LE [/OpenArrow] /CP /top /CO [4] >>");
  Annots::Line l3(three.Obj());
  EXPECT_EQ(l3.GetEndPoint().x, 3);
  EXPECT_EQ(l3.GetEndPoint().y, 0);
  EXPECT_EQ(l3.GetStartStyle(), 3);
  EXPECT_EQ(l3.GetEndStyle(), 9);
  EXPECT_EQ(l3.GetCaptionPosition(), 0);
  EXPECT_EQ(l3.GetTextHOffset(), 4);
  EXPECT_EQ(l3.GetTextVOffset(), 0);
  AnnotDoc two("<< /Subtype /Line /Rect [0 0 1 1] /L [1 2] /LE [/None /Foo] >>");
  Annots::Line l2(two.Obj());
  // With two numbers there is a start but no part of an end, and the read fails. With three
  // numbers, as above, it succeeds.
  EXPECT_EQ(ThrownMessage([&] { l2.GetEndPoint(); }),
            "Line annotation does not have a correct L entry, which is required.");
  EXPECT_EQ(l2.GetStartStyle(), 9);
  // An unknown ending name gets 10, one more than the value for /None, so the two stay
  // distinguishable.
  EXPECT_EQ(l2.GetEndStyle(), 10);
  // SetStartPoint on no L: [x y 0 0], the rectangle takes in the point only.
  AnnotDoc none("<< /Subtype /Line /Rect [10 10 20 20] >>");
  Annots::Line ln(none.Obj());
  ln.SetStartPoint({30, 15});
  ExpectNear(Numbers(none.Obj()->FindObj("L")), {30, 15, 0, 0});
  ExpectNear(Numbers(none.Obj()->FindObj("Rect")), {10, 10, 30, 20});
  // A rectangle change moves the points with it.
  AnnotDoc moved("<< /Subtype /Line /Rect [0 0 10 10] /L [0 0 10 10] >>");
  Annots::Line lm(moved.Obj());
  lm.ChangeRectImpl(Common::Rect(0, 0, 20, 40));
  ExpectNear(Numbers(moved.Obj()->FindObj("L")), {0, 0, 20, 40});
  ExpectNear(Numbers(moved.Obj()->FindObj("Rect")), {0, 0, 20, 40});
}

TEST(AnnotTest, StrokedPolylineBounds) {
  // The stroke is 2 wide, so the free ends add 1: x starts at -1 and y ends at 11. At the right
  // angle in 10,0 the miter tip is half the width times the root of 2 from the corner, and that
  // amount is added on both axes. Without miters the corner adds 1 like the ends. An empty list
  // gives a box of zeros.
  const struct {
    std::vector<Common::Point> pts;
    bool no_miter;
    std::vector<double> box;
  } cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}}, false, {-1, -std::sqrt(2.0), 10 + std::sqrt(2.0), 11}},
      {{{0, 0}, {10, 0}, {10, 10}}, true, {-1, -1, 11, 11}},
      {{{0, 0}, {10, 0}, {20, 0}}, false, {-1, -1, 21, 1}},  // straight: no miter
      {{}, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Common::Rect r = Annots::ComputeStrokedPolylineBounds(c.pts, 2, 10, c.no_miter);
    ExpectNear({r.x1, r.y1, r.x2, r.y2}, c.box);
  }
}

TEST(AnnotTest, VerticesAndInkPoints) {
  AnnotDoc doc("<< /Subtype /PolyLine /Rect [0 0 10 10] /Vertices [1 2 3 4 5] >>",
               {{11, "<< /Subtype /Ink /Rect [0 0 10 10] /InkList [[1 2 3 4] 7 [5]] >>"},
                {12, "<< /Subtype /Polygon /Rect [0 0 10 10] /Border [0 0 2] /Vertices [1 1 9 9] >>"},
                {13, "<< /Subtype /FreeText /Rect [0 0 10 10] /Border [0 0 0] /CL [0 0 5 5 10 10] >>"},
                {14, "<< /Subtype /PolyLine /Rect [0 0 10 10] >>"}});
  Annots::PolyLine pl(doc.Obj(10));
  // Five numbers make two whole points, and the fifth is not counted. It is not thrown away
  // either: after SetVertex(3) it is the x of vertex 2, with a 0 filled in for its y.
  EXPECT_EQ(pl.GetVertexCount(), 2);
  EXPECT_EQ(pl.GetVertex(1).x, 3);
  EXPECT_EQ(ThrownMessage([&] { pl.GetVertex(2); }), "PolyLine::GetVertex(): vertex index out of bounds.");
  pl.SetVertex(3, {20, 30});
  ExpectNear(Numbers(doc.Obj(10)->FindObj("Vertices")), {1, 2, 3, 4, 5, 0, 20, 30});
  ExpectNear(Numbers(doc.Obj(10)->FindObj("Rect")), {0, 0, 20, 30});

  Annots::Ink ink(doc.Obj(11));
  // The path count is the raw number of entries, including the 7, which is no path and reports 0
  // points. Code that walks the paths must therefore allow for paths without points.
  EXPECT_EQ(ink.GetPathCount(), 3);
  EXPECT_EQ(ink.GetPointCount(0), 2);
  EXPECT_EQ(ink.GetPointCount(1), 0);
  EXPECT_EQ(ink.GetPoint(0, 1).y, 4);
  // A path or point out of range reads as 0 here, whereas GetVertex throws.
  EXPECT_EQ(ink.GetPoint(5, 0).x, 0);
  // A path entry that is no array gets a new array in its place.
  ink.SetPoint(1, 1, {8, 9});
  SDF::Obj* list = doc.Obj(11)->FindObj("InkList")->Resolve();
  // The list grew from 3 to 4: the new array is put in front of the 7, which moves to index 2.
  // Path numbers behind the insertion shift by one, so a caller must not go on using the old ones.
  EXPECT_EQ(list->Size(), 4u);
  ExpectNear(Numbers(list->GetAt(1)), {0, 0, 8, 9});
  EXPECT_EQ(list->GetAt(2)->GetNumber(), 7);

  // A polygon shrunk to its border width drops the border; vertices map
  // between the rectangles less half the border.
  Annots::Polygon pg(doc.Obj(12));
  // The border of 2 makes the old box [1 1 9 9] and the new one [1 1 19 19]. Here the new
  // rectangle loses half the border as well, while for a link it is used whole.
  pg.ChangeRectImpl(Common::Rect(0, 0, 20, 20));
  ExpectNear(Numbers(doc.Obj(12)->FindObj("Vertices")), {1, 1, 19, 19});
  // One unit of width has no room for a border of 2, so the border goes to 0, as it does for
  // links.
  pg.ChangeRectImpl(Common::Rect(0, 0, 1, 1));
  EXPECT_EQ(pg.GetBorderStyle().width, 0);

  Annots::FreeText ft(doc.Obj(13));
  // The callout line follows the rectangle: both sides double, so the middle point moves from 5,5
  // to 10,10.
  ft.ChangeRectImpl(Common::Rect(0, 0, 20, 20));
  ExpectNear(Numbers(doc.Obj(13)->FindObj("CL")), {0, 0, 10, 10, 20, 20});

  // No vertices: nothing happens, not even the rectangle.
  Annots::PolyLine empty(doc.Obj(14));
  empty.ChangeRectImpl(Common::Rect(0, 0, 50, 50));
  ExpectNear(Numbers(doc.Obj(14)->FindObj("Rect")), {0, 0, 10, 10});
}

TEST(AnnotTest, LinkToStructElement) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  // The identifier n1 leads through IDTree to element 6. ParentTreeNextKey is the next free key of
  // the structure tree, and the call has to hand it out and advance it.
  b.Object(5, "<< /Type /StructTreeRoot /IDTree << /Names [(n1) 6 0 R] >> /ParentTreeNextKey 4 >>");
  b.Object(6, "<< /Type /StructElem /S /Annot /P 5 0 R >>");
  b.Object(10, "<< /Subtype /Text /Rect [0 0 1 1] /ZelCustomData ({\"StructNodeID\":\"n1\",\"k\":\"v\"}) >>");
  b.Object(11, "<< /Subtype /Text /Rect [0 0 1 1] /ZelCustomData ({\"StructNodeID\":\"missing\"}) >>");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  SDF::SDFDoc doc(bytes.data(), bytes.size());
  SDF::Obj* a = doc.GetObj(10)->Resolve();
  Annot::LinkToStructElement(doc, a);
  ASSERT_TRUE(a->FindObj("StructParent"));
  // The annotation receives the old key, 4, and the tree is left with 5. Without the step forward,
  // the next linked annotation would be given the same key.
  EXPECT_EQ(a->FindObj("StructParent")->GetNumber(), 4);
  EXPECT_EQ(doc.GetObj(5)->Resolve()->FindObj("ParentTreeNextKey")->GetNumber(), 5);
  // The identifier is used up by the link and removed, while the unrelated member k stays in the
  // same JSON object.
  EXPECT_EQ(Annot::GetCustomData(Annot(a), UString(StringRef("StructNodeID"))).ConvertToUtf8(), "");
  EXPECT_EQ(Annot::GetCustomData(Annot(a), UString(StringRef("k"))).ConvertToUtf8(), "v");
  // An identifier the tree does not know is still removed.
  SDF::Obj* m = doc.GetObj(11)->Resolve();
  Annot::LinkToStructElement(doc, m);
  EXPECT_FALSE(m->FindObj("StructParent"));
  // The identifier was the only member here, so the whole entry disappears along with it.
  EXPECT_FALSE(m->FindObj("ZelCustomData"));
  Annot::LinkToStructElement(doc, nullptr);
}

TEST(AnnotTest, NoZoomRotateAnchor) {
  // Both coordinates are needed: with x alone the result is the full default 0,1 and not 0.5,1.
  // Values out of range are clamped to the interval from 0 to 1, each on its own, so -7 becomes 0
  // and 9 becomes 1.
  const struct { const char* json; double x, y; } cases[] = {
      {"", 0, 1},
      {"{\"x\":0.5,\"y\":0}", 0.5, 0},
      {"{\"x\":-7,\"y\":0.5}", 0, 0.5},
      {"{\"x\":9,\"y\":0.5}", 1, 0.5},
      {"{\"x\":0.5}", 0, 1},
      {"{\"x\":1,\"y\":1}", 1, 1},
      {"not json", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    std::string escaped;
    // The anchor is JSON inside a JSON string inside a PDF string, so a quote is written with two
    // backslashes in front. The PDF parser turns the pair into one, and the outer JSON then reads
    // backslash and quote as a plain quote.
    for (const char* p = c.json; *p; ++p) escaped += *p == '"' ? std::string("\\\\\"") : std::string(1, *p);
    const std::string data = *c.json ? "<< /ZelCustomData ({\"no_zoom_rotate_anchor\":\"" + escaped + "\"}) >>"
                                     : std::string("<< >>");
    AnnotDoc doc(data);
    const Common::Point a = Annots::GetNoZoomRotateAnchor(doc.Handle());
    EXPECT_DOUBLE_EQ(a.x, c.x);
    EXPECT_DOUBLE_EQ(a.y, c.y);
  }
}

TEST(AnnotTest, PlacementOfNoZoomAndNoRotateAnnotations) {
  auto rect = [](const Common::Rect& r) { return std::vector<double>({r.x1, r.y1, r.x2, r.y2}); };
  {
    // Without the no-rotate flag the turned page makes no difference, and the stored rectangle is
    // returned.
    AnnotDoc doc("<< /Subtype /Square /Rect [10 20 60 40] >>", {}, "/Rotate 90");
    EXPECT_EQ(rect(Annots::GetPlacementRect(doc.Handle(), Page(doc.d.page))), std::vector<double>({10, 20, 60, 40}));
  }
  {
    // 16 is the no-rotate flag. The page is turned by 90, so to look upright the 50 by 20
    // rectangle has to become 20 by 50 in page coordinates.
    AnnotDoc doc("<< /Subtype /Square /F 16 /Rect [10 20 60 40] >>", {}, "/Rotate 90");
    const Page page(doc.d.page);
    const Common::Rect r = Annots::GetPlacementRect(doc.Handle(), page);
    EXPECT_NEAR(r.Width(), 20, 1e-9);
    EXPECT_NEAR(r.Height(), 50, 1e-9);
    // The upper-left corner as seen on the upright page stays where it was.
    Common::Rect seen_before(10, 20, 60, 40), seen_after = r;
    const Common::Matrix2D view = page.GetDefaultMatrix(true);
    Annots::TransformRectBounds(view, seen_before);
    Annots::TransformRectBounds(view, seen_after);
    // Only x1 and y1 are compared. The annotation's seen size changes with the turn, so the
    // opposite corner has to move.
    EXPECT_NEAR(seen_after.x1, seen_before.x1, 1e-9);
    EXPECT_NEAR(seen_after.y1, seen_before.y1, 1e-9);
  }
  // 24 is no-zoom and no-rotate together, 8 + 16. The Comment icon is narrowed from 50 to 20, its
  // height, and keeps its upper-left corner, while Note keeps its rectangle. A rectangle of no
  // height is returned as it is.
  const struct { const char* dict; std::vector<double> want; } cases[] = {
      {"<< /Subtype /Text /Name /Comment /F 24 /Rect [10 20 60 40] >>", {10, 20, 30, 40}},
      {"<< /Subtype /Text /Name /Note /F 24 /Rect [10 20 60 40] >>", {10, 20, 60, 40}},
      {"<< /Subtype /Text /Name /Comment /F 24 /Rect [10 20 60 20] >>", {10, 20, 60, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    AnnotDoc doc(c.dict);
    const std::vector<double> got = rect(Annots::GetPlacementRect(doc.Handle(), Page(doc.d.page)));
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << i;
  }
}

TEST(AnnotTest, RefreshTurnsAnnotationsOfOddRotation) {
  const std::string dict =
      "<< /Subtype /Square /Rect [0 0 5 5] /C [0 0 0] /Rotate %R /ZelCustomData ({\"zel-unrotated-rect\":"
      "\"%U\"}) >>";
  // A stored rectangle of fewer than four numbers is none: the annotation
  // turns about its own rectangle.
  const struct { const char* rotate; bool use; bool turned; const char* unrotated = "10,20,110,70"; } cases[] = {
      {"45", true, true}, {"45.4", true, true}, {"89.6", true, false}, {"90", true, false}, {"45", false, false},
      {"45", true, true, "10,20,110"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rotate) + (c.use ? " with " : " without ") + c.unrotated);
    std::string text = dict;
    text.replace(text.find("%R"), 2, c.rotate);
    text.replace(text.find("%U"), 2, c.unrotated);
    // Tells the two texts in the table apart by length: the full rectangle has 12 characters and
    // the one with three numbers has 9.
    const bool stored = std::string(c.unrotated).size() > 10;
    AnnotDoc doc(text);
    Annot a = doc.Handle();
    RefreshContext ctx;
    if (c.use) ctx.SetBool("UseNonStandardRotation", true);
    RefreshAppearance(a, ctx);
    SDF::Obj* ap = a.GetAppearance();
    ASSERT_NE(ap, nullptr);
    // The Matrix entry in the appearance is the sign that the annotation was turned; the untouched
    // ones have none.
    EXPECT_EQ(ap->Resolve()->FindObj("Matrix") != nullptr, c.turned);
    const Common::Rect r = a.GetRect();
    if (c.turned) {
      // The stored rectangle from 10,20 to 110,70 has its centre at 60,45. The annotation's own 5
      // by 5 rectangle has it at 2.5,2.5. Turning keeps the centre, so it shows which of the two
      // was used.
      EXPECT_NEAR((r.x1 + r.x2) / 2, stored ? 60 : 2.5, 1e-6);
      EXPECT_NEAR((r.y1 + r.y2) / 2, stored ? 45 : 2.5, 1e-6);
      // At 45 degrees the bounds are (width + height) / root of 2 wide: 150 for the stored 100 by
      // 50, and 10 for the 5 by 5 square. The formula fits that angle alone, so 45.4 is checked by
      // its centre.
      if (std::string(c.rotate) == "45") EXPECT_NEAR(r.Width(), (stored ? 150 : 10) / std::sqrt(2.0), 1e-6);
    } else {
      EXPECT_NEAR(r.Width(), 5, 1e-9);
    }
  }
}

// Each switch reads back as last set, a switch never set reads as not
// given, and setting one leaves the others as they were.
TEST(RefreshContextTest, SwitchesReadBackAsLastSet) {
  // The list mixes switches that have getters with unknown names, a name that extends another one
  // and the empty name, so a lookup by prefix or from a fixed list would fail.
  const char* const keys[] = {"ActiveOnly", "BackgroundOnly", "RefreshExisting", "UseNonStandardRotation",
                              "UseRoundedCorners", "SomeOtherSwitch", "ActiveOnlyX", ""};
  RefreshContext ctx;
  for (const char* k : keys) EXPECT_EQ(ctx.GetGiven(k), std::nullopt) << k;
  EXPECT_FALSE(ctx.GetActiveOnly());
  for (size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i]);
    ctx.SetBool(keys[i], true);
    EXPECT_EQ(ctx.GetGiven(keys[i]), std::optional<bool>(true));
    ctx.SetBool(keys[i], false);
    EXPECT_EQ(ctx.GetGiven(keys[i]), std::optional<bool>(false));
    // Leaves the switches at even positions true and those at odd positions false. The inner loop
    // can then work out the value expected for each earlier key from its position, and the later
    // keys must still be absent.
    if (i % 2 == 0) ctx.SetBool(keys[i], true);
    for (size_t j = 0; j < std::size(keys); ++j) {
      const std::optional<bool> want = j > i ? std::nullopt : std::optional<bool>(j % 2 == 0);
      EXPECT_EQ(ctx.GetGiven(keys[j]), want) << keys[j];
    }
  }
  EXPECT_TRUE(ctx.GetActiveOnly());
  EXPECT_FALSE(ctx.GetBackgroundOnly());
  EXPECT_TRUE(ctx.GetUseRoundedCorners());
}

// A caller's option object is borrowed: its keys are listed sorted, a value
// of the wrong type is accepted at construction and reported by the getter,
// and a setter adds its key once.
TEST(RefreshContextTest, ReadsACallersOptions) {
  Common::JSONOptionsBase opts;
  opts.PutNumber(StringRef("StateToRefresh"), 3).PutBool(StringRef("UseRoundedCorners"), true);
  opts.PutString(StringRef("ActiveOnly"), StringRef("yes")).PutNumber(StringRef("Other"), 1);
  // The context keeps using `opts`, so that object has to live at least as long as the context
  // does.
  RefreshContext ctx(&opts);
  EXPECT_EQ(ctx.GivenKeys(), (std::vector<std::string>{"ActiveOnly", "Other", "StateToRefresh", "UseRoundedCorners"}));
  EXPECT_TRUE(ctx.GetUseRoundedCorners());
  EXPECT_FALSE(ctx.GetBackgroundOnly());
  EXPECT_EQ(ThrownMessage([&] { ctx.GetStateToRefresh(); }), "value must be a string");
  EXPECT_EQ(ThrownMessage([&] { ctx.GetActiveOnly(); }), "value must be a bool");
  // Replaces the string "yes" with a bool under the same key, after which the getter that failed
  // above works.
  ctx.SetActiveOnly(true);
  // A null state is stored as an empty string and counts as given. That differs from a state that
  // was never set, which reads as nullopt further down.
  ctx.SetStateToRefresh(nullptr);
  ctx.SetStateToRefresh(nullptr);
  EXPECT_TRUE(ctx.GetActiveOnly());
  EXPECT_EQ(ctx.GetStateToRefresh(), std::optional<std::string>(""));
  // Both keys written by the setters were already there, so the count stays at 4.
  EXPECT_EQ(ctx.GivenKeys().size(), 4u);

  // A context built without a caller's object starts empty and accepts the same setters.
  RefreshContext own;
  EXPECT_TRUE(own.GivenKeys().empty());
  EXPECT_EQ(own.GetStateToRefresh(), std::nullopt);
  own.SetUseNonStandardRotation(true);
  own.SetStateToRefresh("On");
  EXPECT_EQ(own.GivenKeys(), (std::vector<std::string>{"StateToRefresh", "UseNonStandardRotation"}));
  EXPECT_EQ(own.GetStateToRefresh(), std::optional<std::string>("On"));
}

// The free-text box takes rounded corners only when asked and when both
// radii reach 0.1; otherwise it stays a plain rectangle.
TEST(AnnotTest, FreeTextBorderCorners) {
  // The first two numbers of Border are the radii. 0.05 is below the limit, so the third case
  // stays a rectangle although its other radius is 4 and rounding was asked for.
  const struct { const char* border; bool rounded; bool want_curves; } cases[] = {
      {"[4 4 1]", true, true}, {"[4 4 1]", false, false}, {"[0.05 4 1]", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.border) + (c.rounded ? " rounded" : ""));
    AnnotDoc doc(std::string("<< /Subtype /FreeText /Rect [0 0 100 50] /DA (/Helv 10 Tf 0 g) /C [1 1 0] /Border ") +
                 c.border + " >>");
    Annot a = doc.Handle();
    RefreshContext ctx;
    if (c.rounded) ctx.SetBool("UseRoundedCorners", true);
    RefreshAppearance(a, ctx);
    SDF::Obj* ap = a.GetAppearance();
    ASSERT_NE(ap, nullptr);
    const std::string s = test::StreamBytes(ap);
    // Looks for the path operators c, a curve, and re, a rectangle. The search for " c" would also
    // match longer operators such as cm, so the plain cases need a stream without those.
    EXPECT_EQ(s.find(" c") != std::string::npos, c.want_curves) << s;
    EXPECT_EQ(s.find(" re") != std::string::npos, !c.want_curves) << s;
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace {

// Quads stored as upper-left, upper-right, lower-left, lower-right cross
// themselves and are put into cyclic order; a quad already in order, or
// one whose fourth corner lies on the line of the second and third (a zero
// side counts as the positive one), follows the shared quadrilateral rule.
TEST(AnnotQuads, ToCyclicOrderFollowsTheQuadrilateralRule) {
  using PDF::Annots::Quad;
  // In both reordered cases the points are taken in the order 2, 3, 1, 0. In the third case 5,5
  // lies exactly on the line from 10,10 to 0,0, which is where the sign of the side is zero and
  // the choice has to be fixed by the rule.
  const struct {
    const char* name;
    Quad in;
    bool reordered;
    Quad out;
  } kCases[] = {
      {"crossed", {{{0, 10}, {10, 10}, {0, 0}, {10, 0}}}, true, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
      {"cyclic", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
      {"fourth corner on the second line", {{{0, 10}, {10, 10}, {0, 0}, {5, 5}}}, true,
       {{{0, 0}, {5, 5}, {10, 10}, {0, 10}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // ToCyclicOrder rearranges its argument in place, and the table is const, so it works on a
    // copy.
    Quad q = c.in;
    EXPECT_EQ(PDF::Annots::ToCyclicOrder(q), c.reordered);
    for (int i = 0; i < 4; ++i) {
      // Compared exactly: the corners change places but are not recomputed, so no rounding can
      // come in.
      EXPECT_EQ(q.p[i].x, c.out.p[i].x) << i;
      EXPECT_EQ(q.p[i].y, c.out.p[i].y) << i;
    }
  }
}

}  // namespace
}  // namespace zel
