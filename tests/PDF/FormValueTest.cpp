#include <gtest/gtest.h>

#include "FormTestDocs.h"
#include "PDF/Field.h"
#include "PDF/FieldTree.h"
#include "PDF/Forms/WidgetStates.h"
#include "PDF/XFAParser.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "support/SoftReports.h"

namespace zel {
namespace PDF {
namespace {

using test::FormDoc;
using test::ObjOf;

// Gives "-" when AS is missing or is not a name, so absence can be compared like any state.
std::string AS(SDF::Obj* w) {
  SDF::Obj* as = w->FindObj("AS");
  return as && as->IsName() ? as->GetName() : "-";
}

// Makes an AP dictionary with an Off state and one on state, both pointing at object 90, which
// WithStream has to supply. The result points into a static string that the next call overwrites,
// so callers append it to a std::string of their own at once.
const char* kOnOff(const char* on) {
  static std::string s;
  s = std::string("<< /N << /Off 90 0 R /") + on + " 90 0 R >> >>";
  return s.c_str();
}

// Adds the empty stream that the appearance states refer to. An object 90 already in the map would
// be replaced.
std::map<int, std::string> WithStream(std::map<int, std::string> m) {
  m[90] = "<< /Length 0 >>\nstream\n\nendstream";
  return m;
}

TEST(FormValue, CheckBoxStringBecomesNameAndStates) {
  PDFDoc doc = FormDoc("[10 0 R]", WithStream({{10, "<< /T (c) /FT /Btn /Kids [11 0 R] >>"},
                                               {11, std::string("<< /Subtype /Widget /Parent 10 0 R /AS /Off /AP ") +
                                                        kOnOff("Yes") + " >>"}}));
  Field f(ObjOf(doc, 10));
  SDF::Str yes(StringRef("Yes"));
  // A button's value has to be a name to match an appearance state, so the string is stored as
  // one, and the widget's AS follows. The result tells whether the value changed.
  EXPECT_TRUE(f.SetValue(&yes, true));
  ASSERT_TRUE(ObjOf(doc, 10)->FindObj("V")->IsName());
  EXPECT_STREQ(ObjOf(doc, 10)->FindObj("V")->GetName(), "Yes");
  EXPECT_EQ(AS(ObjOf(doc, 11)), "Yes");
  EXPECT_EQ(f.GetValueAsString().ConvertToUtf8(), "Yes");
  SDF::Name yes_name("Yes");
  // The string was stored as a name, so setting the equal name is no change.
  EXPECT_FALSE(f.SetValue(&yes_name, true));
  // Null clears the value, and the widget falls back to Off.
  EXPECT_TRUE(f.SetValue(nullptr, true));
  EXPECT_EQ(AS(ObjOf(doc, 11)), "Off");
}

// Setting a choice value also rebuilds I, the indices of the selected options.
TEST(FormValue, ChoiceIndices) {
  struct Case {
    const char* value;  // PDF text of the value
    const char* indices;
  };
  const Case cases[] = {{"[(B) (A) (B)]", "0 1"}, {"(C)", "2"}, {"(Z)", "-"}, {"[(Z)]", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (l) /FT /Ch /Ff 2097152 /Opt [(A) (B) (C)] /I [2] >>"},
                                      {20, c.value}});
    Field f(ObjOf(doc, 10));
    EXPECT_TRUE(f.SetValue(ObjOf(doc, 20), false));
    SDF::Obj* i = ObjOf(doc, 10)->FindObj("I");
    std::string got = "-";
    if (i) {
      got.clear();
      for (UInt32 k = 0; k < i->Size(); ++k) got += (k ? " " : "") + std::to_string(int(i->GetAt(k)->GetNumber()));
    }
    EXPECT_EQ(got, c.indices);
  }
}

TEST(FormValue, SameValues) {
  // Objects 20 and 21 are bare values outside the field tree, there to be passed to SetValue.
  PDFDoc doc = FormDoc("[10 0 R 11 0 R 12 0 R]",
                       {{10, "<< /T (t) /FT /Tx /V () >>"},
                        {11, "<< /T (n) /FT /Tx /V 1.001 >>"},
                        {12, "<< /T (s) /FT /Sig >>"},
                        {20, "1.004"},
                        {21, "<FEFF00740078>"},
                        {22, "<< /T (u) /FT /Tx /V (tx) >>"}});
  Field t(ObjOf(doc, 10));
  EXPECT_FALSE(t.SetValue(nullptr, false));  // clearing an empty value
  Field n(ObjOf(doc, 11));
  // 1.001 and 1.004 are close enough to count as equal, so nothing is written and the old number
  // stays.
  EXPECT_FALSE(n.SetValue(ObjOf(doc, 20), false));
  EXPECT_EQ(ObjOf(doc, 11)->FindObj("V")->GetNumber(), 1.001);
  Field u(ObjOf(doc, 22));
  EXPECT_FALSE(u.SetValue(ObjOf(doc, 21), false));  // same text, other encoding
  Field s(ObjOf(doc, 12));
  EXPECT_TRUE(s.SetValue(nullptr, false));  // a signature always reports a change
}

TEST(FormValue, WidgetKidValueLandsOnItsField) {
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (t) /FT /Tx /Kids [11 0 R] >>"},
                                    {11, "<< /Subtype /Widget /Parent 10 0 R /V (stray) >>"}});
  SDF::Str v(StringRef("new"));
  // The call goes through the widget, but the value belongs to the field that owns it: the parent
  // gets V and the stray V on the widget is removed.
  EXPECT_TRUE(Field(ObjOf(doc, 11)).SetValue(&v, false));
  EXPECT_EQ(ObjOf(doc, 11)->FindObj("V"), nullptr);
  EXPECT_EQ(ObjOf(doc, 10)->FindObj("V")->GetAsPDFText(), "new");
}

