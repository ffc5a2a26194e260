// One styled line of a frame: thickness, line style (0 to 17), colour,
// optional gradient and an offset. Box borders, text borders, paragraph
// borders and table cell borders are made of these. Lengths in 1/40 pt.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/StylePrelude.h"

namespace zel {
namespace Layout {

// Point of a border stroke, relative to the current point.
struct IntVec {
  Int32 x = 0;
  Int32 y = 0;
};

// The space a border takes across its length.
Int32 DrawnWidth(const iBorder& border);
// The conflict order of two borders that meet: 0 when a wins, 1 when b
// wins, 2 on a tie.
Int32 ComparePrecedence(const iBorder& a, const iBorder& b);
// Border equality: colour, thickness, style and (when both have one) the
// gradient's stops and points; the offset does not take part.
bool BordersEqual(const iBorder& a, const iBorder& b);
// The five values of `from`, through the setters.
void CopyBorder(iBorder& to, const iBorder& from);
// Bit 0 of flags also writes zero values and a null gradient.
void SerializeBorder(const iBorder& border, iTreeSerializer& out, UInt32 flags);

// Line style table, by style code and thickness.
Int32 BorderLineCount(Int32 style) noexcept;
Int32 BorderLineOffset(Int32 style, Int32 thickness, Int32 line) noexcept;
Int32 BorderLineThickness(Int32 style, Int32 thickness, Int32 line) noexcept;
UInt32 BorderDashArray(Int32 style, Int32 thickness, Int32 line, Int32* buffer) noexcept;
Int32 BorderDrawnWidth(Int32 style, Int32 thickness) noexcept;
// Conflict weight; codes outside 0 to 17 weigh 1.
UInt32 BorderStyleWeight(Int32 style) noexcept;
// Half-and-half mix with opaque black.
UInt32 DarkenedBorderColor(UInt32 argb) noexcept;

// Strict weak order in which the losing border sorts first.
bool BorderLess(const iBorder& a, const iBorder& b);
bool IsEmptyBorder(const iBorder& b);
void ResetBorder(iBorder& b);

class SimpleBorder : public iBorder {
 public:
  SimpleBorder() noexcept = default;
  SimpleBorder(const SimpleBorder& other);
  SimpleBorder& operator=(const SimpleBorder& other);
  SimpleBorder(SimpleBorder&&) noexcept = default;
  SimpleBorder& operator=(SimpleBorder&&) noexcept = default;
  ~SimpleBorder() override;

  SimpleBorder& CopyFrom(const iBorder& other) override;
  bool Equals(const iBorder& other) const override { return BordersEqual(*this, other); }
  void Serialize(iTreeSerializer& out, UInt32 flags) const override { SerializeBorder(*this, out, flags); }

  // Keys 102 Thickness, 103 Offset, 23 Color, 3 Style (numbers; another
  // kind sets 0) and 104 GradientColor (any value removes the gradient).
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;

  Int32 GetThickness() const override { return m_thickness; }
  SimpleBorder& SetThickness(Int32 thickness) override;
  Int32 GetOffset() const override { return m_offset; }
  SimpleBorder& SetOffset(Int32 offset) override;
  UInt32 GetColor() const override { return m_color; }
  SimpleBorder& SetColor(UInt32 argb) override;
  const Gradient* GetGradient() const override { return m_gradient.get(); }
  SimpleBorder& SetGradient(const Gradient* gradient) override;
  Int32 GetStyle() const override { return m_style; }
  void SetStyle(Int32 style) override { m_style = style; }
  Int32 GetLineCount() const override { return BorderLineCount(m_style); }
  Int32 GetLineOffset(Int32 line) const override { return BorderLineOffset(m_style, m_thickness, line); }
  Int32 GetLineThickness(Int32 line) const override { return BorderLineThickness(m_style, m_thickness, line); }
  UInt32 GetEdgeColor(UInt8 side) const override;
  UInt32 GetDashArray(Int32* buffer, UInt32 capacity, Int32 line) const override {
    return BorderDashArray(m_style, m_thickness, line, buffer);
  }

  // Takes the five values of any border (as CopyFrom).
  void Assign(const iBorder& other);

  // Strokes line `line` along an edge of length `length` in direction `dir`
  // from the current point, reaching beyond its start and end by the
  // extensions; the pen ends at the edge's end. A zero direction throws.
  void DrawEdge(IntVec dir, Int32 length, iContentHandler& out, Int32 line, UInt8 side,
                double start_extension, double end_extension) const;
  // Strokes line `line` from `start` to `end` (relative to the current
  // point, which stands at `start`).
  void StrokeLine(IntVec start, IntVec end, iContentHandler& out, Int32 line, UInt8 side) const;

 private:
  Int32 m_thickness = 0;
  Int32 m_offset = 0;
  UInt32 m_color = 0;
  std::unique_ptr<Gradient> m_gradient;
  Int32 m_style = 0;
};

// Two borders held together by a table record (a table style's inside
// horizontal and vertical borders), both empty when made.
struct SimpleBorderPair {
  SimpleBorder borders[2];
  SimpleBorder& operator[](std::size_t i) noexcept { return borders[i & 1]; }
  const SimpleBorder& operator[](std::size_t i) const noexcept { return borders[i & 1]; }
};

}  // namespace Layout
}  // namespace zel
