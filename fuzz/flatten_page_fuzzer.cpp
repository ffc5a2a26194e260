// Flattens a page whose content stream is the input (the first byte picks
// simple or fast mode, the invisible-text switch and diagnostics) and then
// reads the replaced page back, so the page check, the text analysis, the
// analysis render, the background strips and the rewrite all see hostile
// content. Resolution and pixel limit stay small to keep each input quick.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "FuzzSupport.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/Optimizer/Flattener.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  const uint8_t flags = size ? data[0] : 0;
  const std::string content(reinterpret_cast<const char*>(data) + (size ? 1 : 0), size ? size - 1 : 0);
  const std::string pdf = fuzz::HostilePagePdf(content);
  try {
    RefCountedPtr<SDF::SDFDoc> sdf(new SDF::SDFDoc(pdf.data(), pdf.size(), true));
    PDF::PDFDoc doc(sdf);
    PDF::Flattener f(doc);
    f.SetRuleFlags((flags & 1) ? PDF::Flattener::kSimpleMode : PDF::Flattener::kFastMode)
        .SetTextSwitch((flags & 2) != 0)
        .SetDiagnostics((flags & 4) != 0)
        .SetDPI(36)
        .SetMaximumImagePixels((flags & 8) ? 2000 : 200000);
    if (flags & 16) f.DisableDocumentPass();
    f.Process();
    PDF::ElementReader r;
    r.Begin(doc.GetPage(1).GetSDFObj(), nullptr);
    while (PDF::Element* e = r.Next()) {
      if (e->GetType() == PDF::Element::e_form) {
        r.FormBegin();
        while (r.Next()) {
        }
        r.End();
      }
    }
    r.End();
  } catch (const Common::Exception&) {
  }
  return 0;
}
