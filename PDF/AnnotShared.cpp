#include "PDF/AnnotShared.h"

#include <algorithm>
#include <exception>

#include "PDF/ColorSpace.h"
#include "PDF/DestinationFit.h"
#include "PDF/ElementReader.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {

FormExitGuard::~FormExitGuard() {
  try {
    m_reader.End();
  } catch (const std::exception&) {
    // the step is being left anyway
  }
  if (!m_open.empty()) m_open.pop_back();
  for (; m_count > 0; --m_count)
    if (m_boxes.size() >= 4) m_boxes.resize(m_boxes.size() - 4);
}

bool ReadColorFromArray(SDF::Obj* array, const ColorSpace* cs, ColorPt& color) {
  SDF::Obj* a = array ? array->Resolve() : nullptr;
  if (!a || a->IsFree() || !a->IsArray()) return false;
  const UInt32 n = std::min<UInt32>(a->Size(), 4096);
  color.SetColorantNum(static_cast<Int32>(n));
  if (cs) {
    const Int32 c = cs->GetComponentNum();
    if (static_cast<Int32>(n) != c) {
      const Int32 room = color.UsesHeap() ? color.GetHeapCapacity() : 4;
      for (Int32 i = 0; i < std::min(c, room); ++i) color.Set(i, 0);
      return true;
    }
  }
  for (UInt32 i = 0; i < n; ++i) {
    SDF::Obj* v = a->GetAt(i);
    v = v ? v->Resolve() : nullptr;
    if (!v || !v->IsNumber()) SDF::Obj::IllegalFunctionException(v, "GetNumber");
    color.Set(static_cast<Int32>(i), v->GetNumber());
  }
  return true;
}

void DateToXMPDateTime(const Date& d, XmpDateTime& out) {
  out.year = d.year;
  out.month = d.month, out.day = d.day, out.hour = d.hour, out.minute = d.minute, out.second = d.second;
  out.tz_hour = d.ut_hour, out.tz_minute = d.ut_minutes;
  out.tz_sign = d.ut == '+' ? 1 : d.ut == '-' ? -1 : 0;
  out.nanosecond = 0;
  out.tz_hour = std::clamp(out.tz_hour, 0, 23);
  out.tz_minute = std::clamp(out.tz_minute, 0, 59);
  if (out.tz_sign == 0) out.tz_hour = out.tz_minute = 0;
  else if (out.tz_hour == 0 && out.tz_minute == 0) out.tz_sign = 0;
}

SDF::Obj* FirstNameValue(SDF::Obj* dict) {
  SDF::Obj* d = dict ? dict->Resolve() : nullptr;
  if (!d || d->IsFree() || !d->IsDict() || d->IsStream()) return nullptr;
  for (auto it = d->DictBegin(); it != d->DictEnd(); ++it) {
    SDF::Obj* v = it->second;
    SDF::Obj* r = v ? v->Resolve() : nullptr;
    if (r && !r->IsFree() && r->IsName()) return v;
  }
  return nullptr;
}

}  // namespace PDF
}  // namespace zel
