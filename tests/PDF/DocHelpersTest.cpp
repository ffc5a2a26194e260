/*
 * Checks small document helpers on data built in memory. The filter tests drain a stream through
 * one shared read loop and compare the text, so an opened filter is judged by what it yields. The
 * object tests write numbered objects into a CatalogDoc, open it, and then compare object numbers,
 * indirectness and addresses to tell a reference, a copy and the original apart.
 */
#include "PDF/DocHelpers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/FlateDecode.h"
#include "PDF/Font/CMapWriters.h"
#include "SDF/Objects.h"
#include "SDF/ResourceHandle.h"
#include "SDF/Indirect.h"
#include "support/CatalogDoc.h"

namespace zel {
namespace PDF {
namespace {

// Collects reads of up to 512 bytes until one returns 0, so the 10000-byte text takes many turns
// and an empty stream gives an empty string.
std::string ReadAllOf(Filters::Filter& f) {
  Filters::FilterReader r(f);
  std::string out;
  char buf[512];
  for (std::size_t n; (n = r.Read(reinterpret_cast<Byte*>(buf), sizeof buf)) != 0;) out.append(buf, n);
  return out;
}

TEST(DocHelpers, FlateMemoryStream) {
  const std::string text(10000, 'q');
  // compressBound gives the worst case for the buffer; compress then lowers size to the bytes
  // really written, and that length, not z.size(), goes to the stream.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::vector<Byte> z(size);
  ASSERT_EQ(compress(z.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())),
            Z_OK);
  Filters::Filter::Ptr f = OpenFlateMemoryStream(z.data(), size);
  EXPECT_EQ(ReadAllOf(*f), text);
  Filters::Filter::Ptr empty = OpenFlateMemoryStream(nullptr, 0);
  EXPECT_EQ(ReadAllOf(*empty), "");
}

TEST(DocHelpers, IdentityCMapResource) {
  Filters::Filter::Ptr raw = OpenIdentityCMapResource();
  // The resource yields still-deflated bytes, so the decoder takes over the raw filter; raw is
  // null after the move.
  Filters::Filter::Ptr decoded = std::make_unique<Filters::FlateDecode>(std::move(raw));
  const std::string text = ReadAllOf(*decoded);
  EXPECT_EQ(text, Fnt::BuiltInIdentityCMapText());
  for (const char* part : {"/Registry (Vornial) def", "/Ordering (Identity) def", "/Supplement 0 def",
                           "/CMapName /Identity def", "/WMode 0 def", "<00> <FF>", "<00> <ff> 0"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // Every call gives a fresh reader over the same bytes.
  Filters::Filter::Ptr again = OpenIdentityCMapResource();
  // Read without the decoder, hence the compressed length, which is below that of the text.
  EXPECT_LT(ReadAllOf(*again).size(), text.size());
}

TEST(DocHelpers, DeleteIfDirectAndSharedObject) {
  SDF::DeleteIfDirect(nullptr);
  SDF::DeleteIfDirect(new SDF::Number(1));  // ASan reports a leak otherwise
  testing_support::CatalogDoc d;
  d.Object(10, "42");
  d.Open();
  // Object 10 is indirect and belongs to the document, so the call must leave it alone; fetching
  // it again still gives 42.
  SDF::DeleteIfDirect(d.Get(10));
  EXPECT_EQ(d.Get(10)->GetNumber(), 42);
  EXPECT_EQ(GetSharedObject(SDF::ResourceHandle()), nullptr);
  EXPECT_EQ(AlwaysTrue(3), 1);
  EXPECT_EQ(AlwaysTrue(std::string("x")), 1);
}

TEST(DocHelpers, CopyResourceDictOneLevel) {
  testing_support::CatalogDoc d;
  d.Object(10, "<< /Font 11 0 R /XObject << /Im0 13 0 R >> /ProcSet [/PDF] /Pattern 14 0 R >>");
  d.Object(11, "<< /F1 12 0 R /F2 << /Type /Font >> >>");
  d.Object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  d.Stream(13, "/Type /XObject /Subtype /Image /Width 1 /Height 1", "x");
  d.Stream(14, "/PatternType 1", "");
  d.Object(15, "<< >>");
  SDF::SDFDoc& doc = d.Open();

  SDF::Obj* copy = CopyResourceDictOneLevel(d.Get(10), doc);
  ASSERT_TRUE(copy->IsIndirect());
  EXPECT_NE(copy->GetObjNum(), 10u);
  // A sub-dictionary reached through a reference becomes a new direct one
  // whose entries still refer to the same objects.
  SDF::Obj* fonts = copy->FindObj("Font");
  ASSERT_TRUE(fonts && fonts->IsDict());
  EXPECT_FALSE(fonts->IsIndirect());
  ASSERT_TRUE(fonts->FindObj("F1")->IsIndirect());
  EXPECT_EQ(fonts->FindObj("F1")->GetObjNum(), 12u);
  EXPECT_FALSE(fonts->FindObj("F2")->IsIndirect());  // a direct value is copied
  // Compares addresses: the direct F2 is a second object, while F1 above is still a reference to
  // object 12.
  EXPECT_NE(fonts->FindObj("F2"), d.Get(11)->FindObj("F2"));
  SDF::Obj* xobjects = copy->FindObj("XObject");
  EXPECT_EQ(xobjects->FindObj("Im0")->GetObjNum(), 13u);
  // A stream stays a reference.
  ASSERT_TRUE(copy->FindObj("Pattern")->IsIndirect());
  EXPECT_EQ(copy->FindObj("Pattern")->GetObjNum(), 14u);
  EXPECT_TRUE(copy->FindObj("ProcSet")->IsArray());
  // The source is unchanged.
  EXPECT_TRUE(d.Get(10)->FindObj("Font")->IsIndirect());

  // An empty source still gives a new indirect dictionary, not null.
  SDF::Obj* empty = CopyResourceDictOneLevel(d.Get(15), doc);
  EXPECT_TRUE(empty->IsIndirect());
  EXPECT_EQ(empty->Size(), 0u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
