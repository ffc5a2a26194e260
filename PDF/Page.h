// A page of a document: a value handle over one page dictionary of the page
// tree. It answers the attributes a page inherits from its ancestors, the
// page boxes by kind with their normalisation and clipping rules, the
// rotation, the upright size and the default matrix of a view, and the
// page's annotations, and makes a few edits. The handle owns nothing and
// lives no longer than its document.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/Rect.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Annot;

class Page {
 public:
  // Page box kinds.
  enum Box : Int32 { e_media = 0, e_crop = 1, e_bleed = 2, e_trim = 3, e_art = 4, e_user_crop = 5 };
  // Quarter turns clockwise.
  enum Rotate : Int32 { e_0 = 0, e_90 = 1, e_180 = 2, e_270 = 3 };

  Page() noexcept = default;
  explicit Page(SDF::Obj* page) noexcept : mp_leaf_node(page) {}

  // False for null, a reference to a free object and anything that is not
  // a dictionary.
  bool IsValid() const;
  SDF::Obj* GetSDFObj() const noexcept { return mp_leaf_node; }

  // The value of `key` on the page or its nearest ancestor, or null. A
  // /Parent chain that loops or runs deeper than the tree cap ends the
  // search without a value.
  SDF::Obj* FindInheritedEntry(const char* key) const;
  // The same for `n` keys (at most 8) in one walk up the tree: values[k]
  // is what keys[k] inherits, or null.
  void FindInheritedEntries(const char* const* keys, UInt32 n, SDF::Obj** values) const;
  SDF::Obj* FindInheritedMediaBox() const { return FindInheritedEntry("MediaBox"); }
  SDF::Obj* FindInheritedCropBox() const { return FindInheritedEntry("CropBox"); }
  SDF::Obj* FindInheritedResources() const { return FindInheritedEntry("Resources"); }
  SDF::Obj* FindInheritedRotate() const { return FindInheritedEntry("Rotate"); }

  // The inherited /Resources; throws "Page resources not found.".
  SDF::Obj* GetResourceDict() const;
  // The media box, or 0 0 612 792 (soft check) when the page has none.
  Rect GetMediaBox() const;
  Rect GetCropBox() const;
  // The box of a kind; an unknown kind gives the crop box.
  Rect GetBox(Int32 kind) const;
  Int32 GetRotation() const;
  // Puts /Rotate on the page itself: 0, 90, 180, or 270 for any other value.
  void SetRotation(Int32 rotation);
  // Put a new direct array of the four numbers, in the given order.
  void SetMediaBox(double x1, double y1, double x2, double y2);
  void SetCropBox(double x1, double y1, double x2, double y2);

  // Size of the normalised box as displayed: width and height exchange at
  // 90 and 270 degrees.
  double GetPageWidth(Int32 kind = e_crop) const;
  double GetPageHeight(Int32 kind = e_crop) const;
  // Maps the normalised box of `kind` onto (0, 0)-(w, h) of an upright view
  // turned by the page rotation plus `view_rotation`; with `flip` the view's
  // y axis points down from its top edge.
  Common::Matrix2D GetDefaultMatrix(bool flip = false, Int32 kind = e_crop, Int32 view_rotation = 0) const;
  // The same for a given box (normalised here) and a quarter turn 0..3 of
  // the view; other turns give the identity.
  static Common::Matrix2D DefaultMatrixForBox(Common::Rect box, Int32 quarter_turns, bool flip) noexcept;
  // Maps a point of the upright, flipped crop-box view back into page space
  // and gives in width and height the page-space image of the view's far
  // corner.
  void ViewToPageSpace(double& x, double& y, double& width, double& height) const;

  // /Contents and /Annots of the page dictionary itself, or null.
  SDF::Obj* GetContents() const;
  SDF::Obj* GetAnnots() const;
  UInt32 GetNumAnnots() const;
  SDF::Obj* GetAnnot(UInt32 index) const;
  // Takes the annotation out of /Annots, together with its popup when no
  // other annotation of the page shares that popup.
  void AnnotRemove(SDF::Obj* annot);

  // Copies Resources, MediaBox, CropBox and Rotate found by inheritance onto
  // the page when it has no value of its own.
  void CopyInheritedAttributes();
  // Gives the page a resource dictionary of its own whose category
  // dictionaries (ColorSpace, Pattern, Shading, XObject, Font) are direct.
  void MakeResourcesPrivate();

  // The 1-based page number through the document's page-index cache; 0 for
  // a null page or one that is not in the page tree.
  Int32 GetIndex() const;

  bool operator==(const Page& other) const noexcept { return mp_leaf_node == other.mp_leaf_node; }
  bool operator!=(const Page& other) const noexcept { return mp_leaf_node != other.mp_leaf_node; }

  // The page dictionary (null for an empty handle).
  SDF::Obj* mp_leaf_node = nullptr;
};

// The catalog's /Pages; throws the required-key error without it.
SDF::Obj* GetPagesRoot(SDF::SDFDoc& doc);
// The integer part of /Pages /Count (1 when absent; negative counts give 0).
Int32 GetPageCount(SDF::SDFDoc& doc);
// The page count of the document of a page-tree root, or of the root itself
// when it belongs to no document.
Int32 GetPageCountOfRoot(SDF::Obj* root);
// The rotation of the page named by an annotation's /P (0 without one).
Int32 GetAnnotPageRotation(SDF::Obj* annot);
// The rotation code of a /Rotate value in degrees (0 unless a multiple of 90).
Int32 RotationFromDegrees(double degrees) noexcept;
// A new blank indirect page dictionary (/Type /Page, /MediaBox, /Resources
// with the standard /ProcSet), not linked into the tree.
SDF::Obj* PageCreate(SDF::SDFDoc& doc, const Common::Rect& media_box);

// Puts the annotation into the page's /Annots at `pos` (the end when past
// it). A missing /Annots, or one that is no array, is replaced by a new
// indirect array; /P links the annotation back when the page dictionary is
// an indirect object. With `adjust_rotation` the annotation turns with a
// rotated page. An invalid page or annotation is ignored.
void InsertPageAnnot(const Page& page, UInt32 pos, Annot& annot, bool adjust_rotation);
// InsertPageAnnot after the last annotation, turning it with the page.
void AppendPageAnnot(const Page& page, Annot& annot);

// Public entry points of the page handle.
SDF::Obj* IMPL_ZEL_PageGetResourceDict(const Page& page);
Rect IMPL_ZEL_PageGetMediaBox(const Page& page);

// Deepest page-tree level (and /Parent chain) the document layer follows.
inline constexpr UInt32 kMaxPageTreeDepth = 64;

}  // namespace PDF
}  // namespace zel
