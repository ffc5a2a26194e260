/*
 * Drives the security set-up of small form documents and watches whether it has the annotation
 * services refresh the field appearances. A fake service, registered for the length of a scope,
 * counts the calls and can be told to fail; the tests then read NeedAppearances and the widget's
 * AP entry back from the document. The last test queries optional content and needs no services.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PDF/AnnotServices.h"
#include "PDF/PageImport.h"
#include "PDFTestDocs.h"
#include "SDF/DocHooks.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "support/PdfBuilder.h"

using namespace zel;
using namespace zel::PDF;
using zel::PDF::test::MakeDoc;

namespace {

// Counts refreshes and fails the first `failures` of them; each refresh
// records whether the widget still had its appearance.
class FakeServices : public iAnnotServices {
 public:
  explicit FakeServices(int failures) : m_failures(failures) {}
  void RefreshFieldAppearances(PDFDoc& doc) override {
    ++calls;
    // Recorded before the possible throw, so a failed try leaves its entry too and had_ap[1]
    // describes the second try.
    had_ap.push_back(doc.GetSDFDoc().GetObj(20)->FindObj("AP") != nullptr);
    // With failures = 1 the first call sees 1 and throws, and the second sees 0 and succeeds.
    if (m_failures-- > 0) throw Common::Exception("false", __LINE__, "test", "Refresh", "refresh failed");
  }
  std::optional<bool> EvaluateOptionalContent(OCG::Context&, SDF::Obj*) override { return std::nullopt; }
  int calls = 0;
  std::vector<bool> had_ap;

 private:
  int m_failures;
};

// Registers the services for one scope and clears them on the way out. Declare it after the
// services object: locals go in reverse order, so the registration ends before the object it
// points to.
struct Installed {
  explicit Installed(iAnnotServices* s) { SetAnnotServices(s); }
  ~Installed() { SetAnnotServices(nullptr); }
};

// Object 20 is field and widget in one, with its appearance in object 30. The text in need is
// spliced into the AcroForm dictionary, and an empty string leaves the flag out.
std::map<int, std::string> FormDoc(const std::string& need) {
  return {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R] " + need + " >> >>"},
          {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
          {20, "<< /FT /Tx /T (a) /Subtype /Widget /Rect [0 0 1 1] /AP << /N 30 0 R >> >>"},
          {30, "<< /Length 0 >>\nstream\n\nendstream"}};
}

// A missing entry counts as false.
bool NeedAppearances(PDFDoc& doc) {
  SDF::Obj* n = doc.GetAcroForm()->FindObj("NeedAppearances");
  return n && n->GetBool();
}

}  // namespace

TEST(DocSecurity, AppearanceRefreshFollowsTheSetUp) {
  struct Case {
    const char* what;
    std::string need;
    int failures;
    int calls;
    bool need_after;
    bool ap_after;
  } cases[] = {
      {"refreshed", "/NeedAppearances true", 0, 1, false, true},
      {"not asked", "/NeedAppearances false", 0, 0, false, true},
      {"absent", "", 0, 0, false, true},
      {"first try fails", "/NeedAppearances true", 1, 2, false, false},
      // Both tries fail: the file's own appearances come back.
      {"both fail", "/NeedAppearances true", 2, 2, true, true},
  };
  // The fake never builds an appearance, so ap_after shows what the set-up itself did to AP. After
  // one failure the retry runs without AP and succeeds, which leaves the entry gone and the flag
  // cleared; after two failures both AP and the flag are as in the file.
  for (const Case& c : cases) {
    FakeServices services(c.failures);
    Installed installed(&services);
    PDFDoc doc = MakeDoc(FormDoc(c.need));
    EXPECT_TRUE(doc.InitSecurityHandler()) << c.what;
    EXPECT_EQ(services.calls, c.calls) << c.what;
    EXPECT_EQ(NeedAppearances(doc), c.need_after) << c.what;
    EXPECT_EQ(doc.GetSDFDoc().GetObj(20)->FindObj("AP") != nullptr, c.ap_after) << c.what;
    if (c.calls == 2) EXPECT_FALSE(services.had_ap[1]) << c.what;
  }
}

TEST(DocSecurity, NoRefreshUnderConformanceOrWithoutAnAnnotationLayer) {
  {
    FakeServices services(0);
    Installed installed(&services);
    testing_support::PdfBuilder b;
    for (const auto& [num, body] : FormDoc("/NeedAppearances true")) b.Object(num, body);
    const std::string bytes = b.FinishClassic("/Root 1 0 R");
    PDFDoc doc(new SDF::SDFDoc(bytes.data(), bytes.size(), false, 5));
    EXPECT_TRUE(doc.InitStdSecurityHandler(UString()));
    // The services are installed and the flag is set, so the zero comes from how this document was
    // opened.
    EXPECT_EQ(services.calls, 0);
    EXPECT_TRUE(NeedAppearances(doc));
  }
  // The registration ended with the block above, so the set-up finds no services; it still
  // succeeds and changes neither the flag nor AP.
  PDFDoc doc = MakeDoc(FormDoc("/NeedAppearances true"));
  EXPECT_TRUE(doc.InitSecurityHandler());
  EXPECT_TRUE(NeedAppearances(doc));
  EXPECT_NE(doc.GetSDFDoc().GetObj(20)->FindObj("AP"), nullptr);
}

// While the file is still arriving its appearances are left alone; the
// set-up after the last byte refreshes them.
TEST(DocSecurity, NoRefreshWhileTheDocumentDownloads) {
  struct Download : SDF::iDownloadState {
    // Points at the test's own variable, so the test can finish the download after the document
    // has taken over this object.
    bool* complete;
    explicit Download(bool* c) : complete(c) {}
    bool IsDownloadComplete() const override { return *complete; }
    SDF::Obj* GetPlaceholderCatalog() const override { return nullptr; }
    bool ReleaseForDocument() override { return false; }
  };
  FakeServices services(0);
  Installed installed(&services);
  PDFDoc doc = MakeDoc(FormDoc("/NeedAppearances true"));
  bool complete = false;
  doc.GetSDFDoc().GetImpl().SetDownloadState(std::make_unique<Download>(&complete));
  EXPECT_FALSE(doc.GetSDFDoc().GetImpl().IsComplete());
  EXPECT_TRUE(doc.InitSecurityHandler());
  EXPECT_EQ(services.calls, 0);
  EXPECT_TRUE(NeedAppearances(doc));
  complete = true;
  // The same document is set up a second time; the skipped first pass must not count as done.
  EXPECT_TRUE(doc.InitSecurityHandler());
  EXPECT_EQ(services.calls, 1);
  EXPECT_FALSE(NeedAppearances(doc));
}

TEST(DocSecurity, OptionalContentQueries) {
  struct Case {
    std::string props;
    bool config, has;
  } cases[] = {
      {"", false, false},
      {"/OCProperties << /OCGs [] /D << >> >>", true, false},
      {"/OCProperties << /OCGs [5 0 R] >>", false, false},
      {"/OCProperties << /OCGs [5 0 R] /D << /BaseState /OFF >> >>", true, true},
      {"/OCProperties << /OCGs [5 0 R] /D 7 >>", false, false},
  };
  // A default configuration needs a D entry that is a dictionary, so a missing D and the number 7
  // both give none. Content also needs a group in the list: an empty OCGs array with a valid D has
  // a configuration but no content.
  for (const Case& c : cases) {
    PDFDoc doc = MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R " + c.props + " >>"},
                          {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                          {5, "<< /Type /OCG /Name (a) >>"}});
    EXPECT_EQ(GetOCDefaultConfig(doc.GetSDFDoc()) != nullptr, c.config) << c.props;
    EXPECT_EQ(HasOptionalContent(doc.GetSDFDoc()), c.has) << c.props;
  }
}
