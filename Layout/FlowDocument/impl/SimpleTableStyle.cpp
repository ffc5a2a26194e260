#include "Layout/FlowDocument/impl/SimpleTableStyle.h"

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/LayoutUnits.h"

namespace zel {
namespace Layout {

SimpleTableStyle::~SimpleTableStyle() = default;

SimpleBoxBorder& SimpleTableStyle::MutableBorders() {
  if (!m_sides) m_sides = std::make_unique<SimpleBoxBorder>();
  m_flags |= kLeft | kRight | kUp | kDown;
  return *m_sides;
}

const iBorder* SimpleTableStyle::GetBorder(UInt8 side) const {
  if (HasBorder(side)) return m_sides ? &m_sides->GetSide(side & 3) : nullptr;
  return m_parent ? m_parent->GetBorder(side) : nullptr;
}

iBorder& SimpleTableStyle::MutableBorder(UInt8 side) {
  m_flags |= SideFlag(side);
  if (!m_sides) m_sides = std::make_unique<SimpleBoxBorder>();
  return m_sides->GetSide(side & 3);
}

const iBorder* SimpleTableStyle::GetInsideBorder(UInt8 direction) const {
  if (HasInsideBorder(direction)) return &m_inside[direction ? 1 : 0];
  return m_parent ? m_parent->GetInsideBorder(direction) : nullptr;
}

iBorder& SimpleTableStyle::MutableInsideBorder(UInt8 direction) {
  m_flags |= InsideFlag(direction);
  return m_inside[direction ? 1 : 0];
}

double SimpleTableStyle::GetCellSpacing() const {
  if (HasCellSpacing()) return m_cell_spacing;
  return m_parent ? m_parent->GetCellSpacing() : 0.0;
}

double SimpleTableStyle::GetIndent() const {
  if (HasIndent()) return m_indent;
  return m_parent ? m_parent->GetIndent() : 0.0;
}

UInt8 SimpleTableStyle::GetHorizontalJustification() const {
  if (HasHorizontalJustification()) return m_justification;
  return m_parent ? m_parent->GetHorizontalJustification() : 1;
}

bool SimpleTableStyle::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  const bool null = value.tag == PropertyValue::kNone;
  switch (key) {
    case Key::InsideHorizontalBorder: ClearInsideBorder(0); return false;
    case Key::InsideVerticalBorder: ClearInsideBorder(1); return false;
    case Key::HorizontalJustification:
      if (null) {
        ClearHorizontalJustification();
      } else {
        SetHorizontalJustification(static_cast<UInt8>(value.AsInt32()));
      }
      return true;
    case Key::CellSpacing:
      if (null) {
        ClearCellSpacing();
      } else {
        SetCellSpacing(value.AsInt32() * 0.025);
      }
      return true;
    case Key::Indent:
      if (null) {
        ClearIndent();
      } else {
        SetIndent(value.AsInt32() * 0.025);
      }
      return true;
    case Key::BaseName: SetBaseName(value.AsText()); return true;
    default: return false;
  }
}

iSettableProperties* SimpleTableStyle::GetPropertySet(PropertyKey key, UInt32) {
  switch (key) {
    case Key::Borders: return &MutableBorders();
    case Key::InsideHorizontalBorder: return &MutableInsideBorder(0);
    case Key::InsideVerticalBorder: return &MutableInsideBorder(1);
    default: return nullptr;
  }
}

void SimpleTableStyle::CopyBordersFrom(const SimpleTableStyle& other) {
  // What the other answers is copied, so a border it inherits is set here.
  for (UInt8 side = 0; side < 4; ++side) {
    if (const iBorder* b = other.GetBorder(side)) {
      SetBorder(side, *b);
    } else {
      ClearBorder(side);
    }
  }
  for (UInt8 direction : {UInt8(1), UInt8(0)}) {
    if (const iBorder* b = other.GetInsideBorder(direction)) {
      SetInsideBorder(direction, *b);
    } else {
      ClearInsideBorder(direction);
    }
  }
}

void SimpleTableStyle::CopyFrom(const SimpleTableStyle& other) {
  if (&other == this) return;
  CopyBordersFrom(other);
  if (other.HasCellSpacing()) {
    SetCellSpacing(other.GetCellSpacing());
  } else {
    ClearCellSpacing();
  }
  if (other.HasIndent()) {
    SetIndent(other.GetIndent());
  } else {
    ClearIndent();
  }
  if (other.HasHorizontalJustification()) {
    SetHorizontalJustification(other.GetHorizontalJustification());
  } else {
    ClearHorizontalJustification();
  }
}

void SimpleTableStyle::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  const bool complete = (flags & SerializeFlags::kDefaults) != 0;
  serializer.BeginNode("Borders", static_cast<Int32>(Key::Borders));
  for (UInt8 side = 0; side < 4; ++side) {
    const Int32 key = static_cast<Int32>(Key::Left) + side;
    const iBorder* b = HasBorder(side) ? GetBorder(side) : nullptr;
    if (b) {
      serializer.BeginNode("Border", key);
      b->Serialize(serializer, flags);
      serializer.EndNode();
    } else if (complete) {
      serializer.PutNull(key);
    }
  }
  serializer.EndNode();
  for (UInt8 direction = 0; direction < 2; ++direction) {
    const Int32 key = static_cast<Int32>(direction ? Key::InsideVerticalBorder : Key::InsideHorizontalBorder);
    if (HasInsideBorder(direction)) {
      serializer.BeginNode("Border", key);
      m_inside[direction].Serialize(serializer, flags);
      serializer.EndNode();
    } else if (complete) {
      serializer.PutNull(key);
    }
  }
  if (!m_base_name.empty() || complete) serializer.PutText(static_cast<Int32>(Key::BaseName), GetBaseName());
  if (HasCellSpacing()) {
    serializer.PutInt32(static_cast<Int32>(Key::CellSpacing), PointsToUnits(GetCellSpacing()));
  } else if (complete) {
    serializer.PutNull(static_cast<Int32>(Key::CellSpacing));
  }
  if (HasIndent()) {
    serializer.PutInt32(static_cast<Int32>(Key::Indent), PointsToUnits(GetIndent()));
  } else if (complete) {
    serializer.PutNull(static_cast<Int32>(Key::Indent));
  }
  if (HasHorizontalJustification()) {
    serializer.PutInt32(static_cast<Int32>(Key::HorizontalJustification), GetHorizontalJustification());
  } else if (complete) {
    serializer.PutNull(static_cast<Int32>(Key::HorizontalJustification));
  }
}

}  // namespace Layout
}  // namespace zel
