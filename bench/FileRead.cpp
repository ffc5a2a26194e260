// Reading a 1 GiB file whole: through the file filter and through a mapped
// view (FileRead*_Ours) against read(2) into a buffer (FileRead*_Theirs).
// The file lives in TMPDIR and is read from the page cache after the first
// pass, so the pairs compare the code paths rather than the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Filters/MappedFile.h"
#include "Filters/StdFile.h"

namespace {

constexpr zel::UInt64 kFileBytes = 1ull << 30;

const std::string& BigFile() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/zel-bench-read.bin";
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131u);
    for (zel::UInt64 done = 0; done < kFileBytes; done += block.size()) {
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    }
    ::close(fd);
    std::atexit([] { ::unlink(BigFile().c_str()); });
    return p;
  }();
  return path;
}

zel::UInt64 Drain(zel::Filters::Filter& f) {
  zel::UInt64 total = 0;
  while (const zel::UInt64 n = f.Size()) {
    benchmark::DoNotOptimize(f.Begin());
    f.Consume(n);
    total += n;
  }
  return total;
}

void FileReadStd_Ours(benchmark::State& state) {
  const std::string& path = BigFile();
  for (auto _ : state) {
    zel::Filters::StdFile file(path, zel::Filters::StdFile::e_read_mode, 1 << 16);
    benchmark::DoNotOptimize(Drain(file));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void FileReadMapped_Ours(benchmark::State& state) {
  const std::string& path = BigFile();
  for (auto _ : state) {
    zel::Filters::MappedFile file(path);
    benchmark::DoNotOptimize(Drain(file));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void FileRead_Theirs(benchmark::State& state) {
  const std::string& path = BigFile();
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    zel::UInt64 total = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
      benchmark::DoNotOptimize(buffer.data());
      total += static_cast<zel::UInt64>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(FileReadStd_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FileReadMapped_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
// read(2) is the peer of both filters; it is registered once under each name.
BENCHMARK(FileRead_Theirs)->Name("FileReadStd_Theirs")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FileRead_Theirs)->Name("FileReadMapped_Theirs")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
