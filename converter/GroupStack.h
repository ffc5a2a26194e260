// The SVG groups the element walk has open, by nesting level. A level is
// pushed by a page, form, pattern cell, appearance or glyph, and by every
// saved graphics state; the groups written on a level (transform, clip
// and form groups, and a saved state's own group) close with it.
//
// The nesting is kept shallow, because XML readers refuse deep documents
// (libxml2 stops at 256 levels): a saved state's group is written with
// the first content of its level, so a state saved and restored with
// nothing drawn leaves no group; a transformation that follows content on
// a level whose innermost group is a transform group closes that group
// and opens a sibling with the composed matrix; and past kMaxOpenGroups
// no group is written at all: saved states and clips there have no group
// of their own, and the transformations there are applied by one group
// around the content drawn under them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"

namespace zel {
namespace dravik {

class ConverterState;

class GroupStack {
 public:
  // The most groups open at once. What the converter writes around them
  // (the root and page groups, an annotation's two, nested pattern cells,
  // a text element with its tspan, clip paths) stays within the 56 levels
  // left below 256.
  static constexpr std::size_t kMaxOpenGroups = 200;

  // A level with no group of its own. A new space (a pattern cell or a
  // glyph) is drawn in coordinates of its own, which the transformations
  // of the levels around it do not reach.
  void PushLevel(bool new_space = false);
  // The level of a saved state. Its group, "<g id=\"q<number>\"" followed
  // by the attributes and ">\n", is written with the level's first content;
  // the caller appends the attributes to the answered text (empty; its
  // storage is reused from level to level).
  std::string& PushSaveLevel();
  // Closes the innermost level: the closing tags of every group written on it.
  void CloseLevel(ConverterState& state);
  // Closes levels until `depth` are left.
  void CloseTo(std::size_t depth, ConverterState& state);
  // Drops levels until `depth` are left, writing nothing.
  void DropTo(std::size_t depth) noexcept;
  std::size_t Depth() const noexcept { return m_depth; }
  bool Empty() const noexcept { return m_depth == 0; }

  // Called before content is written: writes the pending groups of saved
  // states, and past the cap the group of the transformations in effect.
  void BeginContent(ConverterState& state);

  // A transform group on the innermost level ("<g id=\"xfrm<number>\""),
  // or the sibling with the composed matrix of the innermost group when
  // that is a transform group.
  void OpenTransform(ConverterState& state, const Common::Matrix2D& m);
  // A clip group on the innermost level ("<g clip-path=\"url(#clp<id>)\">").
  void OpenClip(ConverterState& state, Int32 clip_id);
  // Any other group on the innermost level, with the transformation it
  // applies: true when the caller is to write its start tag now; false
  // past the cap (its transformation is then applied as described above).
  bool OpenGroup(ConverterState& state, const Common::Matrix2D& matrix);

  // The groups written on the innermost level (0 when none is open).
  Int32 Top() const noexcept;
  // The groups open in all (the group of capped transformations included).
  std::size_t OpenGroups() const noexcept { return m_written + (m_cap_group_open ? 1 : 0); }

 private:
  enum class Kind : UInt8 { kSave, kTransform, kOther };
  struct Group {
    Kind kind;
    bool written;
  };
  struct Level {
    std::vector<Group> groups;
    // The start of a saved state's group not written yet.
    std::string pending;
    bool has_pending = false;
    bool new_space = false;
    // Whether a transformation past the cap is in effect, and the product
    // of those from the innermost new space up to this level.
    bool capped_transform = false;
    Common::Matrix2D capped;
    // The matrix of the innermost written transform group of this level.
    Common::Matrix2D last_transform;
    // For a new space: the group of capped transformations of the space
    // around it, open while this one is drawn, and its matrix.
    bool outer_cap_group_open = false;
    Common::Matrix2D outer_cap_group_matrix;
  };

  // Writes `<g id="<prefix><number>"` for the next group number.
  static void WriteGroupStart(ConverterState& state, const char* prefix, std::size_t prefix_length);
  // Registers a group on the innermost level; false past the cap.
  bool Add(Kind kind, const Common::Matrix2D* matrix);
  // Pops the innermost level's record once its groups are closed.
  void PopLevel() noexcept;
  void CloseCapGroup(ConverterState& state);
  Level& Innermost();

  // The open levels are the first m_depth; the records past them are kept
  // with their storage for the levels pushed next.
  std::vector<Level> m_levels;
  std::size_t m_depth = 0;
  // Groups written and still open.
  std::size_t m_written = 0;
  // The lowest level that may still hold a pending saved-state group.
  std::size_t m_pending_from = 0;
  // The new spaces open, innermost last: content in one never writes the
  // pending groups of the levels around it.
  std::vector<std::size_t> m_spaces;
  // The group around content drawn under capped transformations.
  bool m_cap_group_open = false;
  Common::Matrix2D m_cap_group_matrix;
};

}  // namespace dravik
}  // namespace zel
