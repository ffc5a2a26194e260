// Cuts one flattened subpath into dashes: dash lengths come out as runs of
// line-tos, gap lengths as move-tos, following up to sixteen dash/gap pairs
// and a start offset. Per subpath: RemoveAll, AddVertex for every command,
// then Vertex until it answers stop.
//
// The generator needs lengths that are not negative and a positive total;
// ConfigureDash refuses any other pattern before it reaches the generator.
#pragma once

#include "Common/Geometry/VertexSequence.h"

namespace zel {
namespace AGG {

class DashGenerator {
 public:
  static constexpr UInt32 kMaxDashes = 32;  // lengths: sixteen pairs

  DashGenerator() noexcept = default;

  void RemoveAllDashes() noexcept {
    m_total_dash_len = 0;
    m_num_dashes = 0;
    m_curr_dash_start = 0;
    m_curr_dash = 0;
    m_pattern_ok = true;
  }
  // Appends a dash and a gap; a seventeenth pair and later ones are ignored.
  void AddDash(double dash_len, double gap_len) noexcept;
  // The pattern offset. A negative start carries the walk on from one
  // subpath to the next; otherwise every subpath starts at |ds|. The offset
  // is taken modulo the pattern length first, so a huge phase costs no more
  // than a short one.
  void DashStart(double ds) noexcept;
  void SetShorten(double s) noexcept { m_shorten = s; }

  UInt32 DashCount() const noexcept { return m_num_dashes; }
  double TotalDashLength() const noexcept { return m_total_dash_len; }
  double Dash(UInt32 i) const noexcept { return m_dashes[i]; }
  UInt32 CurrentDash() const noexcept { return m_curr_dash; }
  double CurrentDashStart() const noexcept { return m_curr_dash_start; }

  void RemoveAll() noexcept;
  void AddVertex(double x, double y, UInt32 cmd);
  void Rewind(UInt32 path_id = 0);
  UInt32 Vertex(double& x, double& y);

 private:
  void CalcDashStart(double ds) noexcept;
  // Moves on to the next source segment; false past the last one.
  bool Advance() noexcept;

  enum Status : UInt32 { kInitial = 0, kReady = 1, kPolyline = 2, kStop = 3 };

  double m_dashes[kMaxDashes] = {};
  double m_total_dash_len = 0;
  UInt32 m_num_dashes = 0;
  bool m_pattern_ok = true;
  double m_dash_start = 0;
  double m_shorten = 0;
  double m_curr_dash_start = 0;
  UInt32 m_curr_dash = 0;
  double m_curr_rest = 0;
  UInt32 m_v1 = 0;  // segment start and end, as vertex indexes
  UInt32 m_v2 = 0;
  VertexSequence m_src_vertices;
  UInt32 m_closed = 0;
  UInt32 m_status = kInitial;
  UInt32 m_src_vertex = 0;
};

// What a dash array of a stroke asks for.
enum class DashSetup { kDashed, kSolid, kNothing };

// Loads a PDF dash array into `gen` (which must hold no dashes yet): an
// array of odd length is used twice over; a dash of 0 followed by a
// positive gap becomes a hundredth of the line width unless the cap is
// round. An entry that is negative or not finite refuses the pattern
// (kSolid: stroke without dashes); a pattern whose dashes and gaps both sum
// to 0 draws nothing (kNothing); otherwise the phase is set (kDashed).
DashSetup ConfigureDash(DashGenerator& gen, const double* dashes, UInt32 count, double phase,
                        double line_width, bool round_cap) noexcept;

}  // namespace AGG
}  // namespace zel
