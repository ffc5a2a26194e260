// The exception a long operation throws when it notices that its caller
// asked it to stop (the display-list parser, pagination). It carries
// nothing: callers catch it by type and end the operation quietly.
#pragma once

#include <exception>

namespace zel {
namespace PDF {

class InterruptedException : public std::exception {};

// Throws InterruptedException.
[[noreturn]] void ThrowInterrupted();

}  // namespace PDF
}  // namespace zel
