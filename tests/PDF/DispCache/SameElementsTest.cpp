// The display-list reader against the content-stream reader: the same
// elements, nesting, points, text bytes and objects, on fixtures and on
// every page of the shared corpus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../CorpusWalk.h"
#include "DispCacheTestUtil.h"
#include "PDF/DispCache/DispListReader.h"
#include "PDF/Render/Images/CachedImage.h"
#include "PDF/ElementReaderImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "support/TestData.h"

namespace zel {
namespace PDF {
namespace {

// One element flattened into plain values, so that the results of two readers can be compared
// after both have moved on. What `points` holds depends on `type`: path coordinates, a text matrix
// with its adjustment, facts about marked-content properties, or the dimensions of an inline
// image. `text` likewise holds either shown bytes or a tag name. `obj` is compared by address, so
// both readers have to run on the same open document.
struct Item {
  Int32 depth = 0;
  Int32 type = 0;
  std::vector<double> points;
  std::vector<Byte> path_types;
  std::vector<Byte> text;
  const void* obj = nullptr;
  bool visible = true;
};

// The numeric values appear in the messages of Compare: "outcome 0/1" means the first reader
// finished and the second one threw.
enum class Outcome { e_read, e_failed, e_fallback };

// Every element the reader gives after `begin`, entering forms, tiling
// patterns of filled paths and soft masks, as a consumer would.
Outcome Collect(IPDFElementReader& r, const std::function<void()>& begin, std::vector<Item>& out,
                UInt32 max_items = 200000) {
  // A std::function because the lambda calls itself. One call reads one level until Next gives
  // null; closing that level is left to the caller, which pairs each begin with an End.
  std::function<void(Int32)> walk = [&](Int32 depth) {
    while (Element* e = r.Next()) {
      // The cap is tested after Next, so the element just read is dropped. The levels above still
      // run their End and stop in the same way at their next element. Both readers are cut at the
      // same count, which keeps their lists comparable.
      if (out.size() >= max_items) return;
      Item it;
      it.depth = depth;
      it.type = e->GetType();
      it.visible = e->IsOCVisible();
      if (it.type == Element::e_path) {
        // The arrays are copied, so an item does not depend on how long the reader keeps the
        // element's own storage. A null pointer leaves the vector empty.
        if (const double* p = e->GetPathPoints()) it.points.assign(p, p + e->GetPathPointCount());
        if (const Byte* t = e->GetPathTypes()) it.path_types.assign(t, t + e->GetPathTypesCount());
        // The space a filling pattern is placed in: the base matrix of
        // the level that defines it.
        if (GState* gs = e->GetGState(); gs && gs->GetFillColorSpace().GetType() == ColorSpace::e_pattern) {
          // These six values follow the coordinates. If only one reader sees a pattern fill, the
          // two vectors differ in length and Diff reports the element.
          const Matrix2D m = r.GetElementBaseMatrix(gs, true);
          it.points.insert(it.points.end(), {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v});
        }
      } else if (it.type == Element::e_text) {
        if (const Byte* t = e->GetTextData()) it.text.assign(t, t + e->GetTextDataSize());
        // Where the run stands: the text matrix (moved by the adjustments
        // and placements of a TJ) and its pending adjustment.
        const Matrix2D m = e->GetTextMatrix();
        // Seven values in a fixed order. Index 6 in a "point 6" message is therefore the pending
        // adjustment, and indexes 4 and 5 are the offset of the matrix.
        it.points = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v, e->GetPosAdjustment()};
      } else if (it.type == Element::e_image || it.type == Element::e_form) {
        // Just the address is kept; the content of a form is compared through the items read
        // inside it.
        it.obj = e->GetXObject();
      } else if (it.type == Element::e_marked_content_begin || it.type == Element::e_marked_content_point) {
        // The tag's name, and the properties as the consumer reads them:
        // their kind, their MCID and their number of entries.
        if (SDF::Obj* tag = e->GetMCTag(); tag && tag->IsName()) {
          const std::string name = tag->GetName();
          it.text.assign(name.begin(), name.end());
        }
        if (SDF::Obj* props = e->GetMCPropertyDict()) {
          SDF::Obj* mcid = props->IsDict() ? props->FindObj("MCID") : nullptr;
          // -1 marks what is absent. `<</MCID 1>>` gives its kind, 1 and 1; an empty dictionary
          // gives its kind, -1 and 0; properties that are not a dictionary give their kind, -1 and
          // -1.
          it.points = {static_cast<double>(props->GetType()), mcid && mcid->IsNumber() ? mcid->GetNumber() : -1.0,
                       props->IsDict() ? static_cast<double>(props->Size()) : -1.0};
        }
      } else if (it.type == Element::e_inline_image) {
        // The size of the image data is recorded but not the bytes, so two images of equal shape
        // and length count as the same here.
        it.points = {static_cast<double>(e->GetImageWidth()), static_cast<double>(e->GetImageHeight()),
                     static_cast<double>(e->GetComponentNum()), static_cast<double>(e->GetImageDataSize())};
      }
      // Pushed before anything is entered, so the list is in preorder: a form at depth 0 is
      // followed by its content at depth 1. `it` is moved from here on, and the code below asks
      // the element again.
      out.push_back(std::move(it));
      // Elements at depth 12 are still recorded but not entered. This bounds the walk for content
      // that draws itself, such as the self-drawing form in the fixtures. It continues rather than
      // returns, so the siblings at this depth are read too.
      if (depth >= 12) continue;
      if (e->GetType() == Element::e_form) {
        // FormBegin works on the element just read, so no Next may come between. End then makes
        // the next Next go on in the stream that drew the form.
        r.FormBegin();
        walk(depth + 1);
        r.End();
        continue;
      }
      GState* gs = e->GetGState();
      // The font is tested for validity before its type is asked, since text can name a font that
      // the resources lack, as the "missing resources" fixture does.
      if (e->GetType() == Element::e_text && gs && gs->GetFont().IsValid() &&
          gs->GetFont().GetType() == Font::e_Type3) {
        // Each glyph of a Type 3 font's text, as a renderer enters it.
        const std::vector<Byte> codes(e->GetTextData(), e->GetTextData() + e->GetTextDataSize());
        for (Byte code : codes) {
          r.Type3FontBegin(code, 0, 0, nullptr);
          walk(depth + 1);
          r.End();
        }
        continue;
      }
      // Shading patterns are left out because they have no content stream to enter. The pattern's
      // object is tested before its type, which covers a pattern name that resolves to nothing.
      if (e->GetType() == Element::e_path && e->IsFilled() && gs &&
          gs->GetFillColorSpace().GetType() == ColorSpace::e_pattern && gs->GetFillPattern().GetSDFObj() &&
          gs->GetFillPattern().GetType() != PatternColor::e_shading) {
        r.PatternBegin(gs, true, false);
        walk(depth + 1);
        r.End();
      }
      // This can run after a pattern was entered and closed just above, so `e` and `gs` of this
      // level have to be usable again after that End. Forms and Type 3 text have already gone on
      // to the next element.
      if (gs && gs->GetSoftMask() && (e->GetType() == Element::e_path || e->GetType() == Element::e_image)) {
        r.SoftMaskBegin(false);
        walk(depth + 1);
        r.End();
      }
    }
  };
  // `begin` runs inside the try, so a failure to open the stream becomes an outcome like a failure
  // while reading. After an exception `out` keeps what was read up to that point, and Compare
  // checks that part as well.
  try {
    begin();
    walk(0);
    // Closes the one level that `begin` opened. If that level was put on top of an open page, the
    // page stays open and can be read on by a second call.
    r.End();
  } catch (const CacheException& e) {
    // This handler stands before the general one, so a cache failure counts as e_fallback even
    // where it could also be caught as a Common::Exception. Setting the environment variable
    // prints the reason.
    if (std::getenv("ZEL_SHOW_FALLBACK")) std::printf("fallback: %s (%s)\n", e.what(), e.GetFunction().c_str());
    return Outcome::e_fallback;
  } catch (const Common::Exception&) {
    return Outcome::e_failed;
  }
  return Outcome::e_read;
}

// The usual case: a page read from its start, without an optional-content context.
Outcome Collect(IPDFElementReader& r, SDF::Obj* page, std::vector<Item>& out, UInt32 max_items = 200000) {
  return Collect(r, [&] { r.Begin(page, nullptr); }, out, max_items);
}

// Single precision keeps about 7 digits.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-4 + 1e-5 * std::max(std::fabs(a), std::fabs(b)); }

// Returns a description of the first difference, or an empty string when the lists agree.
std::string Diff(const std::vector<Item>& a, const std::vector<Item>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const Item &x = a[i], &y = b[i];
    char buf[160];
    // The label gives the types and depths of both sides. If these pairs are equal and no point is
    // named, the difference lies in the text, object, visibility, path types or number of points.
    std::snprintf(buf, sizeof buf, "element %zu: type %d/%d depth %d/%d", i, x.type, y.type, x.depth, y.depth);
    if (x.type != y.type || x.depth != y.depth || x.text != y.text || x.obj != y.obj || x.visible != y.visible ||
        x.path_types != y.path_types || x.points.size() != y.points.size())
      return buf;
    // The sizes are equal by now, so both vectors can be indexed by k. Near allows 100 against
    // 100.001, as the tolerance there is about 0.0011, but not 100 against 100.002.
    for (size_t k = 0; k < x.points.size(); ++k)
      if (!Near(x.points[k], y.points[k])) return std::string(buf) + " point " + std::to_string(k);
  }
  // Checked last, so that the earliest differing element is named where there is one. This message
  // means that the shorter list is a prefix of the longer one.
  if (a.size() != b.size()) return "counts " + std::to_string(a.size()) + "/" + std::to_string(b.size());
  return "";
}

// Both readers over one page: "" when they agree or the cache sent the
// page to the fallback; otherwise what differs.
std::string Compare(SDF::Obj* page, bool* fell_back = nullptr, bool* direct_failed = nullptr) {
  std::vector<Item> direct, replayed;
  ElementReaderImpl plain;
  const Outcome d = Collect(plain, page, direct);
  DispListReader cached;
  const Outcome c = Collect(cached, page, replayed);
  // Both flags are set before the first return. An empty result alone does not tell agreement from
  // fallback; a caller that cares has to look at `fell_back`.
  if (fell_back) *fell_back = c == Outcome::e_fallback;
  if (direct_failed) *direct_failed = d == Outcome::e_failed;
  if (c == Outcome::e_fallback) return "";
  // Both readers must end alike. If both failed, the items gathered before the failure are still
  // compared below, but no forms are begun.
  if (d != c) return "outcome " + std::to_string(static_cast<int>(d)) + "/" + std::to_string(static_cast<int>(c));
  std::string diff = Diff(direct, replayed);
  if (!diff.empty() || d != Outcome::e_read) return diff;
  // The forms the page draws, each begun on its own as an appearance or a
  // form would be, with the page's resources around its own; a few per
  // page keep the corpus run short.
  constexpr size_t kFormsPerPage = 4;
  SDF::Obj* resources = FindPageResources(page);
  std::set<const void*> seen;
  for (const Item& it : direct) {
    if (seen.size() >= kFormsPerPage) break;
    // The insert comes last in the condition, so `seen` counts just the top-level forms that are
    // tried. A form drawn twice is begun once.
    if (it.depth != 0 || it.type != Element::e_form || !it.obj || !seen.insert(it.obj).second) continue;
    // Item keeps a const address for comparison, while Begin takes a mutable object; the pointer
    // came from GetXObject as a mutable one.
    SDF::Obj* form = const_cast<SDF::Obj*>(static_cast<const SDF::Obj*>(it.obj));
    std::vector<Item> a, b;
    // Both readers are reused after the page. For the cached one this matters: a stream begun on
    // its own is replayed from lists that reading the page left behind, and a reader that has read
    // no page throws CacheException instead.
    const Outcome fa = Collect(plain, [&] { plain.Begin(form, resources, nullptr, false); }, a);
    const Outcome fb = Collect(cached, [&] { cached.Begin(form, resources, nullptr, false); }, b);
    // A form that falls back is passed over without a trace; `fell_back` speaks of the page alone.
    if (fb == Outcome::e_fallback) continue;
    if (fa != fb) return "form outcome " + std::to_string(static_cast<int>(fa)) + "/" + std::to_string(static_cast<int>(fb));
    diff = Diff(a, b);
    if (!diff.empty()) return "form begun alone, " + diff;
  }
  return "";
}

// One page described by its parts. The keys of `extra` are object numbers, which the resources and
// the other objects refer to, as in `10 0 R`.
struct Fixture {
  const char* name;
  std::vector<std::string> contents;
  std::string resources;
  std::map<int, std::string> extra;
  bool fallback;  // the cache sends this page to the other reader
};

// Text arrays enough to fill several blocks of the list's item store, and
// one whose string alone is larger than a block.
std::string ManyTextArrays() {
  std::string s = "BT /F1 10 Tf 1 1 Td ";
  // For i = 100 this adds `[(w100) -10 (x) [2 2] (y)] TJ`. The changing string and numbers make a
  // mix-up between arrays visible in the text bytes or the adjustment. The inner array puts an
  // item of an unexpected kind into each TJ.
  for (int i = 0; i < 1500; ++i)
    s += "[(w" + std::to_string(i) + ") -" + std::to_string(i % 90) + " (x) [2 " + std::to_string(i % 7) + "] (y)] TJ ";
  // A single string of 40000 bytes with more items after it, so reading has to find its way past
  // the oversized entry to reach `(end)`.
  s += "[(" + std::string(40000, 'z') + ") 12 (end)] TJ ET";
  return s;
}

// Each entry is read by both readers through Compare, and the expected fallback is checked in both
// directions.
TEST(SameElementsTest, Fixtures) {
  using test::StreamBody;
  // Used as object 10 by the entries that show text through /F1. Helvetica is one of the standard
  // fonts, so no font program has to be supplied.
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  // Malformed content does not by itself mean fallback: absent resources and a doubled bracket are
  // expected to replay. An inline image with 3 bits per component, a run of four misplaced strings
  // and a Type 3 font whose glyph shows its own font are expected to fall back. A form or a
  // pattern that names itself is not.
  const Fixture fixtures[] = {
      {"paths and state", {"q 2 w 1 0 0 1 5 5 cm 0 0 m 10 0 l 10 10 20 20 30 5 c h S Q 0 0 5 5 re W n 1 1 1 rg 0 0 5 5 re f"}, "<<>>", {}, false},
      {"text", {"BT /F1 12 Tf 10 10 Td (AB) Tj [(A) -20 (B)] TJ 1 2 (C) \" (D) ' T* 3 Tr ET"}, "<< /Font << /F1 10 0 R >> >>", {{10, font}}, false},
      {"doubled [ TJ", {"BT /F1 12 Tf [[(a) 10 (b)] TJ ET"}, "<< /Font << /F1 10 0 R >> >>", {{10, font}}, false},
      {"every kind of TJ item",
       {"BT /F1 12 Tf 10 10 Td [(ab) -250 (c) [30 4] (d) [1 2 3] (e) [/x] (f) /n true () 0.5 (g)] TJ [] TJ "
        "[(h)] TJ (i) TJ 2 0 0 2 5 5 Tm [(j) 1e3 (k)] TJ ET"},
       "<< /Font << /F1 10 0 R >> >>", {{10, font}}, false},
      {"many text arrays", {ManyTextArrays()}, "<< /Font << /F1 10 0 R >> >>", {{10, font}}, false},
      {"missing resources", {"/Nope Do /Sh sh /GS gs /CS cs 0 0 1 1 re f BT /Missing 10 Tf (x) Tj ET"}, "<<>>", {}, false},
      {"marked content", {"/Tag BMC EMC /T <</MCID 1>> BDC 0 0 1 1 re f EMC /P MP /P <<>> DP"}, "<<>>", {}, false},
      {"marked content with named properties",
       {"/Span /MC0 BDC (x) Tj EMC /Art <</MCID 7 /Lang (en)>> BDC /Tag /MC1 DP EMC /Q /Absent BDC EMC"},
       "<< /Properties << /MC0 << /MCID 3 >> /MC1 << /A 1 /B 2 >> >> >>", {}, false},
      {"contents in parts", {"1 w 0 0 m 5 5", "l S BT /F1 9 Tf (A) Tj", " ET"}, "<< /Font << /F1 10 0 R >> >>", {{10, font}}, false},
      {"endstream inside content", {"0 0 1 1 re f endstream 0 0 2 2 re f"}, "<<>>", {}, false},
      {"inline images", {"BI /W 2 /H 2 /BPC 8 /CS /G ID abcd EI 0 0 1 1 re f BI /W 1 /H 1 /BPC 1 /IM true ID a EI"}, "<<>>", {}, false},
      {"bad inline image", {"BI /W 2 /H 2 /BPC 3 /CS /G ID abcd EI 0 0 1 1 re f"}, "<<>>", {}, true},
      {"four bad tokens", {"(a) w (b) w (c) w (d) w 0 0 1 1 re f"}, "<<>>", {}, true},
      {"self-drawing form",
       {"/Fm0 Do 0 0 1 1 re f"},
       "<< /XObject << /Fm0 10 0 R >> >>",
       {{10, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Matrix [2 0 0 2 1 1] "
                        "/Resources << /XObject << /Fm0 10 0 R >> >>",
                        "0 0 m 3 3 l S /Fm0 Do")}},
       false},
      {"recursive pattern",
       {"/Pattern cs /P0 scn 0 0 10 10 re f"},
       "<< /Pattern << /P0 10 0 R >> >>",
       {{10, StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                        "/Matrix [1 0 0 1 3 3] /Resources << /Pattern << /P0 10 0 R >> >>",
                        "0 0 2 2 re f")}},
       false},
      {"soft mask",
       {"/GS0 gs 0 0 10 10 re f"},
       "<< /ExtGState << /GS0 10 0 R >> >>",
       {{10, "<< /Type /ExtGState /SMask << /S /Luminosity /G 11 0 R >> >>"},
        {11, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>",
                        "1 g 0 0 5 5 re f")}},
       false},
      {"recursive Type 3 font",
       {"BT /T3 10 Tf (a) Tj ET 0 0 1 1 re f"},
       "<< /Font << /T3 10 0 R >> >>",
       {{10, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /FirstChar 97 "
             "/LastChar 97 /Widths [10] /Encoding << /Differences [97 /a] >> /CharProcs << /a 11 0 R >> "
             "/Resources << /Font << /T3 10 0 R >> >> >>"},
        {11, StreamBody("", "10 0 d0 BT /T3 1 Tf (a) Tj ET")}},
       true},  // the glyph's own list diverges: entering it sends the page to the other reader
      {"Type 3 glyphs shown in a form and in the page",
       {"BT /T3 10 Tf (ab) Tj ET /Fm Do"},
       "<< /Font << /T3 10 0 R >> /XObject << /Fm 14 0 R >> >>",
       {{10, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /FirstChar 97 "
             "/LastChar 99 /Widths [10 10 10] /Encoding << /Differences [97 /a /b /c] >> "
             "/CharProcs << /a 11 0 R /b 12 0 R /c 13 0 R >> >>"},
        {11, StreamBody("", "10 0 d0 0 0 m 5 5 l S")},
        {12, StreamBody("", "10 0 0 0 9 9 d1 0 0 5 5 re f")},
        {13, StreamBody("", "10 0 d0 1 0 0 rg 0 0 1 1 re f")},
        {14, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Matrix [1 0 0 1 3 3]",
                        "BT /T3 5 Tf 2 2 Td (cba) Tj ET")}},
       false},
      {"Type 3 glyph drawing a form and an image of its font's resources",
       {"BT /T3 10 Tf (aba) Tj ET BT /T3 12 Tf (b) Tj ET"},
       "<< /Font << /T3 10 0 R >> >>",
       {{10, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /FirstChar 97 "
             "/LastChar 98 /Widths [10 10] /Encoding << /Differences [97 /a /b] >> "
             "/CharProcs << /a 11 0 R /b 12 0 R >> /Resources << /XObject << /G 13 0 R /I 14 0 R >> >> >>"},
        {11, StreamBody("", "10 0 0 0 9 9 d1 q 2 0 0 2 1 1 cm /G Do Q 0 0 m 9 9 l S")},
        {12, StreamBody("", "10 0 0 0 9 9 d1 q 4 0 0 4 0 0 cm /I Do Q")},
        {13, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 5 5]", "0 0 3 3 re f /I Do")},
        {14, StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                        "/BitsPerComponent 8 /ImageMask false",
                        std::string(1, '\x80'))}},
       false},
      {"forms nested three deep",
       {"/A Do"},
       "<< /XObject << /A 10 0 R >> >>",
       {{10, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /B 11 0 R >> >>",
                        "1 w /B Do 0 0 m 1 1 l S")},
        {11, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /C 12 0 R >> >>",
                        "/C Do 2 2 m 3 3 l S")},
        {12, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "5 5 m 6 6 l S")}},
       false},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    // `d` owns the document, and the items hold addresses of its objects, so it has to live
    // through the comparison.
    auto d = test::MakePage(f.contents, f.resources, f.extra);
    bool fell_back = false;
    EXPECT_EQ(Compare(d.page, &fell_back), "");
    // Needed beside the check above, because Compare also returns an empty string on fallback.
    // Without this line a fixture could stop being replayed and still pass.
    EXPECT_EQ(fell_back, f.fallback);
  }
}

