// A form document whose field dictionary tail (or, with a first byte of
// 'X', whose XFA datasets packet) is the input: the datasets are read,
// every field is read (type, flags, name, value as text), every widget's
// appearance is regenerated in place and into a scratch document, the
// field-script entry points set values and states, and the field pass runs.
// With a first byte of 'S' the rest is the field tail and scripts are on, so
// values pass the field's own scripts and its keystroke script runs under
// the engine's time and memory bounds. Hostile trees, values, scripts and
// XML must stay bounded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"
#include "FuzzSupport.h"
#include "JS/FieldScripts.h"
#include "JS/JSEngine.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Field.h"
#include "PDF/FieldIterator.h"
#include "PDF/Forms/FieldPass.h"
#include "PDF/PDFDoc.h"
#include "PDF/XFAParser.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace zel;

std::string DocWith(const std::string& field, const std::string& xml) {
  std::string pdf = "%PDF-1.7\n";
  const std::string objects[] = {
      fuzz::PdfObj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"),
      fuzz::PdfObj(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"),
      fuzz::PdfObj(3, "<< /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) /XFA [(datasets) 6 0 R] "
                      "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"),
      fuzz::PdfObj(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>"),
      fuzz::PdfObj(5, "<< /Subtype /Widget /Rect [10 10 110 40] /T (form1[0]) " + field + " >>"),
      fuzz::PdfObj(6, "<< /Length " + std::to_string(xml.size()) + " >>\nstream\n" + xml + "\nendstream"),
  };
  for (const std::string& o : objects) pdf += o;
  pdf += "trailer\n<< /Root 1 0 R /Size 7 >>\n%%EOF\n";
  return pdf;
}

PDF::XFADatasetsReader g_reader;

// Per input the engine may run this long and use this much: enough for the
// form's small scripts, short enough to keep the fuzzer moving.
constexpr zel::JS::JSLimits kScriptLimits{16u << 20, 100};

// The value, state and keystroke entry points on one field.
void SetThroughEntryPoints(PDF::PDFDoc& doc, const PDF::Field& f, bool scripts) {
  const int mode = scripts ? JS::kWithScripts : JS::kDirect;
  if (scripts) (void)JS::GetJSContext(doc, kScriptLimits);
  (void)JS::SetFieldValueFromText(f, "off", mode);
  (void)JS::SetFieldValueFromUnicode(f, UString(StringRef("1,5")), mode);
  (void)JS::SetFieldState(f, true);
  (void)JS::SetFieldState(f, false);
  if (!scripts) return;
  if (SDF::Obj* action = f.GetTriggerAction(13)) {
    JS::KeystrokeEvent event;
    event.name = f.GetFullName();
    event.value = UString(StringRef("ab"));
    event.change = UString(StringRef("c"));
    event.sel_start = 1;
    event.sel_end = 2;
    (void)JS::RunKeystrokeScript(action, event, true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string xml = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><form1>"
                    "<a>1</a></form1></xfa:data></xfa:datasets>";
  std::string field = "/FT /Tx /V (x)";
  const bool scripts = !input.empty() && input[0] == 'S';
  if (!input.empty() && input[0] == 'X') xml = input.substr(1);
  else field = scripts ? input.substr(1) : input;
  SDF::SetXFADatasetsReader(&g_reader);
  Uni::InitUnicodeConverters();  // as the library's start-up: fonts made for a text read it
  JS::SetJavaScriptEnabled(scripts);
  try {
    const std::string pdf = DocWith(field, xml);
    PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(pdf.data(), pdf.size())));
    for (PDF::FieldIterator it = PDF::FieldIterator::Begin(doc); !it.AtEnd(); it.Next()) {
      PDF::Field f(it.Current());
      try {
        if (f.IsValid()) {
          (void)f.GetType();
          (void)f.GetFlag(PDF::Field::e_multiline);
        }
        (void)f.GetFullName();
        (void)f.GetValueAsString();
      } catch (const Common::Exception&) {
      }
      try {
        PDF::Annot annot(it.Current()->Resolve());
        if (std::unique_ptr<PDF::Annot> typed = PDF::CreateTypedAnnot(annot.GetSDFObj())) {
          SDF::SDFDoc scratch;
          PDF::GenerateAppearanceInto(*typed, scratch);
        }
      } catch (const Common::Exception&) {
      }      try {
        SetThroughEntryPoints(doc, f, scripts);
      } catch (const Common::Exception&) {
      }
    }
    PDF::RefreshFieldAppearancesPass(doc);
  } catch (const Common::Exception&) {
  }
  JS::SetJavaScriptEnabled(false);
  SDF::SetXFADatasetsReader(nullptr);
  return 0;
}
