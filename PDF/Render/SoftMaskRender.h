// The soft mask of a graphics state for one paint: the mask's group is
// drawn by a private render context over its backdrop (luminosity masks)
// or transparent (alpha masks) into a buffer covering the paint, reduced
// to one byte per pixel (luminosity or alpha, then the transfer function)
// and bound to the page's pixel format until the scope ends. Outside the
// buffer every pixel takes the backdrop's value. A mask already being
// drawn for the page (its group uses the same mask) is not drawn again:
// the paint goes on unmasked.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

class GState;
class ISoftMask;
class PageRenderContext;


// One drawn soft mask: a byte per pixel of the device rectangle
// (x0, y0) + (width, height), rows `stride` bytes apart, `size` bytes.
struct SoftMaskBitmap {
  Int32 x0 = 0, y0 = 0, width = 0, height = 0, stride = 0;
  std::unique_ptr<Byte[]> bytes;
  size_t size = 0;
};

// The soft masks drawn during one render, for the next paints under the
// same mask: a mask depends on its dictionary, its matrix, the resources
// it falls back to and the content in progress, not on the paint, so a
// kept mask whose rectangle holds the one needed serves it. The second
// paint of a mask that needs another rectangle draws the mask over the
// whole render buffer (clipped to the group's box) once, so a mask under
// many small paints is drawn at most twice. Bounded in count and bytes.
class SoftMaskCache {
 public:
  struct Key {
    const void* mask = nullptr;
    Common::Matrix2D m;
    const void* resources = nullptr;
    UInt32 nesting = 0;
    std::set<const void*> in_progress;
    bool operator==(const Key& o) const noexcept;
  };
  static constexpr size_t kMaxItems = 8;
  static constexpr size_t kMaxBytes = size_t{64} << 20;

  // The kept mask for `key` holding the rectangle, or null; `seen` tells
  // whether some mask for `key` is kept at all.
  std::shared_ptr<const SoftMaskBitmap> Find(const Key& key, Int32 x0, Int32 y0, Int32 x1, Int32 y1, bool& seen);
  void Store(const Key& key, std::shared_ptr<const SoftMaskBitmap> mask);
  size_t Size() const noexcept { return m_items.size(); }

 private:
  struct Item {
    Key key;
    std::shared_ptr<const SoftMaskBitmap> mask;
  };
  std::vector<Item> m_items;  // most recent last
};

// Luminosity of a BGRA pixel, rounded.
UInt32 MaskLuminosity(UInt32 b, UInt32 g, UInt32 r) noexcept;

// Draws the soft mask of `gs` for a paint over the device rectangle `area`
// (the clip rectangle when null) and binds it to the context's pixel
// format (`bound` tells whether it did; `held` keeps the mask's pixels).
// False when nothing painted under the mask can show: the paint is then
// skipped. A state without a usable mask, or whose mask is being drawn
// already, binds nothing and lets everything through.
bool RenderSoftMask(PageRenderContext& ctx, GState& gs, const Common::Rect* area,
                    std::shared_ptr<const SoftMaskBitmap>& held, bool& bound);

// RenderSoftMask for one paint: the pixel format's mask fields come back
// as they were when the scope ends.
class SoftMaskScope {
 public:
  // `area`: the device bounds of the paint; null: the clip rectangle.
  SoftMaskScope(PageRenderContext& ctx, GState& gs, const Common::Rect* area);
  ~SoftMaskScope();
  SoftMaskScope(const SoftMaskScope&) = delete;
  SoftMaskScope& operator=(const SoftMaskScope&) = delete;

  // False when the mask lets nothing through (the paint is skipped).
  bool Visible() const noexcept { return m_visible; }
  // Whether a mask is bound.
  bool Bound() const noexcept { return m_bound; }
  // Whether the bound mask gives every pixel of the device box [x0, x1) x
  // [y0, y1) the value 0, so that nothing painted there can show.
  bool HidesBox(Int32 x0, Int32 y0, Int32 x1, Int32 y1) const noexcept;

 private:
  PageRenderContext& m_ctx;
  bool m_visible = true;
  bool m_bound = false;
  std::shared_ptr<const SoftMaskBitmap> m_mask;
  // The pixel format's mask fields before.
  const Byte* m_saved_mask = nullptr;
  Int32 m_saved_x = 0, m_saved_y = 0, m_saved_w = 0, m_saved_h = 0;
  UInt64 m_saved_stride = 0;
  UInt32 m_saved_outside = 0;
};

}  // namespace PDF
}  // namespace zel