// Checks what Collect does not record: the matrix and the stroke colour in force inside a glyph.
// The page sets a red fill and no stroke colour, so a stroke component of 1 inside the glyph can
// come only from the text's fill.
TEST(SameElementsTest, Type3GlyphsReplayAsTheyParse) {
  auto d = test::MakePage(
      {"1 0 0 rg BT /T3 10 Tf 5 5 Td (ab) Tj ET"}, "<< /Font << /T3 10 0 R >> >>",
      {{10, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /FirstChar 97 "
            "/LastChar 98 /Widths [10 10] /Encoding << /Differences [97 /a /b] >> /CharProcs << /a 11 0 R /b 12 0 R >> >>"},
       {11, test::StreamBody("", "10 0 d0 0 0 m 5 5 l S")},
       {12, test::StreamBody("", "10 0 d0 0 0 5 5 re f")}});
  // Runs the same steps on either reader and gives one row per element drawn by a glyph: type, two
  // scales, two offsets, then the first stroke component as the last value.
  auto glyphs = [&](IPDFElementReader& r) {
    std::vector<std::vector<double>> out;
    r.Begin(d.page, nullptr);
    while (Element* e = r.Next()) {
      if (e->GetType() != Element::e_text) continue;
      const Byte* t = e->GetTextData();
      for (Int32 i = 0; i < e->GetTextDataSize(); ++i) {
        r.Type3FontBegin(t[i], 0, 0, nullptr);
        while (Element* g = r.Next()) {
          std::vector<double> item{static_cast<double>(g->GetType())};
          const Matrix2D m = g->GetCTM();
          item.insert(item.end(), {m.m_a, m.m_d, m.m_h, m.m_v});
          if (GState* gs = g->GetGState()) item.push_back(gs->GetStrokeColor().Get(0));
          out.push_back(item);
        }
        // Closes the glyph's level, so that the next code, or the outer Next, goes on from the
        // page.
        r.End();
      }
    }
    r.End();
    return out;
  };
  ElementReaderImpl plain;
  DispListReader cached;
  const auto a = glyphs(plain);
  const auto b = glyphs(cached);
  // Two codes, `a` and `b`, whose procedures paint one path each; the d0 operator in front gives
  // no element of its own. The fixed count keeps two empty results from passing as equal.
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t k = 0; k < a[i].size(); ++k) EXPECT_TRUE(Near(a[i][k], b[i][k])) << i << " " << k;
  // The glyph strokes in the text's fill colour.
  EXPECT_EQ(b[0].back(), 1.0);
}

