// An outline item: a dictionary linked into the outline by /Parent, /First,
// /Last, /Prev and /Next, with a /Title, a target (/Dest or /A), an open
// count /Count, style flags /F and a colour /C. The handle borrows the item.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/UString.h"
#include "PDF/Action.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Bookmark {
 public:
  Bookmark() noexcept = default;
  explicit Bookmark(SDF::Obj* item) noexcept : mp_obj(item) {}

  // A new indirect item with the title, not linked.
  static Bookmark Create(SDF::SDFDoc& doc, const UString& title);

  SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
  bool IsValid() const;
  bool HasChildren() const;
  Bookmark GetFirstChild() const;
  Bookmark GetNext() const;
  Int32 GetOpenCount() const;
  bool IsOpen() const;
  UString GetTitle() const;
  Action GetAction() const;
  void SetAction(const Action& action);
  Int32 GetFlags() const;
  void SetFlags(Int32 flags);
  void GetColor(double& r, double& g, double& b) const;
  void SetColor(double r, double g, double b);

  // Link an unlinked item as the last child, right after or right before
  // this item, keeping the open counts of the ancestors right.
  void AddChild(const Bookmark& item);
  void AddNext(const Bookmark& item);
  void AddPrev(const Bookmark& item);
  // Make an item with the title in this item's document and link it.
  Bookmark AddChild(const UString& title);
  Bookmark AddNext(const UString& title);

  bool operator==(const Bookmark& other) const noexcept { return mp_obj == other.mp_obj; }

  SDF::Obj* mp_obj = nullptr;
};

// Adds `delta` visible items to `item` and, through open items, to its
// ancestors.
void UpdateOutlineCount(SDF::Obj* item, Int32 delta);

}  // namespace PDF
}  // namespace zel
