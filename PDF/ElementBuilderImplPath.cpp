// Path construction and painting in the built element.
#include "Common/Exception.h"
#include "PDF/ElementBuilderImpl.h"

namespace zel {
namespace PDF {

namespace {
// Reports a path operator met outside path mode. EnsurePathForSegment and h carry on with their
// own repair once this returns.
void PathModeError() {
  Common::OnSoftAssertion("m_element_type == e_path", __LINE__, __FILE__, "CleanPathError",
                          "We should be in path mode");
}
}  // namespace

// Codes and coordinates live in two parallel lists, so each code must bring its exact count: 2
// numbers for 1 and 2, 6 for 3, 4 for 5, none for 6.
void ElementBuilderImpl::AddPoint(Byte code, std::initializer_list<double> coords) {
  m_path_types.push_back(code);
  m_points.insert(m_points.end(), coords.begin(), coords.end());
}

// Outside path mode a segment first needs a start: a move to (x, y) when
// the path is empty. Answers whether a move was added.
bool ElementBuilderImpl::EnsurePathForSegment(double x, double y) {
  if (m_element_type == e_path) return false;
  PathModeError();
  // A path that already has points gets no extra move; the caller's segment simply joins it.
  if (m_path_types.empty() || m_points.empty()) {
    AddPoint(1, {x, y});
    m_start_x = x;
    m_start_y = y;
    m_element_type = e_path;
    return true;
  }
  return false;
}

bool ElementBuilderImpl::m(double x, double y) {
  m_element_type = e_path;
  AddPoint(1, {x, y});
  m_cur_x = m_start_x = x;
  m_cur_y = m_start_y = y;
  return true;
}

bool ElementBuilderImpl::l(double x, double y) {
  // The current point moves first, and a stray line starts at its own end: l(5, 7) on an empty
  // path stores a move and a line, both to (5, 7).
  m_cur_x = x;
  m_cur_y = y;
  EnsurePathForSegment(x, y);
  AddPoint(2, {x, y});
  return true;
}

bool ElementBuilderImpl::c(double x1, double y1, double x2, double y2, double x3, double y3) {
  EnsurePathForSegment(m_cur_x, m_cur_y);
  AddPoint(3, {x1, y1, x2, y2, x3, y3});
  m_cur_x = x3;
  m_cur_y = y3;
  return true;
}

bool ElementBuilderImpl::v(double x2, double y2, double x3, double y3) {
  EnsurePathForSegment(m_cur_x, m_cur_y);
  // The current point serves as first control point, so it must be read before it is updated
  // below.
  AddPoint(3, {m_cur_x, m_cur_y, x2, y2, x3, y3});
  m_cur_x = x3;
  m_cur_y = y3;
  return true;
}

bool ElementBuilderImpl::y(double x1, double y1, double x3, double y3) {
  EnsurePathForSegment(m_cur_x, m_cur_y);
  // The end point doubles as the second control point.
  AddPoint(3, {x1, y1, x3, y3, x3, y3});
  m_cur_x = x3;
  m_cur_y = y3;
  return true;
}

bool ElementBuilderImpl::re(double x, double y, double w, double h) {
  m_element_type = e_path;
  // Stored as corner and size under one code, not as four lines; the current point stays at the
  // corner.
  AddPoint(5, {x, y, w, h});
  m_cur_x = m_start_x = x;
  m_cur_y = m_start_y = y;
  return true;
}

bool ElementBuilderImpl::h() {
  auto close = [this] {
    m_cur_x = m_start_x;
    m_cur_y = m_start_y;
    // Repeated closes collapse into one code.
    if (!m_path_types.empty() && m_path_types.back() != 6) m_path_types.push_back(6);
  };
  if (m_element_type == e_path) {
    close();
    return true;
  }
  if (m_path_types.empty()) {
    m_cur_x = m_start_x;
    m_cur_y = m_start_y;
    return true;
  }
  PathModeError();
  if (!m_points.empty()) {
    close();
  } else {
    AddPoint(1, {m_cur_x, m_cur_y});
    m_element_type = e_path;
    close();
  }
  return true;
}

bool ElementBuilderImpl::Paint(bool close, bool stroke, bool fill, Int32 nonzero, bool keep_text_kind) {
  if (close) h();
  m_stroke = stroke;
  m_fill = fill;
  // A negative value keeps the fill rule already set.
  if (nonzero >= 0) m_nonzero_fill = nonzero != 0;
  m_ready = true;
  // With keep_text_kind, an element inside a text object keeps its type; otherwise painting turns
  // it into a path.
  if (m_element_type != e_path && !(keep_text_kind && m_is_text_obj)) m_element_type = e_path;
  return false;
}

}  // namespace PDF
}  // namespace zel
