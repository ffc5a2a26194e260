// Line building on a generated text, measured with DejaVu Sans through the
// pagination's glyph output: paragraphs of British English words,
// each with a bold span, justified with automatic hyphenation, one tab line,
// one Hebrew and one CJK paragraph per block of six. Laid out into a
// content handler that only counts lines; prints the pages, the lines and
// the CPU milliseconds (best of the repeats). With an HTML path it also
// writes the same text as HTML for the peers; with a PDF path, the same
// document paginated into a PDF as well (for comparing output).
//
//   zel_flow_lines <blocks> [repeats] [html-out] [pdf-out]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/LineSignals.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "tests/support/FlowPdf.h"

namespace {

using namespace zel;
using namespace zel::Layout;

double CpuMs() { return std::clock() * 1000.0 / CLOCKS_PER_SEC; }

// DejaVu Sans serves the default family (the peers get it by name), so the
// lines are measured with shaped advances.
std::shared_ptr<const std::string> DefaultFace() {
  static const std::shared_ptr<const std::string> bytes = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

std::vector<std::string> LoadWords() {
  std::vector<std::string> words;
  std::ifstream in("/usr/share/dict/british-english");
  std::string w;
  while (std::getline(in, w)) {
    if (w.empty() || w.size() > 14) continue;
    bool plain = true;
    for (unsigned char c : w) plain = plain && c >= 'a' && c <= 'z';
    if (plain) words.push_back(w);
  }
  if (words.empty()) words = {"flow", "layout", "paragraph", "line", "builder", "hyphenation", "justified"};
  return words;
}

struct Text {
  std::vector<std::string> words;
  UInt32 seed = 12345;
  const std::string& Word() {
    seed = seed * 1103515245u + 12345u;
    return words[(seed >> 8) % words.size()];
  }
  std::string Words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + Word();
    return s;
  }
};

// Counts the lines the paragraphs write.
class LineCounter final : public NullContentStream {
 public:
  void OnTextSignal(TextView text) override {
    if (text.length == sizeof(kMarkNextLine) - 1 && std::equal(text.data, text.data + text.length, kMarkNextLine))
      ++lines;
  }
  long lines = 0;
};

const char kHebrew[] = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d \xd7\x96\xd7\x94 \xd7\x98\xd7\xa7\xd7\xa1\xd7\x98 \xd7\x91\xd7\xa2\xd7\x91\xd7\xa8\xd7\x99\xd7\xaa ";
const char kCjk[] = "\xe6\xb5\x81\xe5\xbc\x8f\xe6\x8e\x92\xe7\x89\x88\xe5\xbc\x95\xe6\x93\x8e\xe6\x8a\x8a\xe6\xae\xb5\xe8\x90\xbd\xe5\x88\x86\xe6\x88\x90\xe8\xa1\x8c\xe3\x80\x82";


void Build(SimpleFlowDocument& doc, int blocks, Text& text, std::string* html) {
  iStyleManager& styles = *doc.GetStyleManager();
  const StyleHandle justified = styles.CreateParagraphStyle();
  styles.GetParagraphStyle(justified.index)->SetJustification(4);
  const StyleHandle bold = styles.CreateTextStyle();
  styles.GetTextStyle(bold.index)->SetBold(true).SetFontSize(12);
  DocumentSection& body = *doc.GetCurrentSection();
  auto add_run = [](SimpleParagraph* p, const std::string& s) {
    const StringRef ref(s.data(), static_cast<UInt32>(s.size()));
    p->AppendDefaultStyledRun(&ref);
  };
  for (int b = 0; b < blocks; ++b) {
    for (int k = 0; k < 6; ++k) {
      SimpleParagraph* p = AddParagraph(body, justified, kInsertAtPosition, PositionRef(-1));
      const std::string before = text.Words(30) + " ", strong = text.Words(4), after = " " + text.Words(36);
      add_run(p, before);
      AddTextRun(*p, StringRef(strong.data(), static_cast<UInt32>(strong.size())), bold, kInsertAtPosition,
                 PositionRef(-1));
      add_run(p, after);
      if (html != nullptr) *html += "<p class=j>" + before + "<b>" + strong + "</b>" + after + "</p>\n";
    }
    const std::string tabs = text.Word() + "\t" + text.Word() + "\t" + text.Word();
    add_run(AddParagraph(body, kInsertAtPosition, PositionRef(-1)), tabs);
    std::string hebrew, cjk;
    for (int i = 0; i < 8; ++i) hebrew += kHebrew;
    for (int i = 0; i < 6; ++i) cjk += kCjk;
    add_run(AddParagraph(body, kInsertAtPosition, PositionRef(-1)), hebrew);
    add_run(AddParagraph(body, kInsertAtPosition, PositionRef(-1)), cjk);
    if (html != nullptr) {
      std::string t = tabs;
      std::replace(t.begin(), t.end(), '\t', ' ');
      *html += "<p>" + t + "</p>\n<p dir=rtl>" + hebrew + "</p>\n<p>" + cjk + "</p>\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::vector<std::string> words = LoadWords();
  DefaultFace();
  const auto bold_face = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", std::ios::binary);
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  double best = 1e300;
  long lines = 0;
  Int32 pages = 0;
  for (int r = 0; r < repeats; ++r) {
    Text text{words};
    const double start = CpuMs();
    SimpleFlowDocument doc;
    doc.GetPaginationOptions().SetAutoHyphenation(true);
    doc.RegisterEmbeddedFont(StringRef("Arial"), false, false, DefaultFace());
    doc.RegisterEmbeddedFont(StringRef("Arial"), true, false, bold_face);
    Build(doc, blocks, text, nullptr);
    LineCounter out;
    auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
    pagination->EnableGlyphOutput();
    Int32 n = 0;
    while (pagination->PaginateNextPage()) ++n;
    pagination.reset();
    best = std::min(best, CpuMs() - start);
    lines = out.lines;
    pages = n;
  }
  if (argc > 3) {
    Text text{words};
    SimpleFlowDocument doc;
    std::string html =
        "<!DOCTYPE html><html lang=en-GB><head><meta charset=utf-8><style>@page { size: 8.5in 11in; margin: 1in } "
        "body { margin: 0; font: 12pt 'DejaVu Sans' } p { margin: 0 } .j { text-align: justify; hyphens: auto }"
        "</style></head><body>\n";
    Build(doc, blocks, text, &html);
    html += "</body></html>\n";
    std::ofstream(argv[3], std::ios::binary) << html;
  }
  if (argc > 4) {
    Text text{words};
    SimpleFlowDocument doc;
    doc.GetPaginationOptions().SetAutoHyphenation(true);
    doc.RegisterEmbeddedFont(StringRef("Arial"), false, false, DefaultFace());
    doc.RegisterEmbeddedFont(StringRef("Arial"), true, false, bold_face);
    Build(doc, blocks, text, nullptr);
    testing_support::PaginateWithKnownFacesToPdf(doc, argv[4]);
  }
  std::printf("pages=%d lines=%ld cpu_ms=%.3f\n", pages, lines, best);
  return 0;
}
