// The HTTP client against curl on loopback: one 64 MiB body and 500 bodies
// of 1 KiB, over HTTP and HTTPS, each fetched with a fresh connection per
// URL. Prints the client's CPU time per MiB and per request for both and
// the ratios. Our client runs on the main thread (its CPU time is that
// thread's); curl runs as one process per batch (its CPU time is the
// child's). The servers are threads of this program.
//
// Each round fetches the 64 MiB body once with each client; the figures are
// the mean of five rounds. The body is fetched twice by our client: into memory, as the
// request API returns it (every byte lands in freshly mapped pages), and
// through a body sink that counts and drops the bytes, as curl's output to
// /dev/null does.
//
// Usage: zel_http_fetch_bench [small-count]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Common/Network/BoostNetworkImpl.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestPki.h"

namespace {

using zel::testing_support::HttpResponse;
using zel::testing_support::LoopbackServer;
using zel::testing_support::ServerExchange;

constexpr size_t kBigBytes = size_t{64} << 20;
constexpr size_t kSmallBytes = 1024;
constexpr int kBigRounds = 5;

double CpuMs(const rusage& u) {
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double ThreadCpuMs() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return CpuMs(u);
}

// Runs curl with the config file and returns its CPU time in ms.
double CurlCpuMs(const std::string& config) {
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("curl", "curl", "--config", config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "curl failed (status %d)\n", status);
    std::exit(1);
  }
  return CpuMs(u);
}

// Counts the bytes it is given and keeps none.
struct CountingSink final : zel::Network::iBodySink {
  void Write(const char*, size_t size) override { bytes += size; }
  size_t bytes = 0;
};

struct Result {
  double ours_ms;
  double curl_ms;
};

Result RunBatch(const LoopbackServer::Tls* tls, const std::string& ca, size_t count, size_t bytes,
                const zel::testing_support::TempDir& dir, bool streamed) {
  const std::string body(bytes, 'x');
  std::vector<ServerExchange> script(2 * count, {HttpResponse("200 OK", body, "Connection: close\r\n")});
  LoopbackServer server(std::move(script), "127.0.0.1", tls);
  const std::string url = server.Url("/data", tls ? "localhost" : "127.0.0.1");

  zel::client_settings settings;
  if (tls) settings.trust_file = ca;
  const zel::RequestData request(zel::RequestData::e_get, url, {}, {}, {}, {{"Connection", "close"}});
  const double start = ThreadCpuMs();
  for (size_t i = 0; i < count; ++i) {
    CountingSink sink;
    const zel::ResponseData r =
        zel::BoostNetworkImpl::Request(request, settings, streamed ? &sink : nullptr);
    const size_t got = streamed ? sink.bytes : r.m_body.size();
    if (r.m_status != 200 || got != bytes) {
      std::fprintf(stderr, "bad response %d, %zu bytes\n", r.m_status, got);
      std::exit(1);
    }
  }
  const double ours = ThreadCpuMs() - start;

  const std::string config = dir.File("curl.cfg");
  {
    std::ofstream out(config);
    out << "silent\nshow-error\nfail\nheader = \"Connection: close\"\n";
    if (tls) out << "cacert = \"" << ca << "\"\n";
    for (size_t i = 0; i < count; ++i) out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  }
  const double curl = CurlCpuMs(config);
  server.WaitDone();
  return {ours, curl};
}

}  // namespace

int main(int argc, char** argv) {
  const size_t small_count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
  zel::testing_support::TempDir dir;
  const auto& pki = zel::testing_support::GetTestPki();
  const LoopbackServer::Tls tls{pki.server_chain, pki.server_key};

  std::printf("%-6s %-30s %10s %10s %7s\n", "proto", "client CPU", "ours", "curl", "ratio");
  for (const LoopbackServer::Tls* t : {static_cast<const LoopbackServer::Tls*>(nullptr), &tls}) {
    const char* proto = t ? "https" : "http";
    const double mib = static_cast<double>(kBigBytes) / (1 << 20);
    for (bool streamed : {false, true}) {
      // Five rounds, summed: one fetch is a few ticks of CPU time only.
      Result big{0, 0};
      for (int round = 0; round < kBigRounds; ++round) {
        const Result one = RunBatch(t, pki.ca_file, 1, kBigBytes, dir, streamed);
        big.ours_ms += one.ours_ms / kBigRounds;
        big.curl_ms += one.curl_ms / kBigRounds;
      }
      std::printf("%-6s %-30s %10.3f %10.3f %7.2f\n", proto,
                  streamed ? "ms per MiB, body to a sink" : "ms per MiB, body in memory", big.ours_ms / mib,
                  big.curl_ms / mib, big.ours_ms / big.curl_ms);
    }
    const Result small = RunBatch(t, pki.ca_file, small_count, kSmallBytes, dir, false);
    const double n = static_cast<double>(small_count);
    std::printf("%-6s %-30s %10.3f %10.3f %7.2f\n", proto, "ms per request (1 KiB)", small.ours_ms / n,
                small.curl_ms / n, small.ours_ms / small.curl_ms);
  }
  return 0;
}
