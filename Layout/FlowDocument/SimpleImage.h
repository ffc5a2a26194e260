// Image elements: a picture in the flow whose bytes come from memory, a
// data provider or a file named by the element, with a size in points,
// rotations, flips and a crop. QR-code images keep their text and settings
// as extra properties (118 QRCodeData, 119 ECCLevel, 81 Borders).
//
// The image never owns its bytes or its data provider. Its Name opens a
// file only through the provider, or directly when no provider is set:
// readers of outside markup set a BoundedFolderProvider (ImageSource.h).
#pragma once

#include <memory>
#include <type_traits>

#include "Common/StackBackedString.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/ImageSource.h"
#include "Layout/FlowDocument/PropertyContainer.h"

namespace zel {
namespace Filters {
class iDataProvider;
}
namespace Layout {

// Four values by direction (0 Left, 1 Up, 2 Right, 3 Down).
template <typename T>
struct DirectionContainer {
  T values[4] = {T(), T(), T(), T()};
  T& operator[](UInt32 d) noexcept { return values[d & 3]; }
  const T& operator[](UInt32 d) const noexcept { return values[d & 3]; }
};

// The same, settable through keys 11 Left to 14 Down: doubles take numbers
// (other values 0.0), booleans take booleans (other values false).
template <typename T>
class DirectionContainerSz : public DirectionContainer<T>, public iSettableProperties {
 public:
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32) override {
    if (key < Key::Left || key > Key::Down) return false;
    if constexpr (std::is_same_v<T, bool>) {
      (*this)[key - Key::Left] = value.tag == PropertyValue::kBool && value.AsBool();
    } else {
      (*this)[key - Key::Left] = value.tag == PropertyValue::kNumber ? value.AsDouble() : 0.0;
    }
    return true;
  }
};

class iImage : public iContentElement, public PropertyContainer {
 public:
  ~iImage() override;
  TypeMaskBits TypeMask() const override { return TypeMask::kContentElement; }

  virtual iImage& CopyImageProperties(const iImage& source) = 0;
  virtual ImageBytes DataRecord() const = 0;
  // The bytes, read into `buffer` when they are not held in memory.
  virtual ImageBytes ImageData(ImageBuffer& buffer) const = 0;
  virtual iImage& SetDataRecord(const Byte* data, UInt32 size) = 0;
  virtual Filters::iDataProvider* DataProvider() const = 0;
  virtual iImage& SetDataProvider(Filters::iDataProvider* provider) = 0;
  virtual double Width() const = 0;
  virtual iImage& SetWidth(double points) = 0;
  virtual double Height() const = 0;
  virtual iImage& SetHeight(double points) = 0;
  virtual StringRef Name() const = 0;
  virtual iImage& SetName(StringRef name) = 0;
  virtual double Rotation() const = 0;
  virtual iImage& SetRotation(double degrees) = 0;
  virtual bool FlipVertical() const = 0;
  virtual iImage& SetFlipVertical(bool flip) = 0;
  virtual bool FlipHorizontal() const = 0;
  virtual iImage& SetFlipHorizontal(bool flip) = 0;
  virtual double EmbeddedRotation() const = 0;
  virtual iImage& SetEmbeddedRotation(double degrees) = 0;
  virtual double Crop(UInt32 direction) const = 0;
  virtual iImage& SetCrop(UInt32 direction, double fraction) = 0;
  // The side of the QR symbol in modules, quiet zone included.
  virtual Int32 QRModuleCount() const = 0;
  virtual const DirectionContainerSz<double>& CropRecord() const = 0;

 protected:
  explicit iImage(iContentNodeBase* parent) noexcept : iContentElement(parent) {}
};

class SimpleImage : public iImage {
 public:
  explicit SimpleImage(iContentNodeBase* parent = nullptr) noexcept : iImage(parent) {}
  ~SimpleImage() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kImage; }
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;

  iImage& CopyImageProperties(const iImage& source) override;
  ImageBytes DataRecord() const override { return {m_data, m_size}; }
  ImageBytes ImageData(ImageBuffer& buffer) const override;
  iImage& SetDataRecord(const Byte* data, UInt32 size) override;
  Filters::iDataProvider* DataProvider() const override { return m_provider; }
  iImage& SetDataProvider(Filters::iDataProvider* provider) override;
  double Width() const override { return m_width; }
  iImage& SetWidth(double points) override;
  double Height() const override { return m_height; }
  iImage& SetHeight(double points) override;
  StringRef Name() const override { return m_name.View(); }
  iImage& SetName(StringRef name) override;
  double Rotation() const override { return m_rotation; }
  iImage& SetRotation(double degrees) override;
  bool FlipVertical() const override { return m_flip_vertical; }
  iImage& SetFlipVertical(bool flip) override;
  bool FlipHorizontal() const override { return m_flip_horizontal; }
  iImage& SetFlipHorizontal(bool flip) override;
  double EmbeddedRotation() const override { return m_embedded_rotation; }
  iImage& SetEmbeddedRotation(double degrees) override;
  double Crop(UInt32 direction) const override { return m_crop[direction]; }
  iImage& SetCrop(UInt32 direction, double fraction) override;
  Int32 QRModuleCount() const override;
  const DirectionContainerSz<double>& CropRecord() const override { return m_crop; }

  StringRef CachedText() const { return m_cached_text.View(); }
  void SetCachedText(StringRef text) { m_cached_text.Assign(text); }

 private:
  const Byte* m_data = nullptr;
  UInt32 m_size = 0;
  double m_width = 0;
  double m_height = 0;
  StackBackedString<16> m_name;
  double m_rotation = 0;
  bool m_flip_horizontal = false;
  bool m_flip_vertical = false;
  double m_embedded_rotation = 0;
  Filters::iDataProvider* m_provider = nullptr;
  StackBackedString<16> m_cached_text;
  DirectionContainerSz<double> m_crop;
};

// Allocates an image from the node's owner, under its content root, at an
// insertion position; null when the allocator has no memory.
SimpleImage* AddImage(iContentNodeBase& node, Int32 mode, const void* reference);

}  // namespace Layout
}  // namespace zel
