/*
 * Builds trees by calls on the nodes instead of parsing, and checks what the framework keeps up to
 * date on the way: child ranges, parents, levels, namespace records and the depth limit. Nodes are
 * added below the document node of a Root, and the content model decides which ones are accepted.
 * Several tests end by writing the tree, which shows the combined effect of the calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "TestSchema.h"

namespace zel {
namespace XML {
namespace test_schema {
namespace {

std::vector<const ParserBranchBase*> ChildrenOf(const ParserBranchBase& e) {
  std::vector<const ParserBranchBase*> v;
  for (Int32 i = 0; i < e.GetChildCount(); ++i) v.push_back(e.GetChild(i));
  return v;
}

TEST(ParserTreeTest, AppendChildFollowsTheContentModel) {
  Root root;
  ParserBranchBase& document = root.GetDocumentNode();
  // A refused append returns null and leaves the child count as it was. kTypeAny accepts the type
  // that the model lists for the element, so only the element has to match.
  EXPECT_EQ(document.AppendChild(kItem, kTypeAny), nullptr);  // not listed at the top
  EXPECT_EQ(document.GetChildCount(), 0);
  EXPECT_EQ(Write(root), "");  // nothing at all without a top element

  ParserBranchBase* doc = document.AppendChild(kDoc, kTypeAny);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetLevel(), 1);
  EXPECT_EQ(doc->GetFirstChild(), 0);
  EXPECT_EQ(doc->GetTypeID(), kDocType);
  EXPECT_EQ(doc->GetNamespaceID(), kTestNs);
  EXPECT_EQ(root.GetTopElement(), doc);
  // Reached through a model group.
  ParserBranchBase* box = doc->AppendChild(kBox, kBoxType);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(doc->AppendChild(kItem, kNoteType), nullptr);  // wrong type for the element
  EXPECT_EQ(doc->GetChildCount(), 1);
}

TEST(ParserTreeTest, InsertingIntoAnEarlierElementKeepsEveryRange) {
  Root root;
  ParserBranchBase* doc = root.GetDocumentNode().AppendChild(kDoc, kTypeAny);
  ParserBranchBase* a = doc->AppendChild(kPara, kTypeAny);
  ParserBranchBase* b = doc->AppendChild(kPara, kTypeAny);
  ParserBranchBase* c = doc->AppendChild(kPara, kTypeAny);
  // Text goes to b and c first, so that a later gets its first child in front of children that
  // already exist.
  b->SetText("b1");
  c->SetText("c1");
  ASSERT_EQ(b->GetChildCount(), 1);
  // a had no children yet; its empty range must stay in front of b's.
  a->SetText("a1");
  b->SetText("b2");  // joins the last text node of b
  ParserBranchBase* box = doc->AppendChild(kBox, kTypeAny);
  ParserBranchBase* note = box->AppendChild(kNote, kTypeAny);
  note->SetText("n");
  a->OnCharacterData("+");  // still joins a's own text node

  // Any child that is not text shows up as a question mark, so an element that strays into a
  // neighbour's range makes the comparison fail.
  auto text_of = [](const ParserBranchBase* e) {
    std::string s;
    for (const ParserBranchBase* c : ChildrenOf(*e))
      s += c->GetTypeID() == kTypeInnerText ? static_cast<const InnerText*>(c)->GetText().ToStdString() : "?";
    return s;
  };
  EXPECT_EQ(text_of(a), "a1+");
  EXPECT_EQ(text_of(b), "b1b2");
  EXPECT_EQ(text_of(c), "c1");
  // The text n belongs to note, so the range of box must hold note alone.
  EXPECT_EQ(ChildrenOf(*box), (std::vector<const ParserBranchBase*>{note}));
  EXPECT_EQ(root.FindParent(*note), box);
  EXPECT_EQ(root.FindParent(*a->GetChild(0)), a);
  EXPECT_EQ(Write(root),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<t:doc xmlns:t=\"urn:test\"><t:para>a1+</t:para><t:para>b1b2</t:para><t:para>c1</t:para>"
            "<t:box><t:note>n</t:note></t:box></t:doc>");
}

TEST(ParserTreeTest, SetTextMarksSignificantWhiteSpace) {
  struct Case {
    const char* text;
    bool preserve;
  };
  // A space at either end or a tab anywhere counts as significant; a single inner space, as in "a
  // b", does not.
  const Case cases[] = {{"  x", true}, {"x ", true}, {"a\tb", true}, {"x", false}, {"a b", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Root root;
    ParserBranchBase* doc = root.GetDocumentNode().AppendChild(kDoc, kTypeAny);
    Note* note = static_cast<Note*>(doc->AppendChild(kNote, kTypeAny));
    note->SetText(c.text);
    EXPECT_EQ(note->m_value.View(), StringRef(c.text));
    EXPECT_EQ(note->space.IsSet(), c.preserve);
    if (c.preserve) {
      EXPECT_EQ(note->space.View(), StringRef("preserve"));
    }
  }
}

TEST(ParserTreeTest, DynamicNamespacesGetUniquePrefixes) {
  Root root;
  root.StartNamespace("urn:a", "p");
  root.StartNamespace("urn:b", "p");
  root.StartNamespace("urn:c", "");
  root.StartNamespace("urn:d", "");
  root.StartNamespace("urn:e", "t");    // the schema's own prefix
  root.StartNamespace("urn:a", "q");    // known already
  root.StartNamespace("urn:test", "z");  // the schema's namespace
  // The schema has five records, 0 to 4, and five new ones follow as 5 to 9. The last two calls
  // add nothing, because a known URI keeps its record whatever prefix comes with it.
  ASSERT_EQ(root.NamespaceCount(), 10u);
  // A prefix already in use gets underscores until it is unique: the second p becomes p_. An empty
  // prefix starts from u_, so the next one becomes u__.
  const char* prefixes[] = {"p", "p_", "u_", "u__", "t_"};
  for (UInt32 i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const NamespaceRecord* r = root.NamespaceRecordOf(5 + i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->prefix, StringRef(prefixes[i]));
    EXPECT_EQ(r->ignorable, 1);
    EXPECT_EQ(root.PrefixNamespaceID(prefixes[i]), 5 + i);
  }
  EXPECT_EQ(root.FullNamespaceID("urn:b"), 6u);
  EXPECT_EQ(root.FullNamespaceID("urn:test"), kTestNs);
  EXPECT_EQ(root.FullNamespaceID("urn:none"), 0u);
  // The static lookup knows only the schema's own URIs, so urn:b is foreign here although the root
  // has given it number 6.
  EXPECT_EQ(root.StaticNamespaceID("urn:b"), kNamespaceForeign);
  EXPECT_EQ(root.StaticNamespaceID(""), kNamespaceNone);
  EXPECT_EQ(root.PrefixNamespaceID("mc"), kNamespaceMarkupCompatibility);
  EXPECT_EQ(root.NamespaceRecordOf(10), nullptr);
}

TEST(ParserTreeTest, CopyAttributesCarriesRequiredNamespaces) {
  Root source;
  Read(source,
       "<t:doc xmlns:t=\"urn:test\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
       "xmlns:w=\"urn:w\" id=\"5\" t:qual=\"q\" mc:Requires=\"w t\"/>");
  Root dest;
  ParserBranchBase* copy = dest.GetDocumentNode().AppendChild(kDoc, kTypeAny);
  // The value of mc:Requires names prefixes, so it means something in dest only if w is declared
  // there too. The copy therefore brings the record for urn:w along, which takes 5, the first
  // number after the schema's records.
  copy->CopyAttributes(*source.GetTopElement());
  EXPECT_EQ(dest.FullNamespaceID("urn:w"), 5u);
  EXPECT_EQ(dest.NamespaceRecordOf(5)->prefix, StringRef("w"));
  EXPECT_EQ(Dump(*copy), Dump(*source.GetTopElement()));
  EXPECT_EQ(Write(dest),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<t:doc id=\"5\" t:qual=\"q\" mc:Requires=\"w t\" xmlns:mc=\""
            "http://schemas.openxmlformats.org/markup-compatibility/2006\" xmlns:t=\"urn:test\" "
            "xmlns:w=\"urn:w\" mc:Ignorable=\"w\"/>");
}

TEST(ParserTreeTest, BuiltTreesAreBoundedInDepth) {
  Root root;
  ParserBranchBase* e = root.GetDocumentNode().AppendChild(kDoc, kTypeAny);
  ParserBranchBase* para = e->AppendChild(kPara, kTypeAny);
  ASSERT_NE(para, nullptr);
  // Unknown elements nest without a content model; building them from code
  // stops at the same depth as reading.
  ParserBranchBase* cur = para;
  try {
    for (int i = 0; i < 1000; ++i) {
      // Without AppendChild the steps are made by hand: cur becomes current, the child is created
      // at the index given by the present count, and only then is the count raised to take it in.
      root.MakeCurrent(*cur);
      ParserBranchBase* next = root.CreateChild(*cur, kTypeUnknown, cur->GetChildCount(), "u", "");
      root.RaiseChildCount(*cur);
      cur = next;
    }
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "XML nesting deeper than 256 elements");
  }
  // The call that throws never reaches the assignment, so cur is still the last element created.
  // Its level equals kMaxLevel, so the limit itself is still allowed.
  EXPECT_EQ(cur->GetLevel(), ParserRootBase::kMaxLevel);
}

}  // namespace
}  // namespace test_schema
}  // namespace XML
}  // namespace zel
