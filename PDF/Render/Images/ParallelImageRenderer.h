// The image renderer of a page render context: the switches every image is
// drawn with (smoothing, analysis rendering, high-quality resampling, the
// "black images" option), the slice-renderer factory whose flags follow
// them, the pool that lends the image's scratch buffers, and the per-image
// parameters: which colour space converts the samples, whether the
// graphics state's transfer function applies, and the renderer kind.
//
// The context builds one renderer when a page render starts
// (PageRenderContext::CreateImageRenderer); every image of the page is
// drawn through its RenderImage, which brings its switches in line with the
// context's before the image and tells the element reader the image
// quality mode.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/LargeBufferPool.h"
#include "Filters/Filter.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/Images/ImageRenderChoice.h"
#include "PDF/Render/Images/ImageSliceRendererFactory.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class CachedImage;
class Element;
class IElementReader;
class PageRenderContext;

// Flags of an image renderer.
namespace ImageRendererFlags {
constexpr UInt32 kSmoothing = 0x1;
constexpr UInt32 kStored = 0x2;    // kept and passed on; images do not read it
constexpr UInt32 kAnalysis = 0x4;  // images drawn as a constant black image
constexpr UInt32 kHighQuality = 0x20;
}  // namespace ImageRendererFlags

class ImageRenderer {
 public:
  virtual ~ImageRenderer() = default;
  // Draws an image element placed by `matrix` (the device matrix, the
  // element's own matrix applied first); a failure is reported and the
  // page goes on. Always true.
  virtual bool RenderImage(const Common::Matrix2D& matrix, Element& element) = 0;
  // Stores the reader drawn from; it is told the image quality mode.
  virtual void SetElementReader(IElementReader* target) = 0;
  virtual ImageRenderer* GetParallelRenderer() = 0;
  virtual const char* GetName() const = 0;
  // Frees the storage of the pool's idle buffers.
  virtual void ReleaseUnusedBuffers() = 0;
  // Takes every buffer back into the pool, then frees their storage.
  virtual void ResetBuffers() = 0;
  // Sets or clears `bits` of the flags word.
  virtual void SetFlag(UInt32 bits, bool on) noexcept {
    if (on)
      m_flags |= bits;
    else
      m_flags &= ~bits;
  }
  UInt32 Flags() const noexcept { return m_flags; }

 protected:
  UInt32 m_flags = 0;
};

class ParallelImageRenderer final : public ImageRenderer {
 public:
  // The switches of `ctx` at construction: smoothing (flag 0x1), the
  // flatten analysis under way (0x4), high-quality resampling (0x20, which
  // sets 0x1 too), "black images", and the token count (1 with "parallel
  // render", else "threads", 0 meaning 2).
  // `ctx` is the context that owns the renderer and that it draws into.
  explicit ParallelImageRenderer(PageRenderContext& ctx);

  bool RenderImage(const Common::Matrix2D& matrix, Element& element) override;
  void SetElementReader(IElementReader* target) override;
  ImageRenderer* GetParallelRenderer() override { return this; }
  const char* GetName() const override { return "Parallel Image Renderer"; }
  void ReleaseUnusedBuffers() override { m_pool.FreeUnusedHeap(); }
  void ResetBuffers() override;
  // Besides the bits: 0x20 on also sets 0x1 and the factory's
  // high-quality bit, off clears that bit; 0x1 on clears the factory's
  // smoothing-off bit, off sets it. The target then learns the quality
  // mode.
  void SetFlag(UInt32 bits, bool on) noexcept override;

  // 2 with high-quality resampling, else 1.
  Int32 QualityMode() const noexcept { return (m_flags & ImageRendererFlags::kHighQuality) ? 2 : 1; }
  bool Smoothing() const noexcept { return (m_flags & ImageRendererFlags::kSmoothing) != 0; }
  // Non-mask images are drawn as one black sample over their quad.
  bool ConstantImages() const noexcept { return (m_flags & ImageRendererFlags::kAnalysis) || m_black_images; }
  bool BlackImages() const noexcept { return m_black_images; }
  UInt32 ThreadCount() const noexcept { return m_threads; }
  IElementReader* Target() const noexcept { return m_target; }

  // Takes over what changed in `ctx`'s switches (through SetFlag) and its
  // reader as the target.
  void Sync(const PageRenderContext& ctx);

