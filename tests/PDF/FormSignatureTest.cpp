/*
 * Builds one small form and checks how a signature field is reached from its widget, when it
 * counts as signed, and which leaves the signature iterator visits. The form mixes a text field
 * with signature fields whose value is complete, lacks Contents, or sits on a parent.
 */
#include "PDF/DigitalSignatureField.h"

#include <gtest/gtest.h>

#include "FormTestDocs.h"

namespace zel {
namespace PDF {
namespace {

using test::FormDoc;
using test::ObjOf;

TEST(SignatureField, Recognition) {
  PDFDoc doc = FormDoc("[10 0 R 20 0 R 30 0 R 40 0 R]",
                       {{10, "<< /T (t) /FT /Tx >>"},
                        {20, "<< /T (s) /FT /Sig /V << /Type /Sig /Contents <00> >> /Kids [21 0 R] >>"},
                        {21, "<< /Subtype /Widget /Parent 20 0 R >>"},
                        {30, "<< /T (p) /FT /Sig /V 31 0 R >>"},
                        {31, "<< /Type /Sig >>"},
                        {40, "<< /T (i) /FT /Sig /V << /Contents <00> >> /Kids [41 0 R] >>"},
                        {41, "<< /T (kid) /Parent 40 0 R >>"}});
  // Object 21 has no T, so it is a bare widget and the constructor climbs to its field, object 20.
  DigitalSignatureField from_widget{Field(ObjOf(doc, 21))};
  EXPECT_EQ(from_widget.GetSDFObj()->GetObjNum(), 20u);
  EXPECT_TRUE(from_widget.HasCryptographicSignature());
  // The value of object 30 is a dictionary without Contents, which does not count as signed.
  EXPECT_FALSE(DigitalSignatureField(Field(ObjOf(doc, 30))).HasCryptographicSignature());
  // A value inherited from the parent does not sign the kid.
  EXPECT_FALSE(DigitalSignatureField(Field(ObjOf(doc, 41))).HasCryptographicSignature());
  EXPECT_THROW(DigitalSignatureField(Field(ObjOf(doc, 10))), Common::Exception);
  // The walk starts at the first signature leaf, after the text field.
  DigitalSignatureFieldIterator it(FieldIterator::Begin(doc));
  std::vector<UInt32> seen;
  for (; !it.AtEnd(); it.Next()) seen.push_back(it.Current().GetSDFObj()->GetObjNum());
  // Object 40 is absent because its kid 41 has a name and is therefore the leaf; 41 inherits FT
  // from 40.
  EXPECT_EQ(seen, (std::vector<UInt32>{20, 30, 41}));
  PDFDoc none = FormDoc("[10 0 R]", {{10, "<< /T (t) /FT /Tx >>"}});
  EXPECT_TRUE(DigitalSignatureFieldIterator(FieldIterator::Begin(none)).AtEnd());
}

}  // namespace
}  // namespace PDF
}  // namespace zel
