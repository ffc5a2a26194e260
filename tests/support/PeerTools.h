// Running the peer programs tests check output with (qpdf, pdftotext,
// pdftoppm), and reading the gray pictures pdftoppm writes.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace zel {
namespace testing_support {

// The exit status of a shell command, or -1 when it did not exit.
inline int RunCommand(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The whitespace-separated words of a text, as pdftotext output is read.
inline std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// What a shell command writes to its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    pclose(f);
  }
  return out;
}

// A binary PGM: width, height and the gray bytes; empty when the file is
// not one.
struct GrayPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline GrayPicture ReadPgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  GrayPicture g;
  in >> magic >> g.width >> g.height >> maxval;
  in.get();
  g.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (magic != "P5" || g.pixels.size() < static_cast<size_t>(g.width) * g.height) g = GrayPicture{};
  return g;
}

// The first page of a PDF as pdftoppm renders it in grey at `dpi` into
// `prefix`-1.pgm; empty when pdftoppm fails.
inline GrayPicture RenderFirstPageGray(const std::string& pdf, const std::string& prefix, int dpi = 72) {
  if (RunCommand("pdftoppm -gray -r " + std::to_string(dpi) + " -f 1 -l 1 '" + pdf + "' '" + prefix + "'") != 0)
    return GrayPicture{};
  return ReadPgm(prefix + "-1.pgm");
}

}  // namespace testing_support
}  // namespace zel
