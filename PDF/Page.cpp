/*
 * Reads and edits one page dictionary through a handle that holds nothing but a pointer. Attribute
 * lookups climb the /Parent chain in FindInheritedEntries; the boxes and the rotation rest on
 * them, and the displayed size and the default matrix rest on the boxes and the rotation. Edits go
 * to the page dictionary itself, so they override an inherited value for this page and leave its
 * ancestors as they were. The annotation functions change /Annots and the links between page,
 * annotation and popup together.
 */
#include "PDF/Page.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/PageIndexCache.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/NumberConvert.h"
#include "SDF/PredefinedNames.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

bool IsUsableDict(const SDF::Obj* obj) { return obj && !obj->IsFree() && obj->IsDict(); }

// A /MediaBox or /CropBox value that can be read as a rectangle.
bool IsBoxArray(SDF::Obj* obj) { return obj && obj->IsArray() && obj->Size() >= 4; }

bool IsZeroSized(const Common::Rect& r) { return r.Width() == 0 || r.Height() == 0; }

// The media box made usable: as read when it has an area, else normalised
// and given a minimal extent in the empty direction.
Rect Widened(const Rect& media) {
  if (!IsZeroSized(media)) return media;
  Rect w = media;
  w.Normalize();
  // A media box of 0 0 0 792 comes out as 0 0 0.0001 792, so later steps do not meet a zero width.
  if (w.Width() == 0) w.x2 += 0.0001;
  if (w.Height() == 0) w.y2 += 0.0001;
  return w;
}

// Keeps the values of `values` and the link of `link_from`.
Rect WithLink(const Common::Rect& values, SDF::Obj* link) {
  Rect r(link);
  r.Set(values.x1, values.y1, values.x2, values.y2);
  return r;
}

}  // namespace

bool Page::IsValid() const { return IsUsableDict(mp_leaf_node); }

SDF::Obj* Page::FindInheritedEntry(const char* key) const {
  SDF::Obj* value = nullptr;
  FindInheritedEntries(&key, 1, &value);
  return value;
}

void Page::FindInheritedEntries(const char* const* keys, UInt32 n, SDF::Obj** values) const {
  constexpr UInt32 kMaxKeys = 8;
  // Keys past the eighth are ignored and their slots in values are not written, because the name
  // table below has room for eight.
  n = std::min(n, kMaxKeys);
  // The slots are cleared before the page is tested, so a caller reads null and not garbage for an
  // invalid page too.
  for (UInt32 k = 0; k < n; ++k) values[k] = nullptr;
  if (!IsValid() || n == 0) return;
  std::optional<SDF::Name> names[kMaxKeys];
  for (UInt32 k = 0; k < n; ++k) names[k].emplace(keys[k]);
  static const SDF::Name parent_key(SDF::kNameParent);
  // The nodes passed, in place: a path is never deeper than the bound.
  const SDF::Obj* visited[kMaxPageTreeDepth];
  UInt32 depth = 0;
  // Counts the keys still without a value; at 0 the climb ends early.
  UInt32 open = n;
  SDF::Obj* node = mp_leaf_node;
  while (node) {
    for (UInt32 k = 0; k < n; ++k) {
      // A value found lower down stays: the nearest holder of a key wins over its ancestors.
      if (values[k]) continue;
      if ((values[k] = node->FindObj(*names[k])) != nullptr && --open == 0) return;
    }
    SDF::Obj* parent = node->FindObj(parent_key);
    if (!parent || !IsUsableDict(parent)) return;
    // A node met again means a /Parent loop; stop without a value.
    const SDF::Obj* id = parent->Resolve();
    for (UInt32 i = 0; i < depth; ++i)
      if (visited[i] == id) return;
    // The list holds just the nodes below the current one, so a node that is its own parent needs
    // this separate test.
    if (id == node->Resolve()) return;
    // The page and up to 64 ancestors are searched; a further parent is reported and not entered.
    // Values found on the way up stay in their slots.
    if (depth >= kMaxPageTreeDepth) {
      Common::OnSoftAssertion("depth < kMaxPageTreeDepth", __LINE__, __FILE__, "FindInheritedEntry",
                              "Page tree too deep");
      return;
    }
    visited[depth++] = node->Resolve();
    node = parent;
  }
}

