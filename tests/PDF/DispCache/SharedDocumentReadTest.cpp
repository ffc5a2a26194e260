// Two content readers of one freshly opened document on two threads, with
// no cache between them: every object the page names is loaded lazily by
// whichever thread comes first, while the other asks the same objects
// whether they are free or what kind of entry they are. Run under
// ThreadSanitizer (scripts/tsan-dispcache.sh) this shows the object
// layer's lazy loading is safe to share.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "PDF/Element.h"
#include "PDF/ElementReaderImpl.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace PDF {
namespace {

constexpr int kForms = 120;

// A page that draws `kForms` forms; each form sets a font and a graphics
// state of its own (separate objects) and shows a word.
std::string ManyFormsDocument() {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  std::string xobjects;
  std::string content;
  for (int i = 0; i < kForms; ++i) {
    const int form = 10 + 3 * i;
    xobjects += "/F" + std::to_string(i) + " " + std::to_string(form) + " 0 R ";
    content += "q 1 0 0 1 " + std::to_string(i % 20) + " " + std::to_string(i / 20) + " cm /F" + std::to_string(i) +
               " Do Q\n";
    const std::string res = "/Resources << /Font << /T " + std::to_string(form + 1) + " 0 R >> /ExtGState << /G " +
                            std::to_string(form + 2) + " 0 R >> >>";
    b.Stream(form, "/Type /XObject /Subtype /Form /BBox [0 0 50 50] " + res,
             "/G gs BT /T 9 Tf 1 2 Td (w" + std::to_string(i) + ") Tj ET 0 0 5 5 re f");
    b.Object(form + 1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(form + 2, "<< /Type /ExtGState /LW " + std::to_string(1 + i % 7) + " /CA 0.5 >>");
  }
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << " + xobjects +
                  ">> >> /Contents 4 0 R >>");
  b.Stream(4, "", content);
  return b.FinishClassic("/Root 1 0 R");
}

struct Walk {
  int forms = 0;
  int texts = 0;
  int paths = 0;
  std::string words;
};

// Every element of the page, entering each form.
Walk ReadPage(SDF::Obj* page) {
  Walk w;
  ElementReaderImpl r;
  std::function<void()> walk = [&] {
    while (Element* e = r.Next()) {
      switch (e->GetType()) {
        case Element::e_form:
          ++w.forms;
          r.FormBegin();
          walk();
          r.End();
          break;
        case Element::e_text:
          ++w.texts;
          w.words.append(reinterpret_cast<const char*>(e->GetTextData()), e->GetTextDataSize());
          break;
        case Element::e_path:
          ++w.paths;
          break;
        default:
          break;
      }
    }
  };
  r.Begin(page, nullptr);
  walk();
  r.End();
  return w;
}

TEST(SharedDocumentReadTest, TwoReadersOfAFreshDocumentOnTwoThreadsSeeTheSamePage) {
  const std::string bytes = ManyFormsDocument();
  // A few fresh documents: each round loads every object anew.
  for (int round = 0; round < 3; ++round) {
    SDF::SDFDoc doc(bytes.data(), bytes.size());
    SDF::Obj* page = doc.GetObj(3);
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    auto reader = [&] {
      start.wait();
      return ReadPage(page);
    };
    auto a = std::async(std::launch::async, reader);
    auto b = std::async(std::launch::async, reader);
    go.set_value();
    ASSERT_EQ(a.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(b.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Walk wa = a.get();
    const Walk wb = b.get();
    EXPECT_EQ(wa.forms, kForms);
    EXPECT_EQ(wa.texts, kForms);
    EXPECT_EQ(wa.paths, kForms);
    EXPECT_EQ(wb.forms, wa.forms);
    EXPECT_EQ(wb.texts, wa.texts);
    EXPECT_EQ(wb.paths, wa.paths);
    EXPECT_EQ(wb.words, wa.words);
    EXPECT_NE(wa.words.find("w119"), std::string::npos);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
