// Helpers over the logical structure tree of a tagged document: the
// standard structure types, element lookup by identifier in the "IDTree"
// name tree, new "ParentTree" number-tree entries, the role-map name test
// and the merge of identifiers of elements copied in from another document.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class Obj;
class ImportObjClonerBase;

// True for the 50 structure types that need no role mapping (whole names,
// case-sensitive).
bool IsStandardStructureType(const char* name);

// The element the "IDTree" of a structure tree root gives for an
// identifier, or null (no dictionary root, no tree, no such identifier).
Obj* FindStructElementByID(Obj* struct_root, const Byte* id, UInt32 length);
// True when the identifier is a key of the ID tree.
bool IDTreeContains(Obj* id_tree, const Byte* id, UInt32 length);

// Gives a structure element of a tagged document the identifier when its
// root's ID tree (made when missing) does not hold it yet, and enters it
// there; a taken identifier, an element that is not a dictionary or a
// document without a structure root leaves everything unchanged.
void SetIDIfUnused(Obj* element, const Byte* id, UInt32 length);

// The root's "ParentTreeNextKey" when it is a number (truncated, negative
// values counting as 0); otherwise 0, which is then stored there.
Int32 GetParentTreeNextKey(Obj* struct_root);

// Registers each (owner, entry) pair under the next parent-tree key and
// stores the key in the owner: "StructParents" for an array entry,
// "StructParent" for a dictionary. Only indirect arrays and dictionaries
// take a key. The tree ("Nums" []) and "ParentTreeNextKey" are made when
// missing; the next key is stored at the end.
void AddParentTreeEntries(Obj* struct_root, const std::vector<std::pair<Obj*, Obj*>>& entries);
void AddParentTreeEntry(Obj* struct_root, Obj* owner, Obj* entry);

// True when the role (key, mapped type) must be renamed before it joins the
// destination's role map: the key is in use and the map does not already
// map it to the same type.
bool RoleKeyConflicts(Obj* dest_role_map, const std::set<std::string>& used_keys,
                      const std::pair<std::string, std::string>& role);

// Byte strings ordered bytewise (a prefix first), as identifiers are.
using ByteKey = std::string;

// Moves the identifiers of copied elements into the destination's ID
// tree: each collected source entry (identifier to source element) whose
// element has a copy is entered under an identifier made unique against
// the tree (id, id_1, id_2 ...); every copied element with an "ID" then
// carries the identifier chosen for it.
void MergeImportedIDTree(Obj* dest_id_tree, const std::map<ByteKey, Obj*>& source_entries,
                         const std::vector<Obj*>& elements_with_id, const ImportObjClonerBase& cloner);

}  // namespace SDF
}  // namespace zel
