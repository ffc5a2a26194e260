/*
 * Implements the picture element: its settings arrive through typed setters or property keys, and
 * are then serialized, copied or handed to pagination as an image request. Sizes are kept in
 * points but travel as layout units of 1/40 pt in properties and serialized output. Bytes and
 * provider are borrowed pointers that copies share, so they must outlive the images using them.
 * The bytes are resolved when ImageData is called, from the memory record, the provider and the
 * name together.
 */
#include "Layout/FlowDocument/SimpleImage.h"

#include <cmath>

#include "Common/TreeSerializerHooks.h"
#include "Filters/Filter.h"
#include "Filters/URIDataProvider.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/QRCode.h"

namespace zel {
namespace Layout {
namespace {

// Rounds to the nearest unit, so 12.51 pt gives 500.4 and then 500. Truncating could lose a unit,
// because 0.025 has no exact binary form and a product may land just below a whole number.
Int32 ToUnits(double points) { return static_cast<Int32>(std::nearbyint(points * 40)); }

// Lends the raw pointer of the shared provider; Serialize compares against it to recognize that
// provider.
Filters::iDataProvider* UriProvider() { return URIDataProvider::Global().get(); }

}  // namespace

iImage::~iImage() = default;
SimpleImage::~SimpleImage() = default;

SimpleImage* AddImage(iContentNodeBase& node, Int32 mode, const void* reference) {
  return node.AddChild<SimpleImage>(mode, reference);
}

// A value of the wrong type resets most fields here instead of being refused, and the call still
// returns true.
bool SimpleImage::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  switch (key) {
    case Key::Name:
      m_name.Assign(value.tag == PropertyValue::kText ? value.AsText() : StringRef());
      return true;
    // The fraction of a unit is dropped before scaling: 2880.7 becomes 2880 and is stored as 72
    // pt. Infinity and NaN end up as 0.
    case Key::Width:
    case Key::Height: {
      // Layout units in, points stored.
      const double points = value.tag == PropertyValue::kNumber ? std::trunc(value.AsDouble()) * 0.025 : 0.0;
      (key == Key::Width ? m_width : m_height) = std::isfinite(points) ? points : 0.0;
      return true;
    }
    case Key::Rotation:
      m_rotation = value.tag == PropertyValue::kNumber ? value.AsDouble() : 0.0;
      return true;
    case Key::EmbeddedRotation:
      m_embedded_rotation = value.tag == PropertyValue::kNumber ? value.AsDouble() : 0.0;
      return true;
    // Takes a boolean value and nothing else; the number 1 turns the flip off.
    case Key::FlipHorizontal:
      m_flip_horizontal = value.tag == PropertyValue::kBool && value.AsBool();
      return true;
    case Key::FlipVertical:
      m_flip_vertical = value.tag == PropertyValue::kBool && value.AsBool();
      return true;
    case Key::SourcePackage:
      if (value.tag == PropertyValue::kText && value.AsText() == StringRef("URI")) {
        m_provider = UriProvider();
      } else if (value.tag == PropertyValue::kObject) {
        // The address passes through a void pointer, so it must have been made from an
        // iDataProvider pointer, not from one to a derived class.
        m_provider = static_cast<Filters::iDataProvider*>(const_cast<void*>(value.AsObject()));
      } else {
        m_provider = nullptr;
      }
      return true;
    case Key::DataPointer:
      m_data = value.tag == PropertyValue::kObject ? static_cast<const Byte*>(value.AsObject()) : nullptr;
      // A new pointer drops the old size, which belonged to other bytes. DataPointer therefore has
      // to be set before DataSize.
      m_size = 0;
      return true;
    case Key::DataSize:
      // Without a data pointer the size is ignored, though the key still counts as handled.
      if (m_data != nullptr) m_size = value.tag == PropertyValue::kNumber ? value.AsUInt32Bits() : 0;
      return true;
    case Key::Flags:
    case Key::TrackedInsertion:
    case Key::TrackedDeletion:
    case Key::TrackedStyleChange:
      return iContentElement::SetProperty(key, value, index);
    default:
      // Any other key is kept as an extra property, which is how the QR text and its settings get
      // in; Serialize writes them back at the end.
      SetExtraProperty(key, value);
      return true;
  }
}

iSettableProperties* SimpleImage::GetPropertySet(PropertyKey key, UInt32 index) {
  // Hands out the member itself, so values set through the result change this image's crop
  // directly.
  if (key == Key::Crop) return &m_crop;
  return iContentElement::GetPropertySet(key, index);
}

void SimpleImage::Serialize(iTreeSerializer& s, UInt32 flags) const {
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  s.PutInt32(Key::Width, ToUnits(m_width));
  s.PutInt32(Key::Height, ToUnits(m_height));
  if (all || !m_name.empty()) s.PutText(Key::Name, m_name.View());
  if (all || m_rotation != 0) s.PutDouble(Key::Rotation, m_rotation);
  if (all || m_flip_horizontal) s.PutBool(Key::FlipHorizontal, m_flip_horizontal);
  if (all || m_flip_vertical) s.PutBool(Key::FlipVertical, m_flip_vertical);
  if (all || m_embedded_rotation != 0) s.PutDouble(Key::EmbeddedRotation, m_embedded_rotation);
  bool any_crop = false;
  // One nonzero side is enough to write all four, so a reader gets a complete crop.
  for (UInt32 d = 0; d < 4; ++d) any_crop |= m_crop[d] != 0;
  if (all || any_crop) {
    s.StartObject(Key::Crop);
    // Direction and key run in step: direction 2 is written under key 13, Right, and
    // DirectionContainerSz subtracts Left again when reading.
    for (UInt32 d = 0; d < 4; ++d) s.PutDouble(Key::Left + d, m_crop[d]);
    s.EndObject();
  }
  // A provider or data given by address is never written: no reader may
  // take an address back. The process-wide URI provider goes by name.
  if (m_provider != nullptr && m_provider == UriProvider()) s.PutText(Key::SourcePackage, "URI");
  SerializeTrackedChanges(s, flags);
  SerializeExtraProperties(s);
}

iMutableElement* SimpleImage::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  // An image has no children to lay out, so the request below carries just its place and its
  // source.
  if (iMutableElement* null_element = CreateNullMutable(previous, context)) return null_element;
  if (context == nullptr) return nullptr;
  LaidOutRequest request;
  request.kind = kPoolImage;
  request.previous = previous;
  request.source = this;
  return context->CreateLaidOut(request);
}

