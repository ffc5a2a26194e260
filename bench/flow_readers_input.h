// The generated text of the markup readers' bench: paragraphs with bold,
// italic and link spans, then a nested bulleted list, repeated until the
// HTML form reaches the size asked for; the Markdown form holds the same
// text.
#pragma once

#include <cstddef>
#include <string>

namespace zel_bench {

inline std::string Words(unsigned& seed, int n) {
  static const char* const kWords[] = {"lorem", "ipsum", "dolor",      "sit", "amet",       "consectetur",
                                       "adipiscing", "elit", "sed",    "do",  "eiusmod",    "tempor",
                                       "incididunt", "ut",   "labore", "magna"};
  std::string s;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    if (i != 0) s += ' ';
    s += kWords[(seed >> 16) % 16];
  }
  return s;
}

// One block of each kind per round, in both syntaxes.
inline void GenerateReaderInput(std::size_t bytes, std::string& html, std::string& markdown) {
  unsigned seed = 7;
  int round = 0;
  while (html.size() < bytes) {
    const std::string a = Words(seed, 12), b = Words(seed, 3), c = Words(seed, 4), d = Words(seed, 10);
    const std::string url = "https://example.org/p" + std::to_string(round++);
    html += "<p style=\"color:#336699; font-size:11pt\">" + a + " <b>" + b + "</b> <i>" + c + "</i> <a href=\"" +
            url + "\">" + b + "</a> " + d + "</p>\n";
    markdown += a + " **" + b + "** *" + c + "* [" + b + "](" + url + ") " + d + "\n\n";
    html += "<ul><li>" + c + "</li><li>" + b + "<ul><li>" + d + "</li></ul></li></ul>\n";
    markdown += "- " + c + "\n- " + b + "\n  - " + d + "\n\n";
  }
}

}  // namespace zel_bench
