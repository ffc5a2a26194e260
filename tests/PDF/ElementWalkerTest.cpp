/*
 * Builds a one-page document in memory, walks its content with ElementWalker and compares the
 * callbacks the consumer received with an expected list. Most tests go through Walk, which joins a
 * reader, a Recorder and a walker and returns the Recorder's strings. Page and form share one
 * resource dictionary, so the same names work at both levels. Order matters in the comparison: a
 * missing, extra or moved callback fails the test. The last test counts paths instead, to exercise
 * the consumer's default form handling.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWalker.h"
#include "PDF/GState.h"
#include "PDF/ReaderTestUtil.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

// %g drops trailing zeros, so /Matrix [2 0 0 3 4 5] becomes "[2 0 0 3 4 5]", the text the expected
// lists hold. Six values of at most 13 characters, with separators, brackets and terminator, need
// 86 bytes of the 96.
std::string MatrixText(const Common::Matrix2D& m) {
  char text[96];
  std::snprintf(text, sizeof text, "[%g %g %g %g %g %g]", m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
  return text;
}

// Writes down every call of the walk; Prepare notes whether the
// transformation changed since the walk last cleared the changes.
class Recorder : public IElementConsumer {
 public:
  explicit Recorder(IPDFElementReader& reader) : m_reader(reader) {}

  void Prepare(Element& e) override {
    // Asks the reader at the moment of the call, so the Recorder must hold the same reader that
    // the walker advances.
    calls.push_back("prepare" + std::string(m_reader.IsChanged(kTransform) ? "+cm" : ""));
  }
  void Path(Element&) override { calls.push_back("path"); }
  void Image(Element&) override { calls.push_back("image"); }
  void Shading(Element&) override { calls.push_back("shading"); }
  void TextBegin(Element&) override { calls.push_back("text{"); }
  bool TextRun(Element&) override {
    calls.push_back("run");
    return true;
  }
  void TextEnd(Element* e) override {
    // The null test comes first because a text object cut off inside a form ends without an
    // element to ask for its type.
    calls.push_back(!e ? "}text(open)" : e->GetType() == Element::e_text_end ? "}text" : "}text(open, kept)");
  }
  void SaveState(Element&) override { calls.push_back("q"); }
  void RestoreState(Element&) override { calls.push_back("Q"); }
  void MarkedContentBegin(Element&) override { calls.push_back("bmc"); }
  void MarkedContentEnd(Element&) override { calls.push_back("emc"); }
  // The opening and closing entries bracket whatever the nested walk records, which shows the
  // nesting in a flat list. A hidden form is entered in the list but its content is not walked.
  void Form(Element& e, const FormLevel& level, NestedContent& content) override {
    calls.push_back("form" + MatrixText(level.matrix) + (level.visible ? "" : "(hidden)") + "{");
    if (level.visible) content.Walk(*this);
    calls.push_back("}form");
  }

  std::vector<std::string> calls;

 private:
  IPDFElementReader& m_reader;
};

// Hides every marked-content section that has a membership.
class AllHidden : public IOCContext {
 public:
  // The membership object is ignored, so the group in object 11 needs no settings that turn it
  // off.
  bool Evaluate(SDF::Obj*, bool& visible) override {
    visible = false;
    return true;
  }
  bool GetBaseVisibility() override { return true; }
};

const std::string kResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
    "/XObject << /Fm 10 0 R >> /Properties << /Off 11 0 R >> "
    "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>";

// form_content becomes object 10, which the page draws only if its content says `/Fm Do`. The
// result holds plain strings, so it stays usable after the reader and document are gone.
std::vector<std::string> Walk(const std::string& content, const std::string& form_content,
                              const WalkPolicy& policy = WalkPolicy::Page(), IOCContext* oc = nullptr) {
  test::OnePageDoc d = test::MakePage(
      {content}, kResources,
      {{10, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Matrix [2 0 0 3 4 5] /Resources " +
                           kResources,
                       form_content)},
       {11, "<< /Type /OCG /Name (off) >>"}});
  ElementReader reader;
  reader.Begin(d.page, oc);
  Recorder recorder(reader);
  ElementWalker walker(reader, policy);
  walker.Walk(recorder);
  reader.End();
  return recorder.calls;
}

using Calls = std::vector<std::string>;

}  // namespace

TEST(ElementWalker, CallsFollowTheContent) {
  // The form is drawn after a `cm`: the matrix it reports is its own.
  const Calls calls = Walk(
      "q 2 0 0 2 0 0 cm 0 0 1 1 re f Q Q BT /F1 12 Tf (a) Tj (b) Tj ET /MC BMC EMC "
      "1 0 0 1 5 5 cm /Fm Do 0 0 2 2 re S",
      "0 0 1 1 re f");
  // The second `Q` has no matching `q` and adds no entry. `Q`, text runs and text ends come
  // without a Prepare of their own, while `q`, `BMC` and `EMC` have one. Neither the form's
  // /Matrix nor the return to the page counts as a change, so the entries after "form" read plain
  // "prepare".
  const Calls expected = {"prepare", "q",   "prepare+cm", "path",    "Q",       "prepare",
                          "text{",   "run", "run",        "}text",   "prepare", "bmc",
                          "prepare", "emc", "prepare+cm", "form[2 0 0 3 4 5]{", "prepare", "path",
                          "}form",   "prepare", "path"};
  EXPECT_EQ(calls, expected);
}

TEST(ElementWalker, TextObjectLeftOpenAtTheEndOfALevel) {
  // In a form the reader holds no element once its content ended; the
  // walk goes on after the form.
  const Calls in_form = Walk("/Fm Do 0 0 1 1 re f", "BT /F1 12 Tf (a) Tj");
  const Calls expected = {"prepare", "form[2 0 0 3 4 5]{", "prepare", "text{", "run", "}text(open)",
                          "}form",   "prepare",            "path"};
  EXPECT_EQ(in_form, expected);
  // The page's level keeps its last element.
  const Calls on_page = Walk("BT /F1 12 Tf (a) Tj", "");
  EXPECT_EQ(on_page, (Calls{"prepare", "text{", "run", "}text(open, kept)"}));
}

TEST(ElementWalker, PatternCellPolicy) {
  // No text and no marked content on the cell's level, shadings read but
  // not drawn, no visibility tests; the form's content walks as a page.
  AllHidden hidden;
  const Calls calls = Walk("BT /F1 12 Tf (a) Tj ET /MC BMC EMC /Sh sh /OC /Off BDC 0 0 1 1 re f EMC /Fm Do",
                           "BT /F1 12 Tf (c) Tj ET /OC /Off BDC 0 0 1 1 re f EMC", WalkPolicy::PatternCell(),
                           &hidden);
  // The first "prepare" belongs to the shading, which has no "shading" entry after it. The next
  // precedes the page's path, drawn although its section is hidden. Inside the form the hidden
  // path gets only a "prepare", between those of "bmc" and "emc".
  const Calls expected = {"prepare", "prepare", "path",    "prepare", "form[2 0 0 3 4 5]{",
                          "prepare", "text{",   "run",     "}text",   "prepare",
                          "bmc",     "prepare", "prepare", "emc",     "}form"};
  EXPECT_EQ(calls, expected);
}

TEST(ElementWalker, HiddenContentReachesPrepareOnly) {
  AllHidden hidden;
  const Calls calls =
      Walk("/OC /Off BDC 0 0 1 1 re f /Fm Do /Sh sh EMC 0 0 2 2 re f", "0 0 1 1 re f", WalkPolicy::Page(), &hidden);
  // Between "bmc" and "emc" the path and the shading leave a lone "prepare" each. The section's
  // own begin and end are still reported, and the path after `EMC` is drawn again.
  const Calls expected = {"prepare", "bmc",     "prepare", "prepare",  "form[2 0 0 3 4 5](hidden){",
                          "}form",   "prepare", "prepare", "emc",      "prepare",
                          "path"};
  EXPECT_EQ(calls, expected);
}

TEST(ElementWalker, DefaultConsumerWalksVisibleForms) {
  // Overrides Path alone, so reaching the form's paths depends on the inherited Form. Without that
  // nested walk the count would stay at 1.
  struct Paths : IElementConsumer {
    int paths = 0;
    void Path(Element&) override { ++paths; }
  } paths;
  test::OnePageDoc d = test::MakePage(
      {"0 0 1 1 re f /Fm Do"}, kResources,
      {{10, StreamBody("/Type /XObject /Subtype /Form /Resources " + kResources, "0 0 1 1 re f /Fm Do 1 1 1 1 re f")}});
  ElementReader reader;
  reader.Begin(d.page);
  ElementWalker(reader).Walk(paths);
  reader.End();
  // The page's path and the form's two (the reader refuses the form's own
  // `Do` inside it).
  EXPECT_EQ(paths.paths, 3);
}
