/*
 * Formats one text argument into a printf-style message and throws it as a TemplateException with
 * code 0, so control never returns to the caller.
 */
#include "Layout/FlowDocument/Template/ReaderMessages.h"

#include <string>

#include "Common/StringPrintf.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

void ThrowTemplateError(const char* condition, Int32 line, const char* source, const char* function,
                        const char* format, const StringRef& argument) {
  const std::string text = argument.ToStdString();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  // The argument is passed even when the format has no %s, since printf formatting ignores surplus
  // arguments.
  const std::string message = StringPrintf(format, text.c_str());
#pragma GCC diagnostic pop
  throw TemplateException(condition, line, source, function, message.c_str(), Common::Exception::Code(0));
}

}  // namespace Layout
}  // namespace zel
