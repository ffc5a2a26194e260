// Runs the built dravik program the way a user does, from a shell, and
// gives back what it printed and its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zel {
namespace testing_support {

struct RunResult {
  std::string out;
  int status = -1;
};

// Runs the program in `cwd` with the arguments (a shell word list) and
// standard input from /dev/null unless `input` is given (its lines follow
// one another; the input ends after the last). `env`, when given, is a
// list of NAME=value settings for the program's environment.
inline RunResult Dravik(const std::string& cwd, const std::string& args, const std::string& input = "",
                        const std::string& env = "") {
  // The redirections come before a here-document: a line after its end
  // would be a command of its own, whose status the shell would return.
  std::string cmd = "cd '" + cwd + "' && " + (env.empty() ? "" : env + " ") + DRAVIK_PROGRAM " " + args + " 2>&1";
  cmd += input.empty() ? " </dev/null" : " <<'EOF'\n" + input + "\nEOF\n";
  RunResult r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How often `part` occurs in `text`.
inline int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace testing_support
}  // namespace zel
