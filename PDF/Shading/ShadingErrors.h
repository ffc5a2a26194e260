// Failure helpers of the shading code: the condition text of a check is
// given separately from the test, so a message can name the rule it states.
#pragma once

#include "Common/Exception.h"

namespace zel {
namespace PDF {
namespace Shd {

[[noreturn]] inline void ThrowShading(const char* cond, int line, const char* file, const char* func,
                                      const char* message) {
  throw Common::Exception(cond, line, file, func, message, Common::Exception::Code(0));
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel

// Throws `message` with the condition text `cond_text` unless `ok`.
#define ZEL_SHD_CHECK(ok, cond_text, message)                                      \
  do {                                                                             \
    if (!(ok)) ::zel::PDF::Shd::ThrowShading(cond_text, __LINE__, __FILE__, __func__, message); \
  } while (0)
