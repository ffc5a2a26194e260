/*
 * Turns one subpath into the outline of its stroke. AddVertex collects the points, Rewind prepares
 * them once, and Vertex runs a state machine that computes one cap or join at a time into
 * m_out_vertices and hands it out point by point. An open subpath gives one polygon: start cap,
 * joins forward, end cap, joins backward. A closed one gives two, one for each side, wound in
 * opposite directions by their flags.
 */
#include "Common/Geometry/StrokeGenerator.h"

#include <cmath>

namespace zel {
namespace AGG {

namespace {
// A lone point becomes a segment of this length (beyond one representable
// step), long enough to survive merging, so that it draws a dot in the
// shape of the caps.
double NudgeUp(double y) noexcept { return std::nextafter(y, 1e14) + 2e-8; }
constexpr double kDotLength = 2e-8;
}  // namespace

void StrokeGenerator::RemoveAll() noexcept {
  m_src_vertices.RemoveAll();
  m_closed = 0;
  m_status = kInitial;
}

void StrokeGenerator::AddVertex(double x, double y, UInt32 cmd) {
  m_status = kInitial;
  if (IsMoveTo(cmd)) {
    m_src_vertices.ModifyLast(VertexDist{x, y, 0});
  } else if (IsVertex(cmd)) {
    m_src_vertices.Add(VertexDist{x, y, 0});
  } else {
    m_closed = cmd & kPathFlagClose;
    // A lone point gets its second vertex only when an end command arrives; a bare move-to stays a
    // single vertex and Vertex answers stop for it.
    if (m_src_vertices.Size() == 1) {
      const VertexDist& v = m_src_vertices[0];
      m_src_vertices.Add(VertexDist{v.x, NudgeUp(v.y), 0});
    }
  }
}

void StrokeGenerator::Rewind(UInt32) {
  // Runs only after new input, so a repeated Rewind replays the prepared vertices without closing
  // or shortening them again.
  if (m_status == kInitial) {
    const UInt32 n = m_src_vertices.Size();
    if (!m_closed && n >= 2 && m_math.LineCapCode() == kRoundCap) {
      VertexDist& last = m_src_vertices[n - 1];
      const VertexDist& prev = m_src_vertices[n - 2];
      if (std::hypot(last.x - prev.x, last.y - prev.y) <= kDotLength) last.y = NudgeUp(last.y);
    }
    m_src_vertices.Close(m_closed != 0);
    ShortenPath(m_src_vertices, m_shorten, m_closed != 0);
    // Fewer than three vertices enclose no ring, so a closed subpath of two points is stroked as
    // an open line with caps.
    if (m_src_vertices.Size() < 3) m_closed = 0;
  }
  m_status = kReady;
  m_src_vertex = 0;
  m_out_vertex = 0;
}

UInt32 StrokeGenerator::Vertex(double& x, double& y) {
  UInt32 cmd = kPathCmdLineTo;
  while (!IsStop(cmd)) {
    switch (m_status) {
      case kInitial:
        Rewind(0);
        [[fallthrough]];
      case kReady:
        if (m_src_vertices.Size() < 2u + (m_closed != 0)) {
          cmd = kPathCmdStop;
          break;
        }
        m_status = m_closed ? kOutline1 : kCap1;
        // The move-to stays in cmd through the following states until kOutVertices returns the
        // first point with it; later calls start again from line-to.
        cmd = kPathCmdMoveTo;
        m_src_vertex = 0;
        m_out_vertex = 0;
        break;
      case kCap1:
        m_math.CalcCap(m_out_vertices, m_src_vertices[0], m_src_vertices[1], m_src_vertices[0].dist);
        m_src_vertex = 1;
        m_prev_status = kOutline1;
        m_status = kOutVertices;
        m_out_vertex = 0;
        break;
      case kCap2: {
        const UInt32 n = m_src_vertices.Size();
        m_math.CalcCap(m_out_vertices, m_src_vertices[n - 1], m_src_vertices[n - 2],
                       m_src_vertices[n - 2].dist);
        m_prev_status = kOutline2;
        m_status = kOutVertices;
        m_out_vertex = 0;
        break;
      }
      case kOutline1:
        if (m_closed) {
          if (m_src_vertex >= m_src_vertices.Size()) {
            m_prev_status = kCloseFirst;
            m_status = kEndPoly1;
            break;
          }
        } else if (m_src_vertex >= m_src_vertices.Size() - 1) {
          m_status = kCap2;
          break;
        }
        m_math.CalcJoin(m_out_vertices, m_src_vertices.Prev(m_src_vertex),
                        m_src_vertices.Curr(m_src_vertex), m_src_vertices.Next(m_src_vertex),
                        m_src_vertices.Prev(m_src_vertex).dist, m_src_vertices.Curr(m_src_vertex).dist);
        ++m_src_vertex;
        m_prev_status = m_status;
        m_status = kOutVertices;
        m_out_vertex = 0;
        break;
      case kCloseFirst:
        // The status must change before falling through, because kOutline2 saves it as the state
        // to return to; otherwise each join of the second polygon would begin with a move-to.
        m_status = kOutline2;
        cmd = kPathCmdMoveTo;
        [[fallthrough]];
      case kOutline2:
        if (m_src_vertex <= UInt32(m_closed == 0)) {
          m_status = kEndPoly2;
          m_prev_status = kStop;
          break;
        }
        --m_src_vertex;
        // Next and previous trade places, and their lengths with them, so the same join routine
        // produces the other side of the stroke.
        m_math.CalcJoin(m_out_vertices, m_src_vertices.Next(m_src_vertex),
                        m_src_vertices.Curr(m_src_vertex), m_src_vertices.Prev(m_src_vertex),
                        m_src_vertices.Curr(m_src_vertex).dist, m_src_vertices.Prev(m_src_vertex).dist);
        m_prev_status = m_status;
        m_status = kOutVertices;
        m_out_vertex = 0;
        break;
      case kOutVertices:
        // Once the buffer is used up, control goes back to the state that filled it or the one it
        // named as successor.
        if (m_out_vertex >= m_out_vertices.Size()) {
          m_status = m_prev_status;
        } else {
          const PointD& c = m_out_vertices[m_out_vertex++];
          x = c.x;
          y = c.y;
          return cmd;
        }
        break;
      case kEndPoly1:
        m_status = m_prev_status;
        return kPathCmdEndPoly | kPathFlagClose | kPathFlagCcw;
      case kEndPoly2:
        m_status = m_prev_status;
        return kPathCmdEndPoly | kPathFlagClose | kPathFlagCw;
      case kStop:
        cmd = kPathCmdStop;
        break;
    }
  }
  return cmd;
}

}  // namespace AGG
}  // namespace zel
