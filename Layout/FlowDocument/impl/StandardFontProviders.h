// The provider chain every pagination with glyph output gets after its
// own providers: the standard (Base-14) faces, the machine's fonts through
// fontconfig, and web fonts when the process-wide face library has them.
#pragma once

namespace zel {
namespace Layout {

class PaginationContext;

// Copies the process-wide library's font cache folder into the
// pagination's face library, then adds a Base14FontProvider, the fontconfig
// provider unless its set-up failed, and a web-font provider with the
// process-wide library's root when that library serves web fonts. Nothing
// without a face library.
void AddStandardFontProviders(PaginationContext& pagination);

}  // namespace Layout
}  // namespace zel
