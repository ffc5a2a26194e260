// The conversions of XFDF attribute texts into PDF values, each over a
// table of texts.
#include "FDF/XFDFAttributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SDF/Objects.h"
#include "SDF/ObjPut.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace FDF {
namespace {

// Gives -1 both for a missing entry and for one that is no number, so a case must not use -1 as an
// expected value.
double NumberAt(SDF::Obj* dict, const char* key) {
  SDF::Obj* v = dict->FindObj(key);
  return v && v->IsNumber() ? v->GetNumber() : -1;
}

// The texts of an array's strings.
std::vector<std::string> Texts(SDF::Obj* array) {
  std::vector<std::string> out;
  // A null array gives an empty list, so a missing entry shows up as a failed comparison and not
  // as a crash.
  for (UInt32 i = 0; array && i < array->Size(); ++i) out.push_back(array->GetAt(i)->GetAsPDFText());
  return out;
}

// Empty pieces are kept at the start and in the middle, but a separator at the very end opens no
// further piece: "a,b," gives two pieces and "," gives a single empty one.
TEST(XFDFAttributes, SplitText) {
  const struct {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a,b,", {"a", "b"}},
      {",a", {"", "a"}},
      {",", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitText(c.text, ','), c.pieces) << c.text;
}

TEST(XFDFAttributes, FieldAndAnnotationFlags) {
  const struct {
    const char* text;
    UInt32 before, after;
  } fields[] = {
      {"", 7, 7},
      {"Required Comb", 0, (1u << 1) | (1u << 24)},
      {"ReadOnly  NoExport", 0, 1 | 4},
      {"RichText RadiosInUnison CommitOnSelChange", 0, (1u << 25) | (1u << 26)},
      {"Hidden readonly", 16, 16},  // names of other kinds, or in another case
  };
  // The named bits are added to the flags already there and unknown names are passed over, so an
  // empty text leaves 7 at 7 and "Hidden readonly" leaves 16 at 16.
  for (const auto& c : fields) EXPECT_EQ(ParseFieldFlags(c.text, c.before), c.after) << c.text;

  // Annotation flags start from the print bit, 4, which NoPrint takes away: "Hidden NoPrint" is 4
  // plus 2 less 4, so 2.
  const struct {
    const char* text;
    double f;
  } annots[] = {
      {"", 4},
      {"Hidden NoPrint", 2},
      {"ReadOnly", 4},
      {"Invisible NoZoom NoRotate NoView", 4 | 1 | 8 | 16 | 32},
      {"Locked ToggleNoView LockedContents", 4 | 128 | 256 | 512},
  };
  SDF::SDFDoc doc;
  for (const auto& c : annots) {
    // A new dictionary for each case, so no flags carry over from the one before.
    SDF::Obj* annot = doc.CreateIndirectDict();
    SetAnnotFlags(annot, c.text);
    EXPECT_EQ(NumberAt(annot, "F"), c.f) << c.text;
  }
}

// The font name and size are the two words before the first Tf. In "/F1 0 Tf /F2 8 Tf" that gives
// F1 with size 0, and the second Tf is not looked at.
TEST(XFDFAttributes, FontOfADefaultAppearance) {
  const struct {
    const char* da;
    std::string font;
    double size;  // -1: left as it was
  } cases[] = {
      {"/Helv 12 Tf 0 g", "Helv", 12},
      {"0 g /TiRo 9.5 Tf", "TiRo", 9.5},
      {"0 g", "", -1},
      {"Tf /Helv 12", "", -1},  // a first word Tf does not count
      {"/F1 0 Tf /F2 8 Tf", "F1", 0},
  };
  SDF::SDFDoc doc;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.da);
    SDF::Obj* holder = doc.CreateIndirectDict();
    SDF::PutString(holder, "DA", c.da);
    // The size is written only when a font is found; starting from -1 makes an untouched value
    // visible.
    double size = -1;
    EXPECT_EQ(GetDAFont(holder->FindObj("DA"), size), c.font);
    EXPECT_EQ(size, c.size);
  }
  double size = -1;
  SDF::Obj* holder = doc.CreateIndirectDict();
  // A DA that is a name instead of a string, like a null object, gives no font and leaves the size
  // alone.
  SDF::PutName(holder, "DA", "Helv");
  EXPECT_EQ(GetDAFont(holder->FindObj("DA"), size), "");
  EXPECT_EQ(GetDAFont(nullptr, size), "");
  EXPECT_EQ(size, -1);
}