SDF::Obj* Page::GetResourceDict() const { return IMPL_ZEL_PageGetResourceDict(*this); }

SDF::Obj* IMPL_ZEL_PageGetResourceDict(const Page& page) {
  SDF::Obj* o = page.FindInheritedResources();
  // A page without resources throws here, whereas a page without a media box gets a default and a
  // soft report.
  ZEL_VERIFY(o != 0, "Page resources not found.");
  return o;
}

Rect Page::GetMediaBox() const { return IMPL_ZEL_PageGetMediaBox(*this); }

Rect IMPL_ZEL_PageGetMediaBox(const Page& page) {
  if (page.IsValid()) {
    SDF::Obj* box = page.FindInheritedMediaBox();
    if (IsBoxArray(box)) return Rect(box);
  }
  Common::OnSoftAssertion("false", __LINE__, __FILE__, "IMPL_ZEL_PageGetMediaBox", "MediaBox missing.");
  return Rect(0, 0, 612, 792);
}

Rect Page::GetCropBox() const { return GetBox(e_crop); }

Rect Page::GetBox(Int32 kind) const {
  // The media box is read first because the other boxes are clipped against it or against the crop
  // box made from it. A media box of 0 0 600 800 with a crop box of -10 -10 500 900 gives a crop
  // box of 0 0 500 800.
  const Rect media = GetMediaBox();
  if (kind == e_media) return IsZeroSized(media) ? Widened(media) : media;

  Rect crop = media;
  SDF::Obj* crop_obj = FindInheritedCropBox();
  if (IsBoxArray(crop_obj)) {
    const Rect raw(crop_obj);
    Common::Rect overlap;
    if (overlap.Intersect(raw, media)) {
      crop = WithLink(overlap, crop_obj);
    } else {
      // A crop box apart from the media box is kept as written unless it
      // has no area.
      if (IsZeroSized(raw)) return Widened(media);
      crop = raw;
    }
  }

  const char* key = nullptr;
  switch (kind) {
    case e_crop:
      return crop;
    case e_bleed:
      key = "BleedBox";
      break;
    case e_trim:
      key = "TrimBox";
      break;
    case e_art:
      key = "ArtBox";
      break;
    case e_user_crop: {
      // The user crop is clipped to the crop box, not to the media box; where the two do not meet,
      // the crop box stands.
      SDF::Obj* user = FindInheritedEntry("ZEL_UserCrop");
      if (!user) return crop;
      const Rect u(user);
      Common::Rect overlap;
      if (overlap.Intersect(u, crop)) return WithLink(overlap, user);
      return crop;
    }
    default:
      return crop;
  }
  SDF::Obj* box = FindInheritedEntry(key);
  // An absent bleed, trim or art box takes the value of the crop box.
  if (!box) return crop;
  const Rect b(box);
  Common::Rect overlap;
  // These three kinds are clipped to the media box, so a bleed box may reach beyond the crop box.
  overlap.Intersect(b, media);
  return WithLink(overlap, box);
}

Int32 RotationFromDegrees(double degrees) noexcept {
  Int32 r = SDF::SaturateToInt32(degrees) % 360;
  // The remainder keeps the sign of the dividend: -90 stays -90 and becomes 270 here, while 450
  // has already become 90. A value such as 45 matches no case and counts as no rotation.
  if (r < 0) r += 360;
  switch (r) {
    case 90:
      return Page::e_90;
    case 180:
      return Page::e_180;
    case 270:
      return Page::e_270;
    default:
      return Page::e_0;
  }
}

Int32 Page::GetRotation() const {
  SDF::Obj* rotate = FindInheritedRotate();
  if (!rotate || !rotate->IsNumber()) return e_0;
  return RotationFromDegrees(rotate->GetNumber());
}

void Page::SetRotation(Int32 rotation) {
  double degrees = 270;
  if (rotation == e_0) degrees = 0;
  if (rotation == e_90) degrees = 90;
  if (rotation == e_180) degrees = 180;
  // The setters use the pointer without a test, so the handle must not be empty.
  mp_leaf_node->PutNew<SDF::Number>("Rotate", degrees);
}

