// Small services that live beside the annotation code but serve other
// layers: the guard of the rasterizer's annotation pass, the guard of an
// appearance walk's step into a form, a colour read from a number array, a
// PDF date as an XMP date-time record, and the first name among a
// dictionary's values.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class ColorSpace;
class ElementReader;
struct Date;

// Calls the annotation-pass switch with false when the pass ends, also
// when an exception leaves it.
class AnnotPassGuard {
 public:
  explicit AnnotPassGuard(std::function<void(bool)> set_switch) : m_set(std::move(set_switch)) {}
  ~AnnotPassGuard() {
    if (m_set) m_set(false);
  }
  AnnotPassGuard(const AnnotPassGuard&) = delete;
  AnnotPassGuard& operator=(const AnnotPassGuard&) = delete;

 private:
  std::function<void(bool)> m_set;
};

// Leaves an appearance walk's step into a form on every way out: ends the
// form on the reader, takes it off the walk's open-form stack and removes
// the content boxes (four integers each, innermost last) the step recorded,
// one per AddBox. Throws nothing.
class FormExitGuard {
 public:
  FormExitGuard(ElementReader& reader, std::vector<SDF::Obj*>& open_forms, std::vector<Int32>& boxes) noexcept
      : m_reader(reader), m_open(open_forms), m_boxes(boxes) {}
  ~FormExitGuard();
  FormExitGuard(const FormExitGuard&) = delete;
  FormExitGuard& operator=(const FormExitGuard&) = delete;
  // Counts one content box appended for this form.
  void AddBox() noexcept { ++m_count; }
  Int32 BoxCount() const noexcept { return m_count; }

 private:
  ElementReader& m_reader;
  std::vector<SDF::Obj*>& m_open;
  std::vector<Int32>& m_boxes;
  Int32 m_count = 0;
};

// The numbers of an array as a colour. With a colour space whose component
// count differs from the array's size, the colour gets the array's size
// with its first components zero. False (colour untouched) for no array.
bool ReadColorFromArray(SDF::Obj* array, const ColorSpace* cs, ColorPt& color);

// The ten fields of an XMP date-time.
struct XmpDateTime {
  Int32 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  Int32 tz_sign = 0, tz_hour = 0, tz_minute = 0, nanosecond = 0;
};
// Copies the date; the zone is clamped to 0..23 and 0..59, and a zone of
// 'Z' (or a zero offset) has sign 0 and no hours or minutes.
void DateToXMPDateTime(const Date& date, XmpDateTime& out);

// The first value of the dictionary (in key order) that is a name, a
// reference to a name answered as the reference; null for none.
SDF::Obj* FirstNameValue(SDF::Obj* dict);

// Appends UTF-16 code units (UInt16 or char16_t) to a byte vector, high
// byte first.
template <class Unit>
  requires(sizeof(Unit) == 2)
void AppendUTF16BE(const Unit* units, std::size_t count, std::vector<UInt8>& out) {
  out.reserve(out.size() + 2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto u = static_cast<UInt16>(units[i]);
    out.push_back(static_cast<UInt8>(u >> 8));
    out.push_back(static_cast<UInt8>(u & 0xFF));
  }
}

}  // namespace PDF
}  // namespace zel
