// What the image sample filters need of a colour space: its component count,
// an optional palette, and conversions to RGB or CMYK of one colour or of a
// row of 8-bit samples. The colour-space layer implements it; the filters
// hold it as a shared handle.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"

namespace zel {
namespace PDF {

class iImage2ColorConverter {
 public:
  virtual ~iImage2ColorConverter() = default;

  virtual UInt32 GetComponentNum() const = 0;

  // Indexed spaces: the highest palette index, or -1 for other spaces.
  virtual Int32 GetPaletteHighVal() const { return -1; }
  // Indexed spaces: the RGB bytes of palette entry `index` (0..high value).
  virtual void GetPaletteRGB(UInt32 index, Byte* rgb) const {}
  // Indexed spaces: the CMYK bytes of palette entry `index`. The default
  // derives them from GetPaletteRGB.
  virtual void GetPaletteCMYK(UInt32 index, Byte* cmyk) const;
  // Indexed spaces: the component count of the base space (0 when the space
  // cannot give its entries in base components), and the base components of
  // entry `index` as bytes (0..255 over each component's range).
  virtual UInt32 GetPaletteBaseComponentNum() const { return 0; }
  virtual void GetPaletteBaseColor(UInt32 index, Byte* components) const {}

  // True when rows of 8-bit samples convert in one call (device spaces);
  // false asks the filters to convert each decoded pixel through a ColorPt.
  virtual bool ConvertsRows() const = 0;

  // One colour, one value per component, to red, green and blue in 0 to 1.
  virtual void Convert2RGB(const ColorPt& in, ColorPt& out) const = 0;
  // n bytes of 8-bit samples in the space's layout to n / components RGB
  // triples. Input and output never overlap.
  virtual void Convert2RGB(const Byte* in, UInt32 n, Byte* out) const = 0;

  // One colour to cyan, magenta, yellow and black in 0 to 1. The default goes
  // through Convert2RGB with full black generation and undercolour removal.
  virtual void Convert2CMYK(const ColorPt& in, ColorPt& out) const;
  // n bytes of 8-bit samples to n / components CMYK quadruples; input and
  // output never overlap. The default goes through the RGB row form.
  virtual void Convert2CMYK(const Byte* in, UInt32 n, Byte* out) const;
};

using Image2ColorSpace = std::shared_ptr<const iImage2ColorConverter>;

}  // namespace PDF
}  // namespace zel
