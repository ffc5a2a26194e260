/*
 * Supplies the shared behaviour behind the flow interfaces: typed reading of property values,
 * exception names, do-nothing style defaults and a few drawing helpers. A property value is a tag
 * with a pointer to raw data, and each reader checks both, giving false, 0 or empty text on a
 * mismatch instead of failing. Style classes override the defaults for the features they have.
 */
#include "Layout/FlowDocument/StylePrelude.h"

#include <cmath>
#include <cstring>

namespace zel {
namespace Layout {

// ---------------------------------------------------------------------------
// Values

bool PropertyValue::AsBool() const noexcept {
  return tag == kBool && data != nullptr && *static_cast<const UInt8*>(data) != 0;
}

double PropertyValue::AsDouble() const noexcept {
  if (tag != kNumber || data == nullptr) return 0.0;
  double d;
  // Copied bytewise, so the data need not be aligned for a double.
  std::memcpy(&d, data, sizeof d);
  return d;
}

Int32 PropertyValue::AsInt32() const noexcept {
  const double d = std::trunc(AsDouble());
  // NaN is the one value unequal to itself. It must be caught before the casts, which are
  // undefined for it.
  if (!(d == d)) return 0;
  // Saturates: 3e9 gives 2147483647, while -2.9 was already truncated to -2.
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return static_cast<Int32>(-2147483647 - 1);
  return static_cast<Int32>(d);
}

UInt32 PropertyValue::AsUInt32Bits() const noexcept {
  const double d = std::trunc(AsDouble());
  if (!(d == d)) return 0;
  // Beyond the 64-bit range only the low bits would be left: give 0.
  if (d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return 0;
  // The detour over a signed 64-bit integer makes negative numbers wrap: -1 gives 0xFFFFFFFF, and
  // 4294967296 gives 0. A direct cast of a negative double to unsigned would be undefined.
  return static_cast<UInt32>(static_cast<UInt64>(static_cast<Int64>(d)));
}

StringRef PropertyValue::AsText() const noexcept {
  if (tag != kText || data == nullptr) return StringRef();
  // A view into the value's data, usable only as long as that data lives.
  return StringRef(static_cast<const char*>(data), length);
}

// False reports the key as not taken; a class with properties overrides this.
bool iSettableProperties::SetProperty(PropertyKey, const PropertyValue&, UInt32) { return false; }
iSettableProperties* iSettableProperties::GetPropertySet(PropertyKey, UInt32) { return nullptr; }
bool iSettableProperties::EndProperties() { return true; }

// ---------------------------------------------------------------------------
// Exceptions

const char* LayoutException::GetTypeName() const noexcept { return "LayoutException"; }

LayoutAssertException::LayoutAssertException(const char* condition, Int32 line, const char* file,
                                             const char* function, const char* message)
    : LayoutException(condition, line, file, function, message, Common::Exception::Code(-1)) {}

const char* TemplateException::GetTypeName() const noexcept { return "TemplateException"; }
const char* BadDocumentException::GetTypeName() const noexcept { return "BadDocumentException"; }

// ---------------------------------------------------------------------------
// Style and border defaults

iDrawableBox::~iDrawableBox() = default;
iBorder::~iBorder() = default;
iBoxBorder::~iBoxBorder() = default;
iTextStyle::~iTextStyle() = default;
iParagraphStyle::~iParagraphStyle() = default;
iStyleManager::~iStyleManager() = default;

// The text background is drawn by the styles' own box drawing; a style
// class that has none draws nothing.
void iTextStyle::Draw(const PaddingX4&, iContentHandler&) const {}
// Parent and clearing calls are accepted and ignored here, so callers may make them on a style
// without parents.
void iTextStyle::AddParentStyle(const iTextStyle&, UInt32, UInt32) {}
void iTextStyle::RemoveParentStyle(const iTextStyle&) {}
void iTextStyle::RemovePrimaryParentStyle(UInt32) {}
void iTextStyle::ClearProperty(UInt32) {}
void iTextStyle::ClearProperties(UInt64) {}
iInheritableStyle* iTextStyle::AsInheritable() { return nullptr; }
const iParagraphStyle* iTextStyle::AsParagraphStyle() const { return nullptr; }
// The low 22 bits are set, so by default a style reports all of those properties.
UInt32 iTextStyle::GetPropertyMask() const { return 0x3FFFFF; }

// ---------------------------------------------------------------------------
// Content handlers

iPathContentHandler::~iPathContentHandler() = default;
iDrawingContentHandler::~iDrawingContentHandler() = default;
iBasicContentHandler::~iBasicContentHandler() = default;
iContentHandler::~iContentHandler() = default;
NullContentStream::~NullContentStream() = default;

// The pen is moved by relative steps: out to the corner, around the four sides, then back by (-x,
// -y). The sides add up to zero, so the pen ends where it began and further relative steps are not
// shifted.
void iPathContentHandler::Rect(Int32 x, Int32 y, Int32 w, Int32 h) {
  MoveRelative(x, y);
  LineRelative(w, 0);
  LineRelative(0, h);
  LineRelative(-w, 0);
  LineRelative(0, -h);
  ClosePath();
  MoveRelative(-x, -y);
}

NullContentStream& NullContentStream::Shared() noexcept {
  // Built on the first call, which C++ makes thread-safe; callers share this one object.
  static NullContentStream shared;
  return shared;
}

}  // namespace Layout
}  // namespace zel
