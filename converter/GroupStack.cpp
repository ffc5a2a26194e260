#include "converter/GroupStack.h"

#include <algorithm>
#include <charconv>

#include "converter/ConverterState.h"

namespace zel {
namespace dravik {

namespace {

constexpr char kGroupEnd[] = "</g>\n";
constexpr std::size_t kGroupEndLength = sizeof kGroupEnd - 1;

}  // namespace

GroupStack::Level& GroupStack::Innermost() {
  if (m_depth == 0) PushLevel();
  return m_levels[m_depth - 1];
}

void GroupStack::PushLevel(bool new_space) {
  if (m_depth == m_levels.size()) m_levels.emplace_back();
  Level& level = m_levels[m_depth];
  // A kept record starts over as a new one, keeping only its storage.
  level.groups.clear();
  level.pending.clear();
  level.has_pending = false;
  level.new_space = new_space;
  level.capped_transform = false;
  level.capped = Common::Matrix2D();
  level.last_transform = Common::Matrix2D();
  level.outer_cap_group_open = false;
  level.outer_cap_group_matrix = Common::Matrix2D();
  if (new_space) {
    // The space around keeps its group of capped transformations open
    // around this one; it is back in force when this level closes.
    level.outer_cap_group_open = m_cap_group_open;
    level.outer_cap_group_matrix = m_cap_group_matrix;
    m_cap_group_open = false;
    m_spaces.push_back(m_depth);
  } else if (m_depth != 0) {
    const Level& outer = m_levels[m_depth - 1];
    level.capped_transform = outer.capped_transform;
    level.capped = outer.capped;
  }
  ++m_depth;
}

void GroupStack::PopLevel() noexcept {
  const Level& level = m_levels[m_depth - 1];
  if (level.new_space) {
    m_cap_group_open = level.outer_cap_group_open;
    m_cap_group_matrix = level.outer_cap_group_matrix;
    m_spaces.pop_back();
  }
  --m_depth;
  m_pending_from = std::min(m_pending_from, m_depth);
}

std::string& GroupStack::PushSaveLevel() {
  m_pending_from = std::min(m_pending_from, m_depth);
  PushLevel();
  Level& level = m_levels[m_depth - 1];
  level.has_pending = true;
  return level.pending;
}

void GroupStack::WriteGroupStart(ConverterState& state, const char* prefix, std::size_t prefix_length) {
  // The text of "<g id=\"<prefix>%d\"" made without reading a format.
  char text[48] = "<g id=\"";
  std::size_t n = 7;
  std::copy(prefix, prefix + prefix_length, text + n);
  n += prefix_length;
  char* end = std::to_chars(text + n, text + sizeof text - 1, ++state.m_page.group_counter).ptr;
  *end++ = '"';
  state.Writer().WriteBuffer(text, static_cast<std::size_t>(end - text));
}

void GroupStack::CloseCapGroup(ConverterState& state) {
  if (!m_cap_group_open) return;
  state.Writer().WriteBuffer(kGroupEnd, kGroupEndLength);
  m_cap_group_open = false;
}

void GroupStack::CloseLevel(ConverterState& state) {
  if (m_depth == 0) return;
  // The group of capped transformations is innermost; it is opened again
  // with the next content when it is still wanted.
  CloseCapGroup(state);
  for (const Group& g : m_levels[m_depth - 1].groups) {
    if (!g.written) continue;
    state.Writer().WriteBuffer(kGroupEnd, kGroupEndLength);
    --m_written;
  }
  PopLevel();
}

void GroupStack::CloseTo(std::size_t depth, ConverterState& state) {
  while (m_depth > depth) CloseLevel(state);
}

void GroupStack::DropTo(std::size_t depth) noexcept {
  while (m_depth > depth) {
    for (const Group& g : m_levels[m_depth - 1].groups)
      if (g.written) --m_written;
    PopLevel();
  }
}

void GroupStack::BeginContent(ConverterState& state) {
  const std::size_t from = std::max(m_pending_from, m_spaces.empty() ? std::size_t{0} : m_spaces.back());
  for (std::size_t i = from; i < m_depth; ++i) {
    Level& level = m_levels[i];
    if (!level.has_pending) continue;
    level.has_pending = false;
    // Past the cap the saved state has no group: its level's groups stay
    // uncounted as well.
    if (m_written >= kMaxOpenGroups) {
      level.groups.push_back({Kind::kSave, false});
      continue;
    }
    CloseCapGroup(state);
    level.groups.push_back({Kind::kSave, true});
    ++m_written;
    WriteGroupStart(state, "q", 1);
    level.pending += ">\n";
    state.Writer().WriteBuffer(level.pending.data(), level.pending.size());
    level.pending.clear();
  }
  // Levels below the innermost space may keep their pending groups.
  if (from == m_pending_from) m_pending_from = m_depth;

  const bool capped = m_depth != 0 && m_levels[m_depth - 1].capped_transform;
  const Common::Matrix2D want = capped ? m_levels[m_depth - 1].capped : Common::Matrix2D();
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
    state.Writer().WriteBuffer(kGroupEnd, kGroupEndLength);
  } else {
    if (!Add(Kind::kTransform, &m)) return;
    level.last_transform = m;
  }
  WriteGroupStart(state, "xfrm", 4);
  state.WriteTransform(level.last_transform);
  state.Writer().WriteBuffer(">\n", 2);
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
  if (m_depth == 0) return 0;
  Int32 n = 0;
  for (const Group& g : m_levels[m_depth - 1].groups) n += g.written ? 1 : 0;
  return n;
}

}  // namespace dravik
}  // namespace zel
