/*
 * Exercises the field tree below the AcroForm: finding a node by its dotted name, creating nodes,
 * splitting a merged field and widget, and removing fields or widgets. Each test writes a small
 * tree as PDF text, calls one or two tree functions and then reads the dictionaries back, so Kids,
 * Parent and Fields are checked and not just return values. The last tests use cycles and a very
 * deep chain to show that the walks end. Nodes are compared after Resolve, since a tree entry may
 * be a reference to the object.
 */
#include "PDF/FieldTree.h"

#include <gtest/gtest.h>

#include "FormTestDocs.h"
#include "PDF/FieldIterator.h"
#include "SDF/Objects.h"
#include "support/SoftReports.h"

namespace zel {
namespace PDF {
namespace {

using test::FormDoc;
using test::ObjOf;

UString U(const char* s) { return UString(StringRef(s)); }

// Gives "-" both for a null node and for a node without T, so a failed lookup can stand in a table
// of expected names.
std::string TOf(SDF::Obj* node) {
  SDF::Obj* t = node ? node->FindObj("T") : nullptr;
  return t ? t->GetAsPDFText() : std::string("-");
}

// The lookup goes as deep as the name matches and hands back the unmatched tail in rest.
TEST(FormTree, FindFieldName) {
  PDFDoc doc = FormDoc("[10 0 R 20 0 R 30 0 R]", {{10, "<< /T (a) /Kids [11 0 R] >>"},
                                                  {11, "<< /T (b) /Parent 10 0 R /Kids [12 0 R] >>"},
                                                  {12, "<< /Subtype /Widget /Parent 11 0 R >>"},
                                                  {20, "<< /T (x.y) /FT /Tx >>"},
                                                  {30, "<< /Kids [31 0 R] >>"},
                                                  {31, "<< /T (deep) /FT /Tx /Parent 30 0 R >>"}});
  struct Case {
    const char* name;
    const char* found;  // T of the node, "-" for none
    const char* rest;
  };
  // For "a.b.c.d" the walk stops at b, whose only kid is a nameless widget, and leaves "c.d". A T
  // that itself contains a dot is found whole, and "deep" is found through its nameless parent.
  // For "q" both the node and rest are empty, so an empty rest alone does not mean success.
  const Case cases[] = {{"a", "a", ""},       {"a.b", "b", ""},    {"a.x", "a", "x"}, {"a.b.c.d", "b", "c.d"},
                        {"x.y", "x.y", ""},   {"q", "-", ""},      {"deep", "deep", ""}, {".a", "-", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UString rest;
    SDF::Obj* n = FindFieldName(doc.GetSDFDoc(), U(c.name), rest);
    EXPECT_EQ(TOf(n), c.found);
    EXPECT_EQ(rest.ConvertToUtf8(), c.rest);
  }
}

TEST(FormTree, FindWithoutFieldsIsReported) {
  // An AcroForm without Fields gives null and one soft report, not an exception. The collector is
  // set up before the document so that it covers opening as well.
  testing_support::SoftReports reports;
  PDFDoc doc = test::MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << >> >>"},
                              {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
  UString rest;
  EXPECT_EQ(FindFieldName(doc.GetSDFDoc(), U("a"), rest), nullptr);
  EXPECT_EQ(reports.Count("AcroForm missing required Fields entry"), 1u);
}

TEST(FormTree, CreateNestedNameInAnEmptyDocument) {
  // The catalog has no AcroForm, so the call has to make the form, its Fields array and all three
  // nodes.
  PDFDoc doc = test::MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
  // Starts as true so that the check below proves the call wrote false.
  bool reused = true;
  Field c = InteractiveFieldCreate(doc.GetSDFDoc(), U("a.b.c"), Field::e_text, reused);
  EXPECT_FALSE(reused);
  SDF::Obj* form = GetAcroFormOf(doc.GetSDFDoc());
  ASSERT_NE(form, nullptr);
  SDF::Obj* fields = form->FindObj("Fields");
  ASSERT_EQ(fields->Size(), 1u);
  SDF::Obj* a = fields->GetAt(0);
  EXPECT_EQ(TOf(a), "a");
  SDF::Obj* b = a->FindObj("Kids")->GetAt(0);
  EXPECT_EQ(TOf(b), "b");
  EXPECT_EQ(b->FindObj("Parent")->Resolve(), a->Resolve());
  EXPECT_EQ(c.GetSDFObj()->FindObj("Parent")->Resolve(), b->Resolve());
  EXPECT_STREQ(c.GetSDFObj()->FindObj("FT")->GetName(), "Tx");
  EXPECT_EQ(c.GetFullNameUtf8(), "a.b.c");
  // Creating the field adds no widget, so the new leaf has no Kids.
  EXPECT_EQ(c.GetSDFObj()->FindObj("Kids"), nullptr);
  // Again by name: a field without widgets is itself the answer.
  Field again = InteractiveFieldCreate(doc.GetSDFDoc(), U("a.b.c"), Field::e_text, reused);
  EXPECT_EQ(again.GetSDFObj()->Resolve(), c.GetSDFObj()->Resolve());
}

TEST(FormTree, CreateConflicts) {
  PDFDoc doc = FormDoc("[10 0 R 20 0 R 30 0 R]",
                       {{10, "<< /T (a) /FT /Tx >>"},
                        {20, "<< /T (r) /FT /Btn /Ff 32768 /Kids [21 0 R] >>"},
                        {21, "<< /Subtype /Widget /Parent 20 0 R >>"},
                        {30, "<< /T (m) /FT /Tx /Subtype /Widget /V (v) /DV (d) /Rect [0 0 10 10] /MaxLen 4 >>"}});
  bool reused = false;
  // Object 10 is already a text field, so it cannot become the parent of a field b.
  EXPECT_THROW(InteractiveFieldCreate(doc.GetSDFDoc(), U("a.b"), Field::e_text, reused), Common::Exception);
  // The name exists with another type, and the type is not changed.
  EXPECT_THROW(InteractiveFieldCreate(doc.GetSDFDoc(), U("a"), Field::e_choice, reused), Common::Exception);
  // A radio field asked for as a check box is reused, flags untouched.
  Field w = InteractiveFieldCreate(doc.GetSDFDoc(), U("r"), Field::e_check, reused);
  EXPECT_TRUE(reused);
  // The returned object is the widget added under the field, not the field itself; its Parent
  // leads to object 20, whose Kids grow from one to two.
  EXPECT_EQ(w.GetSDFObj()->FindObj("Parent")->Resolve(), ObjOf(doc, 20)->Resolve());
  EXPECT_EQ(ObjOf(doc, 20)->FindObj("Ff")->GetNumber(), 32768);
  EXPECT_EQ(ObjOf(doc, 20)->FindObj("Kids")->Size(), 2u);
  // A merged field/widget asked for a second widget is split.
  Field second = InteractiveFieldCreate(doc.GetSDFDoc(), U("m"), Field::e_text, reused);
  // The split makes a new parent that takes T and MaxLen, while object 30 stays as the first
  // widget with its Rect and values. The parent is reached through the second widget, which is
  // what the call returns.
  SDF::Obj* field = second.GetSDFObj()->FindObj("Parent");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->FindObj("Kids")->Size(), 2u);
  SDF::Obj* old = ObjOf(doc, 30);
  EXPECT_EQ(old->FindObj("T"), nullptr);
  EXPECT_NE(old->FindObj("V"), nullptr);
  EXPECT_NE(old->FindObj("DV"), nullptr);
  EXPECT_NE(old->FindObj("Rect"), nullptr);
  EXPECT_EQ(TOf(field), "m");
  EXPECT_EQ(field->FindObj("MaxLen")->GetNumber(), 4);
  // The new parent takes over the widget's slot in Fields, index 2, so the order of the fields
  // stays as it was.
  EXPECT_EQ(GetAcroFormOf(doc.GetSDFDoc())->FindObj("Fields")->GetAt(2)->Resolve(), field->Resolve());
}

TEST(FormTree, CreateFieldNodesUnknownTypeAndEmptyName) {
  PDFDoc doc = FormDoc("[]", {});
  SDF::Obj* fields = GetAcroFormOf(doc.GetSDFDoc())->FindObj("Fields");
  // An empty name has no parts to create, so the starting array itself comes back.
  EXPECT_EQ(CreateFieldNodes(doc.GetSDFDoc(), fields, UString(), Field::e_text), fields);
  EXPECT_THROW(CreateFieldNodes(doc.GetSDFDoc(), fields, U("z"), 6), Common::Exception);
  EXPECT_EQ(fields->Size(), 0u);  // left unattached
}

TEST(FormTree, SplitMovesTheSixteenFieldKeys) {
  static const char* const kKeys[] = {"T",  "FT", "TU", "TM", "Ff", "AA",  "DA",   "Q",
                                      "DS", "RV", "Opt", "MaxLen", "TI", "I", "Lock", "SV"};
  std::string dict = "<< /Subtype /Widget /V 1 /DV 2 /Rect [0 0 1 1] ";
  // The value 7 is of the wrong type for most of these keys, which does not matter: the split goes
  // by key and the test looks at presence.
  for (const char* k : kKeys) dict += std::string("/") + k + " 7 ";
  dict += ">>";
  PDFDoc doc = FormDoc("[10 0 R]", {{10, dict}});
  SDF::Obj* fields = GetAcroFormOf(doc.GetSDFDoc())->FindObj("Fields");
  SDF::Obj* f = SplitFieldFromWidget(doc.GetSDFDoc(), ObjOf(doc, 10), fields);
  for (const char* k : kKeys) {
    SCOPED_TRACE(k);
    EXPECT_NE(f->FindObj(k), nullptr);
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(k), nullptr);
  }
  // The values stay with the widget along with its own keys; they are not among those that move.
  for (const char* k : {"V", "DV", "Rect", "Subtype"}) EXPECT_NE(ObjOf(doc, 10)->FindObj(k), nullptr) << k;
  EXPECT_EQ(fields->GetAt(0)->Resolve(), f->Resolve());
  EXPECT_EQ(ObjOf(doc, 10)->FindObj("Parent")->Resolve(), f->Resolve());
}

TEST(FormTree, Removal) {
  PDFDoc doc = FormDoc("[10 0 R 20 0 R]", {{10, "<< /T (top) /Kids [11 0 R] >>"},
                                           {11, "<< /T (f) /FT /Tx /Parent 10 0 R /Kids [12 0 R] >>"},
                                           {12, "<< /Subtype /Widget /Parent 11 0 R >>"},
                                           {20, "<< /T (keep) /FT /Tx >>"}});
  // Starting from the widget, the whole field 11 is taken out. That leaves object 10 without kids,
  // so it goes too and "keep" moves to index 0.
  RemoveAcroformReferences(Field(ObjOf(doc, 12)));
  SDF::Obj* fields = GetAcroFormOf(doc.GetSDFDoc())->FindObj("Fields");
  ASSERT_EQ(fields->Size(), 1u);
  EXPECT_EQ(TOf(fields->GetAt(0)), "keep");
  // A default-constructed field has no object behind it and is refused.
  EXPECT_THROW(RemoveAcroformReferences(Field()), Common::Exception);
}

TEST(FormTree, RemovalEndsOnAParentCycleWithEmptyKids) {
  // Objects 10 and 11 name each other as Parent, so a climb through emptied parents would go round
  // for good without a bound.
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (a) /Parent 11 0 R /Kids [] >>"},
                                    {11, "<< /T (b) /Parent 10 0 R /Kids [10 0 R] >>"},
                                    {12, "<< /Subtype /Widget /Parent 11 0 R >>"}});
  RemoveAcroformReferences(Field(ObjOf(doc, 10)));  // must return
  // Object 12 names 11 as its Parent but is not in the Kids of 11, so there is no entry to take
  // out.
  RemoveWidgetFromFieldTree(doc.GetSDFDoc(), ObjOf(doc, 12));
  SUCCEED();
}

TEST(FormTree, RemoveWidget) {
  PDFDoc doc = FormDoc("[10 0 R 13 0 R]", {{10, "<< /T (a) /FT /Tx /Kids [11 0 R] >>"},
                                           {11, "<< /Subtype /Widget /Parent 10 0 R >>"},
                                           {13, "<< /T (b) /FT /Tx /Subtype /Widget >>"}});
  // Removing the last widget of a separate field leaves the field in the form.
  RemoveWidgetFromFieldTree(doc.GetSDFDoc(), ObjOf(doc, 11));
  SDF::Obj* fields = GetAcroFormOf(doc.GetSDFDoc())->FindObj("Fields");
  ASSERT_EQ(fields->Size(), 1u);
  // Object 13 is field and widget in one, so here the field leaves Fields together with the
  // widget.
  RemoveWidgetFromFieldTree(doc.GetSDFDoc(), ObjOf(doc, 13));
  EXPECT_EQ(fields->Size(), 0u);
}

TEST(FormTree, TerminalNodes) {
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (a) /Kids [11 0 R] >>"},
                                    {11, "<< /Parent 10 0 R /Kids [12 0 R] >>"},
                                    {12, "<< /T (deep) >>"},
                                    {13, "<< /T (w) /Kids [14 0 R] >>"},
                                    {14, "<< /Subtype /Widget /Kids [13 0 R] >>"}});
  // The named kid 12 lies below the nameless node 11, and the search looks through such nodes
  // before calling a field terminal.
  EXPECT_FALSE(IsTerminalFieldNode(ObjOf(doc, 10)));
  EXPECT_TRUE(IsTerminalFieldNode(ObjOf(doc, 12)));
  // A Kids cycle back to the node itself ends and finds no named kid.
  EXPECT_TRUE(IsTerminalFieldNode(ObjOf(doc, 13)));
}

