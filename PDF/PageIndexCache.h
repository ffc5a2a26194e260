// The page-index cache of a document: page number to page dictionary and
// back, filled lazily by one page iterator that stays where it stopped, so
// the tree is walked at most once between two changes of the document. It
// also keeps the outline loop records that the outline check fills.
#pragma once

#include <array>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/GlyphBboxCache.h"
#include "PDF/PageIterator.h"
#include "SDF/DocExtension.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class PageIndexCache {
 public:
  // By number (page null on entry): the page of number `number`. By page:
  // its number. False when the walk of the tree does not meet it.
  bool Find(SDF::SDFDoc& doc, SDF::Obj*& page, Int32& number);

 private:
  void Restart(SDF::SDFDoc& doc, SDF::Obj* root);
  void Record(SDF::Obj* page, Int32 number);

  std::mutex m_mutex;
  bool m_started = false;
  // The document's change counter when the cache last answered; any later
  // change restarts the cache.
  UInt64 m_change_count = 0;
  std::unordered_map<const SDF::Obj*, Int32> m_numbers;
  std::vector<SDF::Obj*> m_pages;
  std::optional<PageIterator> m_walker;
};

// The checked path of the last page insertion, from the node the page
// joined up to the root, with each node's Count; none of its nodes holds an
// inheritable attribute. It stands for the tree while the document's change
// and release counts are those it was kept at, so a run of insertions at
// one place walks and checks the path once rather than on every call.
struct InsertPathMemo {
  bool valid = false;
  bool ends_at_last = false;  // nodes[0] is the last page's parent
  UInt64 change_count = 0;
  UInt64 release_count = 0;
  std::vector<SDF::Obj*> nodes;
  std::vector<SDF::Obj*> counts;
};

// The document layer's per-document state.
struct DocState : public SDF::DocExtension {
  PageIndexCache page_index;
  InsertPathMemo insert_path;
  // Outline items whose first-child link, respectively next link, must not
  // be followed, as found by the last outline loop check.
  std::mutex outline_mutex;
  std::set<const SDF::Obj*> broken_first;
  std::set<const SDF::Obj*> broken_next;
  // Lets the outline loop check erase a damaged /Outlines from the catalog.
  bool drop_damaged_outlines = false;
  // The document's instance identity, made on first request.
  std::mutex uuid_mutex;
  bool has_uuid = false;
  std::array<Byte, 16> uuid{};
  // The document's script engine, made by the script layer on first use.
  std::mutex scripts_mutex;
  std::unique_ptr<SDF::DocExtension> scripts;
  // The glyph boxes the annotation appearance code measures, kept for the
  // document's life (fonts are keyed by their objects).
  GlyphBboxCache appearance_glyphs;
};

DocState& GetDocState(SDF::SDFDoc& doc);
// The identity of an object as the caches key it: a reference and its
// loaded target are one.
const SDF::Obj* ObjIdentity(const SDF::Obj* obj);
bool FindPageInCache(SDF::SDFDoc& doc, SDF::Obj*& page, Int32& number);

}  // namespace PDF
}  // namespace zel
