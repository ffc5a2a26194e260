/*
 * Compares two object trees pair by pair on an explicit stack, so deep nesting costs heap memory
 * rather than call depth. Simple values are decided at once, while a container's frame stays open
 * and pushes its members' pairs one at a time. A closed frame leaves its verdict in m_result,
 * which the frame below reads on its next step. IsDeepEqual remembers the objects met during the
 * whole run; IsEquivalent remembers only those on the current path and adds exclusions and a cache
 * of proven pairs.
 */
#include "SDF/ObjCompare.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/Objects.h"

namespace zel {
namespace SDF {

namespace {

constexpr std::size_t kChunk = 1024;

// Reads two filters side by side in chunks; true when they yield the same bytes.
bool SameBytes(Filters::Filter::Ptr fa, Filters::Filter::Ptr fb) {
  Filters::FilterReader ra(fa.get());
  Filters::FilterReader rb(fb.get());
  Byte ba[kChunk];
  Byte bb[kChunk];
  for (;;) {
    const std::size_t na = ra.Read(ba, kChunk);
    const std::size_t nb = rb.Read(bb, kChunk);
    // Unequal counts are taken as a difference, so this relies on Read filling the chunk unless
    // the data ends. 1500 equal bytes pass as 1024, 476 and then 0 on both sides.
    if (na != nb || std::memcmp(ba, bb, na) != 0) return false;
    if (na == 0) return true;
  }
}

bool SameString(const Obj* a, const Obj* b) {
  const UInt32 na = a->Size();
  // Strings of equal size are settled by their bytes alone; only different sizes lead to decoding.
  // "AB" takes 2 bytes in PDFDocEncoding but 6 as UTF-16 with its byte order mark.
  if (na == b->Size()) return na == 0 || std::memcmp(a->GetBuffer(), b->GetBuffer(), na) == 0;
  // One text may be stored as PDFDocEncoding, the other as UTF-16.
  UString ta;
  UString tb;
  a->GetAsPDFText(ta);
  b->GetAsPDFText(tb);
  return ta == tb;
}

bool IsFreeRef(const Obj* o) { return o->IsIndirect() && o->IsFree(); }

class Comparer {
 public:
  Comparer(bool path_mode, bool resolve_refs, double tolerance, const ObjExclusionSet* excluded,
           ObjCompareOptions* options)
      : m_path_mode(path_mode),
        m_resolve(resolve_refs),
        m_tolerance(tolerance),
        mp_excluded(excluded),
        mp_options(options) {}

  bool Run(const Obj* a, const Obj* b);

 private:
  enum Kind { kPair, kDict, kArray, kTail };
  // `a` and `b` are the pair as given, perhaps references; `ra` and `rb` are their targets.
  // `awaiting` means that a child pair was pushed and its verdict is due in m_result.
  struct Frame {
    const Obj* a = nullptr;
    const Obj* b = nullptr;
    Kind kind = kPair;
    bool awaiting = false;
    bool on_path = false;
    bool at_value = false;
    DictConstIterator ia, ea, ib, eb;
    UInt32 i = 0, na = 0, nb = 0;
    const Obj* ra = nullptr;
    const Obj* rb = nullptr;
  };
  enum Outcome { kEqual, kUnequal, kPushed };

  Outcome Start(Frame& f);
  void Finish(bool equal);
  // push_back may move the frames, so a Frame& held by the caller is dead afterwards. The callers
  // therefore update their frame first and return straight after the push.
  void PushPair(const Obj* a, const Obj* b) {
    Frame f;
    f.a = a;
    f.b = b;
    m_stack.push_back(f);
  }
  bool Seen(const Obj* o) const { return m_path_mode ? m_path.count(o) != 0 : m_visited.Contains(o); }
  // Steps a dictionary or array walk past excluded values; true when it
  // stops at a reference that must be compared by number.
  bool SkipExcludedDict(DictConstIterator& it, const DictConstIterator& end) const;
  bool SkipExcludedArray(const Obj* arr, UInt32& i, UInt32 n) const;
  void StepDict(Frame& f);
  void StepArray(Frame& f);

