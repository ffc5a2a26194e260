/*
 * Runs small content streams through the display list cache and checks the raw bytes of the
 * resulting lists. A test builds a document, obtains its page's view, drains that view into a byte
 * vector and compares opcodes and operands at fixed offsets. Object references in a list are raw
 * 64-bit addresses, so tests that follow one keep their own cache and view open until the last
 * use. Lists of forms and patterns are looked up by the reference found in the page list. The Type
 * 3 test goes through the element reader instead, because glyph lists come into being only while
 * reading.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DispCacheTestUtil.h"
#include "PDF/DispCache/DispListFormat.h"
#include "PDF/DispCache/DispListReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace {

using namespace DispList;
using test::Bytes;
using test::Rec;

// The bytes of a one-page document's page list.
Bytes PageList(test::OnePageDoc& d, bool* failed = nullptr) {
  // The cache lives only for this call and the bytes are copied out before the view is released.
  // The result is therefore good for comparing values, but references in it should not be followed
  // afterwards. With no `failed` given, a list that ended in "caching failed" throws from here.
  DispCache cache(64u << 20, false);
  std::shared_ptr<Disp> hold;
  DispView* view = cache.GetDispView(d.page, &d, hold);
  Bytes out = test::ReadList(view, failed);
  cache.ReleaseDispView(&d, hold);
  return out;
}

// The object a record refers to at byte `at` of a list.
SDF::Obj* RefAt(const Bytes& list, size_t at) {
  // A reference follows a one-byte opcode, so it is usually misaligned and has to be copied out
  // rather than read through a cast pointer. `at` is the opcode's offset plus one: for a record at
  // 13, pass 14.
  UInt64 raw = 0;
  std::memcpy(&raw, &list[at], 8);
  return reinterpret_cast<SDF::Obj*>(static_cast<uintptr_t>(raw));
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Operands are stored as floats, apart from the matrix of cm, which holds six doubles (49 bytes
// with the opcode). Variable-length operands carry their count first: "[3 5] 6 d" gives 2, 3, 5,
// then the phase 6. Integer operands are cut, not rounded, so 7.9 Tr stores 7. An operator short
// of operands, such as "0 0 1 re", leaves no bytes at all.
TEST(DispListBuilderTest, OperatorsBecomeRecords) {
  Bytes cm{k_cm};
  for (double v : {1.0, 0.0, 0.0, 1.0, 10.0, 20.0}) test::AddDouble(cm, v);
  Bytes cm_tenth{k_cm};
  // The double 0.1 differs from the float 0.1 widened to double, so this case would fail if matrix
  // values passed through float on their way to the list.
  for (double v : {0.1, 0.0, 0.0, 1.0, 0.0, 0.0}) test::AddDouble(cm_tenth, v);
  struct Case {
    const char* content;
    Bytes expected;
  } cases[] = {
      {"5 w", Rec(k_w, {5.0f})},
      {"1 J", Rec(k_J, {1.0f})},
      {"0.1 w", Rec(k_w, {0.1f})},
      {"[3 5] 6 d", Rec(k_d, {2.0f, 3.0f, 5.0f, 6.0f})},
      {"1 0 0 1 10 20 cm", cm},
      {"0.1 0 0 1 0 0 cm", cm_tenth},
      {"7 Tr", Rec(k_Tr, {7.0f})},
      {"7.9 Tr", Rec(k_Tr, {7.0f})},
      {"1 2 sc", Rec(k_scn, {2.0f, 1.0f, 2.0f})},
      {"0.5 sc 1 2 3 SC", Cat({Rec(k_sc1, {0.5f}), Rec(k_SC3, {1.0f, 2.0f, 3.0f})})},
      {"0 0 1 re", {}},
      {"0 0 1 1 re f", Cat({Rec(k_re, {0, 0, 1, 1}), Rec(k_f)})},
      {"q Q BT ET", Bytes{k_q, k_Q, k_BT, k_ET}},
      {"/Perceptual ri /Other ri", Cat({Rec(k_ri, {3.0f}), Rec(k_ri, {4.0f})})},
      {"1 0 0 rg 0 0 1 RG .5 g", Cat({Rec(k_rg, {1, 0, 0}), Rec(k_RG, {0, 0, 1}), Rec(k_g, {0.5f})})},
      {"BX /foo 1 bar EX 2 w", Rec(k_w, {2.0f})},
      {"0 0 1 1 re f endstream 0 0 1 1 re f",
       Cat({Rec(k_re, {0, 0, 1, 1}), Rec(k_f), Rec(k_re, {0, 0, 1, 1}), Rec(k_f)})},
      {"1 2 m (x) 3 l 3 4 l", Cat({Rec(k_m, {1, 2}), Rec(k_l, {3, 4})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // PageList gets no failure flag here, so the cases with dropped operators also show that
    // dropping them does not end the view in "caching failed".
    auto d = test::MakePage({c.content});
    EXPECT_EQ(PageList(d), c.expected);
  }
}

// The stored size is whole bytes per row times the height: 10 pixels of 1 bit take 2 bytes, and 3
// rows make 6. Without a /CS the image counts as three components, so 2 x 2 at 8 bits needs 12
// bytes. An intent that is not given is stored as 4.
TEST(DispListBuilderTest, InlineImageHeaders) {
  struct Case {
    std::string content;
    Int32 width, height, bpc, comps, size;  // as stored
    Byte mask, intent;
  } cases[] = {
      {"BI /W 2 /H 2 /BPC 8 /CS /G ID abcd EI", 2, 2, 8, 1, 4, 0, 4},
      {"BI /W 2 /H 2 /BPC 8 ID abcdefghijkl EI", 2, 2, 8, 3, 12, 0, 4},
      {"BI /W 2 /H 2 /BPC 8 /IM true ID ab EI", 2, 2, 1, 1, 2, 1, 4},
      // A BPC after IM sets it again, as in the content reader.
      {"BI /W 2 /H 2 /IM true /BPC 8 ID abcd EI", 2, 2, 8, 1, 4, 1, 4},
      {"BI /W 10 /H 3 /BPC 1 /CS /DeviceGray ID abcdef EI", 10, 3, 1, 1, 6, 0, 4},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /Intent /Perceptual ID a EI", 1, 1, 8, 1, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto d = test::MakePage({c.content});
    const Bytes list = PageList(d);
    // The record is a 48-byte header followed by the image data. The opcode is at 0, five 32-bit
    // integers at 1 to 20, the mask flag at 45 and the intent at 47.
    ASSERT_EQ(list.size(), 48u + static_cast<size_t>(c.size));
    EXPECT_EQ(list[0], k_InlineImage);
    Int32 f[5];
    std::memcpy(f, &list[1], 20);
    EXPECT_EQ(f[0], c.width);
    EXPECT_EQ(f[1], c.height);
    EXPECT_EQ(f[2], c.bpc);
    EXPECT_EQ(f[3], c.comps);
    EXPECT_EQ(f[4], c.size);
    EXPECT_EQ(list[45], c.mask);
    EXPECT_EQ(list[47], c.intent);
  }
}

TEST(DispListBuilderTest, ShortUnfilteredImageDataIsZeroFilled) {
  // Declares 16 bytes and carries 3 before the content ends.
  auto d = test::MakePage({"BI /W 4 /H 4 /BPC 8 /CS /G ID abc"});
  // The size comes from the header, 4 x 4 x 1 byte = 16, and not from the data found. The three
  // bytes present land at 48 to 50; the zero check starts at 52.
  const Bytes list = PageList(d);
  ASSERT_EQ(list.size(), 48u + 16u);
  EXPECT_EQ(list[48], 'a');
  for (size_t i = 52; i < list.size(); ++i) EXPECT_EQ(list[i], 0) << i;
}

// The three cases are a bit depth of 3, a size out of range and a filter refused for inline
// images. The second would need 100000 x 4 x 2 = 800000 bytes per row, or 80 billion in all, far
// more than the 32-bit size field can hold.
TEST(DispListBuilderTest, BadInlineImagesAreRefusedAndTheListGoesOn) {
  const char* const cases[] = {
      "BI /W 2 /H 2 /BPC 3 /CS /G ID abcd EI 2 w",
      "BI /W 100000 /H 100000 /BPC 16 /CS /CMYK ID abcd EI 2 w",
      "BI /W 1 /H 1 /BPC 8 /F /JBIG2Decode ID a EI 2 w",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    auto d = test::MakePage({c});
    bool failed = false;
    // Passing `failed` turns the exception into a flag, and the bytes read before it are still
    // returned.
    const Bytes list = PageList(d, &failed);
    // Only the last five bytes, one opcode and one float, are compared, so the test does not fix
    // what precedes the 2 w record. The size check keeps `list.end() - 5` in range.
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(Bytes(list.end() - 5, list.end()), Rec(k_w, {2.0f}));
    // The element reader fails at that operator: the list's readers are
    // sent there.
    EXPECT_TRUE(failed);
  }
}

TEST(DispListBuilderTest, DoubledBracketTJKeepsItsItems) {
  auto d = test::MakePage({"BT [[(a) 10 (b)] TJ ET"});
  DispCache cache(64u << 20, false);
  std::shared_ptr<Disp> hold;
  const Bytes list = test::ReadList(cache.GetDispView(d.page, &d, hold));
  // BT and ET are one byte each, and TJ is an opcode plus an 8-byte reference, so the reference
  // starts at byte 2.
  ASSERT_EQ(list.size(), 1u + 9u + 1u);
  EXPECT_EQ(list[1], k_TJ);
  UInt64 raw = 0;
  std::memcpy(&raw, &list[2], 8);
  const SDF::Obj* arr = reinterpret_cast<const SDF::Obj*>(static_cast<uintptr_t>(raw));
  ASSERT_TRUE(arr && arr->IsArray());
  EXPECT_EQ(arr->Size(), 3u);
  cache.ReleaseDispView(&d, hold);
}

// A TJ array's items are recorded in the list's own store; read as an
// object, the array answers them as the text element takes them.
TEST(DispListBuilderTest, TextArrayAnswersItsItemsAsAnArray) {
  auto d = test::MakePage({"BT [(ab) -250 [3 4] [1 2 3] [/x] /n () 0.5] TJ [] TJ ET"});
  DispCache cache(64u << 20, false);
  std::shared_ptr<Disp> hold;
  const Bytes list = test::ReadList(cache.GetDispView(d.page, &d, hold));
  // BT is at 0, the first TJ at 1 with its reference at 2, the second TJ at 10 with its reference
  // at 11, and ET at 19.
  ASSERT_EQ(list.size(), 1u + 9u + 9u + 1u);
  ASSERT_EQ(list[1], k_TJ);
  ASSERT_EQ(list[10], k_TJ);
  SDF::Obj* arr = RefAt(list, 2);
  ASSERT_TRUE(arr && arr->IsArray());
  ASSERT_EQ(arr->Size(), 8u);
  // Two threads asking for the members at once get the same ones.
  SDF::Obj* first[2] = {nullptr, nullptr};
  // The thread writes only first[1] and this one only first[0]; the join must come before the two
  // are compared.
  std::thread other([&] { first[1] = arr->GetAt(0); });
  first[0] = arr->GetAt(0);
  other.join();
  // Compares addresses, not contents: members made separately for each caller would fail even if
  // they were equal.
  EXPECT_EQ(first[0], first[1]);
  ASSERT_TRUE(first[0]->IsString());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first[0]->GetBuffer()), first[0]->Size()), "ab");
  EXPECT_EQ(arr->GetAt(1)->GetNumber(), -250);
  struct Numbers {
    UInt32 index;
    std::vector<double> values;
  } places[] = {{2, {3, 4}}, {3, {1, 2, 3}}, {4, {}}};
  // Inner arrays keep their numbers only. [/x] thus reads as an empty array but still holds index
  // 4, so the items after it do not shift.
  for (const Numbers& p : places) {
    SCOPED_TRACE(p.index);
    SDF::Obj* item = arr->GetAt(p.index);
    ASSERT_TRUE(item->IsArray());
    ASSERT_EQ(item->Size(), p.values.size());
    for (UInt32 k = 0; k < p.values.size(); ++k) EXPECT_EQ(item->GetAt(k)->GetNumber(), p.values[k]);
  }
  EXPECT_TRUE(arr->GetAt(5)->IsNull());  // a name is no text item
  EXPECT_TRUE(arr->GetAt(6)->IsString());
  EXPECT_EQ(arr->GetAt(6)->Size(), 0u);
  EXPECT_EQ(arr->GetAt(7)->GetNumber(), 0.5);
  // Asking for members must not change the count, and the null standing for /n is still counted.
  EXPECT_EQ(arr->Size(), 8u);
  // An empty TJ still gets a record, and its reference leads to a real array of size 0 rather than
  // to null.
  SDF::Obj* empty = RefAt(list, 11);
  ASSERT_TRUE(empty && empty->IsArray());
  EXPECT_EQ(empty->Size(), 0u);
  // A copy is an ordinary array with the same members.
  SDF::ObjPtr copy(arr->Clone());
  ASSERT_EQ(copy->Size(), 8u);
  EXPECT_TRUE(copy->IsDeepEqual(arr));
  cache.ReleaseDispView(&d, hold);
}

// The strings of Tj, ' and " are recorded in the list's own store; read
// as objects they are ordinary strings: their bytes, a copy, a comparison,
// their text, and a change that leaves the list's other strings alone.
TEST(DispListBuilderTest, TextStringsAnswerAsStrings) {
  auto d = test::MakePage({"BT (ab) Tj <00ff> ' 1 2 () \" (x\\)y) Tj ET"});
  DispCache cache(64u << 20, false);
  std::shared_ptr<Disp> hold;
  const Bytes list = test::ReadList(cache.GetDispView(d.page, &d, hold));
  // BT, Tj, ', ", Tj, ET.
  ASSERT_EQ(list.size(), 1u + 9u + 9u + 17u + 9u + 1u);
  ASSERT_EQ(list[1], k_Tj);
  ASSERT_EQ(list[10], k_Quote);
  ASSERT_EQ(list[19], k_DoubleQuote);
  ASSERT_EQ(list[36], k_Tj);
  struct Shown {
    size_t at;
    std::string bytes;
  } shown[] = {{2, "ab"}, {11, std::string("\0\xff", 2)}, {20, ""}, {37, "x)y"}};
  for (const Shown& t : shown) {
    SCOPED_TRACE(t.at);
    SDF::Obj* str = RefAt(list, t.at);
    ASSERT_TRUE(str && str->IsString());
    // The size is checked on its own because <00ff> starts with a zero byte, so the length cannot
    // be found by looking for a terminator.
    ASSERT_EQ(str->Size(), t.bytes.size());
    // An empty string answers a null buffer, so code reading these strings must go by Size().
    if (t.bytes.empty()) EXPECT_EQ(str->GetBuffer(), nullptr);
    else EXPECT_EQ(std::string(reinterpret_cast<const char*>(str->GetBuffer()), str->Size()), t.bytes);
    SDF::ObjPtr copy(str->Clone());
    // Compared in both directions, since each call runs on a different object: the copy here, the
    // list's own string below.
    EXPECT_TRUE(copy->IsDeepEqual(str));
    EXPECT_TRUE(str->IsDeepEqual(copy.get()));
  }
  SDF::Obj* ab = RefAt(list, 2);
  EXPECT_EQ(ab->GetAsPDFText(), "ab");
  // Two threads reading the text at once agree.
  std::string texts[2];
  std::thread other([&] { texts[1] = RefAt(list, 37)->GetAsPDFText(); });
  texts[0] = RefAt(list, 37)->GetAsPDFText();
  other.join();
  EXPECT_EQ(texts[0], "x)y");
  EXPECT_EQ(texts[1], texts[0]);
  // The new value is a byte longer than the old "ab". If it were written over the recorded bytes
  // it could run into a neighbour, which the checks of the string at 37 look for.
  ab->SetString(reinterpret_cast<const Byte*>("xyz"), 3);
  ASSERT_EQ(ab->Size(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ab->GetBuffer()), 3), "xyz");
  EXPECT_EQ(RefAt(list, 37)->Size(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(RefAt(list, 37)->GetBuffer()), 3), "x)y");
  cache.ReleaseDispView(&d, hold);
}

// The page's parse lists no Type 3 glyph: a glyph gets its list when a
// reader first enters it (in the level that shows it, a form's included),
// and a glyph entered again replays that list. Glyph g draws a rectangle
// g + 1 wide.
TEST(DispListBuilderTest, Type3GlyphListsAreBuiltWhenFirstEntered) {
  // Codes 97 to 101 map to glyphs a to e, whose streams are objects 11 to 15. Object 11 + g is
  // therefore glyph 'a' + g throughout the test.
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /FirstChar 97 "
      "/LastChar 101 /Widths [10 10 10 10 10] /Encoding << /Differences [97 /a /b /c /d /e] >> "
      "/CharProcs << /a 11 0 R /b 12 0 R /c 13 0 R /d 14 0 R /e 15 0 R >> >>";
  struct Case {
    const char* content;
    const char* entered;  // the glyphs entered at each text element
    const char* listed;   // the glyphs (of a to e) with a list afterwards
  } cases[] = {
      {"BT /T3 10 Tf (abc) Tj ET", "", ""},
      {"BT /T3 10 Tf (abc) Tj ET /Fm Do", "", ""},
      {"BT /T3 10 Tf (abc) Tj ET", "b", "b"},
      {"BT /T3 10 Tf [(b) -10 (cb)] TJ ET", "cc", "c"},
      {"BT /T3 10 Tf (d) ' 1 2 (e) \" ET", "ea", "ae"},
      {"BT /T3 10 Tf (d) Tj ET /Fm Do", "d", "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    std::map<int, std::string> extra = {
        {10, font},
        {16, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /T3 10 0 R >> >>",
                              "BT /T3 10 Tf (de) Tj ET")}};
    // The rectangle starts at 0 0, so its width identifies the glyph drawn: a gives 1 and e gives
    // 5.
    for (int g = 0; g < 5; ++g) extra[11 + g] = test::StreamBody("", "10 0 d0 0 0 " + std::to_string(g + 1) + " 1 re f");
    auto d = test::MakePage({c.content}, "<< /Font << /T3 10 0 R >> /XObject << /Fm 16 0 R >> >>", extra);
    DispListReader r;
    std::vector<double> widths;
    size_t texts = 0;
    // Held in a std::function so that it can call itself for a form. Each FormBegin or
    // Type3FontBegin is matched by an End before the outer loop goes on.
    std::function<void()> walk = [&] {
      while (Element* e = r.Next()) {
        if (e->GetType() == Element::e_form) {
          r.FormBegin();
          walk();
          r.End();
        }
        if (e->GetType() != Element::e_text) continue;
        ++texts;
        // Every listed glyph is entered at every text element, whether or not that element shows
        // it. With "ea" and two text elements the widths are 5, 1, 5, 1.
        for (const char* g = c.entered; *g; ++g) {
          r.Type3FontBegin(static_cast<Byte>(*g), 0, 0, nullptr);
          while (Element* ge = r.Next())
            if (ge->GetType() == Element::e_path && ge->GetPathPointCount() >= 4) widths.push_back(ge->GetPathPoints()[2]);
          r.End();
        }
      }
    };
    r.Begin(d.page, nullptr);
    walk();
    // The cache is looked up and queried while the reader is still open on the page; r.End() comes
    // after the last lookup.
    DispCache* cache = DispCache::FindDispListCache(*d.doc);
    ASSERT_TRUE(cache);
    std::string listed;
    for (int g = 0; g < 5; ++g) {
      try {
        // FindDispView throws for an object without a list, so the letter on the next line is
        // added only for glyphs that have one.
        cache->FindDispView(d.page, d.doc->GetObj(11 + g));
        listed += static_cast<char>('a' + g);
      } catch (const Common::Exception&) {
      }
    }
    r.End();
    EXPECT_EQ(listed, c.listed);
    // Each entry drew its own glyph, from a list built once.
    std::vector<double> expected;
    // Uses the number of text elements counted in the walk. In the last case the page and the form
    // give one each, so d is entered twice and 4, 4 is expected.
    for (size_t t = 0; t < texts; ++t)
      for (const char* g = c.entered; *g; ++g) expected.push_back(*g - 'a' + 1);
    EXPECT_EQ(widths, expected);
  }
}

TEST(DispListBuilderTest, ContentsArraySkipsEntriesThatAreNoStreams) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [4 0 R 5 0 R 6 0 R] >>");
  b.Stream(4, "", "1 w");
  // A plain integer among the content streams. The streams on both sides must still be recorded,
  // in order, and without the view failing.
  b.Object(5, "42");
  b.Stream(6, "", "2 w");
  test::OnePageDoc d;
  d.bytes = b.FinishClassic("/Root 1 0 R");
  // The document is created from the pointer and size of d.bytes, so the bytes have to be in place
  // first.
  d.doc = std::make_unique<SDF::SDFDoc>(d.bytes.data(), d.bytes.size());
  d.page = d.doc->GetObj(3);
  EXPECT_EQ(PageList(d), Cat({Rec(k_w, {1.0f}), Rec(k_w, {2.0f})}));
}

// The form's resources name the form itself. Its inner Do leaves no record, so its list holds 3 w
// alone and a reader replaying it cannot recurse for ever.
TEST(DispListBuilderTest, SelfDrawingFormIsRecordedOnce) {
  auto d = test::MakePage({"/Fm0 Do"}, "<< /XObject << /Fm0 10 0 R >> >>",
                          {{10, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                                                 "/Resources << /XObject << /Fm0 10 0 R >> >>",
                                                 "3 w /Fm0 Do")}});
  DispCache cache(64u << 20, false);
  std::shared_ptr<Disp> hold;
  DispView* view = cache.GetDispView(d.page, &d, hold);
  const Bytes page = test::ReadList(view);
  ASSERT_EQ(page.size(), 9u);
  EXPECT_EQ(page[0], k_DoForm);
  // The reference in the DoForm record is the key under which the form's own list is found.
  DispView* fv = cache.FindDispView(d.page, RefAt(page, 1));
  EXPECT_EQ(test::ReadList(fv), Rec(k_w, {3.0f}));
  cache.ReleaseDispView(&d, hold);
}

// Inside its own list the pattern cannot be its own fill, so its scn is recorded as the colour 1 1
// 1 and the rectangle is painted white. The page's list still refers to the pattern.
TEST(DispListBuilderTest, SelfFillingPatternRecordsWhite) {
  auto d = test::MakePage(
      {"/Pattern cs /P0 scn 0 0 1 1 re f"}, "<< /Pattern << /P0 10 0 R >> >>",
      {{10, test::StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                             "/Resources << /Pattern << /P0 10 0 R >> >>",
                             "/P0 scn 0 0 1 1 re f")}});
  DispCache cache(64u << 20, false);
  std::shared_ptr<Disp> hold;
  DispView* view = cache.GetDispView(d.page, &d, hold);
  const Bytes page = test::ReadList(view);
  // The cs record takes bytes 0 to 8, which puts the pattern's opcode at 9 and its reference at
  // 10. The minimum size keeps both reads in range.
  ASSERT_GE(page.size(), 10u + 21u);
  EXPECT_EQ(page[9], k_scn_pattern);
  DispView* pv = cache.FindDispView(d.page, RefAt(page, 10));
  EXPECT_EQ(test::ReadList(pv), Cat({Rec(k_rg, {1, 1, 1}), Rec(k_re, {0, 0, 1, 1}), Rec(k_f)}));
  cache.ReleaseDispView(&d, hold);
}

TEST(DispListBuilderTest, FontNamesResolveInTheirOwnListEachTime) {
  // /F1 names one font on the page and another in the form; each list
  // refers to its own, at every Tf.
  auto d = test::MakePage({"/F1 5 Tf /Fm0 Do /F1 6 Tf"}, "<< /Font << /F1 10 0 R >> /XObject << /Fm0 12 0 R >> >>",
                          {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                           {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
                           {12, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                                                 "/Resources << /Font << /F1 11 0 R >> >>",
                                                 "/F1 7 Tf /F1 8 Tf")}});
  DispCache cache(64u << 20, false);
  std::shared_ptr<Disp> hold;
  const Bytes page = test::ReadList(cache.GetDispView(d.page, &d, hold));
  // A Tf record is 13 bytes: opcode, 8-byte reference, 4-byte size. The 9-byte DoForm sits between
  // two of them, so its reference is at 14 and the second font's at 23.
  ASSERT_EQ(page.size(), 13u + 9u + 13u);
  // Answers an empty string for a null font or a missing name, so a wrong reference shows up as a
  // mismatch.
  auto base_font = [](SDF::Obj* f) -> std::string {
    SDF::Obj* n = f ? f->FindObj(SDF::Name("BaseFont")) : nullptr;
    return n && n->IsName() ? n->GetName() : "";
  };
  EXPECT_EQ(page[0], k_Tf);
  EXPECT_EQ(page[22], k_Tf);
  EXPECT_EQ(base_font(RefAt(page, 1)), "Helvetica");
  // The second Tf must give the same object as the first, even though the form used /F1 for
  // another font in between.
  EXPECT_EQ(RefAt(page, 23), RefAt(page, 1));
  const Bytes form = test::ReadList(cache.FindDispView(d.page, RefAt(page, 14)));
  ASSERT_EQ(form.size(), 26u);
  EXPECT_EQ(base_font(RefAt(form, 1)), "Courier");
  EXPECT_EQ(RefAt(form, 14), RefAt(form, 1));
  float size = 0;
  // The second record starts at 13, so its size is at 13 + 1 + 8 = 22.
  std::memcpy(&size, &form[22], 4);
  EXPECT_EQ(size, 8.0f);
  cache.ReleaseDispView(&d, hold);
}

TEST(DispListBuilderTest, FourBadTokensInARowEndTheListThreeDoNot) {
  // ")" alone is stepped over by the lexer; an operator whose operand is of
  // the wrong kind fails.
  bool failed = false;
  auto three = test::MakePage({"(a) w (b) w (c) w 2 w"});
  // Three failures in a row still let 2 w be recorded, yet the view ends as failed.
  EXPECT_EQ(PageList(three, &failed), Rec(k_w, {2.0f}));
  EXPECT_TRUE(failed);
  auto four = test::MakePage({"(a) w (b) w (c) w (d) w 2 w"});
  // With a fourth failure the parse stops before 2 w, so the list stays empty. ReadList clears
  // `failed` on entry, so the value from the first document does not carry over.
  EXPECT_TRUE(PageList(four, &failed).empty());
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
