// Turns a generator that works on one subpath at a time (dash, stroke)
// into a vertex source over a whole path. Set its status back to initial
// (Reset) before each path.
#pragma once

#include "Common/Geometry/DashGenerator.h"
#include "Common/Geometry/PathCommands.h"
#include "Common/Geometry/StrokeGenerator.h"

namespace zel {
namespace AGG {

// Works lazily: one subpath is gathered whole into the generator, the generator is drained vertex
// by vertex, and then the next subpath is gathered. The source is held by plain pointer and not
// freed here, so it must be attached before Rewind or Vertex and must outlive their use.
template <typename Source, typename Generator>
class GeneratorAdaptor {
 public:
  explicit GeneratorAdaptor(Source* source = nullptr) noexcept : m_source(source) {}

  void Attach(Source* source) noexcept { m_source = source; }
  Generator& GetGenerator() noexcept { return m_generator; }
  void Reset() noexcept { m_status = kInitial; }
  void Rewind(UInt32 path_id = 0) {
    m_source->Rewind(path_id);
    m_status = kInitial;
  }

  UInt32 Vertex(double& x, double& y) {
    for (;;) {
      switch (m_status) {
        case kInitial:
          m_last_cmd = m_source->Vertex(m_start_x, m_start_y);
          m_status = kAccumulate;
          [[fallthrough]];
        case kAccumulate: {
          if (IsStop(m_last_cmd)) return kPathCmdStop;
          m_generator.RemoveAll();
          m_generator.AddVertex(m_start_x, m_start_y, kPathCmdMoveTo);
          for (;;) {
            const UInt32 cmd = m_source->Vertex(x, y);
            if (IsVertex(cmd)) {
              m_last_cmd = cmd;
              // This move-to opens the next subpath but has already been read from the source, so
              // its point waits in m_start_x and m_start_y for the next round.
              if (IsMoveTo(cmd)) {
                m_start_x = x;
                m_start_y = y;
                break;
              }
              m_generator.AddVertex(x, y, cmd);
            } else if (IsStop(cmd)) {
              m_last_cmd = kPathCmdStop;
              break;
            } else if (IsEndPoly(cmd)) {
              // The start point is left alone, so line-tos after a close continue from where the
              // closed subpath began. If a move-to follows instead, the generator gets a lone
              // move-to, draws nothing and the loop goes on.
              m_generator.AddVertex(x, y, cmd);
              break;
            }
          }
          m_generator.Rewind(0);
          m_status = kGenerate;
          [[fallthrough]];
        }
        case kGenerate: {
          const UInt32 cmd = m_generator.Vertex(x, y);
          if (IsStop(cmd)) {
            m_status = kAccumulate;
            continue;
          }
          return cmd;
        }
      }
    }
  }

 private:
  enum Status : UInt32 { kInitial = 0, kAccumulate = 1, kGenerate = 2 };

  Source* m_source;
  Generator m_generator;
  UInt32 m_status = kInitial;
  // Becomes stop when the source runs out; the last subpath still drains before Vertex answers
  // stop.
  UInt32 m_last_cmd = kPathCmdStop;
  double m_start_x = 0.0;
  double m_start_y = 0.0;
};

template <typename Source>
using DashConverter = GeneratorAdaptor<Source, DashGenerator>;
template <typename Source>
using StrokeConverter = GeneratorAdaptor<Source, StrokeGenerator>;

}  // namespace AGG
}  // namespace zel