void Page::SetMediaBox(double x1, double y1, double x2, double y2) {
  mp_leaf_node->Put("MediaBox", SDF::CreateRectArray(x1, y1, x2, y2));
}

void Page::SetCropBox(double x1, double y1, double x2, double y2) {
  mp_leaf_node->Put("CropBox", SDF::CreateRectArray(x1, y1, x2, y2));
}

double Page::GetPageWidth(Int32 kind) const {
  Rect box = GetBox(kind);
  // Normalising first gives a box with swapped corners a positive size. A 600 by 800 box on a page
  // with /Rotate 90 then reports a width of 800.
  box.Normalize();
  const Int32 rot = GetRotation();
  return (rot == e_90 || rot == e_270) ? box.Height() : box.Width();
}

double Page::GetPageHeight(Int32 kind) const {
  Rect box = GetBox(kind);
  box.Normalize();
  const Int32 rot = GetRotation();
  return (rot == e_90 || rot == e_270) ? box.Width() : box.Height();
}

Common::Matrix2D Page::GetDefaultMatrix(bool flip, Int32 kind, Int32 view_rotation) const {
  const Int32 p = GetRotation();
  if (p < 0 || p > 3) return Common::Matrix2D();
  // A view rotation outside 1 to 3 adds nothing. A page at 270 degrees (3) in a view turned by 2
  // gives 5 % 4 = 1, a quarter turn.
  const Int32 k = (view_rotation >= 1 && view_rotation <= 3) ? (p + view_rotation) % 4 : p;
  return DefaultMatrixForBox(GetBox(kind), k, flip);
}

Common::Matrix2D Page::DefaultMatrixForBox(Common::Rect box, Int32 k, bool flip) noexcept {
  box.Normalize();
  // Each case turns the box and then shifts it so that its lowest corner lands on the origin. For
  // a box of 0 0 600 800 with one quarter turn and no flip, the page point (0, 0) goes to (0,
  // 600), the top left of an 800 by 600 view.
  const double x1 = box.x1, y1 = box.y1, x2 = box.x2, y2 = box.y2;
  switch (k) {
    case 0:
      return flip ? Common::Matrix2D(1, 0, 0, -1, -x1, y2) : Common::Matrix2D(1, 0, 0, 1, -x1, -y1);
    case 1:
      return flip ? Common::Matrix2D(0, 1, 1, 0, -y1, -x1) : Common::Matrix2D(0, -1, 1, 0, -y1, x2);
    case 2:
      return flip ? Common::Matrix2D(-1, 0, 0, 1, x2, -y1) : Common::Matrix2D(-1, 0, 0, -1, x2, y2);
    case 3:
      return flip ? Common::Matrix2D(0, -1, -1, 0, y2, x2) : Common::Matrix2D(0, 1, -1, 0, y2, -x1);
    default:
      return Common::Matrix2D();
  }
}

void Page::ViewToPageSpace(double& x, double& y, double& width, double& height) const {
  const Common::Matrix2D inverse = GetDefaultMatrix(true, e_crop, 0).Inverse();
  inverse.Mult(x, y);
  width = GetPageWidth();
  height = GetPageHeight();
  // The size is mapped as a point, so the results are coordinates and not lengths. With an
  // unrotated crop box of 0 0 600 800 the far corner (600, 800) comes back as (600, 0).
  inverse.Mult(width, height);
}

SDF::Obj* Page::GetContents() const {
  if (!IsValid()) return nullptr;
  return mp_leaf_node->FindObj("Contents");
}

SDF::Obj* Page::GetAnnots() const {
  if (!IsValid()) return nullptr;
  return mp_leaf_node->FindObj("Annots");
}

UInt32 Page::GetNumAnnots() const {
  SDF::Obj* annots = GetAnnots();
  if (!annots || annots->IsFree() || !annots->IsArray()) return 0;
  return annots->Size();
}

