// The object order of a linearized file. Every object reachable from the
// trailer gets a user per road it is reached by (a page, a thumbnail, a
// catalog key, a trailer key, the catalog itself); its users decide its
// section: document level (catalog, the keys a viewer needs to open the
// file, the encryption dictionary), the outlines (everything they reach,
// before any other user), the first page, one later page, the shared
// objects (several later pages), or the rest. A walk never enters
// another page nor climbs a page's Parent, and skips stream lengths, which
// the writer puts down directly. The document is then renumbered so that
// each section is one run of numbers. With object streams each run's
// objects that may be packed (no streams, pages, catalog, encryption or
// signature objects) go into object streams numbered in the run, and the
// packed objects take the last numbers. Where consecutive pages share a
// large set of objects, that set is kept together among the shared ones.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/Exception.h"
#include "Common/StringPrintf.h"
#include "SDF/DocHooks.h"
#include "SDF/HintHelpers.h"
#include "SDF/Indirect.h"
#include "SDF/LinearizationInfo.h"
#include "SDF/ObjStreamBuilder.h"
#include "SDF/ObjStreamVisitor.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLinarDoc.h"
#include "SDF/SharedRunGrouping.h"
#include "SDF/SignatureManager.h"
#include "SDF/Stream.h"

namespace zel {
namespace SDF {

namespace {

// How deep a thumbnail's objects are followed when they are copied.
constexpr UInt32 kMaxTreeDepth = 256;

bool HasType(Obj* o, const char* type) {
  if (!o || !o->IsDict()) return false;
  Obj* t = o->FindObj("Type");
  return t && t->IsName() && std::strcmp(t->GetName(), type) == 0;
}

// The walk leaves a stream's Length object out, so that object leaves the
// file; the stream takes its value first. Without it the data would be
// measured by a scan for "endstream", which drops trailing white space.
void MakeLengthDirect(Obj* target) {
  if (!target || !target->IsStream()) return;
  Obj* length = target->FindObj("Length");
  if (!length || !length->IsIndirect()) return;
  try {
    Obj* value = length->Resolve();
    if (value && value->IsNumber()) PutNumber(target, "Length", value->GetNumber());
  } catch (const Common::Exception&) {
    // An unreadable length is measured by the scan, as in any save.
  }
}

// Who reaches an object.
struct Users {
  bool met = false;
  UInt32 count = 0;  // distinct users
  bool open_doc = false;
  bool pinned = false;  // the catalog and the encryption objects: document level always
  bool first_page = false;
  bool outlines = false;  // through the catalog's Outlines
  UInt32 other_pages = 0;
  UInt32 page = 0;  // the later page, when one
  UInt32 thumbs = 0;
  UInt32 others = 0;
  std::string key;  // the catalog key of the last catalog-key user
  std::vector<UInt32> ids;  // the walks that met it, one id per user
};

enum class Section { kNone, kDoc, kFirst, kPage, kShared, kOutline, kOther };

// Gives a page's thumbnail private copies of everything it refers to, so
// that it shares no object with a page or another thumbnail and its hint
// entry covers all of it: a stream referred to becomes a new stream of the
// document (imported with what it refers to), anything else a direct copy.
// A reference back into the copy being made, to a page-tree node or past
// the copy budget stays as it is, so hostile graphs cannot grow the file
// without bound.
class ThumbnailInliner {
 public:
  explicit ThumbnailInliner(SDFDoc& doc) : m_doc(doc) {}
  // `thumb`: a page's Thumb value; the thumbnail image itself is kept.
  void Inline(Obj* thumb) {
    if (!thumb || !thumb->IsIndirect()) return;
    auto* ref = static_cast<Indirect*>(thumb);
    Obj* target = Target(ref);
    if (!target || IsPageTreeNode(target)) return;
    m_budget = kMaxCopies;
    m_path.insert(ref);
    Visit(target, 0);
    m_path.erase(ref);
  }

 private:
  static constexpr UInt32 kMaxCopies = 4096;

  static bool IsPageTreeNode(Obj* o) { return HasType(o, "Page") || HasType(o, "Pages"); }
  static Obj* Target(Indirect* ref) {
    if (ref->IsShared() || ref->IsFree()) return nullptr;
    try {
      return ref->GetRefObj();
    } catch (const Common::Exception&) {
      return nullptr;  // an unreadable object stays referred to
    }
  }

