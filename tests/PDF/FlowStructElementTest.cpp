/*
 * Checks how CreateFlowStructElement turns a FlowStructNode into an indirect structure element
 * with its type, alternate text, attributes, identifier and place under the parent. Each test
 * builds its own TaggedDoc, hands the writer and the root to the call and reads the resulting
 * dictionary back key by key. The root gathers kids and the writer keeps the link table from one
 * call to the next, so results inside a test depend on the order of its calls.
 */
#include "PDF/Struct/FlowStructElement.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/RefCountedObject.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Struct {
namespace {

using SDF::Name;
using SDF::Obj;

// A missing entry reads as "(none)", which keeps an absent string apart from an empty one. The
// size is passed along, so zero bytes inside a string survive.
std::string Bytes(Obj* s) {
  return s ? std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size()) : std::string("(none)");
}

// A tagged document: a catalog with a structure tree root, the root being
// the parent of every new element.
struct TaggedDoc {
  RefCountedPtr<SDF::SDFDoc> doc{new SDF::SDFDoc()};
  Obj* root = nullptr;
  FlowStructWriter writer;
  TaggedDoc() {
    Obj* catalog = doc->CreateIndirectDict();
    root = doc->CreateIndirectDict();
    catalog->Put(Name("StructTreeRoot"), root);
    doc->GetTrailer()->Put(Name("Root"), catalog);
    writer.doc = doc.Get();
  }
};

TEST(FlowStructElement, TypeAlternateTextAndPlaceUnderTheParent) {
  // Figure keeps an Alt even when it is empty. P drops the three characters of "abc" but keeps the
  // four of "abcd", and H1 gets none even for a long text.
  struct Case {
    const char* tag;
    const char* alt;
    const char* want_alt;
  } cases[] = {
      {"Figure", "a cat", "a cat"}, {"Figure", "", ""}, {"P", "abc", "(none)"},
      {"P", "abcd", "abcd"},        {"H1", "heading text", "(none)"},
  };
  TaggedDoc d;
  UInt32 n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " / " + c.alt);
    Obj* e = CreateFlowStructElement(d.writer, {c.tag, c.alt, ""}, d.root);
    ASSERT_TRUE(e->IsIndirect());
    EXPECT_STREQ(e->FindObj(Name("S"))->GetName(), c.tag);
    EXPECT_EQ(Bytes(e->FindObj(Name("Alt"))), c.want_alt);
    EXPECT_EQ(e->FindObj(Name("P")), d.root);
    // Appended as the last kid.
    Obj* kids = d.root->FindObj(Name("K"));
    ASSERT_NE(kids, nullptr);
    ++n;
    // A single kid may be stored directly instead of in an array, so both shapes pass. In an array
    // the newest kid sits at n - 1, index 1 after the second case.
    if (kids->IsArray()) {
      EXPECT_EQ(kids->Size(), n);
      EXPECT_EQ(kids->GetAt(n - 1), e);
    } else {
      EXPECT_EQ(kids, e);
    }
  }
}

TEST(FlowStructElement, TableCellSpansAndUserProperties) {
  TaggedDoc d;
  FlowStructNode spans{"TD", "", ""};
  spans.col_span = 3;
  spans.row_span = 2;
  Obj* a = CreateFlowStructElement(d.writer, spans, d.root)->FindObj(Name("A"));
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->FindObj(Name("O"))->GetName(), "Table");
  EXPECT_EQ(a->FindObj(Name("RowSpan"))->GetNumber(), 2);
  EXPECT_EQ(a->FindObj(Name("ColSpan"))->GetNumber(), 3);
  // O, RowSpan and ColSpan make up the three entries, so nothing else was written.
  EXPECT_EQ(a->Size(), 3u);
  // No spans, no attributes; one span alone is written alone.
  EXPECT_EQ(CreateFlowStructElement(d.writer, {"TH", "", ""}, d.root)->FindObj(Name("A")), nullptr);
  FlowStructNode rows_only{"TH", "", ""};
  rows_only.row_span = 4;
  Obj* th = CreateFlowStructElement(d.writer, rows_only, d.root)->FindObj(Name("A"));
  ASSERT_NE(th, nullptr);
  EXPECT_EQ(th->FindObj(Name("RowSpan"))->GetNumber(), 4);
  EXPECT_EQ(th->FindObj(Name("ColSpan")), nullptr);

  // On NonStruct the second and third strings of the node come back as the properties id and
  // alias, in that order.
  Obj* ns = CreateFlowStructElement(d.writer, {"NonStruct", "n-7", "sidebar"}, d.root);
  Obj* up = ns->FindObj(Name("A"));
  ASSERT_NE(up, nullptr);
  EXPECT_STREQ(up->FindObj(Name("O"))->GetName(), "UserProperties");
  Obj* props = up->FindObj(Name("P"));
  ASSERT_EQ(props->Size(), 2u);
  EXPECT_EQ(Bytes(props->GetAt(0)->FindObj(Name("N"))), "id");
  EXPECT_EQ(Bytes(props->GetAt(0)->FindObj(Name("V"))), "n-7");
  EXPECT_EQ(Bytes(props->GetAt(1)->FindObj(Name("N"))), "alias");
  EXPECT_EQ(Bytes(props->GetAt(1)->FindObj(Name("V"))), "sidebar");
}

TEST(FlowStructElement, LinksRecordTheirElementAndTakeAFreeIdentifier) {
  TaggedDoc d;
  FlowStructNode first{"Link", "1", ""}, second{"Link", "1", ""}, other{"Link", "2", ""};
  // Entries are matched by the address of their node: first and second hold equal values, yet each
  // call must fill its own entry and leave the other as it was.
  d.writer.links = {{&first, nullptr}, {&other, nullptr}, {&second, nullptr}};
  Obj* a = CreateFlowStructElement(d.writer, first, d.root);
  Obj* b = CreateFlowStructElement(d.writer, second, d.root);
  EXPECT_EQ(d.writer.links[0].element, a);
  EXPECT_EQ(d.writer.links[1].element, nullptr);  // its node has no element yet
  EXPECT_EQ(d.writer.links[2].element, b);
  // The identifier is the tag followed by the node's second string, here "Link" and "1".
  EXPECT_EQ(Bytes(a->FindObj(Name("ID"))), "Link1");
  // The identifier is taken: the second element stays without one.
  EXPECT_EQ(b->FindObj(Name("ID")), nullptr);
  EXPECT_NE(d.root->FindObj(Name("IDTree")), nullptr);
}

}  // namespace
}  // namespace Struct
}  // namespace PDF
}  // namespace zel
