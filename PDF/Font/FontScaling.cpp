#include "PDF/Font/FontScaling.h"

#include <cmath>
#include <cstring>
#include <string>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

const char kScalingSampleText[] = "AEOURSMWXAGSaouierstlnLabczy";

namespace {

constexpr const char* kScalingKey = "__zelScaling";
constexpr const char* kWidthsKey = "__zelGlyphWidths";

double MeanSampleWidth(const Font& f) {
  double sum = 0;
  int n = 0;
  for (const char* p = kScalingSampleText; *p; ++p) {
    const double w = f.GetWidth(static_cast<Byte>(*p));
    if (w != 0) {
      sum += w;
      ++n;
    }
  }
  return sum / n;  // 0 / 0 when no sample has a width: the caller checks
}

// The mean of the nonzero entries of a width array at the sample codes, or
// of all its nonzero entries when none of those is nonzero.
double MeanArrayWidth(SDF::Obj* widths) {
  double sum = 0;
  int n = 0;
  for (const char* p = kScalingSampleText; *p; ++p) {
    SDF::Obj* e = widths->GetAt(static_cast<Byte>(*p));
    if (e && e->IsNumber() && e->GetNumber() != 0) {
      sum += e->GetNumber();
      ++n;
    }
  }
  if (n == 0) {
    for (UInt32 i = 0; i < widths->Size(); ++i) {
      SDF::Obj* e = widths->GetAt(i);
      if (e && e->IsNumber() && e->GetNumber() != 0) {
        sum += e->GetNumber();
        ++n;
      }
    }
  }
  return sum / n;
}

SDF::Obj* WidthArray(const Font& f) {
  SDF::Obj* d = f.GetSDFObj() ? f.GetSDFObj()->Resolve() : nullptr;
  SDF::Obj* w = d && d->IsDict() ? d->FindObj(kWidthsKey) : nullptr;
  return w && w->IsArray() ? w : nullptr;
}

bool CapHeight(SDF::Obj* descriptor, double& out) {
  SDF::Obj* v = descriptor->FindObj("CapHeight");
  if (!v || !v->IsNumber()) return false;
  out = v->GetNumber();
  return true;
}

}  // namespace

void WriteScalingEntry(const Font& a, const Font& b) {
  SDF::Obj* da = a.GetDescriptor();
  SDF::Obj* db = b.GetDescriptor();
  if (!da || !db || !da->IsDict() || !db->IsDict()) return;
  double ha = a.GetAscent(), hb = b.GetAscent();
  double wa = MeanSampleWidth(a), wb = MeanSampleWidth(b);
  SDF::Obj* arr_a = WidthArray(a);
  SDF::Obj* arr_b = WidthArray(b);
  if (arr_a && arr_b) {
    wa = MeanArrayWidth(arr_a);
    wb = MeanArrayWidth(arr_b);
  }
  double cap_a = 0, cap_b = 0;
  if (CapHeight(da, cap_a) && CapHeight(db, cap_b)) {
    ha = cap_a;
    hb = cap_b;
  }
  SDF::Obj* record = db->FindObj(kScalingKey);
  if (!record || !record->IsDict()) record = db->PutNew<SDF::Dict>(kScalingKey);
  if (hb == 0) hb = 500;
  const std::string name = a.GetName();
  const double width_ratio = wa / wb;
  if (!std::isfinite(width_ratio)) {
    // No usable widths: readers fall back to 1 rather than a NaN.
    record->Erase(name.c_str());
    return;
  }
  auto pair = SDF::MakeObj<SDF::Array>();
  pair->PushBackNew<SDF::Number>(width_ratio);
  pair->PushBackNew<SDF::Number>(ha / hb);
  record->Put(name.c_str(), std::move(pair));
}

void ReadScalingEntry(const Font& a, const Font& b, double& width_ratio, double& height_ratio) {
  width_ratio = height_ratio = 1;
  SDF::Obj* db = b.GetDescriptor();
  if (!db || !db->IsDict()) return;
  SDF::Obj* record = db->FindObj(kScalingKey);
  if (!record || !record->IsDict()) return;
  const std::string name = a.GetName();
  SDF::Obj* pair = record->FindObj(name.c_str());
  if (!pair || !pair->IsArray() || pair->Size() != 2) return;
  SDF::Obj* w = pair->GetAt(0);
  SDF::Obj* h = pair->GetAt(1);
  if (!w || !h || !w->IsNumber() || !h->IsNumber()) return;
  width_ratio = w->GetNumber();
  height_ratio = h->GetNumber();
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
