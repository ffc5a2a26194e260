// Finds the logical structure that a set of pages copied out of a tagged
// document takes along. For each page handed to it the processor follows
// the page's marked content, its annotations with their appearance streams
// and the form XObjects of its resources, looks their StructParent(s)
// numbers up in the source ParentTree and keeps the elements found. After
// the pages are known it picks the root kids to copy, lists what the copier
// must leave out, and once the copy is done attaches the copied elements
// to the destination's structure tree and merges class map, ID tree and
// role map into it.
//
// Object sets are ordered by object number (then address), so that keys
// and renamed names come out the same on every run.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
class ImportObjClonerBase;
}  // namespace SDF
namespace PDF {
namespace Struct {

// Orders objects by object number; direct objects after indirect ones, by
// address.
struct ObjNumOrder {
  bool operator()(const SDF::Obj* a, const SDF::Obj* b) const noexcept;
};
using ObjSet = std::set<SDF::Obj*, ObjNumOrder>;
template <class V>
using ObjMap = std::map<SDF::Obj*, V, ObjNumOrder>;

class PageStructureProcessor {
 public:
  // Reads the source catalog's StructTreeRoot with its ClassMap, IDTree,
  // ParentTree and RoleMap (each null when missing).
  explicit PageStructureProcessor(SDF::SDFDoc& source);
  PageStructureProcessor(const PageStructureProcessor&) = delete;
  PageStructureProcessor& operator=(const PageStructureProcessor&) = delete;

  // Per page of the import: pages of other documents are ignored.
  void RegisterPage(SDF::Obj* page);
  void ProcessPage(SDF::Obj* page);
  void ProcessPageAnnotations(SDF::Obj* page);
  void ProcessPageXObjects(SDF::Obj* page);
  void ProcessXObject(SDF::Obj* xobj);
  void ResolveStructParent(SDF::Obj* obj, bool is_widget);
  void ResolveStructParents(SDF::Obj* obj);

  // Chooses the root kids that reach imported content and records the
  // structure links the copier must cut.
  void SelectRootKids();
  // Element test: true when `element` (or a descendant) holds content of
  // the imported pages; records classes, identifiers and roles of kept
  // elements and adds what is left out to the skip set.
  bool CollectStructElements(SDF::Obj* element);

  // What the copier takes: the skip set joins the import's (with the
  // StructParent(s) keys of visited objects that resolve to nothing), the
  // root kids are the second copy list and the used class-map values the
  // third.
  void AddSkips(std::set<const SDF::Obj*>& skip) const;
  std::vector<SDF::Obj*> GetRootKidList() const { return m_root_kids; }
  std::vector<SDF::Obj*> GetClassValueList() const;

  // After the copy: attaches the copied root kids to the destination's
  // structure root (first when `insert_pos` < 2, else last), gives the
  // copies new parent-tree entries and merges class map, ID tree and role
  // map. Nothing happens when no root kid was chosen.
  // `class_copies` are the copies of GetClassValueList, in its order.
  void AttachToDestination(SDF::SDFDoc& dest, const SDF::ImportObjClonerBase& cloner, Int32 insert_pos,
                           const std::vector<SDF::Obj*>& class_copies);
  // The copied widget to the copy of its structure element (either null
  // when it was left out of the import).
  std::map<SDF::Obj*, SDF::Obj*> GetWidgetStructMap(const SDF::ImportObjClonerBase& cloner) const;

  // Read-outs of the bookkeeping.
  const ObjSet& GetProcessedPages() const noexcept { return m_processed_pages; }
  const ObjSet& GetKeptElements() const noexcept { return m_kept_elements; }
  const ObjSet& GetStructParentDone() const noexcept { return m_struct_parent_done; }
  const ObjSet& GetStructParentsDone() const noexcept { return m_struct_parents_done; }
  const ObjMap<SDF::Obj*>& GetWidgetElements() const noexcept { return m_widget_elements; }
  const std::set<const SDF::Obj*>& GetSkipSet() const noexcept { return m_skip; }
  SDF::Obj* GetStructTreeRoot() const noexcept { return mp_struct_root; }

 private:
  SDF::Obj* LookUpParentTree(SDF::Obj* number) const;
  bool CollectElement(SDF::Obj* element, UInt32 depth, ObjSet& on_path);
  void ReportLoop();
  void RecordClasses(SDF::Obj* element);
  void RecordID(SDF::Obj* element);
  void RecordRoles(SDF::Obj* element);

  SDF::Obj* AttachRootKids(SDF::SDFDoc& dest, SDF::Obj* dest_root, const SDF::ImportObjClonerBase& cloner,
                           Int32 insert_pos);
  void ReLinkParentTreeForImportedObjs(SDF::SDFDoc& dest, SDF::Obj* dest_root,
                                       const SDF::ImportObjClonerBase& cloner);
  void MergeClassMap(SDF::SDFDoc& dest, SDF::Obj* dest_root, const SDF::ImportObjClonerBase& cloner,
                     const std::vector<SDF::Obj*>& class_copies);
  void MergeIDTree(SDF::SDFDoc& dest, SDF::Obj* dest_root, const SDF::ImportObjClonerBase& cloner);
  void MergeRoleMap(SDF::SDFDoc& dest, SDF::Obj* dest_root, const SDF::ImportObjClonerBase& cloner);

  SDF::SDFDoc* mp_source;
  SDF::Obj* mp_struct_root = nullptr;
  SDF::Obj* mp_class_map = nullptr;
  SDF::Obj* mp_id_tree = nullptr;
  SDF::Obj* mp_parent_tree = nullptr;
  SDF::Obj* mp_role_map = nullptr;

  ObjSet m_processed_pages;
  ObjSet m_visited;
  ObjSet m_struct_parent_done;
  ObjSet m_struct_parents_done;
  ObjSet m_kept_elements;
  ObjMap<SDF::Obj*> m_widget_elements;

  std::vector<SDF::Obj*> m_root_kids;
  std::set<const SDF::Obj*> m_skip;

  std::map<SDF::Obj*, bool, ObjNumOrder> m_element_results;
  bool m_reported_loop = false;

  ObjSet m_elements_with_class;
  std::map<std::string, SDF::Obj*> m_used_classes;
  ObjSet m_elements_with_id;
  std::map<std::string, SDF::Obj*> m_id_map;
  ObjSet m_role_mapped_elements;
  std::map<std::string, std::string> m_role_entries;
  std::map<std::string, std::vector<std::string>> m_reverse_roles;
  std::set<std::string> m_roles_met;
  std::set<std::string> m_standard_reached;
};

}  // namespace Struct
}  // namespace PDF
}  // namespace zel