  // The copy that takes the place of `value`, or null to keep it.
  Obj* CopyOf(Obj* value) {
    if (!value->IsIndirect() || m_budget == 0) return nullptr;
    auto* ref = static_cast<Indirect*>(value);
    if (m_path.count(ref)) return nullptr;
    Obj* target = Target(ref);
    if (!target || IsPageTreeNode(target)) return nullptr;
    --m_budget;
    if (!target->IsStream()) return target->Clone();
    // What the stream refers to is copied along, but never the page tree.
    if (!m_tree_known) {
      m_tree_known = true;
      XRefTable& t = m_doc.GetImpl().GetXRef();
      for (UInt64 i = 1; i < t.size(); ++i) {
        Indirect* e = *t.GetEntry(i);
        if (e && e->IsLoaded() && !e->IsFree() && IsPageTreeNode(e->GetLoadedTarget())) m_tree.insert(e);
      }
    }
    std::vector<Obj*> copies = m_doc.ImportObjs({ref}, &m_tree);
    return copies.empty() ? nullptr : copies.front();
  }

  // Walks into a value that was kept or just copied; `original` is the
  // reference it stood for (null for a direct value).
  void Enter(Obj* value, Indirect* original, UInt32 depth) {
    if (!original && value->IsIndirect()) return;  // a reference that stays
    Obj* target = value->IsIndirect() ? Target(static_cast<Indirect*>(value)) : value;
    if (!target || !(target->IsArray() || target->IsDict() || target->IsStream())) return;
    if (original) m_path.insert(original);
    Visit(target, depth + 1);
    if (original) m_path.erase(original);
  }

  void Visit(Obj* o, UInt32 depth) {
    if (depth >= kMaxTreeDepth) return;
    if (o->IsArray()) {
      for (UInt32 i = 0; i < o->Size(); ++i) {
        Obj* item = o->GetAt(i);
        Obj* copy = CopyOf(item);
        Indirect* original = copy ? static_cast<Indirect*>(item) : nullptr;
        if (copy) o->Replace(i, copy);
        Enter(o->GetAt(i), original, depth);
      }
      return;
    }
    if (!o->IsDict() && !o->IsStream()) return;
    const Dict& d = o->IsStream() ? static_cast<Stream*>(o)->GetDict() : *static_cast<Dict*>(o);
    std::vector<std::string> keys;
    for (const auto& [key, value] : d.Entries()) keys.emplace_back(key->GetName());
    for (const std::string& key : keys) {
      Obj* value = o->FindObj(key.c_str());
      if (!value) continue;
      Obj* copy = CopyOf(value);
      Indirect* original = copy ? static_cast<Indirect*>(value) : nullptr;
      if (copy) {
        o->Put(key.c_str(), copy);
        value = o->FindObj(key.c_str());
      }
      Enter(value, original, depth);
    }
  }

  SDFDoc& m_doc;
  std::set<Indirect*> m_path;  // the references whose copies are being walked
  UInt32 m_budget = 0;
  bool m_tree_known = false;
  std::set<const Obj*> m_tree;  // the page-tree nodes, kept as references
};

class Orderer {
 public:
  Orderer(SDFDocImpl& doc, bool use_object_streams) : m_doc(doc), m_use_streams(use_object_streams) {}
  void Run(LinearizationInfo& info);

 private:
  Indirect* Entry(UInt64 n) { return *m_doc.GetXRef().GetEntry(n); }
  void Prepare();
  // The pages in page order, each with the attributes it inherits, from
  // the page layer's walk.
  void CollectPages();
  // Walks everything reachable from `start` as one user; `top_page` lets
  // the walk enter the page it starts at. Appends newly met objects to
  // `seen` in walk order.
  // `visited`, when given, is shared with an earlier walk: what that walk
  // met is not met again.
  template <typename Mark>
  void Walk(Obj* start, bool top_page, Mark mark, std::vector<Indirect*>* seen,
            std::set<Indirect*>* visited = nullptr);