iImage& SimpleImage::CopyImageProperties(const iImage& source) {
  SetFlagsWord(source.Flags());
  // Pointer and size are fetched as one record so that they match. The bytes are not duplicated:
  // both images then point at the same memory.
  const ImageBytes data = source.DataRecord();
  m_data = data.data;
  m_size = data.size;
  m_width = source.Width();
  m_height = source.Height();
  m_name.Assign(source.Name());
  m_rotation = source.Rotation();
  m_embedded_rotation = source.EmbeddedRotation();
  return *this;
}

iContentElement* SimpleImage::CopyInto(iContentNode* target, UInt32, Int32 mode, const void* reference) const {
  if (target == nullptr) return nullptr;
  SimpleImage* copy = AddImage(*target, mode, reference);
  if (copy == nullptr) return nullptr;
  copy->CopyImageProperties(*this);
  // CopyImageProperties does not cover the flips, the provider or the cached text, so they are
  // carried over here.
  copy->m_flip_horizontal = m_flip_horizontal;
  copy->m_flip_vertical = m_flip_vertical;
  copy->m_provider = m_provider;
  copy->m_cached_text.Assign(m_cached_text.View());
  // The owner is told last, when the copy already holds its values; a copy without an owner skips
  // this.
  if (iResourceProvider* owner = copy->OwnerDocument()) owner->NotifyElementCopied(this, copy);
  return copy;
}

// The caller supplies the buffer and must keep it as long as it uses the result, which may point
// into it.
ImageBytes SimpleImage::ImageData(ImageBuffer& buffer) const {
  return LoadImageBytes({m_data, m_size}, m_provider, m_name.View(), buffer);
}

// Sets both parts at once, so the ordering needed for the property keys does not arise.
iImage& SimpleImage::SetDataRecord(const Byte* data, UInt32 size) {
  m_data = data;
  m_size = size;
  return *this;
}
iImage& SimpleImage::SetDataProvider(Filters::iDataProvider* provider) {
  m_provider = provider;
  return *this;
}
// Takes points, unlike the Width key: 72 here equals 2880 there.
iImage& SimpleImage::SetWidth(double points) {
  m_width = points;
  return *this;
}
iImage& SimpleImage::SetHeight(double points) {
  m_height = points;
  return *this;
}
iImage& SimpleImage::SetName(StringRef name) {
  m_name.Assign(name);
  return *this;
}
iImage& SimpleImage::SetRotation(double degrees) {
  m_rotation = degrees;
  return *this;
}
iImage& SimpleImage::SetFlipVertical(bool flip) {
  m_flip_vertical = flip;
  return *this;
}
iImage& SimpleImage::SetFlipHorizontal(bool flip) {
  m_flip_horizontal = flip;
  return *this;
}
iImage& SimpleImage::SetEmbeddedRotation(double degrees) {
  m_embedded_rotation = degrees;
  return *this;
}
iImage& SimpleImage::SetCrop(UInt32 direction, double fraction) {
  // The index is masked with 3, so direction 5 sets the same side as 1, Up.
  m_crop[direction] = fraction;
  return *this;
}

Int32 SimpleImage::QRModuleCount() const {
  const QRRequest r = QRRequestOfImage(*this);
  // The namespace must be spelled out, since the member of the same name would otherwise hide the
  // free function.
  return Layout::QRModuleCount(r.text, r.ecc_level, r.quiet_zone);
}

}  // namespace Layout
}  // namespace zel
