// Fuzzes the hyphenation dictionary reader and the word lookup. Parameter
// bytes: the read window size; the rest is the dictionary text. Each word
// of the text (and a few fixed words) is then hyphenated.
#include <vector>

#include "FuzzSupport.h"
#include "global/Istr.h"
#include "global/VokHyphen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  auto source = fuzz::SourceOf(p);
  VOKHyphenDict* dict = loadHyphenationDict(nullptr, source.get());
  if (!dict) return 0;
  static const char* const kWords[] = {"university", "however", "hyphenation", "a", "ab", "x-y"};
  UInt32 values[256];
  for (const char* w : kWords) {
    istr word = utf8toistrAlloc(w);
    std::fill(values, values + 256, 0u);
    vokHyphenateWord(dict, word, values);
    std::free(word);
  }
  // Words cut from the input itself, as 16-bit units of its bytes.
  std::vector<UInt16> word;
  const uint8_t* rest = p.Rest();
  for (size_t i = 0; i <= p.RestSize() && i < 4096; ++i) {
    const uint8_t b = i < p.RestSize() ? rest[i] : ' ';
    if (b == ' ' || b == '\n' || word.size() >= 300) {
      word.push_back(0);
      std::fill(values, values + 256, 0u);
      vokHyphenateWord(dict, word.data(), values);
      word.clear();
    } else {
      word.push_back(b);
    }
  }
  vokHyphenFreeDict(dict);
  return 0;
}
