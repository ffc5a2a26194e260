// Reads every page of one PDF into the text engine's visual objects and
// takes the Unicode of every text object in document order. Prints
// "pages N cpu_ms T failed F" (CPU time of the reading only); with an output
// folder, writes each page's text to <folder>/<n>.txt (n from 1), one text
// object per line. Usage: zel_qzd_text FILE [OUTDIR [PASSWORD]].
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/MappedFile.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZText.h"

namespace {

using namespace zel;

double CpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void PutUtf8(std::string& s, UInt32 c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The page's text objects, one per line; private codes become spaces and
// surrogate pairs are joined.
std::string PageText(QZPage* page) {
  std::string out;
  for (QZVis* v = qzPageFirstVis(page, nullptr); v; v = qzVisNextInOrder(v)) {
    if (v->kind != kQZVisText) continue;
    QZChars* u = qzTextGetUnicode(v);
    if (!u) continue;
    for (UInt32 i = 0; i < u->count; ++i) {
      UInt32 c = u->chars[i].value;
      if ((c >= 0xE500 && c <= 0xE502) || c == 0xFFFC) c = ' ';
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < u->count) {
        const UInt32 lo = u->chars[i + 1].value;
        if (lo >= 0xDC00 && lo < 0xE000) {
          ++i;
          const UInt32 cp = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
          out += static_cast<char>(0xF0 | (cp >> 18));
          out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
          continue;
        }
      }
      PutUtf8(out, c);
    }
    out += '\n';
    qzCharsFree(u);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [OUTDIR [PASSWORD]]\n", argv[0]);
    return 2;
  }
  const std::string outdir = argc > 2 ? argv[2] : "";
  qzdInit();
  qzSetMessageSink([](const char*) {});
  double cpu = 0;
  int pages = 0, failed = 0;
  try {
    Filters::Filter::Ptr file = std::make_unique<Filters::MappedFile>(argv[1]);
    PDF::PDFDoc pdf(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(file)));
    if (argc > 3) pdf.InitStdSecurityHandler(UString(std::string(argv[3]), kEncodingUTF8));
    else pdf.InitSecurityHandler();
    const double start = CpuMs();
    QZDoc* doc = qzDocCreate(&pdf);
    pages = qzDocGetPageCount(doc);
    std::vector<std::string> texts;
    for (int n = 0; n < pages; ++n) {
      QZPage* page = qzDocGetPage(doc, n);
      std::string text;
      if (page) {
        if (qzPageAnalyse(page) != 0) ++failed;
        text = PageText(page);
        qzPageRelease(page);
      } else {
        ++failed;
      }
      texts.push_back(std::move(text));
    }
    qzDocFree(doc);
    cpu = CpuMs() - start;
    if (!outdir.empty()) {
      for (int n = 0; n < pages; ++n) {
        const std::string path = outdir + "/" + std::to_string(n + 1) + ".txt";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
          std::fwrite(texts[n].data(), 1, texts[n].size(), f);
          std::fclose(f);
        }
      }
    }
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
    return 1;
  }
  std::printf("pages %d cpu_ms %.3f failed %d\n", pages, cpu, failed);
  return 0;
}
