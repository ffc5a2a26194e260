// The element numbering of page flattening: every pass numbers a page
// alike whether it enters forms, leaves them early or skips them, and the
// content of groups, hidden forms and patterns is never numbered.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/FlattenNumberingReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

class HideAll : public IOCContext {
 public:
  bool Evaluate(SDF::Obj*, bool& visible) override {
    visible = false;
    return true;
  }
  bool GetBaseVisibility() override { return true; }
};

const std::string kResources =
    "<< /Properties << /Off 20 0 R >> /XObject << /A 10 0 R /B 11 0 R /G 12 0 R /S 13 0 R >> "
    "/Pattern << /P 14 0 R >> >>";

std::map<int, std::string> Forms() {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources " + kResources;
  return {
      {10, StreamBody(form, "0 0 1 1 re f 0 0 2 2 re f /B Do")},  // 3 + B's 1
      {11, StreamBody(form, "0 0 1 1 re f")},
      {12, StreamBody(form + " /Group << /S /Transparency >>", "0 0 1 1 re f 0 0 1 1 re f")},
      {13, StreamBody(form, "/S Do 0 0 1 1 re f")},  // draws itself: the reader hands out only the path
      {14, StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                      "/Resources << >>",
                      "0 0 1 1 re f 0 0 1 1 re f")},
      {20, "<< /Type /OCG /Name (off) >>"},
  };
}

// Page level: A, G, BDC, B (hidden), EMC, S, the pattern fill, a path.
const std::string kPage = "/A Do /G Do /OC /Off BDC /B Do EMC /S Do /Pattern cs /P scn 0 0 5 5 re f 0 g 0 0 1 1 re f";
constexpr UInt32 kTotal = 8 + 4 + 1;

struct Recorder : FlattenNumberingReader::Listener {
  std::vector<UInt32> numbers;
  void Numbered(UInt32 number, Element&) override { numbers.push_back(number); }
};

// Reads the page with `visit` deciding, for each element, what the caller
// does; answers the position at the end.
UInt32 ReadWith(const std::function<void(FlattenNumberingReader&, Element&, int depth)>& visit,
                Recorder* recorder = nullptr) {
  test::OnePageDoc d = test::MakePage({kPage}, kResources, Forms());
  ElementReader inner;
  HideAll hide;
  FlattenNumberingReader r(inner, recorder);
  r.Begin(d.page, &hide);
  while (Element* e = r.Next()) visit(r, *e, 0);
  r.End();
  return r.Position();
}

TEST(FlattenNumberingReader, EveryCallerNumbersAlike) {
  // Enters every form (groups with the group begin) and reads it through,
  // as deep as the reader goes.
  std::function<void(FlattenNumberingReader&, Element&, int)> all;
  Recorder rec;
  int guard = 0;
  all = [&](FlattenNumberingReader& r, Element& e, int depth) {
    if (e.GetType() != Element::e_form || depth > 5 || ++guard > 1000) return;
    SDF::Obj* form = e.GetXObject();
    if (form && form->FindObj("Group"))
      r.FormBeginAsGroup();
    else
      r.FormBegin();
    while (Element* n = r.Next()) all(r, *n, depth + 1);
    r.End();
  };
  EXPECT_EQ(ReadWith(all, &rec), kTotal);
  // The listener heard each number the caller was handed, in order.
  ASSERT_FALSE(rec.numbers.empty());
  for (size_t i = 1; i < rec.numbers.size(); ++i) EXPECT_GT(rec.numbers[i], rec.numbers[i - 1]);

  // Enters no form at all.
  EXPECT_EQ(ReadWith([](FlattenNumberingReader&, Element&, int) {}), kTotal);

  // Enters every form, groups too through the plain begin, and leaves each
  // after its first element.
  EXPECT_EQ(ReadWith([](FlattenNumberingReader& r, Element& e, int) {
              if (e.GetType() != Element::e_form) return;
              r.FormBegin();
              r.Next();
              r.End();
            }),
            kTotal);

  // Enters every form and leaves it at once.
  EXPECT_EQ(ReadWith([](FlattenNumberingReader& r, Element& e, int) {
              if (e.GetType() != Element::e_form) return;
              r.FormBegin();
              r.End();
            }),
            kTotal);
}

TEST(FlattenNumberingReader, NumbersOfTheElementsHandedOut) {
  // Without entering forms the caller sees only page elements; their
  // numbers step over the content of the skipped forms.
  std::vector<Int64> numbers;
  ReadWith([&](FlattenNumberingReader& r, Element&, int) { numbers.push_back(r.CurrentNumber()); });
  // A=0, its content 1..4, G=5, BDC=6, B (hidden)=7, EMC=8, S=9, its path
  // 10, then the pattern-filled path 11 and the last path 12.
  EXPECT_EQ(numbers, (std::vector<Int64>{0, 5, 6, 7, 8, 9, 11, 12}));
}

TEST(FlattenNumberingReader, NestedContentOfOtherKindsIsNotNumbered) {
  std::vector<Int64> inside;
  const UInt32 total = ReadWith([&](FlattenNumberingReader& r, Element& e, int) {
    if (e.GetType() != Element::e_path || !e.GetGState()) return;
    if (e.GetGState()->GetFillColorSpace().GetType() != ColorSpace::e_pattern) return;
    r.PatternBegin(e.GetGState(), true, true);
    EXPECT_FALSE(r.Counting());
    while (r.Next()) inside.push_back(r.CurrentNumber());
    r.End();
    EXPECT_TRUE(r.Counting());
  });
  EXPECT_EQ(inside, (std::vector<Int64>{-1, -1}));
  EXPECT_EQ(total, kTotal);
}

}  // namespace

namespace {

TEST(FlattenNumberingReader, DeeplyNestedFormsAreNumberedToADepth) {
  // Forms F1 .. F40, each a path and the next form: only forms with fewer
  // than 32 forms around them are numbered, whether entered or skipped.
  std::map<int, std::string> forms;
  for (int k = 1; k <= 40; ++k) {
    const std::string next = k < 40 ? " /F" + std::to_string(k + 1) + " Do" : "";
    forms[100 + k] = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f" + next);
  }
  std::string xobjects = "<< /XObject << ";
  for (int k = 1; k <= 40; ++k) xobjects += "/F" + std::to_string(k) + " " + std::to_string(100 + k) + " 0 R ";
  xobjects += ">> >>";
  // Every form shares the page's resources.
  for (auto& [num, body] : forms) body.insert(body.find("/BBox"), "/Resources " + xobjects + " ");
  const auto read = [&](bool enter) {
    test::OnePageDoc d = test::MakePage({"/F1 Do"}, xobjects, forms);
    ElementReader inner;
    FlattenNumberingReader r(inner);
    r.Begin(d.page, nullptr);
    int depth = 0;
    for (;;) {
      Element* e = r.Next();
      if (!e) {
        if (depth == 0) break;
        r.End();
        --depth;
        continue;
      }
      if (enter && e->GetType() == Element::e_form) {
        r.FormBegin();
        ++depth;
      }
    }
    r.End();
    return r.Position();
  };
  EXPECT_EQ(read(true), 1u + 32u * 2u);
  EXPECT_EQ(read(false), 1u + 32u * 2u);
}

}  // namespace
