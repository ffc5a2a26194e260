/*
 * Trims namespaced names, stores values through a setter bound to one dictionary key, orders
 * byte-string keys, and erases or copies entries in bulk.
 */
#include "SDF/ObjTextHelpers.h"

#include <cstring>

#include "SDF/Obj.h"

namespace zel {
namespace SDF {

void KeepLocalName(std::string& text) {
  const std::size_t at = text.rfind('@');
  if (at != std::string::npos) text.erase(0, at + 1);
}

DictEntrySetter::DictEntrySetter(Obj* d, const Name& k)
    : dict(d), key(k), setter([this](Obj* value) { dict->Put(key, value); }) {}

// The setter goes before the key it refers to.
DictEntrySetter::~DictEntrySetter() { setter = nullptr; }

bool ByteStrKeyLess::operator()(const ByteStrKey& left, const ByteStrKey& right) const noexcept {
  if (left.number != right.number) return left.number < right.number;
  if (right.bytes.empty()) return false;
  const std::size_t n = std::min(left.bytes.size(), right.bytes.size());
  // An empty side gives n = 0 and skips memcmp, since data() of an empty vector may be null;
  // length then decides.
  const int c = n ? std::memcmp(left.bytes.data(), right.bytes.data(), n) : 0;
  if (c != 0) return c < 0;
  return left.bytes.size() < right.bytes.size();
}

void EraseCollectedKeys(const CollectedKeys& entries) {
  for (const auto& [obj, pairs] : entries) {
    (void)obj;
    for (const auto& [dict, key] : pairs)
      if (dict) dict->Erase(Name(key.c_str()));
  }
}

void PushBackStrCopy(std::list<Str>& list, const Obj& str) {
  const Byte* bytes = str.GetBuffer();
  list.emplace_back(bytes, bytes ? str.Size() : 0);
}

}  // namespace SDF
}  // namespace zel
