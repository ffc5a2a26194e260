// XFDF bytes merged into a fixed form document (two pages, a text field
// with a keystroke and a validate script, a check box, a choice field and
// one annotation) and the result saved: hostile XML, attributes, payloads
// and commands must end in the library's exception or a soft check, bounded
// in time and memory. The input's last byte (blanks after the root element
// are still XFDF) picks the run: a line feed sets "Force", a space turns the
// field scripts on, so values pass the engine through the merge's hook, and
// a tab does both.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"
#include "FDF/XFDFMerge.h"
#include "FuzzSupport.h"
#include "JS/FieldScripts.h"
#include "JS/JSEngine.h"
#include "PDF/Forms/MergeXFDFOptions.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace zel;

std::string FixedDoc() {
  std::string pdf = "%PDF-1.7\n";
  const std::string objects[] = {
      fuzz::PdfObj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"),
      fuzz::PdfObj(2, "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>"),
      fuzz::PdfObj(3, "<< /Fields [6 0 R 7 0 R 8 0 R] /CO [6 0 R] /DA (/Helv 0 Tf 0 g) "
                      "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"),
      fuzz::PdfObj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R 7 0 R 9 0 R] >>"),
      fuzz::PdfObj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [8 0 R] >>"),
      fuzz::PdfObj(6, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [10 10 110 30] /P 4 0 R "
                      "/AA << /K << /S /JavaScript /JS (if (event.willCommit) event.rc = event.value.length < 40;) >> "
                      "/V << /S /JavaScript /JS (event.value = event.value.toUpperCase();) >> >> >>"),
      fuzz::PdfObj(7, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /Rect [10 40 30 60] /P 4 0 R >>"),
      fuzz::PdfObj(8, "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (ch) /Opt [(a) (b)] "
                      "/Rect [10 10 110 30] /P 5 0 R >>"),
      fuzz::PdfObj(9, "<< /Type /Annot /Subtype /Square /NM (sq) /Rect [50 50 90 90] /P 4 0 R >>"),
  };
  for (const std::string& o : objects) pdf += o;
  pdf += "trailer\n<< /Root 1 0 R /Size 10 >>\n%%EOF\n";
  return pdf;
}

// Per input the engine may run this long and use this much.
constexpr JS::JSLimits kScriptLimits{16u << 20, 100};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 300000) return 0;
  Uni::InitUnicodeConverters();  // as the library's start-up: fonts made for a text read it
  static const std::string pdf = FixedDoc();
  try {
    PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(pdf.data(), pdf.size(), false)));
    PDF::MergeXFDFOptions options;
    const uint8_t last = size > 0 ? data[size - 1] : 0;
    if (last == '\n' || last == '\t') options.SetForce(true);
    JS::SetJavaScriptEnabled(last == ' ' || last == '\t');
    if (JS::JavaScriptEnabled()) (void)JS::GetJSContext(doc, kScriptLimits);
    FDF::MergeXFDF(doc, StringRef(reinterpret_cast<const char*>(data), static_cast<UInt32>(size)), options, true);
    const Byte* out = nullptr;
    UInt64 out_size = 0;
    doc.GetSDFDoc().SaveToBuffer(out, out_size, 0);
  } catch (const Common::Exception&) {
  }
  JS::SetJavaScriptEnabled(false);
  return 0;
}
