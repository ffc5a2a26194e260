// One-page documents for the engine's page tests, opened as engine
// documents, and walks over the page's visual objects.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "qzd/QZPage.h"
#include "qzd/QZText.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace qztest {

// Helvetica as F1 (a standard font with its own metrics).
inline const char* kHelvetica = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

struct EngineDoc {
  std::string bytes;
  std::unique_ptr<PDF::PDFDoc> pdf;
  QZDoc* doc = nullptr;
  EngineDoc() = default;
  EngineDoc(const EngineDoc&) = delete;
  ~EngineDoc() { qzDocFree(doc); }
};

// A document of `pages` pages sharing `content`, with `resources` and
// `extra` objects numbered from 10 on.
inline std::unique_ptr<EngineDoc> MakeDoc(const std::string& content, const std::string& resources = kHelvetica,
                                          const std::vector<std::string>& extra = {}, int pages = 1) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(100 + i) + " 0 R ";
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  b.Stream(4, "", content);
  for (size_t i = 0; i < extra.size(); ++i) b.Object(static_cast<int>(10 + i), extra[i]);
  for (int i = 0; i < pages; ++i)
    b.Object(100 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources +
                          " /Contents 4 0 R >>");
  auto d = std::make_unique<EngineDoc>();
  d->bytes = b.FinishClassic("/Root 1 0 R");
  d->pdf = std::make_unique<PDF::PDFDoc>(
      RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(d->bytes.data(), d->bytes.size())));
  d->doc = qzDocCreate(d->pdf.get());
  return d;
}

// The objects of a page in document order.
inline std::vector<QZVis*> Objects(QZPage* page) {
  std::vector<QZVis*> out;
  for (QZVis* v = qzVisNextInOrder(&page->root); v; v = qzVisNextInOrder(v)) out.push_back(v);
  return out;
}

// The Unicode of a text object as UTF-8 (private codes as '|').
inline std::string TextOf(const QZVis* t) {
  std::string s;
  QZChars* u = qzTextGetUnicode(t);
  if (!u) return s;
  for (UInt32 i = 0; i < u->count; ++i) {
    const UInt16 c = u->chars[i].value;
    if (c >= 0xE500 && c <= 0xE502) s += '|';
    else if (c == 0xFFFC) s += '^';
    else if (c < 0x80) s += static_cast<char>(c);
    else if (c < 0x800) s += static_cast<char>(0xC0 | (c >> 6)), s += static_cast<char>(0x80 | (c & 0x3F));
    else
      s += static_cast<char>(0xE0 | (c >> 12)), s += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          s += static_cast<char>(0x80 | (c & 0x3F));
  }
  qzCharsFree(u);
  return s;
}

// The texts of the page's text objects in document order.
inline std::vector<std::string> Texts(QZPage* page) {
  std::vector<std::string> out;
  for (QZVis* v : Objects(page))
    if (v->kind == kQZVisText) out.push_back(TextOf(v));
  return out;
}

}  // namespace qztest
}  // namespace zel
