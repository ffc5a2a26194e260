/*
 * Checks what a Field reads from its dictionary and writes back, along with the free functions for
 * options, trigger actions, widget characteristics and default appearances. The tests build small
 * documents in memory with FormDoc, from a list of root fields and a map of object numbers to
 * object text, then fetch objects by number with ObjOf. Much of the behaviour depends on the
 * Parent chain: type, flags and actions may come from an ancestor, and a cycle has to end in a
 * plain "not found". Expected values stand beside the dictionary text in tables, and SCOPED_TRACE
 * names the failing row.
 */
#include "PDF/Field.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FormTestDocs.h"
#include "PDF/FieldTypeException.h"
#include "SDF/Objects.h"
#include "support/SoftReports.h"

namespace zel {
namespace PDF {
namespace {

using test::FormDoc;
using test::ObjOf;

TEST(FormField, TypeAndFlags) {
  struct Case {
    const char* field;
    Field::Type type;
    // Toggle-to-off is stored inverted: the bit 16384 switches it off, so a field without Ff reads
    // true here while the other three read false.
    bool toggle_to_off, multiline, comb, required;
  };
  // Ff is a sum of bits. 16777218 is 16777216 + 2, which gives comb and required; 98304 is 65536 +
  // 32768, push button and radio together. An unknown FT name still makes a typed field, e_other,
  // whereas a missing FT makes the field invalid.
  const Case cases[] = {
      {"<< /T (a) /FT /Tx >>", Field::e_text, true, false, false, false},
      {"<< /T (a) /FT /Tx /Ff 4096 >>", Field::e_text, true, true, false, false},
      {"<< /T (a) /FT /Tx /Ff 16777218 >>", Field::e_text, true, false, true, true},
      {"<< /T (a) /FT /Btn >>", Field::e_check, true, false, false, false},
      {"<< /T (a) /FT /Btn /Ff 32768 >>", Field::e_radio, true, false, false, false},
      {"<< /T (a) /FT /Btn /Ff 16384 >>", Field::e_check, false, false, false, false},
      // Both Pushbutton and Radio: a push button.
      {"<< /T (a) /FT /Btn /Ff 98304 >>", Field::e_button, true, false, false, false},
      {"<< /T (a) /FT /Ch >>", Field::e_choice, true, false, false, false},
      {"<< /T (a) /FT /Sig >>", Field::e_signature, true, false, false, false},
      {"<< /T (a) /FT /Sig2 >>", Field::e_other, true, false, false, false},
      // A negative Ff keeps its bits; one past the 64-bit range holds none.
      {"<< /T (a) /FT /Tx /Ff -1 >>", Field::e_text, false, true, true, true},
      {"<< /T (a) /FT /Tx /Ff 111111111111111111111 >>", Field::e_text, true, false, false, false},
      {"<< /T (a) /FT /Tx /Ff -111111111111111111111 >>", Field::e_text, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    PDFDoc doc = FormDoc("[10 0 R]", {{10, c.field}});
    Field f(ObjOf(doc, 10));
    EXPECT_EQ(f.GetType(), c.type);
    EXPECT_EQ(f.GetFlag(Field::e_toggle_to_off), c.toggle_to_off);
    EXPECT_EQ(f.GetFlag(Field::e_multiline), c.multiline);
    EXPECT_EQ(f.GetFlag(Field::e_comb), c.comb);
    EXPECT_EQ(f.GetFlag(Field::e_required), c.required);
    // Holds even for the row with Ff -1, where all bits are set, so an unknown flag number must
    // answer false rather than be taken as a bit position.
    EXPECT_FALSE(f.GetFlag(19));
  }
}

// Object 10 has a name but no FT, and object 11 is a widget with neither name nor parent. Both can
// be wrapped in a Field without an exception; the errors come only when a typed question is asked.
TEST(FormField, MissingTypeAndInvalidFields) {
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (a) >>"}, {11, "<< /Subtype /Widget >>"}});
  Field f(ObjOf(doc, 10));
  EXPECT_FALSE(f.IsValid());
  EXPECT_THROW(f.GetType(), FieldTypeException);
  Field orphan(ObjOf(doc, 11));
  // Written as try and catch because the message text is checked as well as the throw.
  try {
    orphan.GetFlag(Field::e_read_only);
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "GetFlag cannot be called on an invalid field.");
  }
}

// The flags belong to the field, not to its widget. The kid carries Ff 4096 of its own, yet reads
// the parent's 2: required is set, multiline is not.
TEST(FormField, WidgetKidFlagsLiveOnTheParent) {
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (a) /FT /Tx /Ff 2 /Kids [11 0 R] >>"},
                                    {11, "<< /Subtype /Widget /Parent 10 0 R /Ff 4096 >>"}});
  Field kid(ObjOf(doc, 11));
  EXPECT_TRUE(kid.GetFlag(Field::e_required));
  EXPECT_FALSE(kid.GetFlag(Field::e_multiline));
  // The write goes to the parent, where 2 becomes 4098, and the kid's own Ff is gone afterwards,
  // so no second value is left to disagree with it.
  kid.SetFlag(Field::e_multiline, true);
  EXPECT_EQ(ObjOf(doc, 11)->FindObj("Ff"), nullptr);
  EXPECT_EQ(ObjOf(doc, 10)->FindObj("Ff")->GetNumber(), 4096 + 2);
  // Setting toggle-to-off false sets NoToggleToOff.
  Field parent(ObjOf(doc, 10));
  // Clearing this flag adds a bit instead of removing one: 4098 becomes 20482.
  parent.SetFlag(Field::e_toggle_to_off, false);
  EXPECT_EQ(ObjOf(doc, 10)->FindObj("Ff")->GetNumber(), 4096 + 2 + 16384);
}

// The name joins the T values with dots, from the root down to the node. A level without T adds
// neither a name nor a dot, so a, unnamed, c gives "a.c" and a widget takes the name of its field.
TEST(FormField, FullNames) {
  struct Case {
    const char* what;
    std::map<int, std::string> objects;
    int node;
    const char* name;
  };
  // In the cycle row the walk starts at 10 and collects a, then b from 11, and takes nothing more
  // when Parent leads back to 10. Written root first, that is "b.a".
  const Case cases[] = {
      {"widget below two named levels",
       {{10, "<< /T (a) /Kids [11 0 R] >>"},
        {11, "<< /T (b) /FT /Tx /Parent 10 0 R /Kids [12 0 R] >>"},
        {12, "<< /Subtype /Widget /Parent 11 0 R >>"}},
       12,
       "a.b"},
      {"the field itself",
       {{10, "<< /T (a) /Kids [11 0 R] >>"}, {11, "<< /T (b) /FT /Tx /Parent 10 0 R >>"}},
       11,
       "a.b"},
      {"unnamed middle level",
       {{10, "<< /T (a) >>"}, {11, "<< /Parent 10 0 R >>"}, {12, "<< /T (c) /Parent 11 0 R >>"}},
       12,
       "a.c"},
      {"a Parent cycle uses each T once",
       {{10, "<< /T (a) /Parent 11 0 R >>"}, {11, "<< /T (b) /Parent 10 0 R >>"}},
       10,
       "b.a"},
      {"no T anywhere", {{10, "<< /FT /Tx >>"}}, 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PDFDoc doc = FormDoc("[10 0 R]", c.objects);
    EXPECT_EQ(Field(ObjOf(doc, c.node)).GetFullNameUtf8(), c.name);
  }
}

// Objects 10 and 11 name each other as parent and neither holds FT, AA or Q. Every inherited
// lookup must still return, with its default: invalid, null and 0.
TEST(FormField, InheritanceEndsAtACycle) {
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (a) /Parent 11 0 R >>"}, {11, "<< /Parent 10 0 R >>"}});
  Field f(ObjOf(doc, 10));
  EXPECT_FALSE(f.IsValid());
  EXPECT_EQ(f.GetTriggerAction(13), nullptr);
  EXPECT_EQ(f.GetJustification(), 0);
}

TEST(FormField, InheritanceAlongLongChainsAndCycles) {
  // A chain of `levels` parents above object 10; the top one holds FT, or
  // the top points back to 10 (a cycle without FT).
  struct Case {
    int levels;
    bool cycle;
    bool valid;
  };
  // The rows pin the depth limit. With 999 levels FT sits on object 1009 and is found; with 1000
  // it sits on object 1010 and the field counts as invalid. Cycles are invalid at any length,
  // whether shorter or longer than that limit.
  const Case cases[] = {{1, false, true},    {15, false, true},  {16, false, true},  {17, false, true},
                        {40, false, true},   {999, false, true}, {1000, false, false}, {3, true, false},
                        {16, true, false},   {40, true, false},  {1500, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.levels) + (c.cycle ? " cycle" : ""));
    std::map<int, std::string> objects;
    // The loop includes the top object: 3 levels make objects 10 to 13. Only the last one gets FT
    // and Ff or the link back to 10; those below hold just a name and a Parent, so a valid result
    // must come from the top.
    for (int i = 0; i <= c.levels; ++i) {
      const int num = 10 + i;
      std::string body = "<< /T (n" + std::to_string(i) + ") ";
      if (i < c.levels) body += "/Parent " + std::to_string(num + 1) + " 0 R ";
      else if (c.cycle) body += "/Parent 10 0 R ";
      else body += "/FT /Tx /Ff 4096 ";
      objects[num] = body + ">>";
    }
    PDFDoc doc = FormDoc("[10 0 R]", objects);
    Field f(ObjOf(doc, 10));
    EXPECT_EQ(f.IsValid(), c.valid);
    // Asked only for valid rows, since GetFlag throws on an invalid field.
    if (c.valid) EXPECT_TRUE(f.GetFlag(Field::e_multiline));
  }
}

TEST(FormField, MaxLenAndJustification) {
  struct Case {
    const char* field;
    Int32 max_len;
    Int32 q;
  };
  // A MaxLen of 0 is a real value, while -1 stands for none. 5.7 is cut to 5, and the string (5)
  // is not taken as a number. Q is kept only as 0, 1 or 2; 3 and a string both fall back to 0.
  const Case cases[] = {
      {"<< /T (a) /FT /Tx /MaxLen 0 >>", 0, 0},     {"<< /T (a) /FT /Tx /MaxLen 5.7 /Q 1 >>", 5, 1},
      {"<< /T (a) /FT /Tx /MaxLen (5) /Q 2 >>", -1, 2}, {"<< /T (a) /FT /Tx /Q 3 >>", -1, 0},
      {"<< /T (a) /FT /Tx /MaxLen 1000000000 >>", 1000000000, 0}, {"<< /T (a) /FT /Tx /Q (x) >>", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    PDFDoc doc = FormDoc("[10 0 R]", {{10, c.field}});
    Field f(ObjOf(doc, 10));
    EXPECT_EQ(f.GetMaxLen(), c.max_len);
    EXPECT_EQ(f.GetJustification(), c.q);
  }
  // MaxLen of the first kid counts before the inherited one.
  PDFDoc doc = FormDoc("[10 0 R]", {{9, "<< /MaxLen 9 /Kids [10 0 R] >>"},
                                    {10, "<< /T (a) /FT /Tx /Parent 9 0 R /Kids [11 0 R] >>"},
                                    {11, "<< /Parent 10 0 R /MaxLen 3 >>"}});
  // Object 10 has no MaxLen itself, so the choice is between 3 from its kid 11 and 9 from its
  // parent 9.
  EXPECT_EQ(Field(ObjOf(doc, 10)).GetMaxLen(), 3);
}

TEST(FormField, OptionLookups) {
  // Three shapes of option: a pair of export value and display text, a plain string serving as its
  // own text, and an array with a single entry.
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (a) /FT /Ch /Opt [[(1) (One)] (Two) [(x)]] >>"}});
  Field f(ObjOf(doc, 10));
  auto U = [](const char* s) { return UString(StringRef(s)); };
  EXPECT_EQ(DisplayTextOf(f, U("1")).ConvertToUtf8(), "One");
  EXPECT_EQ(DisplayTextOf(f, U("Two")).ConvertToUtf8(), "Two");
  // A value that matches no option comes back unchanged.
  EXPECT_EQ(DisplayTextOf(f, U("9")).ConvertToUtf8(), "9");
  EXPECT_EQ(ExportValueOf(f, U("One")).ConvertToUtf8(), "1");
  // A plain string option has no separate export value, so the answer is empty, not "Two"; a
  // caller has to handle that case.
  EXPECT_EQ(ExportValueOf(f, U("Two")).ConvertToUtf8(), "");
  SDF::Str one(StringRef("One")), num(StringRef("1")), two(StringRef("Two"));
  SDF::Obj* opt = f.GetOpt();
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(OptionIndexOf(&one, opt), 0);
  // The index is looked up by display text: "One" is option 0, while its export value "1" is not
  // found.
  EXPECT_EQ(OptionIndexOf(&num, opt), -1);
  EXPECT_EQ(OptionIndexOf(&two, opt), 1);
  EXPECT_EQ(DisplayTextOfValue(&num, opt).ConvertToUtf8(), "One");
  SDF::Number n(1);
  // The number 1 does not match the string (1); a value that is no string gives empty text.
  EXPECT_EQ(DisplayTextOfValue(&n, opt).ConvertToUtf8(), "");
}

// A damaged Opt does not throw. The caller gets null, as if there were no options, and a single
// report is left behind.
TEST(FormField, OptThatIsNoArrayIsReported) {
  testing_support::SoftReports reports;
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (a) /FT /Ch /Opt (x) >>"}});
  EXPECT_EQ(Field(ObjOf(doc, 10)).GetOpt(), nullptr);
  EXPECT_EQ(reports.Count("Optional Opt object is not an array"), 1u);
}

TEST(FormField, TriggerActions) {
  PDFDoc doc = FormDoc("[10 0 R]", {{5, "<< /S /JavaScript /JS (k) >>"},
                                    {6, "<< /S /JavaScript /JS (a) >>"},
                                    {7, "<< /S /JavaScript /JS (c) >>"},
                                    {10, "<< /T (a) /FT /Tx /AA << /K 5 0 R >> /Kids [11 0 R] >>"},
                                    {11, "<< /Subtype /Widget /Parent 10 0 R /A 6 0 R >>"},
                                    {12, "<< /Type /Page /AA << /C 7 0 R >> >>"},
                                    {13, "<< /AA [5 0 R] >>"}});
  struct Case {
    int obj;
    Int32 trigger;
    int expected;  // object number, 0 none
  };
  // Trigger 0 reads the A entry, and the others look up a key in AA: 13 is K, and both 12 and 16
  // lead to C. Numbers outside the key list, such as 22 and -1, give null, and so does object 13,
  // whose AA is an array instead of a dictionary.
  const Case cases[] = {{10, 13, 5}, {10, 14, 0}, {10, 0, 0},  {11, 0, 6},  {12, 12, 7},
                        {12, 16, 7}, {12, 22, 0}, {12, -1, 0}, {13, 13, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.obj) + " trigger " + std::to_string(c.trigger));
    SDF::Obj* a = GetTriggerAction(ObjOf(doc, c.obj), c.trigger);
    if (c.expected == 0) {
      EXPECT_EQ(a, nullptr);
    } else {
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->GetObjNum(), static_cast<UInt32>(c.expected));
    }
  }
  // The field handle asks up the Parent chain.
  SDF::Obj* k = Field(ObjOf(doc, 11)).GetTriggerAction(13);
  // Object 11 has no AA of its own, so action 5 can only come from its parent 10.
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->GetObjNum(), 5u);
  EXPECT_STREQ(TriggerKeyName(5), "Fo");
  // Past the last key the name is an empty string, not null, so the result can be used as a C
  // string without a check.
  EXPECT_STREQ(TriggerKeyName(22), "");
}

