// Small colour operations shared by the content reader, the display-list
// reader and the renderers: default-space substitution, ordering of
// (colour space, colour) keys, and the per-byte colour table of image spans.
#pragma once

#include <memory>

#include "Common/ColorPt.h"
#include "PDF/ColorSpace.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class ElementBuilderImpl;
class GState;

// The "CS" and "cs" operators: bind a space to `cs_obj` (binding errors
// such as "Unknown color space." propagate), substitute the reader's default
// spaces when it has any, keep `cs_obj` as the state's colour-space operand
// and, unless the state's colours are locked, set the space (marking space
// and colour changed) and its initial colour.
void SetStrokeColorSpace(ElementBuilderImpl& element, std::shared_ptr<SDF::Obj> cs_obj);
void SetFillColorSpace(ElementBuilderImpl& element, std::shared_ptr<SDF::Obj> cs_obj);

// The colours of a graphics state at one moment.
struct ColorSnapshot {
  Byte m_flags[2] = {0, 0};
  ColorSpace m_fill_cs;
  ColorSpace m_stroke_cs;
  ColorPt m_fill;
  ColorPt m_stroke;
};
void TakeColorSnapshot(GState& gs, ColorSnapshot& out);

// A handle usable in `target`: when the space's object belongs to another
// document, the object is imported (with what it refers to) and a new space
// bound to the copy; otherwise a copy of the handle.
ColorSpace CopyColorSpaceToDoc(const ColorSpace& cs, SDF::SDFDoc& target);

// Replaces `cs` by `replacement` when it has type `kind`; for Indexed and
// Pattern spaces whose base has that type, the base; for Separation and
// DeviceN spaces whose alternate has it, the alternate. One level only.
// True when something was replaced.
bool ReplaceColorSpaceOfKind(ColorSpace& cs, const ColorSpace& replacement, Int32 kind);

struct ColorKey {
  ColorSpace m_cs;
  ColorPt m_color;
};

// Orders keys by the address of their spaces' objects, then by the bytes
// of their colours over the first key's component count.
struct ColorKeyLess {
  bool operator()(const ColorKey& a, const ColorKey& b) const;
};

// The colour of each one-byte sample value, filled when first asked for:
// 1 byte (gray), 3 (blue, green, red) or 4 (CMYK) per entry.
class ByteColorCache {
 public:
  ByteColorCache(const ColorSpace* cs, Int32 entry_size, bool from_base_gray, bool from_base)
      : m_cs(cs), m_entry_size(entry_size), m_from_base_gray(from_base_gray), m_from_base(from_base) {}

  // The entry of sample value `v`.
  const Byte* Get(Byte v) {
    if (!m_done[v]) Fill(v);
    return m_table + static_cast<std::size_t>(v) * 4;
  }
  void Fill(Byte v);
  Int32 EntrySize() const noexcept { return m_entry_size; }

 private:
  const ColorSpace* m_cs;
  bool m_done[256] = {};
  Byte m_table[256 * 4] = {};  // entries at 4-byte strides, the first m_entry_size bytes used
  Int32 m_entry_size;
  bool m_from_base_gray;
  bool m_from_base;
};

}  // namespace PDF
}  // namespace zel
