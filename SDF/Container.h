// The common base of arrays, dictionaries and streams.
#pragma once

#include "SDF/Obj.h"

namespace zel {
namespace SDF {

class Container : public Obj {
 public:
  bool IsContainer() const override { return true; }
};

}  // namespace SDF
}  // namespace zel
