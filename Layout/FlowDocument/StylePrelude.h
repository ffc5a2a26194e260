// The small part of the flow engine's element contract that the style,
// border and tab-stop classes build on: the layout exceptions, the keyed
// property value and interface, and the drawing calls a border makes.
#pragma once

#include <cstring>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

ZEL_DECLARE_EXCEPTION(LayoutException, "LayoutException");
ZEL_DECLARE_EXCEPTION(LayoutAssertException, "LayoutAssertException");

using PropertyKey = UInt16;

// One value handed to SetProperty: payload pointer, byte length, type tag.
struct PropertyValue {
  enum Type : UInt8 { kNone = 0, kBool = 1, kNumber = 2, kText = 3, kBytes = 4, kObject = 5 };

  const void* data = nullptr;
  UInt32 length = 0;
  UInt8 type = kNone;

  static PropertyValue None() noexcept { return {}; }
  static PropertyValue Bool(const bool* b) noexcept { return {b, 1, kBool}; }
  static PropertyValue Number(const double* d) noexcept { return {d, 8, kNumber}; }
  static PropertyValue Text(const StringRef& s) noexcept { return {s.Data(), s.size(), kText}; }
  static PropertyValue Object(const void* p) noexcept { return {p, 0, kObject}; }

  bool IsNone() const noexcept { return type == kNone; }
  // The value read as its tag's kind; another tag gives false, 0 or empty.
  bool AsBool() const noexcept {
    return type == kBool && data != nullptr && *static_cast<const UInt8*>(data) != 0;
  }
  double AsNumber() const noexcept {
    if (type != kNumber || data == nullptr) return 0.0;
    double d;
    std::memcpy(&d, data, sizeof d);
    return d;
  }
  StringRef AsText() const noexcept {
    return type == kText ? StringRef(static_cast<const char*>(data), length) : StringRef();
  }
};

class iSettableProperties {
 public:
  virtual bool SetProperty(PropertyKey key, const PropertyValue& value, Int32 index);
  virtual iSettableProperties* GetPropertySet(PropertyKey key, Int32 index);
  virtual bool EndProperties();
  virtual ~iSettableProperties();
};


struct Gradient;

// Dash and gap lengths in layout units; count 0 is a solid line.
struct DashPattern {
  const Int32* lengths = nullptr;
  UInt32 count = 0;
};

// The drawing calls that borders and boxes make on an output. Points are
// offsets from the current point in layout units; y grows downwards.
class iContentHandler {
 public:
  virtual ~iContentHandler();
  virtual void MoveRelative(Int32 dx, Int32 dy) = 0;
  virtual void LineRelative(Int32 dx, Int32 dy) = 0;
  // A closed rectangle at (x, y) from the current point, drawn by default
  // as a move, four lines, a close and the move back.
  virtual void Rect(Int32 x, Int32 y, Int32 w, Int32 h);
  virtual void ClosePath() = 0;
  virtual void SetLineWidth(Int32 width) = 0;
  virtual void SetStrokeGradient(const Gradient& gradient) = 0;
  virtual void SetStrokeColor(UInt32 argb) = 0;
  virtual void SetFillColor(UInt32 argb) = 0;
  virtual void SetFillGradient(const Gradient& gradient) = 0;
  virtual void SetLineStartCap(Int32 cap) = 0;
  virtual void SetLineEndCap(Int32 cap) = 0;
  virtual void SetLineJoin(Int32 join) = 0;
  virtual void SetDashPattern(const DashPattern& dashes) = 0;
};

}  // namespace Layout
}  // namespace zel
