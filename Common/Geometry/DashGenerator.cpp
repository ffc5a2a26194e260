#include "Common/Geometry/DashGenerator.h"

#include <cmath>

#include "Common/Geometry/PathCommands.h"

namespace zel {
namespace AGG {

void DashGenerator::AddDash(double dash_len, double gap_len) noexcept {
  if (m_num_dashes >= kMaxDashes) return;
  if (!(dash_len >= 0) || !(gap_len >= 0)) m_pattern_ok = false;
  m_total_dash_len += dash_len + gap_len;
  m_dashes[m_num_dashes++] = dash_len;
  m_dashes[m_num_dashes++] = gap_len;
}

void DashGenerator::DashStart(double ds) noexcept {
  m_dash_start = ds;
  CalcDashStart(std::fabs(ds));
}

void DashGenerator::CalcDashStart(double ds) noexcept {
  m_curr_dash = 0;
  m_curr_dash_start = 0;
  if (m_num_dashes == 0) return;
  // Only the offset within one pattern length matters; a whole number of
  // patterns lands where one whole pattern does.
  if (m_total_dash_len > 0 && ds > m_total_dash_len) {
    ds = std::fmod(ds, m_total_dash_len);
    if (ds == 0) ds = m_total_dash_len;
  }
  // Each pass subtracts every length; a pattern of zeros (or a NaN) would
  // never finish, so the walk is bounded to two passes.
  for (UInt32 steps = 0; ds > 0 && steps < 2 * m_num_dashes; ++steps) {
    if (ds > m_dashes[m_curr_dash]) {
      ds -= m_dashes[m_curr_dash];
      ++m_curr_dash;
      m_curr_dash_start = 0;
      if (m_curr_dash >= m_num_dashes) m_curr_dash = 0;
    } else {
      m_curr_dash_start = ds;
      ds = 0;
    }
  }
}

void DashGenerator::RemoveAll() noexcept {
  m_status = kInitial;
  m_src_vertices.RemoveAll();
  m_closed = 0;
}

void DashGenerator::AddVertex(double x, double y, UInt32 cmd) {
  m_status = kInitial;
  if (IsMoveTo(cmd)) {
    m_src_vertices.ModifyLast(VertexDist{x, y, 0});
  } else if (IsVertex(cmd)) {
    m_src_vertices.Add(VertexDist{x, y, 0});
  } else {
    m_closed = cmd & kPathFlagClose;
  }
}

void DashGenerator::Rewind(UInt32) {
  if (m_status == kInitial) {
    m_src_vertices.Close(m_closed != 0);
    ShortenPath(m_src_vertices, m_shorten, m_closed != 0);
  }
  m_status = kReady;
  m_src_vertex = 0;
}

UInt32 DashGenerator::Vertex(double& x, double& y) {
  UInt32 cmd = kPathCmdMoveTo;
  while (!IsStop(cmd)) {
    switch (m_status) {
      case kInitial:
        Rewind(0);
        [[fallthrough]];
      case kReady:
        // A negative or NaN length, or a total that is not positive, would
        // never get past a segment: such a pattern draws nothing.
        if (m_num_dashes < 2 || m_src_vertices.Size() < 2 || !m_pattern_ok || !(m_total_dash_len > 0)) {
          cmd = kPathCmdStop;
          break;
        }
        m_status = kPolyline;
        m_src_vertex = 1;
        m_v1 = 0;
        m_v2 = 1;
        m_curr_rest = m_src_vertices[0].dist;
        x = m_src_vertices[0].x;
        y = m_src_vertices[0].y;
        if (m_dash_start >= 0.0) CalcDashStart(m_dash_start);
        return kPathCmdMoveTo;
      case kPolyline: {
        const double dash_rest = m_dashes[m_curr_dash] - m_curr_dash_start;
        const UInt32 out = (m_curr_dash & 1) ? kPathCmdMoveTo : kPathCmdLineTo;
        const VertexDist& v1 = m_src_vertices[m_v1];
        const VertexDist& v2 = m_src_vertices[m_v2];
        if (!std::isfinite(m_curr_rest)) {
          // A segment too long for its length to be a number (beyond about
          // 1e154) cannot be measured out: it goes whole into the current
          // length, which keeps the walk moving.
          x = v2.x;
          y = v2.y;
          if (!Advance()) m_status = kStop;
        } else if (m_curr_rest > dash_rest) {
          m_curr_rest -= dash_rest;
          ++m_curr_dash;
          if (m_curr_dash >= m_num_dashes) m_curr_dash = 0;
          m_curr_dash_start = 0;
          x = v2.x - (v2.x - v1.x) * m_curr_rest / v1.dist;
          y = v2.y - (v2.y - v1.y) * m_curr_rest / v1.dist;
        } else {
          m_curr_dash_start += m_curr_rest;
          x = v2.x;
          y = v2.y;
          if (!Advance()) m_status = kStop;
        }
        return out;
      }
      case kStop:
        cmd = kPathCmdStop;
        break;
    }
  }
  return kPathCmdStop;
}

bool DashGenerator::Advance() noexcept {
  ++m_src_vertex;
  m_v1 = m_v2;
  m_curr_rest = m_src_vertices[m_v1].dist;
  const UInt32 n = m_src_vertices.Size();
  if (m_closed) {
    if (m_src_vertex > n) return false;
    m_v2 = m_src_vertex >= n ? 0 : m_src_vertex;
  } else {
    if (m_src_vertex >= n) return false;
    m_v2 = m_src_vertex;
  }
  return true;
}

DashSetup ConfigureDash(DashGenerator& gen, const double* dashes, UInt32 count, double phase,
                        double line_width, bool round_cap) noexcept {
  if (dashes == nullptr || count == 0) return DashSetup::kSolid;
  for (UInt32 i = 0; i < count; ++i) {
    if (!(dashes[i] >= 0) || !std::isfinite(dashes[i])) return DashSetup::kSolid;
  }
  const UInt32 used = (count & 1) ? 2 * count : count;
  double dash_sum = 0, gap_sum = 0;
  for (UInt32 i = 0; i + 1 < used && gen.DashCount() < DashGenerator::kMaxDashes; i += 2) {
    double dash = dashes[i % count];
    const double gap = dashes[(i + 1) % count];
    if (dash == 0 && gap > 0 && !round_cap) dash = std::fabs(line_width) / 100.0;
    gen.AddDash(dash, gap);
    dash_sum += dash;
    gap_sum += gap;
  }
  if (!(dash_sum > 0) && !(gap_sum > 0)) return DashSetup::kNothing;
  if (!(gen.TotalDashLength() > 0) || !std::isfinite(gen.TotalDashLength())) return DashSetup::kSolid;
  gen.DashStart(std::isfinite(phase) ? phase : 0.0);
  return DashSetup::kDashed;
}

}  // namespace AGG
}  // namespace zel