SDF::Obj* Page::GetAnnot(UInt32 index) const {
  SDF::Obj* annots = GetAnnots();
  if (!annots || annots->IsFree() || !annots->IsArray() || index >= annots->Size()) return nullptr;
  return annots->GetAt(index);
}

void Page::AnnotRemove(SDF::Obj* annot) {
  // Removing an annotation may remove its popup, whose own popup is not
  // followed again, so this loop runs at most twice.
  for (int round = 0; round < 2 && annot; ++round) {
    SDF::Obj* annots = GetAnnots();
    if (!annots || annots->IsFree() || !annots->IsArray()) return;
    SDF::Obj* popup = IsUsableDict(annot) ? annot->FindObj("Popup") : nullptr;
    Int64 found = -1;
    const UInt32 n = annots->Size();
    // The scan goes on after the annotation is found, because a later annotation that names the
    // same popup must cancel the popup's removal.
    for (UInt32 i = 0; i < n; ++i) {
      SDF::Obj* item = annots->GetAt(i);
      if (item->IsEqual(annot)) {
        if (IsUsableDict(annot)) {
          annot->Erase("P");
          annot->Erase("Rotate");
        }
        found = i;
      } else if (popup && IsUsableDict(item)) {
        SDF::Obj* other = item->FindObj("Popup");
        if (other && other->IsEqual(popup)) popup = nullptr;
      }
    }
    // Erasing after the scan keeps its index and count valid. Of several equal entries the last
    // one goes.
    if (found >= 0) annots->EraseAt(static_cast<UInt32>(found));
    // A popup that has a /Popup entry of its own is left in place.
    if (!popup || !IsUsableDict(popup) || popup->FindObj("Popup")) return;
    annot = popup;
  }
}

namespace {

// The indirect object whose value `obj` is, or null for an object held
// directly inside another one.
SDF::Obj* IndirectOf(SDF::Obj* obj) {
  if (!obj) return nullptr;
  if (obj->IsIndirect()) return obj;
  SDF::Obj* owner = obj->GetOwnerIndirect();
  // The owner counts only when its own value is this object. A dictionary nested deeper inside an
  // indirect object has an owner as well, but gives null.
  return owner && owner->Resolve() == obj ? owner : nullptr;
}

}  // namespace

void InsertPageAnnot(const Page& page, UInt32 pos, Annot& annot, bool adjust_rotation) {
  if (!page.IsValid() || !annot.IsValid()) return;
  SDF::Obj* dict = page.GetSDFObj();
  SDF::Obj* annots = dict->FindObj("Annots");
  if (!annots || annots->IsFree() || !annots->IsArray()) {
    SDF::SDFDoc* doc = dict->GetDoc();
    if (doc) {
      annots = doc->CreateIndirectArray();
      dict->Put("Annots", annots);
    } else {
      annots = dict->PutNew<SDF::Array>("Annots");
    }
  }
  // A direct annotation held by another container is stored as a copy, so
  // that no two containers own one object. The insertion comes first: an
  // annotation of another document is refused before anything changes.
  SDF::Obj* stored = IndirectOf(annot.GetSDFObj());
  if (stored)
    annots->Insert(pos, stored);
  else
    stored = annots->Insert(pos, annot.GetSDFObj()->Clone());
  Annot placed(stored);
  if (SDF::Obj* page_ref = IndirectOf(dict)) placed.GetSDFObj()->Resolve()->Put("P", page_ref);
  if (adjust_rotation) {
    const Int32 turns = page.GetRotation();
    if (turns != Page::e_0) {
      // Each quarter turn of the page adds 90 degrees: an annotation at 300 on a page turned once
      // gives 390, stored as 30. A negative remainder is lifted by 360.
      const double turned = std::fmod(placed.GetRotationInternal() + 90.0 * turns, 360.0);
      placed.SetRotation(turned < 0 ? turned + 360.0 : turned);
    }
  }
  // The caller's handle moves to the stored object, so later edits through it reach the annotation
  // on the page and not the original of a copy.
  annot = placed;
}

void AppendPageAnnot(const Page& page, Annot& annot) {
  InsertPageAnnot(page, page.GetNumAnnots(), annot, true);
}

