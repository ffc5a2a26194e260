// One nesting level of SVG groups, held for the time content of its own
// (a page, a form, a pattern cell, an annotation appearance, a Type 3
// glyph) is written: it opens the level on the state's group stack, and
// when it ends it writes the closing tags of every group opened on it and
// on the levels above it that the content left open, so whatever the
// content did, the groups around it are balanced. It can also take back
// the style records of saved states the content left open.
#pragma once

#include <cstddef>
#include <exception>

#include "Common/BasicTypes.h"

namespace zel {
namespace dravik {

class ConverterState;

class GroupLevel {
 public:
  enum class Styles { kKeep, kRestore };

  // `open_groups` groups are already written for the level.
  explicit GroupLevel(ConverterState& state, Int32 open_groups = 0, Styles styles = Styles::kRestore);
  // While an exception unwinds the level is dropped without writing: the
  // output is being discarded or taken back to an earlier point.
  ~GroupLevel();
  GroupLevel(const GroupLevel&) = delete;
  GroupLevel& operator=(const GroupLevel&) = delete;

  // Counts one more group written on this level.
  void AddGroup();

 private:
  ConverterState& m_state;
  std::size_t m_depth;   // the group stack's depth below this level
  std::size_t m_styles;  // the style records below this level's content
  Styles m_styles_rule;
  int m_exceptions;
};

}  // namespace dravik
}  // namespace zel
