#include "Layout/FlowDocument/impl/BuiltInData.h"

namespace zel {
namespace Layout {

namespace {
// No blocks with content ship yet: each is a valid empty view.
constexpr char kEmpty[] = "";
}  // namespace

StringRef BuiltInBoxFontData() noexcept { return StringRef(kEmpty, 0); }
StringRef BuiltInPackedFontData() noexcept { return StringRef(kEmpty, 0); }
StringRef BuiltInLayoutResourceData() noexcept { return StringRef(kEmpty, 0); }

}  // namespace Layout
}  // namespace zel
