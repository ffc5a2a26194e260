// A box border: four sides and two diagonals (SimpleBorder each), a
// background colour, optional clipping insets, and a lazily made extras
// record (background image or gradient, depth level, transformation,
// floating-obstruction flag, corner arc size). It draws its background,
// clip and line layers into a content handler.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {

// A background picture as a border keeps it: the image record, whose bytes
// point into the border's own copy of them, so the buffer a caller set the
// picture from may go away afterwards.
class KeptImage {
 public:
  explicit KeptImage(const ImageRecord& image);
  KeptImage(const KeptImage& other) : KeptImage(other.m_record) {}
  KeptImage& operator=(const KeptImage&) = delete;
  const ImageRecord& Record() const noexcept { return m_record; }

 private:
  ImageRecord m_record;
  std::vector<Byte> m_bytes;
};

class SimpleBoxBorder : public iBoxBorder {
 public:
  struct DrawCache {
    std::unique_ptr<KeptImage> image;
    std::unique_ptr<Gradient> gradient;
    double depth = 0;
    bool depth_relative = true;
    bool floating_obstruction = false;
    bool transform_active = false;
    double transform[6] = {1, 0, 0, 1, 0, 0};
    double arc_size = 0;

    DrawCache() = default;
    DrawCache(const DrawCache& o);
  };

  SimpleBoxBorder() = default;
  SimpleBoxBorder(const SimpleBoxBorder& other);
  SimpleBoxBorder& operator=(const SimpleBoxBorder& other);
  ~SimpleBoxBorder() override;

