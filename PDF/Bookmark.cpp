/*
 * Reads and edits outline items directly in their dictionaries; the handle holds just a pointer,
 * so copies of a bookmark see the same item. Walking down or along first asks the document's
 * shared state whether that link was found broken, and ends there if so. Linking runs in a fixed
 * order: CheckLink, then the rewiring of parent and siblings, then UpdateOutlineCount with the
 * number of lines that LinkDelta says the new item brings.
 */
#include "PDF/Bookmark.h"

#include "Common/Exception.h"
#include "PDF/PageIndexCache.h"
#include "SDF/NumberConvert.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

// Deepest outline level the count update climbs.
constexpr int kMaxOutlineDepth = 64;

// Turns a null handle into an exception that carries the caller's name, before the pointer is
// used.
void RequireItem(const SDF::Obj* mp_obj, const char* function) {
  if (!mp_obj) throw Common::Exception("mp_obj", __LINE__, __FILE__, function, "Invalid Bookmark");
}

// True when the last outline loop check found the link of `item` broken.
bool IsBrokenLink(SDF::Obj* item, bool first_child) {
  SDF::SDFDoc* doc = item->GetDoc();
  if (!doc) return false;
  DocState& state = GetDocState(*doc);
  // The sets belong to the document's state and are shared by its bookmarks, so the lookup holds
  // the outline mutex.
  std::lock_guard<std::mutex> lock(state.outline_mutex);
  const auto& set = first_child ? state.broken_first : state.broken_next;
  return set.count(ObjIdentity(item)) != 0;
}

// The sign carries the state: above zero the item is open, below zero it is closed, and a missing
// entry reads as 0.
Int32 OpenCountOf(SDF::Obj* item) {
  SDF::Obj* count = item->FindObj("Count");
  return count ? SDF::SaturateToInt32(count->GetNumber()) : 0;
}

// The checks shared by the linking operations; nothing changes before
// they pass.
void CheckLink(SDF::Obj* mp_obj, SDF::Obj* new_node, const char* function) {
  if (!(new_node && mp_obj && mp_obj->IsIndirect()))
    throw Common::Exception("new_node && mp_obj && mp_obj->IsIndirect()", __LINE__, __FILE__, function,
                            "Invalid Bookmark");
  // A /Parent entry marks an item as linked. Linking it a second time would leave its old siblings
  // pointing at an item that has moved.
  if (new_node->Find("Parent") != new_node->DictEnd())
    throw Common::Exception("itr == new_node->DictEnd()", __LINE__, __FILE__, function,
                            "Bookmark is linked to the bookmark tree");
}

// Lines the new item adds to an open parent: itself plus its visible descendants. A count of 3
// gives 4, no count gives 1, and a closed item with -5 also gives 1, since its descendants stay
// hidden. The largest Int32 is returned as it is, because adding 1 would overflow.
Int32 LinkDelta(SDF::Obj* new_node) {
  const Int32 n = OpenCountOf(new_node);
  if (n < 0) return 1;
  return n == 0x7FFFFFFF ? n : n + 1;
}

}  // namespace

// Climbs by /Parent with the same delta. With delta 3, an open item at 2 becomes 5 and the climb
// goes on; a closed item at -2 becomes -5 and the climb stops. An item without /Count also ends
// it, so a caller that gives an item its first child must put a /Count there beforehand. The depth
// limit ends the climb on a looping parent chain.
void UpdateOutlineCount(SDF::Obj* item, Int32 delta) {
  for (int depth = 0; item && delta != 0 && depth < kMaxOutlineDepth; ++depth) {
    SDF::DictIterator pos = item->Find("Count");
    if (pos == item->DictEnd()) return;
    // Held in 64 bits so that adding the delta to a count near the Int32 limits can't overflow.
    const Int64 c = SDF::SaturateToInt32(pos->second->GetNumber());
    const Int64 updated = c >= 0 ? c + delta : c - delta;
    // A count that falls to zero is removed rather than stored as 0.
    if (updated != 0)
      pos->second->SetNumber(static_cast<double>(updated));
    else
      item->Erase(pos);
    // A closed item hides the change from its ancestors.
    if (c < 0) return;
    item = item->FindObj("Parent");
  }
}

