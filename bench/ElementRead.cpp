// Reading every element of every corpus page (ElementRead_Ours: open the
// document, then every page through the content reader, entering forms
// and Type 3 glyphs) against `mutool trace` over the same files
// (ElementRead_Theirs, one process per file, output discarded). Both
// report ms_per_page. With ZEL_BENCH_COUNTS set, the first run also prints
// per-file element counts by kind (see bench/element_read.sh).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/DispCache/DispListReader.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementReaderImpl.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using namespace zel;

struct CorpusFile {
  std::string path;
  std::string bytes;
};

const std::vector<CorpusFile>& Corpus() {
  static const std::vector<CorpusFile> files = [] {
    std::vector<CorpusFile> out;
    const char* root = std::getenv("ZEL_CORPUS");
    const std::string dir = root ? root : "../shared/corpus";
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      if (e.path().extension() != ".pdf") continue;
      std::ifstream in(e.path(), std::ios::binary);
      out.push_back({e.path().string(), std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
    return out;
  }();
  return files;
}

void Walk(PDF::ElementReader& r, std::map<int, unsigned long>& kinds, int depth) {
  while (PDF::Element* e = r.Next()) {
    const int t = e->GetType();
    if (t == PDF::Element::e_path) {
      if (e->IsFilled()) ++kinds[100];
      if (e->IsStroked()) ++kinds[101];
      if (e->IsClippingPath()) ++kinds[102];
    }
    ++kinds[t];
    if (t == PDF::Element::e_form && depth < 12) {
      r.FormBegin();
      Walk(r, kinds, depth + 1);
      r.End();
    }
  }
}

// Pages read (0 for a file that does not open).
long ReadFile(const CorpusFile& f, std::map<int, unsigned long>& kinds) {
  long pages = 0;
  try {
    PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(f.bytes.data(), f.bytes.size())));
    PDF::ElementReader reader;
    const PDF::PageIterator end = doc.PageEnd();
    for (PDF::PageIterator it = doc.PageBegin(); it != end; ++it) {
      ++pages;
      try {
        reader.Begin(*it);
        Walk(reader, kinds, 0);
      } catch (const Common::Exception&) {
      }
    }
  } catch (const Common::Exception&) {
  }
  return pages;
}

