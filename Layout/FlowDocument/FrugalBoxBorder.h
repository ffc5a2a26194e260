// Box borders shared between the cells of a table: a FrugalBoxBorder is a
// handle on a SimpleBoxBorder content interned by the table's
// FrugalBoxBorderManager. Reads forward to the content; writes first make
// the border the one in edit (copy-on-write into the manager's scratch),
// which is committed when another border of the manager is written.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "Layout/FlowDocument/SimpleBoxBorder.h"

namespace zel {
namespace Layout {

class FrugalBoxBorder;

// The digest of a box border's serialization without options.
UInt32 HashBoxBorder(const SimpleBoxBorder& border);

class FrugalBoxBorderManager {
 public:
  FrugalBoxBorderManager();
  FrugalBoxBorderManager(const FrugalBoxBorderManager&) = delete;
  FrugalBoxBorderManager& operator=(const FrugalBoxBorderManager&) = delete;

  const std::shared_ptr<SimpleBoxBorder>& DefaultContent() const noexcept { return m_default; }
  // Commits the border in edit (when another) and makes `border` (or
  // nobody, for null) the border in edit.
  void BeginBorderEdit(FrugalBoxBorder* border);
  const FrugalBoxBorder* BorderInEdit() const noexcept { return m_in_edit; }
  // Distinct contents interned so far (the default one included).
  UInt32 InternedCount() const noexcept;

 private:
  std::unordered_map<UInt32, std::vector<std::shared_ptr<SimpleBoxBorder>>> m_table;
  FrugalBoxBorder* m_in_edit = nullptr;
  std::shared_ptr<SimpleBoxBorder> m_default;
  std::shared_ptr<SimpleBoxBorder> m_scratch;
};

class FrugalBoxBorder final : public iBoxBorder {
 public:
  explicit FrugalBoxBorder(std::shared_ptr<FrugalBoxBorderManager> manager);
  FrugalBoxBorder(const FrugalBoxBorder&) = delete;
  FrugalBoxBorder& operator=(const FrugalBoxBorder&) = delete;
  // Commits the border first when it is in edit.
  ~FrugalBoxBorder() override;

  const std::shared_ptr<SimpleBoxBorder>& SharedContent() const noexcept { return m_content; }
  void SetContent(std::shared_ptr<SimpleBoxBorder> c) noexcept { m_content = std::move(c); }

  using iDrawableBox::Draw;
  void Draw(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const override {
    m_content->Draw(rect, after, before);
  }
  iBoxBorder& SetSidesThickness(const UInt8* edges, UInt32 count, Int32 value) override;
  iBoxBorder& SetSidesOffset(const UInt8* edges, UInt32 count, Int32 value) override;
  iBoxBorder& SetSidesColor(const UInt8* edges, UInt32 count, UInt32 value) override;
  iBoxBorder& SetAllThickness(Int32 value) override;
  iBoxBorder& SetAllOffset(Int32 value) override;
  iBoxBorder& SetAllColor(UInt32 value) override;
  iBoxBorder& SetAllGradient(const Gradient& gradient) override;
  iBoxBorder& SetAllStyle(Int32 style) override;
  iBoxBorder& CopyFrom(const iBoxBorder& other) override;
  void Serialize(iTreeSerializer& out, UInt32 flags) const override { m_content->Serialize(out, flags); }
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  bool Equals(const iBoxBorder& other) const override { return m_content->Equals(other); }
  iBorder& GetSide(UInt8 side) override { return Edit().GetSide(side); }
  const iBorder& GetSide(UInt8 side) const override { return m_content->GetSide(side); }
  iBoxBorder& CopySideFrom(UInt8 side, const iBorder& border) override;
  iBorder& GetDiagonal(UInt8 index) override { return Edit().GetDiagonal(index); }
  const iBorder& GetDiagonal(UInt8 index) const override { return m_content->GetDiagonal(index); }
  iBoxBorder& CopyDiagonalFrom(UInt8 index, const iBorder& border) override;

#define ZEL_FBB_RW(Type, Get, Set)                                                  \
  Type Get(UInt8 i) const override { return m_content->Get(i); }                  \
  iBoxBorder& Set(UInt8 i, Type v) override {                                      \
    Edit().Set(i, v);                                                              \
    return *this;                                                                  \
  }
  ZEL_FBB_RW(Int32, GetSideThickness, SetSideThickness)
  ZEL_FBB_RW(Int32, GetDiagonalThickness, SetDiagonalThickness)
  ZEL_FBB_RW(Int32, GetSideOffset, SetSideOffset)
  ZEL_FBB_RW(UInt32, GetSideColor, SetSideColor)
  ZEL_FBB_RW(UInt32, GetDiagonalColor, SetDiagonalColor)
  ZEL_FBB_RW(const Gradient*, GetSideGradient, SetSideGradient)
  ZEL_FBB_RW(const Gradient*, GetDiagonalGradient, SetDiagonalGradient)
  ZEL_FBB_RW(Int32, GetSideStyle, SetSideStyle)
  ZEL_FBB_RW(Int32, GetDiagonalStyle, SetDiagonalStyle)
#undef ZEL_FBB_RW
#define ZEL_FBB_VALUE(Type, Get, Set)                \
  Type Get() const override { return m_content->Get(); } \
  iBoxBorder& Set(Type v) override {                 \
    Edit().Set(v);                                   \
    return *this;                                    \
  }
  ZEL_FBB_VALUE(UInt32, GetBackground, SetBackground)
  ZEL_FBB_VALUE(const Gradient*, GetBackgroundGradient, SetBackgroundGradient)
  ZEL_FBB_VALUE(const ImageRecord*, GetBackgroundImage, SetBackgroundImage)
  ZEL_FBB_VALUE(bool, IsFloatingObstruction, SetFloatingObstruction)
  ZEL_FBB_VALUE(double, GetRelativeArcSize, SetRelativeArcSize)
#undef ZEL_FBB_VALUE
  const PaddingX4* GetClipping() const override { return m_content->GetClipping(); }
  PaddingX4* GetClipping() override { return Edit().GetClipping(); }
  iBoxBorder& SetClipping(const PaddingX4* clipping) override;

 private:
  SimpleBoxBorder& Edit();

  std::shared_ptr<FrugalBoxBorderManager> m_manager;
  std::shared_ptr<SimpleBoxBorder> m_content;
};

}  // namespace Layout
}  // namespace zel
