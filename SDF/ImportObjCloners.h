// Deep copies of object graphs from one document into another. Every
// indirect object of the source is copied once, into a new indirect object
// of the destination that all references to it then name; reference cycles
// end because an object is mapped before its content is copied, and the
// contents are filled from a work list, not by recursion through
// references. Stream data is carried over still encoded (only decrypted).
// The copies are remembered by source object number, so a cloner serves
// one source document only: it binds to the first it copies from and
// refuses any other.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class Obj;
class Indirect;
class SDFDoc;
class SDFDocImpl;

class ImportObjClonerBase {
 public:
  explicit ImportObjClonerBase(SDFDocImpl& dest) noexcept : m_dest(dest) {}
  virtual ~ImportObjClonerBase();
  ImportObjClonerBase(const ImportObjClonerBase&) = delete;
  ImportObjClonerBase& operator=(const ImportObjClonerBase&) = delete;

  // True when `obj`, a member of `parent`, is not to be copied.
  virtual bool ShouldSkip(const Obj* parent, const Obj* obj) const = 0;
  // True when a top-level object is not to be copied.
  virtual bool IsSkipped(const Obj* obj) const = 0;

  // The destination counterpart of a top-level object (null when skipped).
  Obj* Clone(Obj* obj);
  // The destination counterpart of a member of `parent` (null when skipped).
  Obj* CloneChild(const Obj* parent, Obj* obj);
  // Copies the contents of every new indirect object made so far, and of
  // those that copying makes.
  void FillPending();

  // The destination object made for source object number `num`, or null.
  Indirect* FindMapped(UInt32 num) const;
  // The copy of an indirect source object; null for a direct object, one
  // never copied, or one of another document than the bound source.
  Indirect* FindMapped(const Obj* src) const;
  // Binds the cloner to its source document (null binds nothing); throws
  // "The cloner already copies from another source document" for a second one.
  void BindSource(SDFDoc* src);
  SDFDoc* GetSource() const noexcept { return mp_source; }
  SDFDocImpl& GetDest() const noexcept { return m_dest; }

 private:
  Obj* CloneImpl(const Obj* parent, Obj* obj, bool top);
  Obj* CloneIndirect(Indirect* src);
  Obj* CloneStreamContents(Obj* src);
  bool BelongsToDest(const Obj* obj) const;

  SDFDocImpl& m_dest;
  SDFDoc* mp_source = nullptr;
  std::vector<Indirect*> m_pending;
  std::map<UInt32, Indirect*> m_number_map;
  std::map<Indirect*, Obj*> m_reverse_map;
};

// A map from objects to objects that a document keeps beside its graph.
using ObjPairMap = std::map<Obj*, Obj*>;

// A step of page import: every pair of the source map (any map from
// objects to objects), in its key order, is translated through the cloner's
// copies (an indirect object gives its copy when it was imported, anything
// else null) and added to `dest` unless its key is there already; the first
// pair for a key wins.
template <class SourceMap>
void CopyObjectPairMap(const SourceMap& src, const ImportObjClonerBase& table, ObjPairMap& dest) {
  for (const auto& [key, value] : src) dest.emplace(table.FindMapped(key), table.FindMapped(value));
}

// Skips the objects of one set.
class ImportObjClonerSet : public ImportObjClonerBase {
 public:
  ImportObjClonerSet(SDFDocImpl& dest, const std::set<const Obj*>* skip) noexcept
      : ImportObjClonerBase(dest), mp_skip(skip) {}
  bool ShouldSkip(const Obj* parent, const Obj* obj) const override;
  bool IsSkipped(const Obj* obj) const override;

 private:
  const std::set<const Obj*>* mp_skip;
};

// Skips members by parent, and objects of a global set everywhere. The two
// skip collections may be attached for one copy pass and detached again;
// the object map stays, so later passes reuse the copies.
class ImportObjClonerMap : public ImportObjClonerBase {
 public:
  using SkipMap = std::map<const Obj*, std::set<const Obj*>>;
  explicit ImportObjClonerMap(SDFDocImpl& dest, const SkipMap* skip = nullptr,
                              const std::set<const Obj*>* global_skip = nullptr) noexcept
      : ImportObjClonerBase(dest), mp_skip(skip), mp_global_skip(global_skip) {}
  // The same over the document's handle.
  explicit ImportObjClonerMap(SDFDoc& dest, const SkipMap* skip = nullptr,
                              const std::set<const Obj*>* global_skip = nullptr) noexcept;
  // Borrowed until detached; null attaches nothing.
  void AttachSkip(const SkipMap* skip, const std::set<const Obj*>* global_skip) noexcept {
    mp_skip = skip;
    mp_global_skip = global_skip;
  }
  void DetachSkip() noexcept { AttachSkip(nullptr, nullptr); }
  bool ShouldSkip(const Obj* parent, const Obj* obj) const override;
  bool IsSkipped(const Obj* obj) const override;

 private:
  const SkipMap* mp_skip;
  const std::set<const Obj*>* mp_global_skip;
};

// Imports each object of `obj_list` (all of `src_doc`) into `dest` with one
// cloner, appending the results in list order.
void ImportObjHelper(std::vector<Obj*>& result, SDFDocImpl& dest, const std::vector<Obj*>& obj_list,
                     ImportObjClonerBase& cloner, SDFDoc* src_doc);
void ImportObjHelper(std::vector<Obj*>& result, SDFDoc& dest, const std::vector<Obj*>& obj_list,
                     ImportObjClonerBase& cloner, SDFDoc* src_doc);

}  // namespace SDF
}  // namespace zel
