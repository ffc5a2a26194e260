#include "converter/GroupStack.h"

#include <algorithm>

#include "converter/ConverterState.h"

namespace zel {
namespace dravik {

GroupStack::Level& GroupStack::Innermost() {
  if (m_levels.empty()) PushLevel();
  return m_levels.back();
}

void GroupStack::PushLevel(bool new_space) {
  Level level;
  level.new_space = new_space;
  if (new_space) {
    // The space around keeps its group of capped transformations open
    // around this one; it is back in force when this level closes.
    level.outer_cap_group_open = m_cap_group_open;
    level.outer_cap_group_matrix = m_cap_group_matrix;
    m_cap_group_open = false;
    m_spaces.push_back(m_levels.size());
  } else if (!m_levels.empty()) {
    level.capped_transform = m_levels.back().capped_transform;
    level.capped = m_levels.back().capped;
  }
  m_levels.push_back(std::move(level));
}

void GroupStack::PopLevel() noexcept {
  const Level& level = m_levels.back();
  if (level.new_space) {
    m_cap_group_open = level.outer_cap_group_open;
    m_cap_group_matrix = level.outer_cap_group_matrix;
    m_spaces.pop_back();
  }
  m_levels.pop_back();
  m_pending_from = std::min(m_pending_from, m_levels.size());
}

void GroupStack::PushSaveLevel(std::string attributes) {
  m_pending_from = std::min(m_pending_from, m_levels.size());
  PushLevel();
  m_levels.back().pending = std::move(attributes);
  m_levels.back().has_pending = true;
}

void GroupStack::CloseCapGroup(ConverterState& state) {
  if (!m_cap_group_open) return;
  state.Writer().WriteString("</g>\n");
  m_cap_group_open = false;
}

void GroupStack::CloseLevel(ConverterState& state) {
  if (m_levels.empty()) return;
  // The group of capped transformations is innermost; it is opened again
  // with the next content when it is still wanted.
  CloseCapGroup(state);
  for (const Group& g : m_levels.back().groups) {
    if (!g.written) continue;
    state.Writer().WriteString("</g>\n");
    --m_written;
  }
  PopLevel();
}

void GroupStack::CloseTo(std::size_t depth, ConverterState& state) {
  while (m_levels.size() > depth) CloseLevel(state);
}

void GroupStack::DropTo(std::size_t depth) noexcept {
  while (m_levels.size() > depth) {
    for (const Group& g : m_levels.back().groups)
      if (g.written) --m_written;
    PopLevel();
  }
}

void GroupStack::BeginContent(ConverterState& state) {
  const std::size_t from = std::max(m_pending_from, m_spaces.empty() ? std::size_t{0} : m_spaces.back());
  for (std::size_t i = from; i < m_levels.size(); ++i) {
    Level& level = m_levels[i];
    if (!level.has_pending) continue;
    level.has_pending = false;
    const std::string attributes = std::move(level.pending);
    level.pending.clear();
    // Past the cap the saved state has no group: its level's groups stay
    // uncounted as well.
    if (m_written >= kMaxOpenGroups) {
      level.groups.push_back({Kind::kSave, false});
      continue;
    }
    CloseCapGroup(state);
    level.groups.push_back({Kind::kSave, true});
    ++m_written;
    state.WriteFormatted("<g id=\"q%d\"", ++state.m_page.group_counter);
    state.Writer().WriteBytes(attributes);
    state.Writer().WriteString(">\n");
  }
  // Levels below the innermost space may keep their pending groups.
  if (from == m_pending_from) m_pending_from = m_levels.size();

  const bool capped = !m_levels.empty() && m_levels.back().capped_transform;
  const Common::Matrix2D want = capped ? m_levels.back().capped : Common::Matrix2D();
  if (m_cap_group_open && (!capped || !(want == m_cap_group_matrix))) CloseCapGroup(state);
  if (capped && !m_cap_group_open) {
    state.Writer().WriteString("<g");
    state.WriteTransform(want);
    state.Writer().WriteString(">\n");
    m_cap_group_open = true;
    m_cap_group_matrix = want;
  }
}

bool GroupStack::Add(Kind kind, const Common::Matrix2D* matrix) {
  Level& level = Innermost();
  if (m_written < kMaxOpenGroups) {
    level.groups.push_back({kind, true});
    ++m_written;
    return true;
  }
  level.groups.push_back({kind, false});
  if (matrix && !ConverterState::IsIdentity(*matrix)) {
    level.capped = level.capped * *matrix;
    level.capped_transform = true;
  }
  return false;
}

void GroupStack::OpenTransform(ConverterState& state, const Common::Matrix2D& m) {
  BeginContent(state);
  Level& level = Innermost();
  const bool sibling =
      !level.groups.empty() && level.groups.back().kind == Kind::kTransform && level.groups.back().written;
  if (sibling) {
    // The content drawn so far stays under the old matrix; what follows
    // is drawn under the composed one, in a group beside it.
    level.last_transform = level.last_transform * m;
    state.Writer().WriteString("</g>\n");
  } else {
    if (!Add(Kind::kTransform, &m)) return;
    level.last_transform = m;
  }
  state.WriteFormatted("<g id=\"xfrm%d\"", ++state.m_page.group_counter);
  state.WriteTransform(level.last_transform);
  state.Writer().WriteString(">\n");
}

void GroupStack::OpenClip(ConverterState& state, Int32 clip_id) {
  BeginContent(state);
  if (Add(Kind::kOther, nullptr)) state.WriteFormatted("<g clip-path=\"url(#clp%d)\">\n", clip_id);
}

bool GroupStack::OpenGroup(ConverterState& state, const Common::Matrix2D& matrix) {
  BeginContent(state);
  return Add(Kind::kOther, &matrix);
}

Int32 GroupStack::Top() const noexcept {
  if (m_levels.empty()) return 0;
  Int32 n = 0;
  for (const Group& g : m_levels.back().groups) n += g.written ? 1 : 0;
  return n;
}

}  // namespace dravik
}  // namespace zel
