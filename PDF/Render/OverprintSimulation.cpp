/*
 * Replaces colours in a graphics state with RGB ones for overprint simulation. BeginPage settles
 * whether the page works in CMYK, and the conversions for that page follow this choice and share a
 * cache.
 */
#include "PDF/Render/OverprintSimulation.h"

#include "Common/Exception.h"
#include "PDF/GState.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

bool OverprintSimulation::UsesCMYKSimulation(SDF::Obj* page) const {
  if (page == nullptr) return m_simulation;
  // An exception while reading the page group falls back to the general setting.
  try {
    SDF::Obj* group = page->FindObj("Group");
    if (group != nullptr) group = group->Resolve();
    SDF::Obj* cs = group != nullptr && group->IsDict() ? group->FindObj("CS") : nullptr;
    if (cs == nullptr) return m_simulation;
    switch (ColorSpace::GetTypeFromObj(cs)) {
      case ColorSpace::e_device_rgb: return false;
      case ColorSpace::e_device_cmyk: return true;
      default: return m_simulation;
    }
  } catch (const Common::Exception&) {
    return m_simulation;
  }
}

void OverprintSimulation::BeginPage(SDF::Obj* page) {
  // Cached results depend on the page's CMYK choice, which is not part of the key, so they must
  // not carry over.
  m_cache.clear();
  m_page_cmyk = UsesCMYKSimulation(page);
}

bool OverprintSimulation::ConvertForSimulation(const ColorSpace& cs, const ColorPt& c, ColorPt& out) {
  if (!cs.IsValid()) return false;
  const ColorSpace::Type type = cs.GetType();
  if (type == ColorSpace::e_pattern) return false;
  // Device RGB needs no conversion unless the page is CMYK.
  if (type == ColorSpace::e_device_rgb && !m_page_cmyk) return false;
  ColorKey key{cs, c};
  auto it = m_cache.find(key);
  if (it != m_cache.end()) {
    out = it->second;
    return true;
  }
  ColorPt rgb;
  // Going through CMYK first limits the colour to what that space can express.
  if (m_page_cmyk) {
    ColorPt cmyk;
    cs.Convert2CMYK(c, cmyk);
    ColorSpace::CreateDeviceCMYK().Convert2RGB(cmyk, rgb);
  } else {
    cs.Convert2RGB(c, rgb);
  }
  m_cache.emplace(std::move(key), rgb);
  out = rgb;
  return true;
}

void OverprintSimulation::PrepareGStateForSimulation(GState& gs) {
  gs.SetSoftMask(nullptr);
  gs.SetStrokeOverprint(false);
  gs.SetFillOverprint(false);
  gs.SetOverprintMode(0);
  gs.SetStrokeAdjust(false);
  gs.SetBlendMode(e_bl_normal);
  // Cleared before the early return, so flags from an earlier state do not survive when colours
  // are kept.
  m_record.fill_converted = m_record.stroke_converted = false;
  if (m_keep_colors) return;
  ColorPt rgb;
  // The original space and colour are recorded before being overwritten.
  m_record.fill_space = gs.GetFillColorSpace();
  m_record.fill = gs.GetFillColor();
  if (ConvertForSimulation(m_record.fill_space, m_record.fill, rgb)) {
    gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetFillColor(rgb);
    m_record.fill_converted = true;
  }
  m_record.stroke_space = gs.GetStrokeColorSpace();
  m_record.stroke = gs.GetStrokeColor();
  if (ConvertForSimulation(m_record.stroke_space, m_record.stroke, rgb)) {
    gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetStrokeColor(rgb);
    m_record.stroke_converted = true;
  }
}

}  // namespace PDF
}  // namespace zel
