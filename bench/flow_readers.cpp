// The template markup readers against their peers on one generated text:
// about 10 MB of the HTML subset (paragraphs, inline styles, bold and
// italic spans, links, nested lists) read into a flow document by the HTML
// reader and parsed by libxml2's htmlReadMemory; the same text as Markdown
// read by the Markdown reader and parsed by cmark-gfm alone. Prints MB/s of
// each and the two time ratios, as CPU time of the running thread, the
// fastest of a few rounds taken in turn. Run by hand:
// zel_flow_readers [megabytes] [rounds].
#include <cmark-gfm.h>
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Template/MarkupWriter.h"
#include "bench/flow_readers_input.h"
#include "bench/flow_readers_target.h"

using namespace zel;
using namespace zel::Layout;

namespace {

// CPU seconds of this thread, so that other work on the machine counts as
// little as it can.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <class F>
double Seconds(F&& f) {
  const double start = CpuSeconds();
  f();
  return CpuSeconds() - start;
}

double ReadIntoFlow(const std::string& text, Int32 kind) {
  zel_bench::ReaderTarget target;
  return Seconds([&] { Template::InsertMarkup(StringRef(text), kind, nullptr, target.path, nullptr); });
}

}  // namespace

// The fastest of `rounds` runs of each reader, taken in turn with its
// peer, so that neither side alone pays for the first touch of the heap's
// pages or finds the caches warmed by the other.
struct Fastest {
  double ours = 1e30, peer = 1e30;
  void Take(double o, double p) {
    if (o < ours) ours = o;
    if (p < peer) peer = p;
  }
};

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::string html, markdown;
  zel_bench::GenerateReaderInput(static_cast<size_t>(megabytes * 1024 * 1024), html, markdown);
  const double html_mb = html.size() / 1048576.0, md_mb = markdown.size() / 1048576.0;

  Fastest h, m;
  for (int round = 0; round < rounds; ++round) {
    const double ours_html = ReadIntoFlow(html, Template::kMarkupHtml);
    const double peer_html = Seconds([&] {
      htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
      xmlFreeDoc(doc);
    });
    h.Take(ours_html, peer_html);
    const double ours_md = ReadIntoFlow(markdown, Template::kMarkupMarkdown);
    const double peer_md = Seconds([&] {
      cmark_node* doc = cmark_parse_document(markdown.data(), markdown.size(), CMARK_OPT_SMART);
      cmark_node_free(doc);
    });
    m.Take(ours_md, peer_md);
  }

  std::printf("HTML     %6.2f MB: reader %8.2f MB/s, htmlReadMemory %8.2f MB/s, ratio %.2f (fastest of %d)\n",
              html_mb, html_mb / h.ours, html_mb / h.peer, h.ours / h.peer, rounds);
  std::printf("Markdown %6.2f MB: reader %8.2f MB/s, cmark_parse_document %8.2f MB/s, ratio %.2f (fastest of %d)\n",
              md_mb, md_mb / m.ours, md_mb / m.peer, m.ours / m.peer, rounds);
  return 0;
}
