// Styles that store only what was set on them and take every other value
// from an ordered list of parents, depth first, and finally from the root
// style of their manager.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/FlexVector.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

class iParagraphStyle;
class iStyleManager;
class iTextStyle;

class iInheritableStyle {
 public:
  struct Parents {
    iInheritableStyle* const* data;
    UInt32 count;
  };

  // This style when it sets the index, else the first parent (depth first)
  // that does, else null.
  virtual const iInheritableStyle* FindStyleWithProperty(UInt32 set_index) const = 0;
  virtual Parents GetParents() const = 0;
  // The primary parent for flag 0, null for any other flag.
  virtual iInheritableStyle* GetPrimaryParent(UInt32 flag) const = 0;
  // The name of the first parent with a non-empty name.
  virtual StringRef GetParentName() const = 0;
  virtual iStyleManager* GetStyleManager() const = 0;
  virtual bool IsSet(UInt32 set_index) const = 0;
  virtual const iTextStyle* AsTextStyle() const = 0;
  virtual iTextStyle* AsTextStyle() = 0;
  virtual const iParagraphStyle* AsParagraphStyle() const = 0;
  virtual iParagraphStyle* AsParagraphStyle() = 0;
  // Merges the effective flag-word bits into `word`.
  virtual void ResolveFlags(UInt32& word) const = 0;
  // Inserts a parent at `position` (clamped); flag 0 makes it the primary
  // parent in place of the old one. A parent that is this style or
  // inherits from it is refused.
  virtual void AddParent(iInheritableStyle* parent, UInt32 flag, UInt32 position) = 0;
  virtual void RemoveParent(const iInheritableStyle* parent) = 0;
  virtual void RemovePrimaryParent(UInt32 flag) = 0;
  virtual UInt64 GetSetMask(bool with_parents) const = 0;

 protected:
  ~iInheritableStyle() = default;
};

// Same own set mask and the same parents in the same order.
bool SameInheritance(const iInheritableStyle& a, const iInheritableStyle& b);

// True when `style` is `other` or has it among its ancestors. Like every
// walk over parents it is iterative and visits each ancestor once; a chain
// that would pass kMaxStyleDepth levels throws LayoutException, so no
// longer chain can be linked.
bool IsOrInheritsFrom(const iInheritableStyle& style, const iInheritableStyle& other);

// Makes a new unnamed paragraph style in the manager of `style` and inserts
// it as a further parent of `style` at `index`: the entry a reader fills
// for a nested base. Null when the style has no manager or the manager
// makes no inheritable style.
iParagraphStyle* AddUnnamedParent(iInheritableStyle& style, UInt32 index);

// Longest parent chain a style may have.
constexpr UInt32 kMaxStyleDepth = 1000;

}  // namespace Layout
}  // namespace zel