  const bool m_path_mode;
  const bool m_resolve;
  const double m_tolerance;
  const ObjExclusionSet* mp_excluded;
  ObjCompareOptions* mp_options;
  std::vector<Frame> m_stack;
  ObjVisitedSet m_visited;
  // Counts rather than a plain set, because one object can be open in several frames at once.
  std::unordered_map<const Obj*, UInt32> m_path;
  bool m_result = true;
};

bool Comparer::Run(const Obj* a, const Obj* b) {
  PushPair(a, b);
  while (!m_stack.empty()) {
    Frame& f = m_stack.back();
    switch (f.kind) {
      case kPair: {
        const Outcome o = Start(f);
        if (o != kPushed) Finish(o == kEqual);
        break;
      }
      case kDict:
        StepDict(f);
        break;
      case kArray:
        StepArray(f);
        break;
      case kTail:
        // The stream dictionaries have been compared.
        Finish(m_result);
        break;
    }
  }
  return m_result;
}

void Comparer::Finish(bool equal) {
  Frame& f = m_stack.back();
  if (f.on_path) {
    for (const Obj* o : {f.a, f.b}) {
      auto it = m_path.find(o);
      if (it != m_path.end() && --it->second == 0) m_path.erase(it);
    }
  }
  // The key is just the two pointers in this order, so one options object suits only calls with
  // the same exclusions and reference mode.
  if (equal && mp_options && m_path_mode) mp_options->proven_pairs.emplace(f.a, f.b);
  m_stack.pop_back();
  m_result = equal;
}

Comparer::Outcome Comparer::Start(Frame& f) {
  const Obj* a = f.a;
  const Obj* b = f.b;
  if (m_path_mode && mp_options && mp_options->proven_pairs.count({a, b})) return kEqual;
  if (a == b) return kEqual;
  if (!a || !b) return kUnequal;
  // Ends cycles: when a child's Parent entry leads back to a dictionary still being compared, the
  // pair passes here and the open frame gives the real verdict. In whole-run mode an object met
  // earlier passes as well.
  if (Seen(b)) return kEqual;
  if (m_path_mode) {
    ++m_path[b];
    ++m_path[a];
    f.on_path = true;
  } else {
    m_visited.members.insert(b);
    m_visited.members.insert(a);
  }
  if (m_path_mode) {
    const bool fa = IsFreeRef(a);
    const bool fb = IsFreeRef(b);
    // A free reference matches only a free reference of the same number, so a free 12 against a
    // direct null is unequal.
    if (fa || fb) return fa && fb && a->GetObjNum() == b->GetObjNum() ? kEqual : kUnequal;
  }
  // Here references are compared by object number without loading them; the generation number
  // plays no part, and a reference does not equal a direct value. This holds for the top pair too.
  if (!m_resolve) {
    const bool ia = a->IsIndirect();
    const bool ib = b->IsIndirect();
    if (ia != ib) return kUnequal;
    if (ia) return a->GetObjNum() == b->GetObjNum() ? kEqual : kUnequal;
  }
  const Obj* ra = a->Resolve(true);
  const Obj* rb = b->Resolve(true);
  if (ra->IsNull()) return rb->IsNull() ? kEqual : kUnequal;
  if (ra->IsName()) return rb->IsName() && std::strcmp(ra->GetName(), rb->GetName()) == 0 ? kEqual : kUnequal;
  if (ra->IsNumber()) {
    // The bound is strict. With a tolerance of 0.01, 1.0 and 1.005 match; with 0, not even two
    // separate objects holding 5 would.
    return rb->IsNumber() && std::fabs(ra->GetNumber() - rb->GetNumber()) < m_tolerance ? kEqual : kUnequal;
  }
  if (ra->IsBool()) return rb->IsBool() && ra->GetBool() == rb->GetBool() ? kEqual : kUnequal;
  if (ra->IsStream()) {
    if (!rb->IsStream()) return kUnequal;
    auto* sa = const_cast<Stream*>(static_cast<const Stream*>(ra));
    auto* sb = const_cast<Stream*>(static_cast<const Stream*>(rb));
    bool same = false;
    // An offset identifies data only within one document, hence the document test. When all tests
    // hold, decoding is skipped, but the dictionaries are still compared.
    if (m_path_mode && mp_options && mp_options->same_offset_shortcut) {
      const auto* fa = dynamic_cast<const FileStream*>(sa);
      const auto* fb = dynamic_cast<const FileStream*>(sb);
      same = fa && fb && !fa->IsInMemory() && !fb->IsInMemory() && fa->IsNewStream() == fb->IsNewStream() &&
             fa->GetDataOffset() == fb->GetDataOffset() && GetDocImplOf(sa) == GetDocImplOf(sb);
    }
    if (!same && !SameBytes(sa->GetDecodedStream(), sb->GetDecodedStream())) return kUnequal;
    f.kind = kTail;
    PushPair(&sa->GetDict(), &sb->GetDict());
    return kPushed;
  }
  if (ra->IsDict()) {
    if (!rb->IsDict()) return kUnequal;
    f.kind = kDict;
    f.ra = ra;
    f.rb = rb;
    f.ia = ra->DictBegin();
    f.ea = ra->DictEnd();
    f.ib = rb->DictBegin();
    f.eb = rb->DictEnd();
    return kPushed;
  }
  if (ra->IsArray()) {
    if (!rb->IsArray()) return kUnequal;
    f.na = ra->Size();
    // Path mode cannot decide by size, because excluded members may make up the difference: [1 X
    // 2] with X skipped can equal [1 2].
    if (!m_path_mode && f.na != rb->Size()) return kUnequal;
    f.nb = 0;
    f.kind = kArray;
    f.ra = ra;
    f.rb = rb;
    return kPushed;
  }
  if (ra->IsString()) return rb->IsString() && SameString(ra, rb) ? kEqual : kUnequal;
  return kUnequal;
}

bool Comparer::SkipExcludedDict(DictConstIterator& it, const DictConstIterator& end) const {
  if (!mp_excluded) return false;
  DictCursor cursor{nullptr, it};
  bool found = false;
  SkipVisitedDictMembers(cursor, end, *mp_excluded, found);
  it = cursor.pos;
  return found;
}

bool Comparer::SkipExcludedArray(const Obj* arr, UInt32& i, UInt32 n) const {
  if (!mp_excluded) return false;
  ArrayCursor cursor{arr, i};
  bool found = false;
  SkipVisitedArrayMembers(cursor, n, *mp_excluded, found);
  i = cursor.index;
  return found;
}

// Each entry takes two child pairs, key then value, and both iterators advance after the value.
// The maps share one key order, so walking in step is enough: keys A, C against A, B fail at the
// second key.
void Comparer::StepDict(Frame& f) {
  if (f.awaiting) {
    f.awaiting = false;
    if (!m_result) return Finish(false);
    if (!f.at_value) {
      // Keys matched: now the values.
      f.at_value = true;
      f.awaiting = true;
      const Obj* va = f.ia->second;
      const Obj* vb = f.ib->second;
      return PushPair(va, vb);
    }
    f.at_value = false;
    ++f.ia;
    ++f.ib;
  }
  if (m_path_mode) {
    for (;;) {
      const bool ma = SkipExcludedDict(f.ia, f.ea);
      const bool mb = SkipExcludedDict(f.ib, f.eb);
      // After skipping, either both sides stand at a reference to be matched by number or neither
      // does. Matched references are passed over until neither side stops at one.
      if (ma != mb) return Finish(false);
      if (!ma) break;
      if (f.ia->second->GetObjNum() != f.ib->second->GetObjNum()) return Finish(false);
      ++f.ia;
      ++f.ib;
    }
    if (f.ia == f.ea || f.ib == f.eb) return Finish(f.ia == f.ea && f.ib == f.eb);
  } else if (f.ia == f.ea || f.ib == f.eb) {
    // Entries whose value was already compared elsewhere in this call do
    // not count as extra.
    bool found = false;
    DictCursor ca{f.ra, f.ia}, cb{f.rb, f.ib};
    SkipVisitedDictMembers(ca, f.ea, m_visited, found);
    SkipVisitedDictMembers(cb, f.eb, m_visited, found);
    f.ia = ca.pos;
    f.ib = cb.pos;
    return Finish(f.ia == f.ea && f.ib == f.eb);
  }
  f.awaiting = true;
  const Obj* ka = f.ia->first;
  const Obj* kb = f.ib->first;
  PushPair(ka, kb);
}

void Comparer::StepArray(Frame& f) {
  if (f.awaiting) {
    f.awaiting = false;
    if (!m_result) return Finish(false);
    ++f.i;
    if (m_path_mode) ++f.nb;  // the second side's position
  }
  if (!m_path_mode) {
    if (f.i >= f.na) return Finish(true);
    f.awaiting = true;
    return PushPair(ArrayCursorCurrent({f.ra, f.i}), ArrayCursorCurrent({f.rb, f.i}));
  }
  // Two independent positions: f.i on the first array, f.nb on the second
  // (with the sizes in f.na and the second array's size re-read).
  const UInt32 size_b = f.rb->Size();
  for (;;) {
    const bool ma = SkipExcludedArray(f.ra, f.i, f.na);
    const bool mb = SkipExcludedArray(f.rb, f.nb, size_b);
    if (ma != mb) return Finish(false);
    if (!ma) break;
    if (f.ra->GetAt(f.i)->GetObjNum() != f.rb->GetAt(f.nb)->GetObjNum()) return Finish(false);
    ++f.i;
    ++f.nb;
  }
  // Both arrays must run out together. [1 2] against [1 2 3] reaches position 2 on both sides,
  // where only the first is finished, so they are unequal.
  if (f.i >= f.na || f.nb >= size_b) return Finish(f.i >= f.na && f.nb >= size_b);
  f.awaiting = true;
  const Obj* ea = f.ra->GetAt(f.i);
  const Obj* eb = f.rb->GetAt(f.nb);
  PushPair(ea, eb);
}

}  // namespace

bool Obj::IsDeepEqual(const Obj* other, const DeepCompareOptions* options) const {
  const DeepCompareOptions defaults;
  const DeepCompareOptions& o = options ? *options : defaults;
  Comparer c(false, o.resolve_refs, o.tolerance, nullptr, nullptr);
  return c.Run(this, other);
}

bool Obj::IsEquivalent(const Obj* other, const ObjExclusionSet* excluded, bool resolve_refs,
                       ObjCompareOptions* options) const {
  // Null options give the default tolerance and also mean no cache of proven pairs and no
  // same-offset shortcut.
  const double tolerance = options ? options->tolerance : kDefaultCompareTolerance;
  Comparer c(true, resolve_refs, tolerance, excluded, options);
  return c.Run(this, other);
}

}  // namespace SDF
}  // namespace zel
