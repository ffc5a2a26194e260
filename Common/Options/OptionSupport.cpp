/*
 * Each getter checks the JSON kind recorded by the lookup before it touches the value, so nothing
 * is converted: a number is not accepted as text.
 */
#include "Common/Options/OptionSupport.h"

#include "Common/Exception.h"

namespace zel {
namespace Common {

std::string OptionSupport::GetString(const OptionValue& value) {
  if (value.m_val_type != kJsonString)
    throw Exception("m_val_type == kJsonString", __LINE__, __FILE__, "GetString", "value must be a string");
  // Copied by length, so the text may hold zero bytes.
  return std::string(value.value.text, value.value.length);
}

bool OptionSupport::GetBool(const OptionValue& value) {
  if (value.m_val_type != kJsonBool)
    throw Exception("m_val_type == kJsonBool", __LINE__, __FILE__, "GetBool", "value must be a bool");
  return value.value.flag;
}

}  // namespace Common
}  // namespace zel
