/*
 * Ties a level of the state's group stack to a scope, unwinding groups and then style records to
 * the depths noted at construction.
 */
#include "converter/GroupLevel.h"

#include "converter/ConverterState.h"

namespace zel {
namespace dravik {

GroupLevel::GroupLevel(ConverterState& state, Styles styles, Space space)
    : m_state(state),
      m_depth(state.m_page.groups.Depth()),
      m_styles(state.m_page.style_stack.size()),
      m_styles_rule(styles),
      m_exceptions(std::uncaught_exceptions()) {
  // The depth was noted before this push, so going back to it removes this level too: 2 becomes 3
  // here and 2 again at the end.
  state.m_page.groups.PushLevel(space == Space::kNew);
}

GroupLevel::~GroupLevel() {
  GroupStack& groups = m_state.m_page.groups;
  // Compared with the count at construction, not with zero, so a level made during another
  // exception's unwinding still writes its closing tags.
  if (std::uncaught_exceptions() > m_exceptions) {
    groups.DropTo(m_depth);
  } else {
    try {
      groups.CloseTo(m_depth, m_state);
    } catch (...) {
      // The writer failed: the page fails with it when it is next used.
      groups.DropTo(m_depth);
    }
  }
  // Done after a drop as well; the last style record always stays.
  if (m_styles_rule == Styles::kRestore)
    while (m_state.m_page.style_stack.size() > m_styles && m_state.m_page.style_stack.size() > 1) m_state.PopStyle();
}

bool GroupLevel::OpenGroup(const Common::Matrix2D& matrix) { return m_state.m_page.groups.OpenGroup(m_state, matrix); }

}  // namespace dravik
}  // namespace zel
