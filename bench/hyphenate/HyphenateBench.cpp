// Hyphenates every word of a word list with the engine's built-in British
// English dictionary and, in the same run, with libhyphen over its
// hyph_en_GB.dic, and prints the load time, nanoseconds per word for both,
// their ratio and how often the two agree.
//
//   zel_hyphen_bench [word-list] [libhyphen-dic] [rounds]
#include <hyphen.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "global/Istr.h"
#include "global/VokHyphen.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ns(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass the
// comparison with 0x80.
bool Ascii(const std::string& w) {
  return std::all_of(w.begin(), w.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zel;
  const char* list = argc > 1 ? argv[1] : "/usr/share/dict/british-english";
  const char* dic = argc > 2 ? argv[2] : "/usr/share/hyphen/hyph_en_GB.dic";
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;

  std::ifstream in(list);
  if (!in) {
    std::fprintf(stderr, "cannot read the word list %s (package wbritish)\n", list);
    return 1;
  }
  std::vector<std::string> words;
  for (std::string w; std::getline(in, w);)
    if (!w.empty()) {
      // Lower-cases A to Z only; the bytes of multi-byte UTF-8 characters lie at 0x80 and above,
      // so they pass through unchanged.
      for (char& c : w)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      words.push_back(w);
    }
  // Converted before the clock starts, so neither engine's figure includes it. Index i here and in
  // words is the same word, which the agreement pass relies on.
  std::vector<std::vector<UInt16>> units;
  for (const std::string& w : words) {
    istr s = utf8toistrAlloc(w.c_str());
    // The + 1 copies the terminating zero too, since vokHyphenateWord gets no length: "cat" is
    // stored as 4 units.
    units.emplace_back(s, s + istrlen(s) + 1);
    std::free(s);
  }

  const auto load_start = Clock::now();
  VOKHyphenDict* ours = loadHyphenationDict(nullptr, nullptr);
  const double load_ns = Ns(Clock::now() - load_start);
  HyphenDict* peer = hnj_hyphen_load(dic);
  if (!ours || !peer) {
    std::fprintf(stderr, "cannot load the dictionaries (%s)\n", ours ? dic : "built-in");
    return 1;
  }

  std::vector<UInt32> values(256);
  std::vector<char> hyphens(512);
  // Sums the return values and is printed at the end, so the timed calls have a visible result and
  // cannot be optimised away.
  long sink = 0;
  double ours_ns = 1e300, peer_ns = 1e300;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    for (const auto& u : units) {
      // Clears what the previous word left behind; this fill is inside the timed span and counts
      // towards our figure.
      std::fill(values.begin(), values.end(), 0u);
      sink += vokHyphenateWord(ours, u.data(), values.data());
    }
    ours_ns = std::min(ours_ns, Ns(Clock::now() - t0));
    t0 = Clock::now();
    for (const std::string& w : words) {
      char** rep = nullptr;
      int* pos = nullptr;
      int* cut = nullptr;
      // libhyphen needs room for the word's length plus 5 bytes, so with 512 bytes the longest
      // word passed on has 507.
      if (w.size() + 5 > hyphens.size()) continue;
      sink += hnj_hyphen_hyphenate2(peer, w.c_str(), static_cast<int>(w.size()), hyphens.data(), nullptr, &rep, &pos, &cut);
      // Set only when the word has a non-standard hyphenation (one that changes spelling). The
      // caller then owns all three arrays and the strings in rep, whose unused entries are null
      // and harmless to free.
      if (rep) {
        for (size_t i = 0; i < w.size(); ++i) std::free(rep[i]);
        std::free(rep);
        std::free(pos);
        std::free(cut);
      }
    }
    peer_ns = std::min(peer_ns, Ns(Clock::now() - t0));
  }

  // Agreement over ASCII words (unit and byte positions coincide), with
  // the peer's hyphenmins (2 and 3) applied to ours as well.
  long compared = 0, same = 0, with_breaks = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (!Ascii(w) || w.size() + 5 > hyphens.size()) continue;
    std::fill(values.begin(), values.end(), 0u);
    const int any = vokHyphenateWord(ours, units[i].data(), values.data());
    with_breaks += any;
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    std::fill(hyphens.begin(), hyphens.end(), 0);
    hnj_hyphen_hyphenate2(peer, w.c_str(), static_cast<int>(w.size()), hyphens.data(), nullptr, &rep, &pos, &cut);
    if (rep) {
      for (size_t k = 0; k < w.size(); ++k) std::free(rep[k]);
      std::free(rep);
      std::free(pos);
      std::free(cut);
    }
    bool agree = true;
    for (size_t k = 0; k + 1 < w.size(); ++k) {
      // An odd value at k allows a break after letter k + 1, which must leave at least 2 letters
      // before and 3 after. In a five-letter word only k = 1 qualifies: k = 0 leaves 1 before, k =
      // 2 leaves 2 after.
      const bool a = any && (values[k] & 1) && k + 1 >= 2 && w.size() - (k + 1) >= 3;
      // libhyphen writes ASCII digits, whose low bit matches the digit's parity: '1' is 0x31, '0'
      // is 0x30.
      const bool b = (hyphens[k] & 1) != 0;
      if (a != b) agree = false;
    }
    ++compared;
    // A word counts as agreeing only if every position matches; one differing break rejects it.
    same += agree;
  }

  const double n = static_cast<double>(units.size());
  std::printf("words: %zu (%d rounds, best round timed)\n", units.size(), rounds);
  std::printf("load of the built-in dictionary: %.3f ms (%u patterns, %u exceptions)\n", load_ns / 1e6,
              ours->pattern_count, ours->exception_count);
  std::printf("ours:      %.1f ns per word\n", ours_ns / n);
  std::printf("libhyphen: %.1f ns per word\n", peer_ns / n);
  std::printf("ratio ours/libhyphen: %.2f\n", ours_ns / peer_ns);
  std::printf("words with a break (ours): %ld of %ld ASCII words\n", with_breaks, compared);
  std::printf("agreement with libhyphen: %ld of %ld ASCII words (%.2f%%)\n", same, compared,
              100.0 * static_cast<double>(same) / static_cast<double>(compared));
  std::printf("(checksum %ld)\n", sink);
  vokHyphenFreeDict(ours);
  hnj_hyphen_free(peer);
  return 0;
}
