// The colour-space implementations behind ColorSpace handles. Each kind
// converts its colours to gray, RGB and CMYK, one colour point at a time or
// over buffers of 8-bit samples. Create builds the kind a colour-space
// object asks for; operations that do not apply to a kind throw
// "<operation>() can't be applied to this type of color space.".
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "PDF/ColorSpace.h"
#include "PDF/Function/Function.h"
#include "SDF/SharedResource.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF

namespace PDF {
namespace Color {

// Conversions of one-component samples kept by sample value, in two tables
// (RGB and CMYK bytes), each entry marked with the colour engine's
// generation it was made under. The tables are made on first use and read
// and written without locks by every thread using the space.
class SampleMemo {
 public:
  SampleMemo() = default;
  SampleMemo(const SampleMemo&) = delete;
  SampleMemo& operator=(const SampleMemo&) = delete;
  ~SampleMemo();

  // The `count` (at most 4) bytes kept for sample `v` in `table` (0 or 1)
  // under `generation`, when there are.
  bool Find(Int32 table, Byte v, UInt32 generation, Byte* out, Int32 count) const noexcept;
  void Store(Int32 table, Byte v, UInt32 generation, const Byte* bytes, Int32 count) const;
  // Drops every entry (the space's conversion has changed).
  void Forget() const noexcept;

 private:
  struct Slots;
  mutable std::atomic<Slots*> m_slots{nullptr};
};

class ColorSpaceImpl : public SDF::SharedResource {
 public:
  ~ColorSpaceImpl() override;

  // A new implementation for a colour-space object: a name, an array or an
  // ICC profile stream. Throws "Unknown color space." for anything else.
  static std::unique_ptr<ColorSpaceImpl> Create(SDF::Obj* obj);

  SDF::Obj* GetSDFObj() const override { return m_obj; }
  SDF::SDFDoc* GetDoc() const override { return m_doc; }

  virtual Int32 GetType() const = 0;
  virtual Int32 GetComponentNum() const = 0;
  virtual void InitColor(ColorPt& color) const = 0;
  // Default: low 0 and range 1 for every component.
  virtual void InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const;
  virtual void Convert2Gray(const ColorPt& in, ColorPt& out) const = 0;
  // Default: each whole pixel (byte / 255 per component; the palette index
  // itself for Indexed) through the point form, one byte out.
  virtual void Convert2Gray(const Byte* in, UInt32 in_len, Byte* out) const;
  virtual void Convert2RGB(const ColorPt& in, ColorPt& out) const = 0;
  virtual void Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const = 0;
  virtual void Convert2CMYK(const ColorPt& in, ColorPt& out) const = 0;
  virtual void Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const = 0;
  virtual ColorSpace GetAlternateColorSpace() const;
  virtual void SetAlternateColorSpace(const ColorSpace& alt);
  virtual ColorSpace GetBaseColorSpace() const;
  virtual void SetBaseColorSpace(const ColorSpace& base);
  virtual Int32 GetHighVal() const;
  virtual const Byte* GetLookupTable() const;
  virtual void GetBaseColor(Byte index, ColorPt& out) const;
  virtual Int32 GetBaseCompNum() const;
  virtual Function GetTintFunction() const;
  virtual bool IsAll() const;
  virtual bool IsNone() const;
  virtual const Int32* GetCmykChannelMap() const;
  virtual const Int32* GetChannelCmykMap() const;

 protected:
  // Takes the object and its document (none for an object without one).
  explicit ColorSpaceImpl(SDF::Obj* obj);

  // The shared rule of the one-byte-per-pixel kinds: each byte b as the
  // colour b / 255 through the point form, `out_comps` bytes out.
  void ConvertOneComponentBuffer(const Byte* in, UInt32 in_len, Byte* out, bool to_rgb) const;

  SDF::Obj* m_obj;
  // ConvertOneComponentBuffer's results.
  SampleMemo m_sample_memo;
  SDF::SDFDoc* m_doc;
};

}  // namespace Color
}  // namespace PDF
}  // namespace zel
