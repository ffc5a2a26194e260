#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "tool/RunTool.h"

namespace zel {
namespace dravik {
namespace {

// Turns terminal echo off while a password is typed and back on after.
class EchoOff {
 public:
  EchoOff() {
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &m_saved) == 0) {
      termios quiet = m_saved;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
  }
  ~EchoOff() {
    if (!m_active) return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    std::fputs("\n", stdout);  // the typed line's own new line was not echoed
    std::fflush(stdout);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios m_saved{};
  bool m_active = false;
};

}  // namespace

const char* ToolMessageCallback(Int32 level, const char* text, void*) {
  static std::string word;  // the last line read, kept for the caller
  switch (level) {
    case 1:
      std::fputs("Error: ", stdout);
      std::fputs(text ? text : "", stdout);
      std::fputs("\n", stdout);
      std::fflush(stdout);
      return nullptr;
    case 2:
      std::fputs(text ? text : "", stdout);
      return nullptr;
    case 3: {
      // The whole line is the answer: a password may hold blanks. At the
      // end of the input there is no answer, and the caller stops asking.
      std::fflush(stdout);
      EchoOff quiet;
      std::string line;
      if (!std::getline(std::cin, line)) return nullptr;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      word = line;
      return word.c_str();
    }
    default:
      return nullptr;
  }
}

}  // namespace dravik
}  // namespace zel
