#include "converter/GroupLevel.h"

#include "converter/ConverterState.h"

namespace zel {
namespace dravik {

GroupLevel::GroupLevel(ConverterState& state, Int32 open_groups, Styles styles)
    : m_state(state),
      m_depth(state.m_page.groups.Depth()),
      m_styles(state.m_page.style_stack.size()),
      m_styles_rule(styles),
      m_exceptions(std::uncaught_exceptions()) {
  state.m_page.groups.Push(open_groups);
}

GroupLevel::~GroupLevel() {
  GroupStack& groups = m_state.m_page.groups;
  if (std::uncaught_exceptions() > m_exceptions) {
    groups.DropTo(m_depth);
  } else {
    try {
      groups.CloseTo(m_depth, m_state.Writer());
    } catch (...) {
      // The writer failed: the page fails with it when it is next used.
      groups.DropTo(m_depth);
    }
  }
  if (m_styles_rule == Styles::kRestore)
    while (m_state.m_page.style_stack.size() > m_styles && m_state.m_page.style_stack.size() > 1) m_state.PopStyle();
}

void GroupLevel::AddGroup() { m_state.m_page.groups.AddGroup(); }

}  // namespace dravik
}  // namespace zel
