// Helpers of the geometry tests: a vertex source over a fixed list of
// commands, and a recorder that drains any vertex source.
#pragma once

#include <vector>

#include "Common/Geometry/PathCommands.h"

namespace zel {
namespace AGG {
namespace test {

struct Cmd {
  UInt32 cmd;
  double x;
  double y;
  bool operator==(const Cmd& o) const { return cmd == o.cmd && (!IsVertex(cmd) || (x == o.x && y == o.y)); }
};

inline std::ostream& operator<<(std::ostream& os, const Cmd& c) {
  return os << "{" << c.cmd << ", " << c.x << ", " << c.y << "}";
}

class ListSource {
 public:
  explicit ListSource(std::vector<Cmd> cmds) : m_cmds(std::move(cmds)) {}
  void Rewind(UInt32 = 0) { m_i = 0; }
  UInt32 Vertex(double& x, double& y) {
    if (m_i >= m_cmds.size()) return kPathCmdStop;
    const Cmd& c = m_cmds[m_i++];
    if (IsVertex(c.cmd)) {
      x = c.x;
      y = c.y;
    }
    return c.cmd;
  }

 private:
  std::vector<Cmd> m_cmds;
  size_t m_i = 0;
};

// Every command up to stop (bounded, so that a runaway source fails the test).
template <typename Source>
std::vector<Cmd> Drain(Source& src, size_t limit = 1000000) {
  std::vector<Cmd> out;
  for (size_t i = 0; i < limit; ++i) {
    double x = 0, y = 0;
    const UInt32 cmd = src.Vertex(x, y);
    if (IsStop(cmd)) return out;
    out.push_back({cmd, IsVertex(cmd) ? x : 0.0, IsVertex(cmd) ? y : 0.0});
  }
  out.push_back({0xDEAD, 0, 0});  // did not stop
  return out;
}

}  // namespace test
}  // namespace AGG
}  // namespace zel
