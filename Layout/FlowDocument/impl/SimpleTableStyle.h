// The style of tables, rows and range styles: four side borders, inside
// horizontal and vertical borders, cell spacing, indent, justification and
// a base name. Every property is set or unset; an unset one is read from
// the parent style (a row style falls back to the table style).
#pragma once

#include <memory>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"

namespace zel {
namespace Layout {

class SimpleTableStyle final : public iSettableProperties {
 public:
  // Set flags.
  static constexpr UInt32 kLeft = 0x1, kRight = 0x2, kUp = 0x4, kDown = 0x8;
  static constexpr UInt32 kInsideHorizontal = 0x10, kInsideVertical = 0x20;
  static constexpr UInt32 kCellSpacing = 0x40, kIndent = 0x80, kJustification = 0x100;

  SimpleTableStyle() = default;
  SimpleTableStyle(const SimpleTableStyle&) = delete;
  SimpleTableStyle& operator=(const SimpleTableStyle&) = delete;
  ~SimpleTableStyle();

  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;

  void SetParent(const SimpleTableStyle* parent) noexcept { m_parent = parent; }
  const SimpleTableStyle* GetParent() const noexcept { return m_parent; }
  UInt32 SetFlags() const noexcept { return m_flags; }

  // Sides 0 Left, 1 Up, 2 Right, 3 Down; directions 0 horizontal, 1 vertical.
  SimpleBoxBorder& MutableBorders();
  const SimpleBoxBorder* GetBorders() const noexcept { return m_sides.get(); }
  const iBorder* GetBorder(UInt8 side) const;
  iBorder& MutableBorder(UInt8 side);
  void SetBorder(UInt8 side, const iBorder& border) { MutableBorder(side).CopyFrom(border); }
  void ClearBorder(UInt8 side) noexcept { m_flags &= ~SideFlag(side); }
  bool HasBorder(UInt8 side) const noexcept { return (m_flags & SideFlag(side)) != 0; }
  const iBorder* GetInsideBorder(UInt8 direction) const;
  iBorder& MutableInsideBorder(UInt8 direction);
  void SetInsideBorder(UInt8 direction, const iBorder& border) { MutableInsideBorder(direction).CopyFrom(border); }
  void ClearInsideBorder(UInt8 direction) noexcept { m_flags &= ~InsideFlag(direction); }
  bool HasInsideBorder(UInt8 direction) const noexcept { return (m_flags & InsideFlag(direction)) != 0; }
  bool HasAnySetting() const noexcept { return m_flags != 0; }

  StringRef GetBaseName() const { return StringRef(m_base_name.data(), static_cast<UInt32>(m_base_name.size())); }
  void SetBaseName(StringRef name) { m_base_name.assign(name.Data(), name.size()); }
  double GetCellSpacing() const;
  void SetCellSpacing(double points) { m_cell_spacing = points, m_flags |= kCellSpacing; }
  void ClearCellSpacing() noexcept { m_flags &= ~kCellSpacing; }
  bool HasCellSpacing() const noexcept { return (m_flags & kCellSpacing) != 0; }
  double GetIndent() const;
  void SetIndent(double points) { m_indent = points, m_flags |= kIndent; }
  void ClearIndent() noexcept { m_flags &= ~kIndent; }
  bool HasIndent() const noexcept { return (m_flags & kIndent) != 0; }
  UInt8 GetHorizontalJustification() const;
  void SetHorizontalJustification(UInt8 v) { m_justification = v, m_flags |= kJustification; }
  void ClearHorizontalJustification() noexcept { m_flags &= ~kJustification; }
  bool HasHorizontalJustification() const noexcept { return (m_flags & kJustification) != 0; }

  // Copies what the other style answers (inherited values become set ones).
  void CopyBordersFrom(const SimpleTableStyle& other);
  void CopyFrom(const SimpleTableStyle& other);
  // Clears every flag; parent, base name and stored values stay.
  void Reset() noexcept { m_flags = 0; }
  // Flag 1: complete mode.
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const;

 private:
  static UInt32 SideFlag(UInt8 side) noexcept {
    static constexpr UInt32 kFlags[4] = {kLeft, kUp, kRight, kDown};
    return kFlags[side & 3];
  }
  static UInt32 InsideFlag(UInt8 direction) noexcept { return direction ? kInsideVertical : kInsideHorizontal; }

  const SimpleTableStyle* m_parent = nullptr;
  std::string m_base_name;
  UInt32 m_flags = 0;
  std::unique_ptr<SimpleBoxBorder> m_sides;
  SimpleBorderPair m_inside;
  double m_cell_spacing = 0;
  double m_indent = 0;
  UInt8 m_justification = 0;
};

}  // namespace Layout
}  // namespace zel