TEST(FormValue, ValueAsString) {
  // Object 30 is given a length of 39, made of 16 + 7 bytes before the data, 6 of data and 10
  // after it, because its text holds zero bytes at which a plain C string would end.
  PDFDoc doc = FormDoc("[10 0 R 11 0 R 12 0 R 13 0 R]",
                       {{10, "<< /T (l) /FT /Ch /Opt [[(a) (Apple)] (Pear)] /V [(a) (Pear)] >>"},
                        {11, "<< /T (c) /FT /Btn /V 5 >>"},
                        {12, "<< /T (t) /FT /Tx /V 30 0 R >>"},
                        {13, "<< /T (o) /FT /Tx /V 7 >>"},
                        {30, std::string("<< /Length 6 >>\nstream\n\xFE\xFF\x00h\x00i\nendstream", 39)}});
  // The option pair maps the stored value (a) to its display text Apple, and several selected
  // values are joined by line breaks.
  EXPECT_EQ(Field(ObjOf(doc, 10)).GetValueAsString().ConvertToUtf8(), "Apple\nPear");
  // A button value that is not a name reads as Off.
  EXPECT_EQ(Field(ObjOf(doc, 11)).GetValueAsString().ConvertToUtf8(), "Off");
  // A value may also be a stream; its bytes start with the UTF-16 mark and are decoded like a text
  // string.
  EXPECT_EQ(Field(ObjOf(doc, 12)).GetValueAsString().ConvertToUtf8(), "hi");
  EXPECT_EQ(Field(ObjOf(doc, 13)).GetValueAsString().ConvertToUtf8(), "");
}

