#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"
#include "Layout/FlowDocument/InheritableParagraphStyle.h"
#include "Layout/FlowDocument/InheritableTextStyle.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel::Layout {
namespace {

FrugalTextStyle& Text(FrugalStyleManager& m, const StyleHandle& h) { return m.TextStyleAt(h.index); }

TEST(StyleManagerTest, RootIsArialElevenWithEveryTextGroupSet) {
  FrugalStyleManager m;
  const iTextStyle& root = m.GetDefaultTextStyle();
  EXPECT_EQ(root.GetFontFace(), StringRef("Arial"));
  EXPECT_EQ(root.GetFontSize(), 11.0);
  for (UInt32 i = 0; i < 24; ++i) EXPECT_TRUE(root.IsPropertySet(i)) << i;
  const StyleHandle h = m.CreateTextStyle();
  EXPECT_EQ(h.manager, &m);
  EXPECT_EQ(h.index, 0);
  EXPECT_EQ(m.GetTextStyle(0)->GetFontFace(), StringRef("Arial"));
  EXPECT_EQ(m.GetStyleByReference(StringRef("Default")), &root);
}

TEST(StyleManagerTest, RunsStyledAlikeShareOneContent) {
  FrugalStyleManager m;
  const StyleHandle a = m.CreateTextStyle();
  Text(m, a).SetBold(true).SetFontSize(12);
  const StyleHandle b = m.CreateTextStyle();  // commits a
  Text(m, b).SetBold(true).SetFontSize(12);
  m.CreateTextStyle();  // commits b, which finds a's content
  EXPECT_EQ(Text(m, a).SharedContent(), Text(m, b).SharedContent());
  EXPECT_EQ(Text(m, a).GetHash(), Text(m, b).GetHash());
  // An edit through one handle leaves the other unchanged.
  Text(m, b).SetItalic(true);
  EXPECT_TRUE(Text(m, b).GetItalic());
  EXPECT_FALSE(Text(m, a).GetItalic());
  EXPECT_NE(Text(m, a).SharedContent(), Text(m, b).SharedContent());
  EXPECT_TRUE(Text(m, a).GetBold());
}

TEST(StyleManagerTest, WritesCopyOncePerSwitch) {
  FrugalStyleManager m;
  const StyleHandle a = m.CreateTextStyle();
  const StyleHandle b = m.CreateTextStyle();
  const UInt64 before = m.TextCopyCount();
  Text(m, a).SetBold(true).SetItalic(true).SetKerning(true);
  EXPECT_EQ(m.TextCopyCount(), before + 1);
  Text(m, b).SetBold(true);
  Text(m, a).SetBold(false);
  Text(m, b).SetBold(false);
  EXPECT_EQ(m.TextCopyCount(), before + 4);
}

TEST(StyleManagerTest, SetNameRenamesTheSharedStyleWithoutACopy) {
  FrugalStyleManager m;
  const StyleHandle a = m.CreateTextStyle();
  const StyleHandle b = m.CreateTextStyle();
  m.CreateTextStyle();
  ASSERT_EQ(Text(m, a).SharedContent(), Text(m, b).SharedContent());
  const UInt64 copies = m.TextCopyCount();
  Text(m, a).SetName(StringRef("Quote"));
  EXPECT_EQ(m.TextCopyCount(), copies);
  EXPECT_EQ(Text(m, a).SharedContent(), Text(m, b).SharedContent());
  EXPECT_EQ(Text(m, b).GetName(), StringRef("Quote"));
  // Filed under its new hash: a style made to match it later shares it.
  const StyleHandle c = m.CreateTextStyle();
  Text(m, c).SetName(StringRef("Quote"));
  m.CreateTextStyle();
  EXPECT_EQ(Text(m, c).SharedContent(), Text(m, a).SharedContent());
  // A setter still copies: only the handle written changes.
  Text(m, b).SetBold(true);
  EXPECT_FALSE(Text(m, a).GetBold());
  EXPECT_EQ(Text(m, b).GetName(), StringRef("Quote"));
}

TEST(StyleManagerTest, CopiesOfARenamedStyleTakeTheNewName) {
  FrugalStyleManager m;
  const StyleHandle a = m.CreateTextStyle();
  Text(m, a).SetBold(true);
  m.CreateTextStyle();
  const StyleHandle first = m.CreateTextStyleFrom(Text(m, a));
  EXPECT_TRUE(Text(m, first).GetName().empty());
  Text(m, a).SetName(StringRef("Strong"));
  const StyleHandle second = m.CreateTextStyleFrom(Text(m, a));
  EXPECT_EQ(Text(m, second).GetName(), StringRef("Strong"));
  EXPECT_TRUE(Text(m, second).GetBold());
}

TEST(StyleManagerTest, InheritableFaceShowsTheSharedStyle) {
  FrugalStyleManager m;
  const StyleHandle a = m.CreateTextStyle();
  const StyleHandle b = m.CreateTextStyle();
  m.CreateTextStyle();
  FrugalTextStyle& ha = Text(m, a);
  FrugalTextStyle& hb = Text(m, b);
  ASSERT_EQ(ha.SharedContent(), hb.SharedContent());
  iInheritableStyle* face = ha.AsInheritable();
  EXPECT_EQ(face, static_cast<iInheritableStyle*>(&ha));
  EXPECT_EQ(face->AsTextStyle(), static_cast<const iTextStyle*>(ha.SharedContent().get()));
  EXPECT_NE(face->AsTextStyle(), static_cast<iTextStyle*>(&ha));
  // Two handles on one content stay two styles: one may be the other's
  // parent, and removing it removes that handle only.
  const StyleHandle c = m.CreateTextStyle();
  FrugalTextStyle& hc = Text(m, c);
  hc.AddParentStyle(hb, 1, 0);
  hc.AddParentStyle(ha, 1, 0);
  ASSERT_EQ(hc.GetParents().count, 2u);
  hb.AddParentStyle(ha, 1, 0);
  EXPECT_EQ(hb.GetParents().count, 1u);
  hc.RemoveParentStyle(hb);
  ASSERT_EQ(hc.GetParents().count, 1u);
  EXPECT_EQ(hc.GetParents().data[0], face);
  // A parent's values reach the child through the shared face.
  ha.SetFontSize(17);
  EXPECT_EQ(hc.GetFontSize(), 17.0);
}

TEST(StyleManagerTest, NamedStylesAndBasesByName) {
  FrugalStyleManager m;
  const StyleHandle base = m.GetOrCreateNamedTextStyle(StringRef("Base"));
  EXPECT_EQ(m.GetOrCreateNamedTextStyle(StringRef("Base")), base);
  EXPECT_EQ(m.FindNamedTextStyle(StringRef("Base")), base);
  EXPECT_TRUE(m.FindNamedTextStyle(StringRef("Nope")).IsEmpty());
  EXPECT_EQ(m.FindNamedTextStyle(StringRef("Nope")).index, -1);
  Text(m, base).SetFontFace(StringRef("DejaVu Serif")).SetBold(true);
  m.GetOrCreateNamedTextStyle(StringRef("B"));
  m.GetOrCreateNamedTextStyle(StringRef("Ba"));
  std::vector<std::string> names;
  for (const auto& [name, h] : m.NamedTextStyles()) names.push_back(name);
  NamedStyle two[2];
  EXPECT_EQ(m.GetNamedTextStyles(two, 2), 2u);
  EXPECT_EQ(two[1].name, StringRef("Ba"));
  EXPECT_EQ(names, (std::vector<std::string>{"B", "Ba", "Base"}));

  const StyleHandle child = m.CreateTextStyle();
  EXPECT_TRUE(Text(m, child).SetProperty(10, PropertyValue::Text(StringRef("Base")), 0));
  EXPECT_EQ(Text(m, child).GetFontFace(), StringRef("DejaVu Serif"));
  EXPECT_TRUE(Text(m, child).GetBold());
  // The child follows later edits of its parent.
  Text(m, base).SetBold(false);
  EXPECT_FALSE(Text(m, child).GetBold());
  // An unknown name cuts the list and adds nothing; a cycle is refused.
  EXPECT_TRUE(Text(m, child).SetProperty(10, PropertyValue::Text(StringRef("Nope")), 0));
  EXPECT_EQ(Text(m, child).GetParents().count, 0u);
  Text(m, child).SetName(StringRef("Child"));
  m.GetOrCreateNamedTextStyle(StringRef("Child"));
  Text(m, base).AddParent(&Text(m, child), 1, 0);
  Text(m, child).SetProperty(10, PropertyValue::Text(StringRef("Base")), 0);
  Text(m, base).SetProperty(10, PropertyValue::Text(StringRef("Base")), 0);
  EXPECT_EQ(Text(m, base).GetParents().count, 0u);
}

// A reader gives a style an unnamed parent through the nested set of
// "Bases" and fills it afterwards.
TEST(StyleManagerTest, NestedBasesMakeAParentStyle) {
  FrugalStyleManager m;
  const StyleHandle child = m.CreateTextStyle();
  Text(m, child).SetItalic(true);
  iSettableProperties* parent = Text(m, child).GetPropertySet(10, 0);
  ASSERT_NE(parent, nullptr);
  const double size = 17;
  EXPECT_TRUE(parent->SetProperty(34, PropertyValue::Number(size), 0));
  EXPECT_EQ(Text(m, child).GetParents().count, 1u);
  EXPECT_EQ(Text(m, child).GetFontSize(), 17.0);
  EXPECT_TRUE(Text(m, child).GetItalic());
  EXPECT_EQ(m.GetParagraphStyleCount(), 1u);
}

// The same on an inheritable text style of the manager's own, outside a
// handle; without a manager there is nothing to make the parent with.
TEST(StyleManagerTest, AnInheritableTextStyleMakesItsNestedBase) {
  FrugalStyleManager m;
  InheritableTextStyle content(&m);
  iSettableProperties* parent = content.GetPropertySet(10, 0);
  ASSERT_NE(parent, nullptr);
  EXPECT_TRUE(parent->SetProperty(22, OwnedPropertyValue(true), 0));
  ASSERT_EQ(content.GetParents().count, 1u);
  EXPECT_TRUE(content.GetBold());
  EXPECT_EQ(m.GetParagraphStyleCount(), 1u);
  InheritableTextStyle alone(nullptr);
  EXPECT_EQ(alone.GetPropertySet(10, 0), nullptr);
}

// Two distinct styles with equal contents stay two parents of a child.
TEST(StyleManagerTest, EqualStylesStayDistinctParents) {
  FrugalStyleManager m;
  const StyleHandle p1 = m.CreateTextStyle();
  const StyleHandle p2 = m.CreateTextStyle();
  const StyleHandle c = m.CreateTextStyle();
  ASSERT_EQ(Text(m, p1).SharedContent(), Text(m, p2).SharedContent());
  Text(m, c).AddParent(&Text(m, p1), 1, 0);
  Text(m, c).AddParent(&Text(m, p2), 1, 1);
  EXPECT_EQ(Text(m, c).GetParents().count, 2u);
  Text(m, c).RemoveParent(&Text(m, p2));
  ASSERT_EQ(Text(m, c).GetParents().count, 1u);
  EXPECT_EQ(Text(m, c).GetParents().data[0], &Text(m, p1));
}

TEST(StyleManagerTest, CreateFromSharesAnInternedContent) {
  FrugalStyleManager m;
  const StyleHandle a = m.CreateTextStyle();
  Text(m, a).SetFontSize(20);
  const StyleHandle b = m.CreateTextStyle();  // commits a
  SimpleTextStyle source;
  source.AssignFrom(Text(m, a));
  const StyleHandle c = m.CreateTextStyleFrom(source);
  EXPECT_EQ(Text(m, c).SharedContent(), Text(m, a).SharedContent());
  EXPECT_EQ(Text(m, c).GetFontSize(), 20.0);
  // b stays the style in edit: writing it copies nothing new.
  const UInt64 copies = m.TextCopyCount();
  Text(m, b).SetBold(true);
  EXPECT_EQ(m.TextCopyCount(), copies);
}

TEST(StyleManagerTest, BadIndexesAndReferences) {
  FrugalStyleManager m;
  m.CreateTextStyle();
  EXPECT_THROW(m.GetTextStyle(1), LayoutAssertException);
  EXPECT_THROW(m.GetTextStyle(-1), LayoutAssertException);
  for (const char* ref : {"Style 0", "Style 1", "Style -1", "Style 0x1", "Style 1 ", "Style ", "style 1",
                          "Style 99999999999999999999"}) {
    SCOPED_TRACE(ref);
    EXPECT_EQ(m.GetStyleByReference(StringRef(ref)), nullptr);
  }
  EXPECT_EQ(m.ResolveTextStyle(StyleHandle{}), nullptr);
  // With paragraph styles, "Style N" reads N as C does in base 0.
  for (int i = 0; i < 9; ++i) m.CreateParagraphStyle();
  const struct {
    const char* ref;
    Int32 index;  // -1: none
  } refs[] = {{"Style 1", 0},  {"Style 9", 8},   {"Style 0x2", 1}, {"Style 010", 7}, {"Style  3", 2},
              {"Style +4", 3}, {"Style 0", -1},  {"Style 10", -1}, {"Style 09", -1}, {"Style 1 ", -1},
              {"Style -1", -1}, {"style 1", -1}, {"Style a", -1},  {"Style ", -1}};
  for (const auto& r : refs) {
    SCOPED_TRACE(r.ref);
    const iTextStyle* found = m.GetStyleByReference(StringRef(r.ref));
    if (r.index < 0) EXPECT_EQ(found, nullptr);
    else EXPECT_EQ(found, m.ResolveParagraphAsText(StyleHandle{&m, r.index}));
  }
  // List styles: counted slots with checked indexes.
  const StyleHandle l = m.CreateListStyle();
  EXPECT_EQ(l.index, 0);
  m.AddRefListStyle(0);
  EXPECT_EQ(m.GetListStyleCount(0), 1u);
  m.ReleaseListStyle(0);
  EXPECT_EQ(m.GetListStyleCount(0), 0u);
  // Negative indexes count from the end; past either end they throw.
  const StyleHandle l2 = m.CreateListStyle();
  EXPECT_EQ(m.GetListStyle(-1), m.GetListStyle(l2.index));
  EXPECT_EQ(m.GetListStyle(-2), m.GetListStyle(l.index));
  m.AddRefListStyle(-1);
  EXPECT_EQ(m.GetListStyleCount(1), 1u);
  m.ReleaseListStyle(-1);
  m.ReleaseListStyle(-1);
  EXPECT_EQ(static_cast<Int32>(m.GetListStyleCount(-1)), -1);  // nothing checks the count
  for (Int32 bad : {2, -3}) {
    SCOPED_TRACE(bad);
    try {
      m.GetListStyle(bad);
      ADD_FAILURE();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Out of bounds access in FlexVector");
    }
    EXPECT_THROW(m.AddRefListStyle(bad), std::runtime_error);
    EXPECT_THROW(m.ReleaseListStyle(bad), std::runtime_error);
  }
  delete static_cast<FrugalTextStyleIterator*>(m.GetTextStyleIterator());
}

TEST(StyleManagerTest, FontUsageByKey) {
  FrugalStyleManager m;
  const StyleHandle h = m.CreateTextStyle();
  FrugalTextStyle& s = Text(m, h);
  s.SetFontFace(StringRef("Liberation Sans")).SetBold(true);
  EXPECT_EQ(StyleFontKey(s, false), "Liberation Sans_B");
  s.SetTextClass(2);
  EXPECT_EQ(StyleFontKey(s, false), "Liberation Sans_B_SYM");
  s.SetTextClass(5).SetItalic(true);
  EXPECT_EQ(StyleFontKey(s, false), "Liberation Sans_B_I_MATH");
  s.SetTextClass(0).SetItalic(false);
  EXPECT_TRUE(m.GetFontUsage(s)->codes.Empty());
  m.RecordFontUsage(s, StringRef("abc\tb\xE2\x80\x8B" "d"));
  m.RecordFontUsage(s, StringRef("cab"));
  m.RecordFontUsage(s, StringRef("\xE4\xB8\x80z"));
  const FontUsageEntry& e = *m.GetFontUsage(s);
  EXPECT_EQ(e.key, "Liberation Sans_B");
  ASSERT_EQ(e.codes.Size(), 3u);
  EXPECT_EQ(e.codes[0].start, UInt32{'a'});
  EXPECT_EQ(e.codes[0].length, 4u);
  EXPECT_EQ(e.codes[1].start, UInt32{'z'});
  EXPECT_EQ(e.codes[2].start, 0x4E00u);
}

// Texts recorded one after another collect each printable character once,
// in merged ranges, whatever ranges the earlier texts left (word edges at
// 64 and 128 included).
TEST(StyleManagerTest, FontUsageCollectsEveryCharacterOnce) {
  const std::vector<std::vector<std::string>> kCases = {
      {"?@A", "@?", " !", "~\x7f"},
      {"abc", "xyz", "m", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "z{|}~"},
      {"\xC3\xA9" "e", "0123456789", ">?@", "\xC3\xA9"},
      {"aaaa", "\x01\x02 a", "?", "@", "\x7f", "~"},
  };
  for (const auto& texts : kCases) {
    FrugalStyleManager m;
    const StyleHandle h = m.CreateTextStyle();
    iTextStyle& s = *m.GetTextStyle(h.index);
    std::set<UInt32> expected;
    for (const std::string& t : texts) {
      m.RecordFontUsage(s, StringRef(t.data(), static_cast<UInt32>(t.size())));
      for (size_t i = 0; i < t.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(t[i]);
        if (b >= 32 && b < 0x80) expected.insert(b);
        if (b == 0xC3) expected.insert(0xC0u + (static_cast<unsigned char>(t[++i]) & 0x3F));
      }
    }
    const FontSupport::CodepointRangeSet& codes = m.GetFontUsage(s)->codes;
    for (UInt32 c = 32; c < 300; ++c) EXPECT_EQ(codes.Contains(c), expected.count(c) == 1) << c;
    // Neighbouring characters share one range.
    UInt32 runs = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it)
      if (it == expected.begin() || *std::prev(it) + 1 != *it) ++runs;
    EXPECT_EQ(codes.Size(), runs);
  }
}