void BM_ElementRead_Ours(benchmark::State& state) {
  static bool printed = false;
  long pages = 0;
  for (auto _ : state) {
    pages = 0;
    for (const CorpusFile& f : Corpus()) {
      std::map<int, unsigned long> kinds;
      const long n = ReadFile(f, kinds);
      pages += n;
      if (!printed && std::getenv("ZEL_BENCH_COUNTS")) {
        std::fprintf(stderr, "COUNTS\t%s\t%ld", f.path.c_str(), n);
        for (int k : {100, 101, 102, 3, 6, 7, 8, 9}) std::fprintf(stderr, "\t%lu", kinds[k]);
        std::fprintf(stderr, "\n");
      }
    }
    printed = true;
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["ms_per_page"] = benchmark::Counter(static_cast<double>(pages) * state.iterations() / 1000.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ElementRead_Ours)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ElementRead_Theirs(benchmark::State& state) {
  long pages = 0;
  for (auto _ : state) {
    pages = 0;
    for (const CorpusFile& f : Corpus()) {
      std::map<int, unsigned long> none;
      state.PauseTiming();
      pages += ReadFile(f, none);
      state.ResumeTiming();
      const std::string cmd = "mutool trace '" + f.path + "' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) == -1) state.SkipWithError("mutool did not run");
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["ms_per_page"] = benchmark::Counter(static_cast<double>(pages) * state.iterations() / 1000.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ElementRead_Theirs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same walk over any element reader, entering forms.
void WalkAny(PDF::IPDFElementReader& r, unsigned long& elements, int depth) {
  while (PDF::Element* e = r.Next()) {
    ++elements;
    if (e->GetType() == PDF::Element::e_form && depth < 12) {
      r.FormBegin();
      WalkAny(r, elements, depth + 1);
      r.End();
    }
  }
}

// One pass over a document's pages; through the display list when
// `cached`, going on with the content reader on a page whose list fails
// (a minimal form of the hybrid reader, which restarts the page).
long ReadPages(PDF::PDFDoc& doc, bool cached, unsigned long& elements) {
  long pages = 0;
  PDF::ElementReaderImpl plain;
  PDF::DispListReader lists;
  const PDF::PageIterator end = doc.PageEnd();
  for (PDF::PageIterator it = doc.PageBegin(); it != end; ++it) {
    ++pages;
    SDF::Obj* page = (*it).GetSDFObj();
    unsigned long before = elements;
    try {
      if (cached) {
        try {
          lists.Begin(page, nullptr);
          WalkAny(lists, elements, 0);
          lists.End();
          continue;
        } catch (const PDF::CacheException&) {
          lists.ClearStack();
          elements = before;
        }
      }
      plain.Begin(page, nullptr);
      WalkAny(plain, elements, 0);
      plain.End();
    } catch (const Common::Exception&) {
    }
  }
  return pages;
}

// CPU seconds of the calling thread.
double ThreadCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// mode 0: the content reader; 1: display lists, cold (a fresh document,
// every page parsed now); 2: display lists, warm (the second pass over a
// document whose pages were replayed once). Besides wall time per page
// (ms_per_page) it reports the reading thread's CPU time per page
// (cpu_ms_per_page), which a loaded machine inflates less.
void RunDispCacheBench(benchmark::State& state, int mode) {
  // ZEL_DISPCACHE_MEMORY=1 keeps the lists in heap blocks instead of files.
  if (std::getenv("ZEL_DISPCACHE_MEMORY")) SDF::SDFDocImpl::SetDefaultDispCacheOnDisk(false);
  long pages = 0, all_pages = 0;
  double all_seconds = 0, all_cpu = 0;
  for (auto _ : state) {
    pages = 0;
    double seconds = 0;
    for (const CorpusFile& f : Corpus()) {
      try {
        PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(f.bytes.data(), f.bytes.size())));
        unsigned long elements = 0;
        if (mode == 2) ReadPages(doc, true, elements);
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = ThreadCpuSeconds();
        pages += ReadPages(doc, mode != 0, elements);
        all_cpu += ThreadCpuSeconds() - cpu_start;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      } catch (const Common::Exception&) {
      }
    }
    state.SetIterationTime(seconds);
    all_pages += pages;
    all_seconds += seconds;
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["ms_per_page"] = all_pages ? 1000.0 * all_seconds / static_cast<double>(all_pages) : 0.0;
  state.counters["cpu_ms_per_page"] = all_pages ? 1000.0 * all_cpu / static_cast<double>(all_pages) : 0.0;
}

// The three readers in turn on each file (content reader, cold lists, warm
// lists), so that a machine whose speed drifts during the run (load, clock)
// weighs on the three alike; reports each one's ms per page (wall, and
// CPU of the reading thread) and the ratios against the content reader.
void BM_DispCache_Interleaved(benchmark::State& state) {
  if (std::getenv("ZEL_DISPCACHE_MEMORY")) SDF::SDFDocImpl::SetDefaultDispCacheOnDisk(false);
  double wall[3] = {0, 0, 0}, cpu[3] = {0, 0, 0};
  long pages = 0;
  for (auto _ : state) {
    double seconds = 0;
    for (const CorpusFile& f : Corpus()) {
      for (int mode = 0; mode < 2; ++mode) {
        try {
          PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(f.bytes.data(), f.bytes.size())));
          unsigned long elements = 0;
          // mode 1 times the cold pass, then the warm one on the same document.
          for (int pass = 0; pass < (mode == 0 ? 1 : 2); ++pass) {
            const int slot = mode == 0 ? 0 : 1 + pass;
            const auto start = std::chrono::steady_clock::now();
            const double cpu_start = ThreadCpuSeconds();
            const long n = ReadPages(doc, mode != 0, elements);
            cpu[slot] += ThreadCpuSeconds() - cpu_start;
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            wall[slot] += s;
            seconds += s;
            if (slot == 0) pages += n;
          }
        } catch (const Common::Exception&) {
        }
      }
    }
    state.SetIterationTime(seconds);
  }
  const double p = pages ? static_cast<double>(pages) : 1.0;
  const char* names[3] = {"plain", "cold", "warm"};
  for (int i = 0; i < 3; ++i) {
    state.counters[std::string(names[i]) + "_ms_per_page"] = 1000.0 * wall[i] / p;
    state.counters[std::string(names[i]) + "_cpu_ms_per_page"] = 1000.0 * cpu[i] / p;
  }
  state.counters["cold_ratio"] = wall[1] / std::max(wall[0], 1e-9);
  state.counters["warm_ratio"] = wall[2] / std::max(wall[0], 1e-9);
  state.counters["cold_cpu_ratio"] = cpu[1] / std::max(cpu[0], 1e-9);
  state.counters["warm_cpu_ratio"] = cpu[2] / std::max(cpu[0], 1e-9);
}

void BM_DispCache_Plain(benchmark::State& state) { RunDispCacheBench(state, 0); }
void BM_DispCache_Cold(benchmark::State& state) { RunDispCacheBench(state, 1); }
void BM_DispCache_Warm(benchmark::State& state) { RunDispCacheBench(state, 2); }
BENCHMARK(BM_DispCache_Plain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_DispCache_Cold)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_DispCache_Warm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_DispCache_Interleaved)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
