/*
 * Checks the helpers that write entries into dictionaries and arrays, up to form XObjects and XFDF
 * annotation settings. Most tests build a small object, apply the helpers and compare its
 * serialized text, so one string covers keys, nesting and number format at once. Where the text
 * can't show sharing or ownership, pointers are compared instead. Calls on an object of the wrong
 * kind are checked by the message they throw.
 */
#include <gtest/gtest.h>

#include "Common/Matrix2D.h"
#include "SDF/ObjPut.h"
#include "SDFTestUtil.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::ThrownMessage;
using zel::SDF::test::WriteToString;

TEST(ObjPut, PutFamilyStoresAndAnswersTheValue) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* d = doc->CreateIndirectDict();
  Obj* type = PutName(d, "Type", "XObject");
  EXPECT_EQ(d->FindObj(Name("Type")), type);
  PutNumber(d, "N", 2.5);
  PutBool(d, "B", false);
  PutString(d, "S", "ab");
  PutRect(d, "R", 0, 1, 2, 3);
  PutMatrix(d, "M", Common::Matrix2D(1, 0, 0, 1, 5, 6));
  // Keys are written in sorted order, not in the order they were put: Type went in first and comes
  // out last.
  EXPECT_EQ(WriteToString(*d->GetRefObj()),
            "<</B false/M[1 0 0 1 5 6]/N 2.5/R[0 1 2 3]/S(ab)/Type/XObject>>");

  // A reference is stored as itself, a direct value as a deep copy.
  Indirect* target = doc->CreateIndirectDict();
  EXPECT_EQ(Put(d, "Ref", target), target);
  Dict source;
  source.PutNew<Number>(Name("K"), 1);
  Obj* copy = Put(d, "Copy", &source);
  // Changing the source after the Put shows that the copy holds its own number: it still reads 1,
  // not 9.
  source.PutNew<Number>(Name("K"), 9);
  EXPECT_EQ(copy->FindObj(Name("K"))->GetNumber(), 1);

  // The shared null survives the dictionary it was put into.
  Obj* null_obj = PutNull(d, "Z");
  // The document's one null object is stored by pointer, so freeing a dictionary that holds it
  // must not delete it.
  EXPECT_EQ(null_obj, doc->GetImpl().GetSharedNull());
  doc->FreeObj(d);
  EXPECT_TRUE(doc->GetImpl().GetSharedNull()->IsNull());

  // A number can hold no entries; the message names the helper that was called.
  Number n(1);
  EXPECT_EQ(ThrownMessage([&] { PutDict(&n, "X"); }), "PutDict() can't be invoked on Obj of this type.");
  EXPECT_EQ(ThrownMessage([&] { PushBackNumber(&n, 1); }), "PushBackNumber() can't be invoked on Obj of this type.");
}

TEST(ObjPut, DomainAndRangeOfAFunction) {
  const struct {
    Int32 inputs, outputs;
    const char* written;
  } cases[] = {
      {1, 4, "<</Domain[0 1]/Range[0 1 0 1 0 1 0 1]>>"},
      {3, 4, "<</Domain[0 1 0 1 0 1]/Range[0 1 0 1 0 1 0 1]>>"},
      {2, 3, "<</Domain[0 1 0 1]/Range[0 1 0 1 0 1]>>"},
      {1, 1, "<</Domain[0 1]/Range[0 1 0 1 0 1]>>"},  // never fewer than three pairs
      {0, 7, "<</Domain[]/Range[0 1 0 1 0 1 0 1]>>"},  // never more than four
  };
  // Domain gets one pair per input with no lower limit, so 0 inputs write an empty array.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    RefCountedPtr<SDFDoc> doc(new SDFDoc());
    Indirect* f = doc->CreateIndirectDict();
    PutNumber(f, "Domain", 5);  // both arrays are new
    PutDomainAndRange(f, c.inputs, c.outputs);
    EXPECT_EQ(WriteToString(*f->GetRefObj()), c.written);
  }
}

