// The scripts a document carries: JS entries as strings and streams, and the
// document-level name tree walked in key order, with bad entries passed over
// and a failing stream cutting the list short; with scripts on, the engine
// runs them when it is set up for the document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "JS/DocumentJS.h"
#include "JS/FieldScripts.h"
#include "PDF/Forms/MergeActions.h"
#include "PDF/MorlexResources.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "support/FlateBomb.h"
#include "support/PdfBuilder.h"
#include "support/SoftReports.h"

namespace zel {
namespace JS {
namespace {

struct Object {
  int num;
  std::string body;
  std::string stream;  // a stream with these data when not empty (`body` is then the dictionary
                       // text without "<<" ">>")
};

RefCountedPtr<SDF::SDFDoc> Build(const std::string& catalog_extra, const std::vector<Object>& objects) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  for (const Object& o : objects) {
    if (o.stream.empty())
      b.Object(o.num, o.body);
    else
      b.Stream(o.num, o.body, o.stream);
  }
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  return RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false));
}

std::vector<std::string> Utf8(const std::vector<UString>& v) {
  std::vector<std::string> out;
  for (const UString& s : v) out.push_back(s.ConvertToUtf8());
  return out;
}

TEST(DocumentJS, NameTreeWalk) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string catalog;
    std::vector<Object> objects;
    V expected;
  } cases[] = {
      {"no Names", "", {}, {}},
      {"Names without JavaScript", "/Names << /Dests << /Names [] >> >>", {}, {}},
      // Two leaves; the leaf of b has the lower object number, a still comes first.
      {"key order",
       "/Names << /JavaScript << /Kids [11 0 R 10 0 R] >> >>",
       {{10, "<< /Limits [(b) (b)] /Names [(b) << /S /JavaScript /JS (B) >>] >>", ""},
        {11, "<< /Limits [(a) (a)] /Names [(a) << /S /JavaScript /JS (A) >>] >>", ""}},
       {"A", "B"}},
      {"skipped entries",
       "/Names << /JavaScript << /Names [(1) << /S /Launch /JS (L) >> (2) << /S (JavaScript) /JS (S) >> "
       "(3) << /S /JavaScript >> (4) << /S /JavaScript /JS 7 >> (5) 12 0 R (6) (not a dict) "
       "(7) << /S /javascript /JS (lower) >> (8) << /S 13 0 R /JS (free S) >> (9) << /S /JavaScript /JS (ok) >>] >> >>",
       {{12, "<< /S /JavaScript /JS (indirect) >>", ""}},
       {"", "indirect", "ok"}},
      {"stream texts",
       "/Names << /JavaScript << /Names [(a) << /S /JavaScript /JS 20 0 R >> (b) << /S /JavaScript /JS 21 0 R >> "
       "(c) << /S /JavaScript /JS 22 0 R >> (d) << /S /JavaScript /JS <FEFF00E9> >>] >> >>",
       {{20, "", std::string("\xFE\xFF\x00\x61", 4)},
        {21, "", std::string("\xFF\xFE\x62\x00", 4)},
        {22, "/Filter /FlateDecode", testing_support::Deflate("var x = '\xE9';")}},
       {"a", "b", "var x = '\xC3\xA9';", "\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RefCountedPtr<SDF::SDFDoc> doc = Build(c.catalog, c.objects);
    testing_support::SoftReports reports;
    EXPECT_EQ(Utf8(ExtractJavaScriptNameTreeActions(*doc)), c.expected);
    EXPECT_EQ(reports.Size(), 0u);
  }
}

TEST(DocumentJS, FailingStreamCutsTheListShort) {
  const std::string tree =
      "/Names << /JavaScript << /Names [(a) << /S /JavaScript /JS (one) >> (b) << /S /JavaScript /JS (two) >> "
      "(c) << /S /JavaScript /JS 20 0 R >> (d) << /S /JavaScript /JS (four) >>] >> >>";
  RefCountedPtr<SDF::SDFDoc> doc = Build(tree, {{20, "/Filter /NoSuchDecode", "var three;"}});
  testing_support::SoftReports reports;
  EXPECT_EQ(Utf8(ExtractJavaScriptNameTreeActions(*doc)), (std::vector<std::string>{"one", "two"}));
  size_t walk_reports = 0;
  for (const auto& r : reports.All()) walk_reports += r.first == "ExtractJavaScriptNameTreeActions";
  EXPECT_EQ(walk_reports, 1u);
  // The single text passes the failure on.
  EXPECT_THROW(PDF::GetJavaScriptText(doc->GetObj(20)), Common::Exception);
}

// Nine MiB of blanks in a few KiB of Flate: the script is cut at the cap.
TEST(DocumentJS, ScriptStreamsAreCapped) {
  const std::string tree = "/Names << /JavaScript << /Names [(a) << /S /JavaScript /JS 20 0 R >>] >> >>";
  RefCountedPtr<SDF::SDFDoc> doc =
      Build(tree, {{20, "/Filter /FlateDecode", testing_support::Deflate(std::string(9u << 20, ' '))}});
  const std::vector<UString> scripts = ExtractJavaScriptNameTreeActions(*doc);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(static_cast<UInt32>(scripts[0].GetLength()), PDF::kMaxScriptBytes);
}

TEST(DocumentJS, ScriptTextOfOtherObjects) {
  RefCountedPtr<SDF::SDFDoc> doc = Build("", {{10, "42", ""}, {11, "(text)", ""}});
  EXPECT_TRUE(PDF::GetJavaScriptText(nullptr).Empty());
  EXPECT_TRUE(PDF::GetJavaScriptText(doc->GetObj(10)).Empty());
  EXPECT_EQ(PDF::GetJavaScriptText(doc->GetObj(11)).ConvertToUtf8(), "text");
}

struct Enabled {
  Enabled() { SetJavaScriptEnabled(true); }
  ~Enabled() { SetJavaScriptEnabled(false); }
};

TEST(DocumentJS, EngineRunsDocumentScriptsInOrder) {
  const std::string tree =
      "/Names << /JavaScript << /Names [(1) << /S /JavaScript /JS (var order = 'a';) >> "
      "(2) << /S /JavaScript /JS (throw new Error\\('broken'\\);) >> "
      "(3) << /S /JavaScript /JS (order += 'c';) >>] >> >>";
  PDF::PDFDoc doc(Build(tree, {}));
  {
    // Off by default: nothing runs, the engine is not made.
    EXPECT_THROW(DocumentScripts scripts(doc), Common::Exception);
  }
  Enabled on;
  testing_support::SoftReports reports;
  DocumentScripts scripts(doc);
  ASSERT_TRUE(scripts.IsUsable());
  std::string result;
  EXPECT_TRUE(scripts.Holder().Run("order", result));
  EXPECT_EQ(result, "ac");
  EXPECT_EQ(reports.CountContaining("broken"), 1u);
}

TEST(DocumentJS, DocumentScriptsRunOncePerDocument) {
  const std::string tree =
      "/Names << /JavaScript << /Names [(1) << /S /JavaScript /JS "
      "(var runs = typeof runs == 'undefined' ? 1 : runs + 1;) >>] >> >>";
  PDF::PDFDoc doc(Build(tree, {}));
  EXPECT_THROW(GetJSContext(doc), Common::Exception);  // off by default
  Enabled on;
  GetJSContext(doc);
  std::string result;
  EXPECT_TRUE(GetJSContext(doc).Holder().Run("runs", result));
  EXPECT_EQ(result, "1");
}

TEST(DocumentJS, BundleWithoutImplementationRaisesOnce) {
  // A resource bundle whose "JS" dictionary lacks the implementation: the
  // first call raises, the engine made stays, the second call answers it.
  testing_support::PdfBuilder bundle;
  bundle.Object(1, "<< /Type /Catalog >>");
  bundle.Object(2, "<< /Other 1 >>");
  const std::string bytes = bundle.FinishClassic("/Root 1 0 R /JS 2 0 R");
  struct Restore {
    ~Restore() { PDF::CloseResourceDocument(); }
  } restore;
  PDF::OpenResourceDocumentFrom(StringRef(bytes));
  const std::string tree = "/Names << /JavaScript << /Names [(1) << /S /JavaScript /JS (var ran = 1;) >>] >> >>";
  PDF::PDFDoc doc(Build(tree, {}));
  Enabled on;
  try {
    GetJSContext(doc);
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_NE(std::string(e.GetMessage()).find("JavaScript implementation not in resource file."), std::string::npos);
  }
  DocumentScripts* second = nullptr;
  EXPECT_NO_THROW(second = &GetJSContext(doc));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(&GetJSContext(doc), second);
  std::string result;
  // The document information is there; the document's scripts never ran.
  EXPECT_TRUE(second->Holder().Run("typeof jsonpdfinfo", result));
  EXPECT_EQ(result, "string");
  EXPECT_TRUE(second->Holder().Run("typeof ran", result));
  EXPECT_EQ(result, "undefined");
}

TEST(DocumentJS, EndlessDocumentScriptStopsTheEngine) {
  const std::string tree =
      "/Names << /JavaScript << /Names [(1) << /S /JavaScript /JS (for \\(;;\\) {}) >> "
      "(2) << /S /JavaScript /JS (var never = 1;) >>] >> >>";
  PDF::PDFDoc doc(Build(tree, {}));
  Enabled on;
  testing_support::SoftReports reports;
  JSLimits limits;
  limits.time_ms = 150;
  DocumentScripts scripts(doc, limits);
  EXPECT_FALSE(scripts.IsUsable());
  EXPECT_GE(reports.CountContaining("time limit"), 1u);
}

}  // namespace
}  // namespace JS
}  // namespace zel