  ImageSliceRendererFactory& Factory() noexcept { return m_factory; }
  LargeBufferPool& Pool() noexcept { return m_pool; }

  // Idle pool storage kept from one image to the next: the coverage
  // buffers of a page's usual images fit; those of a huge image are freed
  // when it is done.
  static constexpr UInt64 kKeptPoolBytes = UInt64{32} << 20;

  // The time one image is drawn: when the outermost image starts and ends
  // every pooled buffer is free again (an image drawn while another's
  // buffers are lent out, inside a pattern its stencil mask paints, leaves
  // them lent); at its end, idle storage past kKeptPoolBytes is freed.
  class ImageScope {
   public:
    explicit ImageScope(ParallelImageRenderer& r) noexcept;
    ~ImageScope();
    ImageScope(const ImageScope&) = delete;
    ImageScope& operator=(const ImageScope&) = delete;

   private:
    ParallelImageRenderer& m_r;
  };
  // A zeroed buffer of `bytes` from the pool, lent until the outermost
  // image ends; null when the pool cannot lend that much.
  Byte* AcquireZeroed(UInt64 bytes);
  // Bytes of storage the pool holds.
  UInt64 PoolBytes() const noexcept;

 private:
  static UInt32 SwitchFlags(const PageRenderContext& ctx) noexcept;

  PageRenderContext* m_ctx;
  bool m_black_images = false;
  UInt32 m_threads = 2;
  IElementReader* m_target = nullptr;
  UInt32 m_depth = 0;
  Int32 m_factory_bits = 0;
  ImageSliceRendererFactory m_factory;
  LargeBufferPool m_pool;
};

// The graphics state's transfer function over an image's colour space: a
// colour space that converts with the transfer applied, and its tables for
// rows already converted to BGRA pixels or to gray.
class ImageTransferConverter {
 public:
  // Null without a transfer (none, or a name: /Identity, /Default), without
  // a colour space, or for a transfer that is not one function or an array
  // of one or four (the image then draws without it).
  static std::unique_ptr<ImageTransferConverter> Make(const ColorSpace& cs, SDF::Obj* transfer);

  const ColorSpace& ConvertedSpace() const noexcept { return m_space; }
  // The output of RGB channel k (0 red, 1 green, 2 blue) for byte v.
  Byte Map(Int32 k, Byte v) const noexcept { return m_rgb[k][v]; }
  // The same table for the three channels (gray stays gray).
  bool Neutral() const noexcept { return m_neutral; }
  // The tables of B, G and R, 256 bytes each, for BGRA pixels: what the
  // image's converter stage maps them through.
  void BlueGreenRedTables(Byte* out) const noexcept;

 private:
  ColorSpace m_space;
  Byte m_rgb[3][256] = {};
  bool m_neutral = true;
};

// The colour space that converts the samples of a gray or spot-output
// record (its own, an Indexed space's base, DeviceGray without one); an
// empty handle for other records.
ColorSpace ImageConverterSpace(const CachedImage& record);
// The transfer function a record carries over its converter space; null
// without either.
std::unique_ptr<ImageTransferConverter> RecordTransfer(const CachedImage& record);

// What one image is drawn with beyond its placement.
struct ImageRenderParams {
  UInt32 flags = 0;         // the record's ImageFlags, kSpotOutput on spot plates
  ColorSpace color_space;   // for gray and spot-output images: converts the samples
  std::unique_ptr<ImageTransferConverter> transfer;
  // The record the image is decoded with (its transfer and value tables
  // are built from it by the pipeline); null for a stencil mask and when
  // no record can be built.
  std::shared_ptr<CachedImage> record;
  ImageRenderChoiceInput choice;  // flags, colour space and transfer filled in
};

// The parameters of `e` drawn on `ctx`: the record's flags (from the page's
// image records, or built for an inline image), the spot-output flag when
// the page has spot plates, the colour space of a gray or spot-output
// image (an Indexed space's base; DeviceGray when it has none), and the
// transfer function of the element's state over that space. A record that
// cannot be built leaves the flags 0.
ImageRenderParams PrepareImageRenderParams(PageRenderContext& ctx, Element& e);

}  // namespace PDF
}  // namespace zel