// Texts of known characters add nothing; a new character (or the first
// byte of a multi-byte one) at any place of a long text is recorded, and a
// control byte there is not.
TEST(StyleManagerTest, FontUsageSeesANewCharacterAnywhereInALongText) {
  const std::string kKnown = "abcdefghijklmnopqrstu";
  struct Case {
    const char* name;
    std::string put;
    UInt32 code;  // recorded, or 0 for nothing new
  };
  const std::vector<Case> kCases = {
      {"ASCII", "Z", 'Z'}, {"two bytes", "\xC3\xA9", 0xE9}, {"three bytes", "\xE4\xB8\x80", 0x4E00},
      {"control", "\t", 0}, {"known", "c", 0}};
  for (const Case& c : kCases) {
    for (size_t at = 0; at < kKnown.size(); ++at) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << at);
      FrugalStyleManager m;
      const StyleHandle h = m.CreateTextStyle();
      iTextStyle& s = *m.GetTextStyle(h.index);
      m.RecordFontUsage(s, StringRef(kKnown));
      const UInt32 before = m.GetFontUsage(s)->codes.Size();
      std::string text = kKnown;
      text.replace(at, 1, c.put);
      m.RecordFontUsage(s, StringRef(text));
      const FontSupport::CodepointRangeSet& codes = m.GetFontUsage(s)->codes;
      if (c.code != 0) {
        EXPECT_TRUE(codes.Contains(c.code));
      } else {
        EXPECT_EQ(codes.Size(), before);
        EXPECT_EQ(codes[0].length, kKnown.size());
      }
    }
  }
}

