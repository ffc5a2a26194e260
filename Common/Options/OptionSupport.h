// Typed reading of option values; a value of another kind (a missing key
// included) throws.
#pragma once

#include <string>

#include "Common/Options/OptionsBase.h"

namespace zel {
namespace Common {

class OptionSupport {
 public:
  // "value must be a string" unless the value is a text.
  static std::string GetString(const OptionValue& value);
  // "value must be a bool" unless the value is a boolean.
  static bool GetBool(const OptionValue& value);
};

}  // namespace Common
}  // namespace zel