// Shows where the fallback of the "recursive Type 3 font" fixture arises: the page's own list can
// be read up to the text, and the failure comes on entering the glyph.
TEST(SameElementsTest, GlyphOfARecursiveType3FontIsReadTheOtherWay) {
  auto d = test::MakePage(
      {"BT /T3 10 Tf (a) Tj ET"}, "<< /Font << /T3 10 0 R >> >>",
      {{10, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /FirstChar 97 "
            "/LastChar 97 /Widths [10] /Encoding << /Differences [97 /a] >> /CharProcs << /a 11 0 R >> "
            "/Resources << /Font << /T3 10 0 R >> >> >>"},
       {11, test::StreamBody("", "10 0 d0 BT /T3 1 Tf (a) Tj ET")}});
  DispListReader r;
  r.Begin(d.page, nullptr);
  Element* e = nullptr;
  // Stops with the text as the current element, which Type3FontBegin needs. `e` is null if the
  // page ends first, hence the assertion.
  while ((e = r.Next()) && e->GetType() != Element::e_text) {
  }
  ASSERT_TRUE(e);
  r.Type3FontBegin('a', 0, 0, nullptr);
  // Type3FontBegin stands outside this check, so it has to succeed; the exception is expected from
  // Next.
  EXPECT_THROW(while (r.Next()) {}, CacheException);
  // The glyph's level and the page's are both still open after the exception; this drops them
  // together instead of one End for each.
  r.ClearStack();
}