Bookmark Bookmark::Create(SDF::SDFDoc& doc, const UString& title) {
  SDF::Obj* item = doc.CreateIndirectDict();
  item->PutNew<SDF::Str>("Title", title);
  return Bookmark(item);
}

bool Bookmark::IsValid() const { return mp_obj && !mp_obj->IsFree() && mp_obj->IsDict(); }

bool Bookmark::HasChildren() const {
  RequireItem(mp_obj, "IMPL_ZEL_BookmarkHasChildren");
  // A broken link reads as no children, which agrees with GetFirstChild returning an empty
  // bookmark.
  if (IsBrokenLink(mp_obj, true)) return false;
  return mp_obj->FindObj("First") != nullptr;
}

Bookmark Bookmark::GetFirstChild() const {
  RequireItem(mp_obj, "IMPL_ZEL_BookmarkGetFirstChild");
  if (IsBrokenLink(mp_obj, true)) return Bookmark();
  return Bookmark(mp_obj->FindObj("First"));
}

Bookmark Bookmark::GetNext() const {
  RequireItem(mp_obj, "IMPL_ZEL_BookmarkGetNext");
  if (IsBrokenLink(mp_obj, false)) return Bookmark();
  return Bookmark(mp_obj->FindObj("Next"));
}

Int32 Bookmark::GetOpenCount() const {
  RequireItem(mp_obj, "IMPL_ZEL_BookmarkGetOpenCount");
  return OpenCountOf(mp_obj);
}

bool Bookmark::IsOpen() const {
  RequireItem(mp_obj, "IMPL_ZEL_BookmarkIsOpen");
  SDF::Obj* count = mp_obj->FindObj("Count");
  // Unlike GetOpenCount, this also wants /Count to be a number; zero, negative and missing counts
  // are all not open.
  return count && count->IsNumber() && count->GetNumber() > 0;
}

UString Bookmark::GetTitle() const {
  UString title;
  // An empty or freed item gives an empty title here instead of an exception.
  if (!IsValid()) return title;
  if (SDF::Obj* t = mp_obj->FindObj("Title"); t && t->IsString()) t->GetAsPDFText(title);
  return title;
}

Action Bookmark::GetAction() const {
  RequireItem(mp_obj, "IMPL_ZEL_BookmarkGetAction");
  // /Dest wins over /A when both are present.
  if (SDF::Obj* dest = mp_obj->FindObj("Dest")) return Action(dest);
  return Action(mp_obj->FindObj("A"));
}

void Bookmark::SetAction(const Action& action) {
  RequireItem(mp_obj, "IMPL_ZEL_BookmarkSetAction");
  SDF::Obj* obj = action.mp_obj;
  if (!obj) return;
  if (obj->IsDict()) {
    // The other target entry is erased, since GetAction looks at /Dest first and a leftover one
    // would hide the new /A. An indirect object is put in as it is, a direct one as a clone, so
    // the item doesn't share the action's own object. An action with no object leaves the item
    // unchanged.
    mp_obj->Erase("Dest");
    mp_obj->Put("A", obj->IsIndirect() ? obj : obj->Clone());
  } else {
    mp_obj->Erase("A");
    mp_obj->Put("Dest", obj->IsIndirect() ? obj : obj->Clone());
  }
}

Int32 Bookmark::GetFlags() const {
  RequireItem(mp_obj, "IMPL_ZEL_BookmarkGetFlags");
  SDF::Obj* flags = mp_obj->FindObj("F");
  return flags ? SDF::SaturateToInt32(flags->GetNumber()) : 0;
}

void Bookmark::SetFlags(Int32 flags) {
  RequireItem(mp_obj, "IMPL_ZEL_BookmarkSetFlags");
  mp_obj->PutNew<SDF::Number>("F", flags);
}