TEST(WidgetStates, RadioStatesAndOffNames) {
  PDFDoc doc = FormDoc(
      "[10 0 R]",
      WithStream({{10, "<< /T (r) /FT /Btn /Ff 32768 /Kids [11 0 R 12 0 R] /AS /A >>"},
                  {11, std::string("<< /Subtype /Widget /Parent 10 0 R /AS /A /AP ") + kOnOff("A") + " >>"},
                  {12, std::string("<< /Subtype /Widget /Parent 10 0 R /AS /off /AP ") + kOnOff("B") + " >>"},
                  {13, "<< /Subtype /Widget /AP << /N << /Off 90 0 R /On << >> >> >> >>"}}));
  // Each kid shows the state only if its own appearances have it: object 12 goes to B, and object
  // 11, which knows A, goes to Off. The AS on the field itself is removed, since the states belong
  // to its widgets.
  EXPECT_TRUE(SetAppearanceStates(ObjOf(doc, 10), "B"));
  EXPECT_EQ(ObjOf(doc, 10)->FindObj("AS"), nullptr);
  EXPECT_EQ(AS(ObjOf(doc, 11)), "Off");
  EXPECT_EQ(AS(ObjOf(doc, 12)), "B");
  // The states already fit, so the second call reports no change.
  EXPECT_FALSE(SetAppearanceStates(ObjOf(doc, 10), "B"));
  // Case-sensitive "Off" here: a lower-case off becomes Off.
  ObjOf(doc, 12)->PutNew<SDF::Name>("AS", "off");
  EXPECT_TRUE(SetAppearanceStates(ObjOf(doc, 10), "A"));
  EXPECT_EQ(AS(ObjOf(doc, 12)), "Off");
  // The On entry of object 13 is a dictionary and not a stream, so it is no usable state and the
  // default name Yes is returned.
  EXPECT_EQ(GetOnStateName(ObjOf(doc, 13)), "Yes");
  // The name test ignores case, unlike the comparison made when states are set.
  EXPECT_TRUE(IsOffName("oFf"));
  EXPECT_FALSE(IsOffName("Of"));
}

TEST(WidgetStates, SyncFromValue) {
  struct Case {
    const char* widget_extra;
    const char* value;
    const char* as;
  };
  // A value without an appearance of its name gives Off, and so does a missing value. An AS that
  // is already an off name is kept in its own spelling even against the value Yes, while the
  // unknown state Zz gives way to the value, which may be a string.
  const Case cases[] = {
      {"", "/Yes", "Yes"}, {"", "/No", "Off"},     {"/AS /off", "/Yes", "off"},
      {"", "", "Off"},     {"/AS /Zz", "(Yes)", "Yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.widget_extra) + " " + c.value);
    std::string field = "<< /T (c) /FT /Btn /Subtype /Widget ";
    // An empty value in the table means that the field has no V at all.
    if (*c.value) field += std::string("/V ") + c.value + " ";
    field += std::string(c.widget_extra) + " /AP " + kOnOff("Yes") + " >>";
    PDFDoc doc = FormDoc("[10 0 R]", WithStream({{10, field}}));
    SyncAppearanceState(ObjOf(doc, 10), nullptr);
    EXPECT_EQ(AS(ObjOf(doc, 10)), c.as);
  }
}

TEST(WidgetStates, SetOnStateNameRenamesTheOnAppearance) {
  // V already says New while the appearance is still stored under Old, so AS can follow the value
  // only after the rename.
  PDFDoc doc = FormDoc("[10 0 R]", WithStream({{10, std::string("<< /T (c) /FT /Btn /Subtype /Widget /V /New /AP ") +
                                                        kOnOff("Old") + " >>"}}));
  SetOnStateName(ObjOf(doc, 10), "New");
  EXPECT_EQ(AS(ObjOf(doc, 10)), "New");
  EXPECT_EQ(GetOnStateName(ObjOf(doc, 10)), "New");
}

TEST(WidgetStates, StripFontOperators) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only a complete font selection of name, size and Tf is dropped. "12 Tf" has no name before it
  // and stays, and Tfx is another word than Tf. What remains has a blank on both sides, but empty
  // input stays empty.
  const Case cases[] = {{"/Helv 12 Tf 0 g", " 0 g "},
                        {"0 g /Helv 12 Tf", " 0 g "},
                        {"0 g", " 0 g "},
                        {"12 Tf 0 g", " 12 Tf 0 g "},
                        {"", ""},
                        {"/F1 9 Tfx", " /F1 9 Tfx "}};
  for (const Case& c : cases) EXPECT_EQ(StripFontOperators(c.in), c.out) << c.in;
}