TEST(FormField, AppearanceCharacteristics) {
  PDFDoc doc = FormDoc("[10 0 R]", {{10, "<< /T (a) /FT /Btn /Subtype /Widget /MK << /BG [0.5] /CA (8) >> >>"},
                                    {11, "<< /Subtype /Widget /MK 3 >>"},
                                    {12, "<< /Subtype /Link >>"},
                                    {13, "<< /T (t) /FT /Tx /Subtype /Widget >>"}});
  SDF::Obj* w = ObjOf(doc, 10);
  // BG has the single component 0.5; the components the array lacks read as 0.
  const ColorPt bg = GetMKColor(w, "BG");
  EXPECT_EQ(bg.Get(0), 0.5);
  EXPECT_EQ(bg.Get(1), 0);
  // Returns how many components the colour has, 1 for this BG and 0 for the missing BC. GetMKColor
  // alone cannot tell a missing colour from black, as its first component is 0 in both cases.
  EXPECT_EQ(GetMKNumber(w, "BG"), 1);
  EXPECT_EQ(GetMKNumber(w, "BC"), 0);
  EXPECT_EQ(GetMKColor(w, "BC").Get(0), 0);
  EXPECT_EQ(GetMKCaption(w).ConvertToUtf8(), "8");
  SDF::Obj* odd = ObjOf(doc, 11);
  // With false the MK entry comes back as it is, here the number 3; with true the caller gets a
  // dictionary. The plain read comes first so that it sees the untouched entry.
  EXPECT_TRUE(GetMKDict(odd, false)->IsNumber());
  EXPECT_TRUE(GetMKDict(odd, true)->IsDict());
  // Both conditions are needed: object 12 is no widget, and object 13 is a widget of a text field.
  EXPECT_TRUE(IsButtonWidget(w));
  EXPECT_FALSE(IsButtonWidget(ObjOf(doc, 12)));
  EXPECT_FALSE(IsButtonWidget(ObjOf(doc, 13)));
  EXPECT_THROW(GetMKDict(nullptr, false), Common::Exception);
}

