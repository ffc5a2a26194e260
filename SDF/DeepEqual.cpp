/*
 * Decides equality by taking pairs of objects off a work list: a pair of simple values is settled
 * at once, and a container pushes its children as new pairs. The first difference answers false,
 * and an emptied list means the graphs are equal. Stream data is compared on the spot, before the
 * dictionary values just pushed.
 */
#include "SDF/DeepEqual.h"

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "Filters/FilterReader.h"
#include "SDF/Objects.h"

namespace zel {
namespace SDF {

namespace {

bool SameRawData(Obj* a, Obj* b) {
  Filters::Filter::Ptr fa = a->GetRawStream(true);
  Filters::Filter::Ptr fb = b->GetRawStream(true);
  Filters::FilterReader ra(fa.get());
  Filters::FilterReader rb(fb.get());
  Byte ba[1024];
  Byte bb[1024];
  for (;;) {
    std::size_t na = ra.Read(ba, sizeof(ba));
    std::size_t nb = rb.Read(bb, sizeof(bb));
    // The count is tested first, so memcmp sees only bytes that both reads delivered. Data that
    // decodes alike but is stored differently counts as different.
    if (na != nb || std::memcmp(ba, bb, na) != 0) return false;
    if (na == 0) return true;
  }
}

}  // namespace

bool DeepEqual(const Obj* a, const Obj* b) {
  using Pair = std::pair<Obj*, Obj*>;
  std::vector<Pair> work;
  // Reference pairs already compared (or being compared): a cycle that comes
  // back to a pair counts as equal so far.
  std::set<Pair> seen_refs;
  work.emplace_back(const_cast<Obj*>(a), const_cast<Obj*>(b));
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x == y) continue;
    if (!x || !y) return false;
    // One indirect side is enough, so a reference to the number 7 equals a direct 7.
    if (x->IsIndirect() || y->IsIndirect()) {
      // Skipping a known pair cannot hide a difference, because its first visit still returns
      // false if one turns up.
      if (!seen_refs.insert({x, y}).second) continue;
      x = x->Resolve(true);
      y = y->Resolve(true);
      // The targets go back on the list so that the identity and null tests above apply to them
      // too.
      work.emplace_back(x, y);
      continue;
    }
    if (x->GetType() != y->GetType()) return false;
    switch (x->GetType()) {
      case Obj::e_null:
        break;
      case Obj::e_bool:
        if (x->GetBool() != y->GetBool()) return false;
        break;
      case Obj::e_number:
        if (x->GetNumber() != y->GetNumber()) return false;
        break;
      case Obj::e_name:
        if (std::strcmp(x->GetName(), y->GetName()) != 0) return false;
        break;
      case Obj::e_string: {
        const auto* sx = static_cast<const Str*>(x);
        const auto* sy = static_cast<const Str*>(y);
        if (static_cast<const std::vector<Byte>&>(*sx) != static_cast<const std::vector<Byte>&>(*sy)) return false;
        break;
      }
      case Obj::e_array: {
        const auto& ix = static_cast<Array*>(x)->Items();
        const auto& iy = static_cast<Array*>(y)->Items();
        if (ix.size() != iy.size()) return false;
        for (std::size_t i = 0; i < ix.size(); ++i) work.emplace_back(ix[i], iy[i]);
        break;
      }
      case Obj::e_dict:
      case Obj::e_stream: {
        const Dict* dx = x->IsStream() ? &static_cast<Stream*>(x)->GetDict() : static_cast<Dict*>(x);
        const Dict* dy = y->IsStream() ? &static_cast<Stream*>(y)->GetDict() : static_cast<Dict*>(y);
        // Equal sizes keep `ey` in range while only `ex` is tested. Entries are paired by
        // position, which relies on both dictionaries listing equal keys in the same order.
        if (dx->Size() != dy->Size()) return false;
        auto ex = dx->Entries().begin();
        auto ey = dy->Entries().begin();
        for (; ex != dx->Entries().end(); ++ex, ++ey) {
          if (!ex->first->Equals(*ey->first)) return false;
          work.emplace_back(ex->second, ey->second);
        }
        if (x->IsStream() && !SameRawData(x, y)) return false;
        break;
      }
    }
  }
  return true;
}

}  // namespace SDF
}  // namespace zel