TEST(ObjPut, ArraysLengthsAndStates) {
  Array a;
  PushBackNumber(&a, 1);
  PushBackName(&a, "N", 1);
  // The inserts turn [1 /N] into [0 1 /N], then into [0 [] 1 /N].
  InsertNumber(&a, 0, 0);
  InsertArray(&a, 1);
  EXPECT_EQ(WriteToString(a), "[0 [] 1 /N]");
  EXPECT_EQ(ResolveIfArray(&a), &a);
  EXPECT_EQ(ResolveIfArray(a.GetAt(0)), nullptr);

  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* stream = doc->AddObj(new FileStream(nullptr, std::vector<Byte>{'x'}));
  Indirect* len = doc->AddObj(new Number(5));
  stream->Put(Name("Length"), len);
  // The reference is replaced by a direct 7, while the number object it pointed to keeps its 5 for
  // any other user.
  SetLengthEntry(stream, 7);
  EXPECT_FALSE(stream->FindObj(Name("Length"))->IsIndirect());
  EXPECT_EQ(stream->FindObj(Name("Length"))->GetNumber(), 7);
  EXPECT_EQ(len->GetNumber(), 5);

  Dict ap;
  // No N entry, or one whose sole key is Off, gives null; otherwise the answer is the key that is
  // not Off.
  EXPECT_EQ(GetOnStateName(&ap), nullptr);
  Obj* normal = PutDict(&ap, "N");
  PutDict(normal, "Off");
  EXPECT_EQ(GetOnStateName(&ap), nullptr);
  PutDict(normal, "Yes");
  ASSERT_NE(GetOnStateName(&ap), nullptr);
  EXPECT_STREQ(GetOnStateName(&ap)->GetName(), "Yes");
}

TEST(ObjPut, FormXObjectForEachRotation) {
  struct Case {
    double rotate;
    const char* matrix;
    const char* bbox;
  };
  // At 90 the matrix maps (x, y) to (792 - y, x), so corner (612, 792) lands on (0, 612) and the
  // box becomes 792 by 612. 450 gives the same result as 90.
  const Case cases[] = {
      {0, "[1 0 0 1 0 0]", "[0 0 612 792]"},
      {90, "[0 1 -1 0 792 0]", "[0 0 792 612]"},
      {180, "[-1 0 0 -1 612 792]", "[0 0 612 792]"},
      {-90, "[0 -1 1 0 0 612]", "[0 0 792 612]"},
      {450, "[0 1 -1 0 792 0]", "[0 0 792 612]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    RefCountedPtr<SDFDoc> doc(new SDFDoc());
    Indirect* parent = doc->CreateIndirectDict();
    Indirect* page = doc->CreateIndirectDict();
    page->Put(Name("Parent"), parent);
    parent->Put(Name("Parent"), page);  // a cycle ends the inheritance walk
    // Rotate is set on the parent alone, so the page must inherit it.
    parent->PutNew<Number>(Name("Rotate"), c.rotate);
    Dict form;
    Obj* m = InitFormXObjectDict(&form, page, 612, 792);
    EXPECT_EQ(WriteToString(*m), c.matrix);
    EXPECT_EQ(WriteToString(*form.FindObj(Name("BBox"))), c.bbox);
    EXPECT_STREQ(form.FindObj(Name("Subtype"))->GetName(), "Form");
  }
}

TEST(ObjPut, XFDFSetters) {
  struct FlagCase {
    const char* text;
    UInt32 flags;
  };
  // Flags add up: 4 + 128 + 256 = 388. Whole words are matched, as "lockedcontents" gives 512
  // without the 128 of "locked".
  const FlagCase flag_cases[] = {
      {"print,locked,togglenoview", 388}, {"lockedcontents", 512}, {"togglenoview", 256},
      {"noview,hidden", 34},              {"invisible,readonly", 65}, {"", 0},
  };
  for (const FlagCase& c : flag_cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseXFDFFlags(c.text), c.flags);
  }
  Dict annot;
  SetXFDFAppearanceState(&annot, "_DEFAULT");
  EXPECT_FALSE(HasKey(&annot, "AS"));
  SetXFDFReplyType(&annot, "gROUP");
  SetXFDFJustification(&annot, "centered");
  SetXFDFPage(&annot, "3");
  SetXFDFBorderIntensity(&annot, "2");
  SetXFDFCaptionOffsetY(&annot, "4.5");
  // The tail is set before the head, yet LE lists the head first.
  SetXFDFTailLineEnding(&annot, "OpenArrow");
  SetXFDFHeadLineEnding(&annot, "Circle");
  EXPECT_EQ(WriteToString(annot), "<</BE<</I 2>>/CO[0 4.5]/LE[/Circle /OpenArrow]/Page 2/Q 1/RT/Group>>");
  Dict free_text;
  // With this Subtype, LE is a single name that the head setter writes and the tail setter leaves
  // alone.
  PutName(&free_text, "Subtype", "FreeText");
  SetXFDFHeadLineEnding(&free_text, "Square");
  SetXFDFTailLineEnding(&free_text, "Circle");
  EXPECT_EQ(WriteToString(free_text), "<</LE/Square/Subtype/FreeText>>");
  // An existing CO is used rather than replaced, so a number there makes the setter throw.
  PutNumber(&annot, "CO", 1);
  EXPECT_EQ(ThrownMessage([&] { SetXFDFCaptionOffsetX(&annot, "1"); }), "GetAt() can't be invoked on Obj of this type.");
}
