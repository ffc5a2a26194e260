// Colours of a page whose overprint is simulated: the page is composed
// through CMYK and the renderer is handed plain DeviceRGB colours. Each
// distinct (space, colour) is converted once; the cache is emptied at every
// page so that it cannot grow over a long document.
#pragma once

#include <map>

#include "Common/ColorPt.h"
#include "PDF/ColorSpace.h"
#include "PDF/ColorHelpers.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class GState;

class OverprintSimulation {
 public:
  // The rasterizer's decision for the document (on, off, or PDF/X).
  void SetSimulation(bool on) noexcept { m_simulation = on; }
  bool Simulation() const noexcept { return m_simulation; }
  // Whether the page is simulated through CMYK: its /Group /CS decides for
  // DeviceRGB (no) and DeviceCMYK (yes), anything else the setting.
  bool UsesCMYKSimulation(SDF::Obj* page) const;
  // Starts a page: the colour cache is emptied and the page's flag set.
  void BeginPage(SDF::Obj* page);
  bool PageThroughCMYK() const noexcept { return m_page_cmyk; }
  void SetKeepColors(bool keep) noexcept { m_keep_colors = keep; }

  // The RGB a colour is rendered with; false when it is left as it is
  // (patterns; DeviceRGB unless the page goes through CMYK).
  bool ConvertForSimulation(const ColorSpace& cs, const ColorPt& c, ColorPt& out);
  // Rewrites the state: no soft mask, overprint or stroke adjustment, blend
  // mode Normal, and (unless colours are kept) converted fill and stroke.
  void PrepareGStateForSimulation(GState& gs);

  size_t CacheSize() const noexcept { return m_cache.size(); }

  // The colours of the state before the last preparation.
  struct Record {
    ColorSpace fill_space, stroke_space;
    ColorPt fill, stroke;
    bool fill_converted = false, stroke_converted = false;
  };
  const Record& LastRecord() const noexcept { return m_record; }

 private:
  bool m_simulation = false;
  bool m_page_cmyk = false;
  bool m_keep_colors = false;
  Record m_record;
  std::map<ColorKey, ColorPt, ColorKeyLess> m_cache;
};

}  // namespace PDF
}  // namespace zel
