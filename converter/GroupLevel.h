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
#include "Common/Matrix2D.h"

namespace zel {
namespace dravik {

class ConverterState;

class GroupLevel {
 public:
  enum class Styles { kKeep, kRestore };
  // A pattern cell or glyph is drawn in coordinates of its own.
  enum class Space { kSame, kNew };

  explicit GroupLevel(ConverterState& state, Styles styles = Styles::kRestore, Space space = Space::kSame);
  // While an exception unwinds the level is dropped without writing: the
  // output is being discarded or taken back to an earlier point.
  ~GroupLevel();
  GroupLevel(const GroupLevel&) = delete;
  GroupLevel& operator=(const GroupLevel&) = delete;

  // A group of this level with the transformation it applies: true when
  // the caller is to write its start tag (see GroupStack::OpenGroup).
  bool OpenGroup(const Common::Matrix2D& matrix);

 private:
  ConverterState& m_state;
  std::size_t m_depth;   // the group stack's depth below this level
  std::size_t m_styles;  // the style records below this level's content
  Styles m_styles_rule;
  int m_exceptions;
};

}  // namespace dravik
}  // namespace zel