TEST(FormField, WidgetRenderInfo) {
  struct Case {
    const char* widget;
    UInt64 info;
  };
  // The low part tells the kind, 1 for a fillable field and 2 for an unsigned signature, and the
  // flags start at bit 32: Ff 2 sets bit 32, the combo flag 131072 sets bit 40. A read-only field,
  // a signature whose V has Contents and an annotation that is no widget all give 0.
  const Case cases[] = {
      {"<< /Subtype /Widget /T (a) /FT /Tx >>", 1},
      {"<< /Subtype /Widget /T (a) /FT /Tx /Ff 1 >>", 0},
      {"<< /Subtype /Widget /T (a) /FT /Tx /Ff 2 >>", 1 | (UInt64(1) << 32)},
      {"<< /Subtype /Widget /T (a) /FT /Ch /Ff 131072 >>", 1 | (UInt64(1) << 40)},
      {"<< /Subtype /Widget /T (a) /FT /Sig >>", 2},
      {"<< /Subtype /Widget /T (a) /FT /Sig /V << /Contents <00> >> >>", 0},
      {"<< /Subtype /Link >>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget);
    PDFDoc doc = FormDoc("[10 0 R]", {{10, c.widget}});
    EXPECT_EQ(GetWidgetRenderInfo(ObjOf(doc, 10)), c.info);
  }
}

// Three sources in order: the field's own DA, then the DA given for the whole form, then a
// built-in string.
TEST(FormField, DefaultAppearance) {
  PDFDoc doc = FormDoc("[10 0 R 11 0 R]",
                       {{10, "<< /T (a) /FT /Tx /DA (/Cour 9 Tf 1 0 0 rg) >>"}, {11, "<< /T (b) /FT /Tx >>"}},
                       "/DA (/Helv 10 Tf 0 g)");
  EXPECT_EQ(GetWidgetDefaultAppearance(ObjOf(doc, 10)), "/Cour 9 Tf 1 0 0 rg");
  EXPECT_EQ(GetWidgetDefaultAppearance(ObjOf(doc, 11)), "/Helv 10 Tf 0 g");
  PDFDoc bare = FormDoc("[10 0 R]", {{10, "<< /T (a) /FT /Tx >>"}});
  // The trailing space belongs to the built-in default. Font size 0 asks for a size fitted to the
  // field.
  EXPECT_EQ(GetWidgetDefaultAppearance(ObjOf(bare, 10)), "/Helv 0 Tf 0 g ");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
