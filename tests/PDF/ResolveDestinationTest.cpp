// Destinations named by strings (the Names tree) and by names (the
// catalog's Dests dictionary, else the tree), and explicit ones as given.
#include "PDF/Destination.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace PDF {
namespace {

std::unique_ptr<SDF::SDFDoc> Open(const std::string& catalog_extra) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(3, "[2 0 R /Fit]");  // tree value
  b.Object(4, "[2 0 R /FitH 7]");  // Dests value
  b.Object(5, "<< /Names [(Chap) 3 0 R (Num) 12 (Dict) << /D [2 0 R /Fit] >>] >>");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  return std::make_unique<SDF::SDFDoc>(bytes.data(), bytes.size());
}

TEST(ResolveNamedDestination, ByKindOfObject) {
  struct Case {
    const char* what;
    std::string catalog;
    std::string dest;  // parsed as an object of its own (object 9)
    int expect;        // object number of the answer, 0 null, -1 the object itself, -2 a dictionary
  } cases[] = {
      {"explicit array", "", "[2 0 R /XYZ 0 0 0]", -1},
      {"string in the tree", "/Names << /Dests 5 0 R >>", "(Chap)", 3},
      {"string missing", "/Names << /Dests 5 0 R >>", "(None)", 0},
      {"string to a number", "/Names << /Dests 5 0 R >>", "(Num)", 0},
      {"string to a dictionary", "/Names << /Dests 5 0 R >>", "(Dict)", -2},
      {"name in Dests", "/Dests << /Chap 4 0 R >> /Names << /Dests 5 0 R >>", "/Chap", 4},
      // A Dests dictionary without the name leaves the name to the tree.
      {"name missing from Dests", "/Dests << /Other 4 0 R >> /Names << /Dests 5 0 R >>", "/Chap", 3},
      {"name in the tree without Dests", "/Names << /Dests 5 0 R >>", "/Chap", 3},
      {"no names at all", "", "(Chap)", 0},
      {"a number", "", "12", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SDF::SDFDoc> doc = Open(c.catalog);
    SDF::Obj* dest = nullptr;
    if (c.dest[0] == '(') {
      const std::string text = c.dest.substr(1, c.dest.size() - 2);
      dest = doc->CreateIndirectString(reinterpret_cast<const Byte*>(text.data()), static_cast<UInt32>(text.size()));
    } else if (c.dest[0] == '/') {
      dest = doc->CreateIndirectName(c.dest.c_str() + 1);
    } else if (c.dest[0] == '[') {
      dest = doc->CreateIndirectArray();
    } else {
      dest = doc->CreateIndirectArray();
      SDF::PushBackNumber(dest, std::stod(c.dest));
      dest = dest->GetAt(0);
    }
    SDF::Obj* target = dest->IsIndirect() ? dest->Resolve() : dest;
    SDF::Obj* got = ResolveNamedDestination(doc.get(), target);
    if (c.expect == -1) {
      EXPECT_EQ(got, target);
    } else if (c.expect == -2) {
      ASSERT_NE(got, nullptr);
      EXPECT_TRUE(got->IsDict());
    } else if (c.expect == 0) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->GetObjNum(), static_cast<UInt32>(c.expect));
    }
  }
  EXPECT_EQ(ResolveNamedDestination(nullptr, nullptr), nullptr);
}

// Keys are found through Kids and Limits of a deeper tree; a tree whose
// Kids lead back to an ancestor ends the search, and a damaged leaf finds
// nothing instead of failing the caller.
TEST(ResolveNamedDestination, NameTreeLookupThroughKidsAndDamage) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.Object(5, "<< /Kids [6 0 R 7 0 R] >>");
  b.Object(6, "<< /Limits [(A) (C)] /Names [(A) 1 (B) 2 (C) 3] >>");
  b.Object(7, "<< /Limits [(M) (Z)] /Kids [8 0 R 5 0 R] >>");
  b.Object(8, "<< /Limits [(M) (Z)] /Names [(M) 4 (Z) null] >>");
  b.Object(9, "<< /Names [(A) 1 (B)] >>");
  b.Object(10, "<< /Names [(A) 1 /B 2] >>");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  SDF::SDFDoc doc(bytes.data(), bytes.size());
  struct Case {
    UInt32 tree;
    const char* key;
    double value;  // -1: nothing
  } cases[] = {
      {5, "A", 1}, {5, "C", 3}, {5, "M", 4}, {5, "Z", -1}, {5, "D", -1}, {5, "", -1},
      {9, "A", -1}, {10, "A", 1}, {10, "C", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tree) + c.key);
    SDF::Obj* got = FindInNameTree(doc.GetObj(c.tree), c.key, static_cast<UInt32>(std::strlen(c.key)));
    if (c.value < 0) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->GetNumber(), c.value);
    }
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