  SDFDocImpl& m_doc;
  bool m_use_streams;
  UInt32 m_walk_id = 0;
  std::vector<Indirect*> m_pages;
  std::unordered_map<Indirect*, Users> m_users;
  std::vector<Indirect*> m_discovered;  // first meeting order over all walks
  std::set<Indirect*> m_page_set;
  // Page dictionaries outside the page tree: kept, but no one's users.
  std::vector<Indirect*> m_orphans;
  std::set<Indirect*> m_orphan_set;
  bool m_counting = true;
  std::vector<std::vector<Indirect*>> m_page_used;
};

void Orderer::Prepare() {
  XRefTable& t = m_doc.GetXRef();
  t.Flush();
  const UInt64 n = t.size();
  for (UInt64 i = 1; i < n; ++i) {
    Indirect** slot = t.GetEntry(i);
    if (!*slot) *slot = m_doc.NewEntry(static_cast<UInt32>(i), 0, 0, Indirect::e_free, true);
    Indirect* e = *slot;
    if (e->IsFree()) continue;
    try {
      MakeLengthDirect(e->GetRefObj());
    } catch (const Common::Exception& ex) {
      const std::string text = std::string("Error loading the object. ") + ex.GetMessage();
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "LinearizeObjects", text.c_str());
      e->SetRefObj(new Null());
      e->SetEntryKind(Indirect::e_in_use);
      e->SetDirty(true);
    }
  }
}

void Orderer::CollectPages() {
  const LinearPagePreparation prepare = GetLinearPagePreparation();
  ZEL_VERIFY(prepare != nullptr, "No page walk is installed for linearized saving");
  for (Obj* page : prepare(*m_doc.GetSDFDoc()))
    if (page && page->IsIndirect()) m_pages.push_back(static_cast<Indirect*>(page));
}

template <typename Mark>
void Orderer::Walk(Obj* start, bool top_page, Mark mark, std::vector<Indirect*>* seen,
                   std::set<Indirect*>* shared_visited) {
  std::set<Indirect*> own_visited;
  std::set<Indirect*>& visited = shared_visited ? *shared_visited : own_visited;
  const UInt32 walk_id = m_walk_id++;
  struct Frame {
    Obj* obj;
    bool top;
    bool in_array;
  };
  std::vector<Frame> stack{{start, top_page, false}};
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    Obj* o = f.obj;
    if (!o) continue;
    if (o->IsIndirect()) {
      auto* ref = static_cast<Indirect*>(o);
      if (ref->IsShared()) continue;
      if (ref->IsFree()) {
        // A dictionary entry naming a free object is as good as absent; an
        // array element keeps its place: it becomes an object holding null.
        if (!f.in_array || ref->GetObjNum() == 0) continue;
        ref->SetRefObj(new Null());
        ref->SetEntryKind(Indirect::e_in_use);
        ref->SetDirty(true);
      }
      Obj* target = nullptr;
      try {
        target = ref->GetRefObj();
      } catch (const Common::Exception&) {
        continue;
      }
      if (!target || (target->IsNull() && !f.in_array)) continue;
      if (HasType(target, "Page") && !f.top) {
        if (!m_page_set.count(ref) && m_orphan_set.insert(ref).second) m_orphans.push_back(ref);
        continue;
      }
      if (!visited.insert(ref).second) continue;
      Users& u = m_users[ref];
      if (!u.met) m_discovered.push_back(ref);
      u.met = true;
      if (m_counting) {
        ++u.count;
        u.ids.push_back(walk_id);
        mark(u, ref);
      }
      if (seen) seen->push_back(ref);
      o = target;
    }
    const bool page_node = HasType(o, "Page");
    const bool array = o->IsArray();
    std::vector<Obj*> next;
    if (o->IsArray()) {
      for (Obj* item : static_cast<Array*>(o)->Items()) next.push_back(item);
    } else if (o->IsDict() || o->IsStream()) {
      const bool stream = o->IsStream();
      const Dict& d = stream ? static_cast<Stream*>(o)->GetDict() : *static_cast<Dict*>(o);
      for (const auto& [key, value] : d.Entries()) {
        const char* k = key->GetName();
        if (page_node && (std::strcmp(k, "Parent") == 0 || std::strcmp(k, "Thumb") == 0)) continue;
        if (stream && std::strcmp(k, "Length") == 0) continue;
        next.push_back(value);
      }
    }
    // Pushed in reverse so that the walk meets them in key and index order.
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back({*it, false, array});
  }
}

void Orderer::Run(LinearizationInfo& info) {
  Prepare();
  XRefTable& t = m_doc.GetXRef();
  Indirect* trailer_ref = *t.GetEntry(0);
  Obj* trailer = trailer_ref ? trailer_ref->GetLoadedTarget() : nullptr;
  ZEL_VERIFY(trailer != nullptr, "The document has no trailer");
  Obj* root_val = trailer->FindObj("Root");
  Obj* root = root_val ? root_val->Resolve() : nullptr;
  if (root_val && root_val->IsIndirect() && root && root->IsDict()) CollectPages();
  if (m_pages.empty()) throw Common::Exception("itr != end", __LINE__, __FILE__, "LinearizeObjects",
                                               "The document contains no pages.", Common::Exception::Code(0));
  // Annotations with an appearance, with the numbers they have now.
  std::vector<std::pair<Indirect*, UInt32>> annots;
  {
    std::set<Indirect*> seen;
    for (Indirect* page : m_pages) {
      Obj* dict = page->GetRefObj();
      Obj* list = dict && dict->IsDict() ? dict->FindObj("Annots") : nullptr;
      if (list) list = list->Resolve();
      if (!list || !list->IsArray()) continue;
      for (Obj* item : static_cast<Array*>(list)->Items()) {
        if (!item->IsIndirect()) continue;
        auto* ref = static_cast<Indirect*>(item);
        if (ref->IsShared() || ref->IsFree() || !seen.insert(ref).second) continue;
        try {
          Obj* a = ref->GetRefObj();
          if (a && a->IsDict() && a->FindObj("AP")) annots.emplace_back(ref, ref->GetObjNum());
        } catch (const Common::Exception&) {
          // An unreadable annotation has no appearance to follow.
        }
      }
    }
  }
  // Thumbnails own what they use before anyone's reach is counted.
  {
    ThumbnailInliner inliner(*m_doc.GetSDFDoc());
    for (Indirect* page : m_pages) {
      Obj* dict = page->GetRefObj();
      if (dict && dict->IsDict()) inliner.Inline(dict->FindObj("Thumb"));
    }
  }
  m_page_set.insert(m_pages.begin(), m_pages.end());
  auto* catalog = static_cast<Indirect*>(root_val);
  SDFDoc* handle = m_doc.GetSDFDoc();

  // The outline dictionary becomes an object of its own when the catalog
  // holds it directly: the outline hint table starts at its number.
  if (Obj* outlines = root->FindObj("Outlines"); outlines && !outlines->IsIndirect() && outlines->IsDict()) {
    Indirect* own = handle->CreateIndirectDict();
    Obj* dict = own->GetRefObj();
    for (const auto& [key, value] : static_cast<Dict*>(outlines)->Entries())
      dict->Put(key->GetName(), value->IsIndirect() ? value : value->Clone());
    root->Put("Outlines", own);
  }

  // The two objects the writer fills.
  Indirect* lin_dict = handle->CreateIndirectDict();
  Indirect* hint = handle->CreateIndirectStream(nullptr, 0);
  t.Flush();

  Obj* mode = root->FindObj("PageMode");
  if (mode) mode = mode->Resolve();
  const bool outlines_first = mode && mode->IsName() && std::strcmp(mode->GetName(), "UseOutlines") == 0;

  // Users: the pages, their thumbnails, the trailer's keys, the catalog's.
  const UInt32 npages = static_cast<UInt32>(m_pages.size());
  m_page_used.resize(npages);
  std::vector<std::vector<Indirect*>> thumb_used(npages);
  // The pages' reach, for the runs of consecutive pages that share a
  // large set of objects.
  SharedRunCollector runs(t.size());
  // A page's thumbnail is walked after the page: what the page itself
  // uses stays the page's.
  for (UInt32 i = 0; i < npages; ++i) {
    std::set<Indirect*> visited;
    Walk(m_pages[i], true,
         [&](Users& u, Indirect*) {
           if (i == 0) {
             u.first_page = true;
           } else {
             ++u.other_pages;
             u.page = i;
           }
         },
         &m_page_used[i], &visited);
    Obj* page = m_pages[i]->GetRefObj();
    if (Obj* thumb = page->IsDict() ? page->FindObj("Thumb") : nullptr)
      Walk(thumb, false, [](Users& u, Indirect*) { ++u.thumbs; }, &thumb_used[i], &visited);
    runs.BeginPage();
    for (Indirect* e : thumb_used[i]) runs.ReachThumb(e->GetObjNum());
    for (Indirect* e : m_page_used[i]) runs.Reach(e->GetObjNum());
    runs.EndPage();
  }
  runs.Finish(t.size());
  // The viewer prime data is read before anything else, so it sits with them.
  static const std::set<std::string> kOpenDocKeys = {"ViewerPreferences", "PageMode", "Threads", "OpenAction",
                                                      "AcroForm", "__zelPrime"};
  std::vector<Indirect*> doc_level{catalog};
  std::set<Indirect*> encrypt_objects;  // never packed into object streams
  std::vector<Indirect*> outline_reach;
  {
    Users& u = m_users[catalog];
    if (!u.met) m_discovered.push_back(catalog);
    u.met = true;
    ++u.count;
    u.open_doc = true;
    u.pinned = true;
  }
  // The keys a viewer opens the file with come first, in this order.
  for (const char* key : {"ViewerPreferences", "PageMode", "Threads", "OpenAction", "AcroForm", "__zelPrime"}) {
    if (Obj* v = root->FindObj(key))
      Walk(v, false, [&](Users& u, Indirect*) { u.open_doc = true; }, &doc_level);
  }
  for (const auto& [key, value] : trailer->IsStream() ? static_cast<Stream*>(trailer)->GetDict().Entries()
                                                      : static_cast<Dict*>(trailer)->Entries()) {
    const char* k = key->GetName();
    if (std::strcmp(k, "Root") == 0 || std::strcmp(k, "Prev") == 0 || std::strcmp(k, "XRefStm") == 0) continue;
    if (std::strcmp(k, "Encrypt") == 0) {
      const std::size_t at = doc_level.size();
      Walk(value, false,
           [&](Users& u, Indirect*) {
             u.open_doc = true;
             u.pinned = true;
           },
           &doc_level);
      encrypt_objects.insert(doc_level.begin() + static_cast<std::ptrdiff_t>(at), doc_level.end());
    }
    else
      Walk(value, false, [&](Users& u, Indirect*) { ++u.others; }, nullptr);
  }
  for (const auto& [key, value] : static_cast<Dict*>(root)->Entries()) {
    const std::string k = key->GetName();
    if (kOpenDocKeys.count(k)) continue;
    Walk(value, false,
         [&](Users& u, Indirect*) {
           if (k == "Outlines") {
             u.outlines = true;
           } else {
             ++u.others;
             u.key = k;
           }
         },
         k == "Outlines" ? &outline_reach : nullptr);
  }

  // Pages outside the tree and what they use are written among the other
  // objects, counted for no one.
  m_counting = false;
  for (std::size_t k = 0; k < m_orphans.size(); ++k)
    Walk(m_orphans[k], true, [](Users&, Indirect*) {}, nullptr);
  m_counting = true;

  // What the outlines reach goes with them, whichever pages or catalog keys
  // use it too: a reader takes the outline run as one piece (with the first
  // page when the outlines show as the document opens).
  auto section_of = [&](const Users& u) {
    if (u.pinned) return Section::kDoc;
    if (u.outlines) return outlines_first ? Section::kFirst : Section::kOutline;
    if (u.open_doc) return Section::kDoc;
    if (u.first_page) return Section::kFirst;
    if (u.other_pages == 1 && u.others == 0 && u.thumbs == 0) return Section::kPage;
    if (u.other_pages > 1) return Section::kShared;
    if (u.thumbs == 1 && u.others == 0) return Section::kOther;
    if (u.thumbs > 1) return Section::kOther;
    return Section::kOther;
  };
  // The outline run starts with the outline dictionary itself.
  Obj* outlines_val = root->FindObj("Outlines");
  Indirect* outlines_ref =
      outlines_val && outlines_val->IsIndirect() && m_users.count(static_cast<Indirect*>(outlines_val))
          ? static_cast<Indirect*>(outlines_val)
          : nullptr;
  std::vector<Indirect*> outline_run;
  if (outlines_ref && m_users[outlines_ref].outlines) {
    const Section sec = section_of(m_users[outlines_ref]);
    if (sec == Section::kOutline || (outlines_first && sec == Section::kFirst)) {
      outline_run.push_back(outlines_ref);
      for (Indirect* e : m_discovered)
        if (e != outlines_ref && m_users[e].outlines && section_of(m_users[e]) == sec)
          outline_run.push_back(e);
    }
  }

  // The sections in number order.
  std::vector<Indirect*> main;
  std::vector<UInt32> page_counts(npages, 0);
  std::vector<std::size_t> page_at(npages, 0);
  std::set<Indirect*> placed;
  auto place = [&](std::vector<Indirect*>& into, Indirect* e) {
    if (placed.insert(e).second) into.push_back(e);
  };
  for (UInt32 i = 1; i < npages; ++i) {
    const std::size_t before = main.size();
    page_at[i] = before;
    place(main, m_pages[i]);
    for (Indirect* e : m_page_used[i]) {
      const Users& u = m_users[e];
      if (section_of(u) == Section::kPage && u.page == i) place(main, e);
    }
    page_counts[i] = static_cast<UInt32>(main.size() - before);
  }
  // The shared objects: those of the best run of pages first, then those
  // of the run still open at the last page, each set kept together (in
  // the order its pages reach them), then the others in page order.
  std::size_t shared_at = main.size();
  std::vector<std::size_t> shared_runs;  // sizes of the kept-together sets
  {
    const SharedRunGroups groups = runs.Group();
    struct Run {
      const std::set<UInt32>* set;
      std::size_t first;
      UInt64 pages;
    };
    for (const Run& r : {Run{&groups.best_set, groups.best_first, groups.best_pages},
                         Run{&groups.open_set, groups.open_first, groups.open_pages}}) {
      const std::size_t before = main.size();
      for (std::size_t i = r.first; r.pages != 0 && i < r.first + r.pages && i < npages; ++i)
        for (Indirect* e : m_page_used[i])
          if (r.set->count(e->GetObjNum()) && section_of(m_users[e]) == Section::kShared) place(main, e);
      if (main.size() > before) shared_runs.push_back(main.size() - before);
    }
  }
  for (UInt32 i = 1; i < npages; ++i)
    for (Indirect* e : m_page_used[i])
      if (section_of(m_users[e]) == Section::kShared) place(main, e);
  std::size_t shared_count = main.size() - shared_at;
  // The rest: outline and named-destination runs first, then all others.
  std::size_t outline_at = main.size();
  if (!outlines_first)
    for (Indirect* e : outline_run) place(main, e);
  std::size_t outline_count = main.size() - outline_at;
  std::size_t names_at = main.size();
  for (Indirect* e : m_discovered)
    if (section_of(m_users[e]) == Section::kOther && m_users[e].count == 1 &&
        (m_users[e].key == "Names" || m_users[e].key == "Dests"))
      place(main, e);
  std::size_t names_count = main.size() - names_at;
  // Each page's thumbnail, in page order: the objects only it reaches.
  std::size_t thumbs_at = main.size();
  std::vector<UInt32> thumb_counts(npages, 0);
  for (UInt32 i = 0; i < npages; ++i) {
    const std::size_t before = main.size();
    for (Indirect* e : thumb_used[i]) {
      const Users& u = m_users[e];
      if (section_of(u) == Section::kOther && u.thumbs == 1 && u.others == 0 && !u.outlines) place(main, e);
    }
    thumb_counts[i] = static_cast<UInt32>(main.size() - before);
  }
  std::size_t thumbs_count = main.size() - thumbs_at;
  // Outline objects outside the run (there is none when the outline
  // dictionary itself belongs to the document level) still stay in the file.
  for (Indirect* e : m_discovered) {
    const Section sec = section_of(m_users[e]);
    if (sec == Section::kOther || sec == Section::kOutline) place(main, e);
  }

  std::vector<Indirect*> doc_section;
  for (Indirect* e : doc_level)
    if (section_of(m_users[e]) == Section::kDoc) place(doc_section, e);
  for (Indirect* e : m_discovered)
    if (section_of(m_users[e]) == Section::kDoc) place(doc_section, e);
  std::vector<Indirect*> first_section;
  place(first_section, m_pages[0]);
  for (Indirect* e : m_page_used[0])
    if (section_of(m_users[e]) == Section::kFirst && !m_users[e].outlines) place(first_section, e);
  std::size_t first_outline_at = first_section.size();
  if (outlines_first)
    for (Indirect* e : outline_run) place(first_section, e);
  std::size_t first_outline_count = first_section.size() - first_outline_at;
  for (Indirect* e : m_discovered)
    if (section_of(m_users[e]) == Section::kFirst) place(first_section, e);

  // With object streams every run's objects that may be packed go into
  // streams of at most 100 objects, numbered in the run.
  std::vector<std::pair<Indirect*, std::vector<Indirect*>>> groups;
  std::vector<Indirect*> members;
  std::unordered_map<Indirect*, Indirect*> container;
  Indirect* xref_slots[2] = {nullptr, nullptr};
  if (m_use_streams) {
    SignatureManager* pending = GetPendingSignatures(m_doc);
    auto packable = [&](Indirect* e) {
      if (e == catalog || e->IsDummyPage() || encrypt_objects.count(e)) return false;
      try {
        Obj* target = e->GetRefObj();
        if (!target || target->IsStream() || HasType(target, "Page")) return false;
        if (target->IsDict() && (IsSignatureObject(*e) || (pending && pending->IsPendingDictionary(e))))
          return false;
      } catch (const Common::Exception&) {
        return false;
      }
      return true;
    };
    using Iter = std::vector<Indirect*>::const_iterator;
    // In runs that belong to no page (document level, outlines, names, the
    // rest) an object that a page reaches stays on its own: a stream
    // holding it would count as used by that page, and by others.
    enum Runs { kPageRun, kNoPageRun };
    auto pack = [&](Iter b, Iter e, bool streams_first, std::vector<Indirect*>& out, Runs run = kPageRun) {
      std::vector<Indirect*> kept;
      std::vector<std::vector<Indirect*>> gs;
      for (Iter p = b; p != e; ++p) {
        const Users& u = m_users[*p];
        if (!packable(*p) || (run == kNoPageRun && (u.first_page || u.other_pages > 0))) {
          kept.push_back(*p);
          continue;
        }
        if (gs.empty() || gs.back().size() >= ObjStreamVisitor::kMaxGroupSize) gs.emplace_back();
        gs.back().push_back(*p);
      }
      std::vector<Indirect*> slots;
      for (auto& g : gs) {
        Indirect* slot = m_doc.NewEntry(0, 0, 0, Indirect::e_free, true);
        slots.push_back(slot);
        for (Indirect* m : g) {
          container[m] = slot;
          members.push_back(m);
        }
        groups.emplace_back(slot, std::move(g));
      }
      if (streams_first) out.insert(out.end(), slots.begin(), slots.end());
      out.insert(out.end(), kept.begin(), kept.end());
      if (!streams_first) out.insert(out.end(), slots.begin(), slots.end());
    };
    auto at = [](const std::vector<Indirect*>& v, std::size_t k) { return v.begin() + static_cast<std::ptrdiff_t>(k); };
    std::vector<Indirect*> nm;
    for (UInt32 i = 1; i < npages; ++i) {
      const std::size_t before = nm.size();
      std::size_t from = page_at[i];
      const std::size_t to = page_at[i] + page_counts[i];
      if (page_counts[i] > 0 && main[from] == m_pages[i]) nm.push_back(main[from++]);
      pack(at(main, from), at(main, to), false, nm);
      page_counts[i] = static_cast<UInt32>(nm.size() - before);
    }
    auto repack = [&](std::size_t& seg_at, std::size_t& seg_count, bool streams_first, Runs run) {
      const std::size_t from = seg_at;
      seg_at = nm.size();
      pack(at(main, from), at(main, from + seg_count), streams_first, nm, run);
      seg_count = nm.size() - seg_at;
    };
    {
      // A run's set fills object streams of its own.
      const std::size_t from = shared_at;
      shared_at = nm.size();
      std::size_t at_run = from;
      for (std::size_t size : shared_runs) {
        pack(at(main, at_run), at(main, at_run + size), false, nm);
        at_run += size;
      }
      pack(at(main, at_run), at(main, from + shared_count), false, nm);
      shared_count = nm.size() - shared_at;
    }
    repack(outline_at, outline_count, true, kNoPageRun);
    repack(names_at, names_count, false, kNoPageRun);
    // Thumbnails keep their objects apart: each is its own run per page.
    const std::size_t old_thumbs_at = thumbs_at;
    thumbs_at = nm.size();
    nm.insert(nm.end(), at(main, old_thumbs_at), at(main, old_thumbs_at + thumbs_count));
    pack(at(main, old_thumbs_at + thumbs_count), main.end(), false, nm, kNoPageRun);
    main.swap(nm);

    std::vector<Indirect*> nd{doc_section.front()};
    pack(doc_section.begin() + 1, doc_section.end(), false, nd, kNoPageRun);
    doc_section.swap(nd);
    std::vector<Indirect*> nf{first_section.front()};
    pack(first_section.begin() + 1, at(first_section, first_outline_at), false, nf);
    const std::size_t old_outline_end = first_outline_at + first_outline_count;
    const std::size_t old_first_outline_at = first_outline_at;
    first_outline_at = nf.size();
    pack(at(first_section, old_first_outline_at), at(first_section, old_outline_end), true, nf, kNoPageRun);
    first_outline_count = nf.size() - first_outline_at;
    pack(at(first_section, old_outline_end), first_section.end(), false, nf);
    first_section.swap(nf);
    for (Indirect*& slot : xref_slots) slot = m_doc.NewEntry(0, 0, 0, Indirect::e_free, true);
  }

  // The new table: 0, main section, free entries, linearization dictionary,
  // document level, first page, hint stream; with object streams then the
  // two cross-reference stream entries and the packed objects.
  const UInt64 n = t.size();
  ObjGroupList group_list;
  group_list.reserve(groups.size());
  for (const auto& g : groups) group_list.push_back(g.second);
  ResetGroupGenNums(&group_list);
  // Each group adds the number of its stream; its members have theirs.
  ZEL_VERIFY(CountGroupObjNums(&group_list) == members.size() + groups.size(), "An object stream group is empty");
  const UInt64 total = n + static_cast<UInt64>(CountNonEmptyGroups(&group_list)) + (m_use_streams ? 2 : 0);
  std::vector<Indirect*> order;
  order.reserve(total);
  order.push_back(*t.GetEntry(0));
  order.insert(order.end(), main.begin(), main.end());
  const UInt32 main_end = static_cast<UInt32>(order.size());
  placed.insert(lin_dict);
  placed.insert(hint);
  placed.insert(order[0]);
  for (UInt64 i = 1; i < n; ++i) {
    Indirect* e = *t.GetEntry(i);
    if (placed.count(e)) continue;
    // No one reaches it: it leaves the file.
    if (!e->IsFree() && !e->IsDummyPage()) m_doc.FreeObj(e);
    e->SetEntryKind(Indirect::e_free);
    order.push_back(e);
  }
  order.push_back(lin_dict);
  order.insert(order.end(), doc_section.begin(), doc_section.end());
  const UInt32 first_page_num = static_cast<UInt32>(order.size());
  order.insert(order.end(), first_section.begin(), first_section.end());
  order.push_back(hint);
  if (m_use_streams) {
    order.push_back(xref_slots[0]);
    order.push_back(xref_slots[1]);
    order.insert(order.end(), members.begin(), members.end());
  }
  ZEL_VERIFY(order.size() == total, "The linearized order lost objects (%zu of %llu)", order.size(),
             static_cast<unsigned long long>(total));

  t.Flush();
  t.Resize(total);
  for (UInt64 k = 0; k < total; ++k) {
    Indirect* e = order[k];
    *t.GetEntry(k) = e;
    e->SetObjNum(static_cast<UInt32>(k));
    if (k != 0) {
      e->SetGenNum(0);
      if (!e->IsFree()) e->SetDirty(true);
    }
  }

  info.lin_dict = lin_dict;
  info.catalog = catalog;
  info.first_page = m_pages[0];
  info.hint_stream = hint;
  info.main_end = main_end;
  info.first_last = static_cast<UInt32>(first_page_num + first_section.size() - 1);
  info.xref_first = xref_slots[0];
  info.xref_main = xref_slots[1];
  info.pages = m_pages;
  page_counts[0] = static_cast<UInt32>(first_section.size());
  info.page_objects = page_counts;
  info.first_shared = static_cast<UInt32>(1 + shared_at);
  info.shared_count = static_cast<UInt32>(shared_count);
  if (outline_count) {
    info.outline_first = static_cast<UInt32>(1 + outline_at);
    info.outline_count = static_cast<UInt32>(outline_count);
  } else if (first_outline_count) {
    info.outline_first = static_cast<UInt32>(first_page_num + first_outline_at);
    info.outline_count = static_cast<UInt32>(first_outline_count);
  }
  // The object that holds each: an object stream for a packed object.
  auto top = [&](Indirect* e) {
    auto it = container.find(e);
    return it == container.end() ? e : it->second;
  };
  {
    std::set<Indirect*> seen;
    for (Indirect* e : outline_reach)
      if (seen.insert(top(e)).second) info.outline_reach.push_back(top(e));
  }
  if (thumbs_count) {
    info.thumb_first = static_cast<UInt32>(1 + thumbs_at);
    info.thumb_objects = thumb_counts;
  }
  if (names_count) {
    info.names_first = static_cast<UInt32>(1 + names_at);
    info.names_count = static_cast<UInt32>(names_count);
  }
  // A later page lists the shared groups it uses: objects with more than
  // one user in the first page's section or among the shared objects.
  // An object stream's users are its members' users together.
  std::unordered_map<Indirect*, std::size_t> stream_users;
  for (const auto& [slot, group] : groups) {
    std::set<UInt32> ids;
    for (Indirect* m : group) ids.insert(m_users[m].ids.begin(), m_users[m].ids.end());
    stream_users[slot] = ids.size();
  }
  auto user_count = [&](Indirect* x) {
    auto it = stream_users.find(x);
    return it != stream_users.end() ? it->second : std::size_t{m_users[x].count};
  };
  const UInt32 nfirst = static_cast<UInt32>(first_section.size());
  info.page_shared_ids.assign(npages, {});
  for (UInt32 i = 1; i < npages; ++i) {
    std::set<UInt32> ids;
    for (Indirect* e : m_page_used[i]) {
      Indirect* x = top(e);
      if (user_count(x) < 2) continue;
      const UInt32 num = x->GetObjNum();
      if (num >= first_page_num && num < first_page_num + nfirst)
        ids.insert(num - first_page_num);
      else if (num >= info.first_shared && num < info.first_shared + info.shared_count)
        ids.insert(nfirst + num - info.first_shared);
    }
    info.page_shared_ids[i].assign(ids.begin(), ids.end());
  }
  info.object_streams = std::move(groups);

  for (const auto& [ref, old_num] : annots)
    if (ref->GetObjNum() != old_num && !ref->IsFree())
      info.annot_moves.push_back({old_num, ref->GetObjNum(), static_cast<UInt16>(ref->GetGenNum())});

  // The linearization parameters; the writer fills in the values.
  Obj* d = lin_dict->GetRefObj();
  d->PutNew<Number>("Linearized", 1);
  d->PutNew<Number>("N", npages);
}

std::atomic<LinearPagePreparation> g_page_preparation{nullptr};

}  // namespace

void SetLinearPagePreparation(LinearPagePreparation prepare) noexcept { g_page_preparation.store(prepare); }
LinearPagePreparation GetLinearPagePreparation() noexcept { return g_page_preparation.load(); }

void SDFLinarDoc::LinearizeObjects(bool use_object_streams) {
  mp_linfo = std::make_unique<LinearizationInfo>();
  Orderer orderer(GetImpl(), use_object_streams);
  orderer.Run(*mp_linfo);
  // Packed once every member has its final number.
  BuildObjectStreamsInto(GetImpl(), mp_linfo->object_streams, mp_pack_ctx);
  // A number the previous map gave an annotation leads back to the one it
  // had at first.
  std::map<UInt32, UInt32> first_number;
  for (const auto& [was, now] : m_annot_renumbering) first_number[now.num] = was;
  std::map<UInt32, AnnotNumber> moves;
  for (const LinearizationInfo::AnnotMove& m : mp_linfo->annot_moves) {
    auto it = first_number.find(m.old_num);
    moves[it != first_number.end() ? it->second : m.old_num] = {m.new_num, m.new_gen};
  }
  m_annot_renumbering.swap(moves);
}

}  // namespace SDF
}  // namespace zel
