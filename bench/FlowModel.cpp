// Building, walking and serializing a flow document of 20,000 paragraphs
// with styled spans, against libxml2 parsing the same text as HTML and
// walking its tree. Reports both times and their ratio (model / libxml2),
// as CPU time of the running thread, so that other work on the machine
// counts as little as it can.
#include <benchmark/benchmark.h>

#include <libxml/HTMLparser.h>

#include <ctime>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/SimpleParagraph.h"

namespace {

using namespace zel;
using namespace zel::Layout;

// Compares one build, walk and serialize pass over a flow document with one libxml2 parse and
// walk, both on the calling thread's CPU clock. Each iteration runs ModelMs, which wires a style
// manager, a BenchDocument and a root group together and times three phases, and then PeerMs. Both
// hand back a checksum that ends in DoNotOptimize, so the work has a visible result. The counters
// show the last iteration, since each pass overwrites the one before.
constexpr int kParagraphs = 20000;

std::string Number(int i) { return std::to_string(i); }

class HeapAllocator final : public BasicAllocator {
 public:
  // malloc(0) may return null, which a caller could take for exhausted memory, so an empty request
  // asks for one byte.
  void* Allocate(size_t size) override { return std::malloc(size == 0 ? 1 : size); }
  void Free(void* p) override { std::free(p); }
};

// The least of a flow document the model needs: styles, ids and memory.
class BenchDocument final : public iResourceProvider {
 public:
  // The style manager is borrowed, not owned, and has to outlive this document.
  explicit BenchDocument(iStyleManager* styles) : m_styles(styles) {}
  void* GetDocument() override { return this; }
  iStyleManager* GetStyleManager() override { return m_styles; }
  // Ids and streams run on separate counters: this one gives 1, 2, 3, the next one 0, 1, 2.
  UInt32 NextIdFromOne() override { return m_next_id++; }
  UInt32 NextIdFromZero() override { return m_next_stream++; }
  std::shared_ptr<SharedResource> GetSharedResource(iContentElement*) override { return nullptr; }
  std::shared_ptr<SharedResource> GetResourceById(UInt32) override { return nullptr; }
  Int32 GetResourceId(const iContentElement*) override { return -1; }
  BasicAllocator& GetAllocator() override { return m_allocator; }
  void BumpChangeCounter() override { ++m_changes; }
  UInt32 GetChangeCounter() const override { return m_changes; }
  UInt32 NextTableNumber() override { return m_tables++; }
  iListManager* GetListManager() override { return nullptr; }
  iTrackChangesManager* GetTrackChangesManager() override { return nullptr; }
  const iTrackChangesManager* GetTrackChangesManager() const override { return nullptr; }
  iCommentManager* GetCommentManager() override { return nullptr; }
  const iCommentManager* GetCommentManager() const override { return nullptr; }
  PaginationDescription* GetPaginationDescription() override { return nullptr; }
  void NotifyElementDestroyed(iContentElement*) override {}
  void NotifyElementCopied(const iContentElement*, iContentElement*) override {}
  void NotifyElementUnlinked(iContentElement*) override {}
  void* FindResourceRecord(const void*) override { return nullptr; }
  void* FindMarkedResourceRecord(const void*) override { return nullptr; }
  void AddResourceRecord(void*) override {}
  iResourceProvider* GetResourceProvider() override { return this; }

