/*
 * Implements colour operations around graphics states and colour spaces: setting a space from an
 * operand, copying or replacing spaces, ordering colour keys and filling a per-byte colour table.
 * The stroke and fill setters share one routine that differs only in which half of the state it
 * writes. The other functions are independent of each other.
 */
#include "PDF/ColorHelpers.h"

#include <cstring>

#include "PDF/ElementBuilderImpl.h"
#include "PDF/GState.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

void SetColorSpaceOf(ElementBuilderImpl& element, std::shared_ptr<SDF::Obj> cs_obj, bool stroke) {
  ColorSpace cs(cs_obj.get());
  // Substitution comes before the state sees the space, but the operand stored next is still the
  // object as it was given. A state with locked colours gets the new operand and keeps its space
  // and colour.
  element.ApplyDefaultColorSpace(cs);
  GStateImpl& gs = *element.CurrentGState();
  if (stroke) gs.SetStrokeCSOperand(cs_obj);
  else gs.SetFillCSOperand(cs_obj);
  if (gs.IsColorLocked()) return;
  // Marks the space and the colour and writes the space's initial colour.
  if (stroke) gs.SetStrokeColorSpace(cs);
  else gs.SetFillColorSpace(cs);
}

}  // namespace

void SetStrokeColorSpace(ElementBuilderImpl& element, std::shared_ptr<SDF::Obj> cs_obj) {
  SetColorSpaceOf(element, std::move(cs_obj), true);
}

void SetFillColorSpace(ElementBuilderImpl& element, std::shared_ptr<SDF::Obj> cs_obj) {
  SetColorSpaceOf(element, std::move(cs_obj), false);
}

void TakeColorSnapshot(GState& gs, ColorSnapshot& out) {
  out.m_flags[0] = out.m_flags[1] = 0;
  out.m_fill_cs = gs.GetFillColorSpace();
  out.m_stroke_cs = gs.GetStrokeColorSpace();
  out.m_fill = gs.GetFillColor();
  out.m_stroke = gs.GetStrokeColor();
}

ColorSpace CopyColorSpaceToDoc(const ColorSpace& cs, SDF::SDFDoc& target) {
  SDF::Obj* obj = cs.GetSDFObj();
  SDF::SDFDoc* doc = obj ? obj->GetDoc() : nullptr;
  // A space without an object, or whose object has no document, has nothing to import and is
  // returned as it is.
  if (!doc || doc == &target) return cs;
  return ColorSpace(target.ImportObj(obj, true));
}

bool ReplaceColorSpaceOfKind(ColorSpace& cs, const ColorSpace& replacement, Int32 kind) {
  if (!cs.IsValid()) return false;
  const ColorSpace::Type type = cs.GetType();
  // The space's own type is tested first, so asking for Indexed replaces an Indexed space whole
  // and does not look at its base.
  if (type == kind) {
    cs = replacement;
    return true;
  }
  if (type == ColorSpace::e_indexed || type == ColorSpace::e_pattern) {
    ColorSpace base = cs.GetBaseColorSpace();
    if (!base.IsValid() || base.GetType() != kind) return false;
    cs.SetBaseColorSpace(replacement);
    return true;
  }
  if (type == ColorSpace::e_separation || type == ColorSpace::e_device_n) {
    ColorSpace alt = cs.GetAlternateColorSpace();
    if (!alt.IsValid() || alt.GetType() != kind) return false;
    cs.SetAlternateColorSpace(replacement);
    return true;
  }
  return false;
}

bool ColorKeyLess::operator()(const ColorKey& a, const ColorKey& b) const {
  const SDF::Obj* oa = a.m_cs.IsValid() ? a.m_cs.GetSDFObj() : nullptr;
  const SDF::Obj* ob = b.m_cs.IsValid() ? b.m_cs.GetSDFObj() : nullptr;
  // std::less gives a total order even for pointers to unrelated objects, which the built-in
  // comparison does not promise.
  if (oa != ob) return std::less<const SDF::Obj*>()(oa, ob);
  Int32 n = a.m_cs.IsValid() ? a.m_cs.GetComponentNum() : 0;
  // Never past the storage of either colour.
  const Int32 room_a = a.m_color.UsesHeap() ? a.m_color.GetHeapCount() : 4;
  const Int32 room_b = b.m_color.UsesHeap() ? b.m_color.GetHeapCount() : 4;
  n = std::max(0, std::min(n, std::min(room_a, room_b)));
  // Compares raw bytes, so the order is consistent but not numeric, and 0.0 and -0.0 are different
  // keys. Two invalid spaces reach this with a count of 0 and compare as equivalent.
  return std::memcmp(a.m_color.Data(), b.m_color.Data(), static_cast<std::size_t>(n) * sizeof(double)) < 0;
}

void ByteColorCache::Fill(Byte v) {
  m_done[v] = true;
  Byte* entry = m_table + static_cast<std::size_t>(v) * 4;
  if (m_cs && m_cs->IsValid()) {
    // The base modes take precedence over the entry size and store base components without
    // converting them. Scaling truncates, so 0.5 becomes 127.
    if (m_from_base_gray) {
      ColorPt base;
      m_cs->GetBaseColor(v, base);
      entry[0] = static_cast<Byte>(static_cast<int>(255 * base.Get(0)));
    } else if (m_from_base) {
      ColorPt base;
      m_cs->GetBaseColor(v, base);
      // Limited to four components because entries are four bytes apart; a fifth would spill into
      // the next entry.
      const Int32 n = std::min<Int32>(m_cs->GetBaseCompNum(), 4);
      for (Int32 i = 0; i < n; ++i) entry[i] = static_cast<Byte>(static_cast<int>(255 * base.Get(i)));
    } else if (m_entry_size == 3) {
      m_cs->Convert2RGB(&v, 1, entry);
      // Convert2RGB writes red first, while three-byte entries are kept blue first.
      std::swap(entry[0], entry[2]);
    } else if (m_entry_size == 4) {
      m_cs->Convert2CMYK(&v, 1, entry);
    } else if (m_entry_size == 1) {
      m_cs->Convert2Gray(&v, 1, entry);
    }
    return;
  }
  // Without a valid space the sample itself is taken as gray. CMYK entries are inverted on all
  // four plates, so sample 0 gives 255 on each and sample 255 gives 0.
  if (m_entry_size == 3) {
    entry[0] = entry[1] = entry[2] = v;
  } else if (m_entry_size == 4) {
    entry[0] = entry[1] = entry[2] = entry[3] = static_cast<Byte>(255 - v);
  } else if (m_entry_size == 1) {
    entry[0] = v;
  }
}

}  // namespace PDF
}  // namespace zel