TEST(XFAMatcher, PathsMapOntoFields) {
  // The backslash escapes a dot that is part of a name, so a\.b[0] is one step of the path and not
  // two.
  const std::vector<std::string> names = {"form1[0].page[0].name[0]", "form1[0].page[0].row[0]",
                                          "form1[0].page[0].row[1]", "form1[0].a\\.b[0]", "single"};
  XFAValueMatcher m(names);
  struct Case {
    std::vector<std::string> path;
    const char* field;
  };
  // A path has to match a field in full, index included: row[2] finds nothing beside row[0] and
  // row[1], and single[0] does not match the field name that has no index.
  const Case cases[] = {
      {{"form1[0]", "page[0]", "name[0]"}, "form1[0].page[0].name[0]"},
      {{"form1[0]", "page[0]", "row[0]"}, "form1[0].page[0].row[0]"},
      {{"form1[0]", "page[0]", "row[1]"}, "form1[0].page[0].row[1]"},
      {{"form1[0]", "a\\.b[0]"}, "form1[0].a\\.b[0]"},
      {{"form1[0]", "page[0]", "row[2]"}, ""},
      {{"single[0]"}, ""},
      {{"other[0]", "name[0]"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(m.Resolve(c.path), c.field);
  // Fields without indices take them from their position.
  XFAValueMatcher plain({"f.row", "f.row"});
  // The second of two fields with the same name answers to index 1. Without the counting, row[1]
  // would find nothing.
  EXPECT_EQ(plain.Resolve({"f", "row[1]"}), "f.row");
}

TEST(XFAMatcher, EmptyElementRemovesAnEarlierValue) {
  XFAValueMatcher m({"f[0].a[0]"});
  std::map<std::string, std::string> pending;
  const std::string v = "x";
  // An element with text puts its value into the table under the full field name.
  m.Process({"f[0]", "a[0]"}, &v, pending);
  EXPECT_EQ(pending["f[0].a[0]"], "x");
  XFAValueMatcher m2({"f[0].a[0]"});
  pending = {{"f[0].a[0]", "x"}};
  // A null value stands for an empty element and erases the entry instead of storing an empty
  // string.
  m2.Process({"f[0]", "a[0]"}, nullptr, pending);
  EXPECT_EQ(pending.count("f[0].a[0]"), 0u);
}

// A form whose XFA array holds a datasets stream with `xml`.
PDFDoc XFAForm(const std::string& xml, const std::string& fields, const std::map<int, std::string>& more) {
  std::map<int, std::string> objects = test::FormObjects(fields, more, "/XFA [(datasets) 50 0 R]");
  // Length counts the XML alone, not the line break before endstream.
  objects[50] = "<< /Length " + std::to_string(xml.size()) + " >>\nstream\n" + xml + "\nendstream";
  return test::MakeDoc(objects);
}

// The elements carry no indices. The two row elements are told apart by their order and become
// row[0] and row[1].
const char* kDatasets =
    "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>"
    "<form1><name>Ann</name><row>r0</row><row>r1</row><box>1</box></form1>"
    "</xfa:data></xfa:datasets>";

TEST(XFAData, DatasetsBecomePendingValues) {
  testing_support::SoftReports reports;
  XFADatasetsReader reader;
  // The reader is global and is used while the document opens, so it has to be set before XFAForm.
  // It is taken out again right after, because it is a local object and the global pointer must
  // not outlive it.
  SDF::SetXFADatasetsReader(&reader);
  PDFDoc doc = XFAForm(kDatasets, "[10 0 R]",
                       {{10, "<< /T (form1[0]) /Kids [11 0 R 12 0 R 13 0 R 14 0 R] >>"},
                        {11, "<< /T (name[0]) /FT /Tx /Parent 10 0 R /V (old) >>"},
                        {12, "<< /T (row[0]) /FT /Tx /Parent 10 0 R >>"},
                        {13, "<< /T (row[1]) /FT /Tx /Parent 10 0 R >>"},
                        {14, "<< /T (box[0]) /FT /Btn /Parent 10 0 R /AP << /N << /1 90 0 R /Off 90 0 R >> >> >>"},
                        {90, "<< /Length 0 >>\nstream\n\nendstream"}});
  SDF::SetXFADatasetsReader(nullptr);
  // Held by reference, so the check after SetValue sees the table being emptied.
  auto& table = doc.GetSDFDoc().GetImpl().XFAPendingValues();
  EXPECT_EQ(reports.CountContaining("Couldn't find XFA node"), 0u);
  ASSERT_EQ(table.size(), 4u);
  // A pending value goes before the V stored in the file, which still says old.
  EXPECT_EQ(Field(ObjOf(doc, 11)).GetValueAsString().ConvertToUtf8(), "Ann");
  EXPECT_EQ(Field(ObjOf(doc, 13)).GetValueAsString().ConvertToUtf8(), "r1");
  // A check box draws the state its pending value names.
  EXPECT_EQ(GetAppearanceStateName(ObjOf(doc, 14)).value_or("-"), "1");
  // The first value set writes them all and drops XFA.
  SDF::Str v(StringRef("zz"));
  // The field set here had r0 pending; its new value zz wins, while the other fields get what the
  // packet held for them.
  Field(ObjOf(doc, 12)).SetValue(&v, false);
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(ObjOf(doc, 11)->FindObj("V")->GetAsPDFText(), "Ann");
  EXPECT_EQ(ObjOf(doc, 12)->FindObj("V")->GetAsPDFText(), "zz");
  EXPECT_EQ(GetAcroFormOf(doc.GetSDFDoc())->FindObj("XFA"), nullptr);
}

// Only an element with a start and an end tag is looked up without a value:
// the unmatched <lost></lost> is reported, the unmatched <gone/> is not.
TEST(XFAData, EmptyElementTagIsNoValue) {
  testing_support::SoftReports reports;
  XFADatasetsReader reader;
  SDF::SetXFADatasetsReader(&reader);
  PDFDoc doc = XFAForm(
      "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>"
      "<form1><gone/><lost></lost><name/></form1></xfa:data></xfa:datasets>",
      "[10 0 R]", {{10, "<< /T (form1[0]) /Kids [11 0 R] >>"}, {11, "<< /T (name[0]) /FT /Tx /Parent 10 0 R >>"}});
  SDF::SetXFADatasetsReader(nullptr);
  // Exactly one report in total, so the next check, which finds the lost element, also proves that
  // gone caused none.
  EXPECT_EQ(reports.CountContaining("Couldn't find XFA node: "), 1u);
  EXPECT_EQ(reports.CountContaining("Couldn't find XFA node: form1[0].lost[0]"), 1u);
  // The name element does have a field, yet its empty tag leaves no entry behind.
  EXPECT_TRUE(doc.GetSDFDoc().GetImpl().XFAPendingValues().empty());
}

TEST(XFAData, BadPacketsOpenWithoutValues) {
  XFADatasetsReader reader;
  SDF::SetXFADatasetsReader(&reader);
  // The packets are cut off inside an element, not XML at all, and well formed but without a data
  // element.
  const std::string cases[] = {
      "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><form1><name>A",
      "<<<not xml",
      "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><other><a>1</a></other></xfa:datasets>",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    // Collects the soft reports of one case. Their number is not checked; what counts is that the
    // document opens.
    testing_support::SoftReports reports;
    PDFDoc doc = XFAForm(xml, "[10 0 R]", {{10, "<< /T (form1[0]) /Kids [11 0 R] >>"},
                                           {11, "<< /T (name[0]) /FT /Tx /Parent 10 0 R >>"}});
    // The letter read before the cut in the first packet is not kept as a value either.
    EXPECT_TRUE(doc.GetSDFDoc().GetImpl().XFAPendingValues().empty());
  }
  SDF::SetXFADatasetsReader(nullptr);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
