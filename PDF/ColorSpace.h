// The colour-space handle: a value over one shared colour-space
// implementation (PDF/Color/ColorSpaceImpl.h). Binding a handle to a
// colour-space object of a document shares one implementation per object
// through the document's shared-resource cache. Every operation of an
// empty handle throws "NULL ColorSpace".
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "PDF/Function/Function.h"
#include "SDF/ResourceHandle.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF

namespace PDF {
namespace Color {
class ColorSpaceImpl;
}

class ColorSpace {
 public:
  // The kinds, by their type codes.
  enum Type : Int32 {
    e_device_gray = 0,
    e_device_rgb = 1,
    e_device_cmyk = 2,
    e_cal_gray = 3,
    e_cal_rgb = 4,
    e_lab = 5,
    e_icc = 6,
    e_indexed = 7,
    e_pattern = 8,
    e_separation = 9,
    e_device_n = 10,
    e_null = 11,
  };

  // Colour spaces bound inside colour spaces (bases, alternates, colorants)
  // are bound at most this deep, which also stops reference cycles.
  static constexpr Int32 kMaxNesting = 16;

  // An empty handle.
  ColorSpace() noexcept = default;
  // Binds to the shared implementation of a colour-space object (a null
  // object gives an empty handle). Throws "Unknown color space." for an
  // object of no known kind and "Corrupt CS" when another kind of resource
  // is registered for the object.
  explicit ColorSpace(SDF::Obj* obj);
  // A space whose results pass through the transfer functions of
  // `transfer_obj`, registered under `key_obj`; a key without a document
  // gives a space owned by this handle alone.
  ColorSpace(SDF::Obj* cs_obj, SDF::Obj* transfer_obj, SDF::Obj* key_obj);
  ColorSpace(const ColorSpace&) = default;
  ColorSpace& operator=(const ColorSpace&) = default;
  ~ColorSpace() = default;

  // A handle that owns `impl` alone.
  static ColorSpace Adopt(std::unique_ptr<Color::ColorSpaceImpl> impl);
  // A handle that uses `impl` without owning it.
  static ColorSpace Borrow(Color::ColorSpaceImpl* impl) noexcept;

  // Copies of the process-wide device spaces (and the bare Pattern space).
  static ColorSpace CreateDeviceGray();
  static ColorSpace CreateDeviceRGB();
  static ColorSpace CreateDeviceCMYK();
  static ColorSpace CreatePattern();

  // The kind of a colour-space object, without building a space.
  static Type GetTypeFromObj(SDF::Obj* obj);

  bool IsValid() const noexcept { return !m_ref.IsEmpty(); }
  explicit operator bool() const noexcept { return IsValid(); }
  // Same shared implementation.
  bool IsSame(const ColorSpace& other) const noexcept { return m_ref.Get() == other.m_ref.Get(); }
  Color::ColorSpaceImpl* GetImpl() const noexcept;

  Type GetType() const;
  Int32 GetComponentNum() const;
  void InitColor(ColorPt& color) const;
  // Per component, the lowest value and the width of the value range.
  void InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const;

  void Convert2Gray(const ColorPt& in, ColorPt& out) const;
  // Buffers: 8 bits per component, pixels without gaps; whole pixels of
  // `in_len` bytes are converted (1, 3 or 4 bytes out per pixel).
  void Convert2Gray(const Byte* in, UInt32 in_len, Byte* out) const;
  void Convert2RGB(const ColorPt& in, ColorPt& out) const;
  void Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const;
  // The buffer form over exactly 4 input bytes.
  void Convert2RGB(const Byte* in, Byte* out) const;
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const;
  void Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const;
  // The buffer form over exactly 3 input bytes.
  void Convert2CMYK(const Byte* in, Byte* out) const;

  ColorSpace GetAlternateColorSpace() const;
  void SetAlternateColorSpace(const ColorSpace& alt);
  ColorSpace GetBaseColorSpace() const;
  void SetBaseColorSpace(const ColorSpace& base);
  Int32 GetHighVal() const;
  const Byte* GetLookupTable() const;
  void GetBaseColor(Byte index, ColorPt& out) const;
  Int32 GetBaseCompNum() const;
  Function GetTintFunction() const;
  bool IsAll() const;
  bool IsNone() const;
  // Four ints (cyan, magenta, yellow, black): the 1-based component that
  // carries the process colour, or 0; null when there is none.
  const Int32* GetCmykChannelMap() const;
  // One int per component: its process colour (0-3) or -1; null likewise.
  const Int32* GetChannelCmykMap() const;

  // The blending space a transparency group in this space uses: 4 (RGB)
  // or 5 (CMYK). With a colour-management engine and a space built from an
  // object: DeviceRGB and three-component ICC spaces give 4, DeviceCMYK and
  // other ICC spaces 5; otherwise 5 when `prefer_cmyk`, else 4.
  Int32 GetBlendKind(bool prefer_cmyk) const;

  // The object the space was built from (null for an empty handle).
  SDF::Obj* GetSDFObj() const;
  SDF::SDFDoc* GetDoc() const;

 private:
  Color::ColorSpaceImpl& Impl(const char* operation) const;
  // Binds to the resource the document registered for `key`; false when none.
  bool FindRegistered(SDF::Obj* key);
  // Registers a new implementation under `key` in its document (or owns it
  // alone without one) and binds to the registered resource.
  void Register(SDF::Obj* key, std::unique_ptr<Color::ColorSpaceImpl> impl);
  // "Corrupt CS" when the bound resource is no colour space.
  void CheckKind();

  SDF::ResourceHandle m_ref;
};

}  // namespace PDF
}  // namespace zel