// A chain of `depth` nested fields, each the only kid of the one before.
std::string DeepChain(int depth) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(3, "<< /Fields [10 0 R] >>");
  // Level i becomes object 10 + i. A depth of 3 gives objects 10, 11 and 12: the first has no
  // Parent, the last has FT in place of Kids.
  for (int i = 0; i < depth; ++i) {
    const int n = 10 + i;
    std::string body = "<< /T (n) ";
    if (i > 0) body += "/Parent " + std::to_string(n - 1) + " 0 R ";
    if (i + 1 < depth) body += "/Kids [" + std::to_string(n + 1) + " 0 R] ";
    else body += "/FT /Tx ";
    body += ">>";
    b.Object(n, body);
  }
  return b.FinishClassic("/Root 1 0 R");
}

TEST(FormTree, HostileTreesEnd) {
  const std::string bytes = DeepChain(100000);
  PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false)));
  FieldIterator it = FieldIterator::Begin(doc);
  int leaves = 0;
  while (!it.AtEnd() && leaves < 10) ++leaves, it.Next();
  EXPECT_EQ(leaves, 0);  // too deep: the walk gives up
  UString rest;
  // A short name is still found near the top, since the lookup goes no deeper than its three
  // parts.
  EXPECT_NE(FindFieldName(doc.GetSDFDoc(), U("n.n.n"), rest), nullptr);
  Field bottom(doc.GetSDFDoc().GetObj(10 + 99999));
  EXPECT_TRUE(bottom.IsValid());
  // The name stops at the chain cap instead of walking 100,000 parents.
  EXPECT_LE(bottom.GetFullNameUtf8().size(), 2 * kMaxFieldChain + 1);
  EXPECT_FALSE(IsTerminalFieldNode(doc.GetSDFDoc().GetObj(10)));
}

}  // namespace
}  // namespace PDF
}  // namespace zel
