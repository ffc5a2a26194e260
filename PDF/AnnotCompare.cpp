#include "PDF/AnnotCompare.h"

#include <algorithm>
#include <cmath>

#include "Common/ColorPt.h"
#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "SDF/ObjCompare.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {

namespace {

constexpr double kTolerance = 0.006;

bool DeepEqual(SDF::Obj* a, SDF::Obj* b) {
  SDF::DeepCompareOptions options;
  options.tolerance = kTolerance;
  return a->IsDeepEqual(b, &options);
}

double NumberAt(SDF::Obj* array, UInt32 i) {
  SDF::Obj* v = LiveObj(array->GetAt(i));
  return v && v->IsNumber() && std::isfinite(v->GetNumber()) ? v->GetNumber() : 0;
}

// Flag words: the number plus 0.5, truncated; 0 when absent or no number.
Int64 FlagValue(SDF::Obj* o) {
  SDF::Obj* v = LiveObj(o);
  if (!v || !v->IsNumber() || !std::isfinite(v->GetNumber())) return 0;
  const double d = std::trunc(v->GetNumber() + 0.5);
  return static_cast<Int64>(std::clamp(d, -9.0e18, 9.0e18));
}

}  // namespace

double GetMKRotation(SDF::Obj* widget) {
  SDF::Obj* r = LiveEntry(LiveEntry(widget, "MK"), "R");
  if (!r || !r->IsNumber()) return 0;
  const double v = r->GetNumber();
  return v == 90 || v == 180 || v == 270 ? v : 0;
}

bool ColorsEqual(SDF::Obj* first, SDF::Obj* second) {
  SDF::Obj* a = LiveObj(first);
  SDF::Obj* b = LiveObj(second);
  if (!a || !b) return false;
  if (DeepEqual(a, b)) return true;
  if (!a->IsArray() || !b->IsArray() || b->Size() != 3) return false;
  const ColorPt rgb2(NumberAt(b, 0), NumberAt(b, 1), NumberAt(b, 2));
  ColorPt rgb1;
  const UInt32 n = a->Size();
  try {
    if (n == 1) {
      ColorSpace::CreateDeviceGray().Convert2RGB(ColorPt(NumberAt(a, 0)), rgb1);
    } else if (n == 4) {
      ColorSpace::CreateDeviceCMYK().Convert2RGB(
          ColorPt(NumberAt(a, 0), NumberAt(a, 1), NumberAt(a, 2), NumberAt(a, 3)), rgb1);
    } else if (n >= 3) {
      rgb1 = ColorPt(std::clamp(NumberAt(a, 0), 0.0, 1.0), std::clamp(NumberAt(a, 1), 0.0, 1.0),
                     std::clamp(NumberAt(a, 2), 0.0, 1.0));
    } else {
      return false;
    }
  } catch (const Common::Exception&) {
    return false;
  }
  for (Int32 i = 0; i < 3; ++i)
    if (!(std::fabs(rgb1.Get(i) - rgb2.Get(i)) < 0.005)) return false;
  return true;
}

bool OptionalColorsEqual(SDF::Obj* first, SDF::Obj* second) {
  SDF::Obj* a = LiveObj(first);
  SDF::Obj* b = LiveObj(second);
  if (a && b) return ColorsEqual(a, b);
  SDF::Obj* one = a ? a : b;
  return !one || (one->IsArray() && one->Size() == 0);
}

bool StringEntriesEqual(SDF::Obj* first, SDF::Obj* second, const char* key) {
  SDF::Obj* a = LiveEntry(first, key);
  SDF::Obj* b = LiveEntry(second, key);
  if (a && b) return DeepEqual(a, b);
  SDF::Obj* one = a ? a : b;
  return !one || (one->IsString() && one->Size() == 0);
}

bool MKEqual(SDF::Obj* first, SDF::Obj* second) {
  SDF::Obj* a = LiveObj(first);
  SDF::Obj* b = LiveObj(second);
  if (!a || !b || !a->IsDict() || !b->IsDict()) return true;
  auto rotation = [](SDF::Obj* mk) {
    SDF::Obj* r = LiveEntry(mk, "R");
    return r && r->IsNumber() && std::isfinite(r->GetNumber()) ? std::nearbyint(r->GetNumber()) : 0.0;
  };
  if (rotation(a) != rotation(b)) return false;
  if (!OptionalColorsEqual(LiveEntry(a, "BC"), LiveEntry(b, "BC"))) return false;
  if (!OptionalColorsEqual(LiveEntry(a, "BG"), LiveEntry(b, "BG"))) return false;
  for (const char* key : {"CA", "RC", "AC"})
    if (!StringEntriesEqual(a, b, key)) return false;
  return true;
}

bool TextAnnotFlagsEqual(SDF::Obj* first, SDF::Obj* second) {
  return (FlagValue(first) | 7) == (FlagValue(second) | 7);
}

bool WidgetFlagsEqual(SDF::Obj* first, SDF::Obj* second) {
  return (FlagValue(first) & 0x3BF) == (FlagValue(second) & 0x3BF);
}

bool AnnotFlagsEqual(SDF::Obj* first, SDF::Obj* second) { return FlagValue(first) == FlagValue(second); }

SDF::Obj* LiveObj(SDF::Obj* obj) {
  if (!obj || obj->IsFree()) return nullptr;
  SDF::Obj* r = obj->Resolve();
  return r && !r->IsFree() ? r : nullptr;
}

SDF::Obj* LiveEntry(SDF::Obj* dict, const char* key) {
  SDF::Obj* d = LiveObj(dict);
  return d && d->IsDict() ? LiveObj(d->FindObj(key)) : nullptr;
}

}  // namespace PDF
}  // namespace zel
