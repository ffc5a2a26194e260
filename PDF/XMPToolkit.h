// Start and stop of the XMP metadata toolkit.
#pragma once

namespace zel {
namespace PDF {

// Starts the toolkit unless it runs; its users call this first, library
// start-up does not. Throws the library exception with the toolkit's error
// code when the toolkit cannot start. Thread-safe.
void InitXMPToolkit(int flag);
// Stops the toolkit when it was started.
void TerminateXMPToolkit() noexcept;

}  // namespace PDF
}  // namespace zel
