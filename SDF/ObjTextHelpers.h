// Small helpers over objects and texts shared by the XFDF reader, the page
// import, the element writer and the page flattener: the local part of a
// namespaced element name, a dictionary-and-key setter, the order of
// byte-string form keys, the erasure of collected keys and string copies.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "SDF/Name.h"
#include "SDF/Str.h"

namespace zel {
namespace SDF {

// "uri@local" becomes "local" (the part after the last '@'); a text
// without '@' stays as it is.
void KeepLocalName(std::string& text);

// Binds a dictionary (borrowed) to one of its keys; Set puts an object
// (taken over) under that key.
struct DictEntrySetter {
  Obj* dict = nullptr;
  Name key;
  std::function<void(Obj*)> setter;

  DictEntrySetter(Obj* d, const Name& k);
  ~DictEntrySetter();
  DictEntrySetter(const DictEntrySetter&) = delete;
  DictEntrySetter& operator=(const DictEntrySetter&) = delete;
  void Set(Obj* value) { setter(value); }
};

// A form key of the page flattener: per-element marks and the identity of
// the form XObject.
struct ByteStrKey {
  std::vector<Byte> bytes;
  UInt64 number = 0;
};

// Orders by number, then by the bytes over the left key's length; a key
// never sorts before one of the same number with no bytes.
struct ByteStrKeyLess {
  bool operator()(const ByteStrKey& left, const ByteStrKey& right) const noexcept;
};

// Per object, the (dictionary, key) pairs collected for erasure.
using CollectedKeys = std::map<const Obj*, std::list<std::pair<Obj*, std::string>>>;

// Erases every collected key from its dictionary; missing keys are skipped.
// The map itself is left for the caller to empty.
void EraseCollectedKeys(const CollectedKeys& entries);

// Appends a copy of the string's bytes, owned by the list and by no
// document.
void PushBackStrCopy(std::list<Str>& list, const Obj& str);

}  // namespace SDF
}  // namespace zel
