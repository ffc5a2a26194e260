// The message sinks of the JPEG 2000 decoder. The codec library reports
// through callbacks from inside its own C code, where an exception must not
// be thrown: the error sink records the failure, and the caller raises it as
// Common::Exception once the library call has returned (RaiseIfFailed).
// Warnings are dropped.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

class JPXErrorHandler {
 public:
  explicit JPXErrorHandler(bool should_raise) noexcept
      : m_should_raise_message_exception(should_raise) {}

  // Text of a message from the library; only an error sink records it.
  void put_text(const char* text) noexcept;
  void start_message() noexcept {}
  bool HasFailed() const noexcept { return m_failed; }
  // Throws "JPXDecode: An error occurred reading the image" when an error
  // was recorded.
  void RaiseIfFailed() const;

  bool m_should_raise_message_exception;

 private:
  bool m_failed = false;
};

// The warning and error sink of one decoding step.
struct JPXMessageSinks {
  JPXErrorHandler m_warnings{false};
  JPXErrorHandler m_errors{true};
};

}  // namespace Filters
}  // namespace zel
