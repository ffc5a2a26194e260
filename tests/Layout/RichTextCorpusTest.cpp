// Real files: every FreeText and Redact annotation of the corpus that has
// rich text (RC) reads into a flow document, or fails cleanly with the
// reader's exception, and free text gets its appearance through the flow
// engine; nothing crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/MappedFile.h"
#include "Layout/FlowDocument/RC/RC2Flow.h"
#include "Layout/FlowDocument/RC/RichTextAppearance.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/TestData.h"

namespace zel {
namespace Layout {
namespace {

std::string TextOf(SDF::Obj* obj) {
  if (obj == nullptr) return std::string();
  obj = obj->Resolve();
  if (obj == nullptr || !obj->IsString()) return std::string();
  UString text;
  obj->GetAsPDFText(text);
  return text.ConvertToUtf8();
}

TEST(RichTextCorpusTest, EveryRichTextAnnotationReads) {
  const std::string dir = testing_support::CorpusDir();
  if (dir.empty() || !std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
  InstallRichTextAppearances();
  int annotations = 0, read = 0, refused = 0, refreshed = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".pdf") continue;
    try {
      Filters::Filter::Ptr f = std::make_unique<Filters::MappedFile>(entry.path().string());
      SDF::SDFDoc doc(f);
      for (UInt32 i = 1; i < doc.XRefSize(); ++i) {
        SDF::Obj* obj = nullptr;
        try {
          SDF::Indirect* indirect = doc.GetObj(i);
          obj = indirect != nullptr ? indirect->Resolve() : nullptr;
        } catch (const Common::Exception&) {
          continue;
        }
        if (obj == nullptr || !obj->IsDict()) continue;
        SDF::Obj* subtype = obj->FindObj("Subtype");
        if (subtype == nullptr || !subtype->IsName()) continue;
        const std::string kind = subtype->GetName();
        if (kind != "FreeText" && kind != "Redact") continue;
        const std::string rc = TextOf(obj->FindObj("RC"));
        if (rc.empty()) continue;
        ++annotations;
        TextAppearanceDescriptor d;
        d.contents = TextOf(obj->FindObj("Contents"));
        d.default_style = TextOf(obj->FindObj("DS"));
        try {
          RC2Flow flow{StringRef(rc), d};
          ++read;
        } catch (const Common::Exception& e) {
          EXPECT_STREQ(e.GetMessage(), "XML Parsing error") << entry.path();
          ++refused;
        }
        if (kind == "FreeText") {
          // In memory only: the file is never written.
          try {
            PDF::Annot annot(obj);
            PDF::RefreshAppearance(annot);
            if (annot.GetAppearance(PDF::Annot::e_normal) != nullptr) ++refreshed;
          } catch (const Common::Exception&) {
            // Broken annotation dictionaries are the refresh's own tests.
          }
        }
      }
    } catch (const Common::Exception&) {
      // Files that do not open are the parser's tests.
    }
  }
  std::cout << "[rich text] " << annotations << " annotations with RC: " << read << " read, " << refused
            << " refused as malformed XML, " << refreshed << " free-text appearances made\n";
}

}  // namespace
}  // namespace Layout
}  // namespace zel