void Bookmark::GetColor(double& r, double& g, double& b) const {
  RequireItem(mp_obj, "IMPL_ZEL_BookmarkGetColor");
  r = g = b = 0;
  SDF::Obj* c = mp_obj->FindObj("C");
  if (!c) return;
  r = c->GetAt(0)->GetNumber();
  g = c->GetAt(1)->GetNumber();
  b = c->GetAt(2)->GetNumber();
}

void Bookmark::SetColor(double r, double g, double b) {
  RequireItem(mp_obj, "IMPL_ZEL_BookmarkSetColor");
  auto c = SDF::MakeObj<SDF::Array>(3);
  c->PushBackNew<SDF::Number>(r);
  c->PushBackNew<SDF::Number>(g);
  c->PushBackNew<SDF::Number>(b);
  mp_obj->Put("C", std::move(c));
}

void Bookmark::AddChild(const Bookmark& item) {
  SDF::Obj* n = item.mp_obj;
  CheckLink(mp_obj, n, "IMPL_ZEL_BookmarkAddChild");
  n->Put("Parent", mp_obj);
  SDF::Obj* last = mp_obj->FindObj("Last");
  if (!last) {
    mp_obj->Put("First", n);
    mp_obj->Put("Last", n);
    // A first child starts the count at 0, so the update below finds an entry and raises it: a
    // plain leaf makes it 1, which leaves this item open.
    mp_obj->PutNew<SDF::Number>("Count", 0);
  } else {
    last->Put("Next", n);
    n->Put("Prev", last);
    mp_obj->Put("Last", n);
  }
  UpdateOutlineCount(mp_obj, LinkDelta(n));
}

void Bookmark::AddNext(const Bookmark& item) {
  SDF::Obj* n = item.mp_obj;
  CheckLink(mp_obj, n, "IMPL_ZEL_BookmarkAddNext");
  // Fetched before the first write, so an item without a parent fails with both items unchanged.
  SDF::Obj* parent = mp_obj->Get("Parent")->second;
  n->Put("Parent", parent);
  // The old neighbour must be read before /Next is overwritten, or the rest of the sibling chain
  // would be lost.
  SDF::Obj* next = mp_obj->FindObj("Next");
  mp_obj->Put("Next", n);
  n->Put("Prev", mp_obj);
  if (!next) {
    parent->Put("Last", n);
  } else {
    n->Put("Next", next);
    next->Put("Prev", n);
  }
  UpdateOutlineCount(parent, LinkDelta(n));
}

void Bookmark::AddPrev(const Bookmark& item) {
  SDF::Obj* n = item.mp_obj;
  CheckLink(mp_obj, n, "IMPL_ZEL_BookmarkAddPrev");
  SDF::Obj* parent = mp_obj->Get("Parent")->second;
  n->Put("Parent", parent);
  // Mirror of AddNext: the old /Prev is saved first, and without one the new item becomes the
  // parent's /First.
  SDF::Obj* prev = mp_obj->FindObj("Prev");
  mp_obj->Put("Prev", n);
  n->Put("Next", mp_obj);
  if (!prev) {
    parent->Put("First", n);
  } else {
    n->Put("Prev", prev);
    prev->Put("Next", n);
  }
  UpdateOutlineCount(parent, LinkDelta(n));
}

Bookmark Bookmark::AddChild(const UString& title) {
  // Checked before Create, so a bad handle neither reaches GetDoc nor leaves an unlinked item in
  // the document.
  if (!(mp_obj && mp_obj->IsIndirect()))
    throw Common::Exception("mp_obj && mp_obj->IsIndirect()", __LINE__, __FILE__, "IMPL_ZEL_BookmarkAddChild",
                            "Invalid Bookmark");
  Bookmark item = Create(*mp_obj->GetDoc(), title);
  AddChild(item);
  return item;
}

Bookmark Bookmark::AddNext(const UString& title) {
  if (!(mp_obj && mp_obj->IsIndirect()))
    throw Common::Exception("mp_obj && mp_obj->IsIndirect()", __LINE__, __FILE__, "IMPL_ZEL_BookmarkAddNext",
                            "Invalid Bookmark");
  Bookmark item = Create(*mp_obj->GetDoc(), title);
  AddNext(item);
  return item;
}

}  // namespace PDF
}  // namespace zel
