#include "PDF/LinearSavePages.h"

#include <set>

#include "Common/Exception.h"
#include "PDF/Page.h"
#include "PDF/PageIteratorImpl.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

// The attributes a page inherits through its Parent nodes.
constexpr const char* kInheritedKeys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

// One place of the tree the walk met: the page there and the /Kids array
// and index holding it (no array for a root that is itself the page).
struct Place {
  SDF::Obj* page;
  SDF::Obj* kids;
  Int32 index;
};

// The places in page order, and the tree's nodes above them.
std::vector<Place> WalkPlaces(SDF::SDFDoc& doc, std::vector<SDF::Obj*>& nodes) {
  std::vector<Place> places;
  std::set<const SDF::Obj*> known;
  PageIterator it = CreateRepairPageBeginIterator(doc);
  auto& walker = static_cast<PageIteratorImpl&>(it.GetImpl());
  while (it.GetPageNumber() > 0) {
    const auto& path = walker.GetPath();
    SDF::Obj* kids = nullptr;
    Int32 index = 0;
    if (!path.empty()) {
      kids = path.back().node->FindObj("Kids");
      kids = kids ? kids->Resolve() : nullptr;
      index = path.back().index;
    }
    for (const auto& entry : path)
      if (SDF::Obj* node = entry.node->Resolve(); node && known.insert(node).second) nodes.push_back(node);
    places.push_back({it->GetSDFObj(), kids, index});
    try {
      ++it;
    } catch (const Common::Exception&) {
      // A tree that cannot be walked further keeps the pages met so far.
      break;
    }
  }
  return places;
}

// The page of `place` as an object of its own: a direct page, or a page
// already met at another place, is copied into a new object put there.
SDF::Obj* OwnPage(SDF::SDFDoc& doc, const Place& place, std::set<const SDF::Obj*>& met) {
  SDF::Obj* page = place.page;
  if (page->IsIndirect() && met.insert(page->Resolve()).second) return page;
  if (!place.kids || !place.kids->IsArray()) return nullptr;
  SDF::Obj* own = doc.AddObj(page->Resolve()->Clone());
  place.kids->Replace(static_cast<UInt32>(place.index), own);
  met.insert(own->Resolve());
  return own;
}

}  // namespace

std::vector<SDF::Obj*> PrepareLinearSavePages(SDF::SDFDoc& doc) {
  std::vector<SDF::Obj*> pages, nodes;
  std::set<const SDF::Obj*> met;
  for (const Place& place : WalkPlaces(doc, nodes))
    if (SDF::Obj* page = OwnPage(doc, place, met)) pages.push_back(page);

  for (SDF::Obj* page : pages) {
    SDF::Obj* dict = page->Resolve();
    if (!dict || !dict->IsDict()) continue;
    Page(page).CopyInheritedAttributes();
    if (!dict->FindObj("MediaBox")) {
      SDF::Obj* box = SDF::PutArray(dict, "MediaBox");
      for (int v : {0, 0, 612, 792}) SDF::PushBackNumber(box, v);
    }
    if (!dict->FindObj("Resources")) dict->Put("Resources", doc.CreateIndirectDict());
  }
  // Every page holds its own values now: values left on the nodes only
  // mislead (checkers of linearized files report them), so they go even
  // when no page needed one.
  for (SDF::Obj* node : nodes)
    for (const char* key : kInheritedKeys) node->Erase(key);
  return pages;
}

}  // namespace PDF
}  // namespace zel
