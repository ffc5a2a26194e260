/*
 * Finds, follows and compares the key and index steps between an indirect object and a direct
 * object inside it. FindDirectPath searches depth first with its own stack and records the steps,
 * which FollowDirectPath can replay on another parse of the owner. Both stay within one indirect
 * object, whereas FindObjWithPath reads its steps from text and may pass through references.
 */
#include "SDF/DirectPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "SDF/Objects.h"

namespace zel {
namespace SDF {

namespace {
// One container being searched, with the position of its next member.
struct SearchLevel {
  Obj* obj;
  bool is_dict;
  DictIterator it;
  DictIterator end;
  UInt32 index;
  UInt32 size;
};

bool IsSearchable(Obj* obj) { return !obj->IsIndirect() && (obj->IsDict() || obj->IsStream() || obj->IsArray()); }

SearchLevel MakeLevel(Obj* obj) {
  // Whatever is not an array is walked through dictionary iterators, so only objects that pass
  // IsSearchable may come here.
  SearchLevel level{obj, !obj->IsArray(), {}, {}, 0, 0};
  if (level.is_dict) {
    level.it = obj->DictBegin();
    level.end = obj->DictEnd();
  } else {
    level.size = obj->Size();
  }
  return level;
}
}  // namespace

void FindDirectPath(Obj* owner, const Obj* target, DirectPath& path) {
  path.clear();
  if (owner && owner->IsIndirect()) owner = static_cast<Indirect*>(owner)->GetRefObj();
  // The owner itself is reached by no steps: the path stays empty, and following it gives back the
  // start.
  if (owner && owner == target) return;
  std::vector<SearchLevel> stack;
  if (owner && IsSearchable(owner)) stack.push_back(MakeLevel(owner));
  // Invariant: path[i] leads from stack[i] to stack[i + 1].
  while (!stack.empty()) {
    SearchLevel& level = stack.back();
    Obj* child = nullptr;
    DirectPathElement step;
    if (level.is_dict && level.it != level.end) {
      step.kind = DirectPathElement::kKey;
      step.key = level.it->first->GetName();
      child = level.it->second;
      // The position moves on before the child is entered, so the search resumes behind it.
      // Pushing a level may also move the stack's storage, after which this reference to the level
      // must not be used.
      ++level.it;
    } else if (!level.is_dict && level.index < level.size) {
      step.kind = DirectPathElement::kIndex;
      step.index = level.index;
      child = level.obj->GetAt(level.index);
      ++level.index;
    } else {
      stack.pop_back();
      // The path is one step shorter than the stack, as the owner has no step: three levels go
      // with two steps. Popping the owner's level therefore finds the path already empty.
      if (!path.empty()) path.pop_back();
      continue;
    }
    if (!child || child->IsIndirect()) continue;
    // Compares identity, not content, so an equal object elsewhere in the owner is no match.
    if (child == target) {
      path.push_back(std::move(step));
      return;
    }
    if (IsSearchable(child)) {
      path.push_back(std::move(step));
      stack.push_back(MakeLevel(child));
    }
  }
  path.clear();
  throw Common::Exception("v.m_done", __LINE__, "SDF/DirectPath", "FindDirectPath",
                          "Could not locate the object within its parent indirect object");
}

Obj* FollowDirectPath(const DirectPath& path, Obj* start) {
  Obj* cur = start;
  for (const DirectPathElement& e : path) {
    // A reference ends the walk in null only while steps remain; one reached by the last step is
    // returned unresolved.
    if (!cur || cur->IsIndirect()) return nullptr;
    if (e.kind == DirectPathElement::kIndex) {
      if (!cur->IsArray() || e.index >= cur->Size()) return nullptr;
      cur = cur->GetAt(e.index);
    } else if (e.kind == DirectPathElement::kKey) {
      if (!cur->IsDict() && !cur->IsStream()) return nullptr;
      cur = cur->FindObj(Name(e.key.c_str()));
    } else {
      return nullptr;
    }
  }
  return cur;
}

int CompareDirectPaths(const DirectPath& a, const DirectPath& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const DirectPathElement& x = a[i];
    const DirectPathElement& y = b[i];
    if (x.kind != y.kind) return x.kind < y.kind ? -1 : 1;
    if (x.kind == DirectPathElement::kKey) {
      const int c = x.key.compare(y.key);
      if (c != 0) return c < 0 ? -1 : 1;
    } else if (x.index != y.index) {
      // Indices compare as numbers, so Kids 2 comes before Kids 10, where text order would reverse
      // them.
      return x.index < y.index ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {
// A whole component read like strtol with base 0; false unless every
// character is consumed and the value fits 32 bits.
bool ParseIndex(const std::string& text, long long& out) {
  if (text.empty() || text.size() > 32) return false;
  // A successful strtoll leaves errno as it was, so an old ERANGE would otherwise reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose the notation: "10" is 10, "010" is 8 and "0x10" is 16. "12a"
  // stops at the letter and is refused below.
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = v;
  return true;
}
}  // namespace

Obj* FindObjWithPath(Obj* start, const char* path) {
  if (!start || !start->IsContainer()) Obj::IllegalFunctionException(start, "FindObjWithPath");
  Obj* cur = start;
  const char* p = path ? path : "";
  // An empty or null path, or one of slashes only, answers the start itself. "Resources//XObject/"
  // takes the same two steps as "Resources/XObject".
  while (cur && *p) {
    if (*p == '/') {
      ++p;
      continue;
    }
    const char* end = std::strchr(p, '/');
    const std::string component(p, end ? static_cast<std::size_t>(end - p) : std::strlen(p));
    p += component.size();
    if (cur->IsArray()) {
      long long index = 0;
      if (!ParseIndex(component, index)) return nullptr;
      // A negative index is a caller's mistake: the array says so.
      if (index >= 0 && static_cast<unsigned long long>(index) >= cur->Size()) return nullptr;
      cur = cur->GetAt(static_cast<UInt32>(index));
    } else if (cur->IsDict() || cur->IsStream()) {
      cur = cur->FindObj(Name(component.c_str()));
    } else {
      return nullptr;
    }
  }
  return cur;
}

}  // namespace SDF
}  // namespace zel