TEST(StyleManagerTest, IteratorSeesInternedContents) {
  FrugalStyleManager m;
  const StyleHandle a = m.CreateTextStyle();
  Text(m, a).SetBold(true);
  const StyleHandle b = m.CreateTextStyle();
  Text(m, b).SetItalic(true);
  m.CreateTextStyle();
  auto it = m.MakeTextStyleIterator();
  int bold = 0, italic = 0;
  while (const iTextStyle* s = it->Next()) {
    bold += s->GetBold();
    italic += s->GetItalic();
  }
  EXPECT_EQ(bold, 1);
  EXPECT_EQ(italic, 1);
}

}  // namespace
}  // namespace zel::Layout

namespace zel {
namespace Layout {
namespace {

// Copies of sources that cannot change are remembered; a source under
// edit, one with parents, or a changed root is copied afresh.
TEST(StyleManagerTest, RememberedCopiesFollowTheirSources) {
  FrugalStyleManager m;
  const StyleHandle p = m.CreateParagraphStyle();
  m.GetParagraphStyle(p.index)->SetFontSize(14);
  m.CreateParagraphStyle();  // commits p: its content is now interned
  const StyleHandle a = m.CreateTextStyleFrom(*m.GetParagraphStyle(p.index));
  const StyleHandle b = m.CreateTextStyleFrom(*m.GetParagraphStyle(p.index));
  EXPECT_NE(a.index, b.index);
  EXPECT_EQ(m.TextStyleAt(a.index).SharedContent(), m.TextStyleAt(b.index).SharedContent());
  EXPECT_EQ(m.GetTextStyle(b.index)->GetFontSize(), 14);
  // An edit of one copy leaves the other alone.
  m.GetTextStyle(a.index)->SetBold(true);
  EXPECT_FALSE(m.GetTextStyle(b.index)->GetBold());
  // The source edited: a new copy takes the new value.
  m.GetParagraphStyle(p.index)->SetFontSize(9);
  EXPECT_EQ(m.GetTextStyle(m.CreateTextStyleFrom(*m.GetParagraphStyle(p.index)).index)->GetFontSize(), 9);
  m.CreateParagraphStyle();
  EXPECT_EQ(m.GetTextStyle(m.CreateTextStyleFrom(*m.GetParagraphStyle(p.index)).index)->GetFontSize(), 9);
  EXPECT_EQ(m.GetTextStyle(b.index)->GetFontSize(), 14);

  // Copies of the root follow a new root.
  const StyleHandle before = m.CreateParagraphStyleFrom(m.GetDefaultParagraphStyle());
  EXPECT_EQ(m.GetParagraphStyle(before.index)->GetFontSize(), 11);
  InheritableParagraphStyle bigger(&m, m.GetDefaultParagraphStyle());
  bigger.SetFontSize(20);
  m.SetDefaultParagraphStyle(bigger);
  const StyleHandle after = m.CreateParagraphStyleFrom(m.GetDefaultParagraphStyle());
  EXPECT_EQ(m.GetParagraphStyle(after.index)->GetFontSize(), 20);
  EXPECT_EQ(m.GetTextStyle(m.CreateTextStyleFrom(m.GetDefaultTextStyle()).index)->GetFontSize(), 20);
}

// Paragraph contents intern by their own values: styles set alike share
// one content, a differing value in any kind of group keeps them apart,
// and a value set equal to the inherited one is not the same as unset.
TEST(StyleManagerTest, ParagraphStylesInternByTheirOwnValues) {
  struct Case {
    const char* name;
    void (*edit)(iParagraphStyle&, int variant);
  };
  const Case cases[] = {
      {"indent", [](iParagraphStyle& s, int v) { s.SetStartIndent(10 + v); }},
      {"space after", [](iParagraphStyle& s, int v) { s.SetSpaceAfter(v); }},
      {"justification", [](iParagraphStyle& s, int v) { s.SetJustification(static_cast<UInt8>(1 + v)); }},
      {"keep with next", [](iParagraphStyle& s, int v) { s.SetKeepWithNext(v == 0); }},
      {"space before in lines", [](iParagraphStyle& s, int v) { s.SetSpaceBeforeLines(100 + v); }},
      {"line height", [](iParagraphStyle& s, int v) { s.SetLineHeightExactly(12 + v); }},
      {"default tab", [](iParagraphStyle& s, int v) { s.SetDefaultTabStop(36 + v); }},
      {"tab stops", [](iParagraphStyle& s, int v) {
         Tab t;
         t.SetPosition(720 + v);
         s.AddTabStop(t);
       }},
      {"borders", [](iParagraphStyle& s, int v) { s.GetBordersForEdit().SetAllThickness(2 + v); }},
      {"text part", [](iParagraphStyle& s, int v) { s.SetBold(v == 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrugalStyleManager m;
    StyleHandle h[3];
    for (int i = 0; i < 3; ++i) {
      h[i] = m.CreateParagraphStyle();
      c.edit(*m.GetParagraphStyle(h[i].index), i == 2 ? 1 : 0);
    }
    m.CreateParagraphStyle();  // commits the last
    const auto content = [&](int i) { return m.ParagraphStyleAt(h[i].index).SharedContent(); };
    EXPECT_EQ(content(0), content(1));
    EXPECT_NE(content(0), content(2));
  }
  FrugalStyleManager m;
  const StyleHandle set = m.CreateParagraphStyle();
  m.GetParagraphStyle(set.index)->SetSpaceAfter(m.GetDefaultParagraphStyle().GetSpaceAfter());
  const StyleHandle unset = m.CreateParagraphStyle();
  m.CreateParagraphStyle();
  EXPECT_NE(m.ParagraphStyleAt(set.index).SharedContent(), m.ParagraphStyleAt(unset.index).SharedContent());
  EXPECT_TRUE(m.GetParagraphStyle(set.index)->IsPropertySet(ParagraphSet::kSpaceAfter));
}

// Copies of plain styles share the content an equal plain style gave; a
// plain style differing in any value, and any plain style after the root
// changed, is copied afresh.
TEST(StyleManagerTest, CopiesOfPlainStylesAreRemembered) {
  FrugalStyleManager m;
  SimpleTextStyle plain;
  plain.SetFontFace(StringRef("Arial")).SetBold(true);
  const StyleHandle a = m.CreateTextStyleFrom(plain);
  const SimpleTextStyle same(plain);
  const StyleHandle b = m.CreateTextStyleFrom(same);
  EXPECT_NE(a.index, b.index);
  EXPECT_EQ(Text(m, a).SharedContent(), Text(m, b).SharedContent());
  // An edit of one copy leaves the other and later copies alone.
  Text(m, b).SetItalic(true);
  EXPECT_FALSE(Text(m, a).GetItalic());
  EXPECT_FALSE(Text(m, m.CreateTextStyleFrom(plain)).GetItalic());

  std::vector<SimpleTextStyle> others(6, plain);
  others[0].SetFontSize(13);
  others[1].SetFontFace(StringRef("Liberation Serif"));
  others[2].SetColor(TextColor{0xFF112233, false});
  others[3].SetLocale(StringRef("de"));
  others[4].SetUnderlineStyle(2);
  others[5].SetName(StringRef("Named"));
  for (size_t i = 0; i < others.size(); ++i) {
    SCOPED_TRACE(i);
    const StyleHandle h = m.CreateTextStyleFrom(others[i]);
    EXPECT_TRUE(Text(m, h).EqualsTextProps(others[i]));
    // What a manager that never saw the earlier styles copies.
    FrugalStyleManager fresh;
    const StyleHandle f = fresh.CreateTextStyleFrom(others[i]);
    EXPECT_TRUE(Text(m, h).GetContent().EqualsOwnValues(Text(fresh, f).GetContent()));
    if (i < 3 || i == 4) EXPECT_NE(Text(m, h).SharedContent(), Text(m, a).SharedContent());
  }
  EXPECT_EQ(Text(m, m.CreateTextStyleFrom(others[0])).GetFontSize(), 13.0);

  // The root's size was not set on the copy: a new root gives a new copy.
  SimpleTextStyle eleven(plain);
  eleven.SetFontSize(11);
  const StyleHandle before = m.CreateTextStyleFrom(eleven);
  InheritableParagraphStyle bigger(&m, m.GetDefaultParagraphStyle());
  bigger.SetFontSize(20);
  m.SetDefaultParagraphStyle(bigger);
  EXPECT_EQ(Text(m, before).GetFontSize(), 20.0);
  const StyleHandle after = m.CreateTextStyleFrom(eleven);
  EXPECT_EQ(Text(m, after).GetFontSize(), 11.0);
}

// A handle copied from a plain style compares text properties through that
// style; the answers are the content's own, for equal and differing styles
// alike, automatic colours included.
TEST(StyleManagerTest, TextPropertyComparisonsAgreeWithTheContent) {
  FrugalStyleManager m;
  std::vector<SimpleTextStyle> styles(7);
  styles[1].SetBold(true);
  styles[2].SetColor(TextColor{0xFF000000, false});  // black, not automatic
  styles[3].SetColor(TextColor{0xFF0000FF, true});   // automatic with another value
  styles[4].SetFontSize(9.5).SetItalic(true);
  styles[5].SetLocale(StringRef("fr"));
  styles[6].SetName(StringRef("Other"));
  std::vector<StyleHandle> handles;
  for (const SimpleTextStyle& s : styles) handles.push_back(m.CreateTextStyleFrom(s));
  const StyleHandle edited = m.CreateTextStyle();
  Text(m, edited).SetBold(true);
  handles.push_back(edited);
  for (const StyleHandle& h : handles) {
    const FrugalTextStyle& handle = Text(m, h);
    for (const SimpleTextStyle& other : styles) {
      EXPECT_EQ(handle.EqualsTextProps(other), handle.GetContent().EqualsTextProps(other)) << h.index;
    }
    for (const StyleHandle& o : handles)
      EXPECT_EQ(handle.EqualsTextProps(Text(m, o)), handle.GetContent().EqualsTextProps(Text(m, o)));
  }
}

// Font usage is found per unchanging content; the key follows the root when
// the content does not set the face, and edits make a new key.
TEST(StyleManagerTest, FontUsageFollowsTheResolvedFace) {
  FrugalStyleManager m;
  SimpleTextStyle plain;
  plain.SetFontSize(14);
  const StyleHandle h = m.CreateTextStyleFrom(plain);
  m.RecordFontUsage(Text(m, h), StringRef("ab"));
  EXPECT_EQ(m.GetFontUsage(Text(m, h))->key, "Arial");
  InheritableParagraphStyle serif(&m, m.GetDefaultParagraphStyle());
  serif.SetFontFace(StringRef("Liberation Serif"));
  m.SetDefaultParagraphStyle(serif);
  m.RecordFontUsage(Text(m, h), StringRef("c"));
  const FontUsageEntry* entry = m.GetFontUsage(Text(m, h));
  EXPECT_EQ(entry->key, "Liberation Serif");
  EXPECT_TRUE(entry->codes.Contains('c'));
  EXPECT_FALSE(entry->codes.Contains('a'));
  Text(m, h).SetBold(true);
  m.RecordFontUsage(Text(m, h), StringRef("d"));
  m.CreateTextStyle();  // commits the edit: an interned content now
  m.RecordFontUsage(Text(m, h), StringRef("e"));
  const FontUsageEntry* bold = m.GetFontUsage(Text(m, h));
  EXPECT_EQ(bold->key, "Liberation Serif_B");
  EXPECT_TRUE(bold->codes.Contains('d'));
  EXPECT_TRUE(bold->codes.Contains('e'));
  EXPECT_FALSE(m.GetFontUsage(Text(m, m.CreateTextStyleFrom(plain)))->codes.Contains('d'));
}

// Stamps of resolved values: alike for handles on one unchanging content,
// new after the root changes, empty for styles that may change.
TEST(StyleManagerTest, ResolvedStampsFollowContentAndRoot) {
  FrugalStyleManager m;
  SimpleTextStyle plain;
  plain.SetFontFace(StringRef("Arial")).SetItalic(true);
  const StyleHandle a = m.CreateTextStyleFrom(plain);
  const StyleHandle b = m.CreateTextStyleFrom(plain);
  const ResolvedStyleStamp first = ResolvedStamp(Text(m, a));
  EXPECT_NE(first.content, nullptr);
  EXPECT_EQ(first, ResolvedStamp(Text(m, b)));
  EXPECT_EQ(ResolvedStamp(plain).content, nullptr);
  EXPECT_EQ(ResolvedStamp(m.GetDefaultTextStyle()).content, nullptr);
  Text(m, b).SetBold(true);  // under edit
  EXPECT_EQ(ResolvedStamp(Text(m, b)).content, nullptr);
  const StyleHandle child = m.CreateTextStyle();
  Text(m, child).AddParentStyle(Text(m, a), 1, 0);
  m.CreateTextStyle();
  EXPECT_EQ(ResolvedStamp(Text(m, child)).content, nullptr);
  InheritableParagraphStyle bigger(&m, m.GetDefaultParagraphStyle());
  bigger.SetFontSize(20);
  m.SetDefaultParagraphStyle(bigger);
  const ResolvedStyleStamp after = ResolvedStamp(Text(m, a));
  EXPECT_EQ(after.content, first.content);
  EXPECT_FALSE(after == first);
}

// Without parents, the flag groups not set come from the root's word.
TEST(StyleManagerTest, UnsetFlagGroupsComeFromTheRoot) {
  FrugalStyleManager m;
  InheritableParagraphStyle root(&m, m.GetDefaultParagraphStyle());
  root.SetBold(true).SetKerning(true).SetSuperscript(true);
  m.SetDefaultParagraphStyle(root);
  const StyleHandle h = m.CreateTextStyle();
  FrugalTextStyle& s = Text(m, h);
  s.SetItalic(true).SetKerning(false);
  EXPECT_TRUE(s.GetBold());
  EXPECT_TRUE(s.GetItalic());
  EXPECT_FALSE(s.GetKerning());
  EXPECT_TRUE(s.GetSuperscript());
  const UInt32 flags = s.GetFlags();
  EXPECT_EQ(flags & (TextFlags::kBold | TextFlags::kItalic), TextFlags::kBold | TextFlags::kItalic);
  SimpleTextStyle flat;
  flat.AssignFrom(s);
  EXPECT_EQ(flat.GetFlags(), flags);
  // With a parent the groups resolve through it first.
  const StyleHandle p = m.CreateTextStyle();
  Text(m, p).SetBold(false);
  const StyleHandle c = m.CreateTextStyle();
  Text(m, c).AddParentStyle(Text(m, p), 1, 0);
  EXPECT_FALSE(Text(m, c).GetBold());
  EXPECT_TRUE(Text(m, c).GetKerning());
}

// Handles live in blocks that never move: styles made across many blocks
// keep their addresses and their own values while more are made.
TEST(StyleManagerTest, StylesKeepTheirPlacesAsTheStoreGrows) {
  FrugalStyleManager m;
  std::vector<const FrugalTextStyle*> places;
  std::vector<StyleHandle> handles;
  for (int i = 0; i < 1100; ++i) {
    handles.push_back(m.CreateTextStyle());
    Text(m, handles.back()).SetFontSize(4 + i % 97);
    places.push_back(&Text(m, handles.back()));
  }
  for (int i = 0; i < 600; ++i) m.CreateTextStyleFrom(Text(m, handles[static_cast<size_t>(i)]));
  for (size_t i = 0; i < handles.size(); ++i) {
    EXPECT_EQ(&Text(m, handles[i]), places[i]) << i;
    EXPECT_EQ(Text(m, handles[i]).GetFontSize(), 4.0 + static_cast<double>(i % 97)) << i;
  }
  // The last index made is the last one taken.
  EXPECT_NE(m.GetTextStyle(1699), nullptr);
  EXPECT_THROW(m.GetTextStyle(1700), LayoutAssertException);
}

// Texts recorded by runs taking turns between contents go to each
// content's own font entry, also after the root changes the faces.
TEST(StyleManagerTest, FontUsageOfRunsTakingTurns) {
  FrugalStyleManager m;
  const StyleHandle plain = m.CreateTextStyle();
  const StyleHandle bold = m.CreateTextStyle();
  Text(m, bold).SetBold(true);
  m.CreateTextStyle();  // commits the bold edit
  const char* const kTexts[] = {"a", "B", "c", "D", "e"};
  for (int i = 0; i < 5; ++i) m.RecordFontUsage(Text(m, i % 2 == 0 ? plain : bold), StringRef(kTexts[i]));
  const FontUsageEntry* regular = m.GetFontUsage(Text(m, plain));
  const FontUsageEntry* strong = m.GetFontUsage(Text(m, bold));
  EXPECT_EQ(regular->key, "Arial");
  EXPECT_EQ(strong->key, "Arial_B");
  for (char c : std::string("ace")) EXPECT_TRUE(regular->codes.Contains(static_cast<UInt32>(c))) << c;
  for (char c : std::string("BD")) EXPECT_FALSE(regular->codes.Contains(static_cast<UInt32>(c))) << c;
  for (char c : std::string("BD")) EXPECT_TRUE(strong->codes.Contains(static_cast<UInt32>(c))) << c;
  EXPECT_FALSE(strong->codes.Contains('a'));
  InheritableParagraphStyle serif(&m, m.GetDefaultParagraphStyle());
  serif.SetFontFace(StringRef("Liberation Serif"));
  m.SetDefaultParagraphStyle(serif);
  m.RecordFontUsage(Text(m, bold), StringRef("x"));
  EXPECT_EQ(m.GetFontUsage(Text(m, bold))->key, "Liberation Serif_B");
  EXPECT_TRUE(m.GetFontUsage(Text(m, bold))->codes.Contains('x'));
  EXPECT_FALSE(strong->codes.Contains('x'));
}

// The manager writes the root twice (as text and as paragraph style) and
// its named styles in name order, each record an unnamed object carrying
// its own name.
TEST(StyleManagerTest, SerializeWritesTheDefaultsAndTheNamedStyles) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named);
    FrugalStyleManager m;
    if (named) {
      m.GetOrCreateNamedTextStyle(StringRef("Strong"));
      m.GetOrCreateNamedTextStyle(StringRef("Emphasis"));
      m.GetOrCreateNamedParagraphStyle(StringRef("Heading"));
    }
    test::RecordingTreeSerializer out;
    m.Serialize(out);
    out.Finish();
    const std::string text = out.Text();
    std::vector<size_t> at;
    for (const char* event : {"StartObject DefaultTextStyle", "StartObject DefaultParagraphStyle",
                              "StartArray NamedTextStyles", "StartArray NamedParagraphStyles"}) {
      at.push_back(text.find(event));
      EXPECT_NE(at.back(), std::string::npos) << event << "\n" << text;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
    const size_t emphasis = text.find("Emphasis"), strong = text.find("Strong"), heading = text.find("Heading");
    if (!named) {
      EXPECT_NE(text.find("StartArray NamedTextStyles\nEndArray\nStartArray NamedParagraphStyles\nEndArray"),
                std::string::npos)
          << text;
      continue;
    }
    ASSERT_NE(emphasis, std::string::npos) << text;
    EXPECT_LT(at[2], emphasis);
    EXPECT_LT(emphasis, strong);
    EXPECT_LT(strong, at[3]);
    EXPECT_LT(at[3], heading);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
