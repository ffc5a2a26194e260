// Start and stop of the XMP metadata toolkit.
#pragma once

namespace zel {
namespace PDF {

// Throws the library exception with the toolkit's error code when the
// toolkit cannot start.
void InitXMPToolkit(int flag);
void TerminateXMPToolkit() noexcept;

}  // namespace PDF
}  // namespace zel