// A page drawing a form that has a matrix, a pattern and a nested form of
// its own resources and a font only the page's resources name; object 13
// is a stream the page never uses.
test::OnePageDoc FormPage() {
  using test::StreamBody;
  // The two matrices combine to a recognisable place: the origin of /Inner moves to (3, 3) in /Fm
  // and from there to 2 * 3 + 5 = 11 in both directions on the page. With the matrix of /Fm
  // ignored it stays at (3, 3).
  return test::MakePage(
      {"0 0 m 9 9 l S /Fm Do 1 1 2 2 re f"},
      "<< /XObject << /Fm 10 0 R >> /Font << /F1 14 0 R >> >>",
      {{10, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [2 0 0 2 5 5] "
                       "/Resources << /Pattern << /P 11 0 R >> /XObject << /Inner 12 0 R >> >>",
                       "/Pattern cs /P scn 0 0 4 4 re f /Inner Do BT /F1 8 Tf 1 1 Td (xy) Tj ET")},
       {11, StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] /XStep 2 /YStep 2",
                       "0 0 1 1 re f")},
       {12, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Matrix [1 0 0 1 3 3]",
                       "q 3 w 0 0 m 4 4 l S Q /Tag BMC 2 2 m 3 3 l S EMC")},
       {13, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "0 0 m 1 1 l S")},
       {14, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
}