void Page::CopyInheritedAttributes() {
  if (!IsValid()) return;
  const char* const keys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};
  SDF::Obj* found[4];
  FindInheritedEntries(keys, 4, found);
  for (UInt32 k = 0; k < 4; ++k) {
    // The walk also reports values the page holds itself; those are left alone, and just the
    // inherited ones are cloned onto the page.
    if (!found[k] || mp_leaf_node->FindObj(keys[k])) continue;
    mp_leaf_node->Put(keys[k], found[k]->Clone());
  }
}

void Page::MakeResourcesPrivate() {
  SDF::Obj* res = IMPL_ZEL_PageGetResourceDict(*this);
  SDF::Obj* own = mp_leaf_node->FindObj("Resources");
  // Only a direct dictionary held by this page is already private. An inherited or indirect one
  // may serve other pages, so it is cloned before anything in it is replaced.
  const bool is_own_direct = own && own == res && !res->IsIndirect();
  if (!is_own_direct) {
    SDF::SDFDoc* doc = mp_leaf_node->GetDoc();
    ZEL_VERIFY(doc != nullptr, "The page does not belong to a document");
    SDF::Obj* copy = doc->AddObj(res->Resolve()->Clone());
    mp_leaf_node->Put("Resources", copy);
    res = copy;
  }
  for (const char* category : {"ColorSpace", "Pattern", "Shading", "XObject", "Font"}) {
    SDF::DictIterator pos = res->Find(category);
    if (pos == res->DictEnd() || !pos->second->IsIndirect()) continue;
    // A category held by reference may be shared even when the resource dictionary is not, so its
    // value is cloned into place. Categories that are already direct are skipped.
    res->Replace(pos, pos->second->Resolve()->Clone());
  }
}

Int32 Page::GetIndex() const {
  if (!mp_leaf_node) return 0;
  SDF::SDFDoc* doc = mp_leaf_node->GetDoc();
  if (!doc) return 0;
  SDF::Obj* page = mp_leaf_node;
  Int32 number = 0;
  return FindPageInCache(*doc, page, number) ? number : 0;
}

SDF::Obj* GetPagesRoot(SDF::SDFDoc& doc) { return doc.GetRoot()->Get("Pages")->second; }

Int32 GetPageCount(SDF::SDFDoc& doc) { return GetPageCountOfRoot(GetPagesRoot(doc)); }

Int32 GetPageCountOfRoot(SDF::Obj* root) {
  if (!root) return 0;
  if (SDF::SDFDoc* doc = root->GetDoc()) {
    // The count of the catalog's tree, which bounds every walk of it.
    SDF::Obj* catalog_root = doc->GetRoot()->FindObj("Pages");
    if (catalog_root) root = catalog_root;
  }
  SDF::Obj* count = root->FindObj("Count");
  // Without a /Count the root is taken for a single page.
  if (!count) return 1;
  const Int32 n = SDF::SaturateToInt32(count->GetNumber());
  return n < 0 ? 0 : n;
}

Int32 GetAnnotPageRotation(SDF::Obj* annot) {
  if (!IsUsableDict(annot)) return 0;
  SDF::Obj* page = annot->FindObj("P");
  if (!IsUsableDict(page)) return 0;
  // Goes through the page handle, so a rotation the page inherits counts too.
  return Page(page).GetRotation();
}

SDF::Obj* PageCreate(SDF::SDFDoc& doc, const Common::Rect& media_box) {
  SDF::Obj* page = doc.CreateIndirectDict();
  page->PutNew<SDF::Name>("Type", "Page");
  page->Put("MediaBox", SDF::CreateRectArray(media_box.x1, media_box.y1, media_box.x2, media_box.y2));
  auto resources = SDF::MakeObj<SDF::Dict>();
  auto procset = SDF::MakeObj<SDF::Array>(5);
  for (const char* name : {"PDF", "Text", "ImageB", "ImageC", "ImageI"}) procset->PushBackNew<SDF::Name>(name);
  resources->Put("ProcSet", std::move(procset));
  page->Put("Resources", std::move(resources));
  return page;
}

}  // namespace PDF
}  // namespace zel
