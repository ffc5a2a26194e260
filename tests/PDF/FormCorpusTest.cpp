// The forms of the corpus: every field reads (type, flags, name, value as
// text), every widget regenerates into a scratch document, the documents
// that ask for appearances get them at open, and the XFA forms open with
// their datasets read.
#include <gtest/gtest.h>

#include <fstream>

#include "Common/UnicodeUtils.h"
#include "CorpusWalk.h"
#include "Filters/FilterReader.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Field.h"
#include "PDF/FieldIterator.h"
#include "PDF/Forms/FieldPass.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "support/SoftReports.h"

namespace zel {
namespace PDF {
namespace {

// Installs the forms layer for one test.
class FormServicesScope {
 public:
  // The destructor undoes the installation, so the layer is also taken out again when a fatal
  // assertion returns from the test early.
  FormServicesScope() { InstallFormServices(true); }
  ~FormServicesScope() { InstallFormServices(false); }
};

// Reads the whole file into memory and builds a document from its bytes. No security handler is
// set up here; the callers do that, so they can look at the document both before and after
// InitSecurityHandler.
PDFDoc OpenCorpusFile(const std::string& name) {
  std::ifstream in(test::CorpusPath(name), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A stream that failed to open yields no characters, so a missing file and an empty one both end
  // here with a clear message instead of going on to the parser.
  if (bytes.empty()) throw Common::Exception("false", __LINE__, __FILE__, "Open", "missing corpus file");
  return PDFDoc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
}

// Walks the documents whose bytes contain /AcroForm and, for each field leaf, runs the readers and
// then the generator. Reading and generating may fail separately; both add to the same failure
// count.
TEST(FormCorpus, EveryFieldReadsAndEveryWidgetRegenerates) {
  const std::string root = test::CorpusRoot();
  if (root.empty()) GTEST_SKIP() << "no corpus";
  Uni::InitUnicodeConverters();  // as the library's start-up
  UInt64 fields = 0, widgets = 0, failures = 0;
  test::ForEachCorpusDoc(
      root, [](const std::string& bytes) { return bytes.find("/AcroForm") != std::string::npos; },
      [&](const std::filesystem::path& path, PDFDoc& doc) {
        // A document that does not open without a password is passed over and adds neither fields
        // nor failures.
        if (!doc.GetSDFDoc().InitSecurityHandler(nullptr, false)) return;
        for (FieldIterator it = FieldIterator::Begin(doc); !it.AtEnd(); it.Next()) {
          Field f(it.Current());
          // Counted before the validity check, so invalid leaves are part of the total, and
          // GetFullName has to cope with them too.
          ++fields;
          (void)f.GetFullName();
          // GetType and GetFlag throw on a field without a type, so only valid fields are asked;
          // otherwise ordinary untyped leaves would count as failures.
          if (f.IsValid()) {
            test::CountFailure(path, failures, [&] {
              (void)f.GetType();
              (void)f.GetFlag(Field::e_read_only);
              (void)f.GetValueAsString();
            });
          }
          SDF::Obj* dict = it.Current()->Resolve();
          // The entry count is taken before generating and compared afterwards: the result belongs
          // in the scratch document, so the source dictionary must neither gain nor lose an entry.
          const UInt32 entries = dict->Size();
          test::CountFailure(path, failures, [&] {
            // An empty result means there is nothing to generate for this leaf, and it adds
            // neither a widget nor a failure.
            if (std::unique_ptr<Annot> typed = CreateTypedAnnot(dict)) {
              SDF::SDFDoc scratch;
              if (GenerateAppearanceInto(*typed, scratch)) ++widgets;
            }
          });
          EXPECT_EQ(dict->Size(), entries) << path;
        }
      });
  // Zero failures would also hold for a walk that matched nothing, so the two lower bounds below
  // show that work was done.
  EXPECT_EQ(failures, 0u);
  EXPECT_GT(fields, 0u);
  EXPECT_GT(widgets, 0u);
  std::printf("read %llu fields, regenerated %llu widgets\n", static_cast<unsigned long long>(fields),
              static_cast<unsigned long long>(widgets));
}

// Every text field of every corpus form is refreshed in its own document;
// a second refresh of the same-size appearance keeps every byte outside the
// Tx section.
TEST(FormCorpus, TextFieldsRefreshInPlace) {
  const std::string root = test::CorpusRoot();
  if (root.empty()) GTEST_SKIP() << "no corpus";
  Uni::InitUnicodeConverters();  // as the library's start-up
  // Fields counts leaves while refreshed counts widgets: a field with three widgets adds 1 to the
  // first and 3 to the second. The without count is printed but not asserted.
  UInt64 files = 0, fields = 0, refreshed = 0, failures = 0, changed_outside = 0, without = 0;
  // Cuts from the first /Tx BMC up to the last EMC, so "q /Tx BMC abc EMC Q" becomes "q EMC Q".
  // Without both markers in that order the whole text is returned and every byte takes part in the
  // comparison.
  auto outside = [](const std::string& s) {
    const size_t b = s.find("/Tx BMC"), e = s.rfind("EMC");
    return b == std::string::npos || e == std::string::npos || e < b ? s : s.substr(0, b) + s.substr(e);
  };
  auto bytes = [](SDF::Obj* stream) {
    std::string out;
    Filters::Filter::Ptr f = stream->GetDecodedStream();
    if (!f) return out;
    Filters::FilterReader r(*f);
    char buf[4096];
    for (std::size_t n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  };
  test::ForEachCorpusDoc(
      root, [](const std::string& b) { return b.find("/AcroForm") != std::string::npos; },
      [&](const std::filesystem::path& path, PDFDoc& doc) {
        if (!doc.GetSDFDoc().InitSecurityHandler(nullptr, false)) return;
        bool counted = false;
        for (FieldIterator it = FieldIterator::Begin(doc); !it.AtEnd(); it.Next()) {
          Field f(it.Current());
          // The validity check must come first, since GetType throws on an invalid field.
          if (!f.IsValid() || f.GetType() != Field::e_text) continue;
          // Adds the file once, at its first text field; the flag starts anew for each document.
          files += counted ? 0 : 1;
          counted = true;
          ++fields;
          test::CountFailure(path, failures, [&] {
            // The first refresh only sets the baseline: it may replace an appearance that another
            // program wrote, so its changes are not judged. The second refresh is the one
            // compared.
            RefreshFieldAppearance(f);
            for (SDF::Obj* w : GetWidgets(f)) {
              Annot a(w);
              SDF::Obj* ap = a.GetAppearance();
              if (!ap || !ap->Resolve()->IsStream()) {
                ++without;
                std::printf("%s: a text widget without appearance\n", path.c_str());
                continue;
              }
              // Copied out before the second refresh, which may rewrite the same stream.
              const std::string first = bytes(ap->Resolve());
              RefreshContext ctx;
              RefreshWidgetAppearance(a, ctx);
              // Fetched again because the refresh may have put another object in place of the old
              // appearance.
              SDF::Obj* again = a.GetAppearance();
              ++refreshed;
              if (!again || outside(bytes(again->Resolve())) != outside(first)) {
                ++changed_outside;
                std::printf("%s: bytes outside the Tx section changed\n", path.c_str());
              }
            }
          });
        }
      });
  EXPECT_EQ(failures, 0u);
  EXPECT_EQ(changed_outside, 0u);
  EXPECT_GT(refreshed, 0u);
  std::printf("%llu files, %llu text field leaves, %llu text widgets refreshed twice, %llu without appearance, "
              "%llu failures\n",
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(fields),
              static_cast<unsigned long long>(refreshed), static_cast<unsigned long long>(without),
              static_cast<unsigned long long>(failures));
}

TEST(FormCorpus, NeedAppearancesFilesGetTheirWidgets) {
  if (test::CorpusRoot().empty()) GTEST_SKIP() << "no corpus";
  // Declared before the loop, so the layer is in place when each document is opened and stays
  // until after it is destroyed.
  FormServicesScope scope;
  for (const char* name : {"fonts/pypdf__form.pdf", "interactive/qpdf__default-da-q.pdf"}) {
    SCOPED_TRACE(name);
    PDFDoc doc = OpenCorpusFile(name);
    SDF::Obj* need = doc.GetAcroForm()->FindObj("NeedAppearances");
    // A precondition on the corpus file. It has to be read before InitSecurityHandler, after which
    // the flag is expected to be false.
    ASSERT_TRUE(need && need->IsBool() && need->GetBool());
    ASSERT_TRUE(doc.InitSecurityHandler());
    EXPECT_FALSE(doc.GetAcroForm()->FindObj("NeedAppearances")->GetBool());
    UInt32 with_ap = 0, leaves = 0;
    for (FieldIterator it = FieldIterator::Begin(doc); !it.AtEnd(); it.Next()) {
      ++leaves;
      SDF::Obj* ap = it.Current()->FindObj("AP");
      // An AP dictionary without a normal appearance does not count, so equality below demands an
      // N entry for every leaf.
      if (ap && ap->FindObj("N")) ++with_ap;
    }
    EXPECT_GT(leaves, 0u);
    EXPECT_EQ(with_ap, leaves);
  }
}

TEST(FormCorpus, XFAFormsOpenWithTheirDatasets) {
  if (test::CorpusRoot().empty()) GTEST_SKIP() << "no corpus";
  FormServicesScope scope;
  for (const char* name : {"documents/pdfcpu__usageRights.pdf", "encryption/pymupdf__test-2333.pdf"}) {
    SCOPED_TRACE(name);
    // Created before the document so that messages raised while it opens are collected.
    testing_support::SoftReports reports;
    PDFDoc doc = OpenCorpusFile(name);
    ASSERT_TRUE(doc.InitSecurityHandler());
    auto& pending = doc.GetSDFDoc().GetImpl().XFAPendingValues();
    // Read: values wait for their fields, or data elements were matched
    // against the fields and reported when no field has their path.
    const size_t unmatched = reports.CountContaining("Couldn't find XFA node: ");
    // Either outcome proves that the datasets were read, and a file may show just one of them: 0
    // pending and 3 unmatched passes, 0 and 0 fails.
    EXPECT_GT(pending.size() + unmatched, 0u);
    EXPECT_EQ(reports.CountContaining("XML Parsing error"), 0u);
    std::printf("%s: %zu pending XFA values, %zu unmatched data elements\n", name, pending.size(), unmatched);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
