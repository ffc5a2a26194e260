// Page content through the text engine: the input is either the content
// itself (first byte even) or a program for a content generator (first
// byte odd) whose bytes pick operators and operands, so that deep text,
// path, form and state sequences are reached. The page is read into
// visual objects, the Unicode of every text is taken, the tree is edited
// (texts split, objects removed, paths measured, marked changed or their
// stroke switched off), the page is written
// back (fields' text highlighted when the input asks) and read again;
// the input may also make the composite font one that writes downwards.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "qzd/ElementInjector.h"
#include "qzd/QZBridge.h"
#include "qzd/QZMarkup.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZPath.h"
#include "qzd/QZText.h"

namespace {

using namespace zel;

const char* const kOps[] = {
    "BT", "ET", "q", "Q", "/F1 12 Tf", "/F2 9 Tf", "/T3 20 Tf", "(Hello world) Tj", "<0041 0042 0043> Tj",
    "[(A) -300 (BC) 1200 (d)] TJ", "(AB) '", "Td", "TD", "Tm", "T*", "Tc", "Tw", "Tz", "TL", "Ts", "Tr",
    "cm", "re", "m", "l", "c", "h", "f", "f*", "S", "B", "B*", "n", "W n", "W* n", "/Fm0 Do", "/Im0 Do",
    "/Im1 Do", "/G0 gs", "rg", "RG", "g", "/CS0 cs 1 scn", "/Sh0 sh", "/OC0 BDC", "EMC", "/Span BMC",
    "BI /W 1 /H 1 /BPC 8 /CS /G ID x EI", "w", "d0", "0 0 1 1 d1",
    "/LineBreak MP", "/ParaBreak MP", "/Tab MP", "/SelvoTw << /Tw 2 >> DP", "/SelvoCID << /CI 3 >> DP",
    "/SelvoFontSize << /v 11 >> DP", "/SelvoObject << /Type /TextAttribs /Fill [1 0 0] >> DP",
    "/SelvoObject << /Type /Galley /ID 1 >> DP", "/TextAttribsEnd MP",
    "/SelvoObject << /Type /TextAttribs /FID 1 >> DP", "/SelvoObject << /Type /Field /ID 1 /Colour [0 1 0] >> DP",
};
constexpr int kOpCount = sizeof(kOps) / sizeof(kOps[0]);
// Operands each operator wants (numbers taken from the input).
int OperandsOf(const std::string& op) {
  if (op == "Td" || op == "TD" || op == "m" || op == "l") return 2;
  if (op == "Tm" || op == "cm" || op == "c") return 6;
  if (op == "re") return 4;
  if (op == "rg" || op == "RG") return 3;
  if (op == "Tc" || op == "Tw" || op == "Tz" || op == "TL" || op == "Ts" || op == "Tr" || op == "g" || op == "w")
    return 1;
  return 0;
}

std::string Generate(const uint8_t* data, size_t size) {
  std::string out;
  size_t i = 0;
  while (i < size && out.size() < 1 << 16) {
    const std::string op = kOps[data[i++] % kOpCount];
    const int n = OperandsOf(op);
    for (int k = 0; k < n; ++k) {
      const int v = i < size ? static_cast<int8_t>(data[i++]) : 1;
      out += std::to_string(v * (k % 2 ? 3 : 1)) + " ";
    }
    out += op + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string content = (data[0] & 1) ? Generate(data + 1, size - 1)
                                            : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string pdf = fuzz::HostilePagePdf(content);
  qzdInit();
  qzSetMessageSink([](const char*) {});
  try {
    PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(pdf.data(), pdf.size())));
    // A fourth input bit makes the composite font F1 write downwards.
    if (data[0] & 8) {
      SDF::Obj* f1 = doc.GetSDFDoc().GetObj(5);
      if (f1 && (f1 = f1->Resolve()) && f1->IsDict()) qzObjPutName(f1, "Encoding", "Identity-V");
    }
    QZDoc* qd = qzDocCreate(&doc);
    // With a valid structure the private markup is read back as marks.
    if (qd) qd->valid_structure = (data[0] >> 1) & 1;
    QZPage* page = qzDocGetPage(qd, 0);
    if (page) {
      qzPageAnalyse(page);
      std::vector<QZVis*> objs;
      for (QZVis* v = qzVisNextInOrder(&page->root); v && objs.size() < 100000; v = qzVisNextInOrder(v))
        objs.push_back(v);
      size_t n = 0;
      for (QZVis* v : objs) {
        qzVisResolveTransparency(v);
        if (v->kind == kQZVisText) {
          qzCharsFree(qzTextGetUnicode(v));
          qzTextToTJArray(page->parse, v, page->object_pool, v->chars, nullptr);
          if (qzTextCharCount(v) > 2) qzTextSplit(page, v, qzTextCharCount(v) / 2);
        }
        if (v->kind == kQZVisPath) {
          QZRect r;
          qzPathComputeBounds(&r, v);
          QZPoint a, b;
          qzPathLineEnds(v, &a, &b);
          qzVisGetAngle(v);
          if (n % 2) qzVisNoteModified(v);
          if (n % 5 == 4) qzVisRemoveStroke(v);
        }
        if (++n % 3 == 0 && !v->first_child) qzPageRemoveVis(page, v);
      }
      for (QZVis* v = qzVisNextInOrder(&page->root); v; v = qzVisNextInOrder(v))
        if (v->kind == kQZVisText) qzCharsFree(qzTextGetUnicode(v));
      // A third input bit highlights the text of fields as it is written.
      if (data[0] & 4) qzPageBuildInjectionPoints(page)->SetTextFlag(1);
      qzPageWriteBack(page);
      qzPageRelease(page);
    }
    qzDocFree(qd);
    // The written content reads again.
    QZDoc* again = qzDocCreate(&doc);
    if (QZPage* p = qzDocGetPage(again, 0)) {
      qzPageAnalyse(p);
      qzPageRelease(p);
    }
    qzDocFree(again);
  } catch (const std::exception&) {
  }
  return 0;
}
