// Generates the appearance of an annotation whose dictionary is the input,
// under every generating subtype in turn, both into the annotation's own
// document and into a scratch document; reads its style back and compares
// it with a fresh generation; then turns it by an odd angle.
// Hostile geometry (huge or degenerate point lists, quads, rectangles,
// borders, clouds) must stay bounded and never crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"
#include "FuzzSupport.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/StyleDerivation.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace zel;

// With a cross-reference table, so that the file opens without the
// rebuild scan: the scan is the document fuzzers' ground, and over every
// subtype it made numbers such as "8000000 0 R" cost seconds here.
std::string DocWith(const std::string& annot) {
  std::string pdf = "%PDF-1.7\n";
  std::string objects[] = {
      fuzz::PdfObj(1, "<< /Type /Catalog /Pages 2 0 R >>"),
      fuzz::PdfObj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
      fuzz::PdfObj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>"),
      fuzz::PdfObj(4, annot),
  };
  std::string xref = "xref\n0 5\n0000000000 65535 f \n";
  for (const std::string& o : objects) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += o;
  }
  const size_t start = pdf.size();
  pdf += xref + "trailer\n<< /Root 1 0 R /Size 5 >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
  return pdf;
}

const char* const kSubtypes[] = {"Square",    "Circle",    "Polygon",  "PolyLine", "Ink",   "Line",
                                 "Highlight", "Underline", "StrikeOut", "Squiggly", "Link",  "Caret",
                                 "Text",      "Sound",     "FileAttachment", "Stamp", "FreeText", "Redact"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  Uni::InitUnicodeConverters();  // as the library's start-up: fonts made for a text read it
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (const char* subtype : kSubtypes) {
    const std::string pdf = DocWith("<< /Subtype /" + std::string(subtype) + " " + input + " >>");
    try {
      SDF::SDFDoc doc(pdf.data(), pdf.size());
      SDF::Obj* obj = doc.GetObj(4);
      PDF::Annot annot(obj ? obj->Resolve() : nullptr);
      if (!annot.IsValid()) continue;
      SDF::SDFDoc scratch;
      PDF::GenerateAppearanceInto(annot, scratch);
      PDF::RefreshAppearance(annot);
      // The merge's tests read the appearance back and regenerate it.
      std::string style, color;
      PDF::Annots::DeriveStyleFromAppearance(annot, style, color, false);
      PDF::Annots::CompareDS(annot.GetSDFObj(), annot.GetSDFObj());
      PDF::Annots::AppearanceMatchesGenerated(annot, PDF::Annot::e_normal, nullptr);
      if (annot.GetAppearance()) PDF::Annot::RotateAppearance(annot, nullptr, 33);
    } catch (const Common::Exception&) {
    }
  }
  return 0;
}