 private:
  HeapAllocator m_allocator;
  iStyleManager* m_styles;
  UInt32 m_next_id = 1;
  UInt32 m_next_stream = 0;
  UInt32 m_changes = 0;
  UInt32 m_tables = 0;
};

struct Phases {
  double build = 0, walk = 0, serialize = 0;
};

// CPU milliseconds of this thread.
double CpuNow() {
  // This clock stands still while the thread sleeps or waits, and work done on other threads would
  // not show up in it.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The start value must come from CpuNow on the same thread, as each thread has its own clock.
double Since(double t) { return CpuNow() - t; }

double ModelMs(size_t& checksum, Phases& phases) {
  // The clock starts outside the inner block, so the total also holds the teardown of everything
  // declared inside it.
  const double start = CpuNow();
  {
    // Declaration order matters: the root group goes first at the end of the block, then the
    // document it points to, then the styles the document points to.
    FrugalStyleManager styles;
    BenchDocument doc(&styles);
    SimpleGroup root(&doc);
    // The texts are made in one buffer: the model's work is what is timed.
    std::string head;
    for (int i = 0; i < kParagraphs; ++i) {
      SimpleParagraph* p = AddParagraph(root, kInsertAtPosition, PositionRef(-1));
      head.assign("Paragraph ");
      head += Number(i);
      head += " has a ";
      p->AppendText(StringRef(head.data(), static_cast<UInt32>(head.size())));
      iTextRun* b = p->AppendText("bold");
      // The run is styled after it is appended: its link gives an index, looked up in the same
      // manager that the document hands out.
      styles.GetTextStyle(b->TextStyleLink().index)->SetBold(true);
      p->AppendText(" and an ");
      iTextRun* it = p->AppendText("italic");
      styles.GetTextStyle(it->TextStyleLink().index)->SetItalic(true);
      p->AppendText(" span.");
    }
    phases.build = Since(start);
    double t = CpuNow();
    size_t runs = 0;
    for (ElementIterator it(&root, 0); !it.Empty(); it.Advance())
      if (IsOfKind(it.Current()->TypeMask(), TypeMask::kTextRun)) ++runs;
    phases.walk = Since(t);
    t = CpuNow();
    Common::JsonSerializer json(false, false, true);
    TreeSerializer tree(&json);
    root.Serialize(tree, 0);
    // The tree is finished before the JSON text is read for its size.
    tree.Finish();
    checksum = runs + json.GetResult().size();
    phases.serialize = Since(t);
  }
  // By now the block has closed, so this is more than build, walk and serialize added up.
  return Since(start);
}

// Counts text nodes with an explicit stack, so deep nesting costs heap rather than call stack.
// Each entry is the head of a sibling list; the inner loop follows next and pushes child lists for
// later. One paragraph gives 5 texts: three directly under p, one in b and one in i. A null start
// node counts nothing.
void Walk(xmlNode* node, size_t& texts) {
  std::vector<xmlNode*> stack{node};
  while (!stack.empty()) {
    xmlNode* n = stack.back();
    stack.pop_back();
    for (; n != nullptr; n = n->next) {
      if (n->type == XML_TEXT_NODE) ++texts;
      if (n->children != nullptr) stack.push_back(n->children);
    }
  }
}

double PeerMs(size_t& checksum) {
  // The markup is put together before the clock starts. At no more than 67 bytes a paragraph it
  // stays near 1.3 MB, well within the int that htmlReadMemory takes.
  std::string html = "<html><body>";
  for (int i = 0; i < kParagraphs; ++i)
    html += "<p>Paragraph " + Number(i) + " has a <b>bold</b> and an <i>italic</i> span.</p>";
  html += "</body></html>";
  const double start = CpuNow();
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  size_t texts = 0;
  if (doc != nullptr) Walk(xmlDocGetRootElement(doc), texts);
  checksum = texts;
  // xmlFreeDoc accepts null, so a failed parse needs no branch here. Freeing inside the timed span
  // matches the teardown counted in ModelMs.
  xmlFreeDoc(doc);
  return Since(start);
}

void BM_FlowModelAgainstHtmlParser(benchmark::State& state) {
  double model = 0, peer = 0;
  size_t a = 0, b = 0;
  Phases phases;
  for (auto _ : state) {
    model = ModelMs(a, phases);
    peer = PeerMs(b);
  }
  benchmark::DoNotOptimize(a + b);
  state.counters["model_ms"] = model;
  state.counters["build_ms"] = phases.build;
  state.counters["walk_ms"] = phases.walk;
  state.counters["serialize_ms"] = phases.serialize;
  state.counters["libxml2_ms"] = peer;
  // Below 1 the model is the quicker one: 30 ms against 60 ms gives 0.5.
  state.counters["ratio"] = peer > 0 ? model / peer : 0;
}
BENCHMARK(BM_FlowModelAgainstHtmlParser)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
