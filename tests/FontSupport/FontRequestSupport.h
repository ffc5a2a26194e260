// A font request by family, weight class and italic flag, as the matcher
// and face-set tests build them.
#pragma once

#include "FontSupport/FontRequest.h"

namespace zel::FontSupport::test_support {

inline FontRequest Request(const char* family, UInt16 weight_class = 0, bool italic = false) {
  FontRequest r;
  r.SetFamilyName(family);
  r.SetWeightClass(weight_class);
  if (italic) r.SetWeight(FontRequest::kItalic);
  return r;
}

}  // namespace zel::FontSupport::test_support