TEST(XFDFAttributes, LockAndActionEntries) {
  SDF::SDFDoc doc;
  SDF::Obj* field = doc.CreateIndirectDict();
  // Attributes are passed as the XML parser hands them over: names and values in turn, ended by a
  // null pointer.
  const char* lock[] = {"type", "SigFieldLock", "action", "Include", "fields", "a,b,,c", "permission", "2", nullptr};
  SetLock(field, lock);
  SDF::Obj* l = field->FindObj("Lock");
  ASSERT_TRUE(l && l->IsDict());
  EXPECT_STREQ(l->FindObj("Type")->GetName(), "SigFieldLock");
  EXPECT_STREQ(l->FindObj("Action")->GetName(), "Include");
  EXPECT_EQ(Texts(l->FindObj("Fields")), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(NumberAt(l, "P"), 2);
  // A second call keeps the dictionary and its array; a permission that is
  // no number is not stored.
  const char* more[] = {"fields", "d", "permission", "3x", nullptr};
  SetLock(field, more);
  EXPECT_EQ(field->FindObj("Lock"), l);
  // The second list is appended to the first, not put in its place.
  EXPECT_EQ(Texts(l->FindObj("Fields")), (std::vector<std::string>{"a", "b", "", "c", "d"}));
  EXPECT_EQ(NumberAt(l, "P"), 2);

  const struct {
    const char* type;
    const char* fields_key;
  } kinds[] = {{"Hide", "T"}, {"ResetForm", "Fields"}, {"SubmitForm", "Fields"}};
  // The same attributes go to each kind of action; only the key that takes the field list differs,
  // T for Hide and Fields for the other two.
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.type);
    SDF::Obj* action = doc.CreateIndirectDict();
    const char* attrs[] = {"Hide", "false", "Fields", "x,y", "URL", "http://example.org/f", "Flags", "5 more", nullptr};
    SetActionEntries(action, attrs, k.type);
    EXPECT_FALSE(action->FindObj("H")->GetBool());
    EXPECT_EQ(Texts(action->FindObj(k.fields_key)), (std::vector<std::string>{"x", "y"}));
    SDF::Obj* f = action->FindObj("F");
    // The URL is not stored as a plain string but as a file specification dictionary, with FS
    // naming the URL file system and F holding the address.
    ASSERT_TRUE(f && f->IsDict());
    EXPECT_EQ(f->FindObj("F")->GetAsPDFText(), "http://example.org/f");
    EXPECT_STREQ(f->FindObj("FS")->GetName(), "URL");
    // Here the leading number of "5 more" is taken, whereas the lock's permission "3x" above is
    // refused as a whole.
    EXPECT_EQ(NumberAt(action, "Flags"), 5);
  }
  SDF::Obj* action = doc.CreateIndirectDict();
  const char* shown[] = {"Hide", "true", nullptr};
  SetActionEntries(action, shown, "Hide");
  EXPECT_TRUE(action->FindObj("H")->GetBool());
  // An empty list on a reset action keeps "all fields": no /Fields.
  SDF::Obj* reset = doc.CreateIndirectDict();
  const char* none[] = {"Fields", "", nullptr};
  SetActionEntries(reset, none, "ResetForm");
  EXPECT_EQ(reset->FindObj("Fields"), nullptr);
}

// Leading blanks and a sign are accepted and reading ends at the first character that is no digit.
// Without digits, or with a number too large for 32 bits such as 12345678901, the variable keeps
// its old value and is not clamped.
TEST(XFDFAttributes, IntegerAttribute) {
  const struct {
    const char* text;
    Int32 result;  // from 77
  } cases[] = {
      {"12abc", 12}, {"  -3", -3}, {"abc", 77}, {"", 77}, {"12345678901", 77}, {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN}, {"+8", 8},
  };
  for (const auto& c : cases) {
    // Any start value that no case expects would do; 77 left in place means the text was refused.
    Int32 v = 77;
    ParseIntAttribute(v, c.text);
    EXPECT_EQ(v, c.result) << c.text;
  }
}

}  // namespace
}  // namespace FDF
}  // namespace zel
