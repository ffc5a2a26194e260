#include "Filters/JPXErrorHandler.h"

#include "Common/Exception.h"

namespace zel {
namespace Filters {

void JPXErrorHandler::put_text(const char* /*text*/) noexcept {
  // The library's own text is not kept: callers get one message.
  if (m_should_raise_message_exception) m_failed = true;
}

void JPXErrorHandler::RaiseIfFailed() const {
  ZEL_VERIFY_AT(!m_failed, __LINE__, "Filters/JPXDecode", "put_text",
                "JPXDecode: An error occurred reading the image");
}

}  // namespace Filters
}  // namespace zel
