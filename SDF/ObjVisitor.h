// Visitors over object graphs. A plain ObjVisitor sees one object (and
// follows a reference to its target); ContainerVisitor also walks into
// arrays, dictionaries and stream dictionaries.
#pragma once

#include <unordered_set>
#include <vector>

#include "SDF/Obj.h"

namespace zel {
namespace SDF {

class Bool;
class Number;
class Null;
class Str;
class Array;
class Dict;
class Stream;

class ObjVisitor {
 public:
  virtual ~ObjVisitor();
  virtual void VisitObj(Obj& obj);
  virtual void VisitBool(Bool& obj);
  virtual void VisitNumber(Number& obj);
  virtual void VisitNull(Null& obj);
  virtual void VisitStr(Str& obj);
  virtual void VisitName(Name& obj);
  virtual void VisitArray(Array& obj);
  virtual void VisitDict(Dict& obj);
  virtual void VisitStream(Stream& obj);
  // Loads the target and lets it accept this visitor.
  virtual void VisitIndirect(Indirect& obj);
};

class ContainerVisitor : public ObjVisitor {
 public:
  virtual void VisitContainer(Obj& container);
  void VisitArray(Array& obj) override;
  void VisitDict(Dict& obj) override;
  void VisitStream(Stream& obj) override;
};

// Binds a value tree to the indirect object that owns it: every direct
// object below `root` (not crossing references) gets `owner` as its owner
// link. Works with an explicit stack, so any nesting depth is safe.
class AssocIndirectVst {
 public:
  explicit AssocIndirectVst(Obj* owner) noexcept : mp_owner(owner) {}
  void Bind(Obj* root);

 private:
  Obj* mp_owner;
};

// Sets the owner link of `root` and its direct subtree (null detaches).
void BindToOwner(Obj* root, Obj* owner);

// Deletes a direct object tree without recursion: shared members are only
// detached, references are left alone.
void DestroyTree(Obj* root) noexcept;

}  // namespace SDF
}  // namespace zel
