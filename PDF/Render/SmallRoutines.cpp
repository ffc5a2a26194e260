#include "PDF/Render/SmallRoutines.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Common/KeyValueSerializerBase.h"
#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

constexpr int kMaxFieldDepth = 64;

SDF::Obj* Resolved(SDF::Obj* o) { return o ? o->Resolve() : nullptr; }

// The value of `key` on the field or its nearest ancestor that has it.
SDF::Obj* Inherited(SDF::Obj* field, const char* key) {
  std::set<const SDF::Obj*> seen;
  for (int depth = 0; field && field->IsDict() && depth < kMaxFieldDepth; ++depth) {
    if (!seen.insert(field).second) break;
    if (SDF::Obj* v = Resolved(field->FindObj(key))) return v;
    field = Resolved(field->FindObj("Parent"));
  }
  return nullptr;
}

std::string FullName(SDF::Obj* field) {
  std::vector<std::string> parts;
  std::set<const SDF::Obj*> seen;
  for (int depth = 0; field && field->IsDict() && depth < kMaxFieldDepth; ++depth) {
    if (!seen.insert(field).second) break;
    SDF::Obj* t = Resolved(field->FindObj("T"));
    if (t && t->IsString()) {
      UString text;
      t->GetAsPDFText(text);
      parts.push_back(text.ConvertToUtf8());
    }
    field = Resolved(field->FindObj("Parent"));
  }
  std::string name;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!name.empty()) name += '.';
    name += *it;
  }
  return name;
}

}  // namespace

void WriteWidgetEntry(Common::KeyValueSerializerBase& out, SDF::Obj* widget) {
  widget = Resolved(widget);
  if (widget == nullptr || !widget->IsDict()) return;
  SDF::Obj* ft = Inherited(widget, "FT");
  if (ft == nullptr || !ft->IsName() || std::string(ft->GetName()) != "Btn") return;
  SDF::Obj* ff = Inherited(widget, "Ff");
  const UInt32 flags = ff && ff->IsNumber() ? static_cast<UInt32>(static_cast<Int64>(ff->GetNumber())) : 0;
  const bool radio = flags & (1u << 15), push_button = flags & (1u << 16);
  if (push_button) return;  // check boxes and radio buttons only
  (void)radio;

  std::vector<std::string> states;
  if (SDF::Obj* ap = Resolved(widget->FindObj("AP")); ap && ap->IsDict()) {
    for (const char* which : {"N", "R", "D"}) {
      SDF::Obj* d = Resolved(ap->FindObj(which));
      if (d == nullptr || !d->IsDict()) continue;
      for (auto it = d->DictBegin(); it != d->DictEnd(); ++it) {
        const char* state = it->first->GetName();
        if (state && *state) states.emplace_back(state);
      }
    }
  }
  out.StartObject(StringRef());
  const std::string name = FullName(widget);
  out.PutText("fieldName", StringRef(name.data(), name.size()));
  out.StartObject("appearances");
  for (const std::string& s : states) {
    out.StartObject(StringRef(s.data(), s.size()));
    out.EndObject();
  }
  out.EndObject();
  out.EndObject();
}

void StretchQuad(double* p, double amount) noexcept {
  double vx = p[2] - p[0], vy = p[3] - p[1];
  const double m = std::hypot(vx, vy);
  if (m > 0) {
    vx /= m;
    vy /= m;
  } else {
    const double ux = p[6] - p[0], uy = p[7] - p[1], n = std::hypot(ux, uy);
    if (!(n > 0)) return;  // all three points together: nothing moves
    vx = uy / n;
    vy = -ux / n;
  }
  if (amount < -m / 2) amount = -m / 2;
  p[0] -= amount * vx;
  p[1] -= amount * vy;
  p[6] -= amount * vx;
  p[7] -= amount * vy;
  p[2] += amount * vx;
  p[3] += amount * vy;
  p[4] += amount * vx;
  p[5] += amount * vy;
}

void WriteIndirectObject(Filters::FilterWriter& writer, SDF::Obj* indirect) {
  writer.WriteULong(indirect->GetObjNum());
  writer.WriteUChar(' ');
  writer.WriteULong(indirect->GetGenNum());
  writer.WriteString(" obj");
  writer.WriteUChar(13);
  SDF::Obj* value = indirect->IsLoaded() ? indirect->Resolve(false) : nullptr;
  if (value != nullptr && value != indirect)
    value->Write(writer, nullptr);
  else
    writer.WriteString("null");
  writer.WriteUChar(13);
  writer.WriteString("endobj");
  writer.WriteUChar(13);
}

Int32 FirstDot(const UString& text) noexcept {
  for (int i = 0; i < text.GetLength(); ++i)
    if (text.GetAt(i) == '.') return i;
  return -1;
}

UInt32 LerpPackedColor(const Byte* a, UInt32 b, double t) noexcept {
  UInt32 out = 0;
  for (UInt32 k = 0; k < 4; ++k) {
    const double v = std::nearbyint(static_cast<double>((b >> (8 * k)) & 0xFF) * t + a[k] * (1 - t));
    const UInt32 byte = !(v > 0) ? 0 : v > 255 ? 255 : static_cast<UInt32>(v);
    out |= byte << (8 * k);
  }
  return out;
}

namespace {

// The bounding box of the four corners of r under m.
Common::Rect CornerBox(const Common::Matrix2D& m, const Common::Rect& r) noexcept {
  double xs[4] = {r.x1, r.x2, r.x2, r.x1}, ys[4] = {r.y1, r.y1, r.y2, r.y2};
  for (int i = 0; i < 4; ++i) m.Mult(xs[i], ys[i]);
  return Common::Rect(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                      *std::max_element(ys, ys + 4));
}

}  // namespace

std::pair<double, double> BoxScaleRatio(const Common::Matrix2D& m1, const Common::Rect& r1,
                                        const Common::Matrix2D& m2, const Common::Rect& r2) noexcept {
  const Common::Rect a = CornerBox(m1, r1), b = CornerBox(m2, r2);
  return {(b.x2 - b.x1) / (a.x2 - a.x1), (b.y2 - b.y1) / (a.y2 - a.y1)};
}

}  // namespace PDF
}  // namespace zel