// Compares a stream begun on its own in the two readers, in two situations: after the page was
// read and closed, and while the page is still open beneath it.
TEST(SameElementsTest, StreamsBegunOnTheirOwnReplayTheirLists) {
  struct Case {
    const char* name;
    int stream;  // 0: the page itself
    bool page_resources;
    bool ignore_matrix;
    bool on_open_page;  // begun while the page's first element is current
  };
  // The nested form can be begun without resources because its content uses just path, state and
  // plain marked-content operators. The outer form needs the page's, since /F1 is named nowhere
  // else.
  const Case cases[] = {
      {"page", 0, false, false, false},
      {"form with its matrix", 10, true, false, false},
      {"form, matrix ignored", 10, true, true, false},
      {"nested form, no resources given", 12, false, false, false},
      {"form on top of the open page", 10, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = FormPage();
    SDF::Obj* stream = c.stream ? d.doc->GetObj(c.stream) : nullptr;
    SDF::Obj* resources = c.page_resources ? d.page->FindObj("Resources") : nullptr;
    // `begin(r)` opens nothing yet; it returns a closure that does. Collect can then run it inside
    // its try, while `on_top` calls it at once.
    const auto begin = [&](IPDFElementReader& r) {
      return [&] {
        if (stream) r.Begin(stream, resources, nullptr, c.ignore_matrix);
        else r.Begin(d.page, nullptr);
      };
    };
    std::vector<Item> direct, replayed;
    ElementReaderImpl plain;
    ASSERT_EQ(Collect(plain, begin(plain), direct), Outcome::e_read);
    // Without this, two readers that both gave nothing would compare as equal.
    ASSERT_FALSE(direct.empty());

    DispListReader cached;
    if (!c.on_open_page) {
      // A page read and closed before: its lists stay with the cache.
      std::vector<Item> page_items;
      // Has to come before the stream is begun: the stream's list is made along with the page's.
      ASSERT_EQ(Collect(cached, d.page, page_items), Outcome::e_read);
      ASSERT_EQ(Collect(cached, begin(cached), replayed), Outcome::e_read);
      EXPECT_EQ(Diff(direct, replayed), "");
      // With no level open, Next returns null rather than throwing.
      EXPECT_EQ(cached.Next(), nullptr);
      continue;
    }
    // The stream goes on top of the page and hands the page back at its end.
    std::vector<Item> page_direct, page_rest;
    ASSERT_EQ(Collect(plain, d.page, page_direct), Outcome::e_read);
    // Opens the page, takes one element and then puts the stream on top. ASSERT_NE needs a
    // function returning void, which this lambda is; a failure leaves the lambda alone, not the
    // test.
    const auto on_top = [&] {
      cached.Begin(d.page, nullptr);
      ASSERT_NE(cached.Next(), nullptr);
      begin(cached)();
    };
    ASSERT_EQ(Collect(cached, on_top, replayed), Outcome::e_read);
    EXPECT_EQ(Diff(direct, replayed), "");
    // The empty `begin` opens nothing, so this call reads on from the page's current place and
    // then closes the page.
    ASSERT_EQ(Collect(cached, [] {}, page_rest), Outcome::e_read);
    ASSERT_FALSE(page_direct.empty());
    // `on_top` had already taken the first element. It is a stroked line with nothing to enter, so
    // it accounts for exactly one item.
    page_direct.erase(page_direct.begin());
    EXPECT_EQ(Diff(page_direct, page_rest), "");
    on_top();
    // End returns false while another level remains below and true when it closes the last one:
    // here the stream first, then the page.
    EXPECT_FALSE(cached.End());
    EXPECT_TRUE(cached.End());
    EXPECT_EQ(cached.Next(), nullptr);
  }
}

// Covers the two kinds of failure a caller must tell apart: an argument that is no usable stream,
// and a stream for which the cache holds no list.
TEST(SameElementsTest, StreamBeginFailures) {
  auto d = FormPage();
  struct Case {
    const char* name;
    SDF::Obj* stream;
    bool page_read_first;
    bool cache_failure;  // CacheException (the other reader can go on), else Common::Exception
  };
  // Object 10 fails here just because no page was read; StreamsBegunOnTheirOwnReplayTheirLists
  // begins the same object with success after a page. Object 13 is named by neither the page's
  // contents nor any resources, so reading the page makes no list for it.
  const Case cases[] = {
      {"no stream", nullptr, true, false},
      {"a page dictionary", d.page, true, false},
      {"no page read yet", d.doc->GetObj(10), false, true},
      {"a stream the page never uses", d.doc->GetObj(13), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reader for each case, so that "no page read yet" really starts without lists.
    DispListReader r;
    if (c.page_read_first) {
      std::vector<Item> items;
      ASSERT_EQ(Collect(r, d.page, items), Outcome::e_read);
    }
    if (c.cache_failure) EXPECT_THROW(r.Begin(c.stream, nullptr, nullptr, true), CacheException);
    else EXPECT_THROW(r.Begin(c.stream, nullptr, nullptr, true), Common::Exception);
    // Nothing was opened: the reader reads the next page as before.
    EXPECT_EQ(r.Next(), nullptr);
    // A half-opened level left by the failed Begin would show up in the Next above or in this
    // reading.
    std::vector<Item> items;
    EXPECT_EQ(Collect(r, d.page, items), Outcome::e_read);
    EXPECT_FALSE(items.empty());
  }
}

// Optional content where a group is visible unless its name is "off".
struct NamedGroups final : IOCContext {
  // Returns false, leaving `visible` untouched, when there is no dictionary or its name is not a
  // string: the context then gives no verdict. The name is built from pointer and length, so it
  // need not end in a zero byte.
  bool Evaluate(SDF::Obj* membership, bool& visible) override {
    SDF::Obj* name = membership && membership->IsDict() ? membership->FindObj("Name") : nullptr;
    if (!name || !name->IsString()) return false;
    visible = std::string(reinterpret_cast<const char*>(name->GetBuffer()), name->Size()) != "off";
    return true;
  }
  bool GetBaseVisibility() override { return true; }
};

// Besides comparing the readers, this checks fixed counts, so an error that both readers share
// would be noticed too.
TEST(SameElementsTest, ListEdgesUnderOptionalContent) {
  using test::StreamBody;
  const std::string groups =
      "/Properties << /Off 10 0 R /On 11 0 R >> /XObject << /Fm 12 0 R >>";
  struct Case {
    const char* name;
    std::string content;
    size_t elements;
    size_t hidden;
  };
  // In "group off" the BDC, the rectangle and the EMC are hidden and the last rectangle is not: 4
  // elements, 3 hidden. In the last case the form element and the path inside it are hidden and
  // the rectangle after it shows: 3 and 2. A visible group inside a hidden one stays hidden, which
  // gives 5 and 5.
  const Case cases[] = {
      {"state only", "2 0 0 2 0 0 cm 3 w", 0, 0},
      // The marked-content elements of a hidden section are hidden with it.
      {"group off", "/OC /Off BDC 0 0 1 1 re f EMC 2 2 1 1 re f", 4, 3},
      {"group on inside group off", "/OC /Off BDC /OC /On BDC 0 0 1 1 re f EMC EMC", 5, 5},
      {"group off inside group on", "/OC /On BDC 0 0 1 1 re f /OC /Off BDC 0 0 1 1 re f EMC EMC", 6, 3},
      {"other marked content keeps the state", "/OC /Off BDC /Span BMC 0 0 1 1 re f EMC EMC 1 1 m 2 2 l S", 6, 5},
      {"form of a group that is off", "/Fm Do 0 0 1 1 re f", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = test::MakePage(
        {c.content}, "<< " + groups + " >>",
        {{10, "<< /Type /OCG /Name (off) >>"},
         {11, "<< /Type /OCG /Name (on) >>"},
         {12, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /OC 10 0 R", "0 0 m 1 1 l S")}});
    NamedGroups oc;
    std::vector<Item> direct, replayed;
    ElementReaderImpl plain;
    ASSERT_EQ(Collect(plain, [&] { plain.Begin(d.page, &oc); }, direct), Outcome::e_read);
    DispListReader cached;
    ASSERT_EQ(Collect(cached, [&] { cached.Begin(d.page, &oc); }, replayed), Outcome::e_read);
    EXPECT_EQ(Diff(direct, replayed), "");
    // The counts are taken from the replayed list; the Diff above carries them over to the direct
    // one, visibility included.
    EXPECT_EQ(replayed.size(), c.elements);
    size_t hidden = 0;
    for (const Item& it : replayed) hidden += !it.visible;
    EXPECT_EQ(hidden, c.hidden);
    // The last list closed: nothing more to read.
    EXPECT_EQ(cached.Next(), nullptr);
  }
}

// A stream begun over an open page reads in its own optional-content
// state; once it ends the page reads on in the state it was in.
TEST(SameElementsTest, PageKeepsItsOptionalContentAcrossAStreamBegunOverIt) {
  using test::StreamBody;
  struct Case {
    const char* name;
    size_t read_before;   // page elements read before the stream is begun
    bool stream_context;  // the stream is read with the page's context, else none
  };
  // The page gives ten elements when nothing is entered: BDC, rectangle, form, BDC, two
  // rectangles, EMC, rectangle, EMC, rectangle. Reading 2 stops inside the hidden section, 3
  // leaves the form current, and 5 stops after the first rectangle of the nested section. Only the
  // tenth element lies outside the hidden section.
  const Case cases[] = {
      {"inside a hidden section, same context", 2, true},
      {"inside a hidden section, no context", 2, false},
      {"at the hidden form", 3, true},
      {"inside a nested visible section", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = test::MakePage(
        {"/OC /Off BDC 0 0 1 1 re f /Fm Do /OC /On BDC 1 1 1 1 re f 4 4 1 1 re f EMC 2 2 1 1 re f EMC "
         "3 3 1 1 re f"},
        "<< /Properties << /Off 10 0 R /On 11 0 R >> /XObject << /Fm 12 0 R >> >>",
        {{10, "<< /Type /OCG /Name (off) >>"},
         {11, "<< /Type /OCG /Name (on) >>"},
         {12, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /OC 10 0 R",
                         "/OC /On BDC 0 0 m 1 1 l S EMC 5 5 m 6 6 l S")}});
    NamedGroups oc;
    // What the page gives after its first elements, read without entering
    // anything, when no stream comes between.
    std::vector<Item> page_direct;
    ElementReaderImpl plain;
    // Leaves the page open with `read_before` elements taken, none of them entered. Used for both
    // readers, so that they start the remaining part at the same place.
    const auto skip_first = [&](IPDFElementReader& r) {
      r.Begin(d.page, &oc);
      for (size_t i = 0; i < c.read_before; ++i) ASSERT_NE(r.Next(), nullptr);
    };
    ASSERT_EQ(Collect(plain, [&] { skip_first(plain); }, page_direct), Outcome::e_read);
    ASSERT_FALSE(page_direct.empty());
    IOCContext* stream_oc = c.stream_context ? &oc : nullptr;
    SDF::Obj* form = d.doc->GetObj(12);
    SDF::Obj* resources = d.page->FindObj("Resources");
    std::vector<Item> form_direct;
    // The reference is the form read with no page beneath it. The replay over a hidden section
    // must give the same visibility, so the hidden state of the page must not reach into the
    // stream.
    ASSERT_EQ(Collect(plain, [&] { plain.Begin(form, resources, stream_oc, false); }, form_direct), Outcome::e_read);

    DispListReader cached;
    std::vector<Item> form_replayed, page_rest;
    // Opening the page through `skip_first` also gives the cached reader the lists that the
    // stream's Begin needs.
    const auto on_top = [&] {
      skip_first(cached);
      cached.Begin(form, resources, stream_oc, false);
    };
    ASSERT_EQ(Collect(cached, on_top, form_replayed), Outcome::e_read);
    EXPECT_EQ(Diff(form_direct, form_replayed), "");
    // Reads the rest of the page after the stream has ended. Had the stream's sections changed the
    // page's nesting, the visibility of these items or of the final rectangle would differ.
    ASSERT_EQ(Collect(cached, [] {}, page_rest), Outcome::e_read);
    EXPECT_EQ(Diff(page_direct, page_rest), "");
  }
}

// A consumer may abandon a page in the middle of a form; beginning a page again must not need the
// missing End calls.
TEST(SameElementsTest, BeginOnAPageClosesTheLevelsLeftOpen) {
  auto d = FormPage();
  std::vector<Item> whole, again;
  DispListReader r;
  ASSERT_EQ(Collect(r, d.page, whole), Outcome::e_read);
  r.Begin(d.page, nullptr);
  Element* e = nullptr;
  while ((e = r.Next()) && e->GetType() != Element::e_form) {
  }
  ASSERT_TRUE(e);
  r.FormBegin();
  // One element is read inside the form, so two levels are open and partly read when Collect
  // begins the page anew.
  ASSERT_NE(r.Next(), nullptr);
  ASSERT_EQ(Collect(r, d.page, again), Outcome::e_read);
  EXPECT_EQ(Diff(whole, again), "");
  // If the abandoned levels were still beneath the new page, its End would hand control back to
  // them and this call would give an element.
  EXPECT_EQ(r.Next(), nullptr);
}

// A mismatch fails the test, whereas a fallback is merely counted and printed, since Compare
// returns an empty string for it.
TEST(SameElementsTest, EveryCorpusPage) {
  const std::string root = testing_support::CorpusDir();
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus";
  UInt64 pages = 0, fallbacks = 0, fallbacks_read = 0;
  std::vector<std::string> mismatches;
  test::ForEachCorpusDoc(root, {}, [&](const std::filesystem::path& path, PDFDoc& doc) {
    const Int32 n = doc.GetPageCount();
    // Page numbers start at 1. A page without an object is skipped and not counted.
    for (Int32 i = 1; i <= n; ++i) {
      SDF::Obj* page = doc.GetPage(i).GetSDFObj();
      if (!page) continue;
      bool fell_back = false, direct_failed = false;
      const std::string diff = Compare(page, &fell_back, &direct_failed);
      ++pages;
      fallbacks += fell_back;
      // Singles out the pages where the cache gave up although the direct reader did not fail;
      // fallbacks on pages that fail in both ways are just counted.
      if (fell_back && !direct_failed) {
        ++fallbacks_read;
        std::printf("fallback, content reader fine: %s p%d\n", path.filename().c_str(), i);
      }
      if (!diff.empty()) mismatches.push_back(path.filename().string() + " p" + std::to_string(i) + ": " + diff);
    }
  });
  std::printf("%llu pages, %llu read through the fallback (%llu of them read by the content reader without error)\n",
              static_cast<unsigned long long>(pages), static_cast<unsigned long long>(fallbacks),
              static_cast<unsigned long long>(fallbacks_read));
  // Reported after the walk, so one run lists the mismatches of the whole corpus.
  for (const std::string& m : mismatches) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {

TEST(SameElementsTest, ImageRecordsComeFromTheListReaderOnly) {
  // The 2 x 3 image at one byte per sample takes the six bytes given. Width and height differ, so
  // swapping them would be noticed below.
  auto d = test::MakePage({"q 10 0 0 10 0 0 cm /Im Do Q"}, "<< /XObject << /Im 10 0 R >> >>",
                          {{10, test::StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 3 "
                                                 "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                                 "abcdef")}});
  // Default values are enough here; the next test changes single fields.
  CachedImageRequest request;
  DispListReader lists;
  lists.Begin(d.page, nullptr);
  EXPECT_THROW(lists.GetCachedImage(request), Common::Exception);  // no element yet
  Element* e = nullptr;
  while ((e = lists.Next()) && e->GetType() != Element::e_image) {
  }
  ASSERT_TRUE(e);
  // The request concerns the current element, so the loop above has to stop exactly at the image.
  CachedImageHold hold = lists.GetCachedImage(request);
  ASSERT_TRUE(hold);
  EXPECT_EQ(hold->GetWidth(), 2);
  EXPECT_EQ(hold->GetHeight(), 3);
  lists.ClearStack();

  ElementReaderImpl plain;
  plain.Begin(d.page, nullptr);
  while ((e = plain.Next()) && e->GetType() != Element::e_image) {
  }
  ASSERT_TRUE(e);
  // The reader does stand on an image here, so the exception comes from the kind of reader, unlike
  // the one above for a missing element.
  EXPECT_THROW(plain.GetCachedImage(request), Common::Exception);
  plain.End();
}

}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {

TEST(SameElementsTest, ListReadersShareThePageImageRecordsWhileTheRequestMatches) {
  // A 40 x 30 RGB image with a soft mask: its record, and its mask's, are
  // made once for the page and handed to later readers; another output,
  // the spot variant or other levels make a new one. Each record's levels
  // get a buffer of the page's image file.
  std::string rgb(40 * 30 * 3, '\x40'), alpha(40 * 30, '\x80');
  auto d = test::MakePage(
      {"q 40 0 0 30 0 0 cm /Im Do Q"}, "<< /XObject << /Im 10 0 R >> >>",
      {{10, test::StreamBody("/Type /XObject /Subtype /Image /Width 40 /Height 30 /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /SMask 11 0 R",
                             rgb)},
       {11, test::StreamBody("/Type /XObject /Subtype /Image /Width 40 /Height 30 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8",
                             alpha)}});
  // Leaves the reader open with the image as its current element, which both record calls need;
  // false if the page has no image.
  const auto at_image = [&](DispListReader& r) {
    r.Begin(d.page, nullptr);
    Element* e = nullptr;
    while ((e = r.Next()) && e->GetType() != Element::e_image) {
    }
    return e != nullptr;
  };
  CachedImageRequest request;
  // Declared outside the block so that the records outlive the first reader. Holding them also
  // makes the address comparisons below sound: a new record cannot be given the address of one
  // that is still alive.
  std::shared_ptr<CachedImage> first, mask;
  {
    DispListReader r;
    ASSERT_TRUE(at_image(r));
    CachedImageHold hold = r.GetCachedImage(request);
    ASSERT_TRUE(hold);
    first = hold.Shared();
    EXPECT_NE(hold->m_level_data, nullptr);
    ImageRecordInfo info = hold->Info();
    // The estimate has to cover the levels that the record really holds, so the range is copied
    // from the record before comparing.
    info.first_level = hold->m_first_level;
    info.last_level = hold->m_last_level;
    EXPECT_GE(static_cast<Int64>(hold->m_level_bytes), EstimateImageBytes(info));
    // At least the full-size RGB samples: 40 * 30 * 3 = 3600 bytes.
    EXPECT_GE(hold->m_level_bytes, 40u * 30u * 3u);
    CachedImageHold m = r.GetCachedChildMask(request);  // a second record while the first is held
    ASSERT_TRUE(m);
    mask = m.Shared();
    EXPECT_NE(mask, first);
    EXPECT_EQ(m->GetWidth(), 40);
    r.ClearStack();
  }
  // A second reader on the same document, after the first is gone; getting the same addresses
  // shows that the records belong to the page's cache and not to a reader.
  DispListReader r;
  ASSERT_TRUE(at_image(r));
  EXPECT_EQ(r.GetCachedImage(request).Shared(), first);
  EXPECT_EQ(r.GetCachedChildMask(request).Shared(), mask);
  // The order matters: this request has to come after the two checks for shared records, because
  // the record it makes takes the place of `first`.
  CachedImageRequest cmyk = request;
  cmyk.device_channels = 4;
  EXPECT_NE(r.GetCachedImage(cmyk).Shared(), first);
  // The record made last replaces the one before under its key.
  EXPECT_NE(r.GetCachedImage(request).Shared(), first);
  CachedImageRequest spot = request;
  spot.spot_output = true;
  // Held in a variable, so that the second request is compared with a record that is still alive.
  const std::shared_ptr<CachedImage> spot_record = r.GetCachedImage(spot).Shared();
  EXPECT_EQ(r.GetCachedImage(spot).Shared(), spot_record);
  // The mask (not soft-masked itself) drawn at a fifth takes other levels.
  CachedImageRequest small = request;
  // At 0.2 the 40 x 30 mask covers about 8 x 6 samples, so the largest level is not needed and the
  // first level made lies above 0.
  small.sample_scale = 0.2;
  const std::shared_ptr<CachedImage> small_mask = r.GetCachedChildMask(small).Shared();
  EXPECT_NE(small_mask, mask);
  EXPECT_GT(small_mask->m_first_level, 0);
  EXPECT_EQ(r.GetCachedChildMask(small).Shared(), small_mask);
  r.ClearStack();
}

}  // namespace PDF
}  // namespace zel
