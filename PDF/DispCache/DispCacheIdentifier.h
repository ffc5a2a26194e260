// The change rule of a cached page: its list survives changes of the
// page's annotations and rotation and of the page tree's kids and counts;
// any other change of what the page's content depends on makes it stale.
#pragma once

#include "SDF/CacheInvalidator.h"

namespace zel {
namespace PDF {

class DispCacheIdentifier : public SDF::CacheIdentifier {
 public:
  using SDF::CacheIdentifier::CacheIdentifier;
  bool ShouldIgnore(const SDF::ChangeRecord& change) const override;
  void AddSkippedObjects(SDF::Obj* obj, std::set<SDF::Obj*>& skip) const override;
};

}  // namespace PDF
}  // namespace zel