  // Background, clip, depth and transformation, then the line layers of
  // the sides and the diagonals.
  using iDrawableBox::Draw;
  void Draw(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const override;

  iBoxBorder& SetSidesThickness(const UInt8* edges, UInt32 count, Int32 value) override;
  iBoxBorder& SetSidesOffset(const UInt8* edges, UInt32 count, Int32 value) override;
  iBoxBorder& SetSidesColor(const UInt8* edges, UInt32 count, UInt32 value) override;
  iBoxBorder& SetAllThickness(Int32 value) override;
  iBoxBorder& SetAllOffset(Int32 value) override;
  iBoxBorder& SetAllColor(UInt32 value) override;
  iBoxBorder& SetAllGradient(const Gradient& gradient) override;
  iBoxBorder& SetAllStyle(Int32 style) override;
  iBoxBorder& CopyFrom(const iBoxBorder& other) override;
  // Bit 0 of flags also writes defaults and nulls.
  void Serialize(iTreeSerializer& out, UInt32 flags) const override;
  // Keys 11-16 reset an edge (its values arrive through its nested set),
  // 17 Background, 105 IsFloatingObstruction, 106 RelativeArcSize.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  // Keys 11-16 give the edge, 107 the clipping insets (null without).
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  bool Equals(const iBoxBorder& other) const override;
  iBorder& GetSide(UInt8 side) override { return m_sides[side & 3]; }
  const iBorder& GetSide(UInt8 side) const override { return m_sides[side & 3]; }
  iBoxBorder& CopySideFrom(UInt8 side, const iBorder& border) override;
  iBorder& GetDiagonal(UInt8 index) override { return m_diagonals[index & 1]; }
  const iBorder& GetDiagonal(UInt8 index) const override { return m_diagonals[index & 1]; }
  iBoxBorder& CopyDiagonalFrom(UInt8 index, const iBorder& border) override;
  Int32 GetSideThickness(UInt8 side) const override { return GetSide(side).GetThickness(); }
  iBoxBorder& SetSideThickness(UInt8 side, Int32 value) override;
  Int32 GetDiagonalThickness(UInt8 index) const override { return GetDiagonal(index).GetThickness(); }
  iBoxBorder& SetDiagonalThickness(UInt8 index, Int32 value) override;
  Int32 GetSideOffset(UInt8 side) const override { return GetSide(side).GetOffset(); }
  iBoxBorder& SetSideOffset(UInt8 side, Int32 value) override;
  UInt32 GetSideColor(UInt8 side) const override { return GetSide(side).GetColor(); }
  iBoxBorder& SetSideColor(UInt8 side, UInt32 value) override;
  UInt32 GetDiagonalColor(UInt8 index) const override { return GetDiagonal(index).GetColor(); }
  iBoxBorder& SetDiagonalColor(UInt8 index, UInt32 value) override;
  const Gradient* GetSideGradient(UInt8 side) const override { return GetSide(side).GetGradient(); }
  iBoxBorder& SetSideGradient(UInt8 side, const Gradient* gradient) override;
  const Gradient* GetDiagonalGradient(UInt8 index) const override { return GetDiagonal(index).GetGradient(); }
  iBoxBorder& SetDiagonalGradient(UInt8 index, const Gradient* gradient) override;
  Int32 GetSideStyle(UInt8 side) const override { return GetSide(side).GetStyle(); }
  iBoxBorder& SetSideStyle(UInt8 side, Int32 style) override;
  Int32 GetDiagonalStyle(UInt8 index) const override { return GetDiagonal(index).GetStyle(); }
  iBoxBorder& SetDiagonalStyle(UInt8 index, Int32 style) override;
  UInt32 GetBackground() const override { return m_background; }
  iBoxBorder& SetBackground(UInt32 argb) override;
  const Gradient* GetBackgroundGradient() const override;
  iBoxBorder& SetBackgroundGradient(const Gradient* gradient) override;
  const ImageRecord* GetBackgroundImage() const override;
  // Keeps a copy of the record and of its bytes.
  iBoxBorder& SetBackgroundImage(const ImageRecord* image) override;
  const PaddingX4* GetClipping() const override { return m_clipping.get(); }
  PaddingX4* GetClipping() override { return m_clipping.get(); }
  iBoxBorder& SetClipping(const PaddingX4* clipping) override;
  bool IsFloatingObstruction() const override;
  iBoxBorder& SetFloatingObstruction(bool value) override;
  double GetRelativeArcSize() const override;
  iBoxBorder& SetRelativeArcSize(double value) override;

  // The extras record, made with its defaults when missing.
  DrawCache& GetDrawCache();
  const DrawCache* GetDrawCacheIfAny() const noexcept { return m_extras.get(); }

  // Line layers, for the drawing and for table code.
  UInt32 SideLayerCount() const;
  UInt32 DiagonalLayerCount() const;
  void DrawSideLayer(PaddingX4 rect, iContentHandler& out, Int32 layer) const;
  void DrawUniformLayer(PaddingX4 rect, iContentHandler& out, const iBorder& border, Int32 layer) const;
  void EmitBoxPath(const PaddingX4& rect, iContentHandler& out) const;
  void DrawDiagonalLayer(const PaddingX4& rect, iContentHandler& out, Int32 layer) const;

 protected:
  // The drawing with a given rectangle.
  void DrawInto(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const;

 private:
  SimpleBorder m_sides[4];
  SimpleBorder m_diagonals[2];
  UInt32 m_background = 0;
  std::unique_ptr<PaddingX4> m_clipping;
  std::unique_ptr<DrawCache> m_extras;
};

// A box border that draws into a rectangle of its own.
class SimpleDrawnBox : public SimpleBoxBorder {
 public:
  explicit SimpleDrawnBox(const PaddingX4& rect) : m_rect(rect) {}
  ~SimpleDrawnBox() override;
  using iDrawableBox::Draw;
  void Draw(const PaddingX4& ignored, iContentHandler& after, iContentHandler& before) const override;
  const PaddingX4& Rect() const noexcept { return m_rect; }

 private:
  PaddingX4 m_rect;
};

// Packs one rectangle as a one-record path list (kind 7) into `storage`.
ElementListView PackRectPath(Int32 x, Int32 y, Int32 w, Int32 h, UInt64 (&storage)[3]);

// A fresh clip or transform name: a process-wide counter and the suffix.
std::string MakeDrawingName(const char* suffix);

}  // namespace Layout
}  // namespace zel
